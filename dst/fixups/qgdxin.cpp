// The dE/dx recalculation's cards and the DEDX_IMPROVE command.
#include "dst/dst.hpp"

#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "ffread/ffread.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"

void QGDXIN() {
  QGDXSX();
  DXPAR.I(dxp::kVersion) = 205;
  DXPAR.I(dxp::kExpt) = 0;
  DXPAR.I(dxp::kMode) = -3;
  DXPAR.I(dxp::kWeight) = -2;
  FFKEY("QGDXVER", DXPAR.at(dxp::kVersion), 1, "INTEGER");
  FFKEY("QGDXEXPT", DXPAR.at(dxp::kExpt), 1, "INTEGER");
  FFKEY("QGDXMODE", DXPAR.at(dxp::kMode), 1, "INTEGER");
  FFKEY("QGDXWT", DXPAR.at(dxp::kWeight), 1, "INTEGER");
  DXPAR.I(dxp::kCurVersion) = 205;
  DXPAR.I(dxp::kRevision) = 1;
  DXPAR.I(dxp::kModDate) = 10121;
  // No event selected yet (run 0, event 0 is not a selection made).
  DXPAR.I(dxp::kRun) = DXPAR.I(dxp::kEvent) = -1;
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
