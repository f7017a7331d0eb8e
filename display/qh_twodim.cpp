// The multi-view 2-D mode: the command that switches it on with its three
// view names.
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "display_app/phigs_bridge.hpp"
#include "kuip/cmdargs.hpp"

void QH2DIM() {
  if (QHSTGI("PickText") != -1) QHSTDC("PickText");
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  if (name.compare(0, 3, "TWO") != 0) return;
  qhflags::odat()[qho::kMode] = 200;
  for (int i = 0; i < 3; ++i) {
    std::string v(4, ' ');
    int len = 0;
    KUGETC(v, len);
    qhopts::odac()[i] = v;
  }
  const int wkid = QHDATA.I(qhd::kWkId);
  QHEDSP(wkid, 0);
  PUWK(wkid, 1);
}
