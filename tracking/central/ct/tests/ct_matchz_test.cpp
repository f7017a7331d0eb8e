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
  // A steep track crosses the cylinder beyond ZMAXZJ but within ZMAXZJ +
  // DISZZJ and still reaches its chamber plane.
  CjTrack steep = track(-2 * 15 * kDeg);
  steep.h.tanl = 1.1f;
  book_cj({track(0.0), track(7.45 * kDeg), track(2 * 15 * kDeg), steep});
  CTMSET();
  int iret = 1;
  CTEXTZ(iret);
  EXPECT_EQ(iret, 0);
  struct Case {
    int status;
    double phi;
  };
  const Case cases[4] = {{2, 0.0}, {3, 7.45 * kDeg}, {2, 30 * kDeg}, {2, -30 * kDeg}};
  for (int i = 1; i <= 4; ++i) {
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

// One segment in the chamber a track reaches: its chosen solution a little
// off the track's state in the chamber frame, the other solution further
// off; the CZ event banks as the segment finder leaves them (digit-group
// keys, the segment list, summaries and plane parameters of both solutions).
class CtMatchZSegment : public CtMatchZ {
 protected:
  // The track's state at its chamber in the chamber frame.
  void track_state() {
    event();
    CTLTMP.clear();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    CTLMAC.I(ctuse::kMupd) = 0;  // no beam constraints, no update
    book_cj({track(0.02)});
    CTMSET();
    int iret = 1;
    CTEXTZ(iret);
    ASSERT_EQ(iret, 0);
    int istat = 0, ierr = 1;
    CTFXCT(1, 3, istat, 27, x_, ierr);
    ASSERT_EQ(istat, 2);
    float xch[3];
    int iflag = 0;
    CZWHER(x_, xch, ich_, icell_, iflag);
    CZSMTD(ich_, icell_, x_, xt_);
  }
  // The segment: solution +1 offset by (dy, dz) from the track, solution -1
  // by (dy, 50 dz); z chi-squares per degree of freedom q+ and q-.
  void segment(float dy, float dz, float qp, float qm, int nhit = 4) {
    const int lcz = book(RCLINK.I(lk::kCD), 3, "CZ  ", 10, 10);
    RCLINK.I(lk::kCZ) = lcz;
    const int ldi = book(lcz, 1, "CZDI", 1, 2);
    IQ(ldi + 1) = 1, IQ(ldi + 2) = 10 * ich_ + icell_;
    const int lse = book(lcz, 2, "CZSE", 1, 8);
    IQ(lse + 1) = 1, IQ(lse + 4) = 1, IQ(lse + 8) = 1001;
    const int lsg = book(lse, 1, "CZSG", 8, 3);
    for (int sol = 0; sol < 2; ++sol) {
      const int ls = book(lsg, sol == 0 ? 7 : 8, sol == 0 ? "CZSF" : "CZSO", 0, 33, {.iod = 2});
      IQ(ls + 1) = nhit, IQ(ls + 3) = sol + 1;
      for (int h = 0; h < nhit; ++h) IQ(ls + 4 + h) = h + 1;
      Q(ls + 10) = sol == 0 ? qp : qm;
      const int lp = book(lsg, sol == 0 ? 3 : 5, sol == 0 ? "CZSP" : "CZSQ", 0, 27, {.iod = 3});
      for (int j = 0; j < 6; ++j) Q(lp + 1 + j) = xt_[j];
      Q(lp + 2) += dy;
      Q(lp + 3) += sol == 0 ? dz : 50 * dz;
      Q(lp + 6) += 0.002f;  // a slightly different dip
      // Packed 6 x 6 covariance: y 0.04, z 0.09, direction 1e-4.
      const float diag[6] = {1e-4f, 0.04f, 0.09f, 1e-4f, 1e-4f, 1e-4f};
      for (int j = 1; j <= 6; ++j) Q(lp + 6 + j * (j + 1) / 2) = diag[j - 1];
    }
  }
  int match() {
    int32_t l = lq(CTLTMP.I(ct::kJZML), 1);
    return l;
  }
  float x_[27] = {}, xt_[27] = {};
  int ich_ = 0, icell_ = 0;
};

// The roads and the three cuts on each side, and the penalty of the
// solution whose z chi-square exceeds the other's.
TEST_F(CtMatchZSegment, RoadsCutsAndSolutionPenalty) {
  auto run = [&](int word, float value) {
    track_state();
    for (int k : {13, 14, 15}) CTMCUT.R(k) = 1e9f;
    CTMCUT.R(ctmcut::kFambjz) = 0.5f;
    const float kept = CTMCUT.R(word > 0 ? word : 1);
    if (word > 0) CTMCUT.R(word) = value;
    segment(0.3f, 0.4f, 3.0f, 1.0f);
    CTMJZ();
    if (word > 0) CTMCUT.R(word) = kept;
    return match();
  };
  ASSERT_GT(run(0, 0), 0);
  float chi = 0, cy = 0, cz = 0, xd[6];
  CTMAJZ(1, x_, 1, chi, cy, cz, xd);
  // Solution +1 pays FAMBJZ (3 - 1) / 2 and still wins against the other,
  // fifty times as far off in z.
  float chim = 0, cym = 0, czm = 0, xdm[6];
  CTMAJZ(1, x_, -1, chim, cym, czm, xdm);
  EXPECT_FLOAT_EQ(chi, (cy + cz) / 2 + 0.5f);
  EXPECT_FLOAT_EQ(chim, (cym + czm) / 2);
  ASSERT_LT(chi, chim);
  const int l = run(0, 0);
  EXPECT_EQ(IQ(l + 1), 1);
  EXPECT_EQ(IQ(l + 2), 1);
  EXPECT_FLOAT_EQ(Q(l + 3), chi);
  EXPECT_EQ(IQ(l + 4), 4);
  // The differences of the last comparison, that of the other solution.
  for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(Q(l + 5 + j), xdm[j]) << j;
  EXPECT_NEAR(xd[1], -0.3f, 1e-4);
  EXPECT_NEAR(xdm[2], -20.0f, 1e-3);
  const std::pair<int, float> limits[] = {{13, chi}, {14, cy}, {15, cz}, {20, 0.3f}, {21, 0.4f}};
  for (const auto& [word, q] : limits) {
    SCOPED_TRACE(testing::Message() << "word " << word << " at " << q);
    const float e = 1e-3f * std::max(std::abs(q), 1.0f);
    EXPECT_GT(run(word, q + e), 0);
    EXPECT_EQ(run(word, q - e), 0);
  }
}

// A solution is tried only while its z chi-square exceeds the other's by at
// most 1e6; a segment without a y is judged on its z part alone.
TEST_F(CtMatchZSegment, SolutionsTriedAndSegmentsWithoutY) {
  struct Case {
    float qp, qm;
    int solution;  // 0 none
  } const cases[] = {{3.0f, 1.0f, 1}, {1.0e6f + 1.0f, 1.0f, 1}, {1.0e6f + 2.0f, 1.0f, 2}, {0.0f, 1.0f, 2}, {1.0f, 1.0e6f + 2.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qp);
    track_state();
    for (int k : {13, 14, 15}) CTMCUT.R(k) = 1e9f;
    CTMCUT.R(ctmcut::kFambjz) = 0;
    segment(0.3f, 0.4f, c.qp, c.qm);
    CTMJZ();
    ASSERT_GT(match(), 0);
    EXPECT_EQ(IQ(match() + 2), c.solution);
  }
  track_state();
  segment(0.3f, 0.4f, 1.0f, 1.0f);
  float p6[6], e21[21];
  int iok = 0;
  Q(LQ(LQ(lq(RCLINK.I(lk::kCZ), 2) - 1) - 3) + 2) = 0;
  CZGSPL(1, 1, p6, e21, iok);
  ASSERT_EQ(iok, 1);
  ASSERT_EQ(p6[1], 0.0f);
  float chi = 0, cy = -1, cz = 0, xd[6];
  CTMAJZ(1, x_, 1, chi, cy, cz, xd);
  EXPECT_EQ(cy, 0.0f);
  EXPECT_FLOAT_EQ(chi, cz / 2);
}

// Each part of the quality: a quarter of the chi-square of the coordinate
// and its slope against x, less the logarithm of 1e-6 (z) or 1 (y) over
// the determinant of their summed covariance.
TEST_F(CtMatchZSegment, QualityPartsFromTheCoordinatesAndSlopes) {
  track_state();
  segment(0.3f, 0.4f, 1.0f, 1.0f);
  float xs[6], es[21];
  int iok = 0;
  CZGSPL(1, 1, xs, es, iok);
  ASSERT_EQ(iok, 1);
  auto V = [](const float* e, int i, int j) { return double(e[(i <= j ? j * (j - 1) / 2 + i : i * (i - 1) / 2 + j) - 1]); };
  auto part = [&](int c, int w, double scale) {
    const double d1 = xt_[c - 1] - xs[c - 1], d2 = xt_[w - 1] / xt_[3] - xs[w - 1] / xs[3];
    double v11 = 0, v22 = 0, v12 = 0;
    for (const auto& [u, e] : {std::pair<const float*, const float*>{xs, es}, {xt_, xt_ + 6}}) {
      const double u4 = u[3], uw = u[w - 1];
      v11 += V(e, c, c);
      v22 += (uw * uw * V(e, 4, 4) - 2 * u4 * uw * V(e, 4, w) + u4 * u4 * V(e, w, w)) / std::pow(u4, 4);
      v12 += (u4 * V(e, c, w) - uw * V(e, c, 4)) / (u4 * u4);
    }
    const double det = v11 * v22 - v12 * v12;
    const double chi2 = (v22 * d1 * d1 - 2 * v12 * d1 * d2 + v11 * d2 * d2) / det;
    return (chi2 - std::log(scale / det)) / 4;
  };
  float chi = 0, cy = 0, cz = 0, xd[6];
  CTMAJZ(1, x_, 1, chi, cy, cz, xd);
  EXPECT_NEAR(cz, part(3, 6, 1.0e-6), 1e-4 * std::max(1.0, std::abs(part(3, 6, 1.0e-6))));
  EXPECT_NEAR(cy, part(2, 5, 1.0), 1e-4 * std::max(1.0, std::abs(part(2, 5, 1.0))));
}

}  // namespace
