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

// Nearest point (xc, yc) on the circle k(x^2+y^2) + b x + g y + d = 0 to (x, y), and
// eps, the D0 of the helix taken about (x, y).
void project(double k, double b, double g, double d, double x, double y, double& eps,
             double& xc, double& yc);

// Arc length from the point of closest approach to the projection of (x, y);
// wrap raises negative turning angles by 2pi, single_atan takes the float arctangent.
double arc(double k, double b, double g, double d, double u, double x, double y, bool wrap,
           bool single_atan);

}  // namespace qw
