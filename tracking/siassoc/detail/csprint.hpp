// Helpers of the CS printouts: the CS tree they read, the cells of their
// tables and their lines.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace cs::print {

// The CS top bank below the event's central-detector bank, 0 when either is
// missing or CD has fewer than 9 links.
inline int cs_tree() {
  const int cd = zebra::bank::link(RCLINK.I(lk::kREV), 4);
  if (!zebra::bank::live(cd) || zebra::bank::nl(cd) < 9) return 0;
  const int cs = zebra::bank::link(cd, 9);
  return zebra::bank::live(cs) ? cs : 0;
}
// INT of x limited to [lo, hi] (a value that is no number counts as hi).
inline int cell(double x, int lo, int hi) {
  if (!std::isfinite(x)) return x < 0 ? lo : hi;
  return int(std::clamp(std::trunc(x), double(lo), double(hi)));
}
// The signed root of a variance.
inline double sroot(double v) { return v < 0 ? -std::sqrt(-v) : std::sqrt(v); }
inline double root(double v) { return std::sqrt(std::max(v, 0.0)); }
inline double two_pi(double a) {
  const double t = 2 * fortran::pi<double>;
  a = std::fmod(a, t);
  return a < 0 ? a + t : a;
}
inline bool interactive() { return CRO.I(cro::kInteractive) != 0; }
inline int internal_event() { return CRO.I(cro::kEventsRead); }
// Three numbers as 3F10.4, and the errors of a packed 3 x 3 covariance
// (the roots of elements 1, 3 and 6) the same way.
inline std::string xyz(const float* v) {
  std::string s;
  for (int k = 0; k < 3; ++k) s += fortran::field(fortran::F(10, 4, v[k]));
  return s;
}
inline std::string errors(const float* c) {
  const float e[3] = {float(root(c[0])), float(root(c[2])), float(root(c[5]))};
  return xyz(e);
}
// The silicon hits of a barrel pattern (units barrel 1, tens barrel 2).
inline int digit_sum(int w) { return w % 10 + (w / 10) % 10; }
// A title and its underline of n characters c after 15 blanks.
inline void title(const std::string& text, int n, char c, int after = 0) {
  print_line(text, 3, 0);
  print_line(std::string(15, ' ') + std::string(n, c), 0, after);
}

}  // namespace cs::print
