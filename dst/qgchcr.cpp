// The dip-angle correction of a DST track's dE/dx for the dE/dx versions
// before 202.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

void QGCHCR(float dedx, float tanl0, float tanl1, float& dedxn) {
  dedxn = dedx;
  // Without tables set up the version is the default, a current one.
  const int version = DXPAR.I(dxp::kVersion) == 0 ? 205 : DXPAR.I(dxp::kVersion);
  if (version >= 202) return;
  REPORT("QGCHCR", 1, Severity::warning, "Obsolete dE/dx correction used.");
  const double c0 = 1.0 / std::sqrt(static_cast<double>(tanl0) * tanl0 + 1);
  const double c1 = 1.0 / std::sqrt(static_cast<double>(tanl1) * tanl1 + 1);
  if (c0 == 0) return;
  const double d = dedx / std::fabs(c0);
  if (CRO.I(cro::header(hword::kExpt)) > 999) {
    dedxn = static_cast<float>(d * std::fabs(c1));
    return;
  }
  const double s0 = std::sin(std::fabs(std::asin(std::fabs(c0)) - 1.570796));
  const double s1 = std::sin(std::fabs(std::asin(std::fabs(c1)) - 1.570796));
  int pver = 0, oki = 0, okr = 0;
  float rv = 0;
  const int pos = gnrl_int_pos("PVER");
  if (pos > 0) QGFWRD("GNRL", 1, pos, pver, oki, 0, rv, okr);
  const bool set1 = oki != 0 && pver <= 588;
  const double lower = set1 ? 3.765 : 3.291, upper = set1 ? 9.7 : 8.62;
  const double slope = set1 ? 0.1313 : 0.1398, cap = set1 ? 0.17 : 0.20;
  const double f = (d - lower) * slope / (upper - lower);
  double g0 = std::min(f, cap), g1 = g0;
  if (g0 <= -1) {
    g0 = s0 != 0 ? 1 / s0 : 0;
    g1 = s1 != 0 ? 1 / s1 : 0;
  }
  const double den = (1 + g1 * s1) * (1 + g0);
  if (den == 0) return;
  dedxn = static_cast<float>(std::fabs(c1) * d * (1 + g0 * s0) * (1 + g1) / den);
}
