// The chamber description: the built-in sets and their wire tables, the
// parameter bank of the run constants, the simulation's near-wire
// distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "geant/geant.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcDescTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    book_cdc();
    int32_t cjco = jc::link(RCLINK.I(lk::kCDC), 2);
    if (cjco > 0) MZDROP(ixstor(), cjco, " ");
    RCLINK.I(58) = 0;
    CJDPAR.clear();
  }
  static float w(int k) { return CJDPAR.R(k); }
};

TEST_F(JcDescTest, MagnetOnSetAndItsWireTables) {
  CJGDDP();
  EXPECT_EQ(CJDPAR.I(53), 24);
  EXPECT_EQ(CJDPAR.I(54), 159);
  const double alpha = 20.0 * fortran::pi<double> / 180.0, beta = 7.5 * fortran::pi<double> / 180.0;
  EXPECT_NEAR(w(56), alpha, 1e-6);
  EXPECT_NEAR(w(61), 24.5 * std::cos(alpha), 1e-5);
  EXPECT_NEAR(w(64), 0.5 * std::cos(alpha) / 5.27e6 * 1e9, 1e-3);
  // The single words against their definitions.
  const double cone = 15.0 * fortran::pi<double> / 180.0;
  const struct {
    int word;
    double value;
  } words[] = {{55, 20.0}, {57, std::cos(alpha)}, {58, std::sin(alpha)}, {59, 24.5}, {60, 1.0},
               {62, std::cos(alpha)}, {63, 0.5 * std::cos(alpha)}, {65, 202.5 - 159.5 * std::tan(cone)},
               {66, 0.0423333 / std::tan(beta)}, {67, 197.5 - (184.0 - 24.5 / std::cos(beta)) * std::tan(cone)},
               {68, 24.5 / std::cos(beta)}, {69, 15.0}, {70, cone}, {71, std::tan(cone)}, {72, 7.5}, {73, beta},
               {74, std::tan(beta)}, {75, 1.0 / std::tan(beta)}, {76, std::sin(beta)}, {77, std::cos(beta)},
               {174, 0.009}, {175, 0.006}, {176, 0.02}, {177, 5.27e6}, {178, 4.35}, {179, 1.0e11}, {180, 10.0},
               {181, 0.0}, {182, 20.0}};
  for (const auto& [k, v] : words) EXPECT_NEAR(w(k), v, 2e-6 * std::max(1.0, std::fabs(v))) << "word " << k;
  // Sector 3: phi = 5 beta.
  EXPECT_NEAR(w(78 + 4), std::sin(5 * beta + alpha), 1e-6);
  EXPECT_NEAR(w(79 + 4), std::sin(5 * beta), 1e-6);
  EXPECT_NEAR(w(126 + 4), std::cos(5 * beta + alpha), 1e-6);
  EXPECT_NEAR(w(127 + 4), std::cos(5 * beta), 1e-6);
  // Wire tables against the closed forms; the boundary at alpha + beta
  // switches to the outer limit after wire 146, the other never does.
  const double a = -std::tan(alpha), t1 = -std::tan(alpha + beta), t2 = -std::tan(alpha - beta);
  const double x0 = 24.5 * std::cos(alpha), dx = std::cos(alpha), g = 159 * dx + x0 + 0.5 * dx;
  for (int i = 0; i <= 160; ++i) {
    const double x = x0 + i * dx;
    EXPECT_NEAR(w(183 + i), x, 1e-4) << i;
    EXPECT_NEAR(w(344 + i), a * x, 1e-4) << i;
    EXPECT_NEAR(w(505 + i), 202.5 - 159.5 * std::tan(15 * fortran::pi<double> / 180) + i * std::tan(15 * fortran::pi<double> / 180), 1e-3) << i;
    EXPECT_NEAR(w(666 + i), i <= 146 ? t1 * x : a * x + (g - x) / t1, 1e-3) << i;
    EXPECT_NEAR(w(827 + i), t2 * x, 1e-3) << i;
  }
}

TEST_F(JcDescTest, MagnetOffSetIsSymmetric) {
  JCRDDP();
  EXPECT_EQ(w(55), 0.0f);
  EXPECT_EQ(w(177), 5.266e6f);
  for (int i = 0; i <= 160; ++i) EXPECT_NEAR(w(827 + i), -w(666 + i), 1e-5) << i;
  // Both switch at wire 156.
  EXPECT_NEAR(w(666 + 156), -std::tan(7.5 * fortran::pi<double> / 180) * w(183 + 156), 1e-4);
  EXPECT_GT(std::fabs(w(666 + 157) + std::tan(7.5 * fortran::pi<double> / 180) * w(183 + 157)), 1e-3);
}

TEST_F(JcDescTest, ParameterBankRoundTrip) {
  CJGDDP();
  CJDTYC();
  CJLCOT();
  CJDDET();
  CJSDPA();
  EXPECT_TRUE(printed("Jet chamber constants top bank booked.")) << out;
  const int cjpd = jc::link(jc::link(RCLINK.I(lk::kCDC), 2), 2);
  ASSERT_GT(cjpd, 0);
  EXPECT_EQ(IQ(cjpd + 1), 55);
  EXPECT_EQ(IQ(cjpd + 2), 24);
  EXPECT_EQ(IQ(cjpd + 55), 150);
  EXPECT_EQ(fortran::hollerith_text(IQ(cjpd + 4)), "CJET");
  fortran::Common<987> saved = CJDPAR;
  CJDPAR.clear();
  int iok = 0;
  CJFDPA(iok);
  EXPECT_EQ(iok, 1);
  for (int k = 53; k <= 987; ++k) EXPECT_EQ(CJDPAR.I(k), saved.I(k)) << "word " << k;
  EXPECT_EQ(CJCDPA[1], "CJET");
  // A second booking replaces the tree.
  out.clear();
  CJLCOT();
  EXPECT_TRUE(printed("Jet chamber constants top bank dropped.")) << out;
  EXPECT_EQ(jc::link(jc::link(RCLINK.I(lk::kCDC), 2), 2), 0);
}

TEST_F(JcDescTest, NoParameterBankFallsBackToTheBuiltInSet) {
  CJLCOT();
  out.clear();
  int iok = 1;
  CJFDPA(iok);
  EXPECT_EQ(iok, 0);
  EXPECT_TRUE(printed("Jet chamber detector parameters bank missing.")) << out;
  EXPECT_TRUE(printed("Jet chamber detector parameters set to Zero.")) << out;
  // The run set-up of simulated data then takes the 20-degree set.
  JCSTR.I(jcstr::kMagnet) = 0;
  JCSETR();
  JCSETR();
  EXPECT_NEAR(w(55), 20.0f, 1e-6);
  EXPECT_EQ(CJDPAR.I(53), 24);
}

TEST_F(JcDescTest, NearWireDistancesFromTheStoredCards) {
  CJGDDP();
  JCG123();
  EXPECT_FLOAT_EQ(CJKONS.R(219), 1.36f * w(63));
  EXPECT_FLOAT_EQ(CJKONS.R(222), 0.8f * w(63));
  CJDTYC();
  CJLCOT();
  CJSDPA();
  const int cjpd = jc::link(jc::link(RCLINK.I(lk::kCDC), 2), 2);
  struct Case {
    int n;
    float v3, v4, e1, e2;
  };
  const float big = GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f;
  for (Case c : {Case{45, 2.0f, 0.5f, 2.0f, 0.5f}, Case{45, big, 0.5f, 1.36f, 0.5f}, Case{44, 2.0f, 0.5f, 1.36f, 0.8f}}) {
    int32_t l = jc::link(cjpd, 1);
    if (l > 0) MZDROP(ixstor(), l, " ");
    std::vector<int32_t> head(static_cast<size_t>(c.n + 1 + 74), 0);
    head[0] = c.n;
    head[static_cast<size_t>(c.n + 42)] = 10;  // card 42 starts at value word 10
    int32_t lh = 0;
    MZBOOK(ixcons(), lh, LQ(RCLINK.I(58) - 2), -1, "CJDH", 1, 1, static_cast<int>(head.size()), 2, 0);
    for (size_t i = 0; i < head.size(); ++i) IQ(lh + 1 + static_cast<int>(i)) = head[i];
    int32_t lv = 0;
    MZBOOK(ixcons(), lv, lh, -1, "CJDV", 0, 0, 20, 3, 0);
    Q(lv + 12) = c.v3;
    Q(lv + 13) = c.v4;
    JCG123();
    EXPECT_FLOAT_EQ(CJKONS.R(220), c.e1 * w(63)) << c.n << " " << c.v3;
    EXPECT_FLOAT_EQ(CJKONS.R(221), c.e2 * w(63)) << c.n << " " << c.v3;
  }
}

TEST(JcDescDeath, TooManyAliasesStopTheJob) {
  EXPECT_EXIT(
      {
        xtavo_test::start_job(xtavo_test::Start::Framework);
        ZSTATE.I(zstate::NQPHAS) = 0;
        jct::JcTest::book_cdc();
        CJGDDP();
        CJDTYC();
        CJLCOT();
        CJSDPA();
        const int cjpd = jc::link(jc::link(RCLINK.I(lk::kCDC), 2), 2);
        IQ(cjpd + 2) = 26;
        int iok = 0;
        CJFDPA(iok);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace

namespace {

// The stored data cards of a simulated run below CJPD: card k's values at
// value word 10 k.
class JcSimTest : public JcDescTest {
 protected:
  void SetUp() override {
    JcDescTest::SetUp();
    jc::reset_simc();
    const float big = GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f;
    for (int k = 1; k <= 388; ++k) CJKONS.R(k) = big;
    for (int k = 389; k <= 437; ++k) CJKONS.R(k) = 0.0f;
    CJGDDP();
    CJDTYC();
    CJLCOT();
    CJSDPA();
  }
  void cards(const std::vector<std::pair<int, std::vector<float>>>& values) {
    const int cjpd = jc::link(jc::link(RCLINK.I(lk::kCDC), 2), 2);
    std::vector<int32_t> head(45 + 1 + 80, 0);
    head[0] = 45;
    for (int k = 1; k <= 80; ++k) head[static_cast<size_t>(45 + k)] = 10 * k;
    const int lh = book_constants(cjpd, 1, "CJDH", head, 1);
    std::vector<int32_t> v(900, fortran::as_int(GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f));
    for (const auto& [k, vals] : values)
      for (size_t j = 0; j < vals.size(); ++j) v[static_cast<size_t>(10 * k - 1) + j] = fortran::as_int(vals[j]);
    book_constants(lh, 1, "CJDV", v);
  }
};

TEST_F(JcSimTest, StoredCardsNeverOverwriteWithBigNorOverAValueSetBefore) {
  const float big = GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f;
  CJKONS.R(223) = 0.7f;  // set before by a card of this job
  cards({{2, {3.0f}}, {51, {1.0f, big, 3.0f, 4.0f}}, {52, {9.0f}}, {25, {5.0f}}});
  CJGDCC();
  EXPECT_EQ(CJRUNC.I(2), 3);
  EXPECT_EQ(CJRUNC.I(5), 1);
  EXPECT_EQ(CJRUNC.I(3), 0);
  EXPECT_EQ(CJKONS.R(219), 1.0f);
  EXPECT_EQ(CJKONS.R(220), big);  // the card gave no value
  EXPECT_EQ(CJKONS.R(222), 4.0f);
  EXPECT_EQ(CJKONS.R(223), 0.7f);  // kept
  EXPECT_EQ(CJKONS.R(1), 5.0f);
  EXPECT_EQ(CJKONS.R(2), big);
}

TEST_F(JcSimTest, SimulationVersionChoosesTheConstants) {
  cards({{42, {0.0f, 0.0f, 2.0f, 0.5f}}});
  set_event(1500);
  JCSTR.I(jcstr::kMagnet) = 0;
  struct Case {
    int version;
    bool per_sector;
  };
  for (Case c : {Case{123, false}, Case{124, true}}) {
    SCOPED_TRACE(c.version);
    int32_t ex = jc::link(rev(), 1);
    if (ex > 0) MZDROP(ixstor(), ex, " ");
    const int lex = book_words("EX  ", rev(), 1, {0}, 2);
    book_words("MC  ", lex, 2, {0, 0, 0, 0, 0, 0, c.version}, 4);
    CJACTP.I(1) = 0;
    CJKONS.R(219) = 0.0f;
    jc::reset_setr();
    jc::reset_simc();
    JCSETR();
    JCSETR();
    // Version 123: the near-wire distances of card 42; 124: the per-sector
    // set-up ran (sector 24 last) and the distances are the merged cards'.
    if (c.per_sector) {
      EXPECT_EQ(CJACTP.I(1), 24);
    } else {
      EXPECT_FLOAT_EQ(CJKONS.R(219), 2.0f * CJDPAR.R(63));
      EXPECT_FLOAT_EQ(CJKONS.R(221), 0.5f * CJDPAR.R(63));
      EXPECT_EQ(CJACTP.I(1), 0);
    }
  }
}

}  // namespace
