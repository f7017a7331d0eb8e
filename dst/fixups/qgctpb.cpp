// The presampler point of a CTRK track: its matched PRES cluster seen at the
// presampler radius.
#include <cmath>

#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"

void QGCTPB(int itrk, int& found, float point[3], float err[3]) {
  constexpr float kRadius = 239.5f;
  found = 0;
  for (int j = 0; j < 3; ++j) point[j] = err[j] = 0;
  const int ipre = fixups::iword("CTRK", itrk, QGCIPA.JCIPRE);
  if (ipre <= 0 || !(fixups::iword("PRES", ipre, QGPIPA.JPSOUR) & 16)) return;
  const float phi = fixups::rword("PRES", ipre, QGPRPA.JPPHI), the = fixups::rword("PRES", ipre, QGPRPA.JPTHET);
  const float dphi = fixups::rword("PRES", ipre, QGPRPA.JPDPHI), dthe = fixups::rword("PRES", ipre, QGPRPA.JPDTHE);
  const float st = std::sin(the);
  if (!(st > 0) || !std::isfinite(phi)) return;
  point[0] = kRadius * std::cos(phi);
  point[1] = kRadius * std::sin(phi);
  point[2] = kRadius * std::cos(the) / st;
  // The azimuth error across the radius, split on x and y; z from the polar
  // angle's at fixed radius.
  err[0] = kRadius * std::fabs(std::sin(phi) * dphi);
  err[1] = kRadius * std::fabs(std::cos(phi) * dphi);
  err[2] = kRadius * std::fabs(dthe) / (st * st);
  found = 1;
}
