// The detector geometry kept as a layer of the event picture: the next
// event's picture, painted over the kept geometry, is the picture drawn
// afresh pixel for pixel; a view change or a zoom paints the geometry again,
// and any change of what the geometry draws (a flag, a drawing option, a
// structure drawn again by a command, the dead chambers of a new run) draws
// it again.
#include <gtest/gtest.h>

#include "bridges/objects3d.hpp"
#include "calorimetry/hadron/hc.hpp"

#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "display/qh_bundles.hpp"
#include "display/qh_det_layer.hpp"
#include "display/qh_det_services.hpp"
#include "display/tests/display_fixture.hpp"

namespace {

using qhtest::book;

const QSize kSize(400, 400);

class Layer : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhdet::reset_services();
    geometry_flags();
  }
  void TearDown() override {
    qhflags::flag().fill(0);
    qhlayer::reset();
    gThickenGeom = 1.0f;
    for (int w : {lk::kEC, lk::kEE}) RCLINK.I(w) = 0;
    barrel_hv_off(0);
    Display::TearDown();
  }

 public:
  // Every detector's geometry at its highest level, and end-cap hits.
  void geometry_flags() {
    auto& f = qhflags::flag();
    static const std::map<std::string, int> highest = {{"CV", 7}, {"CJ", 1}, {"CZ", 3}, {"PB", 1},
                                                       {"EB", 1}, {"EE", 2}, {"HB", 7}, {"HE", 7},
                                                       {"MB", 5}, {"ME", 5}, {"SI", 3}};
    const auto& codes = qhflags::codes();
    for (int d = 1; d <= qhflags::kDetectors; ++d) {
      const std::string det = codes[d - 1].substr(0, 2);
      if (auto it = highest.find(det); it != highest.end()) f[d] = it->second;
      if (det == "EE") f[27 + d] = 2;
    }
  }
  // The barrel HV map of the run's record: the first n channels off (0 V),
  // the others at 5000 V; the geometry marks the strips of dead chambers.
  static void barrel_hv_off(int n) {
    if (!hc::hv_filled()) HTHVFL();
    for (int i = 1; i <= 864; ++i) HBHV.I(hbhv::hv(i)) = i <= n ? 0 : 5000;
  }
  int flag_of(const char* det) {
    const auto& codes = qhflags::codes();
    for (int d = 1; d <= qhflags::kDetectors; ++d)
      if (codes[d - 1].substr(0, 2) == det) return d;
    return 0;
  }
  // A new event with n end-cap blocks hit.
  void event(int n) {
    xtavo_test::new_dst_event(420);
    RCLINK.I(lk::kEC) = book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1);
    RCLINK.I(lk::kEE) = book(RCLINK.I(lk::kEC), 5, "EE  ", 4, 1);
    const int l = book(RCLINK.I(lk::kEE), 2, "EENG", 0, 1 + 2 * n);
    Q(l + 1) = float(n);
    for (int k = 0; k < n; ++k)
      Q(l + 2 + 2 * k) = float((k % 2 ? 20000 : 10000) + 100 * (12 + k) + 6 + k), Q(l + 3 + 2 * k) = 0.5f + k;
  }
  // The picture drawn afresh, without the layer, on the same event and view.
  QImage fresh() {
    const double lon = gCanvas3D->view()->longitude(), lat = gCanvas3D->view()->latitude();
    const gfx::Vec3 lo = gCanvas3D->view()->rangeMin(), hi = gCanvas3D->view()->rangeMax();
    qhlayer::set_enabled(false);
    QHBAT();
    gCanvas3D->view()->setRange(lo, hi);
    gCanvas3D->view()->rotateTo(lon, lat);
    QImage img = gCanvas3D->image(kSize);
    names_fresh = names();
    qhlayer::set_enabled(true);
    return img;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& it : gCanvas3D->items()) v.push_back(it->kind() + " " + it->name() + " " + it->title());
    return v;
  }
  std::vector<std::string> names_fresh;
};

TEST_F(Layer, NextEventOverTheKeptGeometryIsThePictureDrawnAfresh) {
  event(3);
  QHBAT();
  EXPECT_EQ(qhlayer::stats().drawn, 1);
  // The canvas counts its layer's paints over the job.
  const unsigned paints = gCanvas3D->layerPaints();
  const QImage first = gCanvas3D->image(kSize);
  EXPECT_EQ(gCanvas3D->layerPaints(), paints + 1);
  ASSERT_GT(gCanvas3D->items().size(), 1000u) << "a busy geometry";
  // Next: other hits, the same geometry.
  event(7);
  QHBAT();
  EXPECT_EQ(qhlayer::stats().drawn, 1);
  EXPECT_EQ(qhlayer::stats().reused, 1);
  const std::vector<std::string> kept = names();
  const QImage next = gCanvas3D->image(kSize);
  EXPECT_EQ(gCanvas3D->layerPaints(), paints + 1) << "the geometry's image reused";
  EXPECT_NE(next, first) << "the hits changed";
  EXPECT_EQ(next, fresh());
  EXPECT_EQ(kept, names_fresh) << "the same objects in the same order";
}

TEST_F(Layer, ViewChangesZoomsAndGeometryChangesPaintOrDrawTheGeometryAgain) {
  barrel_hv_off(0);
  event(3);
  QHBAT();
  gCanvas3D->image(kSize);
  struct Step {
    const char* name;
    void (*change)(Layer&);
    unsigned paints;  // layer paints it costs
    int drawn;        // geometry passes drawn
  };
  const Step steps[] = {
      {"next event", [](Layer& t) { t.event(5), QHBAT(); }, 0, 0},
      {"rotation", [](Layer&) { gCanvas3D->view()->rotateTo(250, 20); }, 1, 0},
      {"zoom", [](Layer&) { gCanvas3D->view()->zoom(2); }, 1, 0},
      {"flag", [](Layer& t) { qhflags::flag()[t.flag_of("CV")] = 1, QHBAT(); }, 1, 1},
      {"drawing option", [](Layer&) { gThickenGeom = 2, QHBAT(); }, 1, 1},
      {"bundle colour",
       [](Layer&) {
         int type = 0, colour = 0, ierr = 0;
         float width = 0;
         QHQPLR("EBGeoLine", type, width, colour, ierr);
         QHSPLR("EBGeoLine", type, width, colour == 3 ? 4 : 3, ierr);
         QHBAT();
       },
       1, 1},
      {"next event again", [](Layer& t) { t.event(2), QHBAT(); }, 0, 0},
      {"a run with two barrel chambers off", [](Layer& t) { barrel_hv_off(2), t.event(4), QHBAT(); }, 1, 1},
      {"the same run's next event", [](Layer& t) { t.event(6), QHBAT(); }, 0, 0},
      {"a run with every chamber on", [](Layer& t) { barrel_hv_off(0), t.event(3), QHBAT(); }, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const QImage before = gCanvas3D->image(kSize);
    const unsigned paints = gCanvas3D->layerPaints();
    const int drawn = qhlayer::stats().drawn;
    s.change(*this);
    const QImage img = gCanvas3D->image(kSize);
    if (std::string(s.name).starts_with("a run")) {
      EXPECT_NE(img, before) << "the dead strips drawn or gone";
    }
    EXPECT_EQ(gCanvas3D->layerPaints(), paints + s.paints);
    EXPECT_EQ(qhlayer::stats().drawn, drawn + s.drawn);
    EXPECT_EQ(img, fresh());
    if (std::string(s.name) == "flag") {
      // The axes' letters are written again with the picture, in its glyph.
      int letters = 0;
      for (const auto& it : gCanvas3D->items())
        if (auto* g = dynamic_cast<const AxisGlyph*>(it.get())) letters += int(g->labels.size());
      EXPECT_EQ(letters, 3) << "the axes' letters drawn again with the geometry";
    }
    // Back to the layer for the next step, from a picture drawn with it.
    QHBAT();
    gCanvas3D->image(kSize);
  }
}

TEST_F(Layer, AStructureDrawnAgainByACommandLeavesNoStaleCopy) {
  event(3);
  QHBAT();
  event(4);
  QHBAT();
  ASSERT_EQ(qhlayer::stats().reused, 1);
  // A detector's geometry drawn again (as a command setting its flag does):
  // its kept objects go, the new ones take their place.
  auto count = [] {
    int n = 0;
    for (const auto& it : gCanvas3D->items()) n += it->name() == "CV__GEOM";
    return n;
  };
  const int cv = count();
  ASSERT_GT(cv, 0);
  QHCAL("CV", "GEOM");
  EXPECT_EQ(count(), cv);
  // The same flag on the next event: the geometry is drawn, not the kept
  // copy without the vertex chamber.
  event(2);
  QHBAT();
  EXPECT_EQ(qhlayer::stats().reused, 1);
  EXPECT_EQ(count(), cv);
  const QImage kept_picture = gCanvas3D->image(kSize);
  EXPECT_EQ(kept_picture, fresh());
}

TEST_F(Layer, TheUsersGeometryIsDrawnWithEveryEvent) {
  // A user routine that draws straight through the bridge.
  qhdispatch::set_routine("US", "GEOM", [](const int32_t*, int) {
    const float x[2] = {0, 300}, y[2] = {0, 300}, z[2] = {0, 0};
    PPL3(2, x, y, z);
  });
  qhflags::flag()[flag_of("US")] = 1;
  auto count = [] {
    int n = 0;
    for (const auto& it : gCanvas3D->items()) n += it->name() == "US__GEOM";
    return n;
  };
  event(3);
  QHBAT();
  EXPECT_EQ(count(), 1);
  event(4);
  QHBAT();
  EXPECT_EQ(qhlayer::stats().reused, 1);
  EXPECT_EQ(count(), 1);
  const QImage kept_picture = gCanvas3D->image(kSize);
  EXPECT_EQ(kept_picture, fresh());
  qhdispatch::set_routine("US", "GEOM", nullptr);
}

TEST_F(Layer, GeometryDrawnFromTheComparedPassIsThePictureDrawnAfresh) {
  // A geometry of a line, markers and a written label, placed by its flag,
  // in a colour of its own.
  qhdispatch::set_routine("CV", "GEOM", [](const int32_t* list, int) {
    const float f = float(list[0]);
    const float x[2] = {-200, 200}, y[2] = {30 * f, 30 * f}, z[2] = {0, 0};
    qhprim::attr("PSPLCI", {2 + f});
    // Marker and text attributes straight to the bridge, as bundles set them.
    PSPMCI(3 + list[0]), PSMKSC(1), PSTXCI(4 + list[0]);
    qhprim::pl3(2, x, y, z);
    qhprim::pm3(2, x, y, z);
    const float tdx[2] = {1, 0.0001f}, tdy[2] = {0.0001f, 1}, tdz[2] = {0.0001f, 0.0001f};
    qhprim::tx3(-150, -60 * f, 0, tdx, tdy, tdz, "GEO " + std::to_string(list[0]));
  });
  qhflags::flag().fill(0);
  qhflags::flag()[flag_of("CV")] = 1;
  event(3);
  QHBAT();
  event(4);
  QHBAT();
  ASSERT_EQ(qhlayer::stats().reused, 1);
  // The flag changed: the pass that found it is drawn from its kept shapes.
  qhflags::flag()[flag_of("CV")] = 2;
  QHBAT();
  EXPECT_EQ(qhlayer::stats().drawn, 2);
  int labels = 0;
  for (TText3D* t : qhtest::objects<TText3D>()) labels += t->kept();
  EXPECT_EQ(labels, 1);
  const QImage kept_picture = gCanvas3D->image(kSize);
  EXPECT_EQ(kept_picture, fresh());
  qhdispatch::set_routine("CV", "GEOM", nullptr);
}

}  // namespace
