// Circle geometry and the transport, conversion and combination of track
// records, against closed forms of circles and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/op/op_fit.hpp"

namespace {


// The record of the circle of centre (cx, cy), radius r at azimuth a about
// the centre, running counter-clockwise (ccw) or clockwise.
struct Circle {
  double cx, cy, r;
  bool ccw;
  void at(double a, float* par) const {
    par[0] = static_cast<float>(cx + r * std::cos(a));
    par[1] = static_cast<float>(cy + r * std::sin(a));
    par[2] = static_cast<float>(ccw ? -std::sin(a) : std::sin(a));
    par[3] = static_cast<float>(ccw ? std::cos(a) : -std::cos(a));
    par[4] = static_cast<float>((ccw ? 1 : -1) / (2 * r));
  }
  double px(double a) const { return cx + r * std::cos(a); }
  double py(double a) const { return cy + r * std::sin(a); }
};

TEST(CjCircle, DistanceAndDirectionAtTheClosestPoint) {
  struct Case {
    Circle c;
    double a, off;  // azimuth of the probe and its radial offset
    int code;
  } cases[] = {
      {{0, 0, 100, true}, 0.0, 0, 0},       // the reference point itself
      {{0, 0, 100, true}, 0.7, 0, 0},       // on the circle
      {{10, -20, 100, true}, 0.4, 1.5, 0},  // outside: to the right
      {{10, -20, 100, true}, -0.4, -1.2, 0},
      {{10, -20, 100, false}, 1.0, 3.0, 0},  // clockwise: outside is to the left
      {{0, 0, 100, true}, 2.0, 6.0, 1},      // |K F| between 0.02 and 0.1
      {{0, 0, 100, false}, -2.0, -7.0, 1},
      {{0, 0, 100, true}, 1.0, 30.0, 8},     // too far
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.a << " off " << c.off << " ccw " << c.c.ccw);
    float par[5], dir[2] = {7, 7}, d = 0;
    c.c.at(0.0, par);
    const float x = static_cast<float>(c.c.cx + (c.c.r + c.off) * std::cos(c.a));
    const float y = static_cast<float>(c.c.cy + (c.c.r + c.off) * std::sin(c.a));
    int code = -1;
    OPSCLS(x, y, par, d, dir, code);
    EXPECT_EQ(code, c.code);
    if (c.code == 8) {
      EXPECT_EQ(dir[0], 7);
      float out[5] = {1, 1, 1, 1, 1};
      OPSREF(x, y, par, out, code);
      EXPECT_EQ(code, 8);
      for (float v : out) EXPECT_EQ(v, 0);
      continue;
    }
    const double right = c.c.ccw ? c.off : -c.off;  // distance to the right of the motion
    EXPECT_NEAR(d, right, 1e-4 + 1e-5 * std::fabs(right));
    const double tx = c.c.ccw ? -std::sin(c.a) : std::sin(c.a), ty = c.c.ccw ? std::cos(c.a) : -std::cos(c.a);
    EXPECT_NEAR(dir[0], tx, 1e-5);
    EXPECT_NEAR(dir[1], ty, 1e-5);
    float ref[5];
    OPSREF(x, y, par, ref, code);
    EXPECT_EQ(code, c.code);
    EXPECT_NEAR(ref[0], c.c.px(c.a), 2e-4);
    EXPECT_NEAR(ref[1], c.c.py(c.a), 2e-4);
    EXPECT_EQ(ref[4], par[4]);
  }
}

TEST(CjCircle, ArcLengthsAlongTheDirection) {
  const Circle cs[] = {{5, -3, 40, true}, {-50, 80, 120, false}};
  for (const auto& c : cs) {
    float par[5];
    c.at(0.3, par);
    const double sgn = c.ccw ? 1 : -1;
    for (double da : {0.0, 0.001, 0.4, -0.9, 2.5, -3.0}) {
      float s = 0;
      int code = -1;
      const double a = 0.3 + sgn * da;
      OPAREF(static_cast<float>(c.px(a)), static_cast<float>(c.py(a)), par, s, code);
      EXPECT_EQ(code, 0);
      EXPECT_NEAR(s, c.r * da, 1e-4 * c.r) << da;
    }
    // The point opposite: half a turn, either way.
    float s;
    int code;
    OPAREF(static_cast<float>(c.px(0.3 + fortran::pi<double>)), static_cast<float>(c.py(0.3 + fortran::pi<double>)), par, s, code);
    EXPECT_NEAR(std::fabs(s), fortran::pi<double> * c.r, 1e-3 * c.r);
  }
  // A straight line: the distance along the direction, negative behind.
  const float line[5] = {1, 2, 0.6f, 0.8f, 0};
  float s;
  int code;
  OPAREF(1 - 6, 2 - 8, line, s, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(s, -10, 1e-5);
  OPAREF(1 + 3 + 0.8f, 2 + 4 - 0.6f, line, s, code);
  EXPECT_NEAR(s, 5, 1e-5);
}

TEST(CjCircle, ArcLengthsOfAListInEitherOrderAndOverMoreThanATurn) {
  const Circle c{30, 40, 50, true};
  float par[5];
  c.at(-0.2, par);
  const int n = 40;
  std::vector<float> x(n), y(n), s(n, -1);
  std::vector<int32_t> use(n, 1);
  for (int i = 0; i < n; ++i) {
    const double a = -0.2 + 0.03 * i;
    x[i] = static_cast<float>(c.px(a));
    y[i] = static_cast<float>(c.py(a));
  }
  use[7] = 0;
  int code = -1;
  ZELMEN(x.data(), y.data(), n, use.data(), par, s.data(), code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s[7], kOpNoValue);
  for (int i = 0; i < n; ++i) {
    if (i != 7) {
      EXPECT_NEAR(s[i], c.r * 0.03 * i, 1e-3) << i;
    }
  }
  // Listed from the far end: the same arc lengths.
  std::vector<float> xr(x.rbegin(), x.rend()), yr(y.rbegin(), y.rend()), sr(n);
  std::vector<int32_t> ur(use.rbegin(), use.rend());
  ZELMEN(xr.data(), yr.data(), n, ur.data(), par, sr.data(), code);
  EXPECT_EQ(code, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sr[n - 1 - i], s[i], 1e-3);

  // A loop of one and a half turns: increasing beyond 2 pi R and code 4.
  const int m = 60;
  std::vector<float> lx(m), ly(m), ls(m);
  std::vector<int32_t> lu(m, 1);
  for (int i = 0; i < m; ++i) {
    const double a = -0.2 + 1.5 * 2 * fortran::pi<double> * i / (m - 1);
    lx[i] = static_cast<float>(c.px(a));
    ly[i] = static_cast<float>(c.py(a));
  }
  ZELMEN(lx.data(), ly.data(), m, lu.data(), par, ls.data(), code);
  EXPECT_EQ(code, 4);
  EXPECT_NEAR(ls[m - 1], 3 * fortran::pi<double> * c.r, 1e-2);
  for (int i = 1; i < m; ++i) EXPECT_GT(ls[i], ls[i - 1]);

  // One used point: 8.
  std::vector<int32_t> one(n, 0);
  one[5] = 1;
  ZELMEN(x.data(), y.data(), n, one.data(), par, s.data(), code);
  EXPECT_EQ(code, 8);
}

TEST(CjCircle, CrossingsWithCirclesAboutTheOrigin) {
  struct Case {
    Circle c;
    double a, rcut;
    int ncross;
  } cases[] = {
      {{0, 50, 50, true}, -fortran::pi<double> / 2, 30, 2},   // starts at the origin
      {{0, 50, 50, false}, -fortran::pi<double> / 2, 30, 2},
      {{0, 50, 50, true}, -fortran::pi<double> / 2, 120, 0},  // larger than the diameter
      {{60, 20, 45, true}, 0.5, 70, 2},       // starts outside the cut circle
      {{60, 20, 45, false}, 2.5, 40, 2},
      {{300, 0, 50, true}, 0.0, 100, 0},      // far away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R " << c.rcut << " ccw " << c.c.ccw);
    float par[5], xy[4] = {0, 0, 0, 0};
    c.c.at(c.a, par);
    int nc = -1, code = -1;
    OPRCUT(static_cast<float>(c.rcut), par, nc, xy, code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(nc, c.ncross);
    if (nc == 0) continue;
    // Closed form: the two intersections of the circles.
    const double d = std::hypot(c.c.cx, c.c.cy);
    const double l = (c.rcut * c.rcut - c.c.r * c.c.r + d * d) / (2 * d);
    const double h = std::sqrt(c.rcut * c.rcut - l * l);
    const double ex = c.c.cx / d, ey = c.c.cy / d;
    const double p[2][2] = {{l * ex - h * ey, l * ey + h * ex}, {l * ex + h * ey, l * ey - h * ex}};
    // Arc lengths from the reference point decide which comes first.
    float s[2];
    for (int j = 0; j < 2; ++j) {
      int ac;
      OPAREF(xy[2 * j], xy[2 * j + 1], par, s[j], ac);
      EXPECT_NEAR(std::hypot(xy[2 * j], xy[2 * j + 1]), c.rcut, 1e-3);
      const double m = std::min(std::hypot(xy[2 * j] - p[0][0], xy[2 * j + 1] - p[0][1]),
                                std::hypot(xy[2 * j] - p[1][0], xy[2 * j + 1] - p[1][1]));
      EXPECT_LT(m, 1e-3);
    }
    EXPECT_GT(std::hypot(xy[0] - xy[2], xy[1] - xy[3]), 1.0);
    const double e = std::hypot(par[0], par[1]) - c.rcut;
    if (e <= 0) {
      // From inside: the crossing ahead first, the one behind second.
      EXPECT_GT(s[0], 0);
      EXPECT_LT(s[1], 0);
    }
  }
}

// Closed-form crossings of the segment P1 P2 with a circle: parameters t.
std::vector<double> segment_hits(const Circle& c, const float* p1, const float* p2) {
  const double dx = p2[0] - p1[0], dy = p2[1] - p1[1], fx = p1[0] - c.cx, fy = p1[1] - c.cy;
  const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), cc = fx * fx + fy * fy - c.r * c.r;
  const double disc = b * b - 4 * a * cc;
  std::vector<double> t;
  if (disc < 0) return t;
  for (double r : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)})
    if (r >= 0 && r <= 1) t.push_back(r);
  return t;
}

TEST(CjCircle, CrossingsWithSegments) {
  struct Case {
    Circle c;
    float p1[2], p2[2];
    int ncross;
  } cases[] = {
      {{0, 0, 50, true}, {10, 0}, {80, 5}, 1},     // inside to outside
      {{0, 0, 50, false}, {90, 30}, {-5, 3}, 1},   // outside to inside
      {{0, 0, 50, true}, {-80, 10}, {80, 20}, 2},  // through
      {{0, 0, 50, false}, {70, -60}, {-70, 45}, 2},
      {{0, 0, 50, true}, {-80, 60}, {80, 60}, 0},  // passes by
      {{0, 0, 50, true}, {-10, 0}, {10, 5}, 0},    // inside
      {{200, 0, 200, true}, {1, -30}, {1, 30}, 2}, // a large circle, short segment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "P1 " << c.p1[0] << "," << c.p1[1] << " ccw " << c.c.ccw);
    float par[5];
    c.c.at(1.0, par);
    const auto t = segment_hits(c.c, c.p1, c.p2);
    ASSERT_EQ(static_cast<int>(t.size()), c.ncross);
    float xy[4] = {5, 5, 5, 5};
    int nc = -1, code = -1;
    OPSWIN(c.p1, c.p2, par, 1, nc, xy, code);
    EXPECT_EQ(nc, c.ncross);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(xy[0], 5);
    OPSWIN(c.p1, c.p2, par, 2, nc, xy, code);
    EXPECT_EQ(nc, c.ncross);
    if (nc == 0) {
      EXPECT_EQ(code, 1);
      continue;
    }
    EXPECT_EQ(code, 0);
    for (int j = 0; j < nc; ++j) {
      EXPECT_NEAR(xy[2 * j], c.p1[0] + t[j] * (c.p2[0] - c.p1[0]), 2e-3);
      EXPECT_NEAR(xy[2 * j + 1], c.p1[1] + t[j] * (c.p2[1] - c.p1[1]), 2e-3);
    }
    if (nc == 1) {
      EXPECT_EQ(xy[2], kOpNoValue);
      EXPECT_EQ(xy[3], kOpNoValue);
    }
  }
}

const float* dp0() {
  static const float zero[3] = {0, 0, 0};
  return zero;
}

// The (i, j) element of each word of the packed 3x3 matrices.
constexpr int kRow[6] = {0, 1, 0, 2, 1, 0}, kCol[6] = {0, 1, 1, 2, 2, 2};

// A full description of a track piece.
struct Piece {
  float par[5], zpar[3], err[6], zerr[3];
};

Piece piece(const Circle& c, double a) {
  Piece p;
  c.at(a, p.par);
  const double lam = 0.4;
  p.zpar[0] = 12.5f;
  p.zpar[1] = static_cast<float>(std::cos(lam));
  p.zpar[2] = static_cast<float>(std::sin(lam));
  const float e[6] = {4e-4f, 2e-5f, 1e-6f, 3e-9f, 4e-8f, -2e-7f};
  const float ze[3] = {0.25f, 1e-3f, -2e-3f};
  std::copy(e, e + 6, p.err);
  std::copy(ze, ze + 3, p.zerr);
  return p;
}

TEST(CjTransport, ReverseTwiceAndHelixRoundTrips) {
  Piece p = piece({40, -70, 300, true}, 0.9), q = p;
  OPTFLI(q.par, q.zpar, q.err, q.zerr);
  EXPECT_EQ(q.par[2], -p.par[2]);
  EXPECT_EQ(q.par[4], -p.par[4]);
  EXPECT_EQ(q.err[2], -p.err[2]);
  EXPECT_EQ(q.err[0], p.err[0]);
  OPTFLI(q.par, q.zpar, q.err, q.zerr);
  EXPECT_TRUE(std::equal(p.par, p.par + 5, q.par));
  EXPECT_TRUE(std::equal(p.zpar, p.zpar + 3, q.zpar));
  EXPECT_TRUE(std::equal(p.err, p.err + 6, q.err));
  EXPECT_TRUE(std::equal(p.zerr, p.zerr + 3, q.zerr));

  // Helix to records and back, for both signs of phi and D0.
  for (const float phi0 : {0.3f, 4.5f}) {
    const float helix[5] = {-0.0021f, phi0, -3.5f, 0.7f, -8.0f};
    float hcov[15];
    for (int k = 0; k < 15; ++k) hcov[k] = 1e-4f * (k + 1);
    Piece r;
    OPFORI(helix, hcov, r.par, r.zpar, r.err, r.zerr);
    float h2[5], c2[15];
    int code = 0;
    OPTORI(r.par, r.zpar, r.err, r.zerr, h2, c2, code);
    EXPECT_EQ(code, 0);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(h2[k], helix[k], 1e-5) << k;
    for (int k : {1, 2, 3, 4, 5, 6, 10, 14, 15}) EXPECT_FLOAT_EQ(c2[k - 1], hcov[k - 1]) << k;
    for (int k : {7, 8, 9, 11, 12, 13}) EXPECT_EQ(c2[k - 1], 0) << k;
  }
  // Not at the point of closest approach: 8, nothing written.
  float h[5] = {9, 9, 9, 9, 9}, hc[15];
  int code = 0;
  OPTORI(p.par, p.zpar, p.err, p.zerr, h, hc, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(h[0], 9);
}

TEST(CjTransport, ClosestApproachAndHelixFromAMeasuredPiece) {
  // A circle 4 cm from the origin at its closest point.
  const Circle c{0, 104, 100, true};
  for (bool toward : {false, true}) {
    SCOPED_TRACE(toward);
    Piece p = piece(c, -fortran::pi<double> / 2 + 0.6);  // measured 60 cm along from the closest point
    // The error record of points lying ahead of (or behind) the reference.
    p.err[2] = toward ? -1e-6f : 1e-6f;
    if (toward) OPTFLI(p.par, p.zpar, p.err, p.zerr);
    Piece o;
    float s = 0;
    int code = -1;
    OPTCLO(p.par, p.zpar, p.err, p.zerr, o.par, o.zpar, o.err, o.zerr, s, code);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(o.par[0], 0, 1e-4);
    EXPECT_NEAR(o.par[1], 4, 1e-4);
    EXPECT_NEAR(s, toward ? 60 : -60, 1e-3);
    EXPECT_NEAR(o.zpar[0], p.zpar[0] + s * p.zpar[2] / p.zpar[1], 1e-4);
    float helix[5], hcov[15];
    code = 0;
    OPSORI(p.par, p.zpar, p.err, p.zerr, helix, hcov, code);
    EXPECT_EQ(code, 0);
    // The helix runs from the origin along the measured points: ccw, phi0 = 0.
    EXPECT_NEAR(helix[0], 1 / 200.0, 1e-7);
    EXPECT_NEAR(std::remainder(helix[1], 2 * fortran::pi<double>), 0, 1e-5);
    EXPECT_NEAR(helix[2], 4, 1e-4);
    EXPECT_NEAR(helix[3], std::tan(0.4), 1e-5);
  }
}

TEST(CjTransport, ErrorsMovedThereAndBackAndTheOffCirclePoint) {
  const Circle c{-20, 30, 80, false};
  Piece p = piece(c, 0.2);
  for (double da : {0.3, -0.5, 1.2}) {
    SCOPED_TRACE(da);
    const float x = static_cast<float>(c.px(0.2 - da)), y = static_cast<float>(c.py(0.2 - da));
    float e1[6], e2[6], p1[5];
    int code = -1;
    OPSMOV(x, y, p.par, p.err, e1, code);
    EXPECT_EQ(code, 0);
    OPSREF(x, y, p.par, p1, code);
    OPSMOV(p.par[0], p.par[1], p1, e1, e2, code);
    EXPECT_EQ(code, 0);
    const float diag[3] = {p.err[0], p.err[1], p.err[3]};
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(e2[k], p.err[k], 1e-3 * std::sqrt(diag[kRow[k]] * diag[kCol[k]])) << k;
    EXPECT_FLOAT_EQ(e1[3], p.err[3]);
  }
  // A point well off the circle.
  float e[6] = {7, 7, 7, 7, 7, 7};
  int code;
  OPSMOV(static_cast<float>(c.px(1.0) * 1.5), static_cast<float>(c.py(1.0) * 1.5), p.par, p.err, e, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(e[0], 7);
  // The s-z record: moved by s and back.
  float z1[3], ze1[3], z2[3], ze2[3];
  OPZMOV(25, p.zpar, p.zerr, z1, ze1, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(z1[0], 12.5 + 25 * std::tan(0.4), 1e-4);
  const double t = 1e-3;
  EXPECT_NEAR(ze1[0], 0.25 + 2 * 25 * -2e-3 + 625 * t, 1e-6);
  OPZMOV(-25, z1, ze1, z2, ze2, code);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ze2[k], p.zerr[k], 1e-6);
  const float vertical[3] = {0, 0, 1};
  OPZMOV(1, vertical, p.zerr, z1, ze1, code);
  EXPECT_EQ(code, 8);
}

TEST(CjTransport, ComparingAndCombiningPieces) {
  const Circle c{100, -40, 250, true};
  Piece a = piece(c, 1.1), b = piece(c, 1.3);
  float dp[3], p2[5];
  int code = -1;
  OPSDIF(a.par, b.par, dp, p2, code);
  EXPECT_EQ(code, 0);
  for (float v : dp) EXPECT_NEAR(v, 0, 1e-5);
  EXPECT_NEAR(p2[0], a.par[0], 1e-3);
  EXPECT_NEAR(p2[1], a.par[1], 1e-3);
  OPTFLI(b.par, b.zpar, b.err, b.zerr);
  OPSDIF(a.par, b.par, dp, p2, code);
  EXPECT_EQ(code, 1);
  for (float v : dp) EXPECT_NEAR(v, 0, 1e-5);
  // A parallel circle 0.5 cm further out (to the right) with a larger radius.
  const Circle out{100, -40, 250.5, true};
  Piece d = piece(out, 1.2);
  OPSDIF(a.par, d.par, dp, p2, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(dp[0], 0.5, 1e-3);
  EXPECT_NEAR(dp[1], 0, 1e-5);
  EXPECT_NEAR(dp[2], 1 / 501.0 - 1 / 500.0, 1e-8);
  // Crossing at 90 degrees: 8.
  const Circle cross{100 + 250 * std::cos(1.1) + 250 * std::cos(1.1 + fortran::pi<double> / 2),
                     -40 + 250 * std::sin(1.1) + 250 * std::sin(1.1 + fortran::pi<double> / 2), 250, true};
  Piece x = piece(cross, 1.1 + fortran::pi<double> / 2 + fortran::pi<double>);
  OPSDIF(a.par, x.par, dp, p2, code);
  EXPECT_EQ(code, 8);

  // A piece combined with itself: the same parameters and half the errors.
  float winv[6], chi2 = -1, po[5], eo[6];
  OPSMAT(dp0(), 0, a.err, a.err, winv, chi2, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(chi2, 0);
  OPSADD(a.par, dp0(), 0, a.err, a.err, winv, po, eo, code);
  EXPECT_EQ(code, 0);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(po[k], a.par[k], 1e-6 * (1 + std::fabs(a.par[k])));
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(eo[k], a.err[k] / 2, 1e-4 * std::fabs(a.err[k]));
  // The s-z pair: equal errors meet half way; mode 3 reverses the result.
  float zb[3] = {14.5f, a.zpar[1], a.zpar[2]}, zo[3], zeo[3], zchi = -1;
  OPZADD(a.zpar, zb, 0, a.zerr, a.zerr, zo, zeo, zchi, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(zo[0], 13.5, 1e-4);
  EXPECT_NEAR(zo[2], a.zpar[2], 1e-6);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(zeo[k], a.zerr[k] / 2, 1e-6);
  EXPECT_GT(zchi, 0);
  float zo3[3], zeo3[3];
  OPZADD(a.zpar, zb, 3, a.zerr, a.zerr, zo3, zeo3, zchi, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(zo3[2], -zo[2], 1e-7);
  EXPECT_NEAR(zeo3[2], -zeo[2], 1e-9);
  EXPECT_NEAR(zo3[0], zo[0], 1e-6);
}

}  // namespace
