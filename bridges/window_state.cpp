// The event canvas and its 3-D view.
#include "bridges/window_state.hpp"

void VIEW3D() {
  gfx::Canvas* c = gCanvas3D.get();
  if (!c) return;
  c->makeCurrent();
  gView3D = &c->createView({rx0, ry0, rz0}, {rx1, ry1, rz1});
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
