// Pictures of a luminometer event: hit map, blob map and list, shower shape.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwMapPrint : public SwTest {
 protected:
  std::vector<std::string> lines() const { return split(out); }
  // A row line of the frame from its two halves.
  static std::string row(int r, const std::string& left, const std::string& right) {
    return fortran::format(fortran::I(3, r)) + "   |" + left + "|        |" + right + "|";
  }
  static std::string guide() { return "   .   .   .   .   .   .   .    "; }
};

TEST_F(SwMapPrint, HitMapOfALayer) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  // end 1 (right), layer 3, row 32: towers 1-8 at and above the thresholds
  const float v[8] = {8, 8.5f, 30, 31, 200, 201, 1200, 1201};
  for (int t = 1; t <= 8; ++t) sww::PADS(32, 4, t, 1) = v[t - 1];
  sww::PADS(28, 4, 4, 2) = 50;  // end 2 (left) on a guide dot
  SWDATA.R(swd::kLayerSum + 3) = 99;  // the largest layer: 3
  swd::lsum(6, 2) = 99;               // as large, later: not taken
  SWPMAP(0);
  const auto l = lines();
  ASSERT_EQ(l.size(), 2 + 3 + 32 + 2u) << out;
  EXPECT_EQ(l[0], " Cross-section through layer  3 for run 4711, event     42");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "                    Left                                      Right");
  EXPECT_EQ(l[3], "              8      16      24      32                 8      16      24      32");
  EXPECT_EQ(l[4], " Row  +-------|-------|-------|-------|+        +-------|-------|-------|-------|+");
  EXPECT_EQ(l[5], row(32, std::string(32, ' '), " --++**@" + std::string(24, ' ')) + " - 54.2 mrad");
  EXPECT_EQ(l[6], row(31, std::string(32, ' '), std::string(32, ' ')));
  EXPECT_EQ(l[9], row(28, "   +   .   .   .   .   .   .    ", guide()) + " - 50.9");
  EXPECT_EQ(l[10], row(27, std::string(32, ' '), std::string(32, ' ')));
  EXPECT_EQ(l[11], row(26, std::string(32, ' '), std::string(32, ' ')) + "              +-----------+");
  EXPECT_EQ(l[12], row(25, std::string(32, ' '), std::string(32, ' ')) + "              | -  > 8    |");
  EXPECT_EQ(l[15], row(22, std::string(32, ' '), std::string(32, ' ')) + "              | @  > 1200 |");
  EXPECT_EQ(l[37], "      +-------|-------|-------|-------|+        +-------|-------|-------|-------|+");
  EXPECT_EQ(l[38], "              0      270     180     90                180     270      0      90");
}

TEST_F(SwMapPrint, TotalViewWithoutAngles) {
  sww::TRSUM(4, 32, 2) = 5000;
  SWPMAP(-2);
  const auto l = lines();
  EXPECT_EQ(l[0], " Cross-section view of total energy for run 5000, event      1");
  EXPECT_EQ(l[33], row(4, "   .   .   .   .   .   .   .   @", guide()));
  EXPECT_EQ(out.find("mrad"), std::string::npos);
  out.clear();
  SWPMAP(25);  // beyond the last layer: layer 18
  EXPECT_EQ(lines()[0], " Cross-section through layer 18 for run 5000, event      1");
  // all layer sums below 0 (pedestals over-subtracted): still the largest
  for (int e = 1; e <= 2; ++e)
    for (int j = 1; j <= 19; ++j) swd::lsum(j, e) = -10;
  swd::lsum(8, 1) = -1;
  out.clear();
  SWPMAP(0);
  EXPECT_EQ(lines()[0], " Cross-section through layer  7 for run 5000, event      1");
}

TEST_F(SwMapPrint, BlobsOnTheMapAndTheirList) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWPBLB(0);  // no blobs, no map
  EXPECT_EQ(lines(), (std::vector<std::string>{" Blobs for run 4711 event     42:",
                                               "                  Left (2)                                  Right (1)"}))
      << out;
  SWDATA.R(swd::kFactor) = 10.0f;
  SWBLB.I(swb::kCount) = 2, SWBLB.I(swb::kCount + 1) = 1;
  auto set = [](int j, int e, int t1, int r1, int t2, int r2, int n, float energy, int cls) {
    SWBLB.I(swb::blob(swb::kTower1, j, e)) = t1, SWBLB.I(swb::blob(swb::kRow1, j, e)) = r1;
    SWBLB.I(swb::blob(swb::kTower2, j, e)) = t2, SWBLB.I(swb::blob(swb::kRow2, j, e)) = r2;
    SWBLB.I(swb::blob(swb::kNpad, j, e)) = n, SWBLB.R(swb::blob(swb::kEnergy, j, e)) = energy;
    SWBLB.I(swb::blob(swb::kClass, j, e)) = cls;
  };
  set(1, 1, 3, 10, 4, 12, 57, 455.0f, 1);
  set(2, 1, 30, 1, 31, 2, 4, 12000.0f, 7);  // 1200 GeV shown as 999
  set(1, 2, 16, 20, 16, 20, 1, 25.0f, 2);
  SWBLB.I(swb::map(10, 3, 1)) = 1, SWBLB.I(swb::map(20, 16, 2)) = 1, SWBLB.I(swb::map(2, 31, 1)) = 2;
  out.clear();
  SWPBLB(1);
  const auto l = lines();
  ASSERT_EQ(l.size(), 2 + 2 + 32 + 2 + 1 + 1 + 2u) << out;
  EXPECT_EQ(l[2 + 2 + 12], row(20, "   .   .   .   A   .   .   .    ", guide()));
  EXPECT_EQ(l[2 + 2 + 30], row(2, std::string(32, ' '), std::string(30, ' ') + "B "));
  EXPECT_EQ(l[38], "");
  EXPECT_EQ(l[39], "       t1  r1  t2  r2  nPads energy ID           t1  r1  t2  r2  nPads energy ID");
  EXPECT_EQ(l[40], "       16  20  16  20     1    2.50 TR     A      3  10   4  12    57   45.50 EM");
  EXPECT_EQ(l[41], std::string(6 + 32 + 5, ' ') + "B" + std::string(4, ' ') + " 30   1  31   2     4  999.00 ??");

  // at most 25 blobs an end are listed
  SWBLB.I(swb::kCount) = 26, SWBLB.I(swb::kCount + 1) = 0;
  out.clear();
  SWPBLB(0);
  const auto m = lines();
  ASSERT_EQ(m.size(), 2 + 1 + 25u) << out;
  EXPECT_EQ(m.back().substr(0, 44), std::string(6 + 32 + 5, ' ') + "Y");
}

TEST_F(SwMapPrint, ShowerShapeOfTheHottestLayer) {
  SWDATA.R(swd::kTowerSum + 32 + 8) = 100;  // end 2, tower 9: not above 100
  SWPROF(2);
  EXPECT_EQ(out, "");
  SWDATA.R(swd::kTowerSum + 32 + 8) = 400;
  for (int r = 5; r <= 9; ++r) sww::PCOR(r, 7, 9, 2) = 20.0f * (r - 4);
  SWPROF(2);
  EXPECT_EQ(split(out)[0], " Tower  9 layer  6:") << out;
  EXPECT_NE(out.find("Shower shape"), std::string::npos) << out;
  out.clear();
  SWPROF(3);  // no such end
  EXPECT_EQ(out, "");

  // Each side of the two thresholds: the tower sum above 100, the layer's above 10.
  for (int r = 5; r <= 9; ++r) sww::PCOR(r, 7, 9, 2) = 0.0f;
  const struct {
    float tower, pad;
    bool shown;
  } edges[] = {{100, 300, false}, {100.5f, 300, true}, {400, 10, false}, {400, 10.5f, true}};
  for (const auto& c : edges) {
    SWDATA.R(swd::kTowerSum + 32 + 8) = c.tower;
    sww::PCOR(5, 7, 9, 2) = c.pad;
    out.clear();
    SWPROF(2);
    EXPECT_EQ(out.empty(), !c.shown) << c.tower << " " << c.pad << "\n" << out;
  }
}

}  // namespace
