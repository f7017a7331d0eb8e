// Simulation tuning of an electron candidate: the z-chamber match and the
// dE/dx sample count as the simulation leaves them (no tuning definition
// chosen), and the normalised cone energy over momentum, smeared to the
// data resolution for simulated events.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"

using fortran::F;
using fortran::I;
using id::detail::Blk;

namespace {

constexpr float kNone = -999.0f;

// Smearing widths below and above the peak: definition 1 classes 1-4, then
// definition 2.
constexpr float kDwidL[8] = {1.26f, 0.76f, 0.13f, 0.11f, 1.26f, 0.65f, 0.13f, 0.11f};
constexpr float kDwidH[8] = {1.26f, 0.23f, 0.04f, 0.055f, 1.26f, 0.4f, 0.04f, 0.055f};

struct EpnState {
  bool first = true, unknown = false, barrel_switch = false, bad_class = false;
  bool peak_reported[5] = {};
  bool have_spare = false;
  float spare = 0;
};
EpnState& epn_state() {
  static EpnState s;
  return s;
}

float normal() {
  EpnState& s = epn_state();
  if (s.have_spare) {
    s.have_spare = false;
    return s.spare;
  }
  float a = 0, b = 0;
  RANNOR(a, b);
  s.spare = b;
  s.have_spare = true;
  return a;
}

}  // namespace

namespace id::detail {

void reset_tuning() { epn_state() = {}; }

// Normalised E(cone)/p of the filled track (-999 when it cannot be formed):
// the expected ratio subtracted, divided by the combined resolution of the
// cone energy and the momentum. econe returns the cone energy used (smeared
// for simulated events with iclass 1-4).
float IDELEN(float econe_in, float p, float cost, int nhcj, bool has_cv_or_cz, int nbec, int iclass, bool simulated,
             float& econe) {
  EpnState& s = epn_state();
  econe = econe_in;
  int d = IDELDF.I(idel::kEpnD) == 0 ? 2 : IDELDF.I(idel::kEpnD);
  if (d != 1 && d != 2) {
    if (!s.unknown)
      REPORT("IDELEN", 1, Severity::warning, fortran::format("Unknown EPN definition requested ELEPND=", I(4, d)));
    s.unknown = true;
    return kNone;
  }
  if (s.first) REPORT("IDELEN", 2, Severity::info, fortran::format("Normalized Econe/p IDEF=", I(2, d)));
  s.first = false;
  const float c = std::fabs(cost);
  if (nhcj <= 0 || c > 1) return kNone;
  if (d == 2 && c >= IDELCT.R(idel::kEbTw)) {
    if (!s.barrel_switch)
      REPORT("IDELEN", 3, Severity::info, "Beyond the barrel: E(cone)/p of definition 1 used");
    s.barrel_switch = true;
    d = 1;
  }
  float f = 0;
  if (d == 1) {
    f = std::min(0.971f, 0.902f + 0.0108f * econe_in);
  } else {
    const int n = (nbec / 10000) % 10;
    if (n == 0) return kNone;
    if (n == 1) f = 0.944f;
    else if (n == 2) f = 0.965f;
    else if (n == 3 || n == 4) f = 0.982f;
    else {
      REPORT("IDELEN", 4, Severity::warning,
             fortran::format("unreasonable Nblk=", I(3, n), " at CosTh=", F(7, 3, c)));
      return kNone;
    }
  }
  auto sigma_e = [&](float e) {
    return d == 1 ? std::sqrt(std::max(0.0f, e)) * 0.28f
                  : std::sqrt(std::max(0.0f, e) * (std::pow(0.6f * c * c, 2.0f) + 0.0625f));
  };
  if (simulated && iclass >= 1) {
    int k = iclass;
    if (k == 4) k = p >= 5 ? 1 : 3;
    if (k > 4) {
      if (!s.bad_class) REPORT("IDELEN", 5, Severity::warning, fortran::format("Unknown smearing class", I(4, k)));
      s.bad_class = true;
    } else {
      const float wl = kDwidL[4 * (d - 1) + k - 1], wh = kDwidH[4 * (d - 1) + k - 1];
      if (!s.peak_reported[k]) {
        REPORT("IDELEN", 6, Severity::info,
               fortran::format("IDELEN MC Smearing Peak=", F(6, 3, wl), F(7, 3, wh)));
        s.peak_reported[k] = true;
      }
      // The shift in units of the cone energy's own resolution.
      const float z = normal();
      if (econe_in > 0) econe = econe_in + z * sigma_e(econe_in) * (z > 0 ? wh : wl);
    }
  }
  const float e = econe;
  const float r = e > 0 && p > 0 ? e / p : kNone;
  if (r == kNone) return kNone;
  const float g = has_cv_or_cz ? 0.003f : 0.05f;
  const float s2 = 1 - c * c;
  const float j = std::pow(std::sqrt(720.0f / float(nhcj + 4)) * s2 * p * 0.000694f, 2.0f) + 0.0004f +
                  (s2 > 0 ? g * g * c * c / s2 : 0.0f);
  const float sp = p * std::sqrt(std::max(0.0f, j));
  const float k = e < 0.05f ? 20.0f : 1 / e;
  const float err = std::max(0.001f, std::sqrt(std::pow(k * sigma_e(e), 2.0f) + std::pow(k * k * sp * e, 2.0f)));
  return (r - f) / err;
}

void IDSESI(int ictrk, int iexp) {
  // The z-chamber match and the dE/dx samples as simulated.
  IDELVR.I(32) = IDELVR.I(2);
  for (int w = 33; w <= 35; ++w) IDELVR.I(w) = 0;
  // The hit count as read; a damaged word counts none.
  const float nh = IDELVR.R(4);
  IDELVR.I(36) = std::isfinite(nh) && std::fabs(nh) < 1e9f ? int(nh) : 0;
  Blk t;
  t.fetch("CTRK", ictrk);
  const bool simulated = iexp > 999;
  const int iclass = simulated ? IDELCT.I(idel::kEpnF) : 4;
  float econe = IDELVR.R(11);
  const float epn = IDELEN(IDELVR.R(11), IDELVR.R(10), IDELVR.R(57), t.I(QGCIPA.JCNHCJ),
                           t.I(QGCIPA.JCNHCV) > 0 || t.I(QGCIPA.JCNHCZ) > 0, IDELVR.I(30), iclass, simulated, econe);
  IDELVR.R(37) = econe;
  IDELVR.R(38) = epn;
}

}  // namespace id::detail
