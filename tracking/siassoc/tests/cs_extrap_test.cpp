// The extrapolation of hand-made fits to the barrel cylinders and the wafer
// planes of the test geometry, checked against the helix itself: where it
// crosses, the errors carried there, the wafer edge distances, and the
// plane services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

constexpr int kDiag[5] = {0, 2, 5, 9, 14};

// A point of the helix (d0 = 0, z0 = 0) at arc length s from the origin.
void helix_point(const float* h, double s, double* x) {
  const double k2 = 2.0 * h[0], p = h[1];
  x[0] = (std::sin(p + k2 * s) - std::sin(p)) / k2;
  x[1] = (std::cos(p) - std::cos(p + k2 * s)) / k2;
  x[2] = h[4] + s * h[3];
}

// Arc length where the helix reaches radius r, by bisection.
double arc_to_radius(const float* h, double r) {
  double a = 0, b = 3 * r;
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (a + b);
    double x[3];
    helix_point(h, m, x);
    (std::hypot(x[0], x[1]) < r ? a : b) = m;
  }
  return 0.5 * (a + b);
}

// Distance of a point from the helix, by search along the arc.
double distance_to_helix(const float* h, const float* p) {
  auto d = [&](double s) {
    double x[3];
    helix_point(h, s, x);
    return std::hypot(x[0] - p[0], x[1] - p[1], x[2] - p[2]);
  };
  double a = 0, b = 30;
  for (int i = 0; i < 300; ++i) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    (d(m1) < d(m2) ? b : a) = (d(m1) < d(m2) ? m2 : m1);
  }
  return d(0.5 * (a + b));
}

class CsExtrap : public xtavo_test::CsSummaryTest {
 protected:
  void SetUp() override {
    CsSummaryTest::SetUp();
    ct_constants();
    CSMATE();
  }
  // Track t with one first fit (fit code, CV axial hits) of the given helix;
  // both covariances the same diagonal.
  static int track(int t, const float* h, int code = 0, int axial = 0, int reject = 0) {
    int32_t& cs = RCLINK.I(lk::kCS);
    IQ(cs + 1) = std::max(IQ(cs + 1), t);
    int32_t& ct = CSLINC.I(cslk::kCsct);
    ct = 0;
    MZBOOK(ixevent(), ct, cs, -3, "CSCT", 4, 3, 25, CSZBIO.I(cszb::kCsct), 0);
    IQ(ct + 1) = t, IQ(ct + 9) = -1, IQ(ct + 10) = reject;
    int32_t l = 0;
    MZBOOK(ixevent(), l, ct, -1, "CSCF", 20, 20, 98, CSZBIO.I(cszb::kCscf), 0);
    IQ(l + 3) = code, IQ(l + 5) = axial;
    for (int k = 0; k < 5; ++k) Q(l + 11 + k) = h[k];
    Q(l + 38) = 2.0f;
    const float var[5] = {1e-8f, 1e-6f, 1e-4f, 1e-6f, 1e-2f};
    for (int k = 0; k < 5; ++k) Q(l + 16 + kDiag[k]) = Q(l + 55 + kDiag[k]) = var[k];
    ct = 0;
    return l;
  }
  static std::vector<int> records(int fit, bool wafers) {
    std::vector<int> v;
    for (int x : zebra::bank::chain(link(fit, 7)))
      if ((iword(x, 1) > 0) == wafers) v.push_back(x);
    return v;
  }
  static int cylinder(int fit, int b) {
    for (int x : records(fit, false))
      if (iword(x, 1) == -b) return x;
    return 0;
  }
};

TEST_F(CsExtrap, CylinderCrossingAndItsErrors) {
  const float phi = float(g.azimuth(1, 0));
  const float h[5] = {0.01f, phi, 0, 0.3f, 0};   // a 50 cm radius of curvature
  struct Case {
    int code, axial;   // axial: CV axial hits + 100 x stereo hits
    bool any, inner;   // material added at all; the CV layers too
  } cases[] = {{0, 0, true, true},    {0, 3, true, false}, {0, 10, true, false}, {0, 300, true, true},
               {256 + 16, 0, false, false}, {16, 0, true, true}};
  for (const Case& c : cases) {
    CSZEBR();
    const int fit = track(1, h, c.code, c.axial);
    CSXTPB();
    for (int b = 1; b <= 2; ++b) {
      const int x = cylinder(fit, b);
      ASSERT_NE(x, 0) << c.code << " barrel " << b;
      const double r = g.radius[b - 1], s = arc_to_radius(h, r);
      double want[3];
      helix_point(h, s, want);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(Q(x + 4 + k), want[k], 2e-4) << b << " coordinate " << k;
      EXPECT_NEAR(Q(x + 7), r, 1e-4);
      EXPECT_NEAR(Q(x + 8), std::atan2(want[1], want[0]), 1e-5);
      const float pn = std::hypot(Q(x + 9), Q(x + 10), Q(x + 11));
      EXPECT_NEAR(pn, 2.0f, 1e-4) << "the fit's momentum along the direction";
      // The moved covariance, then the layers in front of the barrel.
      float m[5], cov[15], cov0[15];
      for (int k = 0; k < 15; ++k) cov0[k] = Q(fit + 55 + k);
      QWMOVE(h[0], h[1], h[2], h[3], h[4], cov0, Q(x + 4), Q(x + 5), Q(x + 6), 1, m[0], m[1], m[2], m[3], m[4], cov);
      const float pure = cov[5];
      if (c.any) {
        const int mode = c.code & 16 ? 1 : 0;
        auto layer = [&](float rl, float x0) {
          CSPIPE(h, 0.1396f, CTOCR.R(ctocr::kField), rl - float(r), x0, cov, mode);
        };
        if (c.inner)
          for (auto [t, rr] : {std::pair{9, 17}, {1, 11}, {10, 18}, {2, 12}}) layer(CSRADX.R(rr), CSRADX.R(t));
        layer(CSRADX.R(14), CSRADX.R(6));
        layer(CSRADX.R(16), CSRADX.R(8));
        if (b == 1) layer(float(g.radius[1]), CSRADX.R(5));
      }
      EXPECT_FLOAT_EQ(Q(x + 12), cov[5]) << c.code << " barrel " << b;
      EXPECT_FLOAT_EQ(Q(x + 13), cov[2]);
      EXPECT_FLOAT_EQ(Q(x + 14), cov[4]);
      EXPECT_FLOAT_EQ(Q(x + 15), cov[14]);
      EXPECT_FLOAT_EQ(Q(x + 16), cov[9]);
      EXPECT_FLOAT_EQ(Q(x + 17), cov[13]);
      if (c.any && b == 1) {
        EXPECT_GT(Q(x + 12), pure) << "scattering in front of barrel 1";
      }
      if (!c.any) {
        EXPECT_FLOAT_EQ(Q(x + 12), pure);
      }
    }
  }
}

TEST_F(CsExtrap, CylinderAcceptanceAndSelection) {
  // The last wafer edge is at z = 9; the default tolerance is 2 cm.
  const float phi = float(g.azimuth(1, 0));
  struct Case {
    float z;
    int reject;
    bool kept;
  } cases[] = {{10.9f, 0, true}, {11.1f, 0, false}, {-10.9f, 0, true}, {-11.1f, 0, false}, {1.0f, 7, false}};
  for (const Case& c : cases) {
    CSZEBR();
    const float tanl = c.z / float(arc_to_radius(std::array<float, 5>{1e-4f, phi, 0, 0, 0}.data(), 6.0));
    const float h[5] = {1e-4f, phi, 0, tanl, 0};
    const int fit = track(1, h, 0, 0, c.reject);
    CSXTPB();
    EXPECT_EQ(cylinder(fit, 1) != 0, c.kept) << c.z << " " << c.reject;
  }
  // A tolerance in z errors below the 2 cm: one z error at the crossing.
  auto crossing = [&](float z) {
    CSZEBR();
    const float tanl = z / float(arc_to_radius(std::array<float, 5>{1e-4f, phi, 0, 0, 0}.data(), 6.0));
    const float h[5] = {1e-4f, phi, 0, tanl, 0};
    const int fit = track(1, h);
    CSXTPB();
    return cylinder(fit, 1);
  };
  const int x = crossing(9.5f);
  ASSERT_NE(x, 0);
  const float sz = std::sqrt(Q(x + 15));
  ASSERT_LT(sz, 1.0f);
  csff_r(csff::kExtrap, 4) = 1.0f / sz;
  EXPECT_NE(crossing(9.0f + 0.9f), 0) << "0.9 cm beyond the last edge, z error " << sz;
  EXPECT_EQ(crossing(9.0f + 1.1f), 0) << "1.1 cm beyond";
  csff_r(csff::kExtrap, 4) = 0;
  // The local error transport keeps the helix and gives the same variances
  // of the position along the cylinder.
  CSZEBR();
  const float h[5] = {1e-4f, phi, 0, 0.1f, 0};
  int fit = track(1, h);
  CSXTPB();
  const float moved = Q(cylinder(fit, 1) + 12);
  CSZEBR();
  fit = track(1, h);
  csff_i(csff::kFlags, 10) = 1;
  CSXTPB();
  ASSERT_NE(cylinder(fit, 1), 0);
  EXPECT_NEAR(Q(cylinder(fit, 1) + 12), moved, 0.05f * moved);
}

TEST_F(CsExtrap, WaferCrossingsOnHelixAndPlane) {
  const float phi = float(g.azimuth(1, 0));
  const float h[5] = {0.01f, phi + 0.05f, 0, 0.2f, 0};
  const int fit = track(1, h);
  CSXTRP();
  const std::vector<int> w = records(fit, true);
  ASSERT_FALSE(w.empty());
  int inside = 0;
  for (int x : w) {
    float c[12];
    int ierr = 0;
    SIDTOX(iword(x, 2), iword(x, 3), c, ierr);
    ASSERT_EQ(ierr, 0);
    // The plane through the wafer's centre spanned by its diagonals.
    const double u[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]}, v[3] = {c[9] - c[6], c[10] - c[7], c[11] - c[8]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double off = 0;
    for (int k = 0; k < 3; ++k) off += (Q(x + 4 + k) - 0.5 * (c[k] + c[3 + k])) * n[k] / nn;
    EXPECT_LT(std::fabs(off), 1e-4) << "on the plane, ladder " << iword(x, 2) << " wafer " << iword(x, 3);
    EXPECT_LT(distance_to_helix(h, &Q(x + 4)), 1e-4) << "on the helix";
    // Neighbouring wafers within the tolerances get banks too; the wafers
    // crossed have negative distances, and the full-length ladder's
    // outer-edge distance is its z distance.
    const bool crossed = Q(x + 18) < 0 && Q(x + 19) < 0;
    inside += crossed;
    if (crossed) {
      EXPECT_LT(Q(x + 26), 0);
    }
    EXPECT_LE(Q(x + 26), Q(x + 19)) << "the ladder holds the wafer";
    EXPECT_FLOAT_EQ(Q(x + 27), Q(x + 26));
    EXPECT_LT(Q(x + 18), 1.0f) << "within the r-phi tolerance";
    const int cyl = cylinder(fit, iword(x, 1));
    for (int k = 12; k <= 17; ++k) EXPECT_EQ(Q(x + k), Q(cyl + k)) << k;
    // The local point lies in the wafer plane (local y 0).
    EXPECT_NEAR(Q(x + 21), 0.0f, 1e-4);
  }
  EXPECT_EQ(inside, 2) << "one wafer in each view of barrel 1 (barrel 2 has no ladder there)";
}

TEST_F(CsExtrap, WaferEdgesAndIterationLimit) {
  // Tracks passing beside the wafer of ladder 1 in r-phi: 6 tan(d) from its
  // centre line, the edge 1 cm from it.
  const double phi = g.azimuth(1, 0);
  struct Case {
    double beside;   // cm beyond the edge
    bool bank;
  } cases[] = {{0.5, true}, {1.5, false}};
  for (const Case& c : cases) {
    CSZEBR();
    const float d = float(std::atan((1.0 + c.beside) / 6.0));
    const float h[5] = {1e-5f, float(phi) + d, 0, 0.05f, 0};
    const int fit = track(1, h);
    CSXTRP();
    int found = 0;
    for (int x : records(fit, true))
      if (iword(x, 2) == 1) found = x;
    EXPECT_EQ(found != 0, c.bank) << c.beside;
    if (found) {
      EXPECT_NEAR(Q(found + 18), c.beside * std::cos(d), 2e-3);
    }
  }
  // Without the edge cut only the ladders within 30 degrees of the crossing
  // are tried: a track 29 degrees from ladder 5 (barrel 2, at 0 degrees) is
  // 31 degrees from ladder 6.
  {
    CSZEBR();
    const float w1 = csff_r(csff::kExtrap, 1);
    csff_r(csff::kExtrap, 1) = 0;
    const float h29[5] = {1e-5f, float(g.azimuth(2, 0) + 29 * std::atan(1.0) / 45), 0, 0.05f, 0};
    const int fit = track(1, h29);
    CSXTRP();
    std::vector<int> ladders;
    for (int x : records(fit, true))
      if (iword(x, 1) == 2) ladders.push_back(iword(x, 2));
    EXPECT_GE(std::count(ladders.begin(), ladders.end(), 5), 1) << "ladder 5";
    EXPECT_EQ(std::count(ladders.begin(), ladders.end(), 6), 0) << "ladder 6";
    csff_r(csff::kExtrap, 1) = w1;
  }
  // No settling within the cut-off: message 35, no wafer bank.
  CSZEBR();
  const float h[5] = {0.01f, float(phi), 0, 0.1f, 0};
  const int fit = track(1, h);
  csff_r(csff::kExtrap, 5) = 0;
  CSXTRP();
  EXPECT_TRUE(records(fit, true).empty());
  EXPECT_TRUE(printed("Too many iterations needed for track  1")) << out;
}

TEST_F(CsExtrap, PlaneServices) {
  // A wafer in the plane x = 6: corners 1 and 2 opposite, 3 and 4 opposite.
  const float c[12] = {6, -1, -3, 6, 1, 3, 6, 1, -3, 6, -1, 3};
  const float p[3] = {0, 0, 0}, dir[3] = {2, 1, 0.5f};
  float x[3];
  EXPECT_TRUE(CSPLAN(p, dir, c, x));
  EXPECT_FLOAT_EQ(x[0], 6);
  EXPECT_FLOAT_EQ(x[1], 3);
  EXPECT_FLOAT_EQ(x[2], 1.5f);
  // Parallel to the plane: no crossing, no NaN.
  const float along[3] = {0, 1, 1};
  EXPECT_FALSE(CSPLAN(p, along, c, x));
  for (float v : x) EXPECT_TRUE(std::isfinite(v));
  float dist = 0;
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, cc[3] = {0, 0, 1}, q[3] = {1, 1, 1};
  CSPPLA(a, b, cc, q, dist);
  EXPECT_NEAR(std::fabs(dist), 2 / std::sqrt(3.0f), 1e-6);
  const float o[3] = {0, 0, 0};
  CSPPLA(a, b, cc, o, dist);
  EXPECT_NEAR(dist, 1 / std::sqrt(3.0f), 1e-6) << "the sign: the origin on the side of A - P along N";
  const float l1[3] = {0, 0, 0}, l2[3] = {1, 1, 1}, l3[3] = {2, 2, 2};
  CSPPLA(l1, l2, l3, q, dist);
  EXPECT_EQ(dist, 99999.0f);
  EXPECT_TRUE(printed("XN=0; AB,AC=   -1.000   -1.000   -1.000     -2.000   -2.000   -2.000")) << out;
}

}  // namespace

namespace {

TEST_F(CsExtrap, OnlyTheDstLadderWhenReadBack) {
  // Track 1 stored with an r-phi hit on ladder 1, wafer 2 of barrel 1;
  // track 2 not stored at all.
  const float phi = float(g.azimuth(1, 0));
  const float h[5] = {0.001f, phi, 0, 0.05f, 0};
  const int f1 = track(1, h);
  const int f2 = track(2, h);
  int32_t& qg = RCLINK.I(lk::kQG);
  int32_t top = 0;
  MZBOOK(ixevent(), qg, top, 2, "QG  ", 2, 2, 1, 2, 0);
  const int gnrl = xtavo_test::SiGeometry::bank(qg, 1, "GNRL", 3, 1, ixevent());
  const int q = xtavo_test::SiGeometry::bank(gnrl, 1, "QGCS", 0, 6, ixevent());
  const int32_t words[6] = {1, 3, 0, 1, 1000 + 200 + 4, 0};
  for (int k = 0; k < 6; ++k) IQ(q + 1 + k) = words[k];
  csff_i(csff::kPatrec, 1) = 5;
  CSXTRP();
  EXPECT_NE(cylinder(f1, 1), 0);
  EXPECT_TRUE(records(f2, false).empty()) << "no stored ladder, no extrapolation";
  const std::vector<int> w = records(f1, true);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(iword(w[0], 2), 1);
  EXPECT_EQ(iword(w[0], 3), 2);
  csff_i(csff::kPatrec, 1) = 4;
  RCLINK.I(lk::kQG) = 0;
}

}  // namespace
