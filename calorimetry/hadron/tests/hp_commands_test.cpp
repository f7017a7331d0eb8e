// The pole-tip commands: the card commands, the steps on the current event
// and the prints, typed against the command tree.
#include <gtest/gtest.h>

#include "calorimetry/hadron/tests/hp_fixture.hpp"
#include "testing/commands.hpp"

namespace {

using xtavo_test::run_typed;

class HpCommands : public xtavo_test::HpJobTest {
 protected:
  void SetUp() override {
    HpJobTest::SetUp();
    HPIKU();
  }
  // The event of the default chain: a 9 GeV tower behind a road of strips.
  static void road_event() {
    fresh_event(1005);
    std::vector<int32_t> road;
    for (int layer = 1; layer <= 10; ++layer) road.push_back(strip(16 * (layer - 1) * 32 + 31, 1));
    hpra({tower(0, 1, 11, 900)}, road);
  }
  static int strip_clusters() {
    const int cl = hp::hpcl();
    if (cl == 0) return -1;
    int n = 0;
    for (int l : zebra::bank::chain(zebra::bank::link(cl, 2))) n += l != 0;
    return n;
  }
};

TEST_F(HpCommands, CardCommands) {
  struct Case {
    const char* line;
    int32_t* word;
    int32_t before, after;
  } cases[] = {
      {"/HC/HP/ONLYTC", &HP2.I(hp::kHptw), 0, 1},
      {"/HC/HP/ONLYTC TRUE", &HP2.I(hp::kHptw), 0, 1},
      {"/HC/HP/ONLYTC FALSE", &HP2.I(hp::kHptw), 1, 0},
      {"/HC/HP/ONLYTC false", &HP2.I(hp::kHptw), 1, 0},
      {"/HC/HP/ONLYTC 'no'", &HP2.I(hp::kHptw), 0, 1},
      {"/HC/HP/RAWDATA_CUTS/ZERO_SUPPRESS F", &HPZRSP.I(hp::kHpzs), 1, 0},
      {"/HC/HP/RAWDATA_CUTS/ZERO_SUPPRESS", &HPZRSP.I(hp::kHpzs), 0, 1},
      {"/HC/HP/RAWDATA_CUTS/NOSTRIP false", &HP2.I(hp::kHpts), 1, 0},
      {"/HC/HP/RAWDATA_CUTS/MINIMUM_STRIPS 5", &HPMSTR.I(hp::kMinStr), 3, 5},
      {"/HC/HP/RAWDATA_CUTS/MINIMUM_STRIPS", &HPMSTR.I(hp::kMinStr), 7, 3},
      {"/HC/HP/RAWDATA_CUTS/MAX_STRIP 40", &HPMSTR.I(hp::kMaxStEc), 500, 40},
      {"/HC/HP/RAWDATA_CUTS/MAX_STRIP", &HPMSTR.I(hp::kMaxStEc), 40, 500},
      {"/HC/HP/RAWDATA_CUTS/MAX_GAP", &HPMSTR.I(hp::kMaxGap), 9, 4},
      // Flag commands: flag 1 and the card's own unit unless given.
      {"/HC/HP/RAWDATA_CUTS/PEDESTAL_SUBTRACTION 2", &HP3.I(hp::flag(hp::kSubped)), 0, 2},
      {"/HC/HP/RAWDATA_CUTS/PEDESTAL_SUBTRACTION 2", &HP3.I(hp::unit(hp::kSubped)), 55, 71},
      {"/HC/HP/RAWDATA_CUTS/PEDESTAL_SUBTRACTION 2 0", &HP3.I(hp::unit(hp::kSubped)), 55, 0},
      {"/HC/HP/RAWDATA_CUTS/STRIP_MULTIPLICITY", &HP3.I(hp::flag(hp::kSaynms)), 0, 1},
      {"/HC/HP/RAWDATA_CUTS/STRIP_MULTIPLICITY", &HP3.I(hp::unit(hp::kSaynms)), 0, 78},
      {"/HC/HP/RAWDATA_CUTS/ENERGY_CUT 0 12", &HP3.I(hp::unit(hp::kCutthr)), 0, 12},
      {"/HC/HP/RAWDATA_CUTS/PULSE_CORRECTION", &HP3.I(hp::unit(hp::kCorraw)), 0, 72},
      {"/HC/HP/RAWDATA_CUTS/HOT_STRIPS 2", &HP3.I(hp::unit(hp::kSayhos)), 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    *c.word = c.before;
    out.clear();
    ASSERT_TRUE(run_typed(c.line));
    EXPECT_EQ(*c.word, c.after);
    EXPECT_EQ(out, "");
  }
  // One threshold given: the other becomes zero.
  HP4.R(hp::kThresh) = 0.7f, HP4.R(hp::kThresh + 1) = 0.9f, HP4.R(hp::kMinIon) = 3.0f;
  ASSERT_TRUE(run_typed("/HC/HP/RAWDATA_CUTS/GLOBAL_THRESHOLD 0.5"));
  ASSERT_TRUE(run_typed("/HC/HP/RAWDATA_CUTS/GLOBAL_CORRECTION"));
  EXPECT_EQ(HP4.R(hp::kThresh), 0.5f);
  EXPECT_EQ(HP4.R(hp::kThresh + 1), 0.0f);
  EXPECT_EQ(HP4.R(hp::kMinIon), 1.0f);
  ASSERT_TRUE(run_typed("/HC/HP/RAWDATA_CUTS/GLOBAL_THRESHOLD 0.25 0.125"));
  ASSERT_TRUE(run_typed("/HC/HP/RAWDATA_CUTS/GLOBAL_CORRECTION 1.5"));
  EXPECT_EQ(HP4.R(hp::kThresh + 1), 0.125f);
  EXPECT_EQ(HP4.R(hp::kMinIon), 1.5f);
}

TEST_F(HpCommands, NonexistentCommands) {
  const Cards before{HP1, HP2, HPZRSP, HP3, HP4, HP5, HPMSTR, HPDBEV};
  for (const char* path : {"/HC/HP/ANALYSE/DRGE", "/HC/HP/ANALYSE/COARSE_CLUSTER", "/HC/HP/PRINT/JUNK",
                           "/HC/HP/RAWDATA_CUTS/XX", "/HC/HP/XYZ", "/HC/HP", "/HC/CALIBRATION"}) {
    SCOPED_TRACE(path);
    out.clear();
    set_command("", 0);
    HPGOKU(path);
    EXPECT_EQ(lines(), std::vector<std::string>{" *** Nonexistent HP command ***"});
  }
  out.clear();
  ASSERT_TRUE(run_typed("/HC/HP/ANALYSE/DRGE"));
  EXPECT_EQ(lines(), std::vector<std::string>{" *** Nonexistent HP command ***"});
  EXPECT_EQ(HP2.I(hp::kHptw), before.hp2.I(1));
  EXPECT_EQ(HP3.I(hp::flag(hp::kSubped)), before.hp3.I(hp::flag(hp::kSubped)));
  EXPECT_EQ(HPZRSP.I(hp::kHpzs), before.zs.I(1));
  EXPECT_EQ(HPTLIN.I(1), 0);
}

TEST_F(HpCommands, StepsOnTheCurrentEvent) {
  HPCALR();
  road_event();
  ASSERT_TRUE(run_typed("/HC/HP/BATCH"));
  ASSERT_NE(hp::hpcl(), 0);
  EXPECT_EQ(Q(hp::hpcl() + 1), 1.0f);

  // Without zero suppression the old tower clusters go and none come.
  HPZRSP.I(hp::kHpzs) = 0;
  ASSERT_TRUE(run_typed("/HC/HP/TOWER_CLUSTER"));
  EXPECT_EQ(hp::hpcl(), 0);
  ASSERT_TRUE(run_typed("/HC/HP/STRIP_CLUSTER"));
  EXPECT_EQ(hp::hpcl(), 0);
  HPZRSP.I(hp::kHpzs) = 1;
  ASSERT_TRUE(run_typed("/HC/HP/TOWER_CLUSTER"));
  ASSERT_NE(hp::hpcl(), 0);
  EXPECT_EQ(Q(hp::hpcl() + 1), 1.0f);
  EXPECT_EQ(strip_clusters(), 0);
  ASSERT_TRUE(run_typed("/HC/HP/STRIP_CLUSTER"));
  EXPECT_EQ(strip_clusters(), 1);

  // The recalibration replaces the hits of the event.
  const int old = hpca();
  ASSERT_TRUE(run_typed("/HC/HP/CALIBRATION"));
  EXPECT_NE(hpca(), old);
  EXPECT_EQ(hits().towers.size(), 1u);

  // HP is the default chain of the event routine, except that it runs the
  // strip clustering whatever the strip switch says.
  auto summary = [] {
    std::vector<float> v;
    for (int k = 1; k <= 21; ++k) v.push_back(Q(hp::hpcl() + k));
    return v;
  };
  ASSERT_TRUE(run_typed("/HC/HP/HP"));
  const std::vector<float> chain = summary();
  HPBAT();
  EXPECT_EQ(summary(), chain);
  EXPECT_EQ(chain[8], 1.0f);  // one muon candidate
  HP2.I(hp::kHpts) = 0;
  ASSERT_TRUE(run_typed("/HC/HP/HP"));
  EXPECT_EQ(strip_clusters(), 1);
  EXPECT_EQ(summary(), chain);
  HPBAT();
  EXPECT_EQ(strip_clusters(), 0);

  // HP stops after the calibration without zero suppression.
  HPZRSP.I(hp::kHpzs) = 0;
  ASSERT_TRUE(run_typed("/HC/HP/HP"));
  EXPECT_TRUE(zebra::bank::live(hpca()));
  EXPECT_EQ(hp::hpcl(), 0);
}

TEST_F(HpCommands, Prints) {
  HPCALR();
  road_event();
  const int ra = down(da(), 11);
  for (int k = 41; k <= 64; ++k) IQ(ra + k) = -1;
  out.clear();
  ASSERT_TRUE(run_typed("/HC/HP/PRINT/STAT"));
  EXPECT_EQ(lines(), (std::vector<std::string>{" ====> HP HV status: 3 Trigger status: 1",
                                               "  Side     Powered   Not hot   Not dead",
                                               " Left        168       168       168",
                                               " Right       168       168       168"}))
      << out;
  // The calibration dump, not the raw one whose keyword its name begins with.
  out.clear();
  ASSERT_TRUE(run_typed("/HC/HP/PRINT/DZSHOW_DBASE"));
  EXPECT_TRUE(printed("SHOW DBASE")) << out;
  EXPECT_FALSE(printed("HPRA")) << out;
  // The calibrated hits: nothing before the calibration, then both tables.
  out.clear();
  ASSERT_TRUE(run_typed("/HC/HP/PRINT/CALIBRATION"));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(run_typed("/HC/HP/CALIBRATION"));
  ASSERT_TRUE(run_typed("/HC/HP/PRINT/CALIBRATION"));
  const std::vector<std::string> cal = lines();
  ASSERT_EQ(cal.size(), 15u) << out;
  EXPECT_EQ(std::vector<std::string>(cal.begin(), cal.begin() + 5),
            (std::vector<std::string>{"0   Number of Calibrated Towers =   1",
                                      " Tower Number   Endcap   Sector    Tower   Energy",
                                      "            1        2        1       11    9.000",
                                      "    Number of Calibrated Strips =  10",
                                      " Strip Number   Endcap   Sector    Layer    Strip"}));
  EXPECT_EQ(cal[14], "           10        2        1       10       32");
  // Towers alone: no strip table.
  fresh_event(1005);
  hpra({tower(0, 1, 11, 900)});
  ASSERT_TRUE(run_typed("/HC/HP/CALIBRATION"));
  out.clear();
  set_command("CA", 0);
  HPGOKU("/HC/HP/PRINT/CA");
  EXPECT_EQ(lines().size(), 3u) << out;
  road_event();
  out.clear();
  ASSERT_TRUE(run_typed("/HC/HP/PRINT/DZSHOW_RAWDATA"));
  EXPECT_TRUE(printed("HPRA")) << out;
}

}  // namespace
