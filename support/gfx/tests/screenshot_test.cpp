// A large event picture rendered headless: a few hundred 3-D polylines,
// markers, filled blocks and text, checked by pixel probes.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>

#include "fortran/intrinsics.hpp"
#include "gfx/gfx.hpp"
#include "gfx/tests/probes.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

using namespace gfx;

namespace {

struct Scene {
  Polyline3D* probeTrack = nullptr;
  Block3D* probeBlock = nullptr;
  Vec3 probeMarker{420, -420, 0};
  Text2D* header = nullptr;
};

unsigned rng = 12345;
double uniform() {
  rng = rng * 1664525u + 1013904223u;
  return (rng >> 8) / double(1 << 24);
}

Scene buildEvent(Canvas& c) {
  rng = 12345;
  Scene s;
  c.createView({-450, -450, -450}, {450, 450, 450});  // from the canvas angles: (-120, 60)
  // detector outlines: two cylinders
  for (double r : {100.0, 200.0})
    for (double z : {-200.0, 200.0}) {
      std::vector<float> pts;
      for (int k = 0; k <= 60; ++k)
        pts.insert(pts.end(), {float(r * std::cos(k * fortran::pi<double> / 30)), float(r * std::sin(k * fortran::pi<double> / 30)), float(z)});
      LineAtt la;
      la.color = 15;
      c.add(std::make_unique<Polyline3D>(pts, la));
    }
  // tracks: helices from the origin
  const int colours[] = {2, 3, 4, 6, 7, 8, 9, 46};
  for (int t = 0; t < 300; ++t) {
    double phi = 2 * fortran::pi<double> * uniform(), tanl = 2 * uniform() - 1, rho = 150 + 800 * uniform();
    double q = uniform() < 0.5 ? -1 : 1;
    std::vector<float> pts;
    for (int k = 0; k < 30; ++k) {
      double s = 8.0 * k, a = q * s / rho;
      double x = rho * q * (std::sin(phi + a) - std::sin(phi));
      double y = -rho * q * (std::cos(phi + a) - std::cos(phi));
      pts.insert(pts.end(), {float(x), float(y), float(s * tanl)});
    }
    LineAtt la;
    la.color = colours[t % 8];
    auto& p = c.add(std::make_unique<Polyline3D>(pts, la));
    p.setName("track " + std::to_string(t + 1));
  }
  // hits
  std::vector<float> hits;
  for (int k = 0; k < 500; ++k) {
    double r = 100 + 100 * uniform(), a = 2 * fortran::pi<double> * uniform(), z = 400 * uniform() - 200;
    hits.insert(hits.end(), {float(r * std::cos(a)), float(r * std::sin(a)), float(z)});
  }
  c.add(std::make_unique<Markers3D>(hits, 1, 1, 1.0));
  c.add(std::make_unique<Markers3D>(
      std::vector<float>{float(s.probeMarker[0]), float(s.probeMarker[1]), float(s.probeMarker[2])}, 6, 1, 1.0));
  // calorimeter blocks on a ring, coloured by energy
  for (int k = 0; k < 48; ++k) {
    double a0 = k * 2 * fortran::pi<double> / 48, a1 = (k + 1) * 2 * fortran::pi<double> / 48, r0 = 260, r1 = 260 + 120 * uniform();
    std::array<Vec3, 8> cs;
    double zl = -60, zh = 60;
    cs[0] = {r0 * std::cos(a0), r0 * std::sin(a0), zl};
    cs[1] = {r1 * std::cos(a0), r1 * std::sin(a0), zl};
    cs[2] = {r1 * std::cos(a1), r1 * std::sin(a1), zl};
    cs[3] = {r0 * std::cos(a1), r0 * std::sin(a1), zl};
    for (int i = 0; i < 4; ++i) cs[i + 4] = {cs[i][0], cs[i][1], zh};
    auto b = std::make_unique<Block3D>(cs, 51 + (k * 7) % 49);
    b->line.color = 1;
    b->canvasFill = true;
    Block3D& ref = c.add(std::move(b));
    if (k == 47) s.probeBlock = &ref;  // the last one: nothing painted over it
  }
  // a straight red track on top
  LineAtt red;
  red.color = 2;
  red.width = 2;
  s.probeTrack = &c.add(std::make_unique<Polyline3D>(std::vector<float>{0, 0, 0, -150, -300, 0}, red));
  // header box and texts
  FillAtt fa;
  fa.color = 18;
  c.add(std::make_unique<FillArea2D>(std::vector<QPointF>{{0, 0.94}, {1, 0.94}, {1, 1}, {0, 1}}, Coords::Ndc, fa));
  TextAtt ta;
  ta.size = 0.025;
  ta.align = 12;
  s.header = &c.add(std::make_unique<Text2D>(0.01, 0.97, "Run 4711  Event 42   E_{vis} = 91.2 GeV   #theta_{thr} = 1.21",
                                              Coords::Ndc, ta));
  TextAtt sc;
  sc.size = 0.02;
  sc.align = 31;
  sc.color = 4;
  c.add(std::make_unique<Text2D>(0.98, 0.02, "100 cm.", Coords::Ndc, sc));
  return s;
}

void checkProbes(const QImage& img, Canvas& c, const Scene& s) {
  ASSERT_EQ(img.size(), QSize(950, 950));
  PaintContext ctx(c, img.size());
  QPointF mid = ctx.worldToPixel(-75, -150, 0);
  EXPECT_TRUE(probe::near(img, int(mid.x()), int(mid.y()), 1, color(2))) << "red track";
  // the block's centre shows its fill colour
  Mesh m;
  s.probeBlock->fill(m);
  double cx = 0, cy = 0, cz = 0;
  for (int i = 0; i < 8; ++i) cx += m.points[3 * i] / 8, cy += m.points[3 * i + 1] / 8, cz += m.points[3 * i + 2] / 8;
  QPointF bc = ctx.worldToPixel(cx, cy, cz);
  EXPECT_TRUE(probe::near(img, int(bc.x()), int(bc.y()), 2, color(s.probeBlock->fillColor))) << "block";
  QPointF mk = ctx.worldToPixel(s.probeMarker[0], s.probeMarker[1], s.probeMarker[2]);
  EXPECT_TRUE(probe::is(img, int(std::floor(mk.x())), int(std::floor(mk.y())), color(6))) << "marker";
  EXPECT_TRUE(probe::is(img, 5, 900, color(0))) << "background";
  EXPECT_TRUE(probe::is(img, 940, 20, color(18))) << "header box";
  QRectF tb = s.header->bounds(ctx);
  int dark = 0;
  for (int y = int(tb.top()); y <= int(tb.bottom()); ++y)
    for (int x = int(tb.left()); x <= int(tb.right()); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0) ++dark;
  EXPECT_GT(dark, 100) << "header text";
  EXPECT_GT(tb.width(), 300);
}

}  // namespace

TEST(Screenshot, LargeEventRendersHeadless) {
  Canvas c("ZELM3D", "ZELM3D", {0, 0, 950, 974});
  Scene s = buildEvent(c);
  EXPECT_EQ(c.size(), 4u + 300 + 2 + 48 + 1 + 3);
  xtavo_test::ScratchDir dir;
  std::string f = dir.path("screenshot.png");
  ASSERT_TRUE(saveAs(c, f));
  checkProbes(QImage(QString::fromStdString(f)), c, s);
  // the picking answers the track under the pointer
  PaintContext ctx(c, c.areaSize());
  QPointF mid = ctx.worldToPixel(-75, -150, 0);
  EXPECT_EQ(c.pick(int(mid.x()), int(mid.y())), s.probeTrack);
  if (std::getenv("XTAVO_UPDATE_ARTEFACTS"))
    saveAs(c, xtavo_paths::source_dir() + "/support/gfx/tests/artefacts/screenshot.png");
}

TEST(Screenshot, KeptArtefactPassesTheSameProbes) {
  QImage kept(QString::fromStdString(xtavo_paths::source_dir()) + "/support/gfx/tests/artefacts/screenshot.png");
  ASSERT_FALSE(kept.isNull()) << "artefact missing";
  Canvas c("ZELM3D", "ZELM3D", {0, 0, 950, 974});
  Scene s = buildEvent(c);
  checkProbes(kept.convertToFormat(QImage::Format_RGB32), c, s);
}
