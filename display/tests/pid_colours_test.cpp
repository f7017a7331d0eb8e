// Track colours by particle type: with the switch on, each drawn track takes
// the colour of its largest identification word, and colour 0 when none
// exceeds 0.3.
#include <gtest/gtest.h>

#include "bridges/higz_bridge.hpp"

#include <cmath>
#include <vector>

#include "display/tests/display_fixture.hpp"

namespace {

using qhtest::put;
using PidColours = qhtest::Display;

TEST_F(PidColours, TracksColouredByTheirIdentificationWords) {
  struct Case {
    double we, wmu, wpi, wk, wp;
    int colour;
  };
  const Case cases[] = {
      {0.8, 0.1, 0.1, 0.1, 0.1, 6}, {0.1, 0.7, 0.1, 0.1, 0.1, 7}, {0.1, 0.1, 0.9, 0.1, 0.1, 4},
      {0.1, 0.2, 0.3, 0.5, 0.1, 3}, {0.1, 0.1, 0.1, 0.1, 0.6, 2}, {0.1, 0.2, 0.3, 0.3, 0.1, 0},
      {0.6, 0.2, 0.6, 0.1, 0.1, 6},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    const double phi0 = 0.4 * n, tl = 0.3, p = 3.0, pt = p / std::sqrt(1 + tl * tl);
    put("CTRK", n, {{"NHCJ", 100}},
        {{"PX", pt * std::cos(phi0)}, {"PY", pt * std::sin(phi0)}, {"PZ", pt * tl}, {"P", p}, {"KAPP", 0.002},
         {"PHI0", phi0}, {"D0", 0.1}, {"TLAM", tl}, {"Z0", 1.0}, {"CHIR", 5.0}, {"R1", 30.0}, {"R2", 150.0},
         {"WDE", c.we}, {"WDMU", c.wmu}, {"WDPI", c.wpi}, {"WDK", c.wk}, {"WDP", c.wp}});
  }
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    PDAS();
    gColorTracks = on;
    QGDREC(nullptr, 0);
    const auto tracks = qhtest::objects<TPol3D>("QG  CTRK");
    ASSERT_EQ(tracks.size(), std::size(cases));
    for (TPol3D* t : tracks) {
      const Case& c = cases[t->GetElmId() - 1];
      if (on) {
        EXPECT_EQ(t->line.color, shown_colour(c.colour)) << t->GetElmId();  // as the white canvas shows it
      } else {
        EXPECT_EQ(t->line.color, tracks[0]->line.color) << "one bundle colour for all";
      }
    }
  }
  gColorTracks = 0;
}

}  // namespace
