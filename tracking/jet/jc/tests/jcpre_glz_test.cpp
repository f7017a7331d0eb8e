// Global z corrections on CJ track and hit banks built in the test: the z
// rotation along the arc length and the pedestal correction with its
// return codes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "calib/su/su.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcGlzTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    set_event(5, 5000);
    float v[3], w[3], e[3];
    int f = 0;
    SUBEAM(v, w, e, f);
    zbeam_ = v[2];
  }
  static int32_t real(float f) { return std::bit_cast<int32_t>(f); }
  // CD, CJ with the sector hit top and the track top.
  void cj(bool hits = true, bool tracks = true) {
    const int cd = book_words("CD  ", rev(), 4, std::vector<int32_t>(11, 0), 9);
    const int c = book_words("CJ  ", cd, 2, {0}, 6);
    RCLINK.I(lk::kCJ) = c;
    if (hits) book_words("CJHT", c, 2, {0}, 24);
    if (tracks) book_words("CJTM", RCLINK.I(lk::kCJ), 4, {0}, 64);
  }
  // Points (x, y, z) of sector s.
  void points(int s, const std::vector<std::array<float, 3>>& p) {
    const int hs = book_words("CJHS", jc::link(RCLINK.I(lk::kCJ), 2), s, {0}, 3);
    for (int j = 0; j < 3; ++j) {
      std::vector<int32_t> v;
      for (const auto& q : p) v.push_back(real(q[j]));
      book_words(j == 0 ? "CJHX" : j == 1 ? "CJHY" : "CJHZ", hs, j + 1, v);
    }
  }
  // A track of the given helix, V(Z0), hit codes and last point.
  void track(const float* helix, float vz0, const std::vector<int32_t>& codes, float xe, float ye) {
    const int tm = jc::link(RCLINK.I(lk::kCJ), 4);
    const int t = ++IQ(tm + 1);
    std::vector<int32_t> w(40, 0);
    w[5] = real(static_cast<float>(codes.size()));
    for (int k = 0; k < 5; ++k) w[10 + k] = real(helix[k]);
    w[29] = real(vz0);
    const int tk = book_words("CJTK", tm, t, w, 3);
    book_words("CJTP", tk, 1, codes);
    std::vector<int32_t> e(12, 0);
    e[10] = real(xe), e[11] = real(ye);
    book_words("CJTE", jc::link(jc::link(RCLINK.I(lk::kCJ), 4), t), 2, e);
  }
  static float z(int s, int p) { return Q(jc::link(jc::link(jc::link(RCLINK.I(lk::kCJ), 2), s), 3) + p); }
  float zbeam_ = 0;
};

TEST_F(JcGlzTest, RotationVanishesAtTheReferenceArcLength) {
  book_digit_tree();
  cj();
  const float phi = 0.3f, c = std::cos(phi), s = std::sin(phi);
  // The exit at radius 183.5 is the reference; points and exit are scaled
  // alike to the radius of the last point.
  points(2, {{0, 0, 7}, {91.75f * c, 91.75f * s, 7}, {183.5f * c, 183.5f * s, 7}});
  const float helix[5] = {1e-5f, phi, 0, 0.2f, 5.0f};
  track(helix, 0.01f, {20001, 20002, -20003}, 150 * c, 150 * s);
  int ierr = -1;
  JCZROT(ierr);
  EXPECT_EQ(ierr, 0);
  const double shift = 5.0 - zbeam_;
  EXPECT_NEAR(z(2, 1), 7 - shift, 0.02);
  EXPECT_NEAR(z(2, 2), 7 - shift / 2, 0.02);
  EXPECT_NEAR(z(2, 3), 7, 0.02);
  // Simulated events stay as they are.
  set_event(1500, 5000);
  JCZROT(ierr);
  EXPECT_NEAR(z(2, 1), 7 - shift, 0.02);
}

// A steep track leaves through the end cone, from radius 25.5 cm at
// |z| = 153.84 cm to 183.5 cm at 196.18 cm: its exit sets the reference.
TEST_F(JcGlzTest, RotationReferenceOfATrackThroughTheCone) {
  book_digit_tree();
  cj();
  const double tanl = 1.5, z0 = 5.0;
  const double slope = (196.18 - 153.84) / (183.5 - 25.5);
  const double rx = (153.84 - slope * 25.5 - z0) / (tanl - slope);
  const float phi = 0.3f, c = std::cos(phi), s = std::sin(phi);
  const float r[3] = {0.0f, static_cast<float>(rx / 2), static_cast<float>(0.8 * rx)};
  points(2, {{r[0] * c, r[0] * s, 7}, {r[1] * c, r[1] * s, 7}, {r[2] * c, r[2] * s, 7}});
  const float helix[5] = {1e-5f, phi, 0, static_cast<float>(tanl), static_cast<float>(z0)};
  track(helix, 0.01f, {20001, 20002, 20003}, 100 * c, 100 * s);
  int ierr = -1;
  JCZROT(ierr);
  EXPECT_EQ(ierr, 0);
  const double shift = z0 - zbeam_;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(z(2, k + 1), 7 + (r[k] / rx - 1) * shift, 2e-4) << k;
  // The barrel's reference: its outer radius.
  SetUp();
  book_digit_tree();
  cj();
  points(2, {{91.75f * c, 91.75f * s, 7}});
  const float flat[5] = {1e-5f, phi, 0, 0.2f, 5.0f};
  track(flat, 0.01f, {20001}, 150 * c, 150 * s);
  JCZROT(ierr);
  EXPECT_NEAR(z(2, 1), 7 - (5.0 - zbeam_) * (1 - 91.75 / 183.5), 2e-4);
}

TEST_F(JcGlzTest, RotationReportsMissingData) {
  CJRGLS.I(cjrgls::kSegMethod) = 3;
  int ierr = -1;
  JCZROT(ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(printed("No CJ data available"));
  cj();
  const float helix[5] = {0, 0, 0, 0, 1};
  track(helix, 0, {10001}, 1, 0);
  JCZROT(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(printed("no CJ average Z0 found, correction not done")) << out;
}

class JcZvpeTest : public JcGlzTest {
 protected:
  // The calibration with a response table whose words are all r (c0 = r).
  static void table(float r) {
    book_cdc();
    RCLINK.I(lk::kDAC) = book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    int32_t none = 0;
    JCOC2N(none, 0);
    JCCSLM();
    MZPUSH(ixstor(), CALKCJ.I(366), 1, 0, "I");
    book_constants(CALKCJ.I(366), 5, "CJXT", std::vector<int32_t>(113, real(r)));
    JCCSLM();
  }
  // n tracks of 20 hits in sector 1 (all digits on wire 10, charge 100),
  // track t along phi = 0.2 t with Z0 = z0s[t-1]; V = 1.
  void tracks(const std::vector<float>& z0s) {
    const int n = static_cast<int>(z0s.size());
    const int dg = book_digit_tree();
    const int nd = 20 * n;
    const int sb = book_words("CJDS", dg, 1, {nd}, 13);
    std::vector<int32_t> wi(160, 0), ci(160, 0);
    ci[9] = nd;
    book_words("CJDW", sb, 1, wi);
    book_words("CJDC", jc::sector_bank(1), 2, ci);
    book_words("CJDN", jc::sector_bank(1), 3, std::vector<int32_t>(nd, 10));
    book_words("CJDQ", jc::sector_bank(1), 6, std::vector<int32_t>(nd, 100));
    book_words("CJDF", jc::sector_bank(1), 7, std::vector<int32_t>(nd, 0));
    cj();
    std::vector<std::array<float, 3>> p;
    for (int t = 1; t <= n; ++t)
      for (int h = 1; h <= 20; ++h) {
        const float r = 30.0f + 5.0f * h, phi = 0.2f * t;
        p.push_back({r * std::cos(phi), r * std::sin(phi), 10.0f});
      }
    points(1, p);
    for (int t = 1; t <= n; ++t) {
      std::vector<int32_t> codes;
      for (int h = 1; h <= 20; ++h) codes.push_back(10000 + 20 * (t - 1) + h);
      const float helix[5] = {1e-5f, 0.2f * t, 0, 0.1f, z0s[t - 1]};
      track(helix, 1.0f, codes, 130 * std::cos(0.2f * t), 130 * std::sin(0.2f * t));
    }
  }
};

TEST_F(JcZvpeTest, PedestalShiftMovesEveryPointToTheBeamSpot) {
  table(0.5f);
  tracks({2.0f, 4.0f});
  int ierr = -1;
  JCZVPE(ierr);
  ASSERT_EQ(ierr, 0) << out;
  // Equal sensitivities everywhere: every point moves by zbar - zbeam.
  const double shift = 3.0 - zbeam_;
  EXPECT_NEAR(z(1, 1), 10 - shift, 1e-3);
  EXPECT_NEAR(z(1, 40), 10 - shift, 1e-3);
  EXPECT_TRUE(printed("JCZVPE called by JCBAT"));
}

TEST_F(JcZvpeTest, OnlyTheFirstSixtyTracksCount) {
  table(0.5f);
  std::vector<float> z0s(61, 3.0f);
  z0s[60] = 40.0f;  // would move the mean when used
  tracks(z0s);
  int ierr = -1;
  JCZVPE(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(z(1, 1), 10 - (3.0 - zbeam_), 1e-3);
  EXPECT_NEAR(z(1, 20 * 59 + 1), 10 - (3.0 - zbeam_), 1e-3);  // the 60th counts
  EXPECT_NEAR(z(1, 20 * 60 + 1), 10, 1e-6);
}

// The good tracks and their outliers: with equal sensitivities every point
// moves by the mean Z0 of the tracks kept less the beam spot's z.
TEST_F(JcZvpeTest, TrackSelectionAndOutlierPasses) {
  struct Case {
    const char* what;
    std::vector<float> z0;
    int track;  // the track given d0 (0: none)
    float d0;
    double zbar;
    bool stopped;
  };
  const Case cases[] = {
      {"|D0| 0.5 counts", {2, 4, 50}, 3, 0.5f, 56.0 / 3, false},
      {"|D0| above 0.5 does not", {2, 4, 50}, 3, -0.51f, 3, false},
      {"|Z0| 50 counts", {2, 4, -50}, 0, 0, -44.0 / 3, false},
      {"|Z0| above 50 does not", {2, 4, 50.5f}, 0, 0, 3, false},
      {"an outlier beyond 4 spreads goes", {3, 3, 3, 3, 3, 30}, 0, 0, 3, false},
      {"three passes, each taking one", {3, 3, 3, 3, 3, 5, 7.5f, 10.5f}, 0, 0, 3, true},
  };
  for (const Case& c : cases) {
    SetUp();
    table(0.5f);
    tracks(c.z0);
    if (c.track > 0) Q(jc::link(jc::link(RCLINK.I(lk::kCJ), 4), c.track) + 13) = c.d0;
    int ierr = -1;
    JCZVPE(ierr);
    ASSERT_EQ(ierr, 0) << c.what << "\n" << out;
    EXPECT_NEAR(z(1, 1), 10 - (c.zbar - zbeam_), 1e-3) << c.what;
    EXPECT_EQ(printed("stopped after 3 iterations"), c.stopped) << c.what;
  }
}

// Each point moves by its own sensitivity, 2 n Leff(w) c0 E(w) / (Q R0(n+1)),
// over the mean of the good tracks' sensitivities at the arc length 0;
// flagged points and points far from the s-z fit stay out of that mean.
TEST_F(JcZvpeTest, EachPointByItsOwnSensitivity) {
  table(0.5f);  // R0 and c0 alike
  struct Point {
    int wire, q, flag;
    float residual;  // 99: no residual bank for the track
  };
  std::vector<std::vector<Point>> trk(3);
  for (int h = 0; h < 20; ++h) trk[0].push_back({10, 100, 0, 99});
  for (int h = 0; h < 20; ++h) trk[1].push_back({10, 50, 0, 20});
  trk[1].push_back({10, 25, 1, 0}), trk[1].push_back({10, 25, 1, 0});          // flag bit 1
  trk[1].push_back({10, 25, 0, 20.5f}), trk[1].push_back({10, 25, 0, -20.5f});  // beyond the fit
  for (int h = 0; h < 19; ++h) trk[2].push_back({159, 100, 10 << 6, 0});        // too short to count
  int nd = 0;
  for (const auto& t : trk) nd += static_cast<int>(t.size());
  const int dg = book_digit_tree();
  const int sb = book_words("CJDS", dg, 1, {nd}, 13);
  std::vector<int32_t> wire, q, flag;
  for (const auto& t : trk)
    for (const Point& p : t) wire.push_back(p.wire), q.push_back(p.q), flag.push_back(p.flag);
  book_words("CJDW", sb, 1, std::vector<int32_t>(160, 0));
  book_words("CJDC", jc::sector_bank(1), 2, std::vector<int32_t>(160, 0));
  book_words("CJDN", jc::sector_bank(1), 3, wire);
  book_words("CJDQ", jc::sector_bank(1), 6, q);
  book_words("CJDF", jc::sector_bank(1), 7, flag);
  cj();
  std::vector<std::array<float, 3>> pts;
  for (int t = 0; t < 3; ++t)
    for (size_t h = 0; h < trk[t].size(); ++h) {
      const float r = 30.0f + 4.0f * h, phi = 0.2f * (t + 1);
      pts.push_back({r * std::cos(phi), r * std::sin(phi), 10.0f});
    }
  points(1, pts);
  const float z0[3] = {42, 44, 43};
  int first = 1;
  for (int t = 0; t < 3; ++t) {
    std::vector<int32_t> codes;
    std::vector<int32_t> res;
    for (size_t h = 0; h < trk[t].size(); ++h) {
      codes.push_back(10000 + first + static_cast<int>(h));
      res.push_back(real(trk[t][h].residual));
    }
    first += static_cast<int>(trk[t].size());
    const float helix[5] = {1e-5f, 0.2f * (t + 1), 0, 0.1f, z0[t]};
    track(helix, 1.0f, codes, 130 * std::cos(0.2f * (t + 1)), 130 * std::sin(0.2f * (t + 1)));
    if (trk[t][0].residual != 99) {
      const int tk = jc::link(jc::link(RCLINK.I(lk::kCJ), 4), t + 1);
      const int tf = book_words("CJTF", tk, 3, {0}, 1);
      const int t1 = book_words("CJT1", tf, 1, {0}, 2);
      book_words("CJTZ", t1, 2, res);
    }
  }
  int ierr = -1;
  JCZVPE(ierr);
  ASSERT_EQ(ierr, 0) << out;
  // Relative to a point of wire 10, charge 100 and length 20.
  auto rel = [](int w, int charge, int n) {
    const double leff = 224.3 + 0.26795 * w, e = std::exp(-0.01667 * (w - 1));
    const double l10 = 224.3 + 0.26795 * 10, e10 = std::exp(-0.01667 * 9);
    return (n * leff * e / charge) / (20 * l10 * e10 / 100.0);
  };
  const double shift = 43.0 - zbeam_, d = (rel(10, 100, 20) + rel(10, 50, 20)) / 2;
  int k = 0;
  for (int t = 0; t < 3; ++t)
    for (const Point& p : trk[t]) {
      ++k;
      const int n = p.flag >> 6 ? (p.flag >> 6) & 31 : 20;
      EXPECT_NEAR(z(1, k), 10 - shift * rel(p.wire, p.q, n) / d, 2e-5) << "track " << t + 1 << " point " << k;
    }
}

TEST_F(JcZvpeTest, ReturnCodes) {
  struct Case {
    const char* what;
    int code;
    const char* text;
  };
  const Case cases[] = {{"no digits", 2, "No CJ digits"},
                        {"no hit banks", 3, "No CJ hits event bank"},
                        {"no track top", 4, "No CJ track master bank"},
                        {"one track", 5, "no z-ped-correction, < 2 CJ tracks"},
                        {"no table", 6, "no z_calibration found"},
                        {"zero table", 7, "Z_calibration constants for JCZVPE are zero."},
                        {"tracks too short", 8, "no z-ped-correction, < 2 CJ tracks"}};
  for (const Case& c : cases) {
    SetUp();
    const std::string w = c.what;
    if (w != "no table") table(w == "zero table" ? 0.0f : 0.5f);
    if (w == "no digits") {
      cj();
    } else if (w == "no hit banks" || w == "no track top") {
      book_digit_tree();
      cj(w != "no hit banks", false);
    } else if (w == "one track") {
      tracks({1.0f});
    } else {
      tracks({1.0f, 2.0f});
      if (w == "tracks too short")
        for (int t = 1; t <= 2; ++t) Q(jc::link(jc::link(RCLINK.I(lk::kCJ), 4), t) + 6) = 19.0f;
    }
    int ierr = -1;
    JCZVPE(ierr);
    EXPECT_EQ(ierr, c.code) << c.what;
    EXPECT_TRUE(printed(c.text)) << c.what << "\n" << out;
  }
}

}  // namespace
