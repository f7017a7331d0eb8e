// The /MU/ME commands typed against the command tree, the raw-data dump,
// and the pictures as the plotting calls they make: zones, plots with their
// pane titles and contents, texts, the waits between pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "kuip/kuip.hpp"
#include "muon/me/meplot.hpp"
#include "muon/me/meprint.hpp"
#include "muon/me/tests/me_fixture.hpp"
#include "muon/me/tests/me_recorder.hpp"
#include "testing/commands.hpp"

namespace {

using metest::mera_words;
using metest::Recorder;
using metest::Strip;

// ---------------------------------------------------------------- raw data

class MeCommands : public metest::MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    kuip::tree().clear();
    MEGIKU();
    out.clear();
  }
  // Plane 2 of quadrant 1 (strips 40, 41) and plane 9 of quadrant 3 (strip
  // 50, marked to be ignored).
  static void two_regions() {
    mera(mera_words({{{2, 1, 40, 60}, {2, 1, 41, -30, 1}}, {{9, 3, 50, 99, 0, true}}}));
  }
};

TEST_F(MeCommands, MenuAndParameters) {
  const kuip::Node* menu = kuip::tree().find("/MU/ME");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->guidance, (std::vector<std::string>{"ME diagnostic print and graphics routines"}));
  std::vector<std::string> names;
  for (const kuip::Node* c : menu->children) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"MEMATC", "MEDIR", "MEPLOT", "MECLDB", "MEMONI", "METRPR", "MEUNPR",
                                             "MEUNRA", "MEMETA"}));
  const kuip::Node* trpr = kuip::tree().find("/MU/ME/METRPR");
  ASSERT_EQ(trpr->pars.size(), 5u);
  EXPECT_EQ(trpr->pars[4].name, "MAXS");
  EXPECT_EQ(trpr->pars[4].prompt, "Max. number of Segments to be printed    : 0=all");
  EXPECT_EQ(trpr->pars[4].def, "0");
  EXPECT_EQ(trpr->pars[4].low, "0");
  EXPECT_EQ(trpr->pars[4].high, "999");
  EXPECT_EQ(trpr->guidance, (std::vector<std::string>{"Prints parameters of ME muon segment"}));
  const kuip::Node* meta = kuip::tree().find("/MU/ME/MEMETA");
  ASSERT_EQ(meta->pars.size(), 1u);
  EXPECT_EQ(meta->pars[0].def, "GKS");
  EXPECT_EQ(meta->pars[0].values, (std::vector<std::string>{"GKS", "POST", "TEK"}));
}

// Typed lines reach the routines through MEKUGO with their arguments; a
// value above its limit is refused before any routine runs.
TEST_F(MeCommands, TypedCommandsDispatch) {
  two_regions();
  struct Case {
    const char* line;
    bool ran;
    const char* seen;  // a line the routine prints, or none
  } cases[] = {
      {"MEMONI 1 1", true, "  QUADRANT   1"},
      {"/MU/ME/MEUNRA 0 3", true, "  3   9  50   99    1  -27     1   2    0"},
      {"MEUNRA 1 0", true, "  1   2  40   60    0    1     2   1    0"},
      {"METRPR 0 3", true, nullptr},
      {"MEPLOT 3", false, nullptr},
      {"MEMONI 0 7", false, nullptr},
  };
  for (const Case& c : cases) {
    out.clear();
    const bool ran = xtavo_test::run_typed(c.line);
    if (c.ran) { EXPECT_TRUE(ran) << c.line; }
    if (c.seen) { EXPECT_TRUE(printed(c.seen)) << c.line << "\n" << out; }
    if (!c.ran) { EXPECT_EQ(count_lines("QUADRANT"), 0) << c.line; }
  }
  // MEUNRA with end 1 leaves out the +Z region, with quadrant 3 the other.
  out.clear();
  xtavo_test::run_typed("MEUNRA 1 0");
  EXPECT_FALSE(printed("  3   9  50"));
  // MEDIR is taken by its first five characters; another name does nothing.
  Recorder r;
  xtavo_test::run_command("MEDIRX", MEKUGO, {.ints = {0}});
  EXPECT_TRUE(printed(" *** No blocks of CTRK type ***")) << out;
  out.clear();
  xtavo_test::run_command("MEPLOX", MEKUGO, {.ints = {0, 0}});
  EXPECT_EQ(out, "");
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(MeCommands, RawDump) {
  two_regions();
  std::vector<int32_t> iq(4000), ipl(4000), ist(4000), iph(4000);
  int n = 0;
  MEUNRA(0, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 8u) << out;
  EXPECT_EQ(l[0].substr(0, 13), "  LINK DEBUG ");
  EXPECT_EQ(l[0].substr(43, 30), "        34         5         2");
  EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.end()),
            (std::vector<std::string>{"  NSTR          2", "  Q   P  ST   PH  TER  QID  PAPE  XY  DSP",
                                      "  1   2  40   60    0    1     2   1    0",
                                      "  1   2  41  -30    0    1     2   1    1", "  NSTR          1",
                                      "  Q   P  ST   PH  TER  QID  PAPE  XY  DSP",
                                      "  3   9  50   99    1  -27     1   2    0"}));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<int32_t>(iph.begin(), iph.begin() + 3), (std::vector<int32_t>{60, -30, 99}));
  EXPECT_EQ(std::vector<int32_t>(ist.begin(), ist.begin() + 3), (std::vector<int32_t>{40, 41, 50}));
  // Mode -1 prints nothing and keeps every strip; mode 2 only the +Z end.
  out.clear();
  MEUNRA(-1, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  EXPECT_EQ(out, "");
  EXPECT_EQ(n, 4);
  MEUNRA(-1, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  MEUNRA(2, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ipl[0], 9);
  // A record mixing planes stops the dump; missing banks are said.
  new_event();
  mera(mera_words({{{2, 1, 40, 60}, {3, 1, 41, 20}}}));
  out.clear();
  MEUNRA(0, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  EXPECT_EQ(count_lines("The Plane numbers are inconsistent. Check the raw data bank."), 1) << out;
  EXPECT_EQ(n, 2);
  new_event();
  out.clear();
  MEUNRA(0, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  EXPECT_EQ(count_lines("MEUNRA: LMERA LE. 0"), 1) << out;
  EXPECT_EQ(n, 1);
}

// More than 4000 strips: the last slot takes the later ones.
TEST_F(MeCommands, RawDumpKeepsFourThousandSlots) {
  std::vector<std::vector<Strip>> regions;
  for (int p = 1; p <= 16; ++p)
    for (int q = 1; q <= 6; ++q) {
      std::vector<Strip> r;
      for (int s = 1; s <= 45; ++s) r.push_back({p, q, s, s});
      regions.push_back(r);
    }
  mera(mera_words(regions));
  std::vector<int32_t> iq(4000), ipl(4000), ist(4000), iph(4000);
  int n = 0;
  MEUNRA(-1, 0, n, iq.data(), ipl.data(), ist.data(), iph.data());
  EXPECT_EQ(n, 4000);
  EXPECT_EQ(ipl[3999], 16);
  EXPECT_EQ(ist[3999], 45);
}

// Quadrant 2: at -Z the pairs (7, 5) with peaks 100 and 130 (window on 130),
// (4, 2) with peaks 100 and 110 (on 105), (8, 6) with one peak at 560 of a
// 576-strip plane, (3, 1) with only a negative pulse height; at +Z the pair
// (10, 12) centred on 495 and plane 13 with two equal peaks.
TEST_F(MeCommands, StripPicture) {
  mera(mera_words({{{7, 2, 90, 20}, {7, 2, 100, 50}, {7, 2, 131, 10}},
                   {{5, 2, 130, 40}},
                   {{4, 2, 100, 60}},
                   {{2, 2, 110, 60}},
                   {{8, 2, 560, 70}},
                   {{1, 2, 20, -15}},
                   {{10, 2, 490, 30}},
                   {{12, 2, 500, 30}},
                   {{13, 2, 200, 25}, {13, 2, 300, 25}}}));
  Recorder r;
  MEPLOT(0, 0);
  EXPECT_EQ(r.calls, metest::stored("meplot_quadrant2.txt"));
  for (int q : {1, 3, 4, 5, 6}) {
    EXPECT_EQ(count_lines(" >>> No data in Quadrant " + std::string(" ") + std::to_string(q) + "  at -Z End"), 1) << out;
    EXPECT_EQ(count_lines(" >>> No data in Quadrant " + std::string(" ") + std::to_string(q) + "  at +Z End"), 1);
  }
  EXPECT_EQ(count_lines(" >>> No data"), 10);
  // The histograms are gone after the picture.
  EXPECT_FALSE(hbook::exists(me::kPictureIds + 23));
  // One end of one quadrant: one picture.
  Recorder one;
  out.clear();
  MEPLOT(2, 2);
  EXPECT_EQ(one.plots().size(), 8u);
  EXPECT_EQ(one.plots()[0].substr(0, 33), "plot 26 'Plane 10' 51 461.5 512.5");
  EXPECT_EQ(out, "");
}

// The window of a plane pair at its edges: peaks 20 apart are averaged,
// 21 apart give the larger; a centre of 26 starts at strip 1, of 25 at 0;
// a centre of 488 on a 512-strip plane and of 552 on a 576-strip plane
// shows the plane's last 51 strips.
TEST_F(MeCommands, StripWindowEdges) {
  struct Case {
    int plane_a, strip_a, plane_b, strip_b;
    const char* plot;  // of plane_a
  } cases[] = {
      {7, 100, 5, 120, "plot 7 'Plane 7' 51 84.5 135.5"},   {7, 100, 5, 121, "plot 7 'Plane 7' 51 95.5 146.5"},
      {7, 26, 5, 26, "plot 7 'Plane 7' 51 0.5 51.5"},       {7, 25, 5, 25, "plot 7 'Plane 7' 51 -0.5 50.5"},
      {7, 488, 5, 488, "plot 7 'Plane 7' 51 461.5 512.5"},  {8, 552, 6, 552, "plot 8 'Plane 8' 51 525.5 576.5"},
      {8, 551, 6, 551, "plot 8 'Plane 8' 51 525.5 576.5"},
  };
  for (const Case& c : cases) {
    new_event();
    mera(mera_words({{{c.plane_a, 1, c.strip_a, 40}}, {{c.plane_b, 1, c.strip_b, 30}}}));
    Recorder r;
    MEPLOT(1, 1);
    std::string got;
    for (const std::string& p : r.plots())
      if (p.rfind(std::string("plot ") + std::to_string(c.plane_a) + " ", 0) == 0) got = p;
    EXPECT_EQ(got.substr(0, std::string(c.plot).size()), c.plot) << c.strip_a << " " << c.strip_b;
  }
}

TEST(MeAngles, PolarAndAzimuth) {
  struct Case {
    float p1[3], p2[3];
    float th1, ph1, th2, ph2;
  } cases[] = {
      {{0, 1, 1}, {0, 0, 0}, 0.7853982f, 1.5707964f, 0.7853982f, 1.5707964f},
      {{1, -1, 0}, {1, 1, 0}, 1.5707964f, 5.4977871f, 1.5707964f, 4.712389f},
      // A null vector leaves its polar angle, its azimuth is 0.
      {{0, 0, 0}, {0, 0, -2}, 9.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float th1 = 9, ph1 = 9, th2 = 9, ph2 = 9;
    METHPH(c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2], th1, ph1, th2, ph2);
    EXPECT_NEAR(th1, c.th1, 1e-6f);
    EXPECT_NEAR(ph1, c.ph1, 1e-6f);
    EXPECT_NEAR(th2, c.th2, 1e-6f);
    EXPECT_NEAR(ph2, c.ph2, 1e-6f);
  }
}

}  // namespace
