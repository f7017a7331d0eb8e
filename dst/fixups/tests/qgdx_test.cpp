// The energy-loss helpers: truncation correction, particle weights and the
// dip-angle correction against hand computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

class QgdxTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(1) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    DXPAR.clear();
    // Expected-loss constants of a simulated experiment 5.
    const float c[7] = {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f};
    CJDX.clear();
    for (int k = 0; k < 7; ++k) CJDX.R(k + 1) = c[k];
  }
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
  const float e = CJDEDX(0.5f, 0.139568f, 1.0f);
  ASSERT_GT(e, 1.0f);
  for (float sign : {1.0f, -1.0f}) {
    const float dedx = e * (1 + sign * 0.05f), sigma = 0.05f * dedx;
    float w[5];
    QGDXW1(dedx, sigma, 0.5f, w);
    EXPECT_NEAR(w[2], sign * 0.3173f, 2e-4);
    // A proton of 0.5 GeV loses far more: a tiny negative weight.
    EXPECT_LE(w[0], 0.0f);
    EXPECT_GT(w[0], -1e-3f);
    // With a negligible momentum error the two-parameter weight is the
    // probability of the same chi-square with two degrees of freedom.
    QGDXW2(dedx, sigma, 0.5f, 1e-5f, w);
    EXPECT_NEAR(w[2], sign * std::exp(-0.5f), 2e-3);
  }
  // A proton measured as one of 10 % more momentum: a free momentum absorbs
  // the difference, a well-measured one does not.
  const float dp = CJDEDX(0.55f, 0.93828f, 1.0f);
  float w[5];
  QGDXW2(dp, 0.05f * dp, 0.5f, 10.0f, w);
  EXPECT_GT(std::fabs(w[0]), 0.99f);
  QGDXW2(dp, 0.05f * dp, 0.5f, 0.005f, w);
  EXPECT_LT(w[0], -1e-3f);
  EXPECT_GT(w[0], -0.5f);
  std::fill(w, w + 5, 1.0f);
  QGDXW1(0.0f, 0.5f, 0.5f, w);
  for (float x : w) EXPECT_EQ(x, 0.0f);
  QGDXW2(8.0f, 0.5f, 0.5f, 0.0f, w);
  for (float x : w) EXPECT_EQ(x, 0.0f);
}

TEST_F(QgdxTest, DipAngleCorrection) {
  float out = 0;
  DXPAR.I(4) = 205;
  QGCHCR(6.0f, 0.0f, 1.0f, out);
  EXPECT_EQ(out, 6.0f);
  EXPECT_FALSE(printed("Obsolete"));

  DXPAR.I(4) = 201;
  CRO.I(cro::header(2)) = 1005;
  QGCHCR(6.0f, 0.0f, 1.0f, out);
  EXPECT_NEAR(out, 6.0f * 0.7071f, 1e-3);
  EXPECT_EQ(count_lines("Obsolete dE/dx correction used."), 1);

  // Real data without a GNRL block (so without its program version): the
  // saturation term of the second constant set.
  RCLINK.I(lk::kQG) = 0;
  CRO.I(cro::header(2)) = 5;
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
