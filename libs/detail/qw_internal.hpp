// Shared pieces of the QW routines (not a public interface).
#pragma once
#include <cmath>
#include <cstring>

#include "fortran/intrinsics.hpp"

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

// Nearest point (xc, yc) on the circle k(x^2+y^2) + b x + g y + d = 0 to (x, y), and
// eps, the D0 of the helix taken about (x, y).
void project(double k, double b, double g, double d, double x, double y, double& eps,
             double& xc, double& yc);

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
  double a = single_atan ? static_cast<double>(std::atan2(static_cast<float>(sn),
                                                          static_cast<float>(cs)))
                         : std::atan2(sn, cs);
  if (wrap && a < 0) a += 2 * fortran::pi<double>;
  return a / std::fabs(2 * k);
}

// Arc length from the point of closest approach to the projection of (x, y);
// wrap raises negative turning angles by 2pi, single_atan takes the float arctangent.
double arc(double k, double b, double g, double d, double u, double x, double y, bool wrap,
           bool single_atan);

}  // namespace qw
