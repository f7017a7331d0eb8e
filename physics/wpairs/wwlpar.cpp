// Lepton parameters for the W-pair fits: the tau momentum estimate.
#include <cmath>

#include "physics/wpairs/wwfit.hpp"

namespace {
constexpr float kTauMass2 = 3.157729f;  // 1.777 GeV squared
}

float WWPTAU(float COSA, float PHAD, float EREST) {
  if (PHAD >= EREST) return -100.0f;
  // The tau (mass m) and a massless neutrino balance the hadronic system:
  // the root of the energy-momentum balance along the visible direction.
  const float m = EREST * EREST - PHAD * PHAD + kTauMass2;
  const float d = 4 * (COSA * COSA * PHAD * PHAD - EREST * EREST);
  if (d == 0) return 0.0f;
  const float b = -4 * m * PHAD * COSA / d;
  const float r = b * b / 4 - (m * m - 4 * kTauMass2 * EREST * EREST) / d;
  return r > 0 ? -b / 2 + std::sqrt(r) : 0.0f;
}
