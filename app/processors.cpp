// Every processor of the program and the entries it provides. This is the
// only place that names them all: a row left empty here behaves as the
// framework's dummy of that processor (see docs/adding-a-processor.md).
#include "app/link_processors.hpp"

#include "framework/processors.hpp"
#include "display/display.hpp"
#include "tracking/jet/op.hpp"
#include "tracking/central/cz/cz.hpp"
#include "libs/px.hpp"
#include "dst/qg.hpp"
#include "libs/qw.hpp"
#include "calib/qo/qo.hpp"
#include "raw/raw.hpp"

void app::link_processors() {
  using proc::fill;
  // The display package.
  fill("QH", {.iku = QHIKU, .init = QHINIT, .setr = QHSETR});
  // Central detector.
  fill("CV", {});
  fill("CJ", {});
  fill("JC", {});
  fill("OP", {.init = OPINIT});
  fill("CZ", {.iku = CZIKU,
              .init = CZINIT,
              .setr = CZSETR,
              .calr = CZCALR,
              .bat = CZBAT,
              .stat = CZSTAT,
              .drop = CZDROP,
              .fin = CZFIN});
  fill("CT", {});
  fill("DX", {});
  fill("CX", {});
  fill("CE", {});
  fill("CA", {});
  fill("SI", {});
  fill("CS", {});
  // Calorimeters.
  fill("PB", {});
  fill("EB", {});
  fill("EE", {});
  fill("EM", {});
  fill("TE", {});
  fill("HB", {});
  fill("HE", {});
  fill("HP", {});
  fill("HM", {});
  fill("HS", {});
  fill("HT", {});
  // Muon chambers and forward detectors.
  fill("MB", {});
  fill("ME", {});
  fill("MM", {});
  fill("FD", {});
  fill("LM", {});
  fill("SW", {});
  // Raw data, calibration and run conditions.
  fill("DD", {.init = DDINIT, .setr = DDSETR, .fin = DDFIN});
  fill("QO", {.init = QOINIT, .setr = QOSETR});
  fill("SU", {});
  fill("TR", {});
  // The DST, its compression and the generated particles.
  fill("QG", {.iku = QGIKU, .init = QGINIT, .setr = QGSETR, .bat = QGBAT});
  fill("DC", {});
  fill("CF", {.bat = CFBAT});
  // Helix and event-shape libraries.
  fill("QW", {.init = QWINIT});
  fill("PX", {.init = PXINIT});
  // Physics.
  fill("LL", {});
  fill("BT", {});
  fill("ID", {});
  fill("GC", {});
  fill("MT", {});
  fill("HI", {});
  fill("WW", {});
}
