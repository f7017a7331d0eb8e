// Fix-up routines of the DST the special pictures call: the FDET energies
// stay as read; the expected dE/dx follows a Bethe-Bloch shape with a
// relativistic rise up to a plateau.
#include "display/disp23_pending.hpp"

#include <algorithm>
#include <cmath>

void QGFDFX() {}

float QGDEDX(float p, float mass, float charge) {
  if (!(p > 0) || !(mass > 0)) return 0.0f;
  const double bg = p / mass, b2 = bg * bg / (1 + bg * bg);
  const double d = 10.0 * charge * charge / b2 * (1 + 0.08 * std::log(1 + bg * bg));
  return float(std::min(d, 400.0));
}
