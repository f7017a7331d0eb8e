// The CJ tracks carried to the z-chamber planes, and the z-chamber
// matching without segments.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"
#include "tracking/central/cz/cz.hpp"

namespace {

using xtavo_test::book;

using ctt::CjTrack;
using ctt::CtTest;
using ctt::lq;

constexpr double kDeg = fortran::pi<double> / 180;

class CtMatchZ : public CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    // The nominal chamber geometry: wire planes at 190 cm, 8 cells of
    // 49 cm along z, panels 47.5 cm wide.
    CZLINK.clear();
    int32_t l = 0, dummy = 0;
    MZBOOK(ixcons(), l, dummy, 2, "CZGO", 0, 0, 100, 3, 0);
    Q(l + 4) = 3, Q(l + 5) = 23.75f, Q(l + 6) = 24.5f, Q(l + 9) = 188.6f, Q(l + 10) = 0.4f;
    CZLINK.I(cz::kCZGO) = l;
    geometry_ = l;
  }
  void TearDown() override {
    CZLINK.clear();
    int32_t l = geometry_;
    MZDROP(ixstor(), l, " ");
    CtTest::TearDown();
  }
  static CjTrack track(double phi0) {
    CjTrack t;
    t.h = {1e-5f, static_cast<float>(phi0), 0.0f, 0.2f, 0.0f};
    const float diag[5] = {1e-12f, 1e-8f, 1e-4f, 1e-4f, 1.0f};
    std::copy(diag, diag + 5, t.cov_diag);
    t.sig_xy = 0.002;
    return t;
  }
  int32_t geometry_ = 0;
};

TEST_F(CtMatchZ, TracksReachTheChamberPlaneOrMissThePanel) {
  // Towards the middle of chamber 1; and past its edge (y = 24.8 cm beyond
  // the half-width 23.75 cm, many errors out).
  book_cj({track(0.0), track(7.45 * kDeg), track(2 * 15 * kDeg)});
  CTMSET();
  int iret = 1;
  CTEXTZ(iret);
  EXPECT_EQ(iret, 0);
  struct Case {
    int status;
    double phi;
  };
  const Case cases[3] = {{2, 0.0}, {3, 7.45 * kDeg}, {2, 30 * kDeg}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    float x[27];
    int istat = 0, ierr = 0;
    CTFXCT(i, 3, istat, 27, x, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(istat, cases[i - 1].status);
    // On the wire plane of its chamber: 190 cm along the chamber's azimuth.
    const double ch = std::round(cases[i - 1].phi / (15 * kDeg)) * 15 * kDeg;
    EXPECT_NEAR(x[0] * std::cos(ch) + x[1] * std::sin(ch), 190.0, 0.1);
  }
}

TEST_F(CtMatchZ, NoSegmentsNoMatchesAndNoUpdate) {
  book_cj({track(0.0)});
  CTMSET();
  float before[20];
  for (int j = 0; j < 20; ++j) before[j] = Q(lq(CTLTMP.I(ct::kTMPR), 1) + 1 + j);
  // No CZ bank: nothing at all.
  RCLINK.I(lk::kCZ) = 0;
  CTMJZ();
  EXPECT_EQ(lq(CTLTMP.I(ct::kJZML), 1), 0);
  // A CZ bank without segments: the monitoring copy is made, no match.
  RCLINK.I(lk::kCZ) = book(RCLINK.I(lk::kCD), 3, "CZ  ", 10, 10);
  CTMJZ();
  EXPECT_EQ(lq(CTLTMP.I(ct::kJZML), 1), 0);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(Q(lq(CTLTMP.I(ct::kTMPR), 1) + 1 + j), before[j]) << j;
  const int ltx = lq(lq(lq(RCLINK.I(lk::kCJ), 4), 1), 5);
  EXPECT_EQ(IQ(ltx + 1), 2);
  ASSERT_GT(lq(ltx, 1), 0);
  EXPECT_EQ(IQ(lq(ltx, 1) - 5), 1);
}

}  // namespace
