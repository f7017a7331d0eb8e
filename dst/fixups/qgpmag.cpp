// The momentum scale of real-data tracks after the changes of the magnetic
// field: every CTRK momentum word times the factor of the experiment.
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
} last;

}  // namespace

void QGPMAG() {
  const int exp = CRO.I(cro::kExperiment);
  if (exp < 1 || exp > 999) return;
  if (last.any && last.run == CRO.I(cro::kRun) && last.event == CRO.I(cro::kEvent)) {
    REPORT("QGPMAG", 2, Severity::warning, "Tried to apply momentum scaling twice or more");
    return;
  }
  if (!last.any) REPORT("QGPMAG", 1, Severity::info, "Using momentum scaling due to magnetic field changes.");
  last = {true, CRO.I(cro::kRun), CRO.I(cro::kEvent)};
  const float f = kFactor;
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  for (int k = 1; k <= n; ++k)
    for (int w : {QGCRPA.JCP, QGCRPA.JCDP, QGCRPA.JCPX, QGCRPA.JCPY, QGCRPA.JCPZ}) {
      int iv = 0, oki = 0, okr = 0;
      float r = 0;
      QGFWRD("CTRK", k, 0, iv, oki, w, r, okr);
      if (okr) QGSWRD("CTRK", k, 0, 0, oki, w, r * f, okr);
    }
}

namespace qgpmag {
void forget() { last = {}; }
}  // namespace qgpmag
