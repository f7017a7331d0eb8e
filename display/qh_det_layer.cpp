// The geometry layer of the event picture (see qh_det_layer.hpp).
#include "display/qh_det_layer.hpp"

#include <bit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/display.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "bridges/higz_bridge.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "fortran/job_state.hpp"

namespace {

// The user's geometry routine may draw past the package's primitives: it is
// drawn after the layer, with the event.
const char* const kDetectors[] = {"CV", "CJ", "CZ", "PB", "EB", "EE", "HB", "HE", "MB", "ME", "SI"};

// The bridge's attributes and open structure, which the objects of a pass
// take from it.
struct BridgeState {
  int strnr, elmid, lcolour, pltype, pmcolour, tcolour, pfacolour, talign_h, talign_v;
  float plwidth, marksize, charh;
  double textsize;
  int text_h, text_v, textcolor, fontprec, linecolor, fillcolor, fillstyle, fillindex;
  static BridgeState save() {
    return {gStrnr,     gElmid,      gLcolour,  gPltype,       gPmcolour,  gTcolour,     gPfacolour,
            gTalign_h,  gTalign_v,   gPlwidth,  gMarkSize,     gCharH,     gTextSize,    gTextHalign,
            gTextValign, gTextColor, gTextFontPrec, gLineColor, gFillColor, gFillStyle, gFillStyleIndex};
  }
  void restore() const {
    gStrnr = strnr, gElmid = elmid, gLcolour = lcolour, gPltype = pltype, gPmcolour = pmcolour;
    gTcolour = tcolour, gPfacolour = pfacolour, gTalign_h = talign_h, gTalign_v = talign_v;
    gPlwidth = plwidth, gMarkSize = marksize, gCharH = charh, gTextSize = textsize;
    gTextHalign = text_h, gTextValign = text_v, gTextColor = textcolor, gTextFontPrec = fontprec;
    gLineColor = linecolor, gFillColor = fillcolor, gFillStyle = fillstyle, gFillStyleIndex = fillindex;
  }
};

// FNV-1a over 32-bit words, as the primitives fold their calls.
struct Hash {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void mix(std::uint32_t w) { h = (h ^ w) * 0x100000001b3ull; }
  void mix(int v) { mix(std::uint32_t(v)); }
  void mix(float v) { mix(std::bit_cast<std::uint32_t>(v)); }
  void mix(double v) {
    const auto b = std::bit_cast<std::uint64_t>(v);
    mix(std::uint32_t(b)), mix(std::uint32_t(b >> 32));
  }
};

// The objects of one structure: the serial numbers they were made with.
struct Made {
  int structure;
  std::uint64_t first, last;
};

struct State {
  bool enabled = true;
  bool in_pass = false;
  gfx::CanvasRef canvas;  // where the kept objects belong
  std::vector<std::unique_ptr<gfx::Item>> held;
  qhprim::KeptShapes kept;  // the compared pass's shapes, storage reused
  bool have = false;  // the kept objects show the geometry of `fingerprint`
  std::uint64_t fingerprint = 0;
  std::vector<Made> made;
  qhlayer::Stats stats;
};
State& state() {
  static State s;
  return s;
}

// What the pass takes besides its calls and the attributes of each shape.
void start(Hash& h, const gfx::Canvas& c) {
  // The drawing options the bridge reads when it makes an object.
  for (int v : {gColorTracks, gBlockEdgesFill, gBlockEdges, gBlockFill, gTransparency, gNormTrans}) h.mix(v);
  h.mix(gThickenGeom), h.mix(gThickenQG);
  for (double v : {rx0, ry0, rz0, rx1, ry1, rz1, gHigzWw, gHigzWh, c.x1(), c.y1(), c.x2(), c.y2()}) h.mix(v);
  // Stroke text is sized by the view's height when it is made.
  const gfx::View3D* v = c.view();
  h.mix(v ? v->rangeMax()[1] - v->rangeMin()[1] : 0.0);
  h.mix(gfx::canvases().current() == &c ? 1 : 0);
}

// Every detector's geometry, each structure's objects noted by serial.
std::vector<Made> pass(Hash& h) {
  std::vector<Made> made;
  for (const char* d : kDetectors) {
    const std::uint64_t first = gfx::Item::lastSerial() + 1;
    QHCAL(d, "GEOM");
    const int nr = QHSTGI(std::string(d) + "  GEOM");
    h.mix(nr);
    made.push_back({nr, first, gfx::Item::lastSerial()});
  }
  return made;
}

bool in(const Made& m, const gfx::Item& it) { return it.serial() >= m.first && it.serial() <= m.last; }

}  // namespace

namespace qhlayer {

void set_enabled(bool on) {
  State& s = state();
  s.enabled = on;
  if (!on) s.held.clear(), s.have = false;
}
bool enabled() { return state().enabled; }

void hold() {
  State& s = state();
  gfx::Canvas* c = gCanvas3D.get();
  if (!s.enabled || !c) return;
  if (s.canvas.get() != c) {
    s.held.clear();
    s.have = false;
    s.canvas = gfx::CanvasRef(c);
  }
  auto taken = c->takeLayer();
  if (!taken.empty()) s.held = std::move(taken);
}

void draw_geometry() {
  State& s = state();
  gfx::Canvas* c = gCanvas3D.get();
  Hash h;
  if (!s.enabled || !c) {
    s.held.clear();
    s.have = false;
    pass(h);
    QHCAL("US", "GEOM");
    return;
  }
  if (s.canvas.get() != c) {
    s.held.clear();
    s.have = false;
    s.canvas = gfx::CanvasRef(c);
  }
  start(h, *c);
  // With objects set aside the pass only compares, keeping its calls in
  // case they must be drawn after all.
  const bool compare = s.have && !s.held.empty();
  qhprim::KeptShapes& calls = s.kept;
  calls.clear();
  const std::uint64_t first = gfx::Item::lastSerial() + 1;
  // A fatal message in a detector's routine abandons the event from inside
  // the pass: the primitives must not keep this frame's fingerprint, and the
  // layer no longer knows what it shows.
  struct PassGuard {
    State& s;
    bool done = false;
    ~PassGuard() {
      if (done) return;
      qhprim::set_pass(nullptr, nullptr, true);
      s.in_pass = false;
      s.have = false, s.held.clear(), s.kept.clear();
    }
  } guard{s};
  s.in_pass = true;
  qhprim::set_pass(&h.h, compare ? &calls : nullptr, !compare);
  std::vector<Made> made = pass(h);
  qhprim::set_pass(nullptr, nullptr, true);
  s.in_pass = false;
  guard.done = true;
  if (compare && h.h == s.fingerprint) {
    c->restoreLayer(std::move(s.held));
    s.held.clear();
    ++s.stats.reused;
    c->setLayerCache(true);
    QHCAL("US", "GEOM");
    return;
  }
  s.held.clear();
  if (compare) {
    // Drawn now from the kept calls, each shape in its state, each
    // structure's objects noted again; the bridge left as the pass left it.
    const BridgeState after = BridgeState::save();
    made.clear();
    const auto& shapes = calls.shapes;
    for (std::size_t i = 0; i < shapes.size();) {
      std::size_t j = i;
      while (j < shapes.size() && shapes[j].at.strnr == shapes[i].at.strnr) ++j;
      const std::uint64_t from = gfx::Item::lastSerial() + 1;
      qhprim::replay(calls, i, j);
      made.push_back({shapes[i].at.strnr, from, gfx::Item::lastSerial()});
      i = j;
    }
    calls.clear();
    after.restore();
  }
  for (const auto& it : c->items())
    if (it->serial() >= first) it->setKept(true);
  s.made = std::move(made);
  s.fingerprint = h.h;
  s.have = true;
  ++s.stats.drawn;
  c->setLayerCache(true);
  QHCAL("US", "GEOM");
}

void forget(int nr) {
  State& s = state();
  if (s.in_pass || nr <= 0) return;
  for (const Made& m : s.made) {
    if (m.structure != nr) continue;
    // The picture no longer shows the kept geometry.
    s.have = false;
    if (gfx::Canvas* c = s.canvas.get()) c->removeIf([&](const gfx::Item& it) { return it.kept() && in(m, it); });
    std::erase_if(s.held, [&](const std::unique_ptr<gfx::Item>& it) { return in(m, *it); });
  }
}

const Stats& stats() { return state().stats; }

void reset() {
  State& s = state();
  s.held.clear();
  s.have = false;
  s.made.clear();
  s.stats = {};
  s.enabled = true;
  s.in_pass = false;
  s.canvas = gfx::CanvasRef();
}
XTAVO_JOB_RESET(reset, kDisplay)

}  // namespace qhlayer
