// The presampler point of a CTRK track: its matched PRES cluster seen at the
// presampler radius.
#include <cmath>

#include "dst/blocks.hpp"
#include "tracking/siassoc/qgcs_tracks.hpp"
#include "dst/qgpos.hpp"

void QGCTPB(int itrk, int& found, float point[3], float err[3]) {
  constexpr float kRadius = 239.5f, kPiBy2 = 1.57079632679f;
  found = 0;
  const int ipre = fixups::iword("CTRK", itrk, QGCIPA.JCIPRE);
  if (ipre <= 0 || !(fixups::iword("PRES", ipre, QGPIPA.JPSOUR) & 16)) return;
  const float phi = fixups::rword("PRES", ipre, QGPRPA.JPPHI), the = fixups::rword("PRES", ipre, QGPRPA.JPTHET);
  const float dphi = fixups::rword("PRES", ipre, QGPRPA.JPDPHI), dthe = fixups::rword("PRES", ipre, QGPRPA.JPDTHE);
  // A cluster along the beam has no point on the barrel.
  if (!(std::sin(the) > 0) || !std::isfinite(phi)) return;
  const float t = std::tan(kPiBy2 - the);
  point[0] = kRadius * std::cos(phi);
  point[1] = kRadius * std::sin(phi);
  point[2] = kRadius * t;
  // The azimuth error across the radius, split on x and y; z from the polar
  // angle's at fixed radius.
  err[0] = std::fabs(point[1] * dphi);
  err[1] = std::fabs(point[0] * dphi);
  err[2] = std::fabs(dthe * kRadius * (1 + t * t));
  found = 1;
}
