// Helpers shared by the sector routines of the CJ pattern recognition.
#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace cjs {


// Books a bank at link jb of the bank whose address is held in *sup (a
// link-area word, so it follows garbage collections); clear: zero fill.
// Returns its address, 0 when the store refused it.
inline int book(int32_t& sup, int jb, std::string_view name, int nl, int nd, int iod, bool clear, int idn) {
  int32_t l = 0;
  if (sup <= 0) return 0;
  MZBOOK(ixevent(), l, sup, jb, name, nl, nl, nd, iod, clear ? 0 : -1);
  if (l > 0) IQ(l - 5) = idn;
  return l;
}

// Point bank of the sector's working bank held in /CJLBKS/ word k.
inline int32_t& pi(int k, int p) { return IQ(CJLBKS.I(k) + p); }
inline float& pr(int k, int p) { return Q(CJLBKS.I(k) + p); }

// /CJLBKS/ words of the point banks.
enum : int {
  kDS = 5, kDN = 8, kDT = 9, kDZ = 10, kDQ = 11, kDF = 12, kPM = 24, kSW = 25, kSA = 26, kPC = 27, kXL = 28,
  kYL = 29, kXR = 30, kYR = 31, kZD = 32, kXD = 33, kYD = 34, kFI = 35, kTS = 36, kXS = 37, kYS = 38, kDR = 39,
  kSF = 40, kRF = 41, kUS = 42, kCO = 43, kDI = 44, kSM = 45, k1S = 46, k2S = 47, kMM = 48, kHT = 49, kHS = 50,
  kME = 58, kTM = 59
};

// std::fmod(x, pi) to the bit. For x in [3 pi, 5 pi) (x = psi + 4 pi of
// every local angle within a half turn of 0) the remainder is x - 4 pi, or
// that plus pi below 0: x and 4 pi are multiples of 2^-20 within a factor 2
// of each other, so the difference is exact, and a sum below pi on the grid
// of 2^-22 is exact too, as the remainder itself is. Other x go to qw::fmod.
inline float fmod_pi(float x) {
  constexpr float pi = fortran::pi<float>;
  const double xd = x;
  if (!(xd >= 3.0 * static_cast<double>(pi) && xd < 5.0 * static_cast<double>(pi))) return qw::fmod(x, pi);
  const float r = x - 4.0f * pi;
  return r < 0.0f ? r + pi : r;
}

// The resolution's local-angle factor (CJLOPH): psi folded into
// (-pi/2, pi/2] and left so.
inline float local_angle_factor(float& psi) {
  psi = fmod_pi(psi + 4.0f * fortran::pi<float>);
  if (psi > fortran::pi<float> / 2.0f) psi -= fortran::pi<float>;
  const float u = psi - 0.349f;
  const float u2 = u * u;
  if (psi >= -0.25f && psi <= 0.25f) return (0.01278f + 0.00438f * u2 + 0.03451f * u2 * u2) / 0.01278f;
  if (psi > 0.25f) return (0.01278f - 0.00006372f * u + 0.007204f * u2 + 0.02098f * u2 * u2) / 0.01278f;
  const float p = psi;
  return (0.01296f + p * (0.006186f + p * (0.1367f + p * (0.3833f + p * (0.3765f + p * 0.1022f))))) / 0.01278f;
}

// std::fmin of floats to the bit, written in: of two numbers the second
// when it is below the first, else the first (as the library's, so of two
// zeros the first); anything with a NaN goes to the library.
[[gnu::always_inline]] inline float fmin(float a, float b) {
  if (a == a && b == b) [[likely]]
    return b < a ? b : a;
  return std::fmin(a, b);
}

inline float sgn(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
// FORTRAN SIGN(a, b).
inline float fsign(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

// The secant of a local angle less one, the factor of the near-wire correction.
inline float secant_less_one(float psi) { return 1.0f / std::cos(psi) - 1.0f; }

// Near-wire corrected y of a point: side p (+1/-1), wire w, local angle psi
// whose secant_less_one is sec1; limits the four words of /CJSECT/ from 118.
[[gnu::always_inline]] inline float corrected_y(float y, int p, int w, float psi, float sec1, float dr,
                                                const float* limits) {
  const int q = (w % 2 == 1) ? 1 : -1;
  const float s = psi >= 0.0f ? 1.0f : -1.0f;
  const int k = static_cast<int>(1.5f - static_cast<float>(p * q) * (s / 2.0f + 1.0f));
  const float limit = limits[k < 0 ? 0 : k > 3 ? 3 : k];
  return y + static_cast<float>(p) * sec1 * cjs::fmin(dr, limit);
}
inline float corrected_y(float y, int p, int w, float psi, float sec1, float dr) {
  return corrected_y(y, p, w, psi, sec1, dr, CJSECT.rat(118));
}
inline float corrected_y(float y, int p, int w, float psi, float dr) {
  return corrected_y(y, p, w, psi, secant_less_one(psi), dr);
}

// The foot of (x, y) on the circle A(x^2 + y^2) + Bx + Cy + D = 0, the
// first-order distance replaced by the closed form when it is not small.
[[gnu::always_inline]] inline void foot(float A, float B, float C, float D, float x, float y, bool swim, float& xf,
                                        float& yf) {
  const float F = A * (x * x + y * y) + B * x + C * y + D;
  float d = swim ? F * (1.0f - A * F) : F;
  const float test = swim ? A * d : A * F;
  if (std::fabs(test) > 0.01f && 4.0f * A * F > -1.0f) d = (std::sqrt(4.0f * A * F + 1.0f) - 1.0f) / (2.0f * A);
  const float den = 2.0f * A * d + 1.0f;
  xf = (x - d * B) / den;
  yf = (y - d * C) / den;
}

// foot of n points (x[i], y[i]), four at a time in SSE lanes (each lane
// foot's float steps), the rest one by one.
inline void feet(float A, float B, float C, float D, const float* x, const float* y, int n, bool swim, float* xf,
                 float* yf) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 a = _mm_set1_ps(A), b = _mm_set1_ps(B), c = _mm_set1_ps(C), d0 = _mm_set1_ps(D),
               one = _mm_set1_ps(1.0f), a2 = _mm_set1_ps(2.0f * A), a4 = _mm_set1_ps(4.0f * A),
               sign = _mm_set1_ps(-0.0f);
  for (; i + 3 < n; i += 4) {
    const __m128 X = _mm_loadu_ps(x + i), Y = _mm_loadu_ps(y + i);
    const __m128 F = qw::circle_f4(a, b, c, d0, X, Y);
    __m128 d = swim ? _mm_mul_ps(F, _mm_sub_ps(one, _mm_mul_ps(a, F))) : F;
    const __m128 test = _mm_mul_ps(a, swim ? d : F);
    const __m128 a4f = _mm_mul_ps(a4, F);
    const __m128 far = _mm_and_ps(_mm_cmpgt_ps(_mm_andnot_ps(sign, test), _mm_set1_ps(0.01f)),
                                  _mm_cmpgt_ps(a4f, _mm_set1_ps(-1.0f)));
    if (_mm_movemask_ps(far) != 0) {
      const __m128 d2 = _mm_div_ps(_mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(a4f, one)), one), a2);
      d = _mm_or_ps(_mm_and_ps(far, d2), _mm_andnot_ps(far, d));
    }
    const __m128 den = _mm_add_ps(_mm_mul_ps(a2, d), one);
    _mm_storeu_ps(xf + i, _mm_div_ps(_mm_sub_ps(X, _mm_mul_ps(d, b)), den));
    _mm_storeu_ps(yf + i, _mm_div_ps(_mm_sub_ps(Y, _mm_mul_ps(d, c)), den));
  }
#endif
  for (; i < n; ++i) foot(A, B, C, D, x[i], y[i], swim, xf[i], yf[i]);
}

// The direction of the circle A(x^2 + y^2) + Bx + Cy + D = 0 at its point
// (xf, yf).
[[gnu::always_inline]] inline void direction_at(float A, float B, float C, float xf, float yf, float& dx, float& dy) {
  dx = -(2.0f * A * yf + C);
  dy = 2.0f * A * xf + B;
}

// CJSWIM of one point on the circle of QWKABG's coefficients (A, B, C, D,
// U): its foot, the direction there and the arc length to it.
[[gnu::always_inline]] inline void swim_point(float A, float B, float C, float D, float U, float x, float y, float& xf,
                                              float& yf, float& s, float& dx, float& dy) {
  foot(A, B, C, D, x, y, true, xf, yf);
  direction_at(A, B, C, xf, yf, dx, dy);
  s = qw::cir2(A, B, C, D, U, xf, yf);
}

// The CJ bank (link 2 of CD), refreshed into /RCLINK/ word 19.
inline int cj_bank() {
  const int cd = RCLINK.I(lk::kCD);
  RCLINK.I(lk::kCJ) = cd > 0 ? jc::link(cd, 2) : 0;
  return RCLINK.I(lk::kCJ);
}

}  // namespace cjs
