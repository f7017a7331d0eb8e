// The services the framework and the DST package take from the display, and
// the drawing routines the display application calls.
#include "framework/blocks.hpp"
#include "display/display.hpp"
#include "display/qh_siroll.hpp"
#include "display_app/block_printer.hpp"
#include "display_app/app_start.hpp"
#include "display_app/neighbours.hpp"
#include "kuip/cmdargs.hpp"
#include "app/link_services.hpp"
#include "framework/services.hpp"

void app::link_display_services() {
  // The units of the display's graphics get their labels at the set-up.
  gDisplayUnits = true;
  services.KUWHAM = KUWHAM;
  services.QHBROW = QHBROW;
  services.ZBRDEF = ZBRDEF;
  services.QGPBKX = QGPBKX;
  // The display application's hooks into the drawing package.
  xtavo_app::qhgevt = QHGEVT;
  xtavo_app::qhdraw = QHDRAW;
  xtavo_app::qhoset = QHOSET;
  xtavo_app::qhsere = QHSERE;
  xtavo_app::qhsave = QHSAVE;
  xtavo_app::qhlego = QHLEGO;
  xtavo_app::qhdedx = QHDEDX;
  xtavo_app::qhdzgo = QHDZGO;
  xtavo_app::qhstgc = QHSTGC;
  xtavo_app::qhplna = QHPLNA;
  xtavo_app::siroll = SIROLL;
}
