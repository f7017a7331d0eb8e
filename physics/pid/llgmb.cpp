// The muon chambers' acceptance: barrel and end-cap coverage of a
// direction (cos theta, phi in degrees).
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "physics/pid/pid.hpp"

namespace {

constexpr float kPi = fortran::pi<float>;
constexpr float kRad = 180.0f / kPi;

}  // namespace

bool LLGMB(float cost, float phi) {
  float lim;
  if (phi < 73.0f) lim = 0.7f;
  else if (phi < 107.0f) lim = 0.6f;
  else if (phi < 205.0f) lim = 0.7f;
  else if (phi < 237.0f) lim = 0.62f;
  else if (phi < 303.0f) lim = 0.49f;
  else if (phi < 341.0f) lim = 0.62f;
  else lim = 0.7f;
  return std::fabs(cost) < lim;
}

bool LLGME(float cost, float phi) {
  if (!(std::fabs(cost) >= 0.5f) || std::fabs(cost) > 1.0f) return false;
  const float a = phi / kRad;
  const bool upper = a >= 0.0f && a < kPi;
  const float t = std::fabs(std::tan(std::acos(cost)));
  const int s = cost > 0.0f ? 2 : 1;
  const float ylow[2] = {-546.6f, -563.0f}, yhigh[2] = {609.7f, 593.3f};
  const float ca = std::cos(a), sa = std::sin(a);
  {
    const float z1 = upper ? 539.0f : 553.9f, z2 = upper ? 606.6f : 622.1f;
    const float x1 = t * z1 * ca, x2 = t * z2 * ca, y1 = t * z1 * sa, y2 = t * z2 * sa;
    if (std::fabs(x2) < 648.4f && std::fabs(x1) > 119.1f && y1 > ylow[s - 1] && y2 < yhigh[s - 1]) return true;
  }
  if (CRO.I(cro::kRun) > 1380) {
    const float z1 = upper ? 554.9f : 539.0f, z2 = upper ? 622.1f : 605.6f;
    const float x1 = t * z1 * ca, x2 = t * z2 * ca, y1 = t * z1 * sa, y2 = t * z2 * sa;
    if (std::fabs(y2) < 336.7f && std::fabs(y1) > 100.6f && x1 > -135.05f && x2 < 135.05f) return true;
  }
  return false;
}
