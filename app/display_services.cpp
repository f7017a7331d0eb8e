// The services the framework and the DST package take from the display.
#include "app/link_services.hpp"

#include <algorithm>

#include "bridges/block_printer.hpp"
#include "bridges/higz_bridge.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_logo.hpp"
#include "display/qh_meta.hpp"
#include "display/qh_special.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "forward/sw/swplot.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"
#include "hbook/hbook.hpp"
#include "muon/me/meplot.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/zebra.hpp"

void app::link_display_services() {
  // The units of the display's graphics get their labels at the set-up.
  gDisplayUnits = true;
  services.KUWHAM = KUWHAM;
  services.QHBROW = QHBROW;
  services.ZBRDEF = ZBRDEF;
  services.QGPBKX = QGPBKX;
  // The silicon event banks the display asks for, from the SI processor.
  qhdet::services().SIZCHK = SIZCHK;
  qhdet::services().SIUNPK = SIUNPK;
  qhdet::services().SIBAT = SIBAT;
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
  // The end-cap pictures: HPLOT plots in zones, each pane's title written
  // at its top, texts on the whole window.
  me::Graphics& m = me::graphics();
  m.window = [](const std::string& opt) { QHOHIG(QHDATA.I(qhd::kWinDedx), opt); };
  m.zones = HPLZON;
  m.options = [](const std::string& chopt) { HPLOPT(chopt, 1); };
  static std::string pane;
  m.pane_title = [](const std::string& t) { pane = t, HPLTIT(t); };
  m.plot = [](int id) {
    HPLOT(id, " ", " ", 0);
    ISELNT(0);
    ITX(0.1f, 0.92f, pane);
    ISELNT(1);
  };
  m.text = [](float x, float y, const std::string& t) {
    ISELNT(1);
    ITX(x, y, t);
  };
  m.request = [] {
    int istat = 0, ichar = 0;
    std::string answer;
    IRQST(1, 1, istat, ichar, answer);
  };
  m.clear = [] { ICLRWK(QHDATA.I(qhd::kWinDedx), 1); };
  m.redraw = set_qhmetc;
  m.metafile = QHMETA;
  // The luminometer's pictures in their own window, drawn with the HIGZ
  // primitives in world coordinates.
  sw::Graphics& w = sw::graphics();
  w.window = [](const std::string& opt) { QHOHIG(QHDATA.I(qhd::kWinSw), opt); };
  w.redraw = set_qhmetc;
  w.unpack = [](const std::string& det) { QHUNPK(&det, 1); };
  // The picture centred in the unit square, its larger side filling it.
  w.range = [](float x, float y, float& scale, float& xoff, float& yoff) {
    IGRNG(x, y);
    scale = 1.0f / std::max(x, y);
    xoff = (1.0f - x * scale) / 2, yoff = (1.0f - y * scale) / 2;
  };
  w.world = ISWN;
  w.viewport = ISVP;
  w.select = ISELNT;
  w.align = ISTXAL;
  w.height = ISCHH;
  w.text = ITX;
  w.polyline = IPL;
  w.fill_area = IFA;
  w.fill_style = ISFAIS;
  w.fill_hatch = ISFASI;
  w.fill_colour = ISFACI;
  w.colour = [] { return QHDATA.I(qhd::kColour) != 0; };
  w.title = [](const std::string& t) { HTITLE(t); };
  w.set = HPLSET;
  w.options = [](const std::string& chopt) { HPLOPT(chopt, 1); };
  w.lego = HPLEGO;
  w.plot_title = HPLTIT;
  w.logo = QHLOGO;
}
