// Jet-pair masses: the plain and scaled pair masses, jet-by-jet scaling and
// the masses of the 4C fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/blocks.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "testing/job_fixture.hpp"

namespace {

using Jet = std::array<float, 5>;

class WwMasTest : public xtavo_test::JobTest {
 protected:
  WwMasTest() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    // Every message printed however often earlier tests gave it.
    for (int k = 1; k <= 6; ++k) saved_[k - 1] = RECNTL.I(k), RECNTL.I(k) = 999999;
    wwfctl::defaults();
    CRO.I(cro::header(hword::kEbea)) = 90000;
    CRO.I(cro::kRun) = 4711;
  }
  bool message(const char* routine, int code, const std::string& text) const {
    const std::string head = message_line(routine, code, 'W', "").substr(0, 15);
    for (const std::string& l : lines())
      if (l.rfind(head, 0) == 0 && l.find(text) != std::string::npos) return true;
    return false;
  }
  // Four jets balanced at 180 GeV: three massless ones and the rest.
  static std::array<Jet, 4> balanced() {
    std::array<Jet, 4> q = {Jet{40, 10, 15, 0, 0}, Jet{-30, 25, -10, 0, 0}, Jet{-5, -40, 20, 0, 0}, Jet{}};
    float e = 0;
    for (int j = 0; j < 3; ++j) {
      q[j][3] = std::sqrt(q[j][0] * q[j][0] + q[j][1] * q[j][1] + q[j][2] * q[j][2]);
      e += q[j][3];
      for (int c = 0; c < 3; ++c) q[3][c] -= q[j][c];
    }
    q[3][3] = 180 - e;
    return q;
  }
  static float mass(const Jet& a, const Jet& b, float fa = 1, float fb = 1) {
    float s[4];
    for (int c = 0; c < 4; ++c) s[c] = fa * a[c] + fb * b[c];
    const float m2 = s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2];
    return m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2);
  }
  void TearDown() override {
    for (int k = 1; k <= 6; ++k) RECNTL.I(k) = saved_[k - 1];
    JobTest::TearDown();
  }
  int saved_[6] = {};
};

TEST_F(WwMasTest, PairMassesPlainAndScaled) {
  const float a1[3] = {40, 0, 0}, a2[3] = {40, 0, 3.14159265f};
  const float v[9] = {4, 0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f};
  float m = 0, dm = 0;
  WWMAS0(a1, v, 0, a2, v, 0, m, dm);
  EXPECT_NEAR(m, 80.0f, 1e-3);
  // Back to back only the momenta move the mass: dM = 2 sqrt(2).
  EXPECT_NEAR(dm, 2 * std::sqrt(2.0f), 1e-3);
  WWMAS2(a1, v, 0, a2, v, 0, 180, m, dm);
  EXPECT_NEAR(m, 90.0f, 1e-3);
  // Scaled to a fixed energy the momenta no longer move the mass.
  EXPECT_NEAR(dm, 0.0f, 1e-2);
  // A pair with rounding that leaves M^2 at or below zero: the error keeps
  // the sign of the mass, and nothing is infinite.
  for (float t : {0.1f, 0.37f, 1.3f, 2.9f}) {
    const float b[3] = {40, t, 0.3f};
    WWMAS0(b, v, 0, b, v, 0, m, dm);
    EXPECT_TRUE(std::isfinite(m) && std::isfinite(dm)) << t;
    EXPECT_LE(m * dm, 1e-3f) << t;
    EXPECT_LT(std::fabs(m), 0.05f) << t;
  }
}

// The pair masses and their errors against a reference in double
// precision: M = k M0 from the four-vectors, DM = 0.5 sqrt(sum (dM^2/da)^2
// var_a) / M with the derivatives taken numerically, the scale k varying
// with every jet energy in its denominator.
TEST_F(WwMasTest, PairErrorsFollowTheMassSquaredDerivatives) {
  // Jets (p, tan lambda, phi), their masses and parameter variances.
  const float a[4][3] = {{42, 0.3f, 0.4f}, {37, -0.6f, 2.9f}, {45, 1.1f, 4.2f}, {33, -0.2f, 5.6f}};
  const float m[4] = {3, 5, 2, 4};
  float v[4][9] = {};
  for (int j = 0; j < 4; ++j) v[j][0] = 3.0f + j, v[j][4] = 4e-4f * (j + 1), v[j][8] = 9e-4f / (j + 1);
  enum Kind { kPlain, kPair, kAll };
  // k^2 M0^2 of jets 1 and 2 for parameters x (12 values).
  auto m2 = [&](Kind kind, const double* x, double eref) {
    double s[4] = {0, 0, 0, 0}, esum = 0;
    for (int j = 0; j < 4; ++j) {
      const double p = x[3 * j], t = x[3 * j + 1], f = x[3 * j + 2], cl = 1 / std::sqrt(1 + t * t);
      const double e = std::sqrt(p * p + double(m[j]) * m[j]);
      if (j < 2) s[0] += p * cl * std::cos(f), s[1] += p * cl * std::sin(f), s[2] += p * t * cl, s[3] += e;
      if (j < 2 || kind == kAll) esum += e;
    }
    const double k = kind == kPlain ? 1.0 : kind == kPair ? eref / (2 * esum) : eref / esum;
    return k * k * (s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2]);
  };
  struct Case {
    Kind kind;
    const char* what;
  };
  for (const Case c : {Case{kPlain, "WWMAS0"}, Case{kPair, "WWMAS2"}, Case{kAll, "WWMAS1"}}) {
    SCOPED_TRACE(c.what);
    const double eref = 180;
    double x[12];
    for (int k = 0; k < 12; ++k) x[k] = a[k / 3][k % 3];
    const double mref = std::sqrt(m2(c.kind, x, eref));
    double sum = 0;
    for (int k = 0; k < 12; ++k) {
      const double h = k % 3 == 0 ? 1e-3 : 1e-6;
      double up[12], dn[12];
      std::copy(x, x + 12, up), std::copy(x, x + 12, dn);
      up[k] += h, dn[k] -= h;
      const double g = (m2(c.kind, up, eref) - m2(c.kind, dn, eref)) / (2 * h);
      sum += g * g * v[k / 3][4 * (k % 3)];
    }
    const double dmref = 0.5 * std::sqrt(sum) / mref;
    float mm = 0, dm = 0;
    if (c.kind == kPlain) WWMAS0(a[0], v[0], m[0], a[1], v[1], m[1], mm, dm);
    if (c.kind == kPair) WWMAS2(a[0], v[0], m[0], a[1], v[1], m[1], float(eref), mm, dm);
    if (c.kind == kAll)
      WWMAS1(a[0], v[0], m[0], a[1], v[1], m[1], a[2], v[2], m[2], a[3], v[3], m[3], float(eref), mm, dm);
    EXPECT_NEAR(mm, mref, 1e-4 * mref);
    EXPECT_NEAR(dm, dmref, 2e-3 * dmref);
  }
}

// WW4MAS by its option: the pair routines on the jets' fit parameters, and
// for IOPT 4 the masses and errors of the 4C fit of jets (1, 2) against
// (3, 4).
TEST_F(WwMasTest, FourJetOptionsAreThePairRoutinesAndTheFit) {
  auto q = balanced();
  for (int j = 0; j < 4; ++j) q[j][4] = 1.0f + j;
  float a[4][3], v[4][9];
  for (int j = 0; j < 4; ++j) WWJECP(q[j].data(), a[j], v[j]);
  float r[4][4];  // by IOPT: M1, DM1, M2, DM2
  for (int iopt : {0, 1, 2, 4})
    WW4MAS(iopt, q[0].data(), q[1].data(), q[2].data(), q[3].data(), 180, r[iopt == 4 ? 3 : iopt][0],
           r[iopt == 4 ? 3 : iopt][1], r[iopt == 4 ? 3 : iopt][2], r[iopt == 4 ? 3 : iopt][3]);
  float m = 0, dm = 0;
  WWMAS0(a[0], v[0], 1, a[1], v[1], 2, m, dm);
  EXPECT_EQ(r[0][0], m);
  EXPECT_EQ(r[0][1], dm);
  WWMAS0(a[2], v[2], 3, a[3], v[3], 4, m, dm);
  EXPECT_EQ(r[0][2], m);
  EXPECT_EQ(r[0][3], dm);
  WWMAS1(a[0], v[0], 1, a[1], v[1], 2, a[2], v[2], 3, a[3], v[3], 4, 180, m, dm);
  EXPECT_EQ(r[1][0], m);
  EXPECT_EQ(r[1][1], dm);
  WWMAS1(a[2], v[2], 3, a[3], v[3], 4, a[0], v[0], 1, a[1], v[1], 2, 180, m, dm);
  EXPECT_EQ(r[1][2], m);
  EXPECT_EQ(r[1][3], dm);
  WWMAS2(a[0], v[0], 1, a[1], v[1], 2, 180, m, dm);
  EXPECT_EQ(r[2][0], m);
  EXPECT_EQ(r[2][1], dm);
  WWMAS2(a[2], v[2], 3, a[3], v[3], 4, 180, m, dm);
  EXPECT_EQ(r[2][2], m);
  EXPECT_EQ(r[2][3], dm);
  // The fit: W 1 of jets 1 and 2, momentum and energy constrained.
  float par[12], err[144] = {}, am[4] = {1, 2, 3, 4};
  for (int j = 0; j < 4; ++j)
    for (int l = 0; l < 3; ++l) par[3 * j + l] = a[j][l], err[(3 * j + l) * 13] = v[j][4 * l];
  const int32_t codes[4] = {1, 1, 2, 2};
  const float wmf[2] = {0, 0};
  float parf[12], errf[144], wm[2], werr[4], prob = 0;
  int ierr = -1;
  WWFIT(4, 0, par, err, 12, am, codes, 4, wmf, " ", parf, errf, wm, werr, prob, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(WWCFIT.NCONS, 4);
  EXPECT_EQ(r[3][0], wm[0]);
  EXPECT_EQ(r[3][2], wm[1]);
  EXPECT_EQ(r[3][1], std::sqrt(werr[0]));
  EXPECT_EQ(r[3][3], std::sqrt(werr[3]));
  EXPECT_NE(wm[0], wm[1]);
}

TEST_F(WwMasTest, TwoJetOptions) {
  const Jet j1 = {40, 0, 0, 40, 0}, j2 = {-40, 0, 0, 40, 0};
  float m0 = 0, dm0 = 0, m1 = 0, dm1 = 0;
  WW2MAS(0, j1.data(), j2.data(), 180, m0, dm0);
  WW2MAS(1, j1.data(), j2.data(), 180, m1, dm1);
  // The jets' parameters carry the energy correction: 45 GeV each.
  EXPECT_NEAR(m0, 90.0f, 1e-3);
  EXPECT_NEAR(m1, 90.0f, 1e-3);
  float m = -7, dm = -8;
  WW2MAS(2, j1.data(), j2.data(), 180, m, dm);
  EXPECT_EQ(m, -7);
  EXPECT_EQ(dm, -8);
  EXPECT_TRUE(message("WW2MAS", 9, "Unknown IOPT value"));
}

TEST_F(WwMasTest, FourJetOptions) {
  const auto q = balanced();
  float m1[5], dm1[5], m2[5], dm2[5];
  for (int iopt : {0, 1, 2, 4})
    WW4MAS(iopt, q[0].data(), q[1].data(), q[2].data(), q[3].data(), 180, m1[iopt], dm1[iopt], m2[iopt], dm2[iopt]);
  // IOPT 1: the four energies scaled together to ECM; the ratio of the pair
  // masses is that of the unscaled ones.
  float esum = 0, par[3], v[9];
  for (const Jet& j : q) {
    WWJECP(j.data(), par, v);
    esum += std::sqrt(par[0] * par[0] + j[4] * j[4]);
  }
  EXPECT_NEAR(m1[1], m1[0] * 180 / esum, 1e-3);
  EXPECT_NEAR(m1[1] / m2[1], m1[0] / m2[0], 1e-5);
  EXPECT_GT(dm1[1], 0);
  // IOPT 2: each pair to ECM/2.
  EXPECT_GT(m1[2], 0);
  EXPECT_GT(dm2[2], 0);
  // IOPT 4: the masses of the 4C fit with their errors.
  EXPECT_GT(m1[4], 50);
  EXPECT_GT(m2[4], 50);
  EXPECT_GT(dm1[4], 0);
  EXPECT_GT(dm2[4], 0);
  // IOPT 7: a warning, nothing written.
  float a = 1, b = 2, c = 3, d = 4;
  WW4MAS(7, q[0].data(), q[1].data(), q[2].data(), q[3].data(), 180, a, b, c, d);
  EXPECT_TRUE(message("WW4MAS", 9, "Unknown IOPT value"));
  EXPECT_EQ(a + b + c + d, 10);
}

TEST_F(WwMasTest, JetByJetScalingKeepsJetsOutsideTheRange) {
  // Input jets q_j / x_j: the solution is x, and the jet of factor 3.2
  // stays as it came.
  const auto q = balanced();
  const float x[4] = {1.1f, 0.9f, 3.2f, 1.05f};
  std::array<Jet, 4> in{};
  for (int j = 0; j < 4; ++j)
    for (int c = 0; c < 5; ++c) in[j][c] = q[j][c] / (c < 4 ? x[j] : 1);
  float m1 = 0, dm1 = 0, m2 = 0, dm2 = 0;
  WW4MAS(3, in[0].data(), in[1].data(), in[2].data(), in[3].data(), 180, m1, dm1, m2, dm2);
  EXPECT_NEAR(m1, mass(q[0], q[1]), 2e-3);
  EXPECT_NEAR(m2, mass(in[2], q[3]), 2e-3);
  EXPECT_EQ(dm1, -1.0f);
  EXPECT_EQ(dm2, -1.0f);
  EXPECT_TRUE(message("WW4MAS", 2, "n.b. mass errors not available for jet-by-jet scaling"));
  // Unphysical jets (energies below their momenta): a negative mass.
  std::array<Jet, 4> low = q;
  for (Jet& j : low) j[3] *= 0.2f;
  WW4MAS(3, low[0].data(), low[1].data(), low[2].data(), low[3].data(), 180, m1, dm1, m2, dm2);
  EXPECT_TRUE(std::isfinite(m1) && std::isfinite(m2));
  // Coplanar jets: the balance has no solution.
  std::array<Jet, 4> flat = q;
  for (Jet& j : flat) j[2] = 0;
  out.clear();
  WW4MAS(3, flat[0].data(), flat[1].data(), flat[2].data(), flat[3].data(), 180, m1, dm1, m2, dm2);
  EXPECT_TRUE(message("WW4MAS", 12, "REQN failed")) << out;
  EXPECT_TRUE(std::isfinite(m1) && std::isfinite(m2));
}

TEST_F(WwMasTest, FitWithFailedSetUpGivesNoMass) {
  // A jet of mass 10 and no energy has no energy error: the fit's error
  // matrix is singular and the fit stops in its set-up.
  auto q = balanced();
  q[3] = {0, 0, 0, 0, 10};
  float m1 = 5, dm1 = 5, m2 = 5, dm2 = 5;
  WW4MAS(4, q[0].data(), q[1].data(), q[2].data(), q[3].data(), 180, m1, dm1, m2, dm2);
  EXPECT_TRUE(printed("Matrix V failed singularity check!"));
  EXPECT_EQ(m1, 0.0f);
  EXPECT_EQ(m2, 0.0f);
  EXPECT_EQ(dm1, -1.0f);
  EXPECT_EQ(dm2, -1.0f);
}

}  // namespace
