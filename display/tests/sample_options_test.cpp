// Every display option on a sample DST: no option abandons the event or the
// next one, the jet chamber's outlines are drawn without its constants
// record, and a header rebuilt alone stays under the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/qh_det.hpp"
#include "display/qh_options.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_scale.hpp"
#include "display/qh_store.hpp"
#include "bridges/phigs_bridge.hpp"
#include "display/tests/display_fixture.hpp"
#include "framework/framework.hpp"
#include "gfx/canvas.hpp"
#include "testing/commands.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace {

using Args = xtavo_test::CommandArgs;

void option(const std::string& name, const Args& a) { xtavo_test::run_command(name, QHOSET, a); }

class SampleOptions : public qhtest::Display {
 protected:
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    samples::set_header({});
    Display::TearDown();
  }
  void first_event(const char* kind) {
    std::string msg;
    ASSERT_TRUE(samples::open_streams(qhtest::sample_card(kind), qhtest::card_stem(kind), msg)) << msg;
    qhflags::set_defaults();
    next();
    ASSERT_EQ(count_lines("*** Get input#       1"), 1) << out;
  }
  // Next as the session runs it: a fatal message ends at the recovery point.
  void next() {
    zebra::recovery_point([] { QHGEVT(); });
  }
  int fatal_lines() const { return count_lines("Fatal call to REPORT") + int(matching("- F ").size()); }
};

// Each detector and kind at each of its flags, as typed: the picture is
// redrawn every time, and the next event is read and drawn with all of them
// on. Nothing is abandoned, and the end status stays that of a clean job.
TEST_F(SampleOptions, NoOptionAbandonsAnEvent) {
  first_event("hadrons");
  const int abandoned = framework::abandoned_events();
  int options = 0;
  for (char kind : {'G', 'H', 'R'}) {
    const char* name = kind == 'G' ? "GEOM" : kind == 'H' ? "HITS" : "RECO";
    for (int d = 1; d <= qhflags::kDetectors; ++d) {
      const int top = qhflags::flag()[81 + qhflags::kind_base(kind) + d];
      const std::string code = qhflags::codes()[d - 1].substr(0, 2);
      for (int f = 1; f <= std::min(top, 5); ++f, ++options) {
        SCOPED_TRACE(std::string(name) + " " + code + " " + std::to_string(f));
        ASSERT_TRUE(zebra::recovery_point([&] { option(name, {{code}, {f, 0}}); })) << out;
      }
    }
  }
  EXPECT_GT(options, 40);
  next();
  next();
  EXPECT_EQ(count_lines("*** Get input#       3"), 1) << out;
  EXPECT_EQ(fatal_lines(), 0) << out;
  EXPECT_EQ(framework::abandoned_events(), abandoned);
}

// The jet chamber on a DST: the built-in description makes its 24 sector
// outlines (14-point polylines), and Next with the flag on draws them
// again; the presampler's geometry after it draws its 16 lines and two
// end circles.
TEST_F(SampleOptions, JetChamberAndPresamplerOnADst) {
  first_event("hadrons");
  std::vector<qhprim::Call> calls;
  qhprim::set_recorder(&calls);
  option("GEOM", {{"CJ"}, {1, 0}});
  auto outlines = [&] {
    return std::count_if(calls.begin(), calls.end(), [](const qhprim::Call& c) { return c.op == "PPL3" && c.points() == 14; });
  };
  EXPECT_EQ(outlines(), 24) << out;
  calls.clear();
  next();
  EXPECT_EQ(outlines(), 24);
  calls.clear();
  option("GEOM", {{"PB"}, {1, 0}});
  const auto lines = qhtest::ops(calls, "PPL3");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const qhprim::Call* c) { return c->points() == 361; }), 2);
  EXPECT_EQ(fatal_lines(), 0) << out;
}

// A header option rebuilds the header on its own: its page (the first
// object of the canvas) stays under the event's objects, which stay on the
// canvas, and the same holds after the settings are read back.
TEST_F(SampleOptions, HeaderOptionsKeepTheEventOnTop) {
  first_event("hadrons");
  // The header's objects are the first of the canvas, the event's tracks
  // after them.
  auto header_first = [&] {
    const std::vector<gfx::Item*> header = phigs_structure_items(QHSTGI("Header  "));
    const auto& items = gCanvas3D->items();
    std::size_t tracks = 0;
    for (const auto& it : items) tracks += it->name() == "QG__CTRK";
    EXPECT_GT(tracks, 10u);
    if (header.empty() || header.size() > items.size()) return false;
    for (std::size_t k = 0; k < header.size(); ++k)
      if (std::find(header.begin(), header.end(), items[k].get()) == header.end()) return false;
    return true;
  };
  ASSERT_TRUE(header_first());
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"LOGO", "OFF"}, {"LOGO", "ON"}, {"HEAD", "BIG"}, {"HEAD", "ON"}, {"STATUS", "OFF"}, {"FILE", "ON"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    option(c.name, {{c.value}});
    EXPECT_TRUE(header_first());
  }
}

// The energy legend with labels as wide as the canvas draws them: where the
// bars of the smaller energies crowd, the two end labels keep their places.
TEST_F(SampleOptions, EnergyLegendLabelsItsEnds) {
  first_event("hadrons");
  const QSize area = gCanvas3D->areaSize();
  gCanvas3D->setAreaSize(QSize(950, 950));
  std::vector<qhprim::Call> calls;
  qhprim::set_recorder(&calls);
  QHSTNX("Legend  ");
  QHSCAL();
  QHSTCL();
  QHSTDC("Legend  ");
  gCanvas3D->setAreaSize(area);
  std::vector<std::string> labels;
  for (const qhprim::Call* c : qhtest::ops(calls, "PTX"))
    if (c->text.find("cm.") == std::string::npos && c->text.find("Centre") == std::string::npos) labels.push_back(c->text);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels.front(), "50 GeV");
  EXPECT_EQ(labels.back(), " 5");
}

// The identification overlay: switched on, Next draws it again over the
// next event (its structure made after the picture's).
TEST_F(SampleOptions, IdentificationOverlayStaysOnForNext) {
  first_event("electrons");
  option("ELECTRON", {{"ON"}});
  ASSERT_EQ(QHLIDL.I(1), 1);
  next();
  EXPECT_GT(QHSTGI("Leptons "), QHSTGI("QG  CTRK"));
  option("ELECTRON", {{"OFF"}});
  next();
  EXPECT_EQ(QHSTGI("Leptons "), -1);
}

// The end-cap glass at flag 2: every block of each end cap stays on its
// side, beyond the barrel's end (|z| of 200 cm and more).
TEST_F(SampleOptions, EndCapBlocksStayInTheirEndCaps) {
  first_event("hadrons");
  std::vector<qhprim::Call> calls;
  qhprim::set_recorder(&calls);
  for (const int side : {-1, 1}) {
    const int32_t list[2] = {side < 0 ? 2 : 0, side < 0 ? 0 : 2};
    calls.clear();
    EEDGEO(list, 2);
    std::size_t points = 0;
    for (const qhprim::Call* c : qhtest::ops(calls, "PPL3"))
      for (int k = 0; k < c->points(); ++k, ++points) {
        const float z = c->v[size_t(3 * k + 2)];
        EXPECT_GE(side * z, 200.0f) << side;
        if (side * z < 200.0f) return;
      }
    EXPECT_GT(points, 1000u) << side;
  }
}

}  // namespace
