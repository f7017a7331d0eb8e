// Cosine and sine of the jet chamber's sector azimuths: the centre of sector
// s at (s - 1) 15 + 7.5 degrees and boundary plane p at 15 p degrees, taken
// from std::cos and std::sin once per job for the sectors hit codes name.
#pragma once
#include <array>
#include <cmath>

#include "fortran/intrinsics.hpp"

namespace dx::detail {

constexpr double kDegree = fortran::pi<double> / 180.0;

struct Axis {
  double c, s;
};

namespace sectors_detail {
constexpr int kLo = -1, kN = 102;  // sectors and planes -1 to 100
inline Axis centre(int s) {
  const double a = ((s - 1) * 15 + 7.5) * kDegree;
  return {std::cos(a), std::sin(a)};
}
inline Axis plane(int p) {
  const double a = p * 15 * kDegree;
  return {std::cos(a), std::sin(a)};
}
template <Axis (*F)(int)>
const std::array<Axis, kN>& table() {
  static const std::array<Axis, kN> t = [] {
    std::array<Axis, kN> v{};
    for (int k = 0; k < kN; ++k) v[k] = F(k + kLo);
    return v;
  }();
  return t;
}
}  // namespace sectors_detail

inline Axis sector_centre(int s) {
  using namespace sectors_detail;
  return s >= kLo && s < kLo + kN ? table<centre>()[s - kLo] : centre(s);
}
inline Axis sector_plane(int p) {
  using namespace sectors_detail;
  return p >= kLo && p < kLo + kN ? table<plane>()[p - kLo] : plane(p);
}

}  // namespace dx::detail
