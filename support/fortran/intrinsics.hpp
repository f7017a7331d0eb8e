// Numeric intrinsics and constants of the processing code: NINT, pi and
// the folding of an angle.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fortran {

// pi in the precision of T: pi<float> for REAL arithmetic, pi<double> for
// DOUBLE PRECISION (each the nearest value of its type).
template <typename T>
inline constexpr T pi = std::numbers::pi_v<T>;

// NINT: the nearest integer, halves rounded away from zero. A value that is
// no number gives 0; one beyond the integer range gives the nearest limit.
// A REAL argument converts exactly, so one double overload serves both.
// Inside the range the value is cut towards zero and its fraction, which
// x - trunc(x) gives exactly, moves the cut by one from a half on: no call
// into the maths library.
inline int32_t nint(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  const int64_t t = static_cast<int64_t>(x);
  const double f = x - static_cast<double>(t);
  return static_cast<int32_t>(t + (f >= 0.5) - (f <= -0.5));
}

// An angle folded into [-pi, pi] in one step, however many turns it holds;
// a value that is no number, or an infinite one, gives NaN.
inline double fold_angle(double a) {
  if (!std::isfinite(a)) return std::nan("");
  return std::remainder(a, 2 * pi<double>);
}

}  // namespace fortran
