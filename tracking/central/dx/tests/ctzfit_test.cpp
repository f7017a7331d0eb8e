// The z-constrained refit of central tracks and their extrapolation bank:
// tracks of known helices displaced in z, constrained back to the vertex or
// to the end point of their CJ track.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/zebra.hpp"

namespace {

using xtavo_test::book;

int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

// A track summary to book: the helix, its (TANL, Z0) errors and the hits.
struct Trk {
  float kappa = 0.002f, phi0 = 0.3f, d0 = 0, tanl = 0.5f, z0 = 2.0f;
  float sd0 = 0.01f, vtt = 1e-4f, vtz = -1e-3f, vzz = 1.0f;
  int ncz = 1;
  // The CJ end point (z error 0 for none).
  float end_s = 150, end_z = 0, end_dz = 0;
  // The point of the helix at arc length s.
  void at(double s, double p[3]) const {
    const double c = std::cos(phi0), sn = std::sin(phi0), x0 = -d0 * sn, y0 = d0 * c, psi = 2 * kappa * s;
    const double a = std::sin(psi) / (2 * kappa), b = (1 - std::cos(psi)) / (2 * kappa);
    p[0] = x0 + a * c - b * sn, p[1] = y0 + a * sn + b * c, p[2] = z0 + tanl * s;
  }
};

class CtZfitTest : public xtavo_test::JobTest {
 protected:
  CtZfitTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_DX") {}

  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    CXINIT();
    CXOCI.clear();
    cx::icxuse() = 1;
    const int dac = RCLINK.I(lk::kDAC);
    if (dac > 0 && IQ(dac - 2) >= 19 && LQ(dac - 19) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(dac - 19), " ");
    CXSETR();
    const float cuts[4] = {0.5f, 3.0f, 100.0f, 10.0f};
    for (int k = 0; k < 4; ++k) CTFCUT.R(5 + k) = cuts[k];
    CTOCR.R(ctocr::kMass) = 0.13957f;
    CTLINK.clear();
    CTLTMP.clear();
    out.clear();
  }

  // A beam spot fixed by cards at the origin.
  static void beam(float sz = 0.01f) {
    const float b[6] = {0, 0, 0, 0.02f, 0.002f, sz};
    for (int k = 0; k < 6; ++k) CXFFRD.R(cx::kBeam + k) = b[k], CXOCI.I(k + 1) = 1;
  }

  void event(const std::vector<Trk>& trks) {
    xtavo_test::new_event();
    trks_ = trks;
    const int n = static_cast<int>(trks.size());
    const int cd = RCLINK.I(lk::kCD);
    if (lq(cd, 2) <= 0) book(cd, 2, "CJ  ", 10, 10);
    RCLINK.I(lk::kCJ) = lq(cd, 2);
    const int tm = book(RCLINK.I(lk::kCJ), 4, "CJTM", n, 5);
    IQ(tm + 1) = n;
    const int lct = book(cd, 4, "CT  ", n, 10);
    IQ(lct + 1) = n;
    for (int t = 1; t <= n; ++t) {
      const Trk& k = trks[t - 1];
      const int tk = book(lq(RCLINK.I(lk::kCJ), 4), t, "CJTK", 3, 40, {.iod = 3});
      const int te = book(tk, 2, "CJTE", 0, 47, {.iod = 3});
      if (k.end_dz > 0) {
        double p[3];
        k.at(k.end_s, p);
        Q(te + 43) = static_cast<float>(p[0]), Q(te + 44) = static_cast<float>(p[1]);
        Q(te + 45) = k.end_z, Q(te + 46) = k.end_dz, Q(te + 47) = k.end_s;
      } else {
        Q(te + 41) = -3;
      }
      const int lts = book(lq(cd, 4), t, "CTTS", 5, 48, {.iod = 3});
      IQ(lts + 3) = 3;
      IQ(lts + 4) = 10, IQ(lts + 6) = 10 - k.ncz, IQ(lts + 7) = k.ncz;
      const float hel[5] = {k.kappa, k.phi0, k.d0, k.tanl, k.z0};
      for (int j = 0; j < 5; ++j) Q(lts + 11 + j) = hel[j];
      Q(lts + 16) = 1e-10f, Q(lts + 18) = 1e-6f, Q(lts + 21) = k.sd0 * k.sd0;
      Q(lts + 25) = k.vtt, Q(lts + 29) = k.vtz, Q(lts + 30) = k.vzz;
      Q(lts + 41) = k.tanl, Q(lts + 42) = k.z0, Q(lts + 43) = k.vtt, Q(lts + 44) = k.vtz, Q(lts + 45) = k.vzz;
      const float pt = 0.00015f * 4.35f / k.kappa;
      Q(lts + 34) = pt * std::cos(k.phi0), Q(lts + 35) = pt * std::sin(k.phi0), Q(lts + 36) = pt * k.tanl;
      Q(lts + 39) = pt, Q(lts + 38) = pt * std::sqrt(1 + k.tanl * k.tanl);
      const int th = book(lts, 1, "CTTH", 3, 10);
      for (int j = 1; j <= 3; ++j) book(lq(lts, 1), j, "CTHX", 0, 10, {.iod = 3});
      for (int h = 1; h <= 10; ++h) {
        double p[3];
        k.at(30.0 + 10 * h, p);
        IQ(lq(lts, 1) + h) = ct::hit_code(10000 + h, ct::kCJ);
        for (int j = 0; j < 3; ++j) Q(lq(lq(lts, 1), j + 1) + h) = static_cast<float>(p[j]);
      }
      (void)th;
      book(lts, 3, "CTTX", 1, 17, {.iod = 3});
      book(lq(lts, 3), 1, "CTXE", 0, 42, {.iod = 3});
    }
    RCLINK.I(lk::kCT) = lq(cd, 4);
    out.clear();
  }
  static int ts(int t) { return lq(lq(RCLINK.I(lk::kCD), 4), t); }
  static int fit(int t) { return IQ(ts(t) + 3); }

  std::vector<Trk> trks_;
};

// The vertex constraint as a weighted mean of the track's (TANL, Z0) with a
// point of z error sz at arc length s.
void expected(const Trk& k, double s, double z, double sz, double& t, double& z0) {
  const double cht = k.vtt * s + k.vtz, chz = k.vtz * s + k.vzz;
  const double g = (z - (k.z0 + s * k.tanl)) / (s * cht + chz + sz * sz);
  t = k.tanl + cht * g, z0 = k.z0 + chz * g;
}

TEST_F(CtZfitTest, BeamSpotConstraintAndItsCuts) {
  beam();
  Trk a, far, near;
  far.d0 = 2.0f, far.sd0 = 0.1f;
  near.d0 = 0.4f, near.sd0 = 0.01f;
  event({a, far, near});
  CTDOZC(2);
  EXPECT_EQ(fit(1), 3 + 16);
  EXPECT_EQ(fit(2), 3);
  EXPECT_EQ(fit(3), 3 + 16);
  double t, z0;
  expected(a, 0.0, 0.0, 0.01, t, z0);
  EXPECT_NEAR(Q(ts(1) + 14), t, 1e-5);
  EXPECT_NEAR(Q(ts(1) + 15), z0, 1e-4);
  EXPECT_LT(std::fabs(Q(ts(1) + 15)), 1e-3f);
  EXPECT_NEAR(Q(ts(1) + 36), Q(ts(1) + 14) * Q(ts(1) + 39), 1e-5);
  // The z chi-square per degree of freedom takes the point as one more
  // measurement: (8 x 0 + chi-square) / 9.
  EXPECT_NEAR(Q(ts(1) + 32), 4.0 / (1.0 + 1e-4) / 9, 1e-4);
  // The unconstrained z fit stays as it was.
  EXPECT_EQ(Q(ts(1) + 42), 2.0f);
  // The constrained track has its extrapolation bank filled again.
  const int tx = lq(ts(1), 3);
  EXPECT_EQ(IQ(tx + 1), 1);
  EXPECT_NE(IQ(tx + 2), 0);

  // A second pass adds nothing and reports each constrained track once.
  CTDOZC(2);
  EXPECT_EQ(fit(1), 3 + 16);
  EXPECT_EQ(count_lines("Constrained Zfit failed track/code"), 2) << out;
  EXPECT_TRUE(printed("Constrained Zfit failed track/code   1     -99")) << out;
}

// Each cut on both sides: a track is left alone when it is far from the
// point both in distance and in errors, in x-y or in z.
TEST_F(CtZfitTest, SelectionCutsOfTheVertexConstraint) {
  // A beam length of 1 cm: a point that does not swamp a z0 error of 12 cm.
  beam(1.0f);
  struct Case {
    float d0, sd0, z0, sz0;
    bool constrained;
  } const cases[] = {
      {0.6f, 0.1f, 2.0f, 1.0f, false},   // 0.6 cm and 6 errors off
      {0.6f, 0.25f, 2.0f, 1.0f, true},   // 2.4 errors
      {0.45f, 0.01f, 2.0f, 1.0f, true},  // within 0.5 cm
      {0.0f, 0.01f, 110.0f, 1.0f, false},
      {0.0f, 0.01f, 110.0f, 12.0f, true},  // 9.2 errors
      {0.0f, 0.01f, 5.0f, 0.1f, true},     // within 100 cm
  };
  std::vector<Trk> v;
  for (const Case& c : cases) {
    Trk k;
    k.d0 = c.d0, k.sd0 = c.sd0, k.z0 = c.z0, k.vzz = c.sz0 * c.sz0, k.vtz = 0;
    v.push_back(k);
  }
  event(v);
  CTDOZC(2);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(fit(static_cast<int>(i) + 1), cases[i].constrained ? 3 + 16 : 3) << i;
}

TEST_F(CtZfitTest, ModesWithAndWithoutBeamInformation) {
  // A track without CZ hits whose CJ track ends at s = 150 on its true
  // helix, the stored tanl 0.04 too steep.
  Trk k;
  k.ncz = 0, k.z0 = 0.0f, k.tanl = 0.54f;
  k.end_dz = 1.0f, k.end_z = 0.5f * 150;
  struct Case {
    bool beam;
    int mode, fit;
  } cases[] = {{true, 5, 3 + 16 + 32}, {false, 5, 3 + 32}, {false, 2, 3}, {false, 1, 3}, {true, 4, 3 + 32}};
  for (const Case& c : cases) {
    CXOCI.clear();
    if (c.beam) beam();
    event({k});
    CTDOZC(c.mode);
    EXPECT_EQ(fit(1), c.fit) << c.mode << " " << c.beam;
    // The constraints one after the other: vertex (s = 0, z = 0), then the
    // end point at s = 150; the unconstrained fit gets the end point only.
    Trk now = k;
    double t = k.tanl, z0 = k.z0;
    if (c.fit & 16) {
      expected(now, 0.0, 0.0, 0.01, t, z0);
      const double g = 1 / (now.vzz + 0.01 * 0.01);
      now.vtt = static_cast<float>(now.vtt - now.vtz * now.vtz * g);
      now.vtz = static_cast<float>(now.vtz - now.vtz * now.vzz * g);
      now.vzz = static_cast<float>(now.vzz - now.vzz * now.vzz * g);
      now.tanl = static_cast<float>(t), now.z0 = static_cast<float>(z0);
    }
    if (c.fit & 32) {
      expected(now, 150.0, 75.0, 1.0, t, z0);
      EXPECT_NEAR(Q(ts(1) + 14), t, 2e-4) << c.mode;
      EXPECT_NEAR(Q(ts(1) + 15), z0, 2e-2) << c.mode;
      EXPECT_LT(std::fabs(Q(ts(1) + 14) - 0.5f), std::fabs(k.tanl - 0.5f));
      expected(k, 150.0, 75.0, 1.0, t, z0);
      EXPECT_NEAR(Q(ts(1) + 41), t, 2e-4) << c.mode;
    }
  }
}

TEST_F(CtZfitTest, VertexModeTakesTheBeamWithoutAVertex) {
  beam(0.05f);
  cx::icxuse() = 0;
  event({Trk{}});
  CTDOZC(1);
  EXPECT_EQ(count_lines("Bad value for ICXUSE =    0"), 1) << out;
  EXPECT_EQ(count_lines("Will be set to 1!"), 1);
  EXPECT_EQ(cx::icxuse(), 0);  // given back afterwards
  EXPECT_EQ(fit(1), 3 + 16);
  double t, z0;
  expected(Trk{}, 0.0, 0.0, 0.05, t, z0);
  EXPECT_NEAR(Q(ts(1) + 15), z0, 1e-4);
}

TEST_F(CtZfitTest, ExitThroughBarrelOrConicalEndPlate) {
  Trk flat, steep;
  flat.tanl = 0.1f, flat.z0 = 0;
  steep.tanl = 1.5f, steep.z0 = 0;
  flat.kappa = steep.kappa = 0.0005f;
  event({flat, steep});
  for (int t = 1; t <= 2; ++t) CTFTTX(t);
  const int b = lq(ts(1), 3), c = lq(ts(2), 3);
  EXPECT_EQ(IQ(b + 2), 1);
  EXPECT_NEAR(std::hypot(Q(b + 10), Q(b + 11)), 184.0f, 1e-2);
  EXPECT_EQ(IQ(c + 2), -1);
  const float r = std::hypot(Q(c + 10), Q(c + 11));
  EXPECT_NEAR(std::fabs(Q(c + 12)), 153.51f + (r - 25.5f) * (196.61f - 153.51f) / (184.0f - 25.5f), 0.05);
  // First point: the helix point nearest the first hit (s = 40).
  double p[3];
  flat.at(40, p);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(Q(b + 3 + j), p[j], 1e-2);
  EXPECT_FLOAT_EQ(Q(b + 9), Q(ts(1) + 38));
  // Arc length to the exit in x-y and a unit direction there.
  EXPECT_GT(Q(b + 17), 180.0f);
  EXPECT_NEAR(std::hypot(std::hypot(Q(b + 13), Q(b + 14)), Q(b + 15)), 1.0f, 1e-4);
  EXPECT_FALSE(printed("Cannot find")) << out;
  // A track without extrapolation bank.
  CTFTTX(5);
  EXPECT_EQ(count_lines(" Cannot find CTTS link for track    5"), 1) << out;
}

}  // namespace
