// Word and real vector routines.
#include <cmath>
#include <cstring>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "kernlib/kernlib.hpp"

namespace kernlib {

void copy_words(const void* a, void* b, int n) {
  if (n <= 0) return;
  const auto* s = static_cast<const int32_t*>(a);
  auto* d = static_cast<int32_t*>(b);
  if (d <= s || d >= s + n) {
    std::memmove(d, s, sizeof(int32_t) * n);
  } else {
    // Target inside the source after its start: the forward loop repeats
    // the leading words, as the library's loop does.
    for (int i = 0; i < n; ++i) d[i] = s[i];
  }
}

void fill_words(void* a, int n, int32_t w) {
  auto* d = static_cast<int32_t*>(a);
  for (int i = 0; i < n; ++i) d[i] = w;
}

void reverse_copy_words(const void* a, void* b, int n) {
  if (n <= 0) return;
  const auto* s = static_cast<const int32_t*>(a);
  auto* d = static_cast<int32_t*>(b);
  if (d + n <= s || d >= s + n) {
    for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
  } else {
    std::vector<int32_t> tmp(s, s + n);
    for (int i = 0; i < n; ++i) d[i] = tmp[n - 1 - i];
  }
}

void swap_words(void* a, void* b, int n) {
  auto* x = static_cast<int32_t*>(a);
  auto* y = static_cast<int32_t*>(b);
  for (int i = 0; i < n; ++i) {
    int32_t t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

}  // namespace kernlib

void UCOPYN(const int32_t* ia, int32_t* ix, int n) {
  for (int i = 0; i < n; ++i)
    ix[i] = static_cast<int32_t>(0u - static_cast<uint32_t>(ia[i]));  // wraps for INT_MIN
}

void VCOPYN(const float* a, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = -a[i];
}

void VFILL(float* a, int n, float alpha) {
  for (int i = 0; i < n; ++i) a[i] = alpha;
}

void VFILL(int32_t* a, int n, int32_t alpha) { kernlib::fill_words(a, n, alpha); }

void VADD(const float* a, const float* b, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = a[i] + b[i];
}

void VSUB(const float* a, const float* b, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = a[i] - b[i];
}

void VMUL(const float* a, const float* b, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = a[i] * b[i];
}

void VSCALE(const float* a, float alpha, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = a[i] * alpha;
}

void VBIAS(const float* a, float alpha, float* x, int n) {
  for (int i = 0; i < n; ++i) x[i] = a[i] + alpha;
}

float VDOT(const float* a, const float* b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

float VDOTN(const float* a, const float* b, int n) {
  if (n <= 0) return 0.0f;
  float ab = 0.0f, aa = 0.0f, bb = 0.0f;
  for (int i = 0; i < n; ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  float x = ab / std::sqrt(aa * bb);
  if (!(std::fabs(x) < 1.0f)) x = std::copysign(1.0f, x);
  return x;
}

float VMOD(const float* a, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[i] * a[i];
  return s > 0.0f ? std::sqrt(s) : 0.0f;
}

float VDIST2(const float* a, const float* b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) {
    float d = a[i] - b[i];
    s += d * d;
  }
  return s;
}

float VDIST(const float* a, const float* b, int n) {
  float s = VDIST2(a, b, n);
  return s > 0.0f ? std::sqrt(s) : 0.0f;
}

float VSUM(const float* a, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[i];
  return s;
}

int LVMAX(const float* a, int n) {
  if (n <= 0) return 0;
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (a[i] > a[k]) k = i;
  return k + 1;
}

int LVMIN(const float* a, int n) {
  if (n <= 0) return 0;
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (a[i] < a[k]) k = i;
  return k + 1;
}

int MINFZE(const float* a, int n) {
  if (n <= 1) return 1;
  return LVMIN(a, n);
}

int IUHUNT(int32_t itext, const int32_t* ivect, int n, int inc) {
  if (inc < 1) return 0;
  for (int j = 1; j <= n; j += inc) {
    if (ivect[j - 1] == itext) return j;
    if (j > n - inc) break;  // no overflow of j
  }
  return 0;
}

void CROSS(const float* a, const float* b, float* c) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  c[0] = x;
  c[1] = y;
  c[2] = z;
}

float PROXIM(float b, float a) {
  const double x = static_cast<double>(b);
  return static_cast<float>(x + 2 * fortran::pi<double> * std::round((static_cast<double>(a) - x) / (2 * fortran::pi<double>)));
}
