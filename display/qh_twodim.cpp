// The multi-view 2-D mode: the command that switches it on with its three
// view names.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_options.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "display_app/phigs_bridge.hpp"
#include "kuip/cmdargs.hpp"

namespace {

std::vector<qhtwod::Label> gLabels;

struct Slot {
  float frame[4];                   // x1, y1, x2, y2 in the page space
  float vertical[2], horizontal[2], title[2];
};
constexpr Slot kSlots[3] = {
    {{-890, -600, 310, 600}, {-880, 570}, {280, -580}, {-600, -650}},
    {{320, 10, 890, 580}, {330, 550}, {870, 20}, {400, 610}},
    {{320, -580, 890, -10}, {330, -40}, {870, -570}, {400, -610}},
};

void text(float x, float y, const std::string& t) {
  gLabels.push_back({x, y, t});
  PTX(x, y, t);
}

void frame(int slot) {
  const float* f = kSlots[slot].frame;
  QHOBL2(f[0], f[1], f[2], f[3]);
}

// The axis letters and the title of a slot from its view name.
void labels(int slot, float phi_degrees) {
  const std::string v = qhopts::odac()[slot];
  const Slot& s = kSlots[slot];
  std::string up, across, title;
  auto is = [&](const char* p, size_t n) { return v.compare(0, n, p) == 0; };
  if (is("XY", 2) || is("Z", 1)) {
    up = "y", across = "x", title = is("Z", 1) ? "x-y view (zoomed by 1000)" : "x-y view";
  } else if (is("XZ", 2) || (is("SIDE", 4) && phi_degrees == 0)) {
    up = "x", across = "z", title = "x-z view";
  } else if (is("YZ", 2) || (is("SIDT", 4) && phi_degrees == 0)) {
    up = "y", across = "z", title = "y-z view";
  } else if (is("SIDE", 4) || is("SIDT", 4)) {
    // F4.0: the rounded value and its point in four places, stars when
    // it does not fit.
    const long shown = std::lround(is("SIDE", 4) ? phi_degrees + 90 : phi_degrees);
    char b[32];
    if (shown > 999 || shown < -99) std::snprintf(b, sizeof b, "Phi=****");
    else std::snprintf(b, sizeof b, "Phi=%3ld.", shown);
    up = b, across = "z";
    if (is("SIDE", 4)) title = "Side view - plane of Thrust axis";
    else title = slot == 0 ? "Side view - plane perp. to Thrust axis" : "Side view - plane perp. to Thrust";
  } else {
    return;
  }
  text(s.vertical[0], s.vertical[1], up);
  text(s.horizontal[0], s.horizontal[1], across);
  text(s.title[0], s.title[1], title);
}

}  // namespace

namespace qhtwod {
const std::vector<Label>& labels() { return gLabels; }
}  // namespace qhtwod

void QHSVR2(int wkid) {
  auto& v = qhview::view();
  // Slot viewports as fractions of the page: x1, x2, y1, y2 (z stays).
  const float ports[3][4] = {{1 / 180.0f, 121 / 180.0f, 30 / 180.0f, 150 / 180.0f},
                             {122 / 180.0f, 179 / 180.0f, 91 / 180.0f, 148 / 180.0f},
                             {122 / 180.0f, 179 / 180.0f, 32 / 180.0f, 89 / 180.0f}};
  const int words[3] = {qhview::kVpsl1, qhview::kVpsl2, qhview::kVpsl3};
  const int index[3] = {4, 5, 3};
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < 4; ++k) v[words[s] + k] = ports[s][k];
  const float phi = v[qhview::kThrphi], c = std::cos(phi), sn = std::sin(phi);
  const struct {
    const char* name;
    size_t n;
    float vpn[3], vup[3];
  } kViews[6] = {{"XY", 2, {0, 0, 1}, {0, 1, 0}},      {"XZ", 2, {0, 1, 0}, {1, 0, 0}},
                 {"YZ", 2, {-1, 0, 0}, {0, 1, 0}},     {"SIDE", 4, {-sn, c, 0}, {c, sn, 0}},
                 {"SIDT", 4, {-c, -sn, 0}, {-sn, c, 0}}, {"ZOOM", 4, {0, 0, 1}, {0, 1, 0}}};
  for (const auto& view : kViews) {
    bool shown = false;
    for (const auto& name : qhopts::odac()) shown = shown || name.compare(0, view.n, view.name) == 0;
    if (!shown) continue;
    int errind = 0;
    float orient[16] = {}, map[16] = {};
    PEVOM3(v[qhview::kVrp], v[qhview::kVrp + 1], v[qhview::kVrp + 2], view.vpn[0], view.vpn[1], view.vpn[2],
           view.vup[0], view.vup[1], view.vup[2], errind, orient);
    const bool zoom = view.n == 4 && std::string(view.name) == "ZOOM";
    for (int s = 0; s < 3; ++s) {
      if (qhopts::odac()[s].compare(0, view.n, view.name) != 0) continue;
      float win[4];
      for (int k = 0; k < 4; ++k) win[k] = v[qhview::kWinlim + k];
      if (zoom)
        for (int k = 0; k < 4; ++k) win[k] = win[k] / 999 + v[qhview::kPrp + (k < 2 ? 0 : 1)] * 0.998999f;
      const float* port = &v[words[s]];
      PEVMM3(win, port, 0, &v[qhview::kPrp], v[qhview::kVpld], v[qhview::kBpld], v[qhview::kFpld], errind, map);
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
          if (r != col) map[col * 4 + r] = 0;
      PSVWR3(wkid, index[s], orient, map, port, 1, 1, 1);
    }
  }
}

void QH2DIM() {
  if (QHSTGI("PickText") != -1) QHSTDC("PickText");
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  const bool two = name.compare(0, 3, "TWO") == 0;
  if (two) {
    qhflags::odat()[qho::kMode] = 200;
    for (int i = 0; i < 3; ++i) {
      std::string v(4, ' ');
      int len = 0;
      KUGETC(v, len);
      qhopts::odac()[i] = v;
    }
  }
  auto& view = qhview::view();
  for (const auto& v : qhopts::odac())
    if (v.compare(0, 3, "SID") == 0) {
      float thrust = 0, theta = 0;
      QHTHAX(thrust, theta, view[qhview::kThrphi]);
      break;
    }
  // The azimuth to whole degrees as the label prints it.
  float phi = view[qhview::kThrphi] * 180.0f / 3.14159265f;
  if (!std::isfinite(phi)) phi = 0;
  gLabels.clear();
  const int id = QHSTGI("Boxes   ");
  const int got = id != -1 ? QHSTRE(id, "Boxes   ") : QHSTNX("Boxes   ");
  if (id != -1 || got > 0) {
    PSVWI(0);
    QHSNT(3);
    int ierr = 0;
    QHSPLT("2DBoxLine      ", ierr);
    QHSTXT("2DBoxAxes      ", ierr);
    frame(0);
    labels(0, phi);
    frame(2);
    frame(1);
    labels(1, phi);
    labels(2, phi);
    QHSTCL();
    PPOST(QHDATA.I(qhd::kWkId), QHSTGI("Boxes   "), 0.0f);
  }
  if (two) {
    const int wkid = QHDATA.I(qhd::kWkId);
    QHSVR2(wkid);
    QHEDSP(wkid, 0);
    PUWK(wkid, 1);
  }
}
