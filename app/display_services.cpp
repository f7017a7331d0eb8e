// The services the framework and the DST package take from the display.
#include "app/link_services.hpp"
#include "bridges/block_printer.hpp"
#include "bridges/higz_bridge.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"

void app::link_display_services() {
  // The units of the display's graphics get their labels at the set-up.
  gDisplayUnits = true;
  services.KUWHAM = KUWHAM;
  services.QHBROW = QHBROW;
  services.ZBRDEF = ZBRDEF;
  services.QGPBKX = QGPBKX;
  // The bank display draws through the HIGZ bridge into its window: one
  // picture of the bank (the bridge has no locator to walk the tree with).
  zebra::Graphics g;
  g.polyline = IPL;
  g.fill_area = IFA;
  g.text = [](float x, float y, std::string_view t) { ITX(x, y, std::string(t)); };
  g.line_color = ISPLCI;
  g.fill_color = ISFACI;
  g.text_color = ISTXCI;
  g.text_height = ISCHH;
  // Its window opened (or cleared) and made current first.
  g.clear = [](int) {
    if (!gRC) gRC = new TavoCmds();
    gRC->OpenDzdisp();
  };
  g.update = [](int wkid) { IUWK(wkid, 0); };
  zebra::set_graphics(g);
}
