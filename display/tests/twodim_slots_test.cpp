// The slot viewports of the 2-D mode, stored by the view representations
// as fractions of the page.
#include <gtest/gtest.h>

#include "display/qh_views.hpp"
#include "display/tests/display_fixture.hpp"
#include "kuip/cmdargs.hpp"

namespace {

using Slots = qhtest::Display;

TEST_F(Slots, ViewportsOfTheThreeSlots) {
  auto& v = qhview::view();
  for (int w = qhview::kVpsl1; w < qhview::kVpsl3 + 6; ++w) v[w] = 0;
  set_command("TWODIM", 3);
  argc[0] = "XY", argc[1] = "ZOOM", argc[2] = "YZ";
  QH2DIM();
  const struct {
    int word;
    float x1, x2, y1, y2;
  } ports[3] = {{qhview::kVpsl1, 1, 121, 30, 150}, {qhview::kVpsl2, 122, 179, 91, 148},
                {qhview::kVpsl3, 122, 179, 32, 89}};
  for (const auto& s : ports) {
    SCOPED_TRACE(s.word);
    EXPECT_FLOAT_EQ(v[s.word], s.x1 / 180.0f);
    EXPECT_FLOAT_EQ(v[s.word + 1], s.x2 / 180.0f);
    EXPECT_FLOAT_EQ(v[s.word + 2], s.y1 / 180.0f);
    EXPECT_FLOAT_EQ(v[s.word + 3], s.y2 / 180.0f);
  }
  EXPECT_FLOAT_EQ(v[qhview::kVpsl1 + 1], 0.6722222f);
}

}  // namespace
