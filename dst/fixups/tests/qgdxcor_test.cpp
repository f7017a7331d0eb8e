// The corrections of the dE/dx chain against their closed forms: the tanh
// correction at its fixed point and its removal, the linear model, the
// hit-number, quadrant and period factors, the error of a value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "framework/framework.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/cards.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tools/samples/samples.hpp"

namespace {

// The tests write words of the shared DXPAR, DXDAT and CRO blocks by number and then call one
// routine, so the fixture keeps copies of the three blocks and puts them back. A test that writes
// another block, such as DXFFRD, has to reset it itself.
class Qgdxcor : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    saved_par = DXPAR, saved_dat = DXDAT, saved_cro = CRO;
    dedxtest::fresh_tables();
  }
  void TearDown() override {
    DXPAR = saved_par, DXDAT = saved_dat, CRO = saved_cro;
    xtavo_test::new_dst_event(420);  // no tracks left for the next test
    RCLINK.I(lk::kMC) = 0;
    JobTest::TearDown();
  }
  decltype(DXPAR) saved_par;
  decltype(DXDAT) saved_dat;
  decltype(CRO) saved_cro;
};

// QGDXST solves an implicit equation, as t depends on the corrected x and not on the given d, so
// the expected value is built from the x it returned. For d 3 at c 0 the solution is about 4.09: t
// there is about 0.362, and 3 * 1.362 gives 4.09 again.
TEST_F(Qgdxcor, TanhCorrectionAndItsRemoval) {
  DXPAR.I(dxp::kSatFamily) = 2, DXPAR.I(dxp::kSatMode) = 0;
  DXDAT.R(548) = -1.2f, DXDAT.R(552) = 1.5f;  // e, f of set 2
  for (float d : {3.0f, 7.0f, 15.0f, 40.0f})
    for (float c : {0.0f, -0.3f, 0.7f, 0.95f}) {
      SCOPED_TRACE(std::to_string(d) + " " + std::to_string(c));
      float x = 0, back = 0;
      int ierr = 0;
      QGDXST(d, c, x, ierr);
      EXPECT_EQ(ierr, 0);
      // The fixed point x = d (1 + t(x)) / (1 + t(x) |c|).
      const double t = (1 + std::tanh(-1.2 + 1.5 * std::log10(double(x)))) / 2;
      EXPECT_NEAR(x, d * (1 + t) / (1 + t * std::fabs(c)), 1e-6 * x);
      // The removal takes the corrected value with the same c and set and has to give the starting
      // d. Its tolerance is twice as wide, as it carries the error of x too.
      QGDXUS(x, c, back, ierr);
      EXPECT_NEAR(back, d, 2e-6 * d);
      EXPECT_EQ(ierr, 0);
    }
  // The missing set is tested before the direction: with set 0 and c -1 both refusals apply and
  // the code is 1. In each case the value comes back as given.
  struct Case {
    const char* what;
    int set;
    float c;
    int ierr;
  } cases[] = {{"no set", 0, 0.5f, 1}, {"along the beam", 2, 1.0f, 2}, {"along the beam, no set", 0, -1.0f, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DXPAR.I(dxp::kSatFamily) = k.set;
    float x = -1;
    int ierr = 0;
    QGDXST(6.5f, k.c, x, ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_EQ(x, 6.5f);
  }
  DXPAR.I(dxp::kSatFamily) = 2;
  float x = -1;
  int ierr = 0;
  QGDXUS(6.5f, 1.0f, x, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(x, 6.5f);
}

TEST_F(Qgdxcor, LinearModelRemoved) {
  // Set 1: S 0.4, K 0.1, D1 5, D2 9: below D1 + (D2 - D1) S / K = 21 the
  // slope follows the value.
  DXPAR.I(dxp::kSatMode) = 1;
  DXDAT.R(539) = 0.4f, DXDAT.R(541) = 0.1f, DXDAT.R(543) = 5.0f, DXDAT.R(545) = 9.0f;
  struct Case {
    float d, c;
    // The slope expected for the value. At 21 the two forms meet, 0.1 * (21 - 5) / 4 = 0.4, so
    // 21.5 tests just above the change; 7 gives 0.05, and 1, below D1, gives -0.1.
    double s;
  } cases[] = {{30.0f, 0.6f, 0.4}, {21.5f, -0.2f, 0.4}, {7.0f, 0.6f, 0.1 * 2 / 4}, {1.0f, 0.6f, 0.1 * -4 / 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.d);
    float out = 0;
    int ierr = 0;
    QGDXUS(k.d, k.c, out, ierr);
    // The removal multiplies by (1 + s |c|) / (1 + s): 7 at c 0.6 with slope 0.05 gives 7 * 1.03 /
    // 1.05 = 6.867. The test on -1 keeps the division away from 0.
    const double want = k.s > -1 ? k.d * (1 + k.s * std::fabs(k.c)) / (1 + k.s) : k.d;
    EXPECT_FLOAT_EQ(out, static_cast<float>(want));
  }
  // A slope of -1 or below leaves the value.
  float out = 0;
  int ierr = 0;
  // -35 gives the slope 0.1 * (-35 - 5) / 4 = -1, the edge itself, where 1 + s is 0.
  QGDXUS(-35.0f, 0.6f, out, ierr);
  EXPECT_EQ(out, -35.0f);
}

TEST_F(Qgdxcor, HitNumberQuadrantAndPeriodFactors) {
  DXPAR.I(dxp::kNhitSet) = 3;
  DXDAT.R(464) = 1.3f, DXDAT.R(465) = -0.002f, DXDAT.R(466) = 0.05f;  // r0, r1, r2 of set 3
  for (int nh : {1, 40, 159}) {
    // The factor is r0 + r1 nh - nh^r2. One hit gives 1.298 - 1 = 0.298 and 40 hits 1.22 - 1.2026
    // = 0.017, but 159 hits give 0.982 - 1.288, below the floor, and then the factor is 1.
    const double want = 1.3f - 0.002f * nh - std::pow(double(nh), double(0.05f));
    EXPECT_NEAR(QGDXNH(nh, 0.5f), want < 1e-30 ? 1.0 : want, 1e-6) << nh;
  }
  struct Nh {
    int set, nh;
    float c;
  } ones[] = {{3, 0, 0.5f}, {3, 40, 0.8f}, {3, 40, -0.85f}, {0, 40, 0.1f}, {21, 40, 0.1f}};
  for (const Nh& k : ones) {
    DXPAR.I(dxp::kNhitSet) = k.set;
    EXPECT_EQ(QGDXNH(k.nh, k.c), 1.0f) << k.set << " " << k.nh << " " << k.c;
  }
  // Just inside the 0.8 of |cos theta|: the factor.
  DXPAR.I(dxp::kNhitSet) = 3;
  EXPECT_NEAR(QGDXNH(40, -0.79f), 1.3f - 0.002f * 40 - std::pow(40.0, double(0.05f)), 1e-6);
  DXPAR.I(dxp::kNhitSet) = 3;
  DXDAT.R(464) = 0.0f;  // below the floor
  EXPECT_EQ(QGDXNH(40, 0.1f), 1.0f);

  for (int j = 0; j < 4; ++j) DXDAT.R(686 + j) = 0.9f + 0.02f * j, DXDAT.R(690 + j) = 1.0f + 0.01f * j;
  for (float phi0 : {0.3f, 2.0f, 3.5f, 6.0f}) {
    // phi0 over pi / 2, cut to a whole number: 0.3, 2.0, 3.5 and 6.0 fall in quadrants 0, 1, 2 and
    // 3, each with its own e and h.
    const int j = static_cast<int>(2 * phi0 / 3.14159265);
    const double e = 0.9 + 0.02 * j, c = 0.4, s = std::sqrt(1 - c * c), r1 = 25, r2 = 180;
    // c r / s is the z at radius r of a straight track from the origin. With e 1 the denominator
    // is 1 and the factor is h alone; at c 0 it is (1 + e) / 2, so 0.95 for e 0.9.
    const double den = 0.5 * (e + 1 + (1 - e) * (c * r1 / s) / (0.5358984 * r1 + 435.4) +
                              (1 - e) * (c * r2 / s) / (0.5358984 * r2 + 435.4));
    EXPECT_NEAR(QGDXAY(25, 180, 0.4f, phi0), (1.0 + 0.01 * j) / den, 1e-6) << phi0;
  }
  EXPECT_EQ(QGDXAY(25, 180, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(QGDXAY(25, 180, -1.0f, 1.0f), 1.0f);
  DXDAT.R(686) = -1.0f;  // h 0, c 0: no denominator
  EXPECT_EQ(QGDXAY(25, 180, 0.0f, 0.3f), 1.0f);

  const float relper[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1.0502f, 1, 1, 1, 0.9985f, 0.9923f, 1.0553f, 1.075f,
                            1.0394f, 1.0394f, 1.0394f, 1.0394f};
  for (int w9 = 0; w9 <= 19; ++w9) {
    DXPAR.I(dxp::kRange1) = w9;
    float f = 0;
    QGDXFU(f);
    EXPECT_EQ(f, relper[w9]) << w9;
  }
}

TEST_F(Qgdxcor, ErrorOfTheValue) {
  DXPAR.I(dxp::kResSet) = 5, DXPAR.I(dxp::kHitClass) = 2, DXPAR.I(dxp::kExpSet) = 7, DXPAR.I(dxp::kLengthTerm) = 0;
  DXDAT.R(355) = 0.04f, DXDAT.R(405) = 0.6f;  // RES, EXPO of set 5
  DXDAT.R(454) = 0.3f;                         // the charge-load coefficient of set 2
  DXDAT.R(451) = 0.5f, DXDAT.R(452) = 0.8f;    // sin theta exponent and floor
  DXDAT.R(7) = 0.25f;                          // log term of set 7
  DXDAT.R(2026) = 9.0f, DXDAT.R(2027) = 0.7f;  // cap T, polar cut
  DXDAT.R(2032) = 1.8f, DXDAT.R(2082) = 2.6f;  // angle-error scales of set 5
  // The rows fall on both sides of the switches below: versions 202 and 205, |c| around 0.7, nhcv
  // 112 and less than 101, d / sin theta under and over its cap, and sin theta 0.
  struct Case {
    int version;
    float d, c;
    int nh, nhcv;
  } cases[] = {{205, 8.0f, 0.3f, 120, 112}, {205, 8.0f, 0.75f, 60, 0},  {205, 12.0f, 0.95f, 30, 112},
               {205, 3.0f, 0.0f, 159, 12},  {202, 8.0f, 0.6f, 100, 0}, {205, 8.0f, 1.0f, 80, 0}};
  const float qeff = 0.2f, em44 = 4e-4f;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + std::to_string(k.c));
    DXPAR.I(dxp::kVersion) = k.version;
    const double c = k.c, s = std::sqrt(1 - c * c), l = 0.25;
    // The spread of the value is the resolution at 159 hits, scaled by a power of 159 / nh, the
    // charge load and sqrt(sin theta). At c 0.95 the root is 0.56, so the floor 0.8 acts.
    double sd = k.d * 0.04 * std::pow(159.0 / k.nh, 0.6) * (1 + 0.3 * qeff) * std::max(std::sqrt(s), 0.8);
    double st2;
    if (k.version < 203) {
      st2 = 4 * em44 * c * c * (1 + l * s * l * s);
    } else {
      const double v = std::fabs(c) <= 0.7 ? em44 : em44 * (k.nhcv < 101 ? 1.8 : 2.6);
      const double t = s > 0 ? std::min(k.d / s, 9.0) : 9.0;
      // The s outside cancels the 1 / s inside, so as s goes to 0 the term tends to (l c)^2 v, the
      // form used at c 1. The cap acts at c 0.95, where 12 / 0.312 = 38 becomes 9.
      st2 = s > 0 ? s * s * std::pow(l * c / s + t * c, 2) * v : std::pow(l * c, 2) * v;
    }
    EXPECT_NEAR(QGDXDE(k.d, k.nh, qeff, k.c, em44, k.nhcv), std::sqrt(sd * sd + st2), 1e-6);
  }
  // The alternative log term when allowed.
  DXPAR.I(dxp::kVersion) = 202, DXPAR.I(dxp::kLengthTerm) = 1, DXDAT.R(538) = 0.5f;
  const double c = 0.6, s = 0.8;
  const double sd = 8.0 * 0.04 * std::pow(159.0 / 100, 0.6) * (1 + 0.3 * qeff) * std::max(std::sqrt(s), 0.8);
  // Word 538 takes the place of set 7's term: 0.5 squared is the 0.25 here, where set 7 would give
  // 0.0625.
  EXPECT_NEAR(QGDXDE(8.0f, 100, qeff, 0.6f, em44, 0), std::sqrt(sd * sd + 4 * em44 * c * c * (1 + 0.25 * s * s)),
              1e-6);

  out.clear();
  // Zero hits would divide by 0 in 159 / nh, so the routine returns 0 and reports instead. An
  // unknown hit class ends in the same way with code 2.
  EXPECT_EQ(QGDXDE(8.0f, 0, qeff, 0.3f, em44, 0), 0.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXDE", 1, 'E', "no dE/dx hits for this track")) << out;
  DXPAR.I(dxp::kHitClass) = 0;
  EXPECT_EQ(QGDXDE(8.0f, 50, qeff, 0.3f, em44, 0), 0.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXDE", 2, 'E', "unknown dE/dx resolution parameters")) << out;
}

// Simulated dE/dx rescaled to the data set: the expectation ratio of the
// two sets and the resolutions' ratio about the expectation, on a sample
// event's tracks; the refusals with their lines.
TEST_F(Qgdxcor, SimulationRescaledToData) {
  EXPECT_EQ(qgdx::estimated_hits(9.0f, 0.45f), 159);
  EXPECT_EQ(qgdx::estimated_hits(9.0f, 0.0f), 0);
  xtavo_test::new_dst_event(420);
  samples::Generator gen(samples::Config{});
  const samples::Event ev = gen.next(samples::Kind::Hadrons);
  samples::book_event(ev);
  dedxtest::simulated_1995(1);
  QGFUNS();
  const auto& c = QGCRPA;
  // kExpSet names the set whose expectation the result follows, kDataSet the one the value is
  // divided by. kResSet 3 and kMcSet 26 give the two resolutions, words 353 and 403 against 376
  // and 426.
  DXPAR.I(dxp::kExpSet) = 15, DXPAR.I(dxp::kDataSet) = 16, DXPAR.I(dxp::kResSet) = 3, DXPAR.I(dxp::kMcSet) = 26,
  DXPAR.I(dxp::kHitClass) = 1;
  DXDAT.R(353) = 0.04f, DXDAT.R(403) = 0.55f, DXDAT.R(376) = 0.03f, DXDAT.R(426) = 0.45f;
  DXDAT.R(451) = 0.4f, DXDAT.R(452) = 0.7f, DXDAT.R(453) = 0.2f;
  DXPAR.R(dxp::kLoad) = 0.3f;  // the charge load of track 1
  // Set 16's expectation apart from set 15's.
  DXDAT.R(16) = 1.03f * DXDAT.R(15);
  const int k = 1;
  const int imct = fixups::iword("CTRK", k, QGCIPA.JCIMCT);
  ASSERT_GT(imct, 0);
  int32_t iw[10];
  float rw[12];
  int ni = 0, nr = 0;
  QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
  const float p = std::sqrt(rw[0] * rw[0] + rw[1] * rw[1] + rw[2] * rw[2]);
  const double ed = qgdx::expectation_of_set(15, p, rw[4], rw[5]), em = qgdx::expectation_of_set(16, p, rw[4], rw[5]);
  const int nh = fixups::iword("CTRK", k, QGCIPA.JCNHDE);
  ASSERT_GT(nh, 0);
  const double t = fixups::rword("CTRK", k, c.JCTLAM), s = 1 / std::sqrt(1 + t * t);
  const double qf = 1 + 0.2 * 0.3;
  // The sin theta exponent 0.4, and 40, which puts the factor under both
  // floors (0.6 before simulation version 133, else word 452).
  for (const float expo : {0.4f, 40.0f}) {
    DXDAT.R(451) = expo;
    const double st = std::pow(s, double(expo));
    // The charge-load factor 1.06 is in both resolutions and cancels in their ratio. From version
    // 133 on the sin theta factors cancel too, as both have the floor 0.7; before it the
    // simulation's floor is 0.6, so exponent 40 leaves 0.7 / 0.6.
    const double sm = 0.03 * std::pow(159.0 / nh, 0.45) * qf, fm = std::max(0.7, st);
    const double sd = 0.04 * std::pow(159.0 / nh, 0.55) * qf * std::max(0.7, st);
    for (int version : {137, 133, 132, 130}) {
      CRO.I(cro::kSimVersion) = version;
      const double f = version < 133 ? std::max(0.6, st) : fm;
      float out = 0;
      int ierr = -1;
      QGDXMC(k, 8.0f, out, ierr);
      EXPECT_EQ(ierr, 0);
      // The value is first moved by ed / em, then its distance from ed is stretched by the
      // resolutions' ratio, so a value equal to em becomes ed whatever the resolutions are.
      EXPECT_NEAR(out, ed + (8.0 * ed / em - ed) * sd / (f * sm), 1e-5 * out) << version << " " << expo;
      EXPECT_EQ(DXPAR.I(dxp::kExpSet), 15);
    }
  }
  DXDAT.R(451) = 0.4f;

  // The refusals, each leaving the value.
  int neutral = 0;
  for (std::size_t j = 0; j < ev.tree.size() && neutral == 0; ++j)
    if (ev.tree[j].q == 0) neutral = static_cast<int>(j) + 1;
  ASSERT_GT(neutral, 0);
  struct Case {
    const char* what;
    int code;
    const char* text;
  } cases[] = {
      {"no hits", 1, "No dE/dx hits for track   1, dE/dx not updated"},
      {"no set", 2, "dE/dx parameters not found for track   1, dE/dx not rescaled"},
      {"no TREE", 3, "No TREE information for track   1, dE/dx not rescaled"},
      {"neutral", 4, "Neutral particle in TREE for track   1, dE/dx not rescaled"},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    const std::string w = e.what;
    // Each case spoils the input in its own way, and the words are put back at the end of the
    // turn; otherwise an earlier refusal could hide the next one.
    const int32_t nhde = fixups::iword("CTRK", k, QGCIPA.JCNHDE);
    const float dedx = fixups::rword("CTRK", k, c.JCDEDX);
    if (w == "no hits") fixups::set_iword("CTRK", k, QGCIPA.JCNHDE, 0), fixups::set_rword("CTRK", k, c.JCDEDX, 0);
    if (w == "no set") DXPAR.I(dxp::kExpSet) = 0;
    if (w == "no TREE") fixups::set_iword("CTRK", k, QGCIPA.JCIMCT, 0);
    if (w == "neutral") fixups::set_iword("CTRK", k, QGCIPA.JCIMCT, neutral);
    out.clear();
    float o = 0;
    int ierr = 0;
    QGDXMC(k, 8.0f, o, ierr);
    EXPECT_EQ(ierr, e.code);
    EXPECT_EQ(o, 8.0f);
    EXPECT_TRUE(fixuptest::reported(lines(), "QGDXMC", e.code, 'W', e.text)) << out;
    fixups::set_iword("CTRK", k, QGCIPA.JCNHDE, nhde), fixups::set_rword("CTRK", k, c.JCDEDX, dedx);
    fixups::set_iword("CTRK", k, QGCIPA.JCIMCT, imct);
    DXPAR.I(dxp::kExpSet) = 15;
  }
}

// The expectation corrected by the run's period: the period table's telling
// rows, the thresholds, slopes and step of both gains, the floor at 0, and
// the cases left plain.
TEST_F(Qgdxcor, PeriodCorrectionOfTheExpectation) {
  struct Run {
    int run, period;
  } runs[] = {{1031, 1},    {1040, 1},    {1041, 0},    {1049, 2},    {1057, 0},    {1059, 3},
              {1098, 0},    {1099, 4},    {1180, 4},    {10121, 95},  {10231, 95},  {10232, 96},
              {10402, 96},  {10403, 97},  {10421, 97},  {10422, 0},   {10423, 98},  {99999, 98},
              {100000, 0},  {1030, 0},    {4711, QGDXPE(4711)}};
  // The rows stand at the ends of periods and in the gaps between them: 1040 is the last run of
  // period 1 and 1041 belongs to none. For run 4711 the test is the range 5 to 94 below.
  for (const Run& r : runs) EXPECT_EQ(QGDXPE(r.run), r.period) << r.run;
  EXPECT_GE(QGDXPE(4711), 5);
  EXPECT_LE(QGDXPE(4711), 94);

  DXPAR.I(dxp::kExpSet) = 39, DXPAR.I(dxp::kVersion) = 205, DXPAR.I(dxp::kPeriod) = 1;
  // Period 96: A thresholds 0.3, 0.8, base 1.1, slopes 0.2 (c > 0) and
  // -0.4, step 0.05; B 0.5, 0.9, base 0.9, slopes 0.1 and 0.3, step -0.02;
  // reference 6.5.
  const float a[6] = {0.3f, 0.8f, 1.1f, 0.2f, -0.4f, 0.05f}, b[6] = {0.5f, 0.9f, 0.9f, 0.1f, 0.3f, -0.02f};
  // Six words per period: for period 96 A starts at 719 + 576 + 1 = 1296 and B at 1896.
  for (int k = 1; k <= 6; ++k) DXDAT.R(719 + 6 * 96 + k) = a[k - 1], DXDAT.R(1319 + 6 * 96 + k) = b[k - 1];
  DXDAT.R(1925 + 96) = 6.5f;
  // A gain is the base below the first threshold, then linear in |c| with a slope chosen by the
  // sign of c, with the step added from the second threshold on. A at 0.85 is 1.1 + 0.2 * 0.55 +
  // 0.05 = 1.26.
  auto f = [](const float* t, double c) {
    const double x = std::fabs(c), s = c > 0 ? t[3] : t[4];
    return x < t[0] ? double(t[2]) : t[2] + s * (x - t[0]) + (x >= t[1] ? t[5] : 0.0);
  };
  const float p = 0.6f, m = 0.1395685f;
  const double e = qgdx::expectation_of_set(39, p, m, 1.0f);
  for (float c : {0.1f, 0.45f, -0.45f, 0.6f, -0.7f, 0.85f, -0.95f, 1.0f}) {
    const double want = std::max(0.0, 6.5 * f(b, c) + (e - 6.5) * f(a, c));
    EXPECT_NEAR(QGDXTH(p, m, 1.0f, 10300, 9, c), want, 2e-6 * want) << c;
  }
  // Version 203 and experiment 999 are corrected too.
  DXPAR.I(dxp::kVersion) = 203;
  const double w45 = std::max(0.0, 6.5 * f(b, 0.45) + (e - 6.5) * f(a, 0.45));
  EXPECT_NEAR(QGDXTH(p, m, 1.0f, 10300, 999, 0.45f), w45, 2e-6 * w45);
  DXPAR.I(dxp::kVersion) = 205;
  // Below 0: 0.
  DXDAT.R(1319 + 6 * 96 + 3) = -5.0f;
  EXPECT_EQ(QGDXTH(p, m, 1.0f, 10300, 9, 0.1f), 0.0f);

  // Word 1898, B's base, is still -5 here, so a correction applied by mistake in period 96 would
  // give 0 and not e.
  struct Plain {
    const char* what;
    int run, exp, version, periods, weights;
    bool message;
  } plain[] = {{"Monte Carlo", 10300, 1009, 205, 1, 0, false},
               {"Monte Carlo from 1000", 10300, 1000, 205, 1, 0, false},
               {"periods off", 10300, 9, 205, 0, 0, false},
               {"older version", 10300, 9, 202, 1, 0, false},
               {"the DX processor's weights", 10300, 9, 205, 1, 1, false},
               {"a run outside the periods", 10422, 9, 205, 1, 0, true}};
  for (const Plain& k : plain) {
    SCOPED_TRACE(k.what);
    DXPAR.I(dxp::kVersion) = k.version, DXPAR.I(dxp::kPeriod) = k.periods;
    DXFFRD.I(dx::kWeights) = k.weights;
    out.clear();
    EXPECT_FLOAT_EQ(QGDXTH(p, m, 1.0f, k.run, k.exp, 0.1f), float(e));
    EXPECT_EQ(fixuptest::reported(lines(), "QGDXTH", 3, 'E', "period number not found"), k.message) << out;
    // DXFFRD is not among the blocks the fixture restores.
    DXFFRD.I(dx::kWeights) = 0;
  }
}

// The recalculation's cards, their defaults and the version words.
TEST_F(Qgdxcor, CardsOfTheRecalculation) {
  // Filled with 99 first, so that a default QGDXIN does not write shows up, the zero of kExpt
  // included.
  for (int w : {3, 4, 424, 425, 426, 427, 428}) DXPAR.I(w) = 99;
  QGDXIN();
  EXPECT_EQ(DXPAR.I(dxp::kVersion), 205);
  EXPECT_EQ(DXPAR.I(dxp::kExpt), 0);
  EXPECT_EQ(DXPAR.I(dxp::kMode), -3);
  EXPECT_EQ(DXPAR.I(dxp::kWeight), -2);
  EXPECT_EQ(DXPAR.I(dxp::kCurVersion), 205);
  EXPECT_EQ(DXPAR.I(dxp::kRevision), 1);
  EXPECT_EQ(DXPAR.I(dxp::kModDate), 10121);
  EXPECT_NE(DXDAT.I(1), 0);
  ASSERT_TRUE(xtavo_test::read_cards("QGDXVER 202\nQGDXEXPT 7\nQGDXMODE 1\nQGDXWT 3"));
  EXPECT_EQ(DXPAR.I(dxp::kVersion), 202);
  EXPECT_EQ(DXPAR.I(dxp::kExpt), 7);
  EXPECT_EQ(DXPAR.I(dxp::kMode), 1);
  EXPECT_EQ(DXPAR.I(dxp::kWeight), 3);
  // The card changes the version in use but not the current version.
  EXPECT_EQ(DXPAR.I(dxp::kCurVersion), 205);
}

}  // namespace
