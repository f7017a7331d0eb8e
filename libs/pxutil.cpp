// PX vector, matrix, sorting and lookup utilities.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "fortran/fortran.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/px.hpp"

using fortran::E;
using fortran::I;

namespace px {
void print(const std::string& line) { fortran::uwrite_line(6, line); }
}  // namespace px

void PXADDV(int n, const float* a, const float* b, float* c) {
  for (int i = 0; i < n; ++i) c[i] = a[i] + b[i];
}

void PXZERV(int n, float* a) {
  for (int i = 0; i < n; ++i) a[i] = 0;
}

void PXZERV(int n, int32_t* a) {
  for (int i = 0; i < n; ++i) a[i] = 0;
}

void PXDOTV(int n, const float* a, const float* b, float& s) {
  double d = 0;
  for (int i = 0; i < n; ++i) d += static_cast<double>(a[i]) * b[i];
  s = static_cast<float>(d);
}

void PXMAGV(int n, const float* a, float& s) {
  double d = 0;
  for (int i = 0; i < n; ++i) d += static_cast<double>(a[i]) * a[i];
  s = static_cast<float>(std::sqrt(d));
}

void PXNORV(int n, const float* a, float* b, int& ierr) {
  float m;
  PXMAGV(n, a, m);
  if (m == 0) {
    ierr = -1;
    return;
  }
  for (int i = 0; i < n; ++i) b[i] = a[i] / m;
  ierr = 0;
}

void PXCRO3(const float* a, const float* b, float* c) {
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  c[0] = r[0];
  c[1] = r[1];
  c[2] = r[2];
}

void PXANG3(const float* a, const float* b, float& cost, float& theta, int& ierr) {
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < 3; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  double dx = std::sqrt(aa * bb);
  if (dx == 0) {
    px::print(fortran::format(" PXANG3: Error, DX=", E(12, 4, dx)));
    ierr = -1;
    return;
  }
  double c = ab / dx;
  if (std::fabs(c) > 1) c = c > 0 ? 1 : -1;
  cost = static_cast<float>(c);
  theta = std::acos(cost);
  ierr = 0;
}

void PXROOT(float x, float& y) { y = std::copysign(std::sqrt(std::fabs(x)), x); }

void PXADD5(const float* p1, const float* p2, float* p3) {
  float s[4];
  for (int i = 0; i < 4; ++i) s[i] = p1[i] + p2[i];
  double m2 = static_cast<double>(s[3]) * s[3] -
              (static_cast<double>(s[0]) * s[0] + static_cast<double>(s[1]) * s[1] +
               static_cast<double>(s[2]) * s[2]);
  for (int i = 0; i < 4; ++i) p3[i] = s[i];
  PXROOT(static_cast<float>(m2), p3[4]);
}

void PXMAS4(const float* p, float& xm) {
  PXROOT((p[3] + p[2]) * (p[3] - p[2]) - p[0] * p[0] - p[1] * p[1], xm);
}

void PXMIS4(int ntrak, int itkdm, const float* ptrak, float* pmiss) {
  float s[4] = {};
  for (int i = 1; i <= ntrak; ++i)
    for (int k = 1; k <= 4; ++k) s[k - 1] += px::word(ptrak, itkdm, i, k);
  pmiss[0] = -s[0];
  pmiss[1] = -s[1];
  pmiss[2] = -s[2];
  pmiss[3] = s[3];
}

void PXMULM(int n, const double* a, const double* b, double* c) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += a[i + n * k] * b[k + n * j];
      c[i + n * j] = s;
    }
}

void PXUNIM(int n, double* a, const double* u, double* w1, double* w2) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) w1[i + n * j] = u[j + n * i];
  PXMULM(n, a, u, w2);
  PXMULM(n, w1, w2, a);
}

void PXROF3(const float* r, const float* v, float* w) {
  double o[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = 0;
    for (int j = 0; j < 3; ++j) o[i] += static_cast<double>(r[i + 3 * j]) * v[j];
  }
  for (int i = 0; i < 3; ++i) w[i] = static_cast<float>(o[i]);
}

void PXROB3(const float* r, const float* v, float* w) {
  double o[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = 0;
    for (int j = 0; j < 3; ++j) o[i] += static_cast<double>(r[j + 3 * i]) * v[j];
  }
  for (int i = 0; i < 3; ++i) w[i] = static_cast<float>(o[i]);
}

void PXRMX3(const float* v, float c, float s, float* r) {
  float rho2 = v[0] * v[0] + v[1] * v[1];
  float ct, st, cp, sp;
  if (rho2 >= 1e-10f) {
    float len = std::sqrt(rho2 + v[2] * v[2]), rho = std::sqrt(rho2);
    ct = v[2] / len;
    st = rho / len;
    cp = v[0] / rho;
    sp = v[1] / rho;
  } else {
    ct = v[2] < 0 ? -1.0f : 1.0f;
    st = 0;
    cp = 1;
    sp = 0;
  }
  auto R = [&](int i, int j) -> float& { return r[(i - 1) + 3 * (j - 1)]; };
  R(1, 1) = ct * cp * c + sp * s;
  R(2, 1) = ct * cp * s - sp * c;
  R(3, 1) = st * cp;
  R(1, 2) = ct * sp * c - cp * s;
  R(2, 2) = cp * c + ct * sp * s;
  R(3, 2) = st * sp;
  R(1, 3) = -st * c;
  R(2, 3) = -st * s;
  R(3, 3) = ct;
}

void PXPLU3(int i, int md, float* p, float* v, std::string_view opt) {
  bool unpack = !opt.empty() && opt[0] == 'U';
  for (int k = 0; k < 3; ++k) {
    float& slot = p[(i - 1) + md * k];
    if (unpack)
      v[k] = slot;
    else
      slot = v[k];
  }
}

void PXANXY(float x, float y, float& phi, int& ierr) {
  float r = std::sqrt(x * x + y * y);
  if (r < 1e-20f) {
    ierr = -1;
    return;
  }
  ierr = 0;
  if (std::fabs(x) / r < 0.8f) {
    phi = std::acos(x / r);
    if (std::signbit(y)) phi = -phi;
  } else {
    float a = std::asin(y / r);
    if (x >= 0)
      phi = a;
    else
      phi = a >= 0 ? fortran::pi<float> - a : -fortran::pi<float> - a;
  }
}

void PXSORV(int n, float* a, int* k, std::string_view opt) {
  if (n > 500) {
    px::print(fortran::format(" PXSORT: Error,", " Max array size =", I(6, 500)));
    k[0] = -1;
    return;
  }
  if (n <= 0) return;
  // Ascending values; among equal values the later position first.
  int idx[500];
  std::iota(idx, idx + n, 0);
  std::stable_sort(idx, idx + n, [&](int x, int y) {
    if (a[x] != a[y]) return a[x] < a[y];
    return x > y;
  });
  float sorted[500];
  for (int i = 0; i < n; ++i) {
    k[i] = idx[i] + 1;
    sorted[i] = a[idx[i]];
  }
  if (opt.empty() || opt[0] != 'I')
    for (int i = 0; i < n; ++i) a[i] = sorted[i];
}

void PXPOSC(std::string_view str, int n, const std::string_view* list, int& ipos) {
  auto same = [](std::string_view x, std::string_view y) {
    size_t len = std::max(x.size(), y.size());
    for (size_t i = 0; i < len; ++i) {
      char cx = i < x.size() ? x[i] : ' ', cy = i < y.size() ? y[i] : ' ';
      if (cx != cy) return false;
    }
    return true;
  };
  for (int i = 0; i < n; ++i)
    if (same(str, list[i])) {
      ipos = i + 1;
      return;
    }
  ipos = -1;
}
