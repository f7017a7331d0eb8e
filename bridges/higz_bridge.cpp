// HPLOT plots of the front ends' histograms (views of the one registry) on
// their own canvases and the HIGZ primitives in the current canvas.
#include <cmath>
#include <cstring>
#include <map>

#include "bridges/app_trace.hpp"
#include "bridges/window_state.hpp"
#include "bridges/higz_bridge.hpp"
#include "hbook/hbook.hpp"
#include "zebra/zebra.hpp"

namespace {
std::map<int, std::unique_ptr<gfx::HistBase>>& views() {
  static std::map<int, std::unique_ptr<gfx::HistBase>> m;
  return m;
}
// Views replaced by one of another dimension stay alive: plots may show them.
std::vector<std::unique_ptr<gfx::HistBase>>& retired() {
  static std::vector<std::unique_ptr<gfx::HistBase>> r;
  return r;
}
std::vector<std::unique_ptr<gfx::Curve>>& curves() {
  static std::vector<std::unique_ptr<gfx::Curve>> c;
  return c;
}
int stack_drawn = 0;
bool in_map(int id) { return hbook::bridge_booked(id); }
// A new histogram starts without curves; a new 1-D one also without log scales.
[[maybe_unused]] const bool kBookingHooked = [] {
  hbook::bridge_booking_hook() = [](hbook::Kind kind) {
    if (kind == hbook::Kind::H1) gLogx = gLogy = gLogz = 0;
    gNfuncs = 0;
  };
  return true;
}();
std::string rtrim(const std::string& s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The plot view of a registry histogram, refreshed from its contents.
gfx::HistBase* refresh(int id) {
  hbook::Hist* h = hbook::bridge_find(id);
  if (!h) return nullptr;
  auto& v = views()[id];
  std::string name = "h_" + std::to_string(id);
  if (h->kind == hbook::Kind::H2) {
    auto* h2 = dynamic_cast<gfx::Hist2*>(v.get());
    if (h2 && (h2->nx() != h->nx || h2->ny() != h->ny || h2->xaxis.low != h->xmin || h2->xaxis.high != h->xmax ||
               h2->yaxis.low != h->ymin || h2->yaxis.high != h->ymax))
      h2 = nullptr;
    if (!h2) retired().push_back(std::move(v)), v = std::make_unique<gfx::Hist2>(name, name, h->nx, h->xmin, h->xmax, h->ny, h->ymin, h->ymax), h2 = static_cast<gfx::Hist2*>(v.get());
    for (int i = 0; i <= h->nx + 1; ++i)
      for (int j = 0; j <= h->ny + 1; ++j) h2->setContent(i, j, h->c2(i, j));
  } else {
    auto* h1 = dynamic_cast<gfx::Hist1*>(v.get());
    if (h1 && (h1->nbins() != h->nx || h1->xaxis.low != h->xmin || h1->xaxis.high != h->xmax)) h1 = nullptr;
    if (!h1) retired().push_back(std::move(v)), v = std::make_unique<gfx::Hist1>(name, name, h->nx, h->xmin, h->xmax), h1 = static_cast<gfx::Hist1*>(v.get());
    for (int i = 0; i <= h->nx + 1; ++i) h1->setContent(i, h->c1(i));
  }
  if (h->has_max) v->maximum = h->vmax; else v->maximum.reset();
  if (h->has_min) v->minimum = h->vmin; else v->minimum.reset();
  return v.get();
}

gfx::Canvas& plot_canvas(const std::string& name, const std::string& title, gfx::Geometry g) {
  gfx::Canvas* c = gfx::canvases().find(name);
  if (c) {
    c->makeCurrent();
    c->clear();
    return *c;
  }
  gfx::Canvas& n = gfx::canvases().open(name, title, g);
  n.draw();
  return n;
}
}  // namespace

gfx::HistBase* bridge_hist(int id) { return refresh(id); }
gfx::Stack& bridge_stack() {
  static gfx::Stack s("Xtavo_Lego", "");
  return s;
}

// ------------------------------------------------------------------ HPLOT

namespace {
// HPLZON's layout: nx by ny zones filled row by row from the top left; the
// plots of one page share the canvas C_Xtavo_zones.
struct Zoning {
  int nx = 1, ny = 1, next = 1;
  bool fresh = true;  // the next plot starts a page
};
Zoning& zoning() {
  static Zoning z;
  return z;
}

// The zone of the next plot, made current on the zones canvas.
gfx::Canvas& zoned_canvas() {
  Zoning& z = zoning();
  const int n = z.nx * z.ny;
  if (z.next > n) z.next = 1, z.fresh = true;
  gfx::Canvas* c = gfx::canvases().find(kZonesCanvas);
  if (!c) {
    c = &gfx::canvases().open(kZonesCanvas, "Xtavo_zones", {gMainWWidth + 8, gCmdWHeight + 30, gCmdWWidth, gCmdWWidth + 24});
    c->draw();
  } else if (z.fresh) {
    c->clear();
  }
  z.fresh = false;
  c->makeCurrent();
  const int col = (z.next - 1) % z.nx, row = (z.next - 1) / z.nx;
  const double w = 1.0 / z.nx, h = 1.0 / z.ny;
  c->selectZone(c->addZone(col * w, 1 - (row + 1) * h, (col + 1) * w, 1 - row * h));
  ++z.next;
  return *c;
}
}  // namespace

void HPLZON(int nx, int ny, int first, const std::string& opt) {
  Zoning& z = zoning();
  z.nx = std::clamp(nx, 1, 10), z.ny = std::clamp(ny, 1, 10);
  z.next = std::clamp(first, 1, z.nx * z.ny);
  z.fresh = opt.find_first_of("Ss") == std::string::npos;
}

void HPLOT(int id, const std::string&, const std::string&, int) {
  gfx::App::instance().processEvents();
  gfx::Canvas* c = nullptr;
  if (zoning().nx * zoning().ny > 1) {
    c = &zoned_canvas();
  } else {
    std::string name = id == 1113 ? "C_Xtavo_dedx" : "C_" + std::to_string(id);
    c = &plot_canvas(name, name, {gMainWWidth + 8, gCmdWHeight + 30, gCmdWWidth, gCmdWWidth + 24});
    gCanvasDedx = gfx::CanvasRef(c);
  }
  gTextSize = 0.03;
  if (gLogx) c->setLogx(true);
  if (gLogy) c->setLogy(true);
  if (gLogz) c->setLogz(true);
  c->makeCurrent();
  if (gfx::HistBase* h = refresh(id)) c->add(std::make_unique<gfx::PlotItem>(h, ""));
  c->update();
  gfx::App::instance().processEvents();
}

void HPLEGO(int id, float, float) {
  gfx::HistBase* h = refresh(id);
  if (!h) return;
  std::string name = "c_" + std::to_string(id);
  gfx::Canvas& c = plot_canvas(name, name, {1150, 560, 500, 524});
  gCanvasLego = gfx::CanvasRef(&c);
  gTextSize = 0.03;
  gTextHalign = gTextValign = 1;
  c.makeCurrent();
  c.add(std::make_unique<gfx::PlotItem>(h, "LEGO"));
  c.update();
}

void HPLTAB(int id, int, const float*, const std::string& chopt) { HPLTAB_C(id, rtrim(chopt).c_str()); }

void HPLTAB_C(int id, const char* chopt) {
  gfx::HistBase* h = refresh(id);
  if (!h) {
    say("hpltab_c_ %d not existing", id);
    return;
  }
  if (h->dimension() != 2) {
    say("hpltab_c_ %d not 2 dim hist", id);
    return;
  }
  h->lineColor = h->fillColor = gCurrentColor;
  gfx::Stack& s = bridge_stack();
  if (stack_drawn > 0) stack_drawn = 0, s.clearList();
  s.add(static_cast<gfx::Hist2*>(h));
  std::string o(chopt);
  if (o.find('+') != std::string::npos) return;
  std::string opt = o.find("LEGO2") != std::string::npos ? "LEGO2" : o.find("LEGO1") != std::string::npos ? "LEGO1" : "LEGO";
  gfx::App::instance().processEvents();
  gfx::Canvas* c = gfx::canvases().find("C_Xtavo_Lego");
  if (c) {
    c->makeCurrent();
    c->clear();
    gLogx = gLogy = gLogz = 0;
  } else {
    c = &gfx::canvases().open("C_Xtavo_Lego", "Xtavo_Lego", {gMainWWidth + 8, gCmdWWidth + 175, gCmdWWidth, gCmdWWidth + 20});
    c->setRange(0, 0, gLegoWw, gLegoWh);
    c->draw();
  }
  gTextHalign = gTextValign = 1;
  gTextSize = 0.03;
  gCanvasLego = gfx::CanvasRef(c);
  c->makeCurrent();
  c->add(std::make_unique<gfx::PlotItem>(&s, opt));
  gfx::App::instance().processEvents();
  c->setTheta(30);
  c->setPhi(30);
  c->update();
  say("hpltab_c_ Draw stack %d ", int(s.size()));
  stack_drawn = 1;
}

namespace {
void curve(const float* x, const float* y, int n, bool axes, const char* who) {
  gfx::HistBase* h = in_map(gCurrentHist) ? refresh(gCurrentHist) : nullptr;
  if (!h) {
    say("%s , no histogram defined ", who);
    return;
  }
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) return;
  auto cv = std::make_unique<gfx::Curve>();
  for (int k = 0; k < n; ++k) cv->points.emplace_back(x[k], y[k]);
  cv->lineColor = shown_colour(gLineColor);
  cv->axes = h;
  c->add(std::make_unique<gfx::PlotItem>(cv.get(), axes ? "CA" : "C"));
  curves().push_back(std::move(cv));
}
}  // namespace

void HPLFUN(const float* x, const float* y, int n, const std::string&) {
  bool first = gNfuncs == 0;
  if (!in_map(gCurrentHist)) {
    say("hplfun , no histogram defined ");
    return;
  }
  curve(x, y, n, first, "hplfun");
  ++gNfuncs;
}

void HPLINE(const float* x, const float* y, int n, const std::string&) { curve(x, y, n, false, "hpline"); }

void HPLAX(const std::string& xtitle, const std::string& ytitle) {
  gfx::HistBase* h = in_map(gCurrentHist) ? refresh(gCurrentHist) : nullptr;
  if (!h) {
    say("hplax , no histogram defined ");
    return;
  }
  h->xaxis.title = rtrim(xtitle);
  h->yaxis.title = rtrim(ytitle);
}

void HPLOPT(const std::string& chopt, int n) {
  std::string t = chopt.substr(0, std::min<std::size_t>(chopt.size(), std::size_t(4 * std::max(n, 0))));
  HPLOPT_C(t.c_str());
}

void HPLOPT_C(const char* chopt) {
  std::string t(chopt);
  if (t.find("LOGX") != std::string::npos) gLogx = 1;
  if (t.find("LOGY") != std::string::npos) gLogy = 1;
  if (t.find("LOGZ") != std::string::npos) gLogz = 1;
}

void HPLGIV(float& x1, float& y1, float& x2, float& y2) {
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) {
    say("hplgiv_ gPad = NULL ");
    return;
  }
  c->makeCurrent();
  c->realSize(gHigzWw, gHigzWh);
  x1 = float(c->leftMargin() * gHigzWw);
  y1 = float(c->bottomMargin() * gHigzWh);
  x2 = float((1 - c->rightMargin()) * gHigzWw);
  y2 = float((1 - c->topMargin()) * gHigzWh);
  say("hplgiv_ %f %f ", gHigzWw, gHigzWh);
}

void HPLTIT(const std::string& title) { HPLTIT_C(rtrim(title).c_str()); }
void HPLTIT_C(const char* title) { gHplTitle = title; }

// ------------------------------------------------------------------- HIGZ

namespace {
void norm(float x, float y, double& sx, double& sy) {
  if (std::fabs(x) > 1 || std::fabs(y) > 1) gNormTrans = 1;
  sx = gNormTrans == 1 ? 1.0 / gHigzWw : 1.0;
  sy = gNormTrans == 1 ? 1.0 / gHigzWh : 1.0;
}
}  // namespace

void IPL(int n, const float* x, const float* y) {
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) {
    say("ipl_ gPad = NULL ");
    return;
  }
  if (n <= 0) return;
  double sx, sy;
  norm(x[0], y[0], sx, sy);
  std::vector<QPointF> pts;
  for (int k = 0; k < n; ++k) pts.emplace_back(x[k] * sx, y[k] * sy);
  gfx::LineAtt att;
  att.color = shown_colour(gLineColor);
  c->add(std::make_unique<gfx::Polyline2D>(std::move(pts), gfx::Coords::Ndc, att)).setZone(-1);
}

void IFA(int n, const float* x, const float* y) {
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) {
    say("ifa_ gPad = NULL ");
    return;
  }
  if (n <= 0) return;
  double sx, sy;
  norm(x[0], y[0], sx, sy);
  std::vector<QPointF> pts;
  for (int k = 0; k < n; ++k) {
    double u = c->x1() + x[k] * sx * (c->x2() - c->x1());
    double v = c->y1() + y[k] * sy * (c->y2() - c->y1());
    if (gLogx) u = std::pow(10.0, u);
    if (gLogy) v = std::pow(10.0, v);
    pts.emplace_back(u, v);
  }
  if (c == gCanvas3D.get() && gFillColor == 4) gFillColor = 66;
  gfx::FillAtt f;
  f.color = gFillColor;
  f.style = 1001;
  auto a = std::make_unique<gfx::FillArea2D>(std::move(pts), gfx::Coords::User, f);
  a->line.color = gFillColor;
  a->line.width = 2;
  c->add(std::move(a));
}

void ITX(float x, float y, const std::string& text) { ITX_C(x, y, rtrim(text).c_str()); }

void ITX_C(float x, float y, const char* text) {
  gfx::Canvas* c = gfx::canvases().current();
  if (!c) return;
  double sx, sy;
  norm(x, y, sx, sy);
  std::string t(text);
  double px, py;
  gfx::Coords coords = gfx::Coords::Ndc;
  if (c == gCanvasDedx.get()) {
    double u = ((x - 2) * 0.91 + 2) * sx, v = y * sy;
    px = std::pow(10.0, c->x1() + (c->x2() - c->x1()) * u);
    py = std::pow(10.0, c->y1() + (c->y2() - c->y1()) * v);
    coords = gfx::Coords::User;
  } else {
    px = x * sx, py = y * sy;
  }
  gfx::TextAtt att;
  att.size = gTextSize > 0.1 ? (c == gCanvasDZ.get() ? 0.015 : 0.03) : gTextSize;
  att.color = shown_colour(gTextColor);
  att.align = gTextHalign * 10 + gTextValign;
  att.font = gTextFontPrec;
  gfx::Text2D& item = c->add(std::make_unique<gfx::Text2D>(px, py, t, coords, att));
  if (gNormTrans == 1) item.setZone(-1);  // the window's cm, not a plot zone
  std::size_t cm = t.find("cm.");
  if (cm != std::string::npos && cm >= 2) {
    std::string num = t.substr(0, cm);
    char* end = nullptr;
    double v = std::strtod(num.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (end && end != num.c_str() && *end == '\0') {
      gScaleText = gfx::ItemRef<gfx::Text2D>(&item);
      gScale = float(v);
    }
  }
}

void ISELNT(int nt) { gNormTrans = nt; }
void ISCHH(float chh) { gTextSize = chh; }
void ISTXAL(int h, int v) {
  gTextHalign = (h < 1 || h > 3) ? 1 : h;
  gTextValign = (v < 1 || v > 3) ? 1 : v;
}
void ISTXCI(int ci) { gTextColor = ci; }
void ISTXFP(int font, int) {
  int f = std::abs(font) * 10 + 2;
  gTextFontPrec = f >= 123 ? 62 : f;
}
void ISPLCI(int ci) { gLineColor = ci; }
void ISFACI(int ci) { gFillColor = ci; }
void ISFAIS(int is) { gFillStyle = is; }
void ISFASI(int is) { gFillStyleIndex = is; }
void ISCR(int, int ci, float, float, float) { gCurrentColor = short(ci); }

void ICLRWK(int, int) {
  if (!gfx::canvases().find("C_Xtavo_DzDisp")) return;
  if (gfx::Canvas* c = gCanvasDZ.get()) c->clear(), c->makeCurrent();
  gTextFontPrec = 62;
}

void IUWK(int, int) {
  gfx::Canvas* c = gfx::canvases().find("C_Xtavo_DzDisp");
  if (c && c->isCurrent()) c->modified(), c->update();
}

void IDAWK(int) {
  if (gfx::Canvas* c = gfx::canvases().find(kZonesCanvas)) c->modified(), c->update();
  if (gfx::canvases().find("C_Xtavo_dedx"))
    if (gfx::Canvas* c = gCanvasDedx.get()) c->modified(), c->update();
  if (gfx::canvases().find("C_Xtavo_Lego"))
    if (gfx::Canvas* c = gCanvasLego.get()) c->modified(), c->update();
  gfx::App::instance().processEvents();
  gLogx = gLogy = gLogz = 0;
}

void IGQWK(int, const std::string& pname, float& rval) {
  HIATT.R(20) = 1.0f;
  HIATT.R(21) = 1.0f;
  std::string p = pname.substr(0, 4);
  if (p == "ACTI" || p == "OPEN") rval = 1.0f;
}

void IRQLC(int, int, int& istat, int& nt, float& px, float& py) {
  gfx::Canvas* c = gfx::canvases().find("C_Xtavo_DzDisp");
  istat = 0;
  px = 0.85f, py = 0.39f;
  if (c && c->isCurrent()) {
    c->modified();
    c->update();
    if (auto p = c->waitForPoint()) px = float(p->x()), py = float(p->y()), istat = 1;
  }
  nt = 0;
  QUEST.I(1) = 0;
  QUEST.R(11) = px;
  QUEST.R(12) = py;
  QUEST.R(20) = 0, QUEST.R(21) = 1, QUEST.R(22) = 0, QUEST.R(23) = 1;
  QUEST.R(30) = 0, QUEST.R(31) = 1, QUEST.R(32) = 0, QUEST.R(33) = 1;
}

void QHQLC(int k, int l, int& istat, int& nt, float& px, float& py) { IRQLC(k, l, istat, nt, px, py); }

void IOPWK(int, int, int) {}
void IACWK(int) {}
void ICLWK(int) {}
void IGMETA(int, int) {}
void IGRNG(float, float) {}
void IGSET(const std::string&, float) {}
void IPM(int, const float*, const float*) {}
void IRQST(int, int, int&, int&, std::string&) {}
void ISLN(int) {}
void ISLWSC(float) {}
void ISMK(int) {}
void ISPMCI(int) {}
void ISVP(int, float, float, float, float) {}
void ISWN(int, float, float, float, float) {}
void HPLNUL() {}
void HPLSET(const std::string&, float) {}
void HPLSIZ(float, float, const std::string&) {}
void HPLSOF(float, float, const std::string&, float, float, float, int) {}
int CSADDR(const std::string&) { return 0; }
void CSCOM(const std::string&) {}
void CSEXEC(const std::string&, int& ierr) { ierr = 0; }
void CSEXT(const std::string&) {}
void CSINIT(int) {}
int CSJCAL(int, int) { return 0; }
void CSJSUB(int, int) {}
void CSPAUS(const std::string&) {}
void CSSETL(int) {}

int shown_colour(int c) {
  static const int gold = gfx::colorIndex(QColor(190, 150, 0));
  if (c == 5) return gold;
  if (c == 0) return 14;
  return c;
}
