// The slot viewports of the 2-D mode, stored by the view representations
// as fractions of the page; the copies of the event in slots 2 and 3, their
// projections, clipping and pick identity.
#include <gtest/gtest.h>

#include "display/qh_options.hpp"
#include "display/qh_views.hpp"
#include "display_app/tavo_cmds.hpp"
#include "fortran/intrinsics.hpp"
#include "gfx/items.hpp"
#include "gfx/out.hpp"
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

namespace {

// The smaller slots: the event structures copied into their own projection,
// each copy answering a pick as the object it copies does.
class Copies : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhflags::flag()[81 + 54 + 22] = 4;  // QG RECO
    qhflags::flag()[54 + 22] = 1;
  }
  void TearDown() override {
    qhopts::odac() = {"XY  ", "XZ  ", "YZ  "};
    Display::TearDown();
  }
  // A straight track of 3 GeV/c along phi0, dip tl.
  static void track(int n, double phi0, double tl) {
    const double p = 3.0, pt = p / std::sqrt(1 + tl * tl);
    qhtest::put("CTRK", n, {{"NHCJ", 100}},
                {{"PX", pt * std::cos(phi0)}, {"PY", pt * std::sin(phi0)}, {"PZ", pt * tl}, {"P", p},
                 {"KAPP", 1e-9}, {"PHI0", phi0}, {"TLAM", tl}, {"R1", 30.0}, {"R2", 150.0}});
  }
  // The 2-D copies on the canvas made under a structure.
  static std::vector<gfx::Polyline2D*> copies(const char* structure) {
    std::vector<gfx::Polyline2D*> v;
    const int nr = QHSTGI(structure);
    for (gfx::Polyline2D* p : qhtest::objects<gfx::Polyline2D>())
      if (p->title().rfind("QG__CTRK_", 0) == 0 && nr > 0) v.push_back(p);
    return v;
  }
};

TEST_F(Copies, SlotsTwoAndThreeShowTheTracksInTheirViewsAndPickAsSlotOne) {
  ASSERT_NE(gRC, nullptr);
  track(1, 0.0, 0.0);  // along x, in the x-y plane
  track(2, fortran::pi<double> / 2, 1.0);  // along y, rising in z
  // A trigger-hit structure that is never copied.
  const int tr = QHSTNX("TR  HITS");
  ASSERT_GT(tr, 0);
  const float x[2] = {0, 100}, y[2] = {0, 0}, z[2] = {0, 0};
  PPL3(2, x, y, z);
  QHSTCL();
  QGDREC(nullptr, 0);
  ASSERT_EQ(qhtest::objects<TPol3D>("QG  CTRK").size(), 2u);
  QHWNDW(-900, 900, -900, 900, -900, 900);
  qhflags::odat()[qho::kMode] = 200;
  set_command("TWODIM", 3);
  argc[0] = "XY", argc[1] = "XZ", argc[2] = "YZ";
  QH2DIM();
  ASSERT_GT(QHSTGI("View 2  "), 0);
  ASSERT_GT(QHSTGI("View 3  "), 0);
  // One copy of each track per slot; nothing of the trigger hits.
  EXPECT_EQ(qhtwod::copies(2), 2);
  EXPECT_EQ(qhtwod::copies(3), 2);
  std::vector<gfx::Polyline2D*> all = copies("View 2  ");
  ASSERT_EQ(all.size(), 4u);
  for (gfx::Polyline2D* p : qhtest::objects<gfx::Polyline2D>()) EXPECT_EQ(p->title().find("TR__HITS"), std::string::npos);
  // Made in order: slot 2 (x-z: x up, z across) then slot 3 (y-z: y up,
  // z across), track 1 before track 2 in each.
  auto constant = [](const gfx::Polyline2D* p, bool x) {
    for (const QPointF& q : p->points())
      if (std::fabs((x ? q.x() : q.y()) - (x ? p->points()[0].x() : p->points()[0].y())) > 1e-3) return false;
    return true;
  };
  for (int k = 0; k < 4; ++k) EXPECT_EQ(all[k]->title().substr(0, 10), k % 2 ? "QG__CTRK_2" : "QG__CTRK_1") << k;
  EXPECT_TRUE(constant(all[0], true));    // along x: straight up
  EXPECT_FALSE(constant(all[0], false));
  EXPECT_TRUE(constant(all[1], false));   // along y, rising in z: across
  EXPECT_FALSE(constant(all[1], true));
  EXPECT_TRUE(constant(all[2], true) && constant(all[2], false));  // along x: a point
  EXPECT_FALSE(constant(all[3], true) || constant(all[3], false));  // y and z: a slope
  // The frames of slots 3 and 2, as drawn (slot 1, slot 3, then slot 2).
  std::vector<QRectF> frames;
  for (gfx::Polyline2D* p : qhtest::objects<gfx::Polyline2D>()) {
    if (!p->title().empty() || p->points().size() != 5) continue;
    double x1 = 1e9, x2 = -1e9, y1 = 1e9, y2 = -1e9;
    for (const QPointF& q : p->points())
      x1 = std::min(x1, q.x()), x2 = std::max(x2, q.x()), y1 = std::min(y1, q.y()), y2 = std::max(y2, q.y());
    frames.push_back(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
  }
  ASSERT_EQ(frames.size(), 3u);
  // Every track starts at the origin, the centre of its slot's window, and
  // stays inside the frame (the tracks are far shorter than the window).
  for (int k = 0; k < 4; ++k) {
    const QRectF& f = frames[k < 2 ? 2 : 1];
    SCOPED_TRACE(k);
    EXPECT_NEAR(all[k]->points().front().x(), f.center().x(), 1e-4);
    EXPECT_NEAR(all[k]->points().front().y(), f.center().y(), 1e-4);
    for (const QPointF& q : all[k]->points()) {
      EXPECT_GT(q.x(), f.left() + 1e-3);
      EXPECT_LT(q.x(), f.right() - 1e-3);
      EXPECT_GT(q.y(), f.top() + 1e-3);
      EXPECT_LT(q.y(), f.bottom() - 1e-3);
    }
  }
  // Track 1 goes up in slot 2 (x up), track 2 right (z across).
  EXPECT_GT(all[0]->points().back().y(), all[0]->points().front().y() + 0.01);
  EXPECT_GT(all[1]->points().back().x(), all[1]->points().front().x() + 0.01);
  gfx::Canvas* c = gCanvas3D.get();
  const QSize area = c->areaSize();
  // A click on a copy in slot 2 prints the block of the track it copies.
  gfx::Polyline2D* first = all[0];
  const QPointF mid = (first->points().front() + first->points().back()) / 2;
  gfx::Item* picked = c->pick(int(std::lround(mid.x() * area.width())),
                              int(std::lround((1 - mid.y()) * area.height())), area);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->title(), first->title());
  gfx::OutCapture trace;
  gRC->HandleClicked(picked, 1, 0);
  EXPECT_TRUE(trace.outContains("Print QG: CTRK " + first->title().substr(9, 1)));
  // Drawn again, the copies are replaced, not added.
  set_command("TWODIM", 3);
  argc[0] = "XY", argc[1] = "XZ", argc[2] = "YZ";
  QH2DIM();
  EXPECT_EQ(qhtwod::copies(2), 2);
  EXPECT_EQ(copies("View 2  ").size(), 4u);
  // The event drawing makes them itself in the 2-D mode.
  PDAS();
  QHSTIN();
  set_command("SHOW", 0);
  QHDRAW();
  EXPECT_GT(QHSTGI("View 2  "), 0);
  EXPECT_EQ(qhtwod::copies(2), 2);
  EXPECT_EQ(qhtwod::copies(3), 2);
}

// The end view and the end view zoomed by 1000: in the zoomed slot both
// tracks leave the window and end on the frame.
TEST_F(Copies, ZoomedEndViewClipsAtTheFrame) {
  track(1, 0.0, 0.0);
  track(2, fortran::pi<double> / 2, 1.0);
  QGDREC(nullptr, 0);
  QHWNDW(-900, 900, -900, 900, -900, 900);
  qhflags::odat()[qho::kMode] = 200;
  set_command("TWODIM", 3);
  argc[0] = "XY", argc[1] = "XY", argc[2] = "ZOOM";
  QH2DIM();
  std::vector<gfx::Polyline2D*> all = copies("View 2  ");
  ASSERT_EQ(all.size(), 4u);
  const double x2 = 179 / 180.0, y2 = 89 / 180.0;  // right and top of slot 3
  // Slot 2: track 1 to the right, track 2 up (its rise in z is not seen).
  EXPECT_NEAR(all[0]->points().back().y(), all[0]->points().front().y(), 1e-4);
  EXPECT_GT(all[0]->points().back().x(), all[0]->points().front().x() + 0.01);
  EXPECT_NEAR(all[1]->points().back().x(), all[1]->points().front().x(), 1e-4);
  EXPECT_GT(all[1]->points().back().y(), all[1]->points().front().y() + 0.01);
  // Slot 3, zoomed: from the centre to the right edge, and to the top edge.
  EXPECT_NEAR(all[2]->points().front().x(), (122 + 179) / 360.0, 1e-4);
  EXPECT_NEAR(all[2]->points().back().x(), x2, 1e-4);
  EXPECT_NEAR(all[3]->points().back().y(), y2, 1e-4);
}

}  // namespace
