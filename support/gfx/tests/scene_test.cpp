// The scene viewer: camera axes, projection, picking by click and hover, and
// rebuilding from the canvas while keeping the camera.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "gfx/gfx.hpp"

using namespace gfx;

namespace {
void expectVec(const Vec3& v, const Vec3& w) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], w[k], 1e-9) << k;
}
}  // namespace

TEST(SceneCamera, AxesPerCameraAndRotation) {
  struct Case {
    int type;
    double hrot;
    Vec3 right, up, eye;
  } cases[] = {
      {3, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {4, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {5, 0, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
      // Side view with thrust azimuth 0: a = -pi/2, the eye at azimuth 90 degrees.
      {5, -fortran::pi<double> / 2, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    Camera cam;
    cam.type = c.type;
    cam.hrot = c.hrot;
    Vec3 r, u, e;
    cam.axes(r, u, e);
    expectVec(r, c.right);
    expectVec(u, c.up);
    expectVec(e, c.eye);
  }
}

TEST(SceneViewer, ClickHoverAndRebuild) {
  Canvas& c = canvases().open("scene_test", "scene", {0, 0, 400, 424});
  c.createView({-450, -450, -450}, {450, 450, 450});
  auto& block = c.add(Block3D::box({-100, -100, -100}, {100, 100, 100}, 2));
  block.setTitle("block");
  SceneViewer* v = SceneViewer::of(c);
  EXPECT_EQ(SceneViewer::of(c), v);
  v->resize(400, 400);
  v->show();
  v->setCurrentCamera(3);
  double centre[3] = {0, 0, 0};
  v->setOrthoCamera(3, 1.0, 0, centre, 0, 0);
  EXPECT_EQ(v->meshCount(), 1u);
  QPointF p = v->project(0, 0, 0);
  EXPECT_NEAR(p.x(), 200, 1e-9);
  EXPECT_NEAR(p.y(), 200, 1e-9);
  QPointF q = v->project(kCameraHalfHeight, 0, 0);
  EXPECT_NEAR(q.x(), 400, 1e-9);
  std::vector<std::pair<const Item*, int>> clicks;
  std::vector<const Item*> hovers;
  v->clicked.connect([&](const Item* i, int b, int) { clicks.push_back({i, b}); });
  v->mouseOver.connect([&](const Item* i, int) { hovers.push_back(i); });
  QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseClick(v, Qt::RightButton, {}, QPoint(200, 200));
  QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0].first, &block);
  EXPECT_EQ(clicks[0].second, 1);
  EXPECT_EQ(clicks[1].second, 3);
  EXPECT_EQ(clicks[2].first, nullptr);
  QTest::mouseMove(v, QPoint(190, 200));
  QTest::mouseMove(v, QPoint(195, 200));
  QTest::mouseMove(v, QPoint(5, 5));
  ASSERT_EQ(hovers.size(), 2u);
  EXPECT_EQ(hovers[0], &block);
  EXPECT_EQ(hovers[1], nullptr);
  // The block is red where it projects, the background black.
  QImage img = v->image(QSize(400, 400));
  EXPECT_EQ(QColor(img.pixel(200, 200)).red(), 255);
  EXPECT_EQ(img.pixel(5, 5), QColor(0, 0, 0).rgb());
  // Updating the canvas rebuilds the scene; the camera is kept when asked.
  v->resetCamerasOnUpdate = false;
  v->camera(3).userRot = 0.5;
  c.add(Block3D::box({200, 200, 200}, {210, 210, 210}, 3));
  c.update();
  EXPECT_EQ(v->meshCount(), 2u);
  EXPECT_EQ(v->camera(3).userRot, 0.5);
  Ref<SceneViewer> ref(v);
  v->close();
  EXPECT_FALSE(ref);
  canvases().close(&c);
  QCoreApplication::processEvents();
}

// A line in the background's colour (colour 1 on the black background) is
// drawn in white; a red one keeps its colour.
TEST(SceneViewer, LinesInTheBackgroundColourAreDrawnInItsContrast) {
  Canvas& c = canvases().open("scene_contrast", "scene", {0, 0, 400, 424});
  c.createView({-450, -450, -450}, {450, 450, 450});
  const float h = float(kCameraHalfHeight) / 2;
  LineAtt black, red;
  black.color = 1, red.color = 2;
  c.add(std::make_unique<Polyline3D>(std::vector<float>{-h, 0, 0, h, 0, 0}, black));
  c.add(std::make_unique<Polyline3D>(std::vector<float>{0, -h, 0, 0, h, 0}, red));
  SceneViewer* v = SceneViewer::of(c);
  v->resize(400, 400);
  v->setCurrentCamera(3);
  double centre[3] = {0, 0, 0};
  v->setOrthoCamera(3, 1.0, 0, centre, 0, 0);
  ASSERT_EQ(v->backgroundColor(), 1);
  const QImage img = v->image(QSize(400, 400));
  EXPECT_EQ(img.pixel(150, 200), QColor(255, 255, 255).rgb()) << "the colour-1 outline";
  EXPECT_EQ(img.pixel(200, 150), color(2).rgb());
  EXPECT_EQ(img.pixel(5, 5), color(1).rgb());
  v->close();
  canvases().close(&c);
  QCoreApplication::processEvents();
}
