// The energy-loss helpers: truncation correction, particle weights and the
// dip-angle correction against hand computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

class QgdxTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_cro_ = CRO, saved_par_ = DXPAR, saved_cjdx_ = CJDX;
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    DXPAR.clear();
    DXPAR.I(dxp::kRun) = DXPAR.I(dxp::kEvent) = -1;
    // Expected-loss constants of a simulated experiment 5.
    const float c[7] = {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f};
    CJDX.clear();
    for (int k = 0; k < 7; ++k) CJDX.R(k + 1) = c[k];
  }
  // The event header, the dE/dx version and constants put back.
  void TearDown() override {
    CRO = saved_cro_, DXPAR = saved_par_, CJDX = saved_cjdx_;
    JobTest::TearDown();
  }

 private:
  decltype(CRO) saved_cro_;
  decltype(DXPAR) saved_par_;
  decltype(CJDX) saved_cjdx_;
};

TEST_F(QgdxTest, TruncationCorrection) {
  const float par[2] = {1.0f, 2.0f}, zero[2] = {0.0f, 2.0f}, mc[2] = {6.6469f, 1.8222f};
  struct Case {
    int n, nused;
    const float* par;
    float want;
  } cases[] = {
      {10, 7, par, 10.0f / 1.2f},
      {20, 13, mc, 6.6469f * (10.0f * 27 * 0.5f / 13) / (6.6469f + 1.8222f / 20)},
      {1, 1, par, 10.0f},   // one charge: kept
      {10, 0, par, 10.0f},  // nothing used
      {10, 7, zero, 10.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(QGDXTC(10.0f, c.n, c.nused, 0.3f, 0.7f, c.par), c.want, 1e-4) << c.n;
}

// A pion of 0.5 GeV measured one standard deviation above (or below) its
// expectation.
TEST_F(QgdxTest, WeightsAreSignedProbabilities) {
  const float pion = 0.1395685f, proton = 0.9382796f;
  const float e = QGDEDX(0.5f, pion, 1.0f);
  ASSERT_GT(e, 1.0f);
  for (float sign : {1.0f, -1.0f}) {
    const float dedx = e * (1 + sign * 0.05f), sigma = 0.05f * dedx;
    float w[5];
    QGDXW1(dedx, sigma, 0.5f, w);
    EXPECT_NEAR(w[2], sign * 0.3173f, 2e-4);
    // A proton of 0.5 GeV loses far more: a tiny negative weight.
    EXPECT_LE(w[0], 0.0f);
    EXPECT_GT(w[0], -1e-3f);
    // With a negligible momentum error the fitted momentum stays: the same
    // chi-square, one degree of freedom.
    QGDXW2(dedx, sigma, 0.5f, 1e-5f, w);
    EXPECT_NEAR(w[2], sign * 0.3173f, 2e-3);
  }
  // At the expectation: +1; the order proton to electron.
  float w[5];
  const float hyp[5] = {proton, 0.493667f, pion, 0.105658f, 0.000511f};
  for (int i = 0; i < 5; ++i) {
    const float ei = QGDEDX(0.3f, hyp[i], 1.0f);
    QGDXW1(ei, 0.04f * ei, 0.3f, w);
    EXPECT_EQ(w[i], 1.0f) << i;
  }
  // A proton measured as one of 10 % more momentum: a free momentum absorbs
  // the difference, a well-measured one does not.
  const float dp = QGDEDX(0.55f, proton, 1.0f);
  QGDXW2(dp, 0.05f * dp, 0.5f, 10.0f, w);
  EXPECT_GT(std::fabs(w[0]), 0.99f);
  QGDXW2(dp, 0.05f * dp, 0.5f, 0.005f, w);
  EXPECT_LT(w[0], -1e-3f);
  EXPECT_GT(w[0], -0.5f);
  // Nothing measured, or no momentum error: no weights.
  std::fill(w, w + 5, 1.0f);
  QGDXW1(0.0f, 0.5f, 0.5f, w);
  for (float x : w) EXPECT_EQ(x, 0.0f);
  std::fill(w, w + 5, 1.0f);
  QGDXW2(QGDEDX(0.5f, pion, 1.0f), 0.3f, 0.5f, 0.0f, w);
  for (float x : w) EXPECT_EQ(x, 0.0f);
}

// The FULL weights against the minimum of their chi-square found by a fine
// scan of the momentum over its window.
TEST_F(QgdxTest, FullWeightsAreTheMinimumOfTheirChiSquare) {
  const float masses[5] = {0.9382796f, 0.493667f, 0.1395685f, 0.105658f, 0.000511f};
  struct Case {
    float p, truth_mass, rel_dedx, rel_p, pull;
  } cases[] = {
      {0.7f, 0.493667f, 0.05f, 0.02f, 0.8f}, {0.4f, 0.9382796f, 0.06f, 0.05f, -1.3f},
      {3.0f, 0.1395685f, 0.04f, 0.10f, 0.3f}, {1.2f, 0.000511f, 0.08f, 0.01f, -0.5f},
  };
  for (const Case& c : cases) {
    const float dedx = QGDEDX(c.p, c.truth_mass, 1.0f) * (1 + c.pull * c.rel_dedx);
    const float sdedx = c.rel_dedx * dedx, sp = c.rel_p * c.p;
    float w[5];
    QGDXW2(dedx, sdedx, c.p, sp, w);
    for (int i = 0; i < 5; ++i) {
      double best = 1e30, ebest = 0;
      for (int j = 0; j <= 20000; ++j) {
        const double x = c.p * (0.75 + 0.5 * j / 20000.0);
        const double e = QGDEDX(float(x), masses[i], 1.0f);
        const double a = (c.p - x) / (x * sp / c.p), b = (dedx - e) / (sdedx * e / dedx);
        if (a * a + b * b < best) best = a * a + b * b, ebest = e;
      }
      const double want = std::copysign(std::erfc(std::sqrt(best / 2)), dedx - ebest);
      EXPECT_NEAR(w[i], want, 2e-3 * std::fabs(want) + 1e-6) << "p " << c.p << " hypothesis " << i;
    }
  }
}

// A track weighted again in the same event gets the same weights and leaves
// the same fit words; other tables or another event weight it afresh.
TEST_F(QgdxTest, FullWeightsOfATrackWeightedAgain) {
  const float proton = 0.9382796f;
  const float dedx = QGDEDX(0.6f, proton, 1.0f) * 1.04f, sdedx = 0.05f * dedx;
  qgdx::forget_weights();
  DXMEAS.R(9) = 0.3f;
  float first[5], again[5], meas[8], cjdx[7];
  QGDXW2(dedx, sdedx, 0.6f, 0.03f, first);
  for (int k = 0; k < 8; ++k) meas[k] = DXMEAS.R(k + 1);
  for (int k = 0; k < 7; ++k) cjdx[k] = CJDX.R(k + 1);
  for (int k = 1; k <= 8; ++k) DXMEAS.R(k) = -1.0f;
  for (int k = 1; k <= 7; ++k) CJDX.R(k) = -1.0f;
  QGDXW2(dedx, sdedx, 0.6f, 0.03f, again);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(again[i], first[i]) << i;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(DXMEAS.R(k + 1), meas[k]) << k;
  for (int k = 0; k < 7; ++k) EXPECT_EQ(CJDX.R(k + 1), cjdx[k]) << k;

  // Each change below must give the weights computed from nothing.
  auto fresh = [&](float* w) {
    qgdx::forget_weights();
    QGDXW2(dedx, sdedx, 0.6f, 0.03f, w);
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool moves;  // the proton's weight moves with it
  } changes[] = {
      {"the set's constants", [] { DXDAT.R(50 + DXPAR.I(dxp::kExpSet)) *= 1.1f; }, true},
      {"the cos theta", [] { DXMEAS.R(9) = 0.6f; }, false},
      {"the event", [] { ++CRO.I(cro::kEventsRead); }, false},
  };
  for (const Change& c : changes) {
    QGDXW2(dedx, sdedx, 0.6f, 0.03f, first);
    c.apply();
    float kept[5], want[5];
    QGDXW2(dedx, sdedx, 0.6f, 0.03f, kept);
    fresh(want);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kept[i], want[i]) << c.what << " hypothesis " << i;
    if (c.moves) {
      EXPECT_NE(kept[0], first[0]) << c.what;
    }
  }
}

// While the DX package holds its own constants the expectation takes them;
// an unidentified event has none.
TEST_F(QgdxTest, ExpectationConstants) {
  DXFFRD.I(dx::kWeights) = 1;
  const float c[7] = {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f};
  for (int k = 0; k < 7; ++k) CJDX.R(k + 1) = c[k];
  DXPAR.I(dxp::kExpSet) = 99;
  const float own = CJDEDX(0.8f, 0.493667f, 1.0f);
  EXPECT_EQ(QGDEDX(0.8f, 0.493667f, 1.0f), own);
  EXPECT_FALSE(printed("missing dE/dx parameters"));
  DXFFRD.I(dx::kWeights) = 0;
  CRO.I(cro::header(hword::kExpt)) = 0;
  CRO.I(cro::header(hword::kPver)) = 600;
  CRO.I(cro::header(hword::kCdat)) = 950101;
  DXPAR.I(dxp::kExpSet) = 0;
  EXPECT_EQ(QGDEDX(0.8f, 0.493667f, 1.0f), 0.0f);
  EXPECT_TRUE(printed(" QGDEDX-   1- E") && printed("missing dE/dx parameters")) << out;
  CRO.I(cro::header(hword::kPver)) = 0;
  CRO.I(cro::header(hword::kCdat)) = 0;
}

TEST_F(QgdxTest, DipAngleCorrection) {
  float out = 0;
  DXPAR.I(dxp::kVersion) = 205;
  QGCHCR(6.0f, 0.0f, 1.0f, out);
  EXPECT_EQ(out, 6.0f);
  EXPECT_FALSE(printed("Obsolete"));

  DXPAR.I(dxp::kVersion) = 201;
  CRO.I(cro::header(hword::kExpt)) = 1005;
  QGCHCR(6.0f, 0.0f, 1.0f, out);
  EXPECT_NEAR(out, 6.0f * 0.7071f, 1e-3);
  EXPECT_EQ(count_lines("Obsolete dE/dx correction used."), 1);

  // Real data without a GNRL block (so without its program version): the
  // saturation term of the second constant set.
  RCLINK.I(lk::kQG) = 0;
  CRO.I(cro::header(hword::kExpt)) = 5;
  QGCHCR(6.0f, 0.0f, 1.0f, out);
  const double g = (6 - 3.291) * 0.1398 / (8.62 - 3.291), s1 = std::sqrt(0.5);
  EXPECT_NEAR(out, s1 * 6 / (1 + g * s1), 1e-3);
}

}  // namespace

namespace {

// The expected loss: the chamber's curve, whatever the block held before;
// the minimum of ionisation near beta gamma 3.5, the rise below it, the
// hypotheses ordered by mass at a momentum below the crossings, charge 0
// and no momentum give none.
TEST_F(QgdxTest, ExpectedLossIsTheChambersCurve) {
  CJDX.clear();
  const float pion = 0.139568f, kaon = 0.493667f, proton = 0.93828f;
  const float mip = QGDEDX(3.5f * pion, pion, 1.0f);
  EXPECT_GT(mip, 5.0f);
  EXPECT_LT(mip, 8.0f);
  EXPECT_GT(QGDEDX(0.2f, pion, 1.0f), mip);
  EXPECT_GT(QGDEDX(20.0f, pion, 1.0f), mip) << "the relativistic rise";
  EXPECT_GT(QGDEDX(0.6f, proton, 1.0f), QGDEDX(0.6f, kaon, 1.0f));
  EXPECT_GT(QGDEDX(0.6f, kaon, 1.0f), QGDEDX(0.6f, pion, 1.0f));
  EXPECT_FLOAT_EQ(QGDEDX(1.0f, pion, -1.0f), QGDEDX(1.0f, pion, 1.0f));
  EXPECT_EQ(QGDEDX(1.0f, pion, 0.0f), 0.0f);
  EXPECT_EQ(QGDEDX(0.0f, pion, 1.0f), 0.0f);
  // The value is CJDEDX's with the block as QGDEDX leaves it.
  const float e = QGDEDX(1.3f, kaon, 1.0f);
  EXPECT_FLOAT_EQ(CJDEDX(1.3f, kaon, 1.0f), e);
}

}  // namespace
