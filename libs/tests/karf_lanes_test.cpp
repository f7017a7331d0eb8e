// QWKARF takes its points' frame coordinates and weights two at a time:
// every output must keep the bits of the one-point form kept here (the
// fit as it was before, step for step).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

namespace {

constexpr int kMaxPoints = 300;

struct Frame {
  double x0, y0, c, s;
  double u(double x, double y) const { return c * (x - x0) + s * (y - y0); }
  double v(double x, double y) const { return c * (y - y0) - s * (x - x0); }
};

// (KAPPA, PHI0, D0) of the circle with centre (xc, yc) and radius r, orientation
// sg (+1 counter-clockwise), and the derivatives of the three by (xc, yc, r).
void centre_to_helix(double xc, double yc, double r, double sg, double& k, double& phi,
                     double& d0, double jac[3][3]) {
  double c2 = xc * xc + yc * yc, cm = std::sqrt(c2);
  k = sg * 0.5 / r;
  phi = QWATG2(static_cast<float>(-sg * xc), static_cast<float>(sg * yc));
  d0 = (cm / r - 1) / (2 * k);
  jac[0][0] = 0, jac[0][1] = 0, jac[0][2] = -sg / (2 * r * r);
  jac[1][0] = -yc / c2, jac[1][1] = xc / c2, jac[1][2] = 0;
  jac[2][0] = sg * xc / cm, jac[2][1] = sg * yc / cm, jac[2][2] = -sg;
}

// out = J C J^T for a 3 x n Jacobian and packed n x n covariance.
void transport(const double jac[3][3], const double c[3][3], float* out) {
#pragma GCC unroll 3
  for (int a = 0; a < 3; ++a)
#pragma GCC unroll 3
    for (int b = a; b < 3; ++b) {
      double sum = 0;
#pragma GCC unroll 3
      for (int p = 0; p < 3; ++p)
#pragma GCC unroll 3
        for (int q = 0; q < 3; ++q) sum += jac[a][p] * c[p][q] * jac[b][q];
      out[qw::pk(a + 1, b + 1) - 1] = static_cast<float>(sum);
    }
}


void karf_one_by_one(const float* x, const float* y, const float* sig, const float* ang, int& n,
            float& xref, float& yref, float& cosref, float& sinref, float& rho, float& phi,
            float& delk, float& sign, float* covk, float& chi2, float& kappa, float& phi0,
            float& d0, float* cov, int& ierr) {
  chi2 = 9999;
  ierr = 0;
  if (n > kMaxPoints) {
    ierr = 5;
    n = kMaxPoints;
  }
  int f = -1, l = -1, used = 0;
  for (int i = 0; i < n; ++i)
    if (sig[i] != 0) {
      if (f < 0) f = i;
      l = i;
      ++used;
    }
  if (f < 0 || l - f < 3 || used < 4) {
    ierr = 1;
    return;
  }
  // The frame in double precision: a rotation that is orthonormal only to
  // float precision scales the distance to the centre, which for nearly
  // straight tracks (radius ~1e7 cm) moves the circle by millimetres.
  double th = std::atan2(static_cast<double>(y[l]) - y[f], static_cast<double>(x[l]) - x[f]);
  Frame fr{x[f], y[f], std::cos(th), std::sin(th)};
  double u[kMaxPoints], v[kMaxPoints], sa[kMaxPoints], ca[kMaxPoints];
  bool one_angle = true;
  for (int i = f; i <= l; ++i) {
    u[i] = fr.u(x[i], y[i]);
    v[i] = fr.v(x[i], y[i]);
    one_angle = one_angle && std::bit_cast<uint32_t>(ang[i]) == std::bit_cast<uint32_t>(ang[f]);
  }
  // Points of one sector share their angle: its sine and cosine taken once
  // (sin_cos keeps the last one asked), else each point's.
  double s1 = 0, c1 = 0;
  if (one_angle) qw::sin_cos(ang[f] - th, s1, c1);
  else
    for (int i = f; i <= l; ++i) qw::sin_cos(ang[i] - th, sa[i], ca[i]);
  double S = 0, Su = 0, Sv = 0, Suu = 0, Suv = 0, Svv = 0, Sq = 0, Suq = 0, Svq = 0, Sqq = 0;
  // Weights and half squared radii, read only where a point has an error, as written.
  double w[kMaxPoints], hq[kMaxPoints];
  auto sums = [&](auto sin_of, auto cos_of) {
    for (int i = f; i <= l; ++i) {
      if (sig[i] == 0) continue;
      int j = i - 3 >= f ? i - 3 : std::min(i + 3, l);
      double t = 0;
      if (sig[j] != 0 && std::fabs(u[i] - u[j]) > 0.001) t = (v[i] - v[j]) / (u[i] - u[j]);
      double sp = sig[i] * (cos_of(i) + t * sin_of(i));
      w[i] = std::fabs(sp) >= 0.001 ? 1 / (sp * sp) : static_cast<double>(1.0f / (0.001f * 0.001f));
      const double q = (u[i] * u[i] + v[i] * v[i]) / 2;
      hq[i] = q;
      S += w[i];
      Su += w[i] * u[i];
      Sv += w[i] * v[i];
      Suu += w[i] * u[i] * u[i];
      Suv += w[i] * u[i] * v[i];
      Svv += w[i] * v[i] * v[i];
      Sq += w[i] * q;
      Suq += w[i] * u[i] * q;
      Svq += w[i] * v[i] * q;
      Sqq += w[i] * q * q;
    }
  };
  if (one_angle) sums([s1](int) { return s1; }, [c1](int) { return c1; });
  else sums([&sa](int i) { return sa[i]; }, [&ca](int i) { return ca[i]; });
  if (S <= 0) {
    ierr = 2;
    return;
  }
  auto cen = [&](double sab, double sa_, double sb) { return sab / S - sa_ * sb / (S * S); };
  double Cuu = cen(Suu, Su, Su), Cuv = cen(Suv, Su, Sv), Cvv = cen(Svv, Sv, Sv);
  double Cuq = cen(Suq, Su, Sq), Cvq = cen(Svq, Sv, Sq), Cqq = cen(Sqq, Sq, Sq);
  double q1 = 2 * (Cuv * Cqq - Cuq * Cvq);
  double q2 = Cvq * Cvq + (Cuu - Cvv) * Cqq - Cuq * Cuq;
  double ph = 0.5 * std::atan2(q1, q2);
  double c2 = q2 / std::sqrt(q1 * q1 + q2 * q2);
  double sphi = std::copysign(std::sqrt((1 - c2) / 2), q1), cphi = std::sqrt((1 + c2) / 2);
  double kap = (Cuq * sphi - Cvq * cphi) / Cqq;
  if (kap == 0 || !std::isfinite(kap)) {
    ierr = 2;
    return;
  }
  double sg = kap > 0 ? 1 : -1, ak = std::fabs(kap);
  double dk = (sg * cphi * Sv + ak * Sq - sg * sphi * Su) / S;
  xref = x[f];
  yref = y[f];
  cosref = static_cast<float>(fr.c);
  sinref = static_cast<float>(fr.s);
  double c2sum = 0;
  for (int i = f; i <= l; ++i) {
    if (sig[i] == 0) continue;
    double r = sg * (u[i] * sphi - v[i] * cphi) - ak * hq[i] + dk;
    c2sum += w[i] * r * r;
  }
  double inf[9];
  double fifth = sg * (Su * cphi + Sv * sphi);
  // Information matrix over (kappa, phi, delta), full column-major.
  double m[3][3] = {{Sqq, -sg * (Svq * sphi + Suq * cphi), -Sq},
                    {0, Suu * cphi * cphi + Svv * sphi * sphi + 2 * Suv * sphi * cphi, fifth},
                    {0, 0, S}};
  m[1][0] = m[0][1];
  m[2][0] = m[0][2];
  m[2][1] = m[1][2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inf[i + 3 * j] = m[i][j];
  if (!qw::sym_inverse3(inf)) {
    ierr = 2;
    return;
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) covk[qw::pk(i, j) - 1] = static_cast<float>(inf[(i - 1) + 3 * (j - 1)]);
  double sgn = fifth > 0 ? 1 : -1;
  if (sgn * sg <= 0) {
    ph += ph > 0 ? -fortran::pi<double> : fortran::pi<double>;
    sphi = -sphi;
    cphi = -cphi;
  }
  chi2 = static_cast<float>(c2sum / (used - 3));
  rho = static_cast<float>(ak);
  phi = static_cast<float>(ph);
  delk = static_cast<float>(dk);
  sign = static_cast<float>(sgn);
  // Centre and radius in the global frame.
  double r = 1 / ak + dk;
  double cu = sgn * sphi / ak, cv = -sgn * cphi / ak;
  double xc = fr.x0 + fr.c * cu - fr.s * cv, yc = fr.y0 + fr.s * cu + fr.c * cv;
  double k, p, d, jh[3][3];
  centre_to_helix(xc, yc, r, -sgn, k, p, d, jh);
  kappa = static_cast<float>(k);
  phi0 = static_cast<float>(p);
  d0 = static_cast<float>(d);
  // (xc, yc, r) by (kappa, phi, delta); the signs of sin/cos already carry the turn.
  double dcu_dk = -cu / ak, dcv_dk = -cv / ak;
  double dcu_dp = sgn * cphi / ak, dcv_dp = sgn * sphi / ak;
  double jc[3][3] = {{fr.c * dcu_dk - fr.s * dcv_dk, fr.c * dcu_dp - fr.s * dcv_dp, 0},
                     {fr.s * dcu_dk + fr.c * dcv_dk, fr.s * dcu_dp + fr.c * dcv_dp, 0},
                     {-1 / (ak * ak), 0, 1}};
  double jt[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      jt[a][b] = 0;
      for (int q = 0; q < 3; ++q) jt[a][b] += jh[a][q] * jc[q][b];
    }
  double ck[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ck[i][j] = inf[i + 3 * j];
  transport(jt, ck, cov);
}

bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

struct Out {
  int n = 0, ierr = 0;
  float f[13] = {}, covk[6] = {}, cov[6] = {};
};

template <typename Fit>
Out run(Fit fit, const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& sig,
        const std::vector<float>& ang) {
  Out o;
  o.n = static_cast<int>(x.size());
  float* f = o.f;
  fit(x.data(), y.data(), sig.data(), ang.data(), o.n, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], o.covk, f[8],
      f[9], f[10], f[11], o.cov, o.ierr);
  return o;
}

void expect_same(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& sig,
                 const std::vector<float>& ang, const char* what) {
  const Out a = run(QWKARF, x, y, sig, ang), b = run(karf_one_by_one, x, y, sig, ang);
  ASSERT_EQ(a.n, b.n) << what;
  ASSERT_EQ(a.ierr, b.ierr) << what << " n " << x.size();
  for (int k = 0; k < 12; ++k) ASSERT_TRUE(same_bits(a.f[k], b.f[k])) << what << " n " << x.size() << " output " << k;
  if (a.ierr != 0) return;
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(same_bits(a.covk[k], b.covk[k])) << what << " covk " << k;
    ASSERT_TRUE(same_bits(a.cov[k], b.cov[k])) << what << " cov " << k;
  }
}

TEST(KarimakiLanes, TracksOfTheChambersKeepTheOnePointBits) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> kap(-0.01, 0.01), ph(0.0, 6.2831853), dd(-3.0, 3.0), r0(10.0, 60.0),
      unit(0.0, 1.0);
  std::normal_distribution<double> off(0.0, 1.0);
  std::vector<float> x, y, sig, ang;
  for (int t = 0; t < 600; ++t) {
    const double k = t % 19 == 0 ? 0.0 : kap(gen), phi = ph(gen), d0 = dd(gen), s0 = r0(gen);
    const int n = 2 + t % 90;
    const double ds = 0.3 + 2.0 * unit(gen);
    x.clear(), y.clear(), sig.clear(), ang.clear();
    for (int i = 0; i < n; ++i) {
      const double s = s0 + ds * i, rad = k != 0 ? 1 / (2 * k) : 0;
      double px, py;
      if (k == 0) {
        px = s * std::cos(phi) + d0 * std::sin(phi), py = s * std::sin(phi) - d0 * std::cos(phi);
      } else {
        px = (d0 - rad) * std::sin(phi) + rad * std::sin(phi + 2 * k * s);
        py = -(d0 - rad) * std::cos(phi) - rad * std::cos(phi + 2 * k * s);
      }
      const double e = 0.02 * off(gen);
      x.push_back(static_cast<float>(px + e * std::sin(phi)));
      y.push_back(static_cast<float>(py - e * std::cos(phi)));
      // Points without an error, tiny errors, and errors of one sector or of each point.
      const double pick = unit(gen);
      sig.push_back(pick < 0.1 ? 0.0f : pick < 0.13 ? 1e-5f : 0.02f);
      ang.push_back(t % 2 == 0 ? 0.3f : static_cast<float>(std::atan2(py, px)));
    }
    if (t % 7 == 0 && n > 4) x[3] = x[2], y[3] = y[2];  // two points at one place: no slope
    if (t % 11 == 0 && n > 6) sig[n - 4] = 0.0f;         // the slope's partner without an error
    if (t % 13 == 0 && n > 5) ang[n / 2] = 0.31f;        // one point of another angle
    expect_same(x, y, sig, ang, "track");
  }
}

TEST(KarimakiLanes, FewAndManyPointsAndOddValuesKeepTheOnePointBits) {
  std::mt19937 gen(22);
  std::uniform_real_distribution<float> any(-100.0f, 100.0f), err(0.0f, 0.05f);
  std::vector<float> x, y, sig, ang;
  for (const int n : {1, 3, 4, 5, 6, 7, 8, 9, 299, 300, 301, 320}) {
    x.clear(), y.clear(), sig.clear(), ang.clear();
    for (int i = 0; i < n; ++i) {
      const double a = 0.01 * i;  // a looper of radius 40 cm
      x.push_back(static_cast<float>(40 * std::sin(a)) + 1e-3f * any(gen));
      y.push_back(static_cast<float>(40 - 40 * std::cos(a)) + 1e-3f * any(gen));
      sig.push_back(0.01f + 0.1f * err(gen));
      ang.push_back(i % 3 == 0 ? 0.5f : 0.7f);
    }
    expect_same(x, y, sig, ang, "count");
    // Random points about a plane: fits that fail or that find any circle.
    for (int i = 0; i < n; ++i) x[i] = any(gen), y[i] = any(gen), sig[i] = i % 4 == 1 ? 0.0f : err(gen);
    expect_same(x, y, sig, ang, "scatter");
  }
  // Points on a line along one axis, and all at one place.
  x.assign(12, 5.0f), y.assign(12, 0.0f), sig.assign(12, 0.01f), ang.assign(12, 0.0f);
  expect_same(x, y, sig, ang, "one place");
  for (int i = 0; i < 12; ++i) x[i] = 10.0f + i;
  expect_same(x, y, sig, ang, "line");
}

}  // namespace
