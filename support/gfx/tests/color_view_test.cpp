#include <gtest/gtest.h>

#include <cmath>

#include "fortran/intrinsics.hpp"
#include "gfx/canvas.hpp"
#include "gfx/color.hpp"
#include "gfx/items.hpp"
#include "gfx/view3d.hpp"

using namespace gfx;

TEST(Colors, FrameworkNumbering) {
  struct Case {
    int index;
    int r, g, b;
  } cases[] = {{0, 255, 255, 255}, {1, 0, 0, 0},       {2, 255, 0, 0},     {3, 0, 255, 0},
               {4, 0, 0, 255},     {5, 255, 255, 0},   {7, 0, 255, 255},   {8, 89, 212, 84},
               {416, 0, 255, 0},   {920, 204, 204, 204}, {12, 77, 77, 77}, {19, 242, 242, 242}};
  for (auto& c : cases) {
    QColor q = color(c.index);
    EXPECT_NEAR(q.red(), c.r, 1) << c.index;
    EXPECT_NEAR(q.green(), c.g, 1) << c.index;
    EXPECT_NEAR(q.blue(), c.b, 1) << c.index;
  }
  // the hue ramp: 66 is a light azure (0, 0.83, 1)
  QColor az = color(66);
  EXPECT_EQ(az.red(), 0);
  EXPECT_NEAR(az.greenF(), 0.827, 0.01);
  EXPECT_EQ(az.blue(), 255);
  // 51 is hue 274.4 (violet), 99 is hue 5.6 (red)
  EXPECT_GT(color(51).blue(), 200);
  EXPECT_EQ(color(99).red(), 255);
}

TEST(Colors, IndexRoundTripAndNames) {
  EXPECT_EQ(colorIndex(QColor(255, 0, 0)), 2);
  EXPECT_EQ(colorIndex(QColor(0, 255, 0)), 3);  // the lowest index with that colour, not 416
  EXPECT_EQ(indexOfPixel(pixelOf(66)), 66);
  int fresh = colorIndex(QColor(1, 2, 3));
  EXPECT_GE(fresh, 1000);
  EXPECT_EQ(colorIndex(QColor(1, 2, 3)), fresh);
  EXPECT_EQ(pixelOf(fresh), 0x010203u);
  EXPECT_EQ(namedColor("grey90")->rgb(), QColor(229, 229, 229).rgb());
  EXPECT_EQ(namedColor("LightSteelBlue1")->rgb(), QColor(202, 225, 255).rgb());
  EXPECT_EQ(namedColor("#FDFDFE")->rgb(), QColor(0xfd, 0xfd, 0xfe).rgb());
  EXPECT_FALSE(namedColor("nosuchcolour"));
  EXPECT_FALSE(namedColor("#12345"));
  EXPECT_TRUE(dashPattern(1).empty());
  EXPECT_EQ(dashPattern(4), (std::vector<double>{12, 16, 4, 16}));
  EXPECT_DOUBLE_EQ(opacity(0), 1.0);
  EXPECT_DOUBLE_EQ(opacity(50), 0.5);
}

static void expectVec(const Vec3& v, double x, double y, double z, const char* what) {
  EXPECT_NEAR(v[0], x, 1e-12) << what;
  EXPECT_NEAR(v[1], y, 1e-12) << what;
  EXPECT_NEAR(v[2], z, 1e-12) << what;
}

TEST(View3D, FixedViewsMapWorldAxesToScreen) {
  struct Case {
    const char* name;
    double lon, lat;
    Vec3 right, up;
  } cases[] = {
      {"xyview", 270, 0, {1, 0, 0}, {0, 1, 0}},
      {"yzview", 180, 90, {0, -1, 0}, {0, 0, 1}},
      {"xzview", 270, 90, {1, 0, 0}, {0, 0, 1}},
      // side view in the plane of a thrust axis at azimuth PTHR: longitude PTHR + 90
      {"side PTHR 0", 90, 90, {-1, 0, 0}, {0, 0, 1}},
      {"side PTHR 6.0", 6.0 * 180 / fortran::pi<double> + 90, 90,
       {-std::cos(6.0), -std::sin(6.0), 0}, {0, 0, 1}},  // screen x along the thrust axis
  };
  View3D v({-450, -450, -450}, {450, 450, 450});
  for (auto& c : cases) {
    v.sideOrientation();
    v.rotateTo(c.lon, c.lat);
    expectVec(v.right(), c.right[0], c.right[1], c.right[2], c.name);
    expectVec(v.up(), c.up[0], c.up[1], c.up[2], c.name);
  }
  // projection scale: the +-450 box has s = 779.4 per axis
  v.rotateTo(270, 0);
  double u, w;
  v.project(450, 0, 0, u, w);
  EXPECT_NEAR(u, 450 / (std::sqrt(3.0) / 2 * 900), 1e-12);
  EXPECT_NEAR(w, 0, 1e-12);
}

TEST(View3D, ZoomUnzoomAndDrag) {
  View3D v({-450, -450, -450}, {450, 450, 450});
  v.zoom(2);
  EXPECT_DOUBLE_EQ(v.rangeMin()[0], -225);
  EXPECT_DOUBLE_EQ(v.rangeMax()[2], 225);
  v.unzoom(2);
  EXPECT_DOUBLE_EQ(v.rangeMin()[1], -450);
  v.zoom(0.5);  // unzoom by 2
  EXPECT_DOUBLE_EQ(v.rangeMax()[1], 900);
  unsigned rev = v.revision();
  v.zoom(0);  // refused
  v.zoom(-1);
  EXPECT_EQ(v.revision(), rev);

  v.rotateTo(270, 0);
  v.drag(0.2, 0.1, 2.0, 2.0);  // user units over a -1..1 range
  EXPECT_NEAR(v.longitude(), 270 - 18, 1e-12);
  EXPECT_NEAR(v.latitude(), 4.5, 1e-12);
}

TEST(View3D, NewViewStartsFromCanvasAngles) {
  Canvas c("v", "v", {0, 0, 950, 974});
  c.setRange(-450, -450, 450, 450);
  View3D& v = c.createView({-450, -450, -450}, {450, 450, 450});
  EXPECT_DOUBLE_EQ(v.longitude(), -120);
  EXPECT_DOUBLE_EQ(v.latitude(), 60);
  EXPECT_EQ(c.x1(), -1);
  EXPECT_EQ(c.y2(), 1);
  v.rotateTo(270, 0);  // the next view starts where this one ends
  View3D& v2 = c.createView({-450, -450, -450}, {450, 450, 450});
  EXPECT_NE(&v2, nullptr);
  EXPECT_DOUBLE_EQ(c.view()->longitude(), 270);
  EXPECT_DOUBLE_EQ(c.view()->latitude(), 0);
}

TEST(View3D, ANewViewNeverReusesACachedProjection) {
  Canvas c("cache", "cache", {0, 0, 200, 224});
  c.createView({-450, -450, -450}, {450, 450, 450}).rotateTo(270, 0);
  LineAtt la;
  auto& l = c.add(std::make_unique<Polyline3D>(std::vector<float>{0, 0, 0, 400, 0, 0}, la));
  int before = l.distance(140, 100, *std::make_unique<PaintContext>(c, c.areaSize()));
  EXPECT_EQ(before, 0);  // +x runs to the right in xyview
  for (int k = 0; k < 3; ++k) {  // two new views in a row: the second may reuse the first's address
    c.createView({-450, -450, -450}, {450, 450, 450}).rotateTo(90, 0);
    c.createView({-450, -450, -450}, {450, 450, 450}).rotateTo(90, 0);  // +x now runs to the left
    PaintContext ctx(c, c.areaSize());
    EXPECT_GT(l.distance(140, 100, ctx), 20) << k;
    EXPECT_EQ(l.distance(60, 100, ctx), 0) << k;
  }
}
