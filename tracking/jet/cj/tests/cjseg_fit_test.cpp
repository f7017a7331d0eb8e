// Segment fits, the mirror test, the merging in a sector, gap filling and
// the sector hit banks: quick circle fits against exact circles, the stagger
// vote, the match limits of two pieces, pick-up along a helix, and the
// sector chain from digits to hit banks on synthetic helices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using cjt::CjSegTest;
using cjt::Digit;
using cjt::Helix;

// Points on the circle (kappa, phi0, d0) at arc lengths s0, s0 + ds, ...
void circle_points(float kappa, float phi0, float d0, int n, float s0, float ds, std::vector<float>& x,
                   std::vector<float>& y) {
  const double rho = (1.0 + 2.0 * kappa * d0) / (2.0 * kappa);
  const double xc = -rho * std::sin(phi0), yc = rho * std::cos(phi0);
  x.clear(), y.clear();
  for (int i = 0; i < n; ++i) {
    const double f = phi0 + 2.0 * kappa * (s0 + i * ds);
    x.push_back(static_cast<float>(xc + std::sin(f) / (2.0 * kappa)));
    y.push_back(static_cast<float>(yc - std::cos(f) / (2.0 * kappa)));
  }
}

float max_residual(float kappa, float phi0, float d0, const std::vector<float>& x, const std::vector<float>& y) {
  std::vector<float> r(x.size());
  QWRESR(kappa, phi0, d0, x.data(), y.data(), static_cast<int>(x.size()), r.data());
  float m = 0.0f;
  for (float v : r) m = std::max(m, std::fabs(v));
  return m;
}

TEST(CjQuickFit, ExactCirclesTheirLimitsAndCurls) {
  struct Case {
    float kappa, phi0, d0;
    int n;
    float ds;
    int ierr;
  };
  const Case cases[] = {
      {0.002f, 0.3f, 0.5f, 40, 3.0f, 0},      // an arc of 120 cm
      {-0.004f, 5.8f, -1.0f, 30, 2.0f, 0},    // the other sense of turning
      {0.001f, 1.0f, 0.2f, 301, 0.5f, 5},     // more than 300 points: the first 300
      {0.01f, 2.0f, 0.0f, 60, 4.0f, 0},       // almost a full turn: a curl, points dropped
  };
  for (const Case& c : cases) {
    std::vector<float> x, y;
    circle_points(c.kappa, c.phi0, c.d0, c.n, 0.0f, c.ds, x, y);
    ASSERT_LT(max_residual(c.kappa, c.phi0, c.d0, x, y), 1e-3f);
    const std::vector<float> w(x.size(), 1.0f);
    float k = 0, p = 0, d = 0, chi2 = -1;
    int ierr = -1;
    CJQQFT(x.data(), y.data(), w.data(), c.n, k, p, d, chi2, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.kappa;
    EXPECT_NEAR(k, c.kappa, 1e-5f * std::fabs(c.kappa) * 100) << c.kappa;
    EXPECT_NEAR(std::remainder(p - c.phi0, 2 * fortran::pi<float>), 0.0f, 1e-3f) << c.kappa;
    EXPECT_NEAR(d, c.d0, 0.02f) << c.kappa;
    EXPECT_LT(chi2, 1e-3f) << c.kappa;
    // Reversed, the same circle.
    std::vector<float> xr(x.rbegin(), x.rend()), yr(y.rbegin(), y.rend());
    CJQQFT(xr.data(), yr.data(), w.data(), std::min(c.n, 300), k, p, d, chi2, ierr);
    if (c.n <= 60 && c.ds * c.n * std::fabs(c.kappa) < 1.0f) {
      EXPECT_LT(max_residual(k, p, d, x, y), 0.01f) << c.kappa;
    }
  }
  // Fewer than three usable points: nothing written.
  std::vector<float> x, y;
  circle_points(0.002f, 0.3f, 0.5f, 5, 0.0f, 3.0f, x, y);
  const float w[5] = {1, 0, 0, 0, 1};
  float k = 7, p = 7, d = 7, chi2 = 7;
  int ierr = -1;
  CJQQFT(x.data(), y.data(), w, 5, k, p, d, chi2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(k, 7.0f);
  EXPECT_EQ(d, 7.0f);
}

TEST(CjQuickFit, QuickFitTypeWithThreePointsHasNoChiSquare) {
  std::vector<float> x, y;
  circle_points(0.002f, 0.3f, 0.5f, 3, 10.0f, 20.0f, x, y);
  const float z[3] = {1, 2, 3}, sig[3] = {0.01f, 0.01f, 0.01f}, sigz[3] = {1, 1, 1}, w[3] = {};
  float s[3], rr[3], rz[3], cov[15], kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0, chirp = -1, chisz = -1;
  int ierr = -1;
  CJCONS.R(jccard::kResDrift) = 0.01f;
  CJTFIT(3, x.data(), y.data(), z, sig, sigz, w, 3, s, kappa, phi0, d0, tanl, z0, cov, chirp, chisz, rr, rz, ierr);
  EXPECT_EQ(chirp, 0.0f);
  EXPECT_NEAR(kappa, 0.002f, 1e-5f);
  EXPECT_NEAR(tanl, 1.0f / 20.0f, 1e-3f);
}

TEST(CjStagger, VoteOfThreeSuccessiveWires) {
  struct Case {
    std::vector<int32_t> wire, dt;
    int ires;
  };
  const Case cases[] = {
      {{5, 6, 7}, {1000, 600, 1000}, 0},     // s = 800: no vote
      {{5, 6, 7}, {1000, 500, 1000}, -1},    // odd first wire: the mirror
      {{6, 7, 8}, {1000, 500, 1000}, 1},     // even first wire: as assigned
      {{5, 6, 7}, {-1000, -500, -1000}, 1},  // the - side: the other sign
      {{5, 6, 7}, {1000, 150, 1000}, 0},     // below 2 ns
      {{5, 6, 7}, {1000, 500, -1000}, 0},    // both sides
      {{5, 6, 8}, {1000, 500, 1000}, 0},     // not three successive wires
      {{5, 6}, {1000, 500}, 0},
      {{5, 6, 7, 8, 9}, {1000, 500, 1000, 500, 1000}, -1},  // the pattern alternates with the wires
  };
  for (const Case& c : cases) {
    int ires = 9;
    CJSWAM(static_cast<int>(c.wire.size()), c.wire.data(), c.dt.data(), ires);
    EXPECT_EQ(ires, c.ires) << c.wire[0] << " " << c.dt[1];
  }
}

class CjChainTest : public CjSegTest {
 protected:
  void sector(const std::vector<Digit>& d) {
    book_tree();
    book_sector(kSector, d);
    points(kSector);
  }
  void find_and_fit() {
    int ierr = -1;
    CJCMGO(kSector, ierr);
    ASSERT_EQ(ierr, 0);
    CJSSP1(kSector, ierr);
  }
  // A type-2 segment of the listed points, booked directly.
  int type2(const std::vector<int32_t>& list) {
    MZLINT(ixstor(), "/CJLTRK/", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
    int ierr = -1;
    CJBKSG(kSector, 1, static_cast<int>(list.size()), 30, 30, ierr);
    EXPECT_EQ(ierr, 0);
    for (size_t i = 0; i < list.size(); ++i) IQ(CJLTRK.I(5) + 1 + static_cast<int>(i)) = list[i];
    CJLTRK.I(1) = 0;
    return nseg(2, kSector);
  }
  static std::vector<float> piece(const Helix& h, float xin, float xout, int npt) {
    return CjSegTest::piece(h, xin, xout, npt, false);
  }
};

TEST_F(CjChainTest, MergedPointListKeepsTheLongerSegmentsPointAndRejectsTooManyPoints) {
  Helix h;
  std::vector<Digit> d = digits(h);
  // A second point on wires 100-104, 0.2 cm off the track.
  for (const Digit& x : digits(h))
    if (x.wire >= 100 && x.wire <= 104) d.push_back({x.wire, x.time + 38, x.z});
  sector(d);
  find_and_fit();
  ASSERT_EQ(nseg(1, kSector), 1);
  const std::vector<int> main = plist(1, kSector, 1);
  // A short segment made of the off-track points.
  std::vector<int32_t> extra;
  for (int p = 1; p <= jc::word(CJLBKS.I(5), 1); ++p)
    if (cjs::pr(cjs::kUS, p) == 0.0f) extra.push_back(p);
  ASSERT_EQ(extra.size(), 5u);
  const float res[7] = {0.001f, 0.0f, 1.0f, 2.0f, 0, 0, 0};
  int ierr = -1;
  CJSLAD(kSector, 2, 5, extra.data(), 100.0f, -30.0f, res, ierr);
  const int32_t both[2] = {2, 1};
  CJSSG2(kSector, 2, both, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nseg(2, kSector), 1);
  const std::vector<int> merged = plist(2, kSector, 1);
  EXPECT_EQ(merged, main);
  const int hd = header(2, kSector, 1);
  EXPECT_EQ(IQ(hd + 3), 2);
  EXPECT_EQ(IQ(hd + 4), 2);
  EXPECT_EQ(IQ(hd + 5), 1);
  EXPECT_NEAR(par(2, kSector, 1, 3), h.kappa, 3e-5);
  // Every point of the type-2 segment carries its number.
  for (int p : merged) EXPECT_EQ(cjs::pi(cjs::kCO, std::abs(p)), 1);
  // 60 + 70 + 80 points do not fit.
  std::vector<int32_t> l60(60), l70(70), l80(80);
  for (int i = 0; i < 80; ++i) {
    if (i < 60) l60[i] = i + 1;
    if (i < 70) l70[i] = i + 1;
    l80[i] = i + 1;
  }
  CJSLAD(kSector, 2, 60, l60.data(), 100.0f, -30.0f, res, ierr);
  CJSLAD(kSector, 2, 70, l70.data(), 100.0f, -30.0f, res, ierr);
  CJSLAD(kSector, 2, 80, l80.data(), 100.0f, -30.0f, res, ierr);
  out.clear();
  const int32_t three[3] = {3, 4, 5};
  CJSSG2(kSector, 3, three, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("dimensions insufficient")) << out;
  EXPECT_EQ(nseg(2, kSector), 1);
}

TEST_F(CjChainTest, StaggerVoteDecidesTheMirrorOfATypeTwoSegment) {
  for (int mid : {500, 600}) {
    next_event();
    sector({{5, 1000, 0}, {6, mid, 0}, {7, 1000, 0}});
    const int j = type2({1, 2, 3});
    float side1, slope1, p1[3], side2, slope2, p2[3], edge, ratio = -1;
    CJINVC(kSector, j, side1, slope1, p1, side2, slope2, p2, edge, ratio);
    EXPECT_TRUE(std::isfinite(ratio));
    if (mid == 500) EXPECT_EQ(ratio, 1000.0f);
    else EXPECT_NE(ratio, 1000.0f);
    EXPECT_EQ(side1, -1.0f);
    EXPECT_EQ(side2, -1.0f);
  }
}

TEST_F(CjChainTest, MatchLimitsOfTwoPieces) {
  Helix h;
  Helix other = h;
  other.kappa = 0.003;
  struct Case {
    const char* what;
    float bin, bout, ain, aout;
    const Helix* a;
    int match;
  };
  const Case cases[] = {
      {"gap 10", 40, 70, 80, 120, &h, 2},
      {"gap 25", 40, 70, 95, 130, &h, 0},
      {"overlap 3", 40, 83, 80, 130, &h, 2},
      {"overlap 6", 40, 86, 80, 130, &h, 0},
      {"overlap 3, inner end 2 below", 78, 83, 80, 130, &h, 0},
      {"other circle", 40, 70, 80, 120, &other, 0},
  };
  for (const Case& c : cases) {
    const std::vector<float> b = piece(h, c.bin, c.bout, 30);
    const std::vector<float> a = piece(*c.a, c.ain, c.aout, 40);
    int match = -1;
    float res[10];
    CJ1MCH(a.data(), b.data(), match, res);
    EXPECT_EQ(match, c.match) << c.what;
    EXPECT_FLOAT_EQ(res[6], c.ain - c.bout) << c.what;
    EXPECT_EQ(res[8], 0.0f) << c.what;  // TANL and z criteria off
  }
  // Joining the inner piece before the outer one.
  std::vector<float> cur = piece(h, 80, 120, 40);
  const std::vector<float> inner = piece(h, 40, 70, 30);
  int irej = -1;
  CJCURS(cur.data(), irej, inner.data());
  EXPECT_EQ(irej, 0);
  EXPECT_NEAR(cur[2], 40.0f, 0.01f);
  EXPECT_NEAR(cur[6], h.kappa, 1e-5);
  EXPECT_EQ(cur[14], 70.0f);
  EXPECT_EQ(cur[44], 70.0f);
  EXPECT_NEAR(cur[32], 120.0f, 0.01f);
}

TEST_F(CjChainTest, PickUpAlongTheHelix) {
  Helix h;
  h.wmin = 50, h.wmax = 90;
  std::vector<Digit> d;
  for (const Digit& x : digits(h))
    if (x.wire < 71 || x.wire > 74) d.push_back(x);
  // A second point on wire 60, 0.1 cm off.
  for (const Digit& x : digits(h))
    if (x.wire == 60) d.push_back({60, x.time + 19, x.z});
  sector(d);
  for (int k = 0; k < 3; ++k) CJGAPT.R(56 + k) = static_cast<float>(k == 0 ? h.kappa : k == 1 ? h.phi0 : h.d0);
  for (int k = 0; k < 2; ++k) CJGAPT.R(52 + k) = 1.0f, CJGAPT.R(54 + k) = -0.3f;
  const float dr = 15.0f * CJCONS.R(jccard::kResDrift);
  struct Case {
    int mode, w1, w2;
    float maxmiss;
    int nf, first, last;
  };
  const Case cases[] = {
      {0, 55, 66, 10.0f, 10, 56, 65},  // inside: every wire
      {1, 60, 100, 4.0f, 10, 61, 70},  // four empty wires end the scan
      {1, 60, 100, 5.0f, 26, 61, 90},  // five do not
      {-1, 40, 66, 4.0f, 16, 65, 50},  // downwards from the upper end
  };
  for (const Case& c : cases) {
    int nf = -1;
    int32_t found[200];
    CJHPIC(kSector, c.mode, c.w1, c.w2, dr, 0.0f, c.maxmiss, nf, found);
    ASSERT_EQ(nf, c.nf) << c.mode << " " << c.maxmiss;
    auto wire = [](int p) { return IQ(CJLBKS.I(8) + std::abs(p)); };
    EXPECT_EQ(wire(found[0]), c.first);
    EXPECT_EQ(wire(found[nf - 1]), c.last);
    for (int i = 0; i < nf; ++i) {
      EXPECT_GT(found[i], 0);
      // On wire 60 the point on the track, not the one beside it.
      if (wire(found[i]) == 60) {
        EXPECT_LT(cjs::pr(cjs::kDR, found[i]), cjs::pr(cjs::kDR, found[i] + 1));
      }
    }
  }
  int nf = -1;
  int32_t found[10];
  CJHPIC(kSector, 0, 60, 55, dr, 0.0f, 10.0f, nf, found);
  EXPECT_EQ(nf, 0);
  EXPECT_TRUE(printed("input wires not in correct order   60   55")) << out;
}

TEST_F(CjChainTest, TightCurlGetsNoGapFilling) {
  Helix h;
  h.wmin = 50, h.wmax = 90;
  sector(digits(h));
  std::vector<int32_t> list;
  for (int p = 1; p <= 41; ++p)
    if (p < 10 || p > 20) list.push_back(p);
  std::vector<float> x(list.size()), y(list.size()), z(list.size());
  for (size_t i = 0; i < list.size(); ++i) x[i] = cjs::pr(cjs::kXL, list[i]), y[i] = cjs::pr(cjs::kYL, list[i]);
  for (float kappa : {0.02f, static_cast<float>(h.kappa)}) {
    CJGAPT.R(56) = kappa, CJGAPT.R(57) = static_cast<float>(h.phi0), CJGAPT.R(58) = 0.0f;
    CJGAPT.R(59) = 0.2f, CJGAPT.R(60) = 5.0f;
    CJGAPT.I(3) = 50, CJGAPT.I(4) = 90;
    int nnew = -1;
    int32_t nl[200];
    CJGAPF(kSector, static_cast<int>(list.size()), list.data(), x.data(), y.data(), z.data(), nnew, nl);
    if (kappa == 0.02f) EXPECT_EQ(nnew, static_cast<int>(list.size()));
    else EXPECT_EQ(nnew, 41);
  }
}

TEST_F(CjChainTest, SectorChainFromDigitsToHitBanks) {
  Helix h;
  std::vector<Digit> d = digits(h);
  const int ntrack = static_cast<int>(d.size());
  // Three stray points far from the track.
  d.push_back({30, 200000, 0});
  d.push_back({80, 300000, 0});
  d.push_back({120, 250000, 0});
  sector(d);
  find_and_fit();
  int ierr = -1;
  CJMER1(kSector, ierr);
  EXPECT_EQ(ierr, 0) << out;
  ASSERT_EQ(nseg(2, kSector), 1) << out << " type 1: " << nseg(1, kSector);
  EXPECT_EQ(static_cast<int>(plist(2, kSector, 1).size()), ntrack);
  EXPECT_NEAR(par(2, kSector, 1, 3), h.kappa, 3e-5);
  EXPECT_EQ(jc::link(CJLBKS.I(58), 1), 0);  // working banks dropped
  int nflag = -9;
  CJS2TF(kSector, nflag);
  EXPECT_EQ(nflag, 0);  // one segment only
  CJSMIS(kSector, ierr);
  CJSMRS(kSector, ierr);
  const int mi = jc::link(CJLBKS.I(48), kSector);
  ASSERT_GT(mi, 0);
  EXPECT_EQ(IQ(mi + 1), 3);
  EXPECT_EQ(IQ(CJLBKS.I(48) + 2), 3);
  const int hs = jc::link(CJLBKS.I(49), kSector);
  ASSERT_GT(hs, 0);
  EXPECT_EQ(IQ(hs + 1), ntrack + 3);
  EXPECT_EQ(IQ(CJLBKS.I(49) + kSector), ntrack + 3);
  EXPECT_EQ(IQ(CJLBKS.I(49) + 25), ntrack + 3);
  // Assigned points in the global frame on the helix turned by phi + alpha.
  const float c = CJSECT.R(66 + 2 * (kSector - 1)), s = CJSECT.R(18 + 2 * (kSector - 1));
  int assigned = 0;
  for (int i = 1; i <= ntrack + 3; ++i) {
    const float gx = Q(jc::link(hs, 1) + i), gy = Q(jc::link(hs, 2) + i);
    const int code = IQ(jc::link(hs, 5) + i);
    if (code == 0) {
      EXPECT_EQ(gx, -1.0E35f);
      continue;
    }
    ++assigned;
    EXPECT_EQ(code, 1);
    const float xd = c * gx + s * gy, yd = -s * gx + c * gy;
    // The calibrated conversion differs from the point model by up to 1 mm.
    EXPECT_NEAR(yd, y_at(h, xd), 0.1) << i;
    const float az = Q(jc::link(hs, 4) + i);
    EXPECT_GE(az, 0.0f);
    EXPECT_LT(az, 2 * fortran::pi<float>);
  }
  EXPECT_EQ(assigned, ntrack);
}

TEST_F(CjChainTest, TwoPiecesOfOneTrackAreMergedAndAnOpenPieceStandsAlone) {
  Helix h;
  std::vector<Digit> d;
  for (const Digit& x : digits(h))
    if (x.wire < 70 || x.wire > 84) d.push_back(x);
  sector(d);
  find_and_fit();
  ASSERT_EQ(nseg(1, kSector), 2);
  int ierr = -1;
  CJMER1(kSector, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nseg(2, kSector), 1);
  EXPECT_EQ(IQ(header(2, kSector, 1) + 3), 2);
  EXPECT_EQ(plist(2, kSector, 1).size(), d.size());
  // A piece with open ends alone.
  next_event();
  Helix p = h;
  p.wmin = 40, p.wmax = 90;
  sector(digits(p));
  find_and_fit();
  ASSERT_EQ(nseg(1, kSector), 1);
  EXPECT_EQ(endw(1, kSector, 1, 1), 1.0f);
  EXPECT_EQ(endw(1, kSector, 1, 16), 2.0f);
  CJMER1(kSector, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nseg(2, kSector), 1);
  EXPECT_EQ(IQ(header(2, kSector, 1) + 3), 1);
}

}  // namespace

namespace {

TEST_F(CjChainTest, ExactMirrorFitGivesAFiniteRatio) {
  // Without stagger and sag, points at drift time 0 lie on a straight line
  // for both assignments: both quick fits have chi-square 0.
  CJSECT.R(125) = CJSECT.R(126) = CJSECT.R(127) = 0.0f;
  sector({{5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0}});
  const int j = type2({1, 2, 3, 4, 5, 6});
  float side1, slope1, p1[3], side2, slope2, p2[3], edge, ratio = -1;
  CJINVC(kSector, j, side1, slope1, p1, side2, slope2, p2, edge, ratio);
  EXPECT_TRUE(std::isfinite(ratio)) << ratio;
  EXPECT_LE(ratio, 1.0f);
  EXPECT_TRUE(std::isfinite(edge));
}

TEST_F(CjChainTest, SharedHitsOfOverlappingSegmentsAreFlaggedOnce) {
  // A track on each side of the wire plane: the shared points are those of
  // either drift solution.
  Helix above, below;
  below.kappa = 0.0003, below.phi0 = -0.43, below.side = -1;
  for (const Helix& h : {above, below}) {
    next_event();
    sector(digits(h));
    find_and_fit();
    int ierr = -1;
    // The same type-1 segment twice as type 2: every point lies on both.
    const int32_t one[1] = {1};
    CJSSG2(kSector, 1, one, ierr);
    CJSSG2(kSector, 1, one, ierr);
    ASSERT_EQ(nseg(2, kSector), 2) << h.side;
    int nflag = -9;
    CJS2TF(kSector, nflag);
    const int n = static_cast<int>(plist(2, kSector, 1).size());
    EXPECT_GT(nflag, n * 9 / 10) << h.side;
    EXPECT_LE(nflag, n) << h.side;
    int flagged = 0;
    for (int i = 1; i <= jc::word(CJLBKS.I(5), 1); ++i) flagged += (IQ(CJLBKS.I(12) + i) >> 20) & 1;
    EXPECT_EQ(flagged, nflag) << h.side;
    // A second pass finds every shared point flagged already.
    CJS2TF(kSector, nflag);
    EXPECT_LE(nflag, n - flagged) << h.side;
    // No segment list of type 2 in another sector.
    CJS2TF(kSector + 1, nflag);
    EXPECT_EQ(nflag, -1) << h.side;
  }
}

// The second segment's circle moved by 0.27 or 0.33 cm in D0; its list cut
// to its first point, which alone it can flag.
TEST_F(CjChainTest, SharedHitsLieWithinThreeMillimetres) {
  for (float shift : {0.27f, 0.33f}) {
    SCOPED_TRACE(shift);
    next_event();
    sector(digits(Helix{}));
    find_and_fit();
    int ierr = -1;
    const int32_t one[1] = {1};
    CJSSG2(kSector, 1, one, ierr);
    CJSSG2(kSector, 1, one, ierr);
    ASSERT_EQ(nseg(2, kSector), 2);
    CJFDBP(kSector);
    CJFPBP(kSector);
    const int two = jc::link(jc::link(CJLBKS.I(47), kSector), 2);
    ASSERT_GT(two, 0);
    ASSERT_GT(jc::link(two, 2), 0);
    Q(jc::link(two, 2) + 5) += shift;
    const int list = jc::link(two, 1);
    for (int i = 2; i <= jc::nd(list); ++i) IQ(list + i) = IQ(list + 1);
    int nflag = -9;
    CJS2TF(kSector, nflag);
    // Shared: the first segment's points whose track solution lies within
    // 0.3 cm of the moved circle, and the second's one point.
    const std::vector<int> pts = plist(2, kSector, 1);
    int want = 0;
    bool first_in = false;
    for (int p : pts) {
      const int m = std::abs(p);
      const float x = cjs::pr(cjs::kXL, m), y = cjs::pr(cjs::kYL, m);
      float r = 0;
      QWRESR(par(2, kSector, 2, 3), par(2, kSector, 2, 4), par(2, kSector, 2, 5), &x, &y, 1, &r);
      if (std::fabs(r) < 0.3f) {
        ++want;
        first_in = first_in || m == std::abs(pts[0]);
      }
    }
    if (!first_in) ++want;
    EXPECT_EQ(nflag, want);
    if (shift > 0.3f) {
      EXPECT_GT(want, 10);  // the circles part along the track: the cut falls within it
      EXPECT_LT(want, static_cast<int>(pts.size()) - 10);
    } else {
      EXPECT_EQ(want, static_cast<int>(pts.size()));
    }
  }
}

TEST_F(CjChainTest, HitBanksInTheSectorFrameWithFrameSelectorTwo) {
  Helix h;
  sector(digits(h));
  find_and_fit();
  int ierr = -1;
  CJMER1(kSector, ierr);
  // Every point assigned: no unassigned-point bank.
  CJSMIS(kSector, ierr);
  EXPECT_EQ(jc::link(CJLBKS.I(48), kSector), 0);
  EXPECT_EQ(IQ(CJLBKS.I(48) + 2), 0);
  CJCNTL.I(cjcntl::kFrame) = 2;
  CJSMRS(kSector, ierr);
  const int hs = jc::link(CJLBKS.I(49), kSector);
  ASSERT_GT(hs, 0);
  const float c = CJSECT.R(67 + 2 * (kSector - 1)), s = CJSECT.R(19 + 2 * (kSector - 1));
  const int p = 80;
  ASSERT_GT(cjs::pi(cjs::kCO, p), 0);
  EXPECT_FLOAT_EQ(Q(jc::link(hs, 1) + p), c * cjs::pr(cjs::kXD, p) - s * cjs::pr(cjs::kYD, p));
  EXPECT_FLOAT_EQ(Q(jc::link(hs, 2) + p), c * cjs::pr(cjs::kYD, p) + s * cjs::pr(cjs::kXD, p));
  EXPECT_EQ(IQ(jc::link(hs, 3) - 5), 100 * kSector + 3);
  EXPECT_EQ(IQ(jc::link(hs, 6) - 5), 100 * kSector + 3);
  // Without the hit top: the error, nothing booked.
  next_event();
  sector(digits(h));
  CJLBKS.I(49) = 0;
  CJSMRS(kSector, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(printed(" Top level CJ hit bank not present")) << out;
}

TEST_F(CjSegTest, RunSetUpRecordsTheRoadsAndListsTheSteps) {
  book_cdc();
  const int co = keep_until_end(book_constants(RCLINK.I(lk::kCDC), 2, "CJCO", std::vector<int32_t>(4, 0), 5));
  (void)co;
  CJMCHC.I(cjmcut::kCount) = 3;
  for (int k = 1; k <= 3; ++k) CJMCHC.R(k) = 0.5f * static_cast<float>(k);
  CJRUNS();
  const int p3 = jc::link(RCLINK.I(58), 5);
  ASSERT_GT(p3, 0);
  ASSERT_EQ(jc::nd(p3), 100 + 2 + 50 + 3 + 6);
  EXPECT_EQ(Q(p3 + 1), 100.0f);
  EXPECT_EQ(Q(p3 + 5), 5.0f);
  EXPECT_EQ(Q(p3 + 6), 24.0f);        // pass 1, R1
  EXPECT_EQ(Q(p3 + 5 + 100), 999.0f);  // pass 5, R20
  EXPECT_EQ(Q(p3 + 106), 999.0f);      // the z road
  EXPECT_EQ(Q(p3 + 107 + 3), 5.0f);    // CJMERGEC word 3
  EXPECT_EQ(Q(p3 + 157 + 2), 1.0f);    // the cross-sector cuts
  // The job statistics bank below the CD statistics.
  const int cjs = RCLINK.I(97);
  ASSERT_GT(cjs, 0);
  EXPECT_EQ(jc::nd(cjs), 200);
  EXPECT_EQ(jc::link(RCLINK.I(lk::kCDS), 2), cjs);
  EXPECT_TRUE(printed(" CJ pattern recognition with Conformal Mapping")) << out;
  EXPECT_TRUE(printed("    Method             2")) << out;
  EXPECT_TRUE(printed("         For final CJ tracks   2")) << out;
  EXPECT_TRUE(printed("         Global merge         1")) << out;
  EXPECT_TRUE(printed("         not defined yet      0")) << out;
}

}  // namespace

namespace {

TEST_F(CjChainTest, SegmentOnTheWrongSideIsTurnedByTheMirrorTest) {
  for (int side : {1, -1}) {
    next_event();
    Helix h;
    sector(digits(h));
    find_and_fit();
    ASSERT_EQ(nseg(1, kSector), 1);
    // The stored assignment, or its mirror.
    const int ll = jc::link(header(1, kSector, 1), 1);
    for (int i = 1; i <= jc::nd(ll); ++i) IQ(ll + i) *= side;
    int ierr = -1;
    CJSSP1(kSector, ierr);
    CJMER1(kSector, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(nseg(2, kSector), 1);
    const std::vector<int> l = plist(2, kSector, 1);
    for (int p : l) ASSERT_GT(p, 0) << "side " << side;
    EXPECT_NEAR(par(2, kSector, 1, 3), h.kappa, 3e-5) << side;
  }
}

}  // namespace
