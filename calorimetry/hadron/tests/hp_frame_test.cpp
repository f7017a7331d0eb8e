// The pole-tip frame: banner, the card selections of the set-up, the
// process chain of the event routine and its status print.
#include <gtest/gtest.h>

#include "calorimetry/hadron/tests/hp_fixture.hpp"

namespace {

class HpFrame : public xtavo_test::HpJobTest {};

TEST_F(HpFrame, BannerAndHistogramMasks) {
  const int g = 4 * (crver_group("HP") - 1);
  EXPECT_EQ(CRVER.I(g + 1), 230);
  EXPECT_EQ(CRVER.I(g + 2), 1);
  EXPECT_EQ(CRVER.I(g + 3), 130314);
  EXPECT_EQ(CRVER.I(g + 4), 20626);

  struct Case {
    int32_t hphi[4];
    int32_t givehs;
    int32_t mask[4];
    int32_t given[4];
  } cases[] = {
      {{135, 0, -7, 1000000002}, 0, {42, 0, 128, 6}, {1, 0, 0, 1}},
      {{0, 0, 0, 0}, 87, {64, 0, 0, 0}, {0, 0, 0, 0}},
      {{9, 0, 0, 0}, 0, {512, 0, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) HP1.I(k + 1) = c.hphi[k];
    HP3.I(hp::kGivehsUnit) = c.givehs;
    HPSETR();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(HP1.I(k + 1), c.mask[k]) << k;
      EXPECT_EQ(HP1.I(124 + k), c.given[k]) << k;
    }
  }
}

// The cards' defaults as the set-up leaves them.
TEST_F(HpFrame, CardDefaults) {
  EXPECT_EQ(HP2.I(hp::kHptw), 0);
  EXPECT_EQ(HP2.I(hp::kHpts), 1);
  EXPECT_EQ(HPZRSP.I(hp::kHpzs), 1);
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(HP3.I(hp::flag(c)), 1) << c;
    EXPECT_EQ(HP3.I(hp::unit(c)), 70 + c) << c;
  }
  EXPECT_EQ(HP3.I(hp::kGivehsUnit), 0);
  EXPECT_EQ(HP3.R(hp::kGivehsThreshold), 0.0f);
  EXPECT_EQ(HP4.R(hp::kThresh), 0.0f);
  EXPECT_EQ(HP4.R(hp::kThresh + 1), 0.0f);
  EXPECT_EQ(HP4.R(hp::kMinIon), 1.0f);
  const int32_t valid[7] = {3, 1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(HP5.I(1 + k), valid[k]) << k;
  EXPECT_EQ(HPMSTR.I(hp::kMinStr), 3);
  EXPECT_EQ(HPMSTR.I(hp::kMaxStEc), 500);
  EXPECT_EQ(HPMSTR.I(hp::kMaxGap), 4);
  EXPECT_EQ(HPDBEV.I(hp::kDbExpt), 0);
  EXPECT_EQ(HPDBEV.I(hp::kDbRun), 3001);
  EXPECT_EQ(HPDBEV.I(hp::kDbEvent), 1);
}

TEST_F(HpFrame, CardNamesAndUnits) {
  // Process card: positions by name, the last of a repeated name.
  words(HP1, hp::kHpba, {"SCLU", "CAL ", "XYZW", "SCLU"}, 20);
  words(HP1, hp::kHppr, {"CALI", "STAT"}, 15);
  words(HP5, hp::kHpupdt, {"HPNS", "JUNK", "HPXX"}, 10);
  HP3.I(hp::flag(3)) = 2, HP3.I(hp::unit(3)) = 0;
  HP3.I(hp::flag(4)) = 2, HP3.I(hp::unit(4)) = 44;
  HPSETR();
  const int hpc = down(RCLINK.I(lk::kHCC), 3);
  ASSERT_TRUE(zebra::bank::live(hpc));
  EXPECT_EQ(RCLINK.I(76), hpc);
  EXPECT_EQ(zebra::bank::nd(hpc), 20);
  EXPECT_EQ(IQ(hpc + 1), 2);
  EXPECT_EQ(IQ(hpc + 3), 4);
  EXPECT_EQ(IQ(hpc + 2), 0);
  EXPECT_EQ(HP1.I(hp::kPrintCount), 2);
  EXPECT_EQ(HP1.I(hp::kPrintOrder + hp::kCALI), 1);
  EXPECT_EQ(HP1.I(hp::kPrintOrder + hp::kSTAT), 2);
  EXPECT_EQ(HP5.I(hp::kUpdateOrder + 9), 1);
  EXPECT_EQ(HP5.I(hp::kUpdateOrder + 10), 2);
  EXPECT_EQ(HP3.I(hp::unit(3)), 73);
  EXPECT_EQ(HP3.I(hp::unit(4)), 44);
  EXPECT_EQ(lines(), (std::vector<std::string>{" ----> process XYZW not found", " ----> process HPXX not found"}));

  // All fifteen print names: no line.
  out.clear();
  words(HP1, hp::kHpba, {}, 20);
  words(HP1, hp::kHppr, {}, 15);
  for (int j = 0; j < 15; ++j) HP1.I(hp::kHppr + j) = fortran::hollerith(hp::kPrintNames[j]);
  words(HP5, hp::kHpupdt, {}, 10);
  HPSETR();
  EXPECT_EQ(HP1.I(hp::kPrintCount), 15);
  for (int j = 1; j <= 15; ++j) EXPECT_EQ(HP1.I(hp::kPrintOrder + j), j);
  EXPECT_EQ(count_lines("not found"), 0) << out;
}

TEST_F(HpFrame, NoRunConstantsNoControlBank) {
  const int hcc = RCLINK.I(lk::kHCC);
  RCLINK.I(lk::kHCC) = 0;
  words(HP1, hp::kHpba, {"CAL "}, 20);
  HPSETR();
  RCLINK.I(lk::kHCC) = hcc;
  EXPECT_EQ(lines(), std::vector<std::string>{" HP control structure not set"});
  EXPECT_EQ(down(hcc, 3), 0);
}

// The chain: which steps run and how often, seen through the calibration
// step's count of calls and the hit bank it leaves.
TEST_F(HpFrame, ProcessChain) {
  struct Case {
    std::initializer_list<const char*> names;
    bool zs;
    int calls;
  } cases[] = {
      {{}, true, 1},
      {{"SCLU", "CAL "}, true, 1},
      {{"CAL ", "HP  "}, false, 2},
      {{"HP  ", "CAL "}, false, 1},
      {{"DRAW"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    drop_hp_banks();
    fresh_event(1005);
    words(HP1, hp::kHpba, c.names, 20);
    HPZRSP.I(hp::kHpzs) = c.zs;
    HPSETR();
    hpra({tower(0, 3, 5, 500)});
    const int before = hp_top();
    HPBAT();
    EXPECT_EQ(HPNORM.I(1), c.calls);
    EXPECT_TRUE(zebra::bank::live(hp_top()));
    EXPECT_NE(hp_top(), before);
    EXPECT_EQ(zebra::bank::live(hpca()), c.calls > 0);
  }
}

TEST_F(HpFrame, StatusPrint) {
  HPCALR();
  out.clear();
  words(HP1, hp::kHppr, {"STAT"}, 15);
  HPSETR();
  CRO.I(cro::kDebug) = 1;
  const int ra = hpra({});
  for (int k = 41; k <= 64; ++k) IQ(ra + k) = -1;
  // Twenty towers of the left side without HV.
  for (int n = 1; n <= 20; ++n) {
    hp::set_string_bit(ra, 53, n, false);
    hp::set_string_bit(ra, 59, n, false);
  }
  HPBAT();
  CRO.I(cro::kDebug) = 0;
  EXPECT_EQ(lines(), (std::vector<std::string>{" ====> HP HV status: 2 Trigger status: 1",
                                               "  Side     Powered   Not hot   Not dead",
                                               " Left        148       168       168",
                                               " Right       168       168       168"}))
      << out;
}

TEST_F(HpFrame, DetectorStatus) {
  HPCALR();
  out.clear();
  struct Case {
    int run;
    int dead_left;   // dead towers of the left side
    int32_t istat;
    int unpowered_left = 0, unpowered_right = 0;   // towers without HV
  } cases[] = {{5000, 0, 3},   {9790, 0, 2},  {9791, 0, 3},  {1478, 0, 1},  {5000, 60, 2}, {5000, 90, 1},
               // The fractions' limits: 118, 85 and 152 towers of 168.
               {5000, 50, 3},  {5000, 51, 2}, {5000, 83, 2}, {5000, 84, 1},
               {5000, 0, 3, 0, 16}, {5000, 0, 2, 0, 17}, {5000, 0, 2, 50, 0}, {5000, 0, 1, 51, 0},
               {5000, 0, 3, 16, 0}, {5000, 0, 2, 17, 0}, {5000, 0, 2, 0, 50}, {5000, 0, 1, 0, 51},
               // The run table.
               {1703, 0, 1},   {1704, 0, 3},  {1680, 0, 2},  {1681, 0, 3},  {9743, 0, 2}, {9742, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run << " " << c.dead_left << " " << c.unpowered_left << " "
                                    << c.unpowered_right);
    fresh_event(5);
    set_header(3, c.run);
    const int ra = hpra({});
    for (int k = 41; k <= 64; ++k) IQ(ra + k) = -1;
    for (int n = 1; n <= c.unpowered_right; ++n) hp::set_string_bit(ra, 41, n, false), hp::set_string_bit(ra, 47, n, false);
    for (int n = 1; n <= c.unpowered_left; ++n) hp::set_string_bit(ra, 53, n, false), hp::set_string_bit(ra, 59, n, false);
    const int dd = hpct(hp::kHPDD);
    for (int k = 1; k <= 12; ++k) IQ(dd + k) = 0;
    for (int n = 1; n <= c.dead_left; ++n) hp::set_string_bit(dd, 7, n, true);
    int32_t istat = -1, itrig = -1;
    HPSTAT(istat, itrig);
    EXPECT_EQ(istat, c.istat);
    EXPECT_EQ(itrig, 1);
    EXPECT_EQ(HPNOHV.I(338), c.dead_left);
    if (c.dead_left > 0) {
      EXPECT_EQ(HPNOHV.I(339), 1101);
    }
    EXPECT_EQ(HPNOHV.I(1022), 168 - c.dead_left);
    EXPECT_EQ(HPNOHV.I(1023), 168);
    EXPECT_EQ(HPNOHV.I(1), c.unpowered_left + c.unpowered_right);
  }
  // No raw data: status 0, nothing listed, the run table not applied.
  fresh_event(5);
  set_header(3, 1478);
  int32_t istat = -1, itrig = -1;
  HPSTAT(istat, itrig);
  EXPECT_EQ(istat, 0);
  EXPECT_EQ(HPNOHV.I(1018), 0);
}

// The whole default chain from raw words: a 9 GeV tower behind a road of
// strips gives one combined cluster, one muon candidate, and one cluster
// of the merged hadron list.
TEST_F(HpFrame, DefaultChainFromRawWords) {
  HPCALR();
  fresh_event(1005);
  std::vector<int32_t> road;
  // Strip 32 of sector 1 (group 1, position 31) in every layer of pole 1.
  for (int layer = 1; layer <= 10; ++layer) road.push_back(strip(16 * (layer - 1) * 32 + 31, 1));
  hpra({tower(0, 1, 11, 900)}, road);
  HPBAT();
  const auto h = hits();
  ASSERT_EQ(h.towers.size(), 1u);
  EXPECT_EQ(h.towers[0].first, 2001011);
  EXPECT_FLOAT_EQ(h.towers[0].second, 9.0f);
  ASSERT_EQ(h.strips.size(), 10u);
  EXPECT_EQ(h.strips[9], 2101032);
  const int cl = hp::hpcl();
  ASSERT_NE(cl, 0);
  EXPECT_EQ(std::vector<float>({Q(cl + 1), Q(cl + 3), Q(cl + 5), Q(cl + 7), Q(cl + 9), Q(cl + 21)}),
            std::vector<float>({1, 1, 1, 1, 1, -1}));
  const int ps = hp::cluster(5, 5);
  ASSERT_NE(ps, 0);
  EXPECT_FLOAT_EQ(Q(ps + 2), 9.0f);
  EXPECT_EQ(Q(ps + 14), 1.0f);
  EXPECT_EQ(Q(ps + 17), 1.0f);
  int n = 0, c1 = 0, c2 = 0;
  float th = 0, dth = 0, ph = 0, dph = 0, z = 0, slope = 0, chi2 = 0, a[500], b[500], c[500];
  HPFMUB(1, n, c1, c2, th, dth, ph, dph, z, slope, chi2, a, b, c);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(c2, 1);
  EXPECT_FLOAT_EQ(th, Q(hp::cluster(1, 1) + 3));
  EXPECT_NEAR(slope, 0.0f, 1e-7);
  HMINIR();
  HMSETR();
  HMBAT();
  const int top = RCLINK.I(lk::kHM);
  ASSERT_TRUE(zebra::bank::live(top));
  EXPECT_EQ(IQ(top + 1), 1);
}

}  // namespace
