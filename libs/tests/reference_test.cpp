// The helix routines against references computed here in extended precision:
// exact circle geometry, numerical Jacobians and own least-squares fits. Each test
// records its worst deviation (or its count of misses) as a test property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/tests/helix_point.hpp"

namespace {

using LD = long double;

std::string fmt(double v) {
  std::ostringstream o;
  o.precision(3);
  o << v;
  return o.str();
}

using libs_test::point_at;

// Arc from the closest approach to the circle point (x, y), in [0, 2 pi R).
LD arc_on_circle(LD k, LD phi, LD d0, LD x, LD y) {
  if (k == 0) return x * std::cos(phi) + y * std::sin(phi);
  const LD rs = 1 / (2 * k), cx = -(d0 + rs) * std::sin(phi), cy = (d0 + rs) * std::cos(phi);
  // Closest approach and point seen from the centre; the track turns counter-clockwise
  // for KAPPA > 0.
  const LD px = -d0 * std::sin(phi) - cx, py = d0 * std::cos(phi) - cy;
  const LD qx = x - cx, qy = y - cy;
  LD turn = std::atan2(px * qy - py * qx, px * qx + py * qy);  // counter-clockwise
  if (k < 0) turn = -turn;
  if (turn < 0) turn += 2 * fortran::pi<LD>;
  return turn * std::fabs(rs);
}

// ---------------------------------------------------------------------------
// Crossings of two tracks.

struct Crossing {
  LD x, y;
};

// Crossings of the two track circles (one of them may be a straight line).
int circle_crossings(const float* h1, const float* h2, Crossing* out) {
  auto centre = [](const float* h, LD& cx, LD& cy, LD& r) {
    const LD rs = 1 / (2 * LD(h[0]));
    cx = -(LD(h[2]) + rs) * std::sin(LD(h[1]));
    cy = (LD(h[2]) + rs) * std::cos(LD(h[1]));
    r = std::fabs(rs);
  };
  if (h1[0] == 0 && h2[0] == 0) return 0;
  if (h1[0] == 0 || h2[0] == 0) {
    const float* l = h1[0] == 0 ? h1 : h2;
    const float* c = h1[0] == 0 ? h2 : h1;
    LD cx, cy, r;
    centre(c, cx, cy, r);
    const LD px = -LD(l[2]) * std::sin(LD(l[1])), py = LD(l[2]) * std::cos(LD(l[1]));
    const LD tx = std::cos(LD(l[1])), ty = std::sin(LD(l[1]));
    const LD b = tx * (px - cx) + ty * (py - cy);
    const LD c0 = (px - cx) * (px - cx) + (py - cy) * (py - cy) - r * r;
    const LD w = b * b - c0;
    if (w <= 0) return 0;
    for (int j = 0; j < 2; ++j) {
      const LD s = -b + (j == 0 ? -1 : 1) * std::sqrt(w);
      out[j] = {px + s * tx, py + s * ty};
    }
    return 2;
  }
  LD c1x, c1y, r1, c2x, c2y, r2;
  centre(h1, c1x, c1y, r1);
  centre(h2, c2x, c2y, r2);
  const LD dx = c2x - c1x, dy = c2y - c1y, d = std::sqrt(dx * dx + dy * dy);
  const LD a = (d * d + r1 * r1 - r2 * r2) / (2 * d), hh = r1 * r1 - a * a;
  if (hh <= 0) return 0;
  const LD h = std::sqrt(hh), ex = dx / d, ey = dy / d;
  out[0] = {c1x + a * ex - h * ey, c1y + a * ey + h * ex};
  out[1] = {c1x + a * ex + h * ey, c1y + a * ey - h * ex};
  return 2;
}

// Unit direction of motion of track h at its circle point (x, y).
void direction_at(const float* h, LD x, LD y, LD& dx, LD& dy) {
  const LD k = h[0], u = 1 + 2 * k * LD(h[2]);
  const LD b = u * std::sin(LD(h[1])), g = -u * std::cos(LD(h[1]));
  dx = -(2 * k * y + g);
  dy = 2 * k * x + b;
  const LD n = std::sqrt(dx * dx + dy * dy);
  dx /= n;
  dy /= n;
}

// D0 of the track (k, phi) that passes through (x, y); false if none does.
bool d0_through(double k, double phi, double x, double y, double& d0) {
  const double q = x * std::sin(phi) - y * std::cos(phi);
  if (k == 0) {
    d0 = -q;
    return true;
  }
  const double b = 1 + 2 * k * q, c = k * (x * x + y * y) + q;
  const double w = b * b - 4 * k * c;
  if (w < 0) return false;
  d0 = -2 * c / (b + std::copysign(std::sqrt(w), b));
  return true;
}

TEST(Reference, TrackCrossingsForClosePhi0) {
  std::mt19937 rng(1901);
  std::uniform_real_distribution<double> uni(0, 1);
  const double dphis[] = {1e-5, 3e-5, 1e-4, 3e-4, 1e-3, 3e-3, 0.01, 0.03, 0.1, 0.3, 1.0};
  const double k1s[] = {0.004, -0.0025, 0.0012};
  const double ratios[] = {-1.0, -0.4, 0.3, 2.5, 0.0};
  const double arcs[] = {15, 40, 80};
  double worst[4] = {};  // sin(dPHI0) below 1e-3, 1e-2, 0.1 and above
  auto band = [](double dp) { return std::sin(dp) < 1e-3 ? 0 : std::sin(dp) < 1e-2 ? 1 : std::sin(dp) < 0.1 ? 2 : 3; };
  double worst_z = 0, max_angle = 0;
  int pairs = 0, in_band[4] = {};
  for (double dp : dphis)
    for (double k1 : k1s)
      for (double ratio : ratios)
        for (double s1 : arcs)
          for (int sign : {1, -1}) {
            const double phi1 = 2 * fortran::pi<double> * uni(rng), d01 = uni(rng) - 0.5;
            LD px, py;
            point_at(k1, phi1, d01, s1, px, py);
            const double k2 = ratio * k1, phi2 = std::fmod(phi1 + sign * dp + 2 * fortran::pi<double>, 2 * fortran::pi<double>);
            double d02;
            if (!d0_through(k2, phi2, double(px), double(py), d02)) continue;
            const float h1[5] = {float(k1), float(phi1), float(d01), 0.3f, 1.0f};
            const float h2[5] = {float(k2), float(phi2), float(d02), -0.2f, -2.0f};
            Crossing ref[2];
            if (circle_crossings(h1, h2, ref) != 2) continue;
            LD ax, ay, bx, by;
            direction_at(h1, ref[0].x, ref[0].y, ax, ay);
            direction_at(h2, ref[0].x, ref[0].y, bx, by);
            const double angle = double(std::acos(std::min(1.0L, std::fabs(ax * bx + ay * by))));
            if (angle < 0.02) continue;  // near-tangent circles: the crossing is ill-defined
            max_angle = std::max(max_angle, angle);
            float rsq[2], xp[6], dz[2];
            int ierr = 7;
            QWXINT(h1, h2, rsq, xp, dz, ierr);
            ++pairs;
            ++in_band[band(dp)];
            const std::string what = "dphi " + std::to_string(dp) + " k1 " + std::to_string(k1) +
                                     " ratio " + std::to_string(ratio) + " s1 " +
                                     std::to_string(s1) + " sign " + std::to_string(sign);
            EXPECT_EQ(ierr, 0) << what;
            if (ierr != 0) {
              worst[band(dp)] = 1e9;
              continue;
            }
            // Inner crossing first.
            if (ref[0].x * ref[0].x + ref[0].y * ref[0].y > ref[1].x * ref[1].x + ref[1].y * ref[1].y)
              std::swap(ref[0], ref[1]);
            EXPECT_LE(rsq[0], rsq[1]) << what;
            for (int j = 0; j < 2; ++j) {
              const double err = double(std::hypot(xp[3 * j] - ref[j].x, xp[3 * j + 1] - ref[j].y));
              double& w = worst[band(dp)];
              w = std::max(w, err);
              EXPECT_LT(err, 1e-4) << what << " crossing " << j;
              const LD r2 = ref[j].x * ref[j].x + ref[j].y * ref[j].y;
              EXPECT_NEAR(rsq[j], double(r2), 1e-6 * double(r2) + 1e-8) << what;
              // z of each track at the crossing, arcs in [0, 2 pi R).
              const LD z1 = h1[4] + h1[3] * arc_on_circle(h1[0], h1[1], h1[2], ref[j].x, ref[j].y);
              const LD z2 = h2[4] + h2[3] * arc_on_circle(h2[0], h2[1], h2[2], ref[j].x, ref[j].y);
              const double ez = std::max(double(std::fabs(xp[3 * j + 2] - (z1 + z2) / 2)),
                                         double(std::fabs(dz[j] - (z1 - z2))));
              worst_z = std::max(worst_z, ez);
              EXPECT_LT(ez, 2e-3 + 1e-6 * double(std::fabs(z1) + std::fabs(z2))) << what;
            }
          }
  EXPECT_GT(pairs, 500);
  EXPECT_GT(max_angle, 1.4);
  RecordProperty("pairs", std::to_string(in_band[0]) + " " + std::to_string(in_band[1]) + " " +
                              std::to_string(in_band[2]) + " " + std::to_string(in_band[3]));
  RecordProperty("worst_cm_sin_below_1e-3", fmt(worst[0]));
  RecordProperty("worst_cm_sin_below_1e-2", fmt(worst[1]));
  RecordProperty("worst_cm_sin_below_0.1", fmt(worst[2]));
  RecordProperty("worst_cm_sin_above_0.1", fmt(worst[3]));
  RecordProperty("worst_z_cm", fmt(worst_z));
}

// ---------------------------------------------------------------------------
// s-z fit of cosmics and straight tracks through the centre of the detector.

TEST(Reference, SzFitOfCosmicsThroughTheCentre) {
  struct Case {
    double k, phi, d0, tanl, z0;
    int method;
  };
  const Case cases[] = {
      {2e-4, 4.2, 0.0, 0.5, 3.0, 1},     {2e-4, 4.2, 0.0, 0.5, 3.0, 3},
      {-3e-4, 1.3, 0.4, -0.8, -5.0, 1},  {1e-3, 3.5, 1.0, 0.3, 0.0, 1},
      {-1.5e-10, 2.0, 0.2, 0.5, 3.0, 3}, {0.0, 4.9, -0.3, 1.2, 10.0, 3},
      {0.0, 1.0, 0.0, -0.4, 2.0, 1},     {0.0, 5.5, 2.0, 0.1, -1.0, 1},
  };
  std::mt19937 rng(1902);
  std::normal_distribution<double> gauss;
  double worst_pull = 0;
  for (const Case& c : cases) {
    const int n = 40;
    float x[n], y[n], z[n], sig[n], sigz[n], ang[n], s[n], res[n], resz[n];
    double strue[n];
    const double sigma = 0.02, sz = 0.1;
    // Hits from 100 cm before the closest approach to 100 cm after it.
    for (int i = 0; i < n; ++i) {
      const double si = i < n / 2 ? -100 + 95.0 * i / (n / 2 - 1) : 5 + 95.0 * (i - n / 2) / (n / 2 - 1);
      LD px, py;
      point_at(c.k, c.phi, c.d0, si, px, py);
      const double a = std::atan2(double(py), double(px)), e = sigma * gauss(rng);
      x[i] = float(px - e * std::sin(a));
      y[i] = float(py + e * std::cos(a));
      z[i] = float(c.z0 + c.tanl * si + sz * gauss(rng));
      sig[i] = float(sigma);
      sigz[i] = float(sz);
      ang[i] = float(a);
      strue[i] = si;
    }
    // Own weighted straight-line fit of z against the true arcs.
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
      sw += 1, sx += strue[i], sy += z[i], sxx += strue[i] * strue[i], sxy += strue[i] * z[i];
    }
    const double det = sxx * sw - sx * sx;
    const double tref = (sxy * sw - sx * sy) / det, zref = (sxx * sy - sxy * sx) / det;
    float k = float(c.k), phi = float(c.phi), d0 = float(c.d0), tanl, z0, cov[15], chi2, chi2z;
    int ierr = -9;
    QWFITS(n, x, y, z, sig, sigz, ang, c.method, 0.14f, 1e4f, 4.35f, k, phi, d0, tanl, z0, cov,
           ierr, chi2, chi2z, s, res, resz);
    const std::string what = "kappa " + std::to_string(c.k) + " method " + std::to_string(c.method);
    ASSERT_EQ(ierr, 0) << what;
    const double st = std::sqrt(cov[9]), s0 = std::sqrt(cov[14]);
    EXPECT_NEAR(st, sz * std::sqrt(sw / det), 1e-3 * st) << what;
    const double pull = std::max(std::fabs(tanl - c.tanl) / st, std::fabs(z0 - c.z0) / s0);
    worst_pull = std::max(worst_pull, pull);
    EXPECT_LT(pull, 4) << what << " TANL " << tanl << " Z0 " << z0;
    EXPECT_NEAR(tanl, tref, 0.3 * st) << what;
    EXPECT_NEAR(z0, zref, 0.3 * s0) << what;
    EXPECT_LT(chi2z, 2.0) << what;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(s[i], strue[i], 0.05) << what << " hit " << i;
  }
  RecordProperty("worst_pull", fmt(worst_pull));
}

// The arcs of a track turning beyond half a circle keep growing along the points.
TEST(Reference, ArcLengthsPastHalfATurn) {
  const double k = 0.01, phi = 0.4, d0 = 0.1;  // R = 50 cm
  const int n = 30;
  float x[n], y[n], s[n];
  for (int i = 0; i < n; ++i) {
    LD px, py;
    point_at(k, phi, d0, -10 + 7.0 * i, px, py);
    x[i] = float(px);
    y[i] = float(py);
  }
  int nn = n;
  QWARCL(float(k), float(phi), float(d0), x, y, nn, s);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(s[i], -10 + 7.0 * i, 1e-3) << i;
}

// ---------------------------------------------------------------------------
// Exit through the conical end caps.

constexpr double kRc1 = 30, kZc1 = 120, kRc2 = 100, kZc2 = 150;

// Exit of the helix through the cone; false when it leaves through the barrel or
// the opening instead.
bool cone_exit(const float* h, double& xe, double& ye, double& ze, double& turn) {
  const double m = (kRc2 - kRc1) / (kZc2 - kZc1);
  const double at = std::fabs(h[3]), zs = std::signbit(h[3]) ? -h[4] : h[4];
  auto state = [&](double s, double& r, double& zt) {
    LD px, py;
    point_at(h[0], h[1], h[2], s, px, py);
    r = double(std::hypot(px, py));
    zt = at * s + zs;
  };
  auto inside_cone = [&](double s) {
    double r, zt;
    state(s, r, zt);
    return kZc1 + (r - kRc1) / m - zt;
  };
  double lo = 0, hi = 0;
  for (double s = 0.25;; s += 0.25) {
    double r, zt;
    state(s, r, zt);
    if (r >= kRc2 && zt <= kZc2) return false;
    if (zt >= kZc1 && r < kRc1) return false;
    if (r >= kRc1 && zt >= kZc1 + (r - kRc1) / m) {
      lo = s - 0.25;
      hi = s;
      break;
    }
    if (s > 2000) return false;
  }
  for (int it = 0; it < 200; ++it) {
    const double mid = (lo + hi) / 2;
    (inside_cone(mid) > 0 ? lo : hi) = mid;
  }
  LD px, py;
  point_at(h[0], h[1], h[2], lo, px, py);
  xe = double(px);
  ye = double(py);
  ze = double(h[4]) + double(h[3]) * lo;
  turn = std::fabs(2 * double(h[0]) * lo);
  return true;
}

TEST(Reference, ConeExitsOfTurningTracks) {
  std::mt19937 rng(1903);
  std::uniform_real_distribution<double> uni(0, 1);
  const double edges[] = {0, 0.5, 1.0, 1.3, 1.5, 1.75};
  constexpr int kBands = 5;
  int tried[kBands] = {}, missed[kBands] = {};
  double worst = 0;
  for (int t = 0; t < 600; ++t) {
    // A track from near the origin reaching the cone at radius re after turning by th.
    const double th = 0.2 + 1.5 * uni(rng), re = 36 + 58 * uni(rng);
    const double r = re / (2 * std::sin(th / 2));
    const double zc = kZc1 + (re - kRc1) * (kZc2 - kZc1) / (kRc2 - kRc1);
    const double sk = uni(rng) < 0.5 ? 1 : -1, sz = uni(rng) < 0.5 ? 1 : -1;
    const float h[5] = {float(sk / (2 * r)), float(2 * fortran::pi<double> * uni(rng)), float(0.6 * uni(rng) - 0.3),
                        float(sz * zc / (r * th)), float(2 * uni(rng) - 1)};
    double xe, ye, ze, turn;
    if (!cone_exit(h, xe, ye, ze, turn)) continue;
    int band = 0;
    while (band + 1 < kBands && turn >= edges[band + 1]) ++band;
    ++tried[band];
    float ah[6], u, xo[6];
    QWKABG(h[0], h[1], h[2], nullptr, 0, ah[0], ah[1], ah[2], ah[3], u, nullptr);
    ah[4] = h[3];
    ah[5] = h[4];
    int icode = 99;
    QWXCON(float(kRc1), float(kZc1), float(kRc2), float(kZc2), ah, xo, icode);
    // The library's arc takes an arcsine series below a turning angle of 0.3, short
    // by up to 3.4e-5 of the arc; the exit moves along the track accordingly.
    const double err = std::max(std::fabs(xo[0] - xe), std::fabs(xo[1] - ye));
    const double errz = std::fabs(xo[2] - ze);
    const double tol = 1e-3 + 1e-4 * turn / std::fabs(2 * h[0]);
    if (icode != -1 || !(err < tol) || !(errz < tol * (1 + std::fabs(h[3])))) {
      ++missed[band];
      ADD_FAILURE() << "turn " << turn << " icode " << icode << " error " << err << " in z " << errz;
      continue;
    }
    worst = std::max(worst, err);
    EXPECT_NEAR(xo[3] * xo[3] + xo[4] * xo[4] + xo[5] * xo[5], 1.0, 1e-5);
  }
  for (int b = 0; b < kBands; ++b) {
    EXPECT_GT(tried[b], 20) << "band " << b;
    RecordProperty("band_" + std::to_string(edges[b]).substr(0, 4),
                   std::to_string(missed[b]) + " of " + std::to_string(tried[b]));
  }
  RecordProperty("worst_cm", fmt(worst));
}

// ---------------------------------------------------------------------------
// z points added to the s-z parameters.

TEST(Reference, ZPointConstraintsReportSuccess) {
  std::mt19937 rng(1904);
  std::uniform_real_distribution<double> uni(0, 1);
  std::normal_distribution<double> gauss;
  int bad_exact = 0, bad_strong = 0, n_exact = 0, n_strong = 0;
  double worst = 0;
  for (int t = 0; t < 2000; ++t) {
    const double st = 1e-3 + 3e-2 * uni(rng), s0 = 0.02 + 0.5 * uni(rng), rho = 1.6 * uni(rng) - 0.8;
    const float sz[2] = {float(3 * uni(rng) - 1.5), float(10 * uni(rng) - 5)};
    const float csz[3] = {float(st * st), float(rho * st * s0), float(s0 * s0)};
    const float s = float(230 * uni(rng) - 80);
    const double vs = double(csz[2]) + 2 * s * double(csz[1]) + double(s) * s * csz[0];
    const float z = float(sz[1] + s * sz[0] + std::sqrt(vs) * gauss(rng));
    for (int kind = 0; kind < 2; ++kind) {
      const float sigz = kind == 0 ? 0.0f : float(std::sqrt(vs) * std::pow(10.0, -1 - 3 * uni(rng)));
      float o[2], co[3], dchi2;
      int ierr = 9;
      QWTCSZ(sz, csz, s, z, sigz, o, co, dchi2, ierr);
      (kind == 0 ? n_exact : n_strong)++;
      if (ierr != 0) (kind == 0 ? bad_exact : bad_strong)++;
      // Own constrained fit: minimise the input chi-square plus the point's.
      const LD w = sigz == 0 ? LD(1.0f / (0.0001f * 0.0001f)) : 1 / (LD(sigz) * sigz);
      const LD det = LD(csz[0]) * csz[2] - LD(csz[1]) * csz[1];
      const LD wtt = csz[2] / det, wtz = -LD(csz[1]) / det, wzz = csz[0] / det;
      const LD att = wtt + w * s * s, atz = wtz + w * s, azz = wzz + w;
      const LD bt = wtt * sz[0] + wtz * sz[1] + w * s * z, bz = wtz * sz[0] + wzz * sz[1] + w * z;
      const LD d2 = att * azz - atz * atz;
      const LD tn = (azz * bt - atz * bz) / d2, zn = (att * bz - atz * bt) / d2;
      const LD ctt = azz / d2, czz = att / d2;
      const double e = std::max(double(std::fabs(o[0] - tn) / std::sqrt(ctt)),
                                double(std::fabs(o[1] - zn) / std::sqrt(czz)));
      worst = std::max(worst, e);
      EXPECT_LT(e, 0.01) << "kind " << kind << " trial " << t;
      EXPECT_NEAR(co[0], double(ctt), 1e-4 * double(ctt));
      EXPECT_NEAR(co[2], double(czz), 1e-4 * double(czz));
      if (kind == 0) {
        EXPECT_NEAR(o[1] + s * o[0], z, 1e-4 + 1e-6 * std::fabs(z));
      }
    }
  }
  EXPECT_EQ(bad_exact, 0) << "of " << n_exact;
  EXPECT_EQ(bad_strong, 0) << "of " << n_strong;
  RecordProperty("ierr_exact", std::to_string(bad_exact) + " of " + std::to_string(n_exact));
  RecordProperty("ierr_strong", std::to_string(bad_strong) + " of " + std::to_string(n_strong));
  RecordProperty("worst_sigma", fmt(worst));
}

// ---------------------------------------------------------------------------
// Covariance of a helix moved to a new reference point.

// The move in the frame of the old closest approach: the point lies xi along the
// direction and eta to its left; the circle turns by r = 2 KAPPA per unit arc.
void exact_move(const LD* h, LD x, LD y, LD z, LD* o) {
  const LD k = h[0], sp = std::sin(h[1]), cp = std::cos(h[1]);
  const LD xi = x * cp + y * sp, eta = -x * sp + y * cp - h[2];
  const LD r = 2 * k, a = r * xi, b = 1 - r * eta, g = std::sqrt(a * a + b * b);
  const LD th = std::atan2(a, b);
  o[0] = k;
  o[1] = h[1] + th;
  o[2] = (r * (xi * xi + eta * eta) - 2 * eta) / (g + 1);
  o[3] = h[3];
  o[4] = h[4] + h[3] * (r != 0 ? th / r : xi) - z;
}

TEST(Reference, MovedCovarianceMatchesNumericalJacobian) {
  const double kappas[] = {0.02,   -0.005,    1e-4,  1.5e-6, 1.000001e-6, 0.999999e-6,
                           5e-7,   0.0,       -1.2e-6, -8e-7, -1.000001e-6, -0.999999e-6};
  const double points[][3] = {{20, 15, 3}, {-0.3, 0.2, 0.1}, {150, -220, 40}, {-400, 90, -30}};
  const double d0s[] = {0.4, -3.0};
  // A full correlation matrix, x-y with s-z too.
  std::mt19937 rng(1905);
  std::uniform_real_distribution<double> uni(-1, 1);
  double a[5][5], corr[5][5];
  for (auto& row : a)
    for (double& v : row) v = uni(rng);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      corr[i][j] = 0.3 * (i == j);
      for (int q = 0; q < 5; ++q) corr[i][j] += a[i][q] * a[j][q];
    }
  const double sig[5] = {2e-6, 1e-3, 0.02, 1e-3, 0.05};
  double cov[15];
  float covf[15];
  for (int i = 1; i <= 5; ++i)
    for (int j = i; j <= 5; ++j) {
      const double c = corr[i - 1][j - 1] / std::sqrt(corr[i - 1][i - 1] * corr[j - 1][j - 1]);
      covf[qw::pk(i, j) - 1] = float(c * sig[i - 1] * sig[j - 1]);
      cov[qw::pk(i, j) - 1] = covf[qw::pk(i, j) - 1];
    }
  double worst_d = 0, worst_f = 0;
  const LD steps[5] = {1e-10L, 1e-8L, 1e-7L, 1e-7L, 1e-7L};
  for (double k : kappas)
    for (double d0 : d0s)
      for (const auto& p : points) {
        const float hf[5] = {float(k), 2.0f, float(d0), 0.7f, 1.5f};
        const LD h[5] = {hf[0], hf[1], hf[2], hf[3], hf[4]};
        LD jac[5][5];
        for (int j = 0; j < 5; ++j) {
          LD hp[5], hm[5], op[5], om[5];
          std::copy(h, h + 5, hp);
          std::copy(h, h + 5, hm);
          hp[j] += steps[j];
          hm[j] -= steps[j];
          exact_move(hp, p[0], p[1], p[2], op);
          exact_move(hm, p[0], p[1], p[2], om);
          for (int i = 0; i < 5; ++i) jac[i][j] = (op[i] - om[i]) / (2 * steps[j]);
        }
        LD ref[15];
        for (int i = 1; i <= 5; ++i)
          for (int j = i; j <= 5; ++j) {
            LD sum = 0;
            for (int u = 1; u <= 5; ++u)
              for (int v = 1; v <= 5; ++v) sum += jac[i - 1][u - 1] * cov[qw::pk(u, v) - 1] * jac[j - 1][v - 1];
            ref[qw::pk(i, j) - 1] = sum;
          }
        double od[5], ocd[15];
        QWMOVD(h[0], h[1], h[2], h[3], h[4], cov, p[0], p[1], p[2], 1, od[0], od[1], od[2], od[3],
               od[4], ocd);
        float of[5], ocf[15];
        QWMOVE(hf[0], hf[1], hf[2], hf[3], hf[4], covf, float(p[0]), float(p[1]), float(p[2]), 1,
               of[0], of[1], of[2], of[3], of[4], ocf);
        const std::string what = "kappa " + std::to_string(k * 1e6) + "e-6 d0 " +
                                 std::to_string(d0) + " point " + std::to_string(p[0]);
        for (int i = 1; i <= 5; ++i)
          for (int j = i; j <= 5; ++j) {
            const int w = qw::pk(i, j) - 1;
            const double norm =
                double(std::sqrt(ref[qw::pk(i, i) - 1] * ref[qw::pk(j, j) - 1]));
            const double dd = std::fabs(ocd[w] - double(ref[w])) / norm;
            const double df = std::fabs(ocf[w] - double(ref[w])) / norm;
            worst_d = std::max(worst_d, dd);
            worst_f = std::max(worst_f, df);
            EXPECT_LT(dd, 1e-6) << what << " V" << i << j;
            EXPECT_LT(df, 1e-5) << what << " V" << i << j;
          }
      }
  RecordProperty("worst_qwmovd", fmt(worst_d));
  RecordProperty("worst_qwmove", fmt(worst_f));
}

// ---------------------------------------------------------------------------
// Invariant mass of light pairs.

TEST(Reference, InvariantMassOfLightPairs) {
  const float b = 4.35f, field = 0.00015f;
  struct Pair {
    double p1, p2, open, m;
  };
  const Pair pairs[] = {{0.5, 0.3, 2e-3, 0.000511}, {5.0, 3.0, 1e-3, 0.000511},
                        {20.0, 15.0, 5e-4, 0.000511}, {2.0, 1.0, 0.05, 0.000511},
                        {3.0, 2.0, 0.15, 0.13957},   {10.0, 8.0, 0.04, 0.13957}};
  double worst_m = 0, worst_e = 0;
  for (const Pair& pr : pairs) {
    // Tracks at azimuths 1 +- open/2 with a little dip, opposite charges.
    const double phis[2] = {1.0 + pr.open / 2, 1.0 - pr.open / 2}, ps[2] = {pr.p1, pr.p2};
    float par[6], cp[12], mass[2];
    for (int i = 0; i < 2; ++i) {
      const double tanl = 0.3 + 0.1 * i * pr.open, pt = ps[i] / std::sqrt(1 + tanl * tanl);
      par[3 * i] = float((i == 0 ? 1 : -1) * double(field) * b / pt);
      par[3 * i + 1] = float(phis[i]);
      par[3 * i + 2] = float(tanl);
      const double sk = 1e-3 * std::fabs(par[3 * i]), sp = 2e-4, st = 3e-4;
      const float c[6] = {float(sk * sk), float(0.2 * sk * sp), float(sp * sp), 0, 0, float(st * st)};
      std::copy(c, c + 6, cp + 6 * i);
      mass[i] = float(pr.m);
    }
    auto mass_of = [&](const LD* q) {
      LD e = 0, px = 0, py = 0, pz = 0;
      for (int i = 0; i < 2; ++i) {
        const LD pt = LD(b) * LD(field) / std::fabs(q[3 * i]);
        const LD x = pt * std::cos(q[3 * i + 1]), y = pt * std::sin(q[3 * i + 1]), zz = pt * q[3 * i + 2];
        e += std::sqrt(LD(mass[i]) * mass[i] + x * x + y * y + zz * zz);
        px += x, py += y, pz += zz;
      }
      return std::sqrt(e * e - px * px - py * py - pz * pz);
    };
    LD q[6];
    for (int i = 0; i < 6; ++i) q[i] = par[i];
    const LD mref = mass_of(q);
    LD grad[6];
    for (int i = 0; i < 6; ++i) {
      const LD h = 1e-7L * (std::fabs(q[i]) + 1e-3L);
      LD qp[6], qm[6];
      std::copy(q, q + 6, qp);
      std::copy(q, q + 6, qm);
      qp[i] += h;
      qm[i] -= h;
      grad[i] = (mass_of(qp) - mass_of(qm)) / (2 * h);
    }
    LD var = 0;
    for (int t = 0; t < 2; ++t)
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) var += grad[3 * t + i - 1] * cp[6 * t + qw::pk(i, j) - 1] * grad[3 * t + j - 1];
    float am, dm;
    int ierr = 9;
    QWDELM(2, b, par, cp, mass, am, dm, ierr);
    ASSERT_EQ(ierr, 0) << pr.open;
    const double em = std::fabs(am - double(mref)) / double(mref);
    const double ee = std::fabs(dm - double(std::sqrt(var))) / double(std::sqrt(var));
    worst_m = std::max(worst_m, em);
    worst_e = std::max(worst_e, ee);
    EXPECT_LT(em, 1e-6) << "p " << pr.p1 << " opening " << pr.open;
    EXPECT_LT(ee, 1e-3) << "p " << pr.p1 << " opening " << pr.open;
  }
  RecordProperty("worst_mass_relative", fmt(worst_m));
  RecordProperty("worst_error_relative", fmt(worst_e));
}

// ---------------------------------------------------------------------------
// x-y vertex covariance from tracks with PHI0 errors.

TEST(Reference, VertexCovarianceWithPhi0Errors) {
  // Tracks from a vertex at (4, -3), described about the origin.
  const double vx = 4, vy = -3;
  const double ks[] = {0.006, -0.004, 0.009, -0.002}, dirs[] = {0.3, 1.4, 2.9, 4.4};
  const int n = 4;
  float hel[5 * n], cov[15 * n] = {};
  for (int i = 0; i < n; ++i) {
    // Helix about the vertex, moved to the origin.
    double o[5];
    QWMOVD(ks[i], dirs[i], 0.0, 0.2, 0.0, nullptr, -vx, -vy, 0.0, 0, o[0], o[1], o[2], o[3], o[4], nullptr);
    for (int q = 0; q < 5; ++q) hel[5 * i + q] = float(o[q]);
    float* c = cov + 15 * i;
    c[qw::pk(1, 1) - 1] = 1e-10f;
    c[qw::pk(2, 2) - 1] = 4e-6f;
    c[qw::pk(3, 3) - 1] = 1e-4f;
    c[qw::pk(2, 3) - 1] = -1e-5f;
    c[qw::pk(4, 4) - 1] = 1e-6f;
    c[qw::pk(5, 5) - 1] = 1e-2f;
  }
  float vtx[3] = {3.5f, -2.5f, 0}, vcov[6], c2xy, c2z, cxy[n], cz[n];
  int ierr = 9;
  QWKAV2(n, hel, cov, vtx, vcov, c2xy, c2z, cxy, cz, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(vtx[0], vx, 1e-3);
  EXPECT_NEAR(vtx[1], vy, 1e-3);
  // The constraint F of each track and its numerical gradients.
  auto constraint = [](const LD* p, LD x, LD y) {
    const LD s = std::sin(p[1]), c = std::cos(p[1]), a = x + p[2] * s, b = y - p[2] * c;
    return -s * x + c * y - p[2] - p[0] * (a * a + b * b);
  };
  LD sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    const LD p[3] = {hel[5 * i], hel[5 * i + 1], hel[5 * i + 2]};
    LD g[3];
    for (int j = 0; j < 3; ++j) {
      const LD h = 1e-8L;
      LD pp[3] = {p[0], p[1], p[2]}, pm[3] = {p[0], p[1], p[2]};
      pp[j] += h;
      pm[j] -= h;
      g[j] = (constraint(pp, vtx[0], vtx[1]) - constraint(pm, vtx[0], vtx[1])) / (2 * h);
    }
    LD var = 0;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) var += g[a - 1] * cov[15 * i + qw::pk(a, b) - 1] * g[b - 1];
    const LD h = 1e-6L;
    const LD hx = (constraint(p, vtx[0] + h, vtx[1]) - constraint(p, vtx[0] - h, vtx[1])) / (2 * h);
    const LD hy = (constraint(p, vtx[0], vtx[1] + h) - constraint(p, vtx[0], vtx[1] - h)) / (2 * h);
    sxx += hx * hx / var, sxy += hx * hy / var, syy += hy * hy / var;
  }
  const LD m = sxx * syy - sxy * sxy;
  const LD ref[3] = {syy / m, -sxy / m, sxx / m};
  double worst = 0;
  for (int i = 0; i < 3; ++i) {
    const double norm = double(std::sqrt(ref[i == 1 ? 0 : i] * ref[i == 1 ? 2 : i]));
    worst = std::max(worst, std::fabs(vcov[i] - double(ref[i])) / norm);
  }
  EXPECT_LT(worst, 1e-3);
  RecordProperty("worst_vcov_relative", fmt(worst));
}

}  // namespace
