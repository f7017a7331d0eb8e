// PHIGS-style routines: every primitive becomes an object on the 3-D canvas
// at once; structure number and pick identifier travel with it.
#include <array>
#include <map>
#include <set>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "bridges/app_trace.hpp"
#include "bridges/block_printer.hpp"
#include "bridges/higz_bridge.hpp"
#include "bridges/objects3d.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "fortran/fortran.hpp"
#include "framework/framework.hpp"

namespace {
gfx::Canvas* canvas3d() {
  gfx::Canvas* c = gCanvas3D.get();
  if (c) c->makeCurrent();
  return c;
}
std::string rtrim(const std::string& s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
float map2d(float v, double lo, double hi) { return float((v / 2 - lo) * 20 / (hi - lo)); }

// The objects made while each structure number was open; the bridge keeps no
// structures, so this is what PDST takes away.
std::vector<std::pair<int, gfx::ItemRef<>>> gMade;

// Records the items a primitive appends to a canvas under the open structure.
class Track {
 public:
  explicit Track(gfx::Canvas* c) : c_(c), before_(c ? c->size() : 0) {}
  ~Track() {
    if (!c_) return;
    const auto& items = c_->items();
    for (std::size_t k = before_; k < items.size(); ++k) gMade.emplace_back(gStrnr, gfx::ItemRef<>(items[k].get()));
  }
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

 private:
  gfx::Canvas* c_;
  std::size_t before_;
};
}  // namespace

void phigs_object_name(const std::string& strname, int elmid, float value, std::string& name, std::string& kind,
                       std::string& title) {
  std::string n8 = rtrim(strname);
  n8.resize(8, ' ');
  kind = n8.substr(4, 4);
  name = n8;
  for (char& c : name)
    if (c == ' ') c = '_';
  title = name + "_" + std::to_string(elmid);
  if (value > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "_%4.4g GeV", double(value));
    title += buf;
  }
}

std::vector<StructureName>& structure_names() {
  static std::vector<StructureName> names;
  return names;
}

void structure_name(int strid, std::string& name8) {
  for (const StructureName& s : structure_names())
    if (s.number == strid) {
      name8 = s.name;
      return;
    }
  name8 = "$ERROR  ";
  REPORT("QHSTGC", 1, Severity::error, fortran::format(" Structure number", fortran::I(4, strid), "does not exist"));
}

namespace {
// The axes glyph of the structure being built (view index 2): one item
// that collects the glyph's lines and letters.
int gViewIndex = 0;
gfx::ItemRef<AxisGlyph> gGlyph;
int gGlyphStructure = -1;
AxisGlyph* axis_glyph(gfx::Canvas* c) {
  if (gGlyph && gGlyphStructure == gStrnr && gGlyph->canvas() == c) return gGlyph.get();
  Track track(c);
  AxisGlyph& g = c->add(std::make_unique<AxisGlyph>());
  gGlyph = gfx::ItemRef<AxisGlyph>(&g);
  gGlyphStructure = gStrnr;
  return &g;
}
}  // namespace

void STRNAM(int strid, std::string& name) {
  std::string n8(8, ' ');
  structure_name(strid, n8);
  name = rtrim(n8);
}

void PPL3(int n, const float* x, const float* y, const float* z) {
  gfx::Canvas* c = canvas3d();
  if (!c || n <= 0) return;
  if (gViewIndex == 2) {
    AxisGlyph::Line l;
    for (int k = 0; k < n; ++k) l.p.push_back({x[k], y[k], z[k]});
    l.colour = shown_colour(gLcolour);
    axis_glyph(c)->lines.push_back(std::move(l));
    return;
  }
  Track track(c);
  std::string sname, name, kind, title;
  STRNAM(gStrnr, sname);
  phigs_object_name(sname, gElmid, -1, name, kind, title);
  int colour = gLcolour;
  bool block = kind == "ECAL" || kind == "HCAL" || kind == "TOF ";
  float v = -1;
  if (kind == "ECAL" || kind == "HCAL" || kind == "CTRK") {
    copy_dst_block(kind, gElmid);
    if (gNumberRealQG <= 0) {
      say("Not enough words for %s %d", kind.c_str(), gNumberRealQG);
      return;
    }
    if (kind == "CTRK")
      v = std::sqrt(gRealQG[0] * gRealQG[0] + gRealQG[1] * gRealQG[1] + gRealQG[2] * gRealQG[2]);
    else
      v = gRealQG[0];
    // The title of a DST block carries its momentum or energy.
    phigs_object_name(sname, gElmid, v, name, kind, title);
  }
  if (block && n == 16 && (gBlockFill || gBlockEdgesFill)) {
    static const int corner[8] = {10, 7, 2, 3, 13, 6, 1, 4};
    float bx[8], by[8], bz[8];
    for (int k = 0; k < 8; ++k) bx[k] = x[corner[k] - 1], by[k] = y[corner[k] - 1], bz[k] = z[corner[k] - 1];
    auto t = std::make_unique<Trapezoid>(bx, by, bz, shown_colour(colour), short(gTransparency));
    t->SetStrNr(gStrnr);
    t->SetElmId(gElmid);
    t->setName(name);
    t->setTitle(title);
    c->add(std::move(t));
  }
  if (!block || gBlockEdges || gBlockEdgesFill) {
    if (gColorTracks && kind == "CTRK") {
      copy_dst_block(kind, gElmid);
      if (gNumberRealQG > 30) {
        float big = 0;
        int at = -1;
        for (int k = 24; k < 29; ++k)
          if (std::fabs(gRealQG[k]) > big) big = std::fabs(gRealQG[k]), at = k - 24;
        colour = (big > 0.3f && at >= 0) ? PartCol[at] : kColUndef;
      }
    }
    auto p = std::make_unique<TPol3D>(n, x, y, z);
    p->SetStrNr(gStrnr);
    p->SetElmId(gElmid);
    p->setTitle(title);
    p->setName(name);
    p->line.color = shown_colour(colour);
    p->line.width = int((kind == "GEOM" ? gThickenGeom : gThickenQG) * gPlwidth);
    p->line.style = gPltype;
    c->add(std::move(p));
  }
}

void PPM3(int n, const float* x, const float* y, const float* z) {
  gfx::Canvas* c = canvas3d();
  if (!c || n <= 0) return;
  Track track(c);
  std::vector<float> xyz;
  for (int k = 0; k < n; ++k) xyz.insert(xyz.end(), {x[k], y[k], z[k]});
  // A small cross of the marker scale (at least a pixel each side of the
  // point), so that hits stand out of the lines at every zoom.
  c->add(std::make_unique<gfx::Markers3D>(std::move(xyz), shown_colour(gPmcolour), 2, gMarkSize));
}

void PTX3(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const std::string& text) {
  std::string t = rtrim(text);
  PTX3_C(x, y, z, tdx, tdy, tdz, t.c_str());
}

void PTX3_C(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const char* text) {
  if (gViewIndex == 2) {
    if (gfx::Canvas* c = canvas3d()) axis_glyph(c)->labels.push_back({{x, y, z}, text, shown_colour(gTcolour)});
    return;
  }
  auto t = std::make_unique<TText3D>(x, y, z, tdx[0], tdy[0], tdz[0], text);
  t->SetTextColor(short(shown_colour(gTcolour)));
  t->SetLineWidth(2);
  std::string s(text);
  t->SetTextSize((s == "X" || s == "Y" || s == "Z") ? 0.00015f : 0.015f);
  Track track(gfx::canvases().current());
  TText3D::Draw(std::move(t));
}

void PTX(float x, float y, const std::string& text) {
  std::string t = rtrim(text);
  PTX_C(x, y, t.c_str());
}

void PTX_C(float x, float y, const char* text) {
  gfx::Canvas* c = canvas3d();
  if (!c) return;
  Track track(c);
  ISCHH(kPtxHeight * gPtxScale);
  ISTXFP(kPtxFont / 10, kPtxFont % 10);
  ITX_C(map2d(x, rx0, rx1), map2d(y, ry0, ry1), text);
}

void PPL(int n, const float* x, const float* y) {
  gfx::Canvas* c = canvas3d();
  if (!c) return;
  Track track(c);
  n = std::min(n, 1000);
  std::vector<float> u(std::max(n, 0)), v(std::max(n, 0));
  for (int k = 0; k < n; ++k) u[k] = map2d(x[k], rx0, rx1), v[k] = map2d(y[k], ry0, ry1);
  IPL(n, u.data(), v.data());
}

void PFA(int n, const float* x, const float* y) {
  gfx::Canvas* c = canvas3d();
  if (!c) return;
  Track track(c);
  n = std::min(n, 1000);
  std::vector<float> u(std::max(n, 0)), v(std::max(n, 0));
  for (int k = 0; k < n; ++k) u[k] = map2d(x[k], rx0, rx1), v[k] = map2d(y[k], ry0, ry1);
  IFA(n, u.data(), v.data());
}

void PFA3(int n, const float* x, const float* y, const float* z) {
  if (n == 41) say("=================  pfa3 %d %f %f %f", n, double(x[0]), double(y[0]), double(z[0]));
}

void PDAS() {
  gTalign_h = gTalign_v = 1;
  gLcolour = 1;
  gTcolour = 1;
  // Kept objects set aside outlive the picture and may come back into it.
  std::erase_if(gMade, [](const auto& e) {
    const gfx::Item* it = e.second.get();
    return !it || !it->kept();
  });
  if (gfx::Canvas* c = gCanvas3D.get()) {
    c->clear();
    c->makeCurrent();
    VIEW3D();
  }
}

void PUWK(int, int) {
  if (gfx::Canvas* c = gCanvas3D.get()) c->modified(), c->update();
}

// A structure begins in view index 0.
void POPST(int strid) { gStrnr = strid, gViewIndex = 0; }
void PSPKID(int pkid) { gElmid = pkid; }
void PSPLCI(int coli) { gLcolour = coli, ISPLCI(coli); }
void PSICI(int coli) { gPfacolour = coli, ISFACI(coli); }
void PSPMCI(int coli) { gPmcolour = coli; }
void PSTXCI(int coli) { gTcolour = coli; }
void PSLN(int ltype) { gPltype = ltype; }
void PSLWSC(float w) { gPlwidth = w < 1.0f ? 1.0f : w; }
void PSMKSC(float s) { gMarkSize = s <= 0 ? 1.0f : s; }
void PSCHH(float h) { ISCHH(h), gCharH = h; }
void PSTXAL(int h, int v) { gTalign_h = h, gTalign_v = v, ISTXAL(h, v); }

namespace {
// The colour representations set on each workstation; an index never set
// answers black.
std::map<std::pair<int, int>, std::array<float, 3>>& colour_table() {
  static std::map<std::pair<int, int>, std::array<float, 3>> t;
  return t;
}
}  // namespace

void PQCR(int wkid, int coli, int, int ccsbsz, int& errind, int& ncc, float* cspec) {
  errind = 0;
  ncc = 3;
  std::array<float, 3> c{0, 0, 0};
  auto it = colour_table().find({wkid, coli});
  if (it != colour_table().end()) c = it->second;
  for (int k = 0; k < 3 && k < ccsbsz && cspec; ++k) cspec[k] = c[k];
}

// A workstation opens with an empty colour table and loses it on closing.
void POPWK(int wkid, int, int) { std::erase_if(colour_table(), [wkid](const auto& e) { return e.first.first == wkid; }); }
void PCLWK(int wkid) { POPWK(wkid, 0, 0); }

void PSCR(int wkid, int ci, int nccs, const float* cspec) {
  if (!cspec || nccs < 1) return;
  std::array<float, 3> c{0, 0, 0};
  for (int k = 0; k < 3 && k < nccs; ++k) c[k] = cspec[k];
  colour_table()[{wkid, ci}] = c;
}

void PQSTRS(int& status) { status = 1; }

std::vector<gfx::Item*> phigs_structure_items(int strid) {
  std::vector<gfx::Item*> v;
  for (auto& [nr, ref] : gMade)
    if (gfx::Item* it = ref.get(); it && nr == strid) v.push_back(it);
  return v;
}

// ------------------------------------------------------ routines that do nothing
void POPPH(int, int) {}
void PCLPH() {}
void PCLST() {}

void PDST(int strid) {
  std::vector<std::pair<int, gfx::ItemRef<>>> kept;
  for (auto& [nr, ref] : gMade) {
    gfx::Item* it = ref.get();
    if (!it) continue;
    if (nr != strid)
      kept.emplace_back(nr, ref);
    else if (gfx::Canvas* c = it->canvas())
      c->remove(it);
  }
  gMade = std::move(kept);
}

void phigs_lower_structure(int strid) {
  std::set<const gfx::Item*> mine;
  gfx::Canvas* canvas = nullptr;
  for (auto& [nr, ref] : gMade)
    if (gfx::Item* it = ref.get(); it && nr == strid) mine.insert(it), canvas = canvas ? canvas : it->canvas();
  if (canvas) canvas->lowerIf([&](const gfx::Item& it) { return mine.count(&it) != 0; });
}

void PPOST(int, int, float) {}
void PUPAST(int) {}
void PRST(int, int) {}
void PCELST(int) {}
void PELS(int, int, int, int, const int*, int, const int*, int&, int&, int&) {}
void PSEP(int) {}
void PSEDM(int) {}
void PLB(int) {}
void PSDUS(int, int, int) {}
void PFLUSH(int) {}
void PMSG(int, const std::string&) {}
void PPREC(int, const int*, int, const float*, int, const int*, const std::string*, int, int&, int&, std::string*) {}
void PADS(int, const int*) {}
void PRES(int, const int*) {}
void PEVMM3(const float*, const float*, int, const float*, float, float, float, int&, float*) {}
void PEVOM3(float, float, float, float, float, float, float, float, float, int&, float*) {}
void PSVWR3(int, int, const float*, const float*, const float*, int, int, int) {}
void PSVWI(int index) { gViewIndex = index; }
void PSWKW3(int, const float*) {}
void PSWKV3(int, const float*) {}
void PSLMT3(const float*, int) {}
void PSMCV3(int, int, const float*) {}
void PINCH3(int, int, int, int, int, const float*, int, const std::string&) {}
void PINLC3(int, int, int, float, float, float, int, const float*, int, const std::string&) {}
void PINST3(int, int, int, const std::string&, int, const float*, int, const std::string&) {}
void PINST(int, int, int, const std::string&, int, const float*, int, const std::string&) {}
void PINVL3(int, int, float, int, const float*, int, const std::string&) {}
void PGTCH(int&, int&) {}
void PGTVL(float&) {}
void PRQLC3(int, int, int&, int&, float&, float&, float&) {}
void PRQPK(int, int, int, int&, int&, int*) {}
void PSCHM(int, int, int, int) {}
void PSLCM(int, int, int, int) {}
void PSSTM(int, int, int, int) {}
void PSVLM(int, int, int, int) {}
void PSPKFT(int, int, int, const int*, int, const int*) {}
void PSISM(int, int, int, int) {}
void PSMLC3(int, int, int&, float&, float&, float&) {}
void PSMST(int, int, int&, std::string&) {}
void PWAIT(float, int&, int&, int&) {}
void PSCHSP(float) {}
void PSCHUP(float, float) {}
void PSCHXP(float) {}
void PSIASF(int, int) {}
void PSIS(int) {}
void PSISI(int) {}
void PSMK(int) {}
void PSTXFN(int) {}
void PSTXPR(int) {}
void PQCF(int, int&, int&, int&, int&) {}
void PQDLC3(int, int, int, int&, int&, float*, int&, int*, float*, int&, std::string*) {}
void PQDSP3(int, int&, int&, float&, float&, float&, int&, int&, int&) {}
void PQPOST(int, int, int&, int&, int&, float&) {}
