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
#include "testing/job_fixture.hpp"

namespace {

class Qgdxcor : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    saved_par = DXPAR, saved_dat = DXDAT;
    dedxtest::fresh_tables();
  }
  void TearDown() override {
    DXPAR = saved_par, DXDAT = saved_dat;
    JobTest::TearDown();
  }
  decltype(DXPAR) saved_par;
  decltype(DXDAT) saved_dat;
};

TEST_F(Qgdxcor, TanhCorrectionAndItsRemoval) {
  DXPAR.I(21) = 2, DXPAR.I(20) = 0;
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
      QGDXUS(x, c, back, ierr);
      EXPECT_NEAR(back, d, 2e-6 * d);
      EXPECT_EQ(ierr, 0);
    }
  struct Case {
    const char* what;
    int set;
    float c;
    int ierr;
  } cases[] = {{"no set", 0, 0.5f, 1}, {"along the beam", 2, 1.0f, 2}, {"along the beam, no set", 0, -1.0f, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DXPAR.I(21) = k.set;
    float x = -1;
    int ierr = 0;
    QGDXST(6.5f, k.c, x, ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_EQ(x, 6.5f);
  }
  DXPAR.I(21) = 2;
  float x = -1;
  int ierr = 0;
  QGDXUS(6.5f, 1.0f, x, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(x, 6.5f);
}

TEST_F(Qgdxcor, LinearModelRemoved) {
  // Set 1: S 0.4, K 0.1, D1 5, D2 9: below D1 + (D2 - D1) S / K = 21 the
  // slope follows the value.
  DXPAR.I(20) = 1;
  DXDAT.R(539) = 0.4f, DXDAT.R(541) = 0.1f, DXDAT.R(543) = 5.0f, DXDAT.R(545) = 9.0f;
  struct Case {
    float d, c;
    double s;
  } cases[] = {{30.0f, 0.6f, 0.4}, {21.5f, -0.2f, 0.4}, {7.0f, 0.6f, 0.1 * 2 / 4}, {1.0f, 0.6f, 0.1 * -4 / 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.d);
    float out = 0;
    int ierr = 0;
    QGDXUS(k.d, k.c, out, ierr);
    const double want = k.s > -1 ? k.d * (1 + k.s * std::fabs(k.c)) / (1 + k.s) : k.d;
    EXPECT_FLOAT_EQ(out, static_cast<float>(want));
  }
  // A slope of -1 or below leaves the value.
  float out = 0;
  int ierr = 0;
  QGDXUS(-35.0f, 0.6f, out, ierr);
  EXPECT_EQ(out, -35.0f);
}

TEST_F(Qgdxcor, HitNumberQuadrantAndPeriodFactors) {
  DXPAR.I(429) = 3;
  DXDAT.R(464) = 1.3f, DXDAT.R(465) = -0.002f, DXDAT.R(466) = 0.05f;  // r0, r1, r2 of set 3
  for (int nh : {1, 40, 159}) {
    const double want = 1.3f - 0.002f * nh - std::pow(double(nh), double(0.05f));
    EXPECT_NEAR(QGDXNH(nh, 0.5f), want < 1e-30 ? 1.0 : want, 1e-6) << nh;
  }
  struct Nh {
    int set, nh;
    float c;
  } ones[] = {{3, 0, 0.5f}, {3, 40, 0.8f}, {3, 40, -0.85f}, {0, 40, 0.1f}, {21, 40, 0.1f}};
  for (const Nh& k : ones) {
    DXPAR.I(429) = k.set;
    EXPECT_EQ(QGDXNH(k.nh, k.c), 1.0f) << k.set << " " << k.nh << " " << k.c;
  }
  DXPAR.I(429) = 3;
  DXDAT.R(464) = 0.0f;  // below the floor
  EXPECT_EQ(QGDXNH(40, 0.1f), 1.0f);

  for (int j = 0; j < 4; ++j) DXDAT.R(686 + j) = 0.9f + 0.02f * j, DXDAT.R(690 + j) = 1.0f + 0.01f * j;
  for (float phi0 : {0.3f, 2.0f, 3.5f, 6.0f}) {
    const int j = static_cast<int>(2 * phi0 / 3.14159265);
    const double e = 0.9 + 0.02 * j, c = 0.4, s = std::sqrt(1 - c * c), r1 = 25, r2 = 180;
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
    DXPAR.I(9) = w9;
    float f = 0;
    QGDXFU(f);
    EXPECT_EQ(f, relper[w9]) << w9;
  }
}

TEST_F(Qgdxcor, ErrorOfTheValue) {
  DXPAR.I(14) = 5, DXPAR.I(16) = 2, DXPAR.I(12) = 7, DXPAR.I(23) = 0;
  DXDAT.R(355) = 0.04f, DXDAT.R(405) = 0.6f;  // RES, EXPO of set 5
  DXDAT.R(454) = 0.3f;                         // the charge-load coefficient of set 2
  DXDAT.R(451) = 0.5f, DXDAT.R(452) = 0.8f;    // sin theta exponent and floor
  DXDAT.R(7) = 0.25f;                          // log term of set 7
  DXDAT.R(2026) = 9.0f, DXDAT.R(2027) = 0.7f;  // cap T, polar cut
  DXDAT.R(2032) = 1.8f, DXDAT.R(2082) = 2.6f;  // angle-error scales of set 5
  struct Case {
    int version;
    float d, c;
    int nh, nhcv;
  } cases[] = {{205, 8.0f, 0.3f, 120, 112}, {205, 8.0f, 0.75f, 60, 0},  {205, 12.0f, 0.95f, 30, 112},
               {205, 3.0f, 0.0f, 159, 12},  {202, 8.0f, 0.6f, 100, 0}, {205, 8.0f, 1.0f, 80, 0}};
  const float qeff = 0.2f, em44 = 4e-4f;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + std::to_string(k.c));
    DXPAR.I(4) = k.version;
    const double c = k.c, s = std::sqrt(1 - c * c), l = 0.25;
    double sd = k.d * 0.04 * std::pow(159.0 / k.nh, 0.6) * (1 + 0.3 * qeff) * std::max(std::sqrt(s), 0.8);
    double st2;
    if (k.version < 203) {
      st2 = 4 * em44 * c * c * (1 + l * s * l * s);
    } else {
      const double v = std::fabs(c) <= 0.7 ? em44 : em44 * (k.nhcv < 101 ? 1.8 : 2.6);
      const double t = s > 0 ? std::min(k.d / s, 9.0) : 9.0;
      st2 = s > 0 ? s * s * std::pow(l * c / s + t * c, 2) * v : std::pow(l * c, 2) * v;
    }
    EXPECT_NEAR(QGDXDE(k.d, k.nh, qeff, k.c, em44, k.nhcv), std::sqrt(sd * sd + st2), 1e-6);
  }
  // The alternative log term when allowed.
  DXPAR.I(4) = 202, DXPAR.I(23) = 1, DXDAT.R(538) = 0.5f;
  const double c = 0.6, s = 0.8;
  const double sd = 8.0 * 0.04 * std::pow(159.0 / 100, 0.6) * (1 + 0.3 * qeff) * std::max(std::sqrt(s), 0.8);
  EXPECT_NEAR(QGDXDE(8.0f, 100, qeff, 0.6f, em44, 0), std::sqrt(sd * sd + 4 * em44 * c * c * (1 + 0.25 * s * s)),
              1e-6);

  out.clear();
  EXPECT_EQ(QGDXDE(8.0f, 0, qeff, 0.3f, em44, 0), 0.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXDE", 1, 'E', "no dE/dx hits for this track")) << out;
  DXPAR.I(16) = 0;
  EXPECT_EQ(QGDXDE(8.0f, 50, qeff, 0.3f, em44, 0), 0.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXDE", 2, 'E', "unknown dE/dx resolution parameters")) << out;
}

}  // namespace
