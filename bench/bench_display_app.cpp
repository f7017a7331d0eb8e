// The display bridge on a large event: blocks and tracks through PPL3,
// painting the 3-D canvas, hover picking and the scene viewer's rebuild.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "bridges/window_state.hpp"
#include "display_app/app_start.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/objects3d.hpp"
#include "fortran/intrinsics.hpp"

namespace {

// The static lambda runs on the first call only, so every benchmark shares one canvas. The
// platform variable is set before the application object is made, because Qt reads it while
// constructing the application; offscreen needs no display.
gfx::Canvas& event_canvas() {
  static gfx::Canvas* c = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gfx::App::instance();
    gfx::Canvas& cv = gfx::canvases().open("bench3d", "bench3d", {0, 0, 950, 974});
    gCanvas3D = gfx::CanvasRef(&cv);
    cv.setRange(rx0, ry0, rx1, ry1);
    VIEW3D();
    gView3D->rotateTo(270, 0);
    return &cv;
  }();
  return *c;
}

// n calorimeter cells on a cylinder and n / 4 straight tracks; no DST
// blocks are looked up for these structures (kind GEOM / HITS).
void fill_event(int n) {
  PDAS();
  gStrnr = 0;
  float x[16], y[16], z[16];
  for (int k = 0; k < n; ++k) {
    // The angle goes once round the circle over n cells, while z steps by 15 from -150 (k = 0) to
    // 135 (k = 19) and then repeats.
    double phi = 2 * fortran::pi<double> * k / n, dz = (k % 20 - 10) * 15.0;
    float r = 250.0f;
    float c = float(std::cos(phi)), s = float(std::sin(phi));
    float I[4][3] = {{r * c, r * s, float(dz)}, {r * c - 5 * s, r * s + 5 * c, float(dz)},
                     {r * c - 5 * s, r * s + 5 * c, float(dz + 10)}, {r * c, r * s, float(dz + 10)}};
    float O[4][3];
    // The outer face scales x and y by 1.1 and keeps z, so the radius of 250 becomes 275.
    for (int j = 0; j < 4; ++j) O[j][0] = I[j][0] * 1.1f, O[j][1] = I[j][1] * 1.1f, O[j][2] = I[j][2];
    // One unbroken line through the 8 corners: 15 segments cover the 12 edges, with the three
    // edges I1-O1, I2-O2 and I3-O3 drawn twice to get back to the outer face.
    const float* seq[16] = {I[0], I[1], I[2], I[3], I[0], O[0], O[1], I[1], O[1], O[2], I[2], O[2], O[3], I[3], O[3], O[0]};
    for (int j = 0; j < 16; ++j) x[j] = seq[j][0], y[j] = seq[j][1], z[j] = seq[j][2];
    auto t = std::make_unique<Trapezoid>(x, y, z, 2 + k % 5, 0);
    event_canvas().add(std::move(t));
    if (k % 4 == 0) {
      // From the origin to radius 240, short of the cells at 250.
      float tx[2] = {0, float(240 * c)}, ty[2] = {0, float(240 * s)}, tz[2] = {0, float(dz)};
      PPL3(2, tx, ty, tz);
    }
  }
}

void BM_BuildEvent(benchmark::State& st) {
  // Opened here so that its one-time setup stays out of the timing.
  event_canvas();
  for (auto _ : st) fill_event(int(st.range(0)));
  // Items are cells; the tracks are not counted.
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_BuildEvent)->Arg(1000)->Arg(10000);

void BM_PaintEvent(benchmark::State& st) {
  fill_event(int(st.range(0)));
  QImage img(950, 950, QImage::Format_ARGB32);
  for (auto _ : st) {
    QPainter p(&img);
    event_canvas().render(p, img.size());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PaintEvent)->Arg(1000)->Arg(10000);

void BM_HoverPick(benchmark::State& st) {
  fill_event(int(st.range(0)));
  int k = 0;
  for (auto _ : st) {
    // x runs over 300 to 599 and y over 200 to 599, a path that repeats after 1200 picks.
    benchmark::DoNotOptimize(event_canvas().pick(300 + k % 300, 200 + k % 400, QSize(950, 950)));
    ++k;
  }
}
BENCHMARK(BM_HoverPick)->Arg(1000)->Arg(10000);

void BM_ViewerRebuild(benchmark::State& st) {
  fill_event(int(st.range(0)));
  gfx::SceneViewer* v = gfx::SceneViewer::of(event_canvas());
  for (auto _ : st) v->rebuild();
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_ViewerRebuild)->Arg(1000)->Arg(10000);

}  // namespace
