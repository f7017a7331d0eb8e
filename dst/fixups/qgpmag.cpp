// The momentum scale of the tracks: of real data after the changes of the
// magnetic field, and of the simulation versions 133 and 134 by a
// polynomial in the generated particle's log10(pT).
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

// The factor of every experiment 1..999.
constexpr float kFactor = 1.0033f;

struct Scaled {
  bool any = false;
  int run = 0, event = 0;
} last, last_sim;

// False (with the warning) when this event was scaled already.
bool first_time(Scaled& s, const char* routine, const char* first) {
  if (s.any && s.run == CRO.I(cro::kRun) && s.event == CRO.I(cro::kEvent)) {
    REPORT(routine, 2, Severity::warning, "Tried to apply momentum scaling twice or more");
    return false;
  }
  if (!s.any) REPORT(routine, 1, Severity::info, first);
  s = {true, CRO.I(cro::kRun), CRO.I(cro::kEvent)};
  return true;
}

// Real word w of CTRK block k times f (divided by f with divide).
void scale(int k, int w, float f, bool divide = false) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD("CTRK", k, 0, iv, oki, w, r, okr);
  if (okr) QGSWRD("CTRK", k, 0, 0, oki, w, divide ? r / f : r * f, okr);
}

}  // namespace

void QGPMAG() {
  const int exp = CRO.I(cro::kExperiment);
  if (exp < 1 || exp > 999) return;
  if (!first_time(last, "QGPMAG", "Using momentum scaling due to magnetic field changes.")) return;
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  for (int k = 1; k <= n; ++k)
    for (int w : {QGCRPA.JCP, QGCRPA.JCDP, QGCRPA.JCPX, QGCRPA.JCPY, QGCRPA.JCPZ}) scale(k, w, kFactor);
}

float qgpsca_factor(float charge, float pt) {
  const double x = std::clamp(std::log10(double(pt)), -1.0, 2.0);
  const double x2 = x * x, x4 = x2 * x2;
  if (charge < 0)
    return float(1.002976 + 0.008337673 * x - 0.005727021 * x2 - 0.004929522 * x2 * x + 0.001549242 * x4 +
                 0.0002123343 * x4 * x2 * x);
  return float(0.985341 - 0.009487604 * x + 0.01579787 * x4 - 0.01199225 * x4 * x2 + 0.004278564 * x4 * x2 * x);
}

void QGPSCA() {
  const int vers = CRO.I(cro::kSimVersion);
  if (CRO.I(cro::kExperiment) <= 999 || (vers != 133 && vers != 134)) return;
  if (!first_time(last_sim, "QGPSCA", "Using momentum scaling for SZELM133/134 runs")) return;
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  for (int k = 1; k <= n; ++k) {
    int imct = 0, oki = 0, okr = 0;
    float r = 0;
    QGFWRD("CTRK", k, QGCIPA.JCIMCT, imct, oki, 0, r, okr);
    if (!oki || imct < 1) continue;
    int32_t iw[10];
    float rw[12];
    int ni = 0, nr = 0;
    QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
    if (nr < 6 || rw[5] == 0) continue;
    const float pt = std::sqrt(rw[0] * rw[0] + rw[1] * rw[1]), p = std::sqrt(rw[2] * rw[2] + pt * pt);
    if (!(p > 0) || pt / p < 0.7f) continue;
    const float f = qgpsca_factor(rw[5], pt);
    if (!(f >= 0.9f && f <= 1.1f)) continue;
    for (int w : {QGCRPA.JCP, QGCRPA.JCDP, QGCRPA.JCPX, QGCRPA.JCPY, QGCRPA.JCPZ}) scale(k, w, f);
    scale(k, QGCRPA.JCKAPP, f, true);
  }
}

namespace qgpmag {
void forget() { last = last_sim = {}; }
}  // namespace qgpmag
