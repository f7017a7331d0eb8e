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
