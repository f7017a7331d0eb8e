// Errors of single hits in r-phi and z, from the point resolution, the
// crossing angle, the charge and the digit's flags.
#include <cmath>
#include <cstdlib>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {
bool bad_wire(int isect, int ihit, int& w) {
  const int dn = CJLBKS.I(8);
  w = dn > 0 && ihit >= 1 && ihit <= jc::nd(dn) ? IQ(dn + ihit) : 0;
  if (w >= 1 && w <= 159) return false;
  REPORT(isect >= 0 ? "CJFAER" : "CJFAEZ", 1, Severity::warning,
         fortran::format("wire ", fortran::I(4, w), " out of range in sector", fortran::I(3, std::abs(isect)),
                         " hit #", fortran::I(5, ihit)));
  return true;
}

bool dead(int isect, int w) { return isect >= 1 && isect <= 24 && CJCONS.R(530 + 160 * (isect - 1) + w - 1) > 0.0f; }
}  // namespace

void CJFAER(int isect, int ihit, int mode, float ang, float& sigma) {
  sigma = 0.0f;
  int w = 0;
  if (bad_wire(isect, ihit, w)) return;
  float theta;
  if (mode == 0) {
    const int hf = CJLBKS.I(54);
    theta = hf > 0 && ihit <= jc::nd(hf) ? Q(hf + ihit) - static_cast<float>(2 * isect - 1) * CJCONS.R(6) : 0.0f;
  } else {
    theta = ang + CJSECT.R(3);
  }
  if (dead(isect, w)) return;
  // The point's own resolution (drift-distance dependent) where the sector
  // has its points, else the nominal one.
  const int rf = CJLBKS.I(cjs::kRF);
  const float res = rf > 0 && ihit <= jc::nd(rf) && Q(rf + ihit) > 0.0f ? Q(rf + ihit) : CJCONS.R(9);
  sigma = CJLOPH(theta) * res;
  const int dq = CJLBKS.I(11), df = CJLBKS.I(12);
  const int q = dq > 0 && ihit <= jc::nd(dq) ? IQ(dq + ihit) : 100;
  const int f = df > 0 && ihit <= jc::nd(df) ? IQ(df + ihit) : 0;
  if (q >= 3201) sigma *= 10.0f;
  else if (q < 20) sigma *= 2.0f;
  if (f & 3) sigma *= 10.0f;
  if (f & (1 << 20)) sigma *= 2.25f;
  else if (f & ((1 << 2) | (1 << 3) | (1 << 11) | (1 << 12) | (1 << 15) | (1 << 16) | (1 << 17) | (1 << 18)))
    sigma *= 1.28f;
}

void CJFAEZ(int isect, int ihit, float& sigmaz) {
  sigmaz = 0.0f;
  int w = 0;
  if (bad_wire(-isect, ihit, w)) return;
  if (dead(isect, w)) return;
  // Charge division and time difference, each dropped when unusable.
  const int dz = CJLBKS.I(10), df = CJLBKS.I(12);
  const int f = df > 0 && ihit <= jc::nd(df) ? IQ(df + ihit) : 0;
  const float z = dz > 0 && ihit <= jc::nd(dz) ? 0.1f * static_cast<float>(IQ(dz + ihit)) : 0.0f;
  float eq = 0.0f, zt = 0.0f, et = 0.0f;
  JCZQER(isect, ihit, f, z, eq);
  JCZTIM(ihit, isect, zt, et);
  if (eq > 0.0f && et > 0.0f) sigmaz = 1.0f / std::sqrt(1.0f / (eq * eq) + 1.0f / (et * et));
  else if (eq > 0.0f) sigmaz = eq;
  else if (et > 0.0f) sigmaz = et;
  if (!std::isfinite(sigmaz)) sigmaz = 0.0f;
}
