// The dE/dx recalculation's cards and the correction chain in its least
// form: removing the corrections leaves the values as read, applying them
// stores those values again and recomputes the particle weights (QGDXWT).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dst/dst.hpp"

#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "ffread/ffread.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"

namespace {

// DXBT bit marking a value from which the corrections were removed.
constexpr int32_t kUncorrected = 1 << 30;

// The tracks itrk names (0: all, at most 200).
int last_track(int itrk) {
  int n = 0;
  QGNBLK("CTRK", n);
  n = std::min(n, 200);
  return itrk == 0 ? n : (itrk <= n ? itrk : 0);
}

// The data-type selection as the chain needs it: false when unidentified.
bool selected(int& ierr) {
  int st = 0;
  QGDXDT(st);
  if (st == 1) ierr = -1;
  return st != 1;
}

}  // namespace

void QGDXIN() {
  QGDXSX();
  DXPAR.I(4) = 205;
  DXPAR.I(3) = 0;
  DXPAR.I(427) = -3;
  DXPAR.I(428) = -2;
  FFKEY("QGDXVER", DXPAR.at(4), 1, "INTEGER");
  FFKEY("QGDXEXPT", DXPAR.at(3), 1, "INTEGER");
  FFKEY("QGDXMODE", DXPAR.at(427), 1, "INTEGER");
  FFKEY("QGDXWT", DXPAR.at(428), 1, "INTEGER");
  DXPAR.I(424) = 205;
  DXPAR.I(425) = 1;
  DXPAR.I(426) = 10121;
  // No event selected yet (run 0, event 0 is not a selection made).
  DXPAR.I(6) = DXPAR.I(7) = -1;
}

void QGDXUC(int itrk, int& ierr) {
  if (!selected(ierr)) return;
  const int last = last_track(itrk);
  for (int k = itrk == 0 ? 1 : itrk; k <= last; ++k) {
    const int bits = fixups::iword("CTRK", k, QGCIPA.JCDXBT);
    if (bits & kUncorrected) {
      char line[60];
      std::snprintf(line, sizeof line, "dE/dx of track %3d already uncorrected", k);
      REPORT("QGDXUC", 2, Severity::warning, line);
      continue;
    }
    const float dedx = fixups::rword("CTRK", k, QGCRPA.JCDEDX), dded = fixups::rword("CTRK", k, QGCRPA.JCDDED);
    if (!(dedx > 0) || !(dded > 0)) {
      ++ierr;
      continue;
    }
    DXWORK.I(k) = bits;
    DXWORK.R(200 + k) = dedx;
    DXWORK.I(400 + k) = 1;
  }
}

void QGDXCR(int itrk, int& ierr) {
  if (!selected(ierr)) return;
  const int mode = std::abs(DXPAR.I(427));
  const int last = last_track(itrk);
  for (int k = itrk == 0 ? 1 : itrk; k <= last; ++k) {
    if (DXWORK.I(400 + k) != 1) {
      ++ierr;
      continue;
    }
    if (mode == 1 || mode == 3) {
      fixups::set_rword("CTRK", k, QGCRPA.JCDEDX, DXWORK.R(200 + k));
      fixups::set_iword("CTRK", k, QGCIPA.JCDXBT, DXWORK.I(k));
    }
    if (mode < 2) continue;
    int status = 0;
    QGDXWT(k, 0, 0, status);
  }
}

// The DEDX_IMPROVE command: the dE/dx update of the current event through
// the older entry, with the typed track, mode and weight option.
void QGDXBX() {
  int32_t ictrk = 0, mode = 0, iwt = 0;
  KUGETI(ictrk);
  KUGETI(mode);
  KUGETI(iwt);
  int ierr = 0;
  QGDXBT(ictrk, mode, iwt, ierr);
}
