// The end-cap pictures drawn by the program's plotting: the zones of the
// plot window, a plot and its pane title in each, the heading on the whole
// window, the redraw command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/higz_bridge.hpp"
#include "display/qh_blocks.hpp"
#include "display/tests/display_fixture.hpp"
#include "gfx/gfx.hpp"
#include "muon/me/meplot.hpp"

namespace {

using qhtest::Display;
using qhtest::put;

TEST_F(Display, EndCapAnglePictureFillsFourteenZones) {
  put("CTRK", 1, {{"IECA", 1}}, {{"THEC", 1.02}, {"PHEC", 0.52}, {"THMU", 0.93}, {"PHMU", 0.62}});
  put("ECAL", 1, {}, {{"THET", 1.1}, {"PHI", 0.6}});
  MEMATC(1);
  EXPECT_EQ(QHMETC.substr(0, QHMETC.find_last_not_of(' ') + 1), "MEMATC");
  gfx::Canvas* c = gfx::canvases().find(kZonesCanvas);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->zoneCount(), 14);
  std::vector<int> plots;
  std::vector<std::pair<int, std::string>> texts;
  for (const auto& it : c->items()) {
    if (auto* p = dynamic_cast<const gfx::PlotItem*>(it.get()); p && p->mode() == gfx::PlotItem::Mode::Frame1D)
      plots.push_back(p->zone());
    if (auto* t = dynamic_cast<const gfx::Text2D*>(it.get())) texts.emplace_back(t->zone(), t->text());
  }
  EXPECT_EQ(plots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts[0], (std::pair<int, std::string>{0, "CTRK(at ECAL)  1    Theta= 1.020"}));
  EXPECT_EQ(texts[3], (std::pair<int, std::string>{3, "ECAL    Block  1    Phi  = 0.600"}));
  EXPECT_EQ(texts[4], (std::pair<int, std::string>{4, "PRES         ----  No Data  ----"}));
  EXPECT_EQ(texts[14], (std::pair<int, std::string>{-1, "THETA and PHI associated with Charged Track No  1"}));
}

}  // namespace
