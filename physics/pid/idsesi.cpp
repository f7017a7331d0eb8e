// Simulation tuning of an electron candidate: the z-chamber (CZ) match kept
// or lost as in the data's dead and inefficient chambers, the dE/dx sample
// count lowered as in the data, and the normalised cone energy over
// momentum (smeared to the data resolution for simulated events) with its
// pass flag.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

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

// A uniform number in [0, 1) fixed by the run, the event, a track and a
// stream: every job draws the same decisions for the same event.
float uniform(int32_t run, int32_t event, int32_t track, int32_t stream) {
  uint64_t z = (uint64_t(uint32_t(run)) << 32 | uint32_t(event)) ^ (uint64_t(uint32_t(track)) << 20) ^
               (uint64_t(uint32_t(stream)) * 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return float(z >> 40) / float(1u << 24);
}

// CZ match efficiencies of the simulation against the data by z bin (16 bins
// of 0.12864 in cos theta from -1.0299): definition 1, then definition 2;
// then the 24 azimuth sectors, 1 for a sector that the degraded running of
// the data affects.
constexpr float kZeff[56] = {
    0.86f, 0.90f, 0.93f, 0.95f, 0.96f, 0.97f, 0.975f, 0.98f, 0.98f, 0.975f, 0.97f, 0.96f, 0.95f, 0.93f, 0.90f, 0.86f,
    0.90f, 0.93f, 0.95f, 0.965f, 0.975f, 0.98f, 0.985f, 0.99f, 0.99f, 0.985f, 0.98f, 0.975f, 0.965f, 0.95f, 0.93f,
    0.90f, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
// The dead-sector code of an affected sector by z bin: 1, 2 and 3 keep
// 0.776, 0.588 and 0.072 of the matches.
constexpr int kIcor[16] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3};
constexpr float kDeadEff[4] = {1.0f, 0.776f, 0.588f, 0.072f};
// dE/dx sample losses (a, b) per simulation period 1-10: a + b x samples,
// x = 10 abs(cos theta).
constexpr float kMud[20] = {5, 0, 5, 0, 5, 0, 5, 0, 5, 0, 3, 0, 4.5f, -0.6f, 6.4f, -0.92f, 6.7f, -0.9f, 7.9f, -1.11f};

struct SimState {
  std::set<std::pair<int, int>> said;   // (message, value) reported once
  int32_t run = -1, event = -1;
  bool degraded = false;
};
SimState& sim_state() {
  static SimState s;
  return s;
}
bool once(int message, int value) { return sim_state().said.insert({message, value}).second; }

// The normalised E(cone)/p and the cone energy used (IDELEN).
float normalised(float econe_in, float p, float cost, int nhcj, bool has_cv_or_cz, int nbec, int iclass,
                 bool simulated, float& econe, float wl_given, float wh_given) {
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
      const float wl = wl_given > 0 ? wl_given : kDwidL[4 * (d - 1) + k - 1];
      const float wh = wh_given > 0 ? wh_given : kDwidH[4 * (d - 1) + k - 1];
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

}  // namespace

namespace id::detail {

void reset_tuning() {
  epn_state() = {};
  sim_state() = {};
}
XTAVO_JOB_RESET(reset_tuning, kProcessor)

CzTuning IDMCZ(int iexp, int32_t irun, int32_t ievt, int itrk, float cost, float phi, int nhcz, int irel) {
  CzTuning r{nhcz, 0, 0, 0};
  const int d = IDELDF.I(idel::kMczD), x = IDELDF.I(idel::kMczX);
  if (iexp <= 999 || d == 0) return r;
  if (d != 1 && d != 2) {
    if (once(1, d))
      REPORT("IDMCZ", 1, Severity::warning, fortran::format("Unknown MCZ definition requested ELMCZD =", I(4, d)));
    return r;
  }
  const int period = iexp - 1000;
  if (period < 1 || period > 4) {
    if (once(2, 1000 * iexp + d))
      REPORT("IDMCZ", 2, Severity::warning,
             fortran::format("Untested MCZ definition requested", " IEXP =", I(5, iexp), " ELMCZD =", I(4, d)));
    return r;
  }
  int variant = x;
  if (variant != 0 && !(variant == 5 && period == 4)) {
    if (once(3, 10000 * x + iexp))
      REPORT("IDMCZ", 3, Severity::warning,
             fortran::format("ELMCZX =", I(4, x), " is not available for IEXP =", I(5, iexp)));
    variant = 0;
  }
  if (nhcz < 0) {
    if (once(4, iexp)) REPORT("IDMCZ", 4, Severity::warning, fortran::format("Bad CZ status EXP =", I(5, iexp)));
    return {-999, -999, -999, -999};
  }
  // The running state of the event: one decision for all its tracks.
  SimState& s = sim_state();
  if (irun != s.run || ievt != s.event) {
    s.run = irun, s.event = ievt;
    const float prob = period == 2 ? 0.204f : period == 4 && variant == 5 ? 0.512f : 0.0f;
    s.degraded = prob > 0 && uniform(irun, ievt, 0, 1) < prob;
  }
  const float c = std::isfinite(cost) ? cost : 0.0f;
  r.zbin = std::clamp(int(std::floor((c + 1.0299f) / 0.12864f)) + 1, 1, 16);
  float f = std::isfinite(phi) ? std::fmod(phi, 2 * 3.1415927f) : 0.0f;
  if (f < 0) f += 2 * 3.1415927f;
  r.sector = std::clamp(int(f / (2 * 3.1415927f / 24)) + 1, 1, 24);
  if (s.degraded && kZeff[32 + r.sector - 1] > 0) r.code = kIcor[r.zbin - 1];
  if (nhcz == 0) return r;
  const float eff = kZeff[16 * (d - 1) + r.zbin - 1] * kDeadEff[r.code];
  const bool kept = uniform(irun, ievt, itrk, 2) < eff;
  if (!kept) r.nhcz = 0;
  if (once(5, kept ? 1 : 0))
    REPORT("IDMCZ", 5, Severity::info,
           fortran::format("MC CZ Match", kept ? " kept" : " lost", " EXP =", I(5, iexp), " TAVO", I(4, irel >= 0 ? irel : IDTAVO(IDRVER())),
                           " RUN =", I(7, irun)));
  return r;
}

int IDMDX(int iexp, int32_t irun, int32_t ievt, int itrk, float p, float cost, int nsamp) {
  const int d = IDELDF.I(idel::kMdxD), x = IDELDF.I(idel::kMdxX);
  if (iexp <= 999 || d == 0 || !(p > 0)) return nsamp;
  if (d != 1 && d != 2) {
    if (once(6, d))
      REPORT("IDMDX", 1, Severity::warning, fortran::format("Unknown MDX definition requested ELMDXD =", I(4, d)));
    return nsamp;
  }
  if (x != 0 && once(7, 10000 * x + iexp))
    REPORT("IDMDX", 2, Severity::warning, fortran::format("ELMDXX =", I(4, x), " is not available for IEXP =", I(5, iexp)));
  const int period = std::clamp(iexp - 1000, 1, 10);
  const float a = std::isfinite(cost) ? 10.0f * std::min(std::fabs(cost), 1.0f) : 0.0f;
  const float loss = std::max(0.0f, kMud[2 * (period - 1)] + kMud[2 * (period - 1) + 1] * a);
  int n = std::max(0, int(std::lround(float(nsamp) - loss)));
  // Definition 2 also loses most samples of a fraction of the tracks, as in
  // the data's bad chamber regions of periods 4 and 5.
  if (d == 2 && (period == 4 || period == 5) && uniform(irun, ievt, itrk, 3) < 0.2135f) {
    const float left = period == 4 ? 28.7f - 1.25f * a : 30.8f - 1.52f * a;
    n = std::min(n, std::max(0, int(std::lround(left))));
  }
  return n;
}

// Normalised E(cone)/p of the filled track (-999 when it cannot be formed):
// the expected ratio subtracted, divided by the combined resolution of the
// cone energy and the momentum; pass its flag against the window of the
// cards (1 when no window is asked for). econe returns the cone energy used
// (smeared for simulated events of class 1-4 by the widths wl, wh below and
// above the peak, the table's of the definition and class when not given).
float IDELEN(float econe_in, float p, float cost, int nhcj, bool has_cv_or_cz, int nbec, int iclass, bool simulated,
             float& econe, int& pass, float wl_given, float wh_given) {
  const bool window = IDELCT.I(idel::kEpnS) != 0;
  pass = window ? 0 : 1;
  const float epn = normalised(econe_in, p, cost, nhcj, has_cv_or_cz, nbec, iclass, simulated, econe, wl_given, wh_given);
  if (window) pass = epn >= IDELCT.R(idel::kEpnL) && epn < IDELCT.R(idel::kEpnH) ? 1 : 0;
  return epn;
}

void IDSESI(int ictrk, int32_t run, int32_t event, int iexp, int irel, int ielepnf) {
  Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const float cost = IDELVR.R(57), phi = std::atan2(t.R(QGCRPA.JCPY), t.R(QGCRPA.JCPX));
  // The z-chamber match: its hit count, the dead-sector code, the z bin and
  // the sector.
  const CzTuning cz = IDMCZ(iexp, run, event, ictrk, cost, phi, IDELVR.I(2), irel);
  IDELVR.I(32) = cz.nhcz;
  IDELVR.I(33) = cz.code;
  IDELVR.I(34) = cz.zbin;
  IDELVR.I(35) = cz.sector;
  // The dE/dx samples; a damaged count counts none.
  const float nh = IDELVR.R(4);
  const int n = std::isfinite(nh) && std::fabs(nh) < 1e9f ? int(nh) : 0;
  IDELVR.I(36) = IDMDX(iexp, run, event, ictrk, IDELVR.R(10), cost, n);
  // The normalised E(cone)/p and its pass flag.
  const bool simulated = iexp > 999;
  const int iclass = simulated ? ielepnf : 4;
  float econe = IDELVR.R(11);
  int pass = 0;
  IDELVR.R(37) = IDELEN(IDELVR.R(11), IDELVR.R(10), IDELVR.R(57), t.I(QGCIPA.JCNHCJ),
                        t.I(QGCIPA.JCNHCV) > 0 || t.I(QGCIPA.JCNHCZ) > 0, IDELVR.I(30), iclass, simulated, econe,
                        pass);
  IDELVR.I(38) = pass;
}

}  // namespace id::detail
