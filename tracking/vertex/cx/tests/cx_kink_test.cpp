// The kink fit toolkit on segments of known geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "testing/banks.hpp"
#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/vertex/cx/tests/cx_fixture.hpp"

namespace {

using xtavo_test::book;

using cxt::CxTest;

// EPS of a point from a segment (x0, y0, c, s, RHO).
double eps(double x, double y, const double* p) {
  const double dx = x - p[0], dy = y - p[1];
  return dx * p[3] - dy * p[2] + p[4] * (dx * dx + dy * dy);
}

TEST(CxKink, MomentumOfASegment) {
  float pt = 1, p = 1, v[3] = {1, 1, 1};
  CXMOM(0.6f, 0.8f, 0.0f, 0.5f, 4.35f, pt, p, v);
  EXPECT_EQ(pt, 0.0f);
  EXPECT_EQ(p, 0.0f);
  CXMOM(0.6f, 0.8f, -0.001f, 0.5f, 4.35f, pt, p, v);
  EXPECT_FLOAT_EQ(pt, 4.35f * 0.000149896f / 0.001f);
  EXPECT_FLOAT_EQ(v[1], 0.8f * pt);
  EXPECT_FLOAT_EQ(p, pt * std::sqrt(1.25f));
}

TEST(CxKink, PackedInverse) {
  const double a[6] = {4, 3, 1, 2, 0.5, 0.2};  // (11, 22, 12, 33, 23, 13)
  double w[6];
  int ierr = 1;
  CXINV3(a, w, ierr);
  ASSERT_EQ(ierr, 0);
  auto full = [](const double* p, int i, int j) {
    const int idx[3][3] = {{0, 2, 5}, {2, 1, 4}, {5, 4, 3}};
    return p[idx[i][j]];
  };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += full(a, i, k) * full(w, k, j);
      EXPECT_NEAR(s, i == j ? 1 : 0, 1e-12);
    }
  const double sing[6] = {1, 1, 1, 1, 1, 1};
  CXINV3(sing, w, ierr);
  EXPECT_EQ(ierr, 8);
  // A determinant of 1e-6 against a diagonal product of 1 is still inverted.
  const double near[6] = {1, 1 + 1e-6, 1, 1, 0, 0};
  CXINV3(near, w, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(w[3], 1, 1e-9);
}

TEST(CxKink, KinkConstraintJoinsTheSegments) {
  // Two lines, the second passing 0.05 cm beside the kink point.
  const double p1[5] = {-10, 0, 1, 0, 0}, p2[5] = {0, 0.05, 0.8, 0.6, 0};
  const double a[6] = {100, 400, 0, 9000, 0, 0};
  double d1[3], d2[3], dchi = -1;
  int ierr = 1;
  CXKNC(0, 0, p1, p2, a, a, d1, d2, dchi, ierr);
  ASSERT_EQ(ierr, 0);
  double q1[5], q2[5];
  CXSHPA(d1, p1, q1);
  CXSHPA(d2, p2, q2);
  // Linearised: both moved segments pass (almost) the same distance from the point.
  EXPECT_NEAR(eps(0, 0, q1), eps(0, 0, q2), 1e-4);
  EXPECT_GT(dchi, 0);
  const double none[6] = {};
  CXKNC(0, 0, p1, p2, none, none, d1, d2, dchi, ierr);
  EXPECT_EQ(ierr, 8);
  EXPECT_EQ(dchi, 0);
}

TEST(CxKink, CommonZOfTwoSegments) {
  const float a[2] = {1.0f, 0.5f}, b[2] = {2.0f, 0.3f}, c[3] = {0.04f, 0.01f, 0.0f};
  float ao[2], bo[2], chi = 0;
  int ierr = 1;
  CXZ0C(a, b, c, c, ao, bo, chi, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(ao[0], bo[0]);
  EXPECT_NEAR(ao[0], 1.5f, 1e-5);
  EXPECT_NEAR(ao[1], 0.5f, 1e-5);  // uncorrelated: the dips stay
  EXPECT_NEAR(bo[1], 0.3f, 1e-5);
  EXPECT_NEAR(chi, 2 * 0.25f / 0.04f, 1e-3);
  const float sing[3] = {0, 0.01f, 0};
  CXZ0C(a, b, sing, c, ao, bo, chi, ierr);
  EXPECT_EQ(ierr, 8);
}

TEST(CxKink, PointOnTheSegmentChangesNothing) {
  // A circle of radius 100 cm bending left, the point 20 cm further on.
  const float rho = 1.0f / 200;
  const float par[5] = {0, 0, 1, 0, rho};
  const double ang = 20.0 / 100;
  const float xp = static_cast<float>(100 * std::sin(ang)), yp = static_cast<float>(100 * (1 - std::cos(ang)));
  const float cov[6] = {1e-4f, 1e-6f, 0, 1e-10f, 0, 0}, sigp[3] = {1e-4f, 1e-4f, 0};
  float out[5], cout[6], chi = -1;
  int ierr = 1;
  CXADPC(xp, yp, sigp, par, cov, out, cout, chi, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(chi, 0, 1e-3);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(out[k], par[k], 1e-4) << k;
  // A point 0.05 cm off moves the segment towards it and costs its chi-square.
  CXADPC(xp, yp + 0.05f, sigp, par, cov, out, cout, chi, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_GT(chi, 1);
  EXPECT_LT(cout[0], cov[0]);
  // A measured point without errors counts with a variance of 1e-8 cm^2:
  // it costs as much as one of that variance, more than one of 1e-4.
  const float none[3] = {0, 0, 0}, tiny[3] = {1e-8f, 1e-8f, 0};
  const float chi_e4 = chi;
  float chi0 = 0;
  CXADPC(xp, yp + 0.05f, none, par, cov, out, cout, chi0, ierr);
  ASSERT_EQ(ierr, 0);
  CXADPC(xp, yp + 0.05f, tiny, par, cov, out, cout, chi, ierr);
  EXPECT_NEAR(chi0, chi, 1e-4 * chi);
  EXPECT_GT(chi0, 1.1f * chi_e4);
  // A point so far off that its closest approach cannot be found (RHO
  // times its distance 0.1 or more): code 4, the segment as it was.
  CXADPC(0, 50, sigp, par, cov, out, cout, chi, ierr);
  EXPECT_EQ(ierr, 4);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], par[k]) << k;
  // A singular covariance ends it with the inversion's code.
  const float flat[6] = {1e-4f, 0, 0, 1e-10f, 0, 0};
  CXADPC(xp, yp, sigp, par, flat, out, cout, chi, ierr);
  EXPECT_EQ(ierr, 8);
}

TEST_F(CxTest, KinkSegmentBank) {
  ct_top(1);
  ct_track(1, CtTrack{.h = {0.001f, 1, 0.1f, 0.2f, 1}});
  CXBOOK();
  const int32_t trk[1] = {-1};
  int iv = 0;
  CXLOAD(301, 1, trk, iv);
  const int32_t nh[4] = {40, 10, 30, 0};
  const float p[3] = {0.3f, 0.4f, 0.1f}, hel[5] = {0.002f, 0.9f, 0.1f, 0.3f, 2}, xv[3] = {30, 20, 5};
  const float cov[15] = {}, vcov[6] = {1, 0, 1, 0, 0, 4};
  CXKFIL(301, 1, iv, -2, 3, nh, p, hel, xv, cov, vcov);
  EXPECT_EQ(count_lines("Negative chi2"), 1);
  const int la = LQ(LQ(cx::top() - iv) - 2);
  ASSERT_GT(la, 0);
  EXPECT_EQ(IQ(la + 1), 100);
  EXPECT_EQ(IQ(la + 4), 40);
  EXPECT_EQ(IQ(la + 6), 30);
  EXPECT_EQ(IQ(la + 8), 301);
  EXPECT_FLOAT_EQ(Q(la + 40), -40);
  EXPECT_FLOAT_EQ(Q(la + 31), 1e20f);
  EXPECT_FLOAT_EQ(Q(la + 37), Q(la + 38));
  EXPECT_FLOAT_EQ(Q(la + 41), 30);
}

}  // namespace

namespace {

// Hits of a track that turns by dphi at hit 30: two circle arcs of 30 hits
// each, 1 cm apart, with a small deterministic scatter.
struct KinkedTrack {
  std::vector<float> x, y;
  std::vector<int32_t> use;
  KinkedTrack(double rho1, double rho2, double dphi, int n1 = 30, int n2 = 30) {
    double px = 5, py = 2, phi = 0.3;
    unsigned seed = 12345;
    auto noise = [&] {
      seed = seed * 1103515245u + 12345u;
      return (static_cast<int>((seed >> 16) % 2001) - 1000) * 1e-6;  // up to 0.001 cm
    };
    auto arc = [&](double rho, int n) {
      const double c = std::cos(phi), s = std::sin(phi);
      for (int i = 1; i <= n; ++i) {
        const double a = 2 * rho * i;
        const double along = std::sin(a) / (2 * rho), left = (1 - std::cos(a)) / (2 * rho);
        x.push_back(static_cast<float>(px + along * c - left * s + noise()));
        y.push_back(static_cast<float>(py + along * s + left * c + noise()));
      }
      const double a = 2 * rho * n;
      const double along = std::sin(a) / (2 * rho), left = (1 - std::cos(a)) / (2 * rho);
      px += along * c - left * s;
      py += along * s + left * c;
      phi += a;
    };
    arc(rho1, n1);
    phi += dphi;
    arc(rho2, n2);
    use.assign(x.size(), 1);
  }
};

struct Scan {
  float par1[5], par2[5], cov1[6], cov2[6], chi1 = 0, chi2 = 0, dchi = 0;
  int ndf1 = 0, ndf2 = 0, kink = 0, k1 = 0, k2 = 0, ierr = -1;
  std::vector<float> res;
  void run(const KinkedTrack& t, int nmin, int nmax) {
    res.assign(t.x.size(), 0);
    CXKFND(t.x.data(), t.y.data(), static_cast<int>(t.x.size()), t.use.data(), nmin, nmax, 1e-6f, par1, chi1, ndf1,
           cov1, par2, chi2, ndf2, cov2, kink, k1, k2, dchi, res.data(), ierr);
  }
};

TEST(CxKink, BreakPointOfAKinkedTrack) {
  const KinkedTrack t(0.002, 0.0025, 0.15);
  Scan s;
  s.run(t, 5, 55);
  ASSERT_LT(s.ierr, 4);
  EXPECT_NEAR(s.kink, 31, 1);
  EXPECT_LE(s.k1, s.kink);
  EXPECT_GE(s.k2, s.kink);
  EXPECT_GT(s.dchi, 100);
  EXPECT_NEAR(s.par1[4], 0.002, 3 * std::sqrt(s.cov1[3]) + 2e-5);
  EXPECT_NEAR(s.par2[4], 0.0025, 3 * std::sqrt(s.cov2[3]) + 2e-5);
  // Both segments refer to the kink, their directions 0.15 rad apart.
  EXPECT_NEAR(s.par1[0], s.par2[0], 1.0);
  const double turn = std::atan2(s.par1[2] * s.par2[3] - s.par1[3] * s.par2[2],
                                 s.par1[2] * s.par2[2] + s.par1[3] * s.par2[3]);
  EXPECT_NEAR(turn, 0.15, 0.02);
}

TEST(CxKink, ScanLimits) {
  // Too narrow a range, and the lower limit of small NMIN.
  const KinkedTrack t(0.002, 0.0025, 0.15, 6, 6);
  Scan s;
  s.run(t, 5, 7);
  EXPECT_EQ(s.ierr, 8);
  // Twelve hits: hi is at most 9; lo is NMIN, or 5 below NMIN 4; the scan
  // needs hi - lo above 2.
  const KinkedTrack u(0.002, 0.0025, 0.15, 4, 8);
  const struct {
    int nmin, nmax;
    bool scanned;
  } cases[] = {{3, 9, true}, {3, 8, true}, {3, 7, false}, {4, 6, false}, {6, 20, true}, {7, 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nmin << " " << c.nmax);
    s.run(u, c.nmin, c.nmax);
    if (c.scanned) {
      EXPECT_LT(s.ierr, 8);
    } else {
      EXPECT_EQ(s.ierr, 8);
    }
  }
}

}  // namespace

namespace {

// A kinked central track of jet-chamber hits: 30 hits of the parent from
// 20 cm out, leaving the vertex along azimuth 0.13, then 30 of the daughter
// turned by 0.2 rad. The hits are stored as the jet chamber stores them:
// digits and sector hit banks of the sector each point lies in, the CT
// track naming them by their hit codes.
class KinkSearch : public CxTest {
 protected:
  void SetUp() override {
    CxTest::SetUp();
    calibration({0.0f, 0.1f, 0.0f, 0.02f, 0.002f, 1.5f});
    setr();
    // The jet chamber's nominal description, no wire killed, z errors from
    // the charge.
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    CJCNTL.clear();
    CJFPAR();
    for (int k = 506; k <= 4369; ++k) CJCONS.R(k) = 0;
    CJCONS.R(jccard::kResDrift) = 0.02f;
    JCSTR.I(jcstr::kZMode) = 0;
    JCZCTL.I(jczctl::kZTdif) = 0;
    cj::reset_fsca();
    out.clear();
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    CxTest::TearDown();
  }
  static int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
  // The primary vertex, as the primary finder books it.
  void primary() {
    CXBOOK();
    const int32_t trk[3] = {1, 2, 3};
    int iv = 0;
    CXLOAD(1, 3, trk, iv);
    int32_t l = 0;
    MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -1, "CXP ", 0, 0, 13, 3, 0);
    Q(l + 1) = 0, Q(l + 2) = 0.1f, Q(l + 3) = 0;
    Q(l + 4) = 4e-4f, Q(l + 5) = 1e-6f, Q(l + 6) = 4e-6f, Q(l + 9) = 1.0f;
  }
  // The jet chamber's raw-data and result trees with the track's points,
  // and the CT track with their codes. Returns the codes.
  std::vector<int32_t> kinked(double rho2, float d0 = 0.5f, int nhits_word = 60) {
    const double rho1 = 0.00033;
    const KinkedTrackFrom t(rho1, rho2);
    const int n = static_cast<int>(t.x.size());
    const int rev = RCLINK.I(lk::kREV);
    if (lq(rev, 3) <= 0) book(rev, 3, "DA  ", 24, 40);
    RCLINK.I(lk::kDA) = lq(rev, 3);
    if (lq(RCLINK.I(lk::kDA), 2) <= 0) book(RCLINK.I(lk::kDA), 2, "CJRA", 10, 10);
    if (lq(lq(RCLINK.I(lk::kDA), 2), 3) <= 0) book(lq(RCLINK.I(lk::kDA), 2), 3, "CJDG", 24, 4);
    int ierr = 0;
    CJPBGN(ierr);
    EXPECT_EQ(ierr, 0);
    // Sector and point number of each hit.
    const double beta = 2 * fortran::pi<double> / 48;
    std::vector<int> sector(n), point(n);
    int npt[25] = {};
    for (int i = 0; i < n; ++i) {
      const double az = std::fmod(std::atan2(t.y[i], t.x[i]) + 2 * fortran::pi<double>, 2 * fortran::pi<double>);
      sector[i] = std::clamp(static_cast<int>(az / (2 * beta)) + 1, 1, 24);
      point[i] = ++npt[sector[i]];
    }
    const int dg = lq(lq(RCLINK.I(lk::kDA), 2), 3);
    const int ht = lq(RCLINK.I(lk::kCJ), 2);
    for (int s = 1; s <= 24; ++s) {
      if (npt[s] == 0) continue;
      IQ(book(dg, s, "CJDS", 8, 1) + 1) = npt[s];
      static const char* const kDigits[5] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
      for (int k = 0; k < 5; ++k) book(lq(dg, s), 3 + k, kDigits[k], 0, npt[s]);
      IQ(book(ht, s, "CJHS", 6, 2) + 1) = npt[s];
      static const char* const kHits[6] = {"CJHX", "CJHY", "CJHZ", "CJHF", "CJHC", "CJHA"};
      for (int k = 0; k < 6; ++k) book(lq(ht, s), 1 + k, kHits[k], 0, npt[s], {.iod = k == 4 ? 2 : 3});
      IQ(ht + s) = npt[s];
      IQ(ht + 25) += npt[s];
    }
    for (int i = 0; i < n; ++i) {
      const int ds = lq(dg, sector[i]), hs = lq(ht, sector[i]), j = point[i];
      const double r = std::hypot(t.x[i], t.y[i]), wphi = (2 * sector[i] - 1) * beta;
      const double d = std::fabs(t.y[i] * std::cos(wphi) - t.x[i] * std::sin(wphi));
      IQ(lq(ds, 3) + j) = std::clamp(static_cast<int>(std::lround((r - CJSECT.R(8)) / CJSECT.R(9))), 1, 159);
      IQ(lq(ds, 4) + j) = static_cast<int>(std::lround(d / (0.005 * (CJSECT.R(123) + CJSECT.R(124)))));
      IQ(lq(ds, 5) + j) = static_cast<int>(std::lround(10 * t.z[i]));
      IQ(lq(ds, 6) + j) = 1000;
      IQ(lq(ds, 7) + j) = 0;
      Q(lq(hs, 1) + j) = t.x[i];
      Q(lq(hs, 2) + j) = t.y[i];
      Q(lq(hs, 3) + j) = t.z[i];
      Q(lq(hs, 4) + j) = t.dir[i];
      IQ(lq(hs, 5) + j) = 1;
      Q(lq(hs, 6) + j) = 0;
    }
    ct_top(1);
    CtTrack c{.h = {static_cast<float>(rho1), 0.13f, d0, 0.1f, 0}};
    c.hits = nhits_word;
    ct_track(1, c);
    std::vector<int32_t> codes(n);
    const int lh = book(ctts(1), 1, "CTTH", 3, n);
    for (int i = 0; i < n; ++i) IQ(lh + 1 + i) = codes[i] = 2000000 + 10000 * sector[i] + point[i];
    const std::vector<float>* xyz[3] = {&t.x, &t.y, &t.z};
    static const char* const kCt[3] = {"CTHX", "CTHY", "CTHZ"};
    for (int k = 0; k < 3; ++k) {
      const int l = book(lq(ctts(1), 1), k + 1, kCt[k], 0, n, {.iod = 3});
      for (int i = 0; i < n; ++i) Q(l + 1 + i) = (*xyz[k])[i];
    }
    return codes;
  }
  struct KinkedTrackFrom {
    std::vector<float> x, y, z, dir;
    KinkedTrackFrom(double rho1, double rho2) {
      // From the primary vertex (0, 0.1, 0); the first 19 cm without hits.
      double px = 0, py = 0.1, phi = 0.13, pz = 0;
      auto arc = [&](double rho, int n, int skip) {
        const double c = std::cos(phi), s = std::sin(phi);
        for (int i = skip + 1; i <= n; ++i) {
          const double a = 2 * rho * i, along = std::sin(a) / (2 * rho), left = (1 - std::cos(a)) / (2 * rho);
          x.push_back(static_cast<float>(px + along * c - left * s));
          y.push_back(static_cast<float>(py + along * s + left * c));
          z.push_back(static_cast<float>(pz + 0.1 * i));
          dir.push_back(static_cast<float>(phi + a));
        }
        const double a = 2 * rho * n, along = std::sin(a) / (2 * rho), left = (1 - std::cos(a)) / (2 * rho);
        px += along * c - left * s, py += along * s + left * c, phi += a, pz += 0.1 * n;
      };
      arc(rho1, 49, 19);
      phi += 0.2;
      arc(rho2, 30, 0);
    }
  };
};

TEST_F(KinkSearch, KinksOfCentralTracks) {
  struct Case {
    const char* what;
    double rho2;
    float d0;
    int hits;
    bool primary;
    bool found;
  };
  const Case cases[] = {
      {"kink", 0.0004, 0.5f, 60, true, true},
      {"opposite curvature", -0.0004, 0.5f, 60, true, false},
      {"0.1 cm from the vertex", 0.0004, 0.1f, 60, true, false},
      {"0.12 cm from the vertex", 0.0004, 0.12f, 60, true, true},
      {"291 hits", 0.0004, 0.5f, 291, true, false},
      {"no primary vertex", 0.0004, 0.5f, 60, false, false},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    if (c.primary) {
      primary();
    } else {
      CXBOOK();
    }
    // D0 w.r.t. the vertex (0, 0.1) is the track's D0 + 0.1 px / pt.
    const std::vector<int32_t> codes = kinked(c.rho2, c.d0 + 0.1f * std::cos(0.13f), c.hits);
    // The CT track's hits read back from the jet chamber's banks with the
    // chamber's errors, so a track passed over is not passed over for want
    // of readable hits.
    {
      const int n = static_cast<int>(codes.size());
      std::vector<float> xyz(3 * n), err(9 * n);
      int iok = 0;
      CTGETH(n, codes.data(), 2, xyz.data(), err.data(), iok);
      ASSERT_EQ(iok, 1) << c.what << out;
      const int lth = LQ(ctts(1) - 1);
      int fine = 0;  // within 0.05 cm in r-phi
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(xyz[3 * i + k], Q(LQ(lth - 1 - k) + 1 + i)) << i;
        const float exy = err[9 * i] + err[9 * i + 4];
        ASSERT_GT(exy, 1e-6f) << i;
        if (exy < 0.0025f) ++fine;
        ASSERT_GT(err[9 * i + 8], 0) << i;
      }
      ASSERT_GE(fine, 50) << c.what;
      out.clear();
    }
    CXTK();
    EXPECT_EQ(out.find("CJF"), std::string::npos) << out;
    std::vector<int> types;
    for (const auto& [type, l] : vertices())
      if (type > 300) types.push_back(type);
    if (!c.found) {
      EXPECT_TRUE(types.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(types, (std::vector<int>{301, 302})) << c.what << out;
    const auto vx = vertices();
    const int lp = vx[1].second, ld = vx[2].second;
    EXPECT_EQ(IQ(lp + 3), -1);
    EXPECT_EQ(IQ(ld + 3), 1);
    const int la = LQ(lp - 2), lb = LQ(ld - 2);
    ASSERT_GT(la, 0) << out;
    ASSERT_GT(lb, 0);
    // The kink lies between hits 30 and 31, about 50 cm out.
    EXPECT_NEAR(std::hypot(Q(la + 41), Q(la + 42)), 49.5, 2.0);
    EXPECT_EQ(IQ(la + 4) + IQ(lb + 4), 60);
    EXPECT_NEAR(Q(la + 38), 0.00015 * 4.35 / 0.00033 * std::sqrt(1.01), 0.2);
  }
}

// The track momentum (CTTS word 38) against 0.5 GeV and the radius of the
// first hit after the kink (about 50 cm) against CXTKPAR value 2.
TEST_F(KinkSearch, MomentumAndKinkRadiusCuts) {
  struct Case {
    float p, rmax;
    bool found;
  } const cases[] = {{0.5f, 120, true}, {0.49f, 120, false}, {-1, 52, true}, {-1, 48, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " " << c.rmax);
    xtavo_test::new_event();
    primary();
    kinked(0.0004, 0.5f + 0.1f * std::cos(0.13f), 60);
    if (c.p > 0) Q(ctts(1) + 38) = c.p;
    const float kept = Q(cx::cxc() + cx::cTkpar + 1);
    Q(cx::cxc() + cx::cTkpar + 1) = c.rmax;
    CXTK();
    Q(cx::cxc() + cx::cTkpar + 1) = kept;
    int kinks = 0;
    for (const auto& [type, l] : vertices()) kinks += type > 300;
    EXPECT_EQ(kinks, c.found ? 2 : 0);
  }
}

// The CV help of the parent: a CV axial track on the parent's circle inside
// the jet chamber joins the parent's fit, its hits counted with the
// parent's; one off in azimuth, attached to a CT track or far from the beam
// is left alone.
TEST_F(KinkSearch, VertexChamberTrackJoinsTheParent) {
  struct Case {
    const char* what;
    float dphi, d0;
    int attached;
    int added;
  } cases[] = {
      {"on the parent", 0.0f, 0.0f, 0, 12},
      {"0.1 off in azimuth", 0.1f, 0.0f, 0, 0},
      {"attached to the CT track", 0.0f, 0.0f, 1, 0},
      {"1.5 cm from the beam", 0.0f, 1.5f, 0, 0},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    primary();
    kinked(0.0004, 0.5f + 0.1f * std::cos(0.13f), 60);
    IQ(ctts(1) + 2) = c.attached;
    // The CV track: its hits on the parent's circle at 4 to 15 cm.
    const double rho = 0.00033, phi = 0.13;
    const int cd = RCLINK.I(lk::kCD);
    const int cv = book(cd, 1, "CV  ", 3, 3);
    RCLINK.I(lk::kCV) = cv;
    const int head = book(cv, 2, "CVTH", 3, 3);
    IQ(head + 2) = 1;
    const int list = book(head, 2, "CVTL", 1, 1);
    IQ(list + 1) = 1;
    const int lt = book(list, 1, "CVTS", 6, 33, {.iod = 3});
    const int nh = 12;
    IQ(lt + 5) = nh;
    const float hel[5] = {static_cast<float>(rho), static_cast<float>(phi + c.dphi), -0.0992f + c.d0, 0.1f, 0.0f};
    for (int k = 0; k < 5; ++k) Q(lt + 11 + k) = hel[k];
    const int diag[5] = {0, 2, 5, 9, 14};
    const float var[5] = {1e-8f, 1e-4f, 1.0f, 1e-4f, 1.0f};
    for (int k = 0; k < 5; ++k) Q(lt + 16 + diag[k]) = var[k];
    book(lt, 1, "CVHL", nh, 0);
    auto track = [] { return lq(lq(lq(lq(RCLINK.I(lk::kCD), 1), 2), 2), 1); };
    for (int i = 1; i <= nh; ++i) {
      const double a = 2 * rho * (i + 3), along = std::sin(a) / (2 * rho), left = (1 - std::cos(a)) / (2 * rho);
      const double off = i % 2 ? 0.003 : -0.003;  // across the track
      const int lh = book(lq(track(), 1), i, "CVHT", 0, 23, {.iod = 3});
      Q(lh + 6) = static_cast<float>(along * std::cos(phi) - (left + off) * std::sin(phi));
      Q(lh + 7) = static_cast<float>(0.1 + along * std::sin(phi) + (left + off) * std::cos(phi));
      Q(lh + 8) = static_cast<float>(0.1 * (i + 3));
      Q(lh + 9) = 4e-5f, Q(lh + 10) = 0, Q(lh + 11) = 4e-5f;
    }
    out.clear();
    CXTK();
    const auto vx = vertices();
    ASSERT_EQ(vx.size(), 3u) << c.what << out;
    const int la = LQ(vx[1].second - 2), lb = LQ(vx[2].second - 2);
    ASSERT_GT(la, 0) << c.what;
    EXPECT_EQ(IQ(la + 4) + IQ(lb + 4), 60 + c.added) << c.what;
    EXPECT_EQ(IQ(la + 5), c.added) << c.what;
    // The kink stays where it was.
    EXPECT_NEAR(std::hypot(Q(la + 41), Q(la + 42)), 49.5, 2.0) << c.what;
  }
}

}  // namespace
