// Graphics layer: full redraw of a large event at 950 x 950 and picking per
// mouse move over it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "gfx/gfx.hpp"

namespace {

QApplication* app() {
  static int argc = 1;
  static char name[] = "bench_gfx";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return a;
}

// 2,000 polylines of 50 points and 500 filled blocks in the +-450 box.
gfx::Canvas& bigEvent() {
  static gfx::Canvas* c = [] {
    auto* cv = new gfx::Canvas("ZELM3D", "ZELM3D", {0, 0, 950, 974});
    cv->createView({-450, -450, -450}, {450, 450, 450});
    unsigned s = 1;
    auto u = [&s] {
      s = s * 1664525u + 1013904223u;
      return (s >> 8) / double(1 << 24);
    };
    for (int t = 0; t < 2000; ++t) {
      double phi = 2 * fortran::pi<double> * u(), tanl = 2 * u() - 1, rho = 100 + 2000 * u(), q = u() < 0.5 ? -1 : 1;
      std::vector<float> pts;
      pts.reserve(150);
      for (int k = 0; k < 50; ++k) {
        double l = 6.0 * k, a = q * l / rho;
        pts.insert(pts.end(), {float(rho * q * (std::sin(phi + a) - std::sin(phi))),
                               float(-rho * q * (std::cos(phi + a) - std::cos(phi))), float(l * tanl)});
      }
      gfx::LineAtt la;
      la.color = 2 + t % 8;
      cv->add(std::make_unique<gfx::Polyline3D>(std::move(pts), la));
    }
    for (int k = 0; k < 500; ++k) {
      double a = 2 * fortran::pi<double> * u(), z = 600 * u() - 300, r = 320;
      auto b = gfx::Block3D::box({r * std::cos(a) - 10, r * std::sin(a) - 10, z - 10},
                                 {r * std::cos(a) + 10, r * std::sin(a) + 10, z + 10 + 40 * u()}, 51 + k % 49);
      b->canvasFill = true;
      cv->add(std::move(b));
    }
    return cv;
  }();
  return *c;
}

void BM_RedrawLargeEvent(benchmark::State& st) {
  app();
  gfx::Canvas& c = bigEvent();
  QImage img(950, 950, QImage::Format_RGB32);
  double lon = 0;
  for (auto _ : st) {
    c.view()->rotateTo(-120 + lon, 60);  // a new angle each time: no cached projection
    lon += 0.5;
    QPainter p(&img);
    c.render(p, img.size());
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
  st.SetLabel("2000 polylines x 50 points, 500 filled blocks, 950x950");
}
BENCHMARK(BM_RedrawLargeEvent)->Unit(benchmark::kMillisecond);

void BM_PickPerMouseMove(benchmark::State& st) {
  app();
  gfx::Canvas& c = bigEvent();
  c.view()->rotateTo(-120, 60);
  int x = 100, y = 100;
  for (auto _ : st) {
    benchmark::DoNotOptimize(c.pick(x, y, QSize(950, 950)));
    x = (x + 37) % 950;
    y = (y + 53) % 950;
  }
}
BENCHMARK(BM_PickPerMouseMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
