// The express line's small routines: cosines and angles of two vectors,
// acollinearity and acoplanarity, and the trace lines on entering and
// leaving a routine.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "physics/selection/hi.hpp"

namespace {
// Sums in double, so squares of float components neither overflow nor underflow to a false zero
// length.
double dot(const float* a, const float* b, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += double(a[k]) * b[k];
  return s;
}
// Returns -2, which no real cosine can be, when either vector has zero length.
float cosine(const float* a, const float* b, int n, const char* routine, const char* text) {
  const double m = std::sqrt(dot(a, a, n) * dot(b, b, n));
  if (m == 0.0) {
    REPORT(routine, 1, Severity::error, text);
    return -2.0f;
  }
  return float(dot(a, b, n) / m);
}
// Gives 0 degrees for opposite vectors and 180 for parallel ones. The clamp keeps rounding just
// past 1 from making acos return NaN.
float angle_to_180(float c) { return 180.0f - 57.29578f * std::acos(std::clamp(c, -1.0f, 1.0f)); }
}  // namespace

float HICOS3(const float* a, const float* b) { return cosine(a, b, 3, "HICOS3", "Zero length 3-d vector"); }
float HICOS2(const float* a, const float* b) { return cosine(a, b, 2, "HICOS2", "Zero length 2-d vector"); }
float HICOSZ(const float* p) {
  const float z[3] = {0, 0, 1};
  return cosine(p, z, 3, "HICOSZ", "Zero length 3-d vector");
}

float HIACOL(const float* a, const float* b) {
  // Zero length has to be caught here: the -2 from HICOS3 would be clamped to -1 and come out as 0
  // degrees, a perfectly back-to-back pair.
  if (dot(a, a, 3) == 0.0 || dot(b, b, 3) == 0.0) return 180.0f;
  return angle_to_180(HICOS3(a, b));
}
float HIACOP(const float* a, const float* b) {
  if (dot(a, a, 2) == 0.0 || dot(b, b, 2) == 0.0) return 180.0f;
  return angle_to_180(HICOS2(a, b));
}

// The angle is in radians, unlike the degrees of HIACOL and HIACOP. On zero length all three
// outputs are still set, cosab and angle to values outside their ranges.
void HIANG3(const float* a, const float* b, float& cosab, float& angle, int& ierr) {
  const double n = std::sqrt(dot(a, a, 3) * dot(b, b, 3));
  if (n != 0.0) {
    cosab = std::clamp(float(dot(a, b, 3) / n), -1.0f, 1.0f);
    angle = std::acos(cosab);
    ierr = 0;
    return;
  }
  cosab = -2.0f;
  angle = -10.0f;
  ierr = -1;
  REPORT("HIANG3", 1, Severity::error, "One of the vectors has zero length");
}

void HIENTE(const std::string& name, int i) {
  fortran::uwrite_line(CRO.I(cro::kPrintUnit), " ---> Entering " + name + "(" + fortran::field(fortran::I(3, i)) + " )");
}
void HIEXIT(const std::string& name) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), " ---> Exiting " + name); }
