// QW: the helix and track-geometry library.
//
// A track is the helix (KAPPA, PHI0, D0, TANL, Z0) about a reference point,
// KAPPA the signed half-curvature 1/(2R) (> 0 turning counter-clockwise seen
// from +z), PHI0 the direction at closest approach in [0, 2pi), D0 > 0 when the
// reference point lies right of the direction of motion, Z0 the z there.
// Covariances are packed upper triangles, element (i,j), i <= j, at word
// j(j-1)/2 + i. Arrays are passed as pointers to their first word; outputs
// by reference. No routine keeps state.
#pragma once
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fortran/intrinsics.hpp"

// ---- helix convention and reference-point moves ----
float QWATG2(float y, float x);
void QWKABG(float kappa, float phi0, float d0, const float* cov3, int ierrf,
            float& kappa_o, float& beta, float& gamma, float& delta, float& u, float* cov4);
void QWKABD(double kappa, double phi0, double d0, const double* cov3, int ierrf,
            double& kappa_o, double& beta, double& gamma, double& delta, double& u, double* cov4);
float QWCIR1(float kappa, float beta, float gamma, float delta, float u, float x, float y);
float QWCIR2(float kappa, float beta, float gamma, float delta, float u, float x, float y);
double QWC1DP(double kappa, double beta, double gamma, double delta, double u, double x, double y);
float QWCIRA(float kappa, float phi0, float d0, float x, float y);
float QWCIRB(float kappa, float phi0, float d0, float x, float y);
void QWMOVE(float kappa, float phi0, float d0, float tanl, float z0, const float* cov,
            float x, float y, float z, int ierrf,
            float& kappa_o, float& phi0_o, float& d0_o, float& tanl_o, float& z0_o, float* cov_o);
void QWMOVD(double kappa, double phi0, double d0, double tanl, double z0, const double* cov,
            double x, double y, double z, int ierrf,
            double& kappa_o, double& phi0_o, double& d0_o, double& tanl_o, double& z0_o,
            double* cov_o);
void QWINIT();

// ---- swimming, cylinder extrapolation, error propagation ----
void QWSWIM(float kappa, float phi0, float d0, float tanl, float z0, int n, const float* xin,
            float* xout, float* dir, float* slen);
void QWEXPO(float kappa, float phi0, float d0, float tanl, float z0, const float* xin,
            float* xout, float* dir, float& s);
void QWPOLY(float kappa, float phi0, float d0, float tanl, float z0, const float* p1,
            const float* p2, float step, int nmax, int& n, float* x, float* y, float* z);
void QWEXRD(float r2, float zmax, const float* helix, float* xout, int& icode);
void QWERRP(float kappa, float phi0, float d0, float tanl, float z0, const float* cov,
            const float* xe, float* err);
namespace qw {
// QWERRP's error matrix of the point's first `rows` coordinates only (the
// packed upper triangle of that block, words 1 to rows(rows+1)/2; the
// words after it are left alone).
void errp(float kappa, float phi0, float d0, float tanl, float z0, const float* cov,
          const float* xe, float* err, int rows);
}  // namespace qw

namespace qw {
// The projection and arc written once for their entries and the loops over
// points: inlined, their outputs stay in registers.
[[gnu::always_inline]] inline void project_point(double k, double b, double g, double d,
                                                 double x, double y, double& eps, double& xc,
                                                 double& yc) {
  double f = k * (x * x + y * y) + b * x + g * y + d;
  eps = f * (1 - k * f);
  if (std::fabs(k * eps) > 0.01 && 4 * k * f > -1) eps = (std::sqrt(1 + 4 * k * f) - 1) / (2 * k);
  double den = 1 + 2 * k * eps;
  if (den == 0) {  // (x, y) at the centre: every circle point is as near
    xc = x;
    yc = y;
    return;
  }
  xc = (x - b * eps) / den;
  yc = (y - g * eps) / den;
}

// std::atan2 of floats to the bit. A point of positive finite x goes to the
// arctangent of the quotient: the C library's float atan2 reduces such a
// point to just that, without a quadrant's corrections (a test holds the
// two to the same bits), and the quotient saves half its work.
[[gnu::always_inline]] inline float atan2f_bits(float y, float x) {
  constexpr float big = 3.4028235e38f;
  if (x > 0.0f && x <= big && std::fabs(y) <= big) return std::atan(y / x);
  return std::atan2(y, x);
}

// Arc length to the projection of (x, y); wrap: raise negative angles by 2pi.
[[gnu::always_inline]] inline double arc_point(double k, double b, double g, double d,
                                              double u, double x, double y, bool wrap,
                                              bool single_atan) {
  if (u == 0) return 0;  // reference point at the centre of the circle
  double eps, xc, yc;
  project_point(k, b, g, d, x, y, eps, xc, yc);
  double c = (b * yc - g * xc) / u;
  double sn = std::fabs(2 * k) * c;
  double cs = u + 2 * k * (b * xc + g * yc) / u;
  if (sn >= 0 && cs > 0 && sn < 0.3) return c * (1 + sn * sn * (0.16666667f + 0.075f * sn * sn));
  double a = single_atan ? static_cast<double>(atan2f_bits(static_cast<float>(sn),
                                                          static_cast<float>(cs)))
                         : std::atan2(sn, cs);
  if (wrap && a < 0) a += 2 * fortran::pi<double>;
  return a / std::fabs(2 * k);
}

// QWCIR2 written into the caller's loop over points: the same steps and words.
[[gnu::always_inline]] inline float cir2(float kappa, float beta, float gamma, float delta, float u, float x,
                                         float y) {
  const float r = static_cast<float>(arc_point(kappa, beta, gamma, delta, u, x, y, false, true));
  return std::fabs(r) < 1e-10f ? 0.0f : r;
}

#if defined(__SSE2__)
// Two floats from p, as doubles.
[[gnu::always_inline]] inline __m128d two_doubles(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// The circle's function k (x^2 + y^2) + b x + g y + d of four float points,
// each lane the one-point float steps.
[[gnu::always_inline]] inline __m128 circle_f4(__m128 k, __m128 b, __m128 g, __m128 d, __m128 x, __m128 y) {
  const __m128 r2 = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k, r2), _mm_mul_ps(b, x)), _mm_mul_ps(g, y)), d);
}

// arc_point (no wrap, u != 0) of the points (x[0], y[0]) and (x[1], y[1])
// at once: each lane takes the same steps on the same doubles, the
// arctangent of a lane off the series taken alone.
template <bool single_atan>
[[gnu::always_inline]] inline void arc_pair(double k, double b, double g, double d, double u, const float* x,
                                            const float* y, double* a) {
  const __m128d K = _mm_set1_pd(k), B = _mm_set1_pd(b), G = _mm_set1_pd(g), D = _mm_set1_pd(d),
                U = _mm_set1_pd(u), one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(),
                sign = _mm_set1_pd(-0.0);
  const __m128d K2 = _mm_set1_pd(2 * k), K4 = _mm_set1_pd(4 * k), AK2 = _mm_set1_pd(std::fabs(2 * k));
  const __m128d X = two_doubles(x), Y = two_doubles(y);
  // project_point
  const __m128d f = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(K, _mm_add_pd(_mm_mul_pd(X, X), _mm_mul_pd(Y, Y))), _mm_mul_pd(B, X)),
                 _mm_mul_pd(G, Y)),
      D);
  __m128d eps = _mm_mul_pd(f, _mm_sub_pd(one, _mm_mul_pd(K, f)));
  const __m128d k4f = _mm_mul_pd(K4, f);
  const __m128d far = _mm_and_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, _mm_mul_pd(K, eps)), _mm_set1_pd(0.01)),
                                 _mm_cmpgt_pd(k4f, _mm_set1_pd(-1.0)));
  if (_mm_movemask_pd(far) != 0) {
    const __m128d e2 = _mm_div_pd(_mm_sub_pd(_mm_sqrt_pd(_mm_add_pd(one, k4f)), one), K2);
    eps = _mm_or_pd(_mm_and_pd(far, e2), _mm_andnot_pd(far, eps));
  }
  const __m128d den = _mm_add_pd(one, _mm_mul_pd(K2, eps));
  __m128d xc = _mm_div_pd(_mm_sub_pd(X, _mm_mul_pd(B, eps)), den);
  __m128d yc = _mm_div_pd(_mm_sub_pd(Y, _mm_mul_pd(G, eps)), den);
  const __m128d centre = _mm_cmpeq_pd(den, zero);
  if (_mm_movemask_pd(centre) != 0) {  // (x, y) at the centre: the point itself
    xc = _mm_or_pd(_mm_and_pd(centre, X), _mm_andnot_pd(centre, xc));
    yc = _mm_or_pd(_mm_and_pd(centre, Y), _mm_andnot_pd(centre, yc));
  }
  // arc_point
  const __m128d c = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(B, yc), _mm_mul_pd(G, xc)), U);
  const __m128d sn = _mm_mul_pd(AK2, c);
  const __m128d cs = _mm_add_pd(U, _mm_div_pd(_mm_mul_pd(K2, _mm_add_pd(_mm_mul_pd(B, xc), _mm_mul_pd(G, yc))), U));
  const __m128d series = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(sn, zero), _mm_cmpgt_pd(cs, zero)),
                                    _mm_cmplt_pd(sn, _mm_set1_pd(0.3)));
  const __m128d sn2 = _mm_mul_pd(sn, sn);
  const __m128d poly = _mm_add_pd(_mm_set1_pd(static_cast<double>(0.16666667f)),
                                  _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(static_cast<double>(0.075f)), sn), sn));
  _mm_storeu_pd(a, _mm_mul_pd(c, _mm_add_pd(one, _mm_mul_pd(sn2, poly))));
  const int on_series = _mm_movemask_pd(series);
  if (on_series != 3) {
    double snv[2], csv[2];
    _mm_storeu_pd(snv, sn);
    _mm_storeu_pd(csv, cs);
    const double ak = std::fabs(2 * k);
    for (int l = 0; l < 2; ++l) {
      if (on_series & (1 << l)) continue;
      const double t = single_atan ? static_cast<double>(atan2f_bits(static_cast<float>(snv[l]),
                                                                     static_cast<float>(csv[l])))
                                   : std::atan2(snv[l], csv[l]);
      a[l] = t / ak;
    }
  }
}
#endif

// cir2 of n points (x[i], y[i]), two at a time where the lanes allow.
[[gnu::always_inline]] inline void cir2_points(float kappa, float beta, float gamma, float delta, float u,
                                               const float* x, const float* y, int n, float* s) {
  int i = 0;
#if defined(__SSE2__)
  if (u != 0.0f)
    for (; i + 1 < n; i += 2) {
      double a[2];
      arc_pair<true>(kappa, beta, gamma, delta, u, x + i, y + i, a);
      for (int l = 0; l < 2; ++l) {
        const float r = static_cast<float>(a[l]);
        s[i + l] = std::fabs(r) < 1e-10f ? 0.0f : r;
      }
    }
#endif
  for (; i < n; ++i) s[i] = cir2(kappa, beta, gamma, delta, u, x[i], y[i]);
}
}  // namespace qw

namespace qw {
// QWRESR's residual of (x, y) to the circle k(x^2+y^2) + b x + g y + d = 0
// of QWKABG's coefficients, sigma the sign of KAPPA: the same steps and bits,
// for loops that take the coefficients once.
[[gnu::always_inline]] inline float circle_residual(float k, float b, float g, float d, float sigma, float x,
                                                    float y) {
  const float f = k * (x * x + y * y) + b * x + g * y + d;
  return sigma * f * (1 - k * f);
}
}  // namespace qw

// ---- volume, cone and track-track intersections ----
void QWXCYL(const float* helix, float r1, float r2, float zmax, float* xout, int& icode);
void QWXCON(float rc1, float zc1, float rc2, float zc2, const float* ah, float* xout, int& icode);
void QWXCN1(float x0, float y0, const float* ah, float rc1, float zc1, float rc2, float zc2,
            float* xout, int& ierr);
void QWXINT(const float* helix1, const float* helix2, float* rsq, float* xp, float* dz, int& ierr);

// ---- straight-line fits, residuals, arc lengths ----
void QWLINF(const float* x, const float* y, const float* sigy, int n, int ires, float* par,
            float* res, int& ierr);
namespace qw {
// QWLINF's intercept a and slope b alone (its par words 1 and 2, the same
// bits; 0 and 0 where it fails), without the chi-square and residuals.
void line(const float* x, const float* y, const float* sigy, int n, float& a, float& b);
}  // namespace qw
void QWSL2F(int n, const float* xy, const float* e, float* par, float* cov, float& chi2,
            float* res);
void QWARCL(float kappa, float phi0, float d0, const float* x, const float* y, int& n, float* s);
void QWRESR(float kappa, float phi0, float d0, const float* x, const float* y, int n, float* res);
void QWRESZ(float tanl, float z0, const float* s, const float* z, int n, float* res);

// ---- circle fits and the fit driver ----
void QWKARF(const float* x, const float* y, const float* sig, const float* ang, int& n,
            float& xref, float& yref, float& cosref, float& sinref, float& rho, float& phi,
            float& delk, float& sign, float* covk, float& chi2, float& kappa, float& phi0,
            float& d0, float* cov, int& ierr);
void QWCHEF(const float* x, const float* y, int& n, float& kappa, float& phi0, float& d0,
            float& chi2, int& ierr);
void QWCMLF(const float* x, const float* y, const float* sig, const float* ang, int& n, int mode,
            float xref, float yref, float& kappa, float& phi0, float& d0, float& chi2, int& ndf,
            float* cov, int& ierr);
void QWFITS(int n, const float* x, const float* y, const float* z, const float* sig,
            const float* sigz, const float* ang, int method, float mass, float radl, float bfield,
            float& kappa, float& phi0, float& d0, float& tanl, float& z0, float* cov, int& ierr,
            float& chi2, float& chi2z, float* s, float* res, float* resz);

// ---- recursive circle fit with multiple scattering ----
void QWBILF(const float* x, const float* y, const float* sig, const float* ang,
            const float* radstep, int& n, int dirf, float mass, float bfield, float& xref,
            float& yref, float& cosref, float& sinref, float& dist, float& spsi, float& curv,
            float* covb, float& kappa, float& phi0, float& d0, float* cov, float& chi2,
            float* res, float* s, int& ierr);
void QWBADD(const float* x, const float* y, const float* sig, const float* ang,
            const float* radstep, int n, int dirf, float mass, float bfield, float& xref,
            float& yref, float& cosref, float& sinref, float& dist, float& spsi, float& curv,
            float* covb, float& kappa, float& phi0, float& d0, float* cov, float& chi2,
            float* res, float* s, int& ierr);
namespace qw {
// QWBILF without the arc lengths: the same fit, residuals, chi-square,
// state and error codes to the bit, the arc of no step formed; s (n words)
// is cleared. For callers that take the arcs anew from the fitted helix.
void bilf_no_arcs(const float* x, const float* y, const float* sig, const float* ang,
                  const float* radstep, int& n, int dirf, float mass, float bfield, float& xref,
                  float& yref, float& cosref, float& sinref, float& dist, float& spsi,
                  float& curv, float* covb, float& kappa, float& phi0, float& d0, float* cov,
                  float& chi2, float* res, float* s, int& ierr);
}  // namespace qw
void QWBILH(double vmeas, double sig, double cosa, double sina, double thms, double du,
            double& dist, double& spsi, double& curv, double* w, double& resid, double& arc,
            double& dchi2, int& ierr);
void QWOTOB(float xref, float yref, float cosref, float sinref, float& dist, float& spsi,
            float& curv, float* covb, float kappa, float phi0, float d0, const float* cov);
void QWBTOO(float xref, float yref, float cosref, float sinref, float dist, float spsi,
            float curv, const float* covb, float& kappa, float& phi0, float& d0, float* cov);
double QWCADP(float kappa, float phi0, float d0, float x, float y);

// ---- point constraints, weighted averages, matrix products ----
void QWTCSZ(const float* sz, const float* csz, float s, float z, float sigz, float* sz_o,
            float* csz_o, float& dchi2, int& ierr);
void QWUCSZ(const float* sz, const float* csz, float s, float z, float sigz, float* sz_o,
            float* csz_o, float& dchi2, int& iflag);
void QWTCXY(const float* h, const float* c, const float* v, const float* cv, float* h_o,
            float* c_o, float& chi2, int& ierr);
void QWWTAV(int nvec, int ndim, int n, const float* x, const float* cx, float* xm, float* cm,
            float& chi2, int& ierr);
void QWSMXV(const float* m, const float* v, float* r, int n);
double QWDOTD(const double* a, const double* b, int n);

// ---- vertex fits ----
void QWKAV2(int n, const float* hel, const float* cov, float* vtx, float* vcov, float& chi2xy,
            float& chi2z, float* chixy, float* chiz, int& ierr);
void QWZFND(int n, const float* hel, const float* cov, float* vtx, float* vcov, float& chi2z,
            float* chiz, int& ierr);
void QWZVTX(const float* z0, const float* tanl, const float* czt, const float* s, int n,
            float& zv, float* tfit, float* cv, float& chi2, int& iflag);
void QW3FIT(int n, const float* hel, const float* cov, const int* iuse, float* vtx, float* vcov,
            float& chi2, float* chit, int& ierr);

// ---- momentum conversions, beam-pipe scattering, invariant mass ----
void QWOTOP(const float* helix, float* x, float* p, float& q, float b, int& ierr);
void QWPTOO(const float* x, const float* p, float q, float b, float* helix, int& ierr);
void QWPIPE(float kappa, float d0, float tanl, float mass, float b, float rpipe, float xpipe,
            const float* cov, float* cov_o, int& ierr);
void QWATRK(const float* vtx, float vzz, float b, float* hel, float* cov, float* hn, float* cn);
void QWDELM(int n, float b, const float* par, const float* cp, const float* mass, float& amass,
            float& delam, int& ierr);

namespace qw {
// Word of element (i, j) of a packed symmetric matrix, 1-based.
constexpr int pk(int i, int j) { return i <= j ? j * (j - 1) / 2 + i : i * (i - 1) / 2 + j; }

// std::fmod(x, y) to the bit, quicker for x within a thousand periods of 0:
// there x - n y with n = trunc(x / y) is exact in double (at most 34
// significant bits), and the double quotient truncates to the right n (a
// quotient of two floats that is no integer lies 2^-24 or more from one).
// Other arguments go to std::fmod.
inline float fmod(float x, float y) {
  const float ax = x < 0 ? -x : x;
  if (!(y >= 1e-30f && y <= 1e30f && ax < 1024.0f * y)) return std::fmod(x, y);
  const double xd = x, yd = y;
  const double r = xd - std::trunc(xd / yd) * yd;
  return r == 0 ? std::copysign(0.0f, x) : static_cast<float>(r);
}
}  // namespace qw
