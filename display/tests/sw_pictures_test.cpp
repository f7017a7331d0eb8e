// The luminometer's picture draws in world coordinates; the program maps
// them through the window and viewport it set to the NDC the bridge draws.
#include <gtest/gtest.h>

#include <vector>

#include "display/tests/display_fixture.hpp"
#include "forward/sw/swplot.hpp"
#include "gfx/gfx.hpp"

namespace {

using qhtest::Display;

TEST_F(Display, LuminometerWorldPointsLandInTheViewport) {
  gfx::Canvas& c = gfx::canvases().open("SwWorld", "SW", {0, 0, 600, 600});
  c.makeCurrent();
  const sw::Graphics& g = sw::graphics();
  float scale = 0, xoff = -1, yoff = -1;
  g.range(19, 19, scale, xoff, yoff);
  EXPECT_FLOAT_EQ(scale, 1.0f / 19);
  g.world(9, -1000, 1000, -1000, 1000);
  g.viewport(9, 0.5f / 19, 18.5f / 19, 0.5f / 19, 18.5f / 19);
  g.select(9);
  const float x[3] = {-1000, 0, 1000}, y[3] = {-1000, 500, 1000};
  g.polyline(3, x, y);
  g.select(1);
  std::vector<QPointF> pts;
  for (const auto& it : c.items())
    if (auto* p = dynamic_cast<const gfx::Polyline2D*>(it.get())) pts = p->points();
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_NEAR(pts[0].x(), 0.5 / 19, 1e-6);
  EXPECT_NEAR(pts[1].x(), 0.5, 1e-6);
  EXPECT_NEAR(pts[1].y(), 0.5 + 0.25 * 18 / 19, 1e-6);
  EXPECT_NEAR(pts[2].y(), 18.5 / 19, 1e-6);
  gfx::canvases().close(&c);
}

}  // namespace
