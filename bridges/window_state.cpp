// The event canvas and its 3-D view.
#include "bridges/window_state.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "bridges/higz_bridge.hpp"

void VIEW3D() {
  gfx::Canvas* c = gCanvas3D.get();
  if (!c) return;
  c->makeCurrent();
  gView3D = &c->createView({rx0, ry0, rz0}, {rx1, ry1, rz1});
  if (const double z = gZoom3D * gDisplayScale; z != 1.0 && z > 0) gView3D->zoom(z);
}

double header_units_per_cm() {
  gfx::Canvas* c = gCanvas3D.get();
  const gfx::View3D* v = c ? c->view() : nullptr;
  if (!v || v->fixed() || v->viewport() || c->x2() == c->x1() || gHigzWw <= 0) return 0;
  // One cm along the screen's right axis, in view units, then in canvas
  // fractions; the 2-D space maps 1800 units onto 20 HIGZ units of the
  // canvas width gHigzWw.
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  const auto& r = v->right();
  v->project(0, 0, 0, u0, v0);
  v->project(r[0], r[1], r[2], u1, v1);
  const double ndc_per_cm = std::hypot(u1 - u0, v1 - v0) / (c->x2() - c->x1());
  return ndc_per_cm * 90.0 * gHigzWw;
}

void open_canvas3d() {
  if (gCanvas3D) return;
  gfx::Canvas& c = gfx::canvases().open("ZELM3D", "ZELM3D", {0, 0, gMainWWidth, gMainWHeight});
  gCanvas3D = gfx::CanvasRef(&c);
  c.setRange(rx0, ry0, rx1, ry1);
  c.draw();
  c.setObjectTooltips(true);
  VIEW3D();
  c.modified();
  c.update();
  gfx::App::instance().processEvents();
}

double header_right_edge() {
  gfx::Canvas* c = gCanvas3D.get();
  if (!c) return 900;
  double w = 0, h = 0;
  c->realSize(w, h);
  return w > 0 ? std::min(900.0, 90.0 * w - 900.0) : 900.0;
}

double header_text_width(const std::string& text, float scale) {
  gfx::Canvas* c = gCanvas3D.get();
  // Fonts are measured only once the application is there.
  if (!c || gHigzWw <= 0 || !QGuiApplication::instance()) return 0;
  const QSize area = c->areaSize();
  if (area.width() <= 0) return 0;
  const double h = gfx::textPixelHeight(kPtxFont, kPtxHeight * scale, area);
  const QRectF box = gfx::layoutText(gfx::Markup(text), kPtxFont, h, QPointF(0, 0), 11).box;
  return box.width() / area.width() * 90.0 * gHigzWw;
}
