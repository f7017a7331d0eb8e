// Trapezoid blocks, TPol3D polylines and the 3-D stroke text.
#include <cmath>
#include <map>

#include "bridges/app_trace.hpp"
#include "bridges/block_printer.hpp"
#include "bridges/objects3d.hpp"

#include <QGuiApplication>
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"

namespace {

// Kind of an object: characters 5 to 8 of its name.
std::string kind_of(const std::string& name) { return name.size() >= 8 ? name.substr(4, 4) : ""; }

void print_identity(const char* lead, int str, int elm, const std::string& name, const std::string& title) {
  say("%s%d fElmId %d Name %s Title %s", lead, str, elm, name.c_str(), title.c_str());
}

std::vector<gfx::MenuItem> data_menu(std::function<void()> pd, std::function<void()> pt,
                                     std::function<void()> pdoc, gfx::Item* it) {
  using A = gfx::MenuItem::Arg;
  return {{"PrintData", A::None, [pd](const std::string&) { pd(); }},
          {"PrintDataTerse", A::None, [pt](const std::string&) { pt(); }},
          {"PrintDataDocumented", A::None, [pdoc](const std::string&) { pdoc(); }},
          {"SetName", A::Text, [it](const std::string& s) { it->setName(s); }},
          {"SetTitle", A::Text, [it](const std::string& s) { it->setTitle(s); }}};
}

}  // namespace

// ---------------------------------------------------------------- Trapezoid

Trapezoid::Trapezoid() = default;

Trapezoid::Trapezoid(const float* x, const float* y, const float* z, int colour, short transp) {
  for (int k = 0; k < 8; ++k) fX[k] = x[k], fY[k] = y[k], fZ[k] = z[k];
  line.color = colour;
  line.style = 1;
  line.width = 1;
  fillColour = colour;
  transparency = transp;
}

void Trapezoid::SetPoints(double* buff) const {
  if (!buff) return;
  for (int k = 0; k < 8; ++k) buff[3 * k] = fX[k], buff[3 * k + 1] = fY[k], buff[3 * k + 2] = fZ[k];
}

void Trapezoid::fill(gfx::Mesh& m) const {
  m.clear();
  m.identity = (status & kTemporary) ? nullptr : this;
  m.color = short(line.color);
  m.transparency = short(transparency);
  m.points.resize(24);
  SetPoints(m.points.data());
  int c = ((line.color % 8) - 1) * 4;
  if (c < 0) c = 0;
  static const int seg[12][3] = {{0, 0, 1}, {1, 1, 2}, {1, 2, 3}, {0, 3, 0}, {2, 4, 5}, {2, 5, 6},
                                 {3, 6, 7}, {3, 7, 4}, {0, 0, 4}, {2, 1, 5}, {1, 2, 6}, {3, 3, 7}};
  for (const auto& s : seg) m.segs.push_back({short(c + s[0]), s[1], s[2]});
  static const int pol[6][5] = {{0, 0, 9, 4, 8},  {1, 1, 10, 5, 9}, {0, 2, 11, 6, 10},
                                {1, 3, 8, 7, 11}, {2, 0, 3, 2, 1},  {3, 4, 5, 6, 7}};
  for (const auto& p : pol) m.polys.push_back({short(c + p[0]), {p[1], p[2], p[3], p[4]}});
}

int Trapezoid::distance(int px, int py, gfx::PaintContext& ctx) const {
  if (!ctx.hasView()) return gfx::kNoPick;
  static const int edge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  double best = gfx::kNoPick;
  QPointF p(px, py);
  for (const auto& e : edge) {
    QPointF a = ctx.worldToPixel(fX[e[0]], fY[e[0]], fZ[e[0]]);
    QPointF b = ctx.worldToPixel(fX[e[1]], fY[e[1]], fZ[e[1]]);
    best = std::min(best, gfx::segmentDistance(p, a, b));
  }
  int d = int(best);
  if (d <= 4) {
    ctx.cursor = gfx::Cursor::Cross;
    if (gfx::Item* r = fRefObject.get()) {
      ctx.selectOverride = r;
      return 0;
    }
  }
  return d;
}

void Trapezoid::PrintData() const {
  print_identity("PrintData: fStrNr ", fStrNr, fElmId, name(), title());
  gQGpbSwitch = 0;
  QGPBLK(kind_of(name()), fElmId);
}

void Trapezoid::PrintDataTerse() const {
  print_identity("PrintData terse: fStrNr ", fStrNr, fElmId, name(), title());
  QGPSUM(kind_of(name()), fElmId, 0, 0, 0);
}

void Trapezoid::PrintDataDocumented() const {
  print_identity("fStrNr ", fStrNr, fElmId, name(), title());
  print_dst_block(kind_of(name()), fElmId, true);
}

std::vector<gfx::MenuItem> Trapezoid::menu() {
  using A = gfx::MenuItem::Arg;
  auto m = data_menu([this] { PrintData(); }, [this] { PrintDataTerse(); }, [this] { PrintDataDocumented(); }, this);
  m.insert(m.begin() + 4, {"GetName", A::None, [this](const std::string&) { say("%s", name().c_str()); }});
  m.push_back({"GetTitle", A::None, [this](const std::string&) { say("%s", title().c_str()); }});
  m.push_back({"SetTransparency", A::Int, [this](const std::string& s) { SetTransparency(short(std::atoi(s.c_str()))); }});
  return m;
}

// ------------------------------------------------------------------- TPol3D

TPol3D::TPol3D(int n, const float* x, const float* y, const float* z) {
  std::vector<float> xyz;
  xyz.reserve(3 * std::max(n, 0));
  for (int k = 0; k < n; ++k) xyz.insert(xyz.end(), {x[k], y[k], z[k]});
  setPoints(std::move(xyz));
}

void TPol3D::PrintData() const {
  print_identity("PrintData: fStrNr ", fStrNr, fElmId, name(), title());
  gQGpbSwitch = 0;
  QGPBLK(kind_of(name()), fElmId);
}

void TPol3D::PrintDataTerse() const {
  print_identity("PrintData terse: fStrNr ", fStrNr, fElmId, name(), title());
  QGPSUM(kind_of(name()), fElmId, 0, 0, 0);
}

void TPol3D::PrintDataDocumented() const {
  print_identity("fStrNr ", fStrNr, fElmId, name(), title());
  print_dst_block(kind_of(name()), fElmId, true);
}

std::vector<gfx::MenuItem> TPol3D::menu() {
  return data_menu([this] { PrintData(); }, [this] { PrintDataTerse(); }, [this] { PrintDataDocumented(); }, this);
}

// --------------------------------------------------------------- stroke text

const StrokeGlyph* stroke_glyph(char c) {
  static const std::map<char, StrokeGlyph> font = [] {
    std::map<char, StrokeGlyph> f;
    const float U = -5;
    f['A'] = {{{0, 0}, {4, 11}, {7, 0}, {6, 3}, {1, 3}}};
    f['E'] = {{{7, 0}, {0, 0}, {0, 6}, {7, 6}, {0, 6}, {0, 11}, {7, 11}}};
    f['i'] = {{{0, 0}, {6, 0}, {3, 0}, {3, 8}, {1, 8}, {U, U}, {3, 10}, {3, 11}}};
    f['0'] = {{{0, 3}, {0, 8}, {1, 10}, {2, 11}, {5, 11}, {6, 10}, {7, 8}, {7, 3}, {6, 1}, {5, 0}, {2, 0},
               {1, 1}, {0, 3}, {U, U}, {3, 6}, {4, 6}, {4, 5}, {3, 5}, {3, 6}}};
    f['-'] = {{{1, 4}, {5, 4}}};
    f['.'] = {{{3, -1}, {4, -1}, {4, 0}, {3, 0}, {3, -1}}};
    f['+'] = {{{1, 4}, {7, 4}, {U, U}, {4, 0}, {4, 7}}};
    f['y'] = {{{1, 8}, {4, 0}, {7, 8}, {4, 0}, {3.5f, -1}, {2, -3}}};
    f['B'] = {{{0, 0}, {0, 11}, {5, 11}, {7, 9}, {7, 7}, {5, 6}, {0, 6}, {5, 6}, {7, 4}, {7, 2}, {5, 0}, {0, 0}}};
    f['C'] = {{{7, 9}, {5, 11}, {2, 11}, {1, 10}, {0, 9}, {0, 2}, {1, 1}, {2, 0}, {5, 0}, {7, 2}}};
    f['D'] = {{{0, 0}, {0, 11}, {4, 11}, {6, 10}, {7, 8}, {7, 3}, {6, 1}, {4, 0}, {0, 0}}};
    f['F'] = {{{0, 0}, {0, 11}, {7, 11}, {0, 11}, {0, 6}, {5, 6}}};
    f['G'] = {{{7, 9}, {5, 11}, {2, 11}, {1, 10}, {0, 9}, {0, 2}, {1, 1}, {2, 0}, {5, 0}, {7, 2}, {7, 5}, {4, 5}}};
    f['H'] = {{{0, 0}, {0, 11}, {0, 6}, {7, 6}, {7, 11}, {7, 6}, {7, 0}}};
    f['I'] = {{{1, 0}, {5, 0}, {3, 0}, {3, 11}, {1, 11}, {5, 11}}};
    f['J'] = {{{0, 2}, {2, 0}, {4, 0}, {6, 2}, {6, 11}, {3, 11}}};
    f['K'] = {{{0, 0}, {0, 11}, {U, U}, {7, 11}, {0, 4}, {7, 0}}};
    f['L'] = {{{0, 11}, {0, 0}, {7, 0}}};
    f['M'] = {{{0, 0}, {0, 11}, {3.5f, 5}, {7, 11}, {7, 0}}};
    f['N'] = {{{0, 0}, {0, 11}, {7, 0}, {7, 11}}};
    f['O'] = {{{2, 0}, {0, 2}, {0, 9}, {2, 11}, {5, 11}, {7, 9}, {7, 2}, {5, 0}, {2, 0}}};
    f['P'] = {{{0, 0}, {0, 11}, {5, 11}, {7, 9}, {7, 7}, {5, 5}, {0, 5}}};
    f['Q'] = {{{2, 0}, {0, 2}, {0, 9}, {2, 11}, {5, 11}, {7, 9}, {7, 2}, {5, 0}, {2, 0}, {U, U}, {4, 3}, {7, -1}}};
    f['R'] = {{{0, 0}, {0, 11}, {5, 11}, {7, 9}, {7, 7}, {5, 5}, {0, 5}, {U, U}, {4, 5}, {7, 0}}};
    f['S'] = {{{7, 9}, {6, 10}, {5, 11}, {2, 11}, {1, 10}, {0, 9}, {0, 7}, {2, 6}, {5, 6}, {7, 5}, {7, 2}, {6, 1},
               {5, 0}, {2, 0}, {0, 2}}};
    f['T'] = {{{0, 11}, {7, 11}, {3.5f, 11}, {3.5f, 0}}};
    f['U'] = {{{0, 11}, {0, 2}, {2, 0}, {5, 0}, {7, 2}, {7, 11}}};
    f['V'] = {{{0, 11}, {3.5f, 0}, {7, 11}}};
    f['W'] = {{{0, 11}, {2, 0}, {3.5f, 6}, {5, 0}, {7, 11}}};
    f['X'] = {{{0, 0}, {7, 11}, {U, U}, {0, 11}, {7, 0}}};
    f['Y'] = {{{0, 11}, {3.5f, 6}, {7, 11}, {U, U}, {3.5f, 6}, {3.5f, 0}}};
    f['Z'] = {{{0, 11}, {7, 11}, {0, 0}, {7, 0}}};
    f['1'] = {{{1, 9}, {3, 11}, {3, 0}, {U, U}, {1, 0}, {5, 0}}};
    f['2'] = {{{0, 9}, {1, 10}, {2, 11}, {5, 11}, {6, 10}, {7, 9}, {7, 7}, {0, 0}, {7, 0}}};
    f['3'] = {{{0, 10}, {1, 11}, {6, 11}, {7, 10}, {7, 7}, {6, 6}, {2, 6}, {U, U}, {6, 6}, {7, 5}, {7, 1}, {6, 0},
               {1, 0}, {0, 1}, {0, 2}}};
    f['4'] = {{{5, 0}, {5, 11}, {0, 4}, {0, 3}, {7, 3}}};
    f['5'] = {{{7, 11}, {0, 11}, {0, 6}, {5, 6}, {7, 4}, {7, 2}, {5, 0}, {1, 0}, {0, 1}}};
    f['6'] = {{{6, 11}, {3, 11}, {1, 9}, {0, 6}, {0, 2}, {2, 0}, {5, 0}, {7, 2}, {7, 4}, {5, 6}, {2, 6}, {0, 4},
               {0, 3}}};
    f['7'] = {{{0, 11}, {7, 11}, {2, 0}}};
    f['8'] = {{{2, 6}, {0, 8}, {0, 10}, {1, 11}, {6, 11}, {7, 10}, {7, 8}, {5, 6}, {2, 6}, {0, 4}, {0, 1}, {1, 0},
               {6, 0}, {7, 1}, {7, 4}, {5, 6}, {2, 6}}};
    f['9'] = {{{1, 0}, {4, 0}, {6, 2}, {7, 5}, {7, 9}, {5, 11}, {2, 11}, {0, 9}, {0, 7}, {2, 5}, {5, 5}, {7, 7},
               {7, 8}}};
    f['='] = {{{1, 3}, {6, 3}, {U, U}, {1, 6}, {6, 6}}};
    f[','] = {{{4, 0}, {4, -1}, {3, -3}}};
    f['/'] = {{{0, 0}, {7, 11}}};
    f['\\'] = {{{0, 11}, {7, 0}}};
    f['_'] = {{{0, -1}, {7, -1}}};
    f['('] = {{{5, 12}, {3, 10}, {2, 7}, {2, 4}, {3, 1}, {5, -1}}};
    f[')'] = {{{2, 12}, {4, 10}, {5, 7}, {5, 4}, {4, 1}, {2, -1}}};
    f['['] = {{{5, 12}, {2, 12}, {2, -1}, {5, -1}}};
    f[']'] = {{{2, 12}, {5, 12}, {5, -1}, {2, -1}}};
    f[':'] = {{{3, 1}, {4, 1}, {4, 2}, {3, 2}, {3, 1}, {U, U}, {3, 6}, {4, 6}, {4, 7}, {3, 7}, {3, 6}}};
    f[';'] = {{{3, 7}, {4, 7}, {4, 6}, {U, U}, {4, 1}, {3, -1}}};
    f['!'] = {{{3.5f, 11}, {3.5f, 3}, {U, U}, {3.5f, 1}, {3.5f, 0}}};
    f['?'] = {{{0, 9}, {1, 10}, {2, 11}, {5, 11}, {7, 9}, {7, 7}, {3.5f, 5}, {3.5f, 3}, {U, U}, {3.5f, 1}, {3.5f, 0}}};
    f['*'] = {{{3.5f, 2}, {3.5f, 10}, {U, U}, {0, 4}, {7, 8}, {U, U}, {0, 8}, {7, 4}, {U, U}, {0, 6}, {7, 6}, {U, U},
               {2, 3}, {5, 9}}};
    f['#'] = {{{2, 0}, {3, 11}, {U, U}, {5, 0}, {6, 11}, {U, U}, {0, 4}, {7, 4}, {U, U}, {0, 7}, {7, 7}}};
    f['$'] = {{{7, 9}, {5, 11}, {2, 11}, {0, 9}, {0, 7}, {2, 6}, {5, 6}, {7, 5}, {7, 2}, {5, 0}, {2, 0}, {0, 2},
               {U, U}, {3.5f, 13}, {3.5f, -2}}};
    f['@'] = {{{5, 4}, {4, 3}, {3, 3}, {2, 4}, {2, 6}, {3, 7}, {4, 7}, {5, 6}, {5, 3}, {6, 3}, {7, 4}, {7, 8},
               {6, 10}, {4, 11}, {2, 11}, {0, 9}, {0, 2}, {2, 0}, {5, 0}, {6, 0.5f}, {7, 1}}};
    f['a'] = {{{6, 8}, {6, 1}, {7, 0}, {U, U}, {6, 2}, {4, 0}, {2, 0}, {0, 2}, {0, 6}, {2, 8}, {4, 8}, {6, 6}}};
    f['b'] = {{{0, 11}, {0, 0}, {U, U}, {0, 2}, {2, 0}, {5, 0}, {7, 2}, {7, 6}, {5, 8}, {2, 8}}};
    f['c'] = {{{7, 7}, {5, 8}, {2, 8}, {0, 6}, {0, 2}, {2, 0}, {5, 0}, {7, 1}}};
    f['d'] = {{{7, 11}, {7, 0}, {U, U}, {7, 2}, {5, 0}, {2, 0}, {0, 2}, {0, 6}, {2, 8}, {5, 8}, {7, 6}}};
    f['e'] = {{{0, 4}, {7, 4}, {7, 6}, {5, 8}, {2, 8}, {0, 6}, {0, 2}, {2, 0}, {5, 0}, {7, 1}}};
    f['f'] = {{{6, 11}, {4, 11}, {3, 10}, {3, 0}, {U, U}, {1, 7}, {3, 7}, {5, 7}}};
    f['g'] = {{{7, 8}, {7, -1}, {6, -2}, {5, -3}, {2, -3}, {0, -2}, {U, U}, {7, 6}, {5, 8}, {2, 8}, {0, 6}, {0, 3},
               {2, 1}, {5, 1}, {7, 3}}};
    f['h'] = {{{0, 11}, {0, 0}, {U, U}, {0, 6}, {2, 8}, {5, 8}, {7, 6}, {7, 0}}};
    f['j'] = {{{1, -3}, {3, -3}, {4, -2}, {4, 8}, {U, U}, {4, 10}, {4, 11}}};
    f['k'] = {{{0, 11}, {0, 0}, {U, U}, {6, 8}, {0, 3}, {6, 0}}};
    f['l'] = {{{2, 11}, {3, 11}, {3, 0}, {2, 0}, {4, 0}}};
    f['m'] = {{{0, 0}, {0, 8}, {2, 8}, {3, 7}, {3, 0}, {3, 7}, {5, 8}, {6, 7}, {6, 0}}};
    f['n'] = {{{0, 0}, {0, 8}, {0, 6}, {2, 8}, {5, 8}, {7, 6}, {7, 0}}};
    f['o'] = {{{2, 0}, {0, 2}, {0, 6}, {2, 8}, {5, 8}, {7, 6}, {7, 2}, {5, 0}, {2, 0}}};
    f['p'] = {{{0, 8}, {0, -3}, {U, U}, {0, 6}, {2, 8}, {5, 8}, {7, 6}, {7, 2}, {5, 0}, {2, 0}}};
    f['q'] = {{{7, 8}, {7, -3}, {U, U}, {7, 6}, {5, 8}, {2, 8}, {0, 6}, {0, 2}, {2, 0}, {5, 0}}};
    f['r'] = {{{0, 0}, {0, 8}, {U, U}, {0, 5}, {3, 8}, {6, 8}}};
    f['s'] = {{{7, 7}, {5, 8}, {2, 8}, {0, 7}, {0, 5}, {2, 4}, {5, 4}, {7, 3}, {7, 1}, {5, 0}, {2, 0}, {0, 1}}};
    f['t'] = {{{3, 11}, {3, 1}, {4, 0}, {6, 0}, {7, 1}, {U, U}, {1, 8}, {6, 8}}};
    f['u'] = {{{0, 8}, {0, 2}, {2, 0}, {5, 0}, {7, 2}, {7, 8}}};
    f['v'] = {{{0, 8}, {3.5f, 0}, {7, 8}}};
    f['w'] = {{{0, 8}, {2, 0}, {3.5f, 5}, {5, 0}, {7, 8}}};
    f['x'] = {{{0, 0}, {7, 8}, {U, U}, {0, 8}, {7, 0}}};
    f['z'] = {{{0, 8}, {7, 8}, {0, 0}, {7, 0}}};
    return f;
  }();
  auto it = font.find(c);
  return it == font.end() ? nullptr : &it->second;
}

TPol3Dtext::TPol3Dtext(int /*n*/, TText3D* owner) : fText(owner) {
  if (owner) setTitle(owner->GetText());
}

std::string TPol3Dtext::GetText() const {
  std::string t = fText ? fText->GetText() : "";
  say("TPol3Dtext::GetText(): %s", t.c_str());
  return t;
}

void TPol3Dtext::SetText(const std::string& t) {
  say("TPol3Dtext::SetText(): %p", static_cast<void*>(fText));
  if (!fText) return;
  TText3D* owner = fText;
  owner->SetText(t);  // recomputes: this stroke is gone afterwards
  if (gfx::Canvas* c = gfx::canvases().current()) c->modified(), c->update();
}

std::vector<gfx::MenuItem> TPol3Dtext::menu() {
  using A = gfx::MenuItem::Arg;
  TText3D* o = fText;
  return {{"GetText", A::None, [this](const std::string&) { GetText(); }},
          {"SetText", A::Text, [o](const std::string& s) {
             if (o) {
               o->SetText(s);
               if (gfx::Canvas* c = gfx::canvases().current()) c->modified(), c->update();
             }
           }}};
}

TText3D::TText3D() { setName("TText3D"), setTitle("TText3D"); }

TText3D::TText3D(double x, double y, double z, double dx, double dy, double dz, const std::string& text)
    : fText(text), fX(x), fY(y), fZ(z), fDirX(dx), fDirY(dy), fDirZ(dz) {
  setName("TText3D");
  setTitle("TText3D");
}

void TText3D::Compute() {
  fListOfLetters.clear();
  double px = fX, py = fY, pz = fZ;
  double ux = 0, uy = 0, uz = 0, s = 0;
  double len = std::sqrt(fDirX * fDirX + fDirY * fDirY + fDirZ * fDirZ);
  bool directed = len > 0;
  if (directed) ux = fDirX / len, uy = fDirY / len, uz = fDirZ / len, s = std::sqrt(std::max(0.0, 1 - uz * uz));
  gfx::Canvas* c = gfx::canvases().current();
  gfx::View3D* v = c ? c->view() : nullptr;
  if (!v) {
    say("TText3D::Draw cant get TView");
    return;
  }
  double h = (v->rangeMax()[1] - v->rangeMin()[1]) * fSize;
  double a = h * 9 / 11;
  for (char ch : fText) {
    if (const StrokeGlyph* g = stroke_glyph(ch)) {
      auto start = [&] {
        auto st = std::make_unique<TPol3Dtext>(int(g->pts.size()), this);
        st->line.color = fColour;
        st->line.width = fWidth;
        return st;
      };
      auto cur = start();
      for (auto [gx, gy] : g->pts) {
        if (gx == -5 && gy == -5) {
          fListOfLetters.push_back(std::move(cur));
          cur = start();
          continue;
        }
        double q = gx * h / 11, r = gy * h / 11;
        if (directed)
          cur->addPoint(float(px + s * ux * q - uy * r), float(py + s * uy * q + ux * r), float(pz - uz * q));
        else
          cur->addPoint(float(px + q), float(py + r), float(pz));
      }
      if (cur->npoints() > 0) fListOfLetters.push_back(std::move(cur));
    }
    if (directed)
      px += a * ux, py += a * uy, pz += a * uz;
    else
      px += a;
  }
}

TText3D* TText3D::Draw(std::unique_ptr<TText3D> t) {
  t->Compute();
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) return nullptr;
  return &c->add(std::move(t));
}

void TText3D::Paint(gfx::PaintContext& ctx, const std::string& /*option*/) const {
  for (const auto& s : fListOfLetters) {
    s->line.color = fColour;
    s->line.width = fWidth;
    s->paint(ctx);
  }
}

int TText3D::DistancetoPrimitive(int px, int py, gfx::PaintContext& ctx) const {
  int best = 10000000;
  for (const auto& s : fListOfLetters) best = std::min(best, s->distance(px, py, ctx));
  return best;
}

void TText3D::ExecuteEvent(int event, int /*px*/, int /*py*/) {
  if (event == kButton1Down) say("TText3D:: %d %s", event, fText.c_str());
}

void TText3D::mouse(gfx::MouseEvent& ev) {
  if (ev.button == 1) {
    const int event = ev.type == gfx::MouseEvent::Press ? kButton1Down
                      : ev.type == gfx::MouseEvent::Move ? kButton1Motion
                      : ev.type == gfx::MouseEvent::Release ? kButton1Up : 0;
    if (event != 0) ExecuteEvent(event, ev.px, ev.py);
  }
  gfx::Item::mouse(ev);
}

void TText3D::repaint() {
  if (canvas()) canvas()->modified(), canvas()->update();
}

void TText3D::SetText(const std::string& t) {
  fText = t;
  Compute();
  repaint();
}
void TText3D::SetTextSize(float s) {
  fSize = s;
  Compute();
  repaint();
}
void TText3D::SetTextColor(short c) {
  fColour = c;
  repaint();
}
void TText3D::SetLineWidth(short w) {
  fWidth = w;
  repaint();
}

std::vector<gfx::MenuItem> TText3D::menu() {
  using A = gfx::MenuItem::Arg;
  return {{"SetLineWidth", A::Int, [this](const std::string& s) { SetLineWidth(short(std::atoi(s.c_str()))); }},
          {"SetText", A::Text, [this](const std::string& s) { SetText(s); }},
          {"SetTextColor", A::Int, [this](const std::string& s) { SetTextColor(short(std::atoi(s.c_str()))); }},
          {"SetTextSize", A::Real, [this](const std::string& s) { SetTextSize(float(std::atof(s.c_str()))); }}};
}

void AxisGlyph::paint(gfx::PaintContext& ctx) const {
  const gfx::View3D* v = ctx.canvas().view();
  QPainter* p = ctx.painter();
  if (!v || !p) return;
  const auto& r = v->right();
  const auto& u = v->up();
  auto uv = [&](const std::array<double, 3>& q) {
    return std::pair{q[0] * r[0] + q[1] * r[1] + q[2] * r[2], q[0] * u[0] + q[1] * u[1] + q[2] * u[2]};
  };
  // The extent over every point in every direction: the glyph keeps one size
  // as it turns.
  double extent = 0;
  for (const Line& l : lines)
    for (const auto& q : l.p) extent = std::max(extent, std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
  for (const Label& l : labels)
    extent = std::max(extent, std::sqrt(l.p[0] * l.p[0] + l.p[1] * l.p[1] + l.p[2] * l.p[2]));
  if (!(extent > 0) || !std::isfinite(extent)) return;
  const double half = side / 2, cx = x0 + half, cy = y0 + half;
  auto pixel = [&](const std::array<double, 3>& q) {
    const auto [a, b] = uv(q);
    return ctx.ndcToPixel(cx + a / extent * half, cy + b / extent * half);
  };
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  for (const Line& l : lines) {
    if (l.p.size() < 2) continue;
    QPolygonF poly;
    for (const auto& q : l.p) poly << pixel(q);
    p->setPen(QPen(gfx::color(l.colour), 1.5));
    p->drawPolyline(poly);
  }
  // Letters only where fonts can be had (an application is running).
  const double h = 0.018 * ctx.size().height();
  for (const Label& l : QGuiApplication::instance() ? labels : std::vector<Label>{}) {
    gfx::Markup m(l.text);
    gfx::drawText(*p, m, 62, h, pixel(l.p), 22, 0, gfx::color(l.colour));
  }
  p->restore();
}
