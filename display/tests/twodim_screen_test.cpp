// The 2-D mode on the painted picture: slot 1 draws the event in its own
// viewport, clipped there, slots 2 and 3 their copies; leaving the mode
// gives the full picture back; the kept geometry's image follows the slot.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "display/qh_det_layer.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_options.hpp"
#include "display/qh_views.hpp"
#include "display/tests/display_fixture.hpp"
#include "fortran/intrinsics.hpp"
#include "gfx/color.hpp"
#include "gfx/items.hpp"
#include "testing/commands.hpp"

namespace {

const QSize kSize(360, 360);  // two pixels per 1/180 of the page

class Screen : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhdet::reset_services();
    qhflags::flag()[81 + 54 + 22] = 4;  // QG RECO
    qhflags::flag()[54 + 22] = 1;
  }
  void TearDown() override {
    qhopts::odac() = {"XY  ", "XZ  ", "YZ  "};
    qhflags::flag().fill(0);
    qhlayer::reset();
    qhdispatch::set_routine("CV", "GEOM", nullptr);
    Display::TearDown();
  }
  // A straight track of 3 GeV/c along phi0, dip tl.
  static void track(int n, double phi0, double tl) {
    const double p = 3.0, pt = p / std::sqrt(1 + tl * tl);
    qhtest::put("CTRK", n, {{"NHCJ", 100}},
                {{"PX", pt * std::cos(phi0)}, {"PY", pt * std::sin(phi0)}, {"PZ", pt * tl}, {"P", p},
                 {"KAPP", 1e-9}, {"PHI0", phi0}, {"TLAM", tl}, {"R1", 30.0}, {"R2", 150.0}});
  }
  static void twodim(const char* a, const char* b, const char* c) {
    xtavo_test::run_command("TWODIM", QH2DIM, {.texts = {a, b, c}});
  }
  static bool red(const QImage& img, int x, int y) {
    return (img.pixel(x, y) & 0xFFFFFF) == (gfx::color(2).rgb() & 0xFFFFFF);
  }
  // Red pixels inside a page rectangle given in 1/180 units (x1, x2, y1, y2).
  static int reds(const QImage& img, double x1, double x2, double y1, double y2) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const double u = (x + 0.5) / 2, v = 180 - (y + 0.5) / 2;
        if (u > x1 && u < x2 && v > y1 && v < y2) n += red(img, x, y);
      }
    return n;
  }
};

// TWODIM XY XZ YZ with the window zoomed by 10: the tracks of slot 1 run from
// its centre to its edges and stop there; the copies show in slots 2 and 3.
TEST_F(Screen, EachSlotShowsTheTracksAndSlotOneStaysInsideItsViewport) {
  track(1, 0.0, 0.0);       // along x
  track(2, fortran::pi<double> / 2, 1.0);  // along y, rising in z
  QGDREC(nullptr, 0);
  QHWNDW(-900, 900, -900, 900, -900, 900);
  auto& v = qhview::view();
  for (int k = 0; k < 4; ++k) v[qhview::kWinlim + k] /= 10;  // +-90 across slot 1
  for (TPol3D* p : qhtest::objects<TPol3D>("QG  CTRK")) p->line.color = 2;
  const QImage full = gCanvas3D->image(kSize);
  qhflags::odat()[qho::kMode] = 200;
  twodim("XY", "XZ", "YZ");
  const QImage img = gCanvas3D->image(kSize);
  for (const auto& it : gCanvas3D->items()) {
    auto* p = dynamic_cast<gfx::Polyline2D*>(it.get());
    if (p && p->title().empty()) {
      ASSERT_NE(p->line.color, 2) << "frames in another colour";
    }
  }
  // Slot 1 (x 1-121, y 30-150, centre 61, 90): track 1 to the right edge,
  // track 2 (y) to the top edge.
  EXPECT_GT(reds(img, 65, 120, 88, 92), 90);
  EXPECT_GT(reds(img, 59, 63, 94, 149), 90);
  // Slot 2 (x-z: x up) shows track 1 upright, slot 3 (y-z: y up, z across)
  // track 2 as a slope.
  EXPECT_GT(reds(img, 122, 179, 91, 148), 20);
  EXPECT_GT(reds(img, 122, 179, 32, 89), 20);
  // Nothing of slot 1 past its frame: not in the gap between slots 2 and 3
  // where track 1 would run on, not above slot 1 where track 2 would.
  EXPECT_EQ(reds(img, 121, 180, 89, 91), 0);
  EXPECT_EQ(reds(img, 40, 80, 150, 180), 0);
  EXPECT_EQ(reds(img, 0, 180, 0, 30), 0);
  int outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const double u = (x + 0.5) / 2, w = 180 - (y + 0.5) / 2;
      const bool in1 = u > 1 && u < 121 && w > 30 && w < 150, in23 = u > 122 && u < 179 && w > 32 && w < 148;
      if (!in1 && !in23) outside += red(img, x, y);
    }
  EXPECT_EQ(outside, 0);
  // A click on slot 1's track 1 picks it; where the unclipped track would
  // run, past the frame, nothing of slot 1.
  gfx::Canvas* c = gCanvas3D.get();
  gfx::Item* hit = c->pick(2 * 100, 2 * 90, kSize);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(dynamic_cast<TPol3D*>(hit), nullptr);
  EXPECT_EQ(hit->title().substr(0, 10), "QG__CTRK_1");
  gfx::Item* past = c->pick(2 * 150, 2 * 90, kSize);
  EXPECT_TRUE(past == nullptr || dynamic_cast<TPol3D*>(past) == nullptr);
  // Leaving the mode: the next picture is the full one again.
  qhflags::odat()[qho::kMode] = 300;
  PDAS();
  QHSTIN();
  QGDREC(nullptr, 0);
  for (TPol3D* p : qhtest::objects<TPol3D>("QG  CTRK")) p->line.color = 2;
  EXPECT_FALSE(c->view()->viewport().has_value());
  EXPECT_EQ(c->image(kSize), full);
}

// Slots 1 and 2 both the end view, slot 3 zoomed by 1000: slot 1 and slot 2
// put the same track on the same side of their centres.
TEST_F(Screen, TheSameViewInTwoSlotsIsTheSamePictureAtTwoSizes) {
  track(1, 0.0, 0.0);
  QGDREC(nullptr, 0);
  QHWNDW(-900, 900, -900, 900, -900, 900);
  auto& v = qhview::view();
  for (int k = 0; k < 4; ++k) v[qhview::kWinlim + k] /= 4;
  for (TPol3D* p : qhtest::objects<TPol3D>("QG  CTRK")) p->line.color = 2;
  qhflags::odat()[qho::kMode] = 200;
  twodim("XY", "XY", "ZOOM");
  const QImage img = gCanvas3D->image(kSize);
  // Track 1 from the origin to 150 cm of +-225: from 61 to 61 + 40 in
  // slot 1, 150.5 to 150.5 + 19 in slot 2, both on their centre lines.
  EXPECT_GT(reds(img, 64, 98, 89, 91), 60);
  EXPECT_EQ(reds(img, 2, 59, 60, 120), 0);
  EXPECT_EQ(reds(img, 104, 120, 60, 120), 0);
  EXPECT_GT(reds(img, 152, 168, 118.5, 120.5), 25);
  EXPECT_EQ(reds(img, 123, 149, 92, 147), 0);
  EXPECT_EQ(reds(img, 172, 179, 92, 147), 0);
}

// Markers and stroke texts have no structure number of their own: they are
// copied with the structure they were drawn in, and the trigger hits never.
TEST_F(Screen, MarkersAndTextsAreCopiedWithTheirStructure) {
  QHWNDW(-900, 900, -900, 900, -900, 900);
  const float tdx[2] = {1, 0.0001f}, tdy[2] = {0.0001f, 1}, tdz[2] = {0.0001f, 0.0001f};
  for (const char* name : {"MC  RECO", "TR  HITS"}) {
    ASSERT_GT(QHSTNX(name), 0);
    const bool mc = name[0] == 'M';
    const float x[1] = {mc ? 300.0f : -300.0f}, y[1] = {0}, z[1] = {0};
    PSPMCI(mc ? 6 : 7), PSMKSC(1), PSTXCI(4);
    PPM3(1, x, y, z);
    PTX3(0, -300, 0, tdx, tdy, tdz, name[0] == 'M' ? "AB" : "TR");
    QHSTCL();
  }
  qhflags::odat()[qho::kMode] = 200;
  twodim("XY", "XZ", "YZ");
  const QSize area = gCanvas3D->areaSize();  // dots are pixels of the window
  const QImage img = gCanvas3D->image(area);
  // x = 300 of +-900: a third of the way from each slot's centre; in the
  // y-z view it is along the depth, at the centre.
  auto magenta = [&](double u, double v) {
    const QColor m = gfx::color(6);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int px = int(u / 180 * area.width()) + dx, py = int((180 - v) / 180 * area.height()) + dy;
        if ((img.pixel(px, py) & 0xFFFFFF) == (m.rgb() & 0xFFFFFF)) return true;
      }
    return false;
  };
  EXPECT_TRUE(magenta(61 + 20, 90)) << "slot 1";
  EXPECT_TRUE(magenta(150.5, 119.5 + 9.5)) << "slot 2, x up";
  EXPECT_TRUE(magenta(150.5, 60.5)) << "slot 3, x along the depth";
  int texts = 0, trigger = 0;
  for (gfx::Polyline2D* p : qhtest::objects<gfx::Polyline2D>()) {
    texts += p->title() == "TText3D" && p->line.color == 4;
    trigger += p->line.color == 7;
  }
  EXPECT_GE(texts, 2 * 2) << "both letters in both slots";
  EXPECT_EQ(trigger, 0);
  EXPECT_EQ(qhtwod::copies(2), qhtwod::copies(3));
}

// The kept geometry in the 2-D mode: painted from its image, the picture is
// the one drawn without the layer; entering and leaving repaint the image.
TEST_F(Screen, KeptGeometryInTheSlotIsThePictureDrawnWithoutIt) {
  qhdispatch::set_routine("CV", "GEOM", [](const int32_t*, int) {
    const float x[5] = {-300, 300, 300, -300, -300}, y[5] = {-300, -300, 300, 300, -300}, z[5] = {0, 0, 0, 0, 0};
    qhprim::attr("PSPLCI", {3});
    qhprim::pl3(5, x, y, z);
  });
  const auto& codes = qhflags::codes();
  for (int d = 1; d <= qhflags::kDetectors; ++d)
    if (codes[d - 1].substr(0, 2) == "CV") qhflags::flag()[d] = 1;
  track(1, 0.3, 0.2);
  QHWNDW(-900, 900, -900, 900, -900, 900);
  qhflags::odat()[qho::kMode] = 200;
  gfx::Canvas* c = gCanvas3D.get();
  auto picture = [&] {
    QHBAT();
    return c->image(kSize);
  };
  auto fresh = [&] {
    qhlayer::set_enabled(false);
    QImage img = picture();
    qhlayer::set_enabled(true);
    return img;
  };
  picture();
  const unsigned paints = c->layerPaints();
  const QImage kept = picture();
  EXPECT_EQ(qhlayer::stats().reused, 1);
  EXPECT_EQ(c->layerPaints(), paints) << "the slot's image reused";
  ASSERT_TRUE(c->view()->viewport().has_value());
  const QImage plain = fresh();
  EXPECT_EQ(kept, plain);
  int green = 0;
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width() * 2 / 3; ++x) green += (kept.pixel(x, y) & 0xFFFFFF) == (gfx::color(3).rgb() & 0xFFFFFF);
  EXPECT_GT(green, 100) << "the geometry drawn in slot 1";
  // Out of the mode: the full picture, its image painted again.
  qhflags::odat()[qho::kMode] = 300;
  picture();
  const unsigned before = c->layerPaints();
  const QImage out = picture();
  EXPECT_EQ(c->layerPaints(), before);
  EXPECT_NE(out, kept);
  EXPECT_EQ(out, fresh());
}

}  // namespace
