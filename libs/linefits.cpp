// Straight-line fits, residuals and arc lengths of measured points.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

namespace {
// The weighted sums of a straight-line fit over the points with an error.
struct LineSums {
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int used = 0;
};

[[gnu::always_inline]] inline LineSums line_sums(const float* x, const float* y, const float* sigy, int n) {
  LineSums t;
  for (int i = 0; i < n; ++i) {
    if (sigy[i] == 0) continue;
    double w = 1.0 / (static_cast<double>(sigy[i]) * sigy[i]);
    t.sw += w;
    t.sx += w * x[i];
    t.sy += w * y[i];
    t.sxx += w * x[i] * x[i];
    t.sxy += w * x[i] * y[i];
    ++t.used;
  }
  return t;
}
}  // namespace

void qw::line(const float* x, const float* y, const float* sigy, int n, float& a, float& b) {
  a = b = 0;
  const LineSums t = line_sums(x, y, sigy, n);
  if (t.used <= 1) return;
  const double det = t.sxx * t.sw - t.sx * t.sx;
  if (det <= 0) return;
  b = static_cast<float>((t.sxy * t.sw - t.sx * t.sy) / det);
  a = static_cast<float>((t.sxx * t.sy - t.sxy * t.sx) / det);
}

namespace {
// QWLINF; with kLanes the residuals and squared pulls are taken two points
// at a time, each lane the one-point steps.
template <bool kLanes>
void linf(const float* x, const float* y, const float* sigy, int n, int ires, float* par, float* res, int& ierr) {
  ierr = 0;
  for (int i = 0; i < 7; ++i) par[i] = 0;
  if (ires != 0)
    for (int i = 0; i < n; ++i) res[i] = 0;
  const LineSums t = line_sums(x, y, sigy, n);
  const double sw = t.sw, sx = t.sx, sy = t.sy, sxx = t.sxx, sxy = t.sxy;
  const int used = t.used;
  if (used <= 1) {
    par[2] = 1e8f;
    par[3] = 0.001f;
    ierr = 2;
    return;
  }
  double det = sxx * sw - sx * sx;
  if (det <= 0) {
    par[2] = 1e8f;
    par[3] = 0.001f;
    ierr = 1;
    return;
  }
  double b = (sxy * sw - sx * sy) / det;
  double a = (sxx * sy - sxy * sx) / det;
  par[0] = static_cast<float>(a);
  par[1] = static_cast<float>(b);
  par[3] = static_cast<float>(used - 2);
  par[4] = static_cast<float>(sxx / det);
  par[5] = static_cast<float>(sw / det);
  par[6] = static_cast<float>(-sx / det);
  if (used == 2) {
    par[2] = 0;
    par[3] = 0.001f;
    return;
  }
  // Residuals and their squared pulls two points at a time, the pulls
  // added in order (a point without an error adds +0, which changes no bit
  // of a sum of squares begun at +0, and keeps its cleared residual).
  double chi2 = 0;
  int i = 0;
#if defined(__SSE2__)
  if constexpr (kLanes)
  {
    const __m128d A = _mm_set1_pd(a), B = _mm_set1_pd(b), zero = _mm_setzero_pd();
    for (; i + 1 < n; i += 2) {
      const __m128d s = qw::two_doubles(sigy + i);
      const __m128d used = _mm_cmpneq_pd(s, zero);
      const __m128d r = _mm_sub_pd(_mm_sub_pd(qw::two_doubles(y + i), A), _mm_mul_pd(B, qw::two_doubles(x + i)));
      const __m128d q = _mm_div_pd(r, s);
      if (ires != 0) {
        const __m128 used_f = _mm_cmpneq_ps(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sigy + i))), _mm_setzero_ps());
        _mm_storel_pi(reinterpret_cast<__m64*>(res + i), _mm_and_ps(used_f, _mm_cvtpd_ps(r)));
      }
      double t[2];
      _mm_storeu_pd(t, _mm_and_pd(used, _mm_mul_pd(q, q)));
      chi2 += t[0];
      chi2 += t[1];
    }
  }
#endif
  for (; i < n; ++i) {
    if (sigy[i] == 0) continue;
    double r = y[i] - a - b * x[i];
    if (ires != 0) res[i] = static_cast<float>(r);
    chi2 += (r / sigy[i]) * (r / sigy[i]);
  }
  par[2] = static_cast<float>(chi2);
}
}  // namespace

void QWLINF(const float* x, const float* y, const float* sigy, int n, int ires, float* par,
            float* res, int& ierr) {
  linf<true>(x, y, sigy, n, ires, par, res, ierr);
}

void qw::detail::linf_one_by_one(const float* x, const float* y, const float* sigy, int n, int ires, float* par,
                                 float* res, int& ierr) {
  linf<false>(x, y, sigy, n, ires, par, res, ierr);
}

void QWSL2F(int n, const float* xy, const float* e, float* par, float* cov, float& chi2,
            float* res) {
  par[0] = par[1] = 0;
  cov[0] = cov[1] = cov[2] = 0;
  chi2 = 0;
  for (int i = 0; i < 2 * n; ++i) res[i] = 0;
  double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, si = 0, sxi = 0, syi = 0;
  for (int i = 0; i < n; ++i) {
    double tr = static_cast<double>(e[3 * i]) + e[3 * i + 2];
    if (tr == 0) continue;
    double w = 1 / tr, x = xy[2 * i], y = xy[2 * i + 1], num = i + 1;
    sw += w;
    sx += w * x;
    sy += w * y;
    sxx += w * x * x;
    syy += w * y * y;
    sxy += w * x * y;
    si += w * num;
    sxi += w * x * num;
    syi += w * y * num;
  }
  if (sw == 0) {
    chi2 = 1e9f;
    return;
  }
  double c = (sxx - syy) * sw - sx * sx + sy * sy;
  double phi;
  if (std::fabs(sxx * sw - sx * sx) <= std::fabs(sw * syy - sy * sy)) {
    double b = sx * sy - sxy * sw;
    double t = b == 0 ? 0 : (-c - std::sqrt(c * c + 4 * b * b)) / (2 * b);
    phi = fortran::pi<float> / 2 - std::atan(t);
    if (syi * sw - si * sy < 0) phi += fortran::pi<float>;
  } else {
    double b = sxy * sw - sx * sy;
    double t = b == 0 ? 0 : (std::sqrt(c * c + 4 * b * b) - c) / (2 * b);
    phi = std::atan(t);
    if (sxi * sw - si * sx < 0) phi += fortran::pi<float>;
    if (phi < 0) phi += 2 * fortran::pi<float>;
  }
  double s = std::sin(phi), co = std::cos(phi);
  double d = (sy * co - sx * s) / sw;
  par[0] = static_cast<float>(phi);
  par[1] = static_cast<float>(d);
  double g = (s * s - co * co) * syy + 4 * sxy * s * co + (co * co - s * s) * sxx - sx * s * d +
             sy * co * d;
  double h = sy * s + sx * co;
  double dd = sw * g - h * h;
  if (dd != 0) {  // coincident points leave the covariance at zero
    cov[0] = static_cast<float>(sw / dd);
    cov[1] = static_cast<float>(-h / dd);
    cov[2] = static_cast<float>(g / dd);
  }
  double c2 = 0;
  for (int i = 0; i < n; ++i) {
    double tr = static_cast<double>(e[3 * i]) + e[3 * i + 2];
    if (tr == 0) continue;
    double r = xy[2 * i] * s - xy[2 * i + 1] * co + d;
    res[2 * i] = static_cast<float>(r * s);
    res[2 * i + 1] = static_cast<float>(-r * co);
    c2 += r * r / tr;
  }
  chi2 = static_cast<float>(c2);
}


void QWARCL(float kappa, float phi0, float d0, const float* x, const float* y, int& n,
            float* s) {
  if (n > 300) n = 300;
  double k, b, g, d, u;
  QWKABD(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  // Signed arcs: points before the closest approach (the upper half of a cosmic)
  // are behind it, not almost a turn ahead. The points follow the track, so each
  // arc continues from the previous point's and a track turning beyond half a
  // circle keeps growing; the first lies within half a turn of the closest approach.
  const double turn = k != 0 ? 2 * fortran::pi<double> / std::fabs(2 * k) : 0;
  // The turn's tests, taken once for all points.
  const bool turning = turn > 0, finite_turn = turn < HUGE_VAL;
  const double quarter = 0.25 * turn;
  const int m = n;
  double prev = 0;
  auto place = [&](int i, double a) {
    // Within a quarter turn of the previous arc the shift is a zero of the
    // sign of (prev - a): it changes no bit unless a is zero itself.
    if (i > 0 && turning && !(std::fabs(prev - a) < quarter && a != 0 && finite_turn))
      a += turn * std::round((prev - a) / turn);
    s[i] = static_cast<float>(a);
    prev = a;
  };
  int i = 0;
#if defined(__SSE2__)
  // Two points at a time (the arcs of a pair do not depend on each other).
  if (u != 0)
    for (; i + 1 < m; i += 2) {
      double a[2];
      qw::arc_pair<false>(k, b, g, d, u, x + i, y + i, a);
      place(i, a[0]);
      place(i + 1, a[1]);
    }
#endif
  for (; i < m; ++i) place(i, qw::arc_point(k, b, g, d, u, x[i], y[i], false, false));
}

void QWRESR(float kappa, float phi0, float d0, const float* x, const float* y, int n,
            float* res) {
  if (n <= 0) return;
  float sigma = std::signbit(kappa) ? -1.0f : 1.0f;
  float k, b, g, d, u;
  QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  int i = 0;
#if defined(__SSE2__)
  // Four points at a time, each lane circle_residual's steps on its floats.
  const __m128 K = _mm_set1_ps(k), B = _mm_set1_ps(b), G = _mm_set1_ps(g), D = _mm_set1_ps(d),
               S = _mm_set1_ps(sigma), one = _mm_set1_ps(1.0f);
  for (; i + 3 < n; i += 4) {
    const __m128 X = _mm_loadu_ps(x + i), Y = _mm_loadu_ps(y + i);
    const __m128 f = qw::circle_f4(K, B, G, D, X, Y);
    _mm_storeu_ps(res + i, _mm_mul_ps(_mm_mul_ps(S, f), _mm_sub_ps(one, _mm_mul_ps(K, f))));
  }
#endif
  for (; i < n; ++i) res[i] = qw::circle_residual(k, b, g, d, sigma, x[i], y[i]);
}

void QWRESZ(float tanl, float z0, const float* s, const float* z, int n, float* res) {
  for (int i = 0; i < n; ++i) res[i] = z[i] - (z0 + tanl * s[i]);
}
