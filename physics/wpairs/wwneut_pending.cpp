// Stand-in for the W-pair photons until they are built: the most energetic
// selected ECAL cluster without a track, isolated (with ISO 1) when no
// selected track lies within 0.2 rad of it.
#include <cmath>

#include "physics/wpairs/wwll.hpp"

void WWNEUT(int iso, float& emax, int& ibest) {
  emax = 0.0f;
  ibest = 0;
  for (int n = 1; n <= WWTRKS.I(wwt::kNecFree); ++n) {
    if (WWTRKS.I(wwt::kEcFlag + n) == 0) continue;
    const float* c = WWTRKS.rat(wwt::kEcP + 5 * n);
    bool alone = true;
    for (int t = 1; iso == 1 && t <= WWTRKS.I(wwt::kNct); ++t) {
      const float* v = WWTRKS.rat(wwt::kCtP + 5 * t);
      const float d = std::sqrt((c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
      if (d > 0.0f && (c[0] * v[0] + c[1] * v[1] + c[2] * v[2]) / d > std::cos(0.2f)) alone = false;
    }
    if (alone && c[3] > emax) emax = c[3], ibest = WWTRKS.I(wwt::kEcDst + n);
  }
}
