// The services the framework and the DST package take from the display.
#include "app/link_services.hpp"

#include <algorithm>
#include <vector>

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

namespace {
// The window and viewport of the transformations the luminometer's picture
// sets: the bridge draws in NDC, so its points are mapped here.
struct Transform {
  float w[4] = {0, 1, 0, 1}, v[4] = {0, 1, 0, 1};
  float x(float u) const { return v[0] + (u - w[0]) * (v[1] - v[0]) / (w[1] - w[0]); }
  float y(float u) const { return v[2] + (u - w[2]) * (v[3] - v[2]) / (w[3] - w[2]); }
};
Transform gTransforms[10];
int gSelected = 1;
// The selected transformation when it maps world to NDC, else none.
const Transform* mapped() { return gSelected >= 2 && gSelected <= 9 ? &gTransforms[gSelected] : nullptr; }
void set_transform(float* to, int nt, float a, float b, float c, float d) {
  if (nt < 2 || nt > 9 || a == b || c == d) return;
  to[0] = a, to[1] = b, to[2] = c, to[3] = d;
}
template <void (*Draw)(int, const float*, const float*)>
void draw_mapped(int n, const float* x, const float* y) {
  const Transform* t = mapped();
  if (!t) return Draw(n, x, y);
  std::vector<float> u(n), v(n);
  for (int i = 0; i < n; ++i) u[i] = t->x(x[i]), v[i] = t->y(y[i]);
  Draw(n, u.data(), v.data());
}
}  // namespace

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
  w.world = [](int nt, float x1, float x2, float y1, float y2) {
    ISWN(nt, x1, x2, y1, y2);
    set_transform(gTransforms[std::clamp(nt, 0, 9)].w, nt, x1, x2, y1, y2);
  };
  w.viewport = [](int nt, float x1, float x2, float y1, float y2) {
    ISVP(nt, x1, x2, y1, y2);
    set_transform(gTransforms[std::clamp(nt, 0, 9)].v, nt, x1, x2, y1, y2);
  };
  w.select = [](int nt) {
    gSelected = nt;
    ISELNT(mapped() ? 0 : nt);
  };
  w.align = ISTXAL;
  w.height = [](float chh) {
    const Transform* t = mapped();
    ISCHH(t ? chh * (t->v[3] - t->v[2]) / (t->w[3] - t->w[2]) : chh);
  };
  w.text = [](float x, float y, const std::string& text) {
    const Transform* t = mapped();
    ITX(t ? t->x(x) : x, t ? t->y(y) : y, text);
  };
  w.polyline = draw_mapped<IPL>;
  // The bridge fills every area solid: a hollow one is drawn as its outline.
  static int interior = 1;
  w.fill_style = [](int is) { interior = is, ISFAIS(is); };
  w.fill_area = [](int n, const float* x, const float* y) {
    if (interior == 0)
      draw_mapped<IPL>(n, x, y);
    else
      draw_mapped<IFA>(n, x, y);
  };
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
