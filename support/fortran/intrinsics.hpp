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
inline int32_t nint(double x) {
  if (!(x == x)) return 0;
  const double r = std::round(x);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// An angle folded into [-pi, pi] in one step, however many turns it holds;
// a value that is no number, or an infinite one, gives NaN.
inline double fold_angle(double a) {
  if (!std::isfinite(a)) return std::nan("");
  return std::remainder(a, 2 * pi<double>);
}

}  // namespace fortran
