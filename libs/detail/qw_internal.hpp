// Shared pieces of the QW routines (not a public interface).
#pragma once
#include <cmath>
#include <cstring>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"

namespace qw {

// std::sin and std::cos of an angle, those of the last angle asked for kept
// (per thread, matched bit for bit): the swims, fits and errors of one track
// ask for its PHI0 many times in a row.
template <class T>
inline void sin_cos(T a, T& s, T& c) {
  struct Last {
    T a = 0, s = std::sin(T(0)), c = std::cos(T(0));
  };
  thread_local Last last;
  if (std::memcmp(&a, &last.a, sizeof(T)) != 0) {
    last.a = a;
    last.s = std::sin(a);
    last.c = std::cos(a);
  }
  s = last.s;
  c = last.c;
}

// DSINV(3, a, 3, ifail) of a full column-major 3 x 3 matrix written out:
// the same root-free Cholesky factorisation A = L D L^T and inverse
// L^-T D^-1 L^-1, with the same operations in the same order, so the same
// bits. False (ifail -1) where the matrix is not positive definite; a is
// then left partly factorised, as DSINV leaves it.
inline bool sym_inverse3(double* a) {
  auto A = [a](int i, int j) -> double& { return a[(i - 1) + 3 * (j - 1)]; };
  double dj[4];
  for (int j = 1; j <= 3; ++j) {
    double s = A(j, j);
    for (int k = 1; k < j; ++k) {
      const double l = A(j, k);
      s -= l * l * dj[k];
    }
    if (!(s > 0)) return false;  // also catches NaN
    dj[j] = s;
    A(j, j) = 1.0 / s;
    for (int i = j + 1; i <= 3; ++i) {
      double t = A(i, j);
      for (int k = 1; k < j; ++k) t -= A(i, k) * A(j, k) * dj[k];
      A(i, j) = t / s;
    }
  }
  // X = L^-1, unit lower.
  double x[9] = {};
  auto X = [&x](int i, int j) -> double& { return x[(i - 1) + 3 * (j - 1)]; };
  for (int j = 1; j <= 3; ++j) {
    X(j, j) = 1;
    for (int i = j + 1; i <= 3; ++i) {
      double s = 0;
      for (int m = j; m < i; ++m) s -= A(i, m) * X(m, j);
      X(i, j) = s;
    }
  }
  const double dinv[4] = {0, A(1, 1), A(2, 2), A(3, 3)};
  for (int j = 1; j <= 3; ++j)
    for (int i = j; i <= 3; ++i) {
      double s = 0;
      for (int k = i; k <= 3; ++k) s += X(k, i) * X(k, j) * dinv[k];
      A(i, j) = s;
      A(j, i) = s;
    }
  return true;
}

// Nearest point (xc, yc) on the circle k(x^2+y^2) + b x + g y + d = 0 to (x, y), and
// eps, the D0 of the helix taken about (x, y).
void project(double k, double b, double g, double d, double x, double y, double& eps,
             double& xc, double& yc);

// Arc length from the point of closest approach to the projection of (x, y);
// wrap raises negative turning angles by 2pi, single_atan takes the float arctangent.
double arc(double k, double b, double g, double d, double u, double x, double y, bool wrap,
           bool single_atan);

namespace detail {
// QWKARF and QWLINF taking every point by the one-point steps (the forms
// their two-at-a-time lanes must match bit for bit).
void karf_one_by_one(const float* x, const float* y, const float* sig, const float* ang, int& n, float& xref,
                     float& yref, float& cosref, float& sinref, float& rho, float& phi, float& delk, float& sign,
                     float* covk, float& chi2, float& kappa, float& phi0, float& d0, float* cov, int& ierr);
void linf_one_by_one(const float* x, const float* y, const float* sigy, int n, int ires, float* par, float* res,
                     int& ierr);
}  // namespace detail

}  // namespace qw
