// Charges of simulated jet-chamber digits: the expected loss per species and
// momentum, the sample length of a crossing, and the spread of the truncated
// mean of the fluctuating samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/jccharge.hpp"
#include "tools/rawsim/rawsim.hpp"

using namespace rawsim;

namespace {

constexpr double kPi0 = 0.13957, kK = 0.493677, kP = 0.938272, kMu = 0.105658, kE = 0.000511;

// Mean of the lowest 70 % of the samples (as the dE/dx processor keeps them).
double truncated_mean(std::vector<double> x) {
  const int n = static_cast<int>(x.size()), m = static_cast<int>(std::floor(0.7 * n - 0.5)) + 1;
  std::sort(x.begin(), x.end());
  double s = 0;
  for (int i = 0; i < m; ++i) s += x[static_cast<size_t>(i)];
  return s / m;
}

struct Spread {
  double mean = 0, rel = 0;
};

Spread truncated_spread(int nhits, int ntracks, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  double s = 0, s2 = 0;
  for (int t = 0; t < ntracks; ++t) {
    std::vector<double> x(static_cast<size_t>(nhits));
    for (double &v : x) v = jc_fluctuation(g(rng));
    const double m = truncated_mean(x);
    s += m, s2 += m * m;
  }
  Spread r;
  r.mean = s / ntracks;
  r.rel = std::sqrt(std::max(0.0, s2 / ntracks - r.mean * r.mean)) / r.mean;
  return r;
}

}  // namespace

TEST(SimJcCharge, ExpectedLossFollowsBetaGammaForEverySpecies) {
  // The loss depends on the velocity only: one beta-gamma, one value.
  for (double bg : {0.4, 1.0, 3.5, 20.0, 300.0}) {
    const double ref = jc_expected_loss(bg * kPi0, kPi0, 1);
    for (double m : {kE, kMu, kK, kP}) EXPECT_NEAR(jc_expected_loss(bg * m, m, 1), ref, 1e-9 * ref) << bg << " " << m;
  }
  // Minimum ionisation near beta-gamma 3 to 4, a relativistic rise to a
  // plateau 1.3 to 1.7 times the minimum, the 1/beta^2 fall below.
  double lmin = 1e9, bgmin = 0;
  for (double lbg = -0.5; lbg < 4; lbg += 0.01) {
    const double l = jc_expected_loss(std::pow(10.0, lbg) * kPi0, kPi0, 1);
    if (l < lmin) lmin = l, bgmin = std::pow(10.0, lbg);
  }
  EXPECT_GT(bgmin, 2.5);
  EXPECT_LT(bgmin, 5.0);
  EXPECT_GT(lmin, 5.0);  // the scale of the processor's units: about 7 at the minimum
  EXPECT_LT(lmin, 9.0);
  const double plateau = jc_expected_loss(45.0, kE, 1);
  EXPECT_GT(plateau / lmin, 1.3);
  EXPECT_LT(plateau / lmin, 1.7);
  EXPECT_NEAR(jc_expected_loss(5e4, kE, 1), plateau, 0.01 * plateau);
  // At 0.5 GeV: p far above K above the minimum-ionising pion and muon;
  // the electron on its plateau.
  struct Case {
    double m, lo, hi;  // ratio to the pion at 0.5 GeV
  };
  const double pi = jc_expected_loss(0.5, kPi0, 1);
  for (const Case &c : {Case{kP, 3.0, 5.0}, Case{kK, 1.3, 2.0}, Case{kMu, 0.97, 1.03}, Case{kE, 1.3, 1.7}}) {
    const double r = jc_expected_loss(0.5, c.m, 1) / pi;
    EXPECT_GT(r, c.lo) << c.m;
    EXPECT_LT(r, c.hi) << c.m;
  }
  // Charge 2 loses four times as much, plus the logarithm of the charge.
  EXPECT_GT(jc_expected_loss(0.5, kP, 2) / jc_expected_loss(0.5, kP, 1), 4.0);
  EXPECT_EQ(jc_expected_loss(0.5, kP, -1), jc_expected_loss(0.5, kP, 1));
  for (double bad : {0.0, -1.0, 1e-7}) {
    EXPECT_EQ(jc_expected_loss(bad, kPi0, 1), 0);
    EXPECT_EQ(jc_expected_loss(1.0, bad, 1), 0);
  }
  for (double bad : {0.0, 1e-7, -1e-7}) EXPECT_EQ(jc_expected_loss(1.0, kPi0, bad), 0);
}

TEST(SimJcCharge, ChargeScalesWithTheSampleLength) {
  const double alpha = 20 * fortran::pi<double> / 180;
  const int s = 5;
  // The normal of the cell's drift boundaries in sector s.
  const double a = JcGeometry::phi(s) + alpha;
  struct Case {
    double costh, turn;  // dip, and the transverse direction's angle from that normal
  };
  const int base = jc_digit_charge(0.5, kPi0, 1, {std::cos(a), std::sin(a), 0}, s, alpha, 20, false, 0);
  EXPECT_NEAR(base, 20 * std::cos(alpha) * jc_expected_loss(0.5, kPi0, 1), 1.0);
  for (const Case &c : {Case{0.5, 0}, Case{0.8, 0}, Case{0, 0.5}, Case{0, -0.8}, Case{-0.6, 0.7}}) {
    const double st = std::sqrt(1 - c.costh * c.costh);
    const Vec3 d{st * std::cos(a + c.turn), st * std::sin(a + c.turn), c.costh};
    const double want = base / (st * std::cos(c.turn)) * jc_dip_gain(c.costh);
    EXPECT_NEAR(jc_digit_charge(0.5, kPi0, 1, d, s, alpha, 20, false, 0), want, 1.0) << c.costh << " " << c.turn;
    // Scaled directions and the opposite direction give the same sample.
    EXPECT_NEAR(jc_sample_factor({-3 * d.x, -3 * d.y, -3 * d.z}, s, alpha), 1 / (st * std::cos(c.turn)), 1e-9);
  }
  // Along the boundaries or along the beam: held to the longest sample.
  EXPECT_DOUBLE_EQ(jc_sample_factor({-std::sin(a), std::cos(a), 0}, s, alpha), kJcMaxSample);
  EXPECT_DOUBLE_EQ(jc_sample_factor({0, 0, 1}, s, alpha), kJcMaxSample);
  // A slow proton on a long sample runs into the top of the 12-bit field.
  bool clamped = false;
  EXPECT_EQ(jc_digit_charge(0.2, kP, 1, {0.05, 0, 1}, s, alpha, 20, true, 1e-6, &clamped), 4095);
  EXPECT_TRUE(clamped);
}

TEST(SimJcCharge, TruncatedMeanSpreadsAsTheSimulationResolution) {
  // Around a truncated mean of 1, with the spread 0.02567 x (159/N)^0.483.
  struct Case {
    int n;
    double tol;
  };
  for (const Case &c : {Case{159, 0.06}, Case{80, 0.08}, Case{30, 0.1}}) {
    const Spread s = truncated_spread(c.n, 3000, 17 + static_cast<uint64_t>(c.n));
    const double want = kJcTruncWidth * std::pow(159.0 / c.n, 0.483);
    EXPECT_NEAR(s.mean, 1.0, 0.015) << c.n;
    EXPECT_NEAR(s.rel, want, c.tol * want) << c.n;
  }
  // The single samples: a long upper tail, never zero or negative.
  std::mt19937_64 rng(5);
  std::normal_distribution<double> g;
  int above2 = 0, n = 20000;
  double lo = 1e9;
  for (int i = 0; i < n; ++i) {
    const double x = jc_fluctuation(g(rng));
    lo = std::min(lo, x);
    above2 += x > 2;
  }
  EXPECT_GT(lo, 0);
  EXPECT_GT(above2, n / 100);
  EXPECT_EQ(jc_fluctuation(0.0), jc_fluctuation(1e-300));
}

TEST(SimJcCharge, ChamberDigitsCarryTheParticlesLoss) {
  // A 0.5 GeV proton and pion across the chamber: the truncated means of
  // their digit charges stand as their expected losses.
  SwimConfig sc;
  sc.scatter = false;
  double tm[2];
  int k = 0;
  RMARIN(148, 0, 0);
  for (double m : {kP, kPi0}) {
    Trajectory t = swim_one_mass({0, 0, 0}, {0.5 * std::cos(0.3), 0.5 * std::sin(0.3), 0.0}, 1, m, 1e30, sc);
    t.particle = 1;
    JcConfig cfg;
    cfg.physical_charge = true;
    JcChamber ch(cfg);
    Counters n;
    ch.simulate({t}, n);
    ASSERT_GT(ch.hits().size(), 100u);
    std::vector<double> q;
    for (const JcHit &h : ch.hits()) q.push_back(h.q);
    tm[k++] = truncated_mean(q);
  }
  const double want = jc_expected_loss(0.5, kP, 1) / jc_expected_loss(0.5, kPi0, 1);
  EXPECT_NEAR(tm[0] / tm[1], want, 0.1 * want);
}
