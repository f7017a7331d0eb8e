// Prints of the luminometer's event words.
#include <functional>
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwEventPrint : public SwTest {
 protected:
  std::vector<std::string> lines() const { return split(out); }
  static std::string f8(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += fortran::format(fortran::F(8, 0, x));
    return s;
  }
};

TEST_F(SwEventPrint, SumsAndTotals) {
  for (int r = 1; r <= 32; ++r) SWDATA.R(r) = r, SWDATA.R(32 + r) = 100 + r;
  for (int j = 1; j <= 19; ++j) SWDATA.R(swd::kLayerSum + j - 1) = 0.5f * j;
  SWDATA.R(swd::kTotals) = 10, SWDATA.R(168) = 20, SWDATA.R(169) = 300, SWDATA.R(170) = 400, SWDATA.R(171) = 5, SWDATA.R(172) = 6;
  SWPRSM();
  auto l = lines();
  ASSERT_EQ(l.size(), 6u) << out;
  EXPECT_EQ(l[0].substr(0, 19), "  1" + f8({1, 2}));
  EXPECT_EQ(l[1].substr(0, 19), "   " + f8({17, 18}));
  EXPECT_EQ(l[2], " ");
  EXPECT_EQ(l[3].substr(0, 11), "  2" + f8({101}));
  out.clear();
  SWPTSM();  // one blank line after both ends
  EXPECT_EQ(lines().size(), 5u) << out;
  out.clear();
  SWPLSM();
  l = lines();
  EXPECT_EQ(l[0].substr(0, 22), " 1       0.5       1.0");
  EXPECT_EQ(l[1].substr(0, 12), "         5.5");
  out.clear();
  SWPETT();
  EXPECT_EQ(lines(), (std::vector<std::string>{"", " End  Layer 0  Layers 1-14  Layers 15-18   Weighted sum",
                                               "  1       10.         300.            5.           320.",
                                               "  2       20.         400.            6.           432."}))
      << out;
}

TEST_F(SwEventPrint, TowersRowsAndPads) {
  sww::TLSUM(19, 32, 2) = 7;
  sww::NPAD(32, 1, 1) = 3;
  SWPTLS(2);
  auto l = lines();
  ASSERT_EQ(l.size(), 3 + 38 + 1u) << out;
  EXPECT_EQ(l[1], " Tower-layer sums for end 2:");
  EXPECT_EQ(l[40], "   " + f8({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}));
  out.clear();
  SWPTRS(0);  // both ends
  EXPECT_EQ(lines().size(), 2 * (3 + 64) + 1u) << out;
  out.clear();
  SWPNPD();
  l = lines();
  EXPECT_EQ(l[1], " Tower-row pads hit for end 1:");
  EXPECT_EQ(l[3].substr(0, 10), " 32   3  0");  // row 32 first
  EXPECT_EQ(l[34].substr(0, 4), "  1 ");
}

TEST_F(SwEventPrint, CrossSectionOfTheLargestTower) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWDATA.R(swd::kTowerSum + 4) = 9, SWDATA.R(swd::kTowerSum + 6) = 9;  // towers 5 and 7 tie: 5
  sww::PADS(32, 19, 5, 1) = 88, sww::PCOR(1, 1, 5, 1) = 12;
  SWPPAD(1, -1);
  auto l = lines();
  ASSERT_EQ(l.size(), 1 + 1 + 1 + 1 + 32 + 1 + 1 + 1u) << out;
  EXPECT_EQ(l[1], " Longitudinal cross-section through end 1, tower  5, for run 4711, event     42");
  EXPECT_EQ(l[3], " Row");
  EXPECT_EQ(l[4], " 32       0.    0.    0.    0.    0.    0.    0.    0.    0.    0.    0.    0.    0.    0.    0."
                  "    0.    0.    0.   88.");
  EXPECT_EQ(l[37], "          0     1     2     3     4     5     6     7     8     9    10    11    12    13    14"
                   "    15    16    17    18");
  EXPECT_EQ(l[38], "                                                            Layer");
  out.clear();
  SWPPCO(1, -1);  // no blank lines around its title
  l = lines();
  EXPECT_EQ(l[0], " Longitudinal cross-section through end 1, tower  5, for run 4711, event     42");
  EXPECT_EQ(l[33].substr(0, 12), "  1      12.");
  out.clear();
  SWPPCO(0, 3);  // one tower of each end
  EXPECT_EQ(lines().size(), 2 * 37u) << out;
}

TEST_F(SwEventPrint, SumDataOfALayer) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWDATA.R(swd::kLayerSum + 19 + 6) = 5, SWDATA.R(swd::kLayerSum + 19 + 9) = 5;  // end 2: layers 6 and 9
  SWDATA.R(swd::kPedestal + 1) = 1024.0625f;
  sww::SUMS(5, 16, 7, 2) = 321;
  struct {
    int end, layer1;
    const char* title;
  } cases[] = {
      {5, 0, " Sum data words for end 2 layer  6 (run 4711 event      42)"},  // end held at 2; the largest
      {0, 1, " Sum data words for end 1 layer  0 (run 4711 event      42)"},
      {1, 19, " Sum data words for end 1 layer 18 (run 4711 event      42)"},
      {1, 31, " Sum data words for end 1 layer 18 (run 4711 event      42)"},
      {1, -4, " Sum data words for end 1 layer  0 (run 4711 event      42)"},
  };
  for (const auto& c : cases) {
    out.clear();
    SWPSUM(c.end, c.layer1);
    const auto l = lines();
    ASSERT_EQ(l.size(), 21u) << out;
    EXPECT_EQ(l[0], c.title);
    EXPECT_EQ(l[1], "     Amplex 1  Amplex 2  Amplex 3  Amplex 4     Wedge");
  }
  out.clear();
  SWPSUM(2, 7);
  const auto l = lines();
  EXPECT_EQ(l[17], " 16        0.        0.        0.        0.      321.");
  EXPECT_EQ(l[19], " Event pedestal for end 2:  1024.062");
}

TEST_F(SwEventPrint, TemperaturesAndMonitors) {
  SWDATA.R(swd::kTemps) = 21.5f, SWDATA.R(424) = 19.25f, SWDATA.R(427) = 18.0f, SWDATA.R(433) = 22.75f;
  SWPTMP();
  const auto l = lines();
  ASSERT_EQ(l.size(), 16u) << out;
  EXPECT_EQ(l[2].substr(0, 17), " RF:   21.5   0.0");
  EXPECT_EQ(l[8], "    0.00   0.00   0.00  19.25");
  EXPECT_EQ(l[11], "    0.00   0.00  18.00");
  EXPECT_EQ(l[14], "   22.75");
  out.clear();
  SWPPSN();  // no calibration header
  EXPECT_NE(out.find(" SWPPSN-   1- E"), std::string::npos) << out;
  book_swct();
  out.clear();
  SWPPSN();
  EXPECT_NE(out.find("SWPS bank non-existent"), std::string::npos) << out;
}

}  // namespace
