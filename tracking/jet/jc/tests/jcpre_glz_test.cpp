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

TEST_F(JcGlzTest, RotationReportsMissingData) {
  CJRGLS.I(1) = 3;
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
  EXPECT_NEAR(z(1, 20 * 60 + 1), 10, 1e-6);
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
