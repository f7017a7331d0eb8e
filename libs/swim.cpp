// Swimming a helix to points, drawing polylines, extrapolation to a closed
// cylinder and the covariance of an extrapolated point.
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

using qw::pk;

namespace {

// One swim step: projection of (x, y), its arc and direction.
void swim_point(float k, float b, float g, float d, float u, float tanl, float z0, float cl,
                const float* xin, float* xout, float* dir, float& s) {
  double eps, xc, yc;
  qw::project(k, b, g, d, xin[0], xin[1], eps, xc, yc);
  s = QWCIR1(k, b, g, d, u, static_cast<float>(xc), static_cast<float>(yc));
  xout[0] = static_cast<float>(xc);
  xout[1] = static_cast<float>(yc);
  xout[2] = z0 + s * tanl;
  dir[0] = static_cast<float>(-cl * (2 * k * yc + g));
  dir[1] = static_cast<float>(cl * (2 * k * xc + b));
  dir[2] = cl * tanl;
}

// The dot product of a and b, one of them row `row` of the helix point's
// Jacobian, with that row's fixed zeros left out (see qw::errp).
template <int row>
[[gnu::always_inline]] inline double sparse(const double* a, const double* b) {
  const double s = 0;
  if constexpr (row <= 1) {
    return ((s + a[0] * b[0]) + a[1] * b[1]) + a[2] * b[2];
  } else if constexpr (row == 2) {
    return (((s + a[0] * b[0]) + a[2] * b[2]) + a[3] * b[3]) + a[4] * b[4];
  } else if constexpr (row <= 4) {
    return (((s + a[0] * b[0]) + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
  } else {
    return s + a[3] * b[3];
  }
}

}  // namespace

void QWSWIM(float kappa, float phi0, float d0, float tanl, float z0, int n, const float* xin,
            float* xout, float* dir, float* slen) {
  if (n <= 0) return;
  float k, b, g, d, u;
  QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  float cl = 1.0f / std::sqrt(1 + tanl * tanl);
  float sec = std::sqrt(1 + tanl * tanl);
  for (int i = 0; i < n; ++i) {
    float s;
    swim_point(k, b, g, d, u, tanl, z0, cl, xin + 3 * i, xout + 3 * i, dir + 3 * i, s);
    slen[i] = s * sec;
  }
}

void QWEXPO(float kappa, float phi0, float d0, float tanl, float z0, const float* xin,
            float* xout, float* dir, float& s) {
  float k, b, g, d, u;
  QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  float cl = 1.0f / std::sqrt(1 + tanl * tanl);
  float sv;
  swim_point(k, b, g, d, u, tanl, z0, cl, xin, xout, dir, sv);
  float ak = 2 * std::fabs(k);
  if (ak != 0 && sv > fortran::pi<float> / ak) sv -= 2 * fortran::pi<float> / ak;
  xout[2] = sv * tanl + z0;
  s = sv;
}

void QWPOLY(float kappa, float phi0, float d0, float tanl, float /*z0*/, const float* p1,
            const float* p2, float step, int nmax, int& n, float* x, float* y, float* z) {
  n = 0;
  if (nmax <= 0 || step <= 0) return;
  float k, b, g, d, u;
  QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  float cl = 1.0f / std::sqrt(tanl * tanl + 1);
  float a = 2 * k * step, c2 = 1 - a * a / 2;
  x[0] = p1[0];
  y[0] = p1[1];
  z[0] = p1[2];
  n = 1;
  float dx = -cl * (g + 2 * k * y[0]), dy = cl * (b + 2 * k * x[0]);
  float last = 9.99e20f;
  while (n < nmax) {
    float ex = p2[0] - x[n - 1], ey = p2[1] - y[n - 1], ez = p2[2] - z[n - 1];
    float dd = ex * ex + ey * ey + ez * ez;
    if (dd > last) {
      // Passed the end point: it replaces the last point.
      x[n - 1] = p2[0];
      y[n - 1] = p2[1];
      z[n - 1] = p2[2];
      return;
    }
    float h = step / 2;
    float xn = x[n - 1] + dx * h + h * (dx - dy * a) * c2;
    float yn = y[n - 1] + dy * h + h * (dy + dx * a) * c2;
    float zn = z[n - 1] + step * cl * tanl;
    float f = k * (xn * xn + yn * yn) + b * xn + g * yn + d;
    float e = f * (1 - f * k);
    xn -= e * (b + 2 * k * xn);
    yn -= e * (g + 2 * k * yn);
    x[n] = xn;
    y[n] = yn;
    z[n] = zn;
    ++n;
    last = dd;
    dx = -cl * (g + 2 * k * yn);
    dy = cl * (b + 2 * k * xn);
  }
}

namespace {

// The algebraic circle of the last helix QWEXRD was given (a track is
// taken to several radii in a row), kept with its three words.
struct KeptCircle {
  bool set = false;
  float kappa = 0, phi0 = 0, d0 = 0;
  double k = 0, b = 0, g = 0, d = 0, u = 0;
};
KeptCircle exrd_circle;

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

void QWEXRD(float r2, float zmax, const float* helix, float* xout, int& icode) {
  icode = 0;
  KeptCircle& c = exrd_circle;
  if (!c.set || !same_bits(c.kappa, helix[0]) || !same_bits(c.phi0, helix[1]) || !same_bits(c.d0, helix[2])) {
    QWKABD(helix[0], helix[1], helix[2], nullptr, 0, c.k, c.b, c.g, c.d, c.u, nullptr);
    c.set = true;
    c.kappa = helix[0], c.phi0 = helix[1], c.d0 = helix[2];
  }
  const double k = c.k, b = c.b, g = c.g, d = c.d, u = c.u;
  const double tanl = helix[3], z0 = helix[4];
  if (u == 0) return;  // reference point at the centre of the circle: no direction
  double h = k * r2 + d;
  double l = u * u * r2 - h * h;
  double x = 0, y = 0, z = 0, s = 0;
  bool on_plane = false;
  if (l <= 0) {
    if (tanl == 0) return;
    icode = -2;
    z = tanl > 0 ? std::fabs(zmax) : -std::fabs(zmax);
    s = (z - z0) / tanl;
    on_plane = true;
  } else {
    icode = 1;
    double sl = std::sqrt(l);
    x = (-h * b - sl * g) / (u * u);
    y = (sl * b - h * g) / (u * u);
    s = QWC1DP(k, b, g, d, u, x, y);
    z = z0 + s * tanl;
    if (std::fabs(z) > zmax) {
      icode = -1;
      if (tanl == 0) {
        icode = 0;
        return;
      }
      z = z >= 0 ? std::fabs(zmax) : -std::fabs(zmax);
      s = (z - z0) / tanl;
      on_plane = true;
    }
  }
  if (on_plane) {
    double th = 2 * k * s, e, q;
    if (std::fabs(th) < 0.001) {
      e = -(k * s * s + d);
      q = s;
    } else {
      double al = std::fmod(std::fabs(th), 2 * fortran::pi<double>);
      if (th < 0) al = 2 * fortran::pi<double> - al;
      e = (std::cos(al) - u) / (2 * k);
      q = std::sin(al) / (2 * k);
    }
    x = (e * b - q * g) / u;
    y = (e * g + q * b) / u;
  }
  double cl = 1 / std::sqrt(1 + tanl * tanl);
  xout[0] = static_cast<float>(x);
  xout[1] = static_cast<float>(y);
  xout[2] = static_cast<float>(z);
  xout[3] = static_cast<float>(-cl * (2 * k * y + g));
  xout[4] = static_cast<float>(cl * (2 * k * x + b));
  xout[5] = static_cast<float>(cl * tanl);
}

void QWERRP(float kappa, float phi0, float d0, float tanl, float z0, const float* cov,
            const float* xe, float* err) {
  qw::errp(kappa, phi0, d0, tanl, z0, cov, xe, err, 6);
}

void qw::errp(float kappa, float phi0, float d0, float tanl, float /*z0*/, const float* cov,
              const float* xe, float* err, int rows) {
  float kf, bf, gf, df, uf;
  QWKABG(kappa, phi0, d0, nullptr, 0, kf, bf, gf, df, uf, nullptr);
  const double k = kappa, b = bf, g = gf, u = uf, dd = d0, t = tanl;
  const double x = xe[0], y = xe[1];
  const double rho2 = x * x + y * y;
  const double m = rho2 + dd * dd;
  // A vanishes where the radius is stationary (the point of closest approach):
  // the crossing is undefined there; keep the numbers finite.
  double a = b * y - g * x;
  if (std::fabs(a) < 1e-12) a = std::signbit(a) ? -1e-12 : 1e-12;
  const double in = b * x + g * y;
  const double p = 4 * u * rho2;
  const double f17 = 2 * in * m + dd * p;
  const double f15 = 2 * in * u + p * k;
  const double x1 = (-f17 * g / (2 * a) - 2 * u * dd * x - m * b) / (u * u);
  const double x3 = (-g * f15 / (2 * a) - 2 * k * u * x - u * b) / (u * u);
  const double y1 = (f17 * b / (2 * a) - 2 * u * dd * y - m * g) / (u * u);
  const double y3 = (b * f15 / (2 * a) - 2 * k * u * y - u * g) / (u * u);
  // Rows x and y of J; the arc, z and the direction only when asked for (the
  // x-y block reads none of them).
  double j[6][5] = {{x1, -y, x3, 0, 0}, {y1, x, y3, 0, 0}};
  if (rows > 2) {
    const double s = QWCIR1(kf, bf, gf, df, uf, xe[0], xe[1]);
    const double c = 1 / std::sqrt(1 + t * t);
    double dsdk, dsdd;
    if (std::fabs(2 * k * s) < 0.001) {
      dsdk = (f17 / (2 * a) - 2 * dd * a) / u;
      dsdd = (f15 / (2 * a) - 2 * k * a) / u;
    } else {
      double w = u * u, q = 2 * k * in + w;
      double nn = 1 / (a * (w * w + 4 * k * in * w + 4 * k * k * (in * in + a * a)));
      dsdk = (-2 * a * a * (2 * u * dd + in - m * k) + (f17 / 2 + a * a / k) * q) * nn - s / k;
      dsdd = (-2 * a * a * k * u + (f15 / 2) * q) * nn;
    }
    const double rest[4][5] = {
        {t * dsdk, 0, t * dsdd, s, 1},
        {-2 * c * (dd * g / u + k * y1 + y), -c * (2 * k * x + b), -2 * c * (k * g / u + k * y3),
         -c * c * t * xe[3], 0},
        {2 * c * (dd * b / u + k * x1 + x), -c * (2 * k * y + g), 2 * c * (k * b / u + k * x3),
         -c * c * t * xe[4], 0},
        {0, 0, 0, c * c * c, 0}};
    for (int r = 0; r < 4; ++r)
      for (int l = 0; l < 5; ++l) j[2 + r][l] = rest[r][l];
  }
  double cm[5][5];
#pragma GCC unroll 5
  for (int i = 1; i <= 5; ++i)
#pragma GCC unroll 5
    for (int l = 1; l <= 5; ++l) cm[i - 1][l - 1] = cov[pk(i, l) - 1];
  // J C J^T row by row; each sum in index order, as a dot product adds.
  // The terms of J's fixed zeros are left out where the other factor is
  // finite: such a term is a signed zero, and a sum begun at +0 is never
  // -0, so adding it changes no bit. Non-finite factors take every term
  // (a sum of the factors that is not finite sends them there).
  auto dot5 = [](const double* a, const double* b) {
    double s = 0;
    for (int i = 0; i < 5; ++i) s += a[i] * b[i];
    return s;
  };
  auto finite = [](const double* v, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += v[i];
    return std::isfinite(s);
  };
  const bool cm_finite = finite(&cm[0][0], 25);
  // Row r of J C J^T, with the rows of J known at compile time.
  auto row = [&]<int r>() {
    double cj[5];
    for (int i = 0; i < 5; ++i) cj[i] = cm_finite ? sparse<r>(cm[i], j[r]) : dot5(cm[i], j[r]);
    const bool cj_finite = finite(cj, 5);
    [&]<int... q>(std::integer_sequence<int, q...>) {
      ((err[pk(q + 1, r + 1) - 1] = static_cast<float>(cj_finite ? sparse<q>(j[q], cj) : dot5(j[q], cj))), ...);
    }(std::make_integer_sequence<int, r + 1>{});
  };
  if (rows > 0) row.template operator()<0>();
  if (rows > 1) row.template operator()<1>();
  if (rows > 2) row.template operator()<2>();
  if (rows > 3) row.template operator()<3>();
  if (rows > 4) row.template operator()<4>();
  if (rows > 5) row.template operator()<5>();
}
