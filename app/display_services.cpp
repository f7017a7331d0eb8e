// The services the framework and the DST package take from the display.
#include "app/link_services.hpp"
#include "bridges/block_printer.hpp"
#include "display_app/app_start.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"

void app::link_display_services() {
  // The units of the display's graphics get their labels at the set-up.
  gDisplayUnits = true;
  services.KUWHAM = KUWHAM;
  services.QHBROW = QHBROW;
  services.ZBRDEF = ZBRDEF;
  services.QGPBKX = QGPBKX;
}
