// The end-cap maps in their three widths (energies, dead blocks, blocks
// without a value, places without a block), the choice of events and the
// geometry list.
#include <gtest/gtest.h>

#include "calorimetry/em/ee/tests/ee_fixture.hpp"

namespace {

using zebra::bank::down;

class EeDump : public xtavo_test::EeJobTest {
 protected:
  void SetUp() override {
    EeJobTest::SetUp();
    EECALR();
    // Every block configured: channel i reads block index i.
    for (int e = 1; e <= 2; ++e) {
      const int cf = xtavo_test::book(ct(), eect::link(eect::kConfig, e), "EECF", 14, 0, {.div = ixcons()});
      std::vector<int32_t> addr(kEEBlocks);
      for (int k = 1; k <= kEEBlocks; ++k) addr[k - 1] = 1000 * ((k - 1) / 104 + 1) + (k - 1) % 104 + 1;
      ints("EEAD", cf, 6, addr);
    }
    EECALR();
    EECDED.clear();
    EECDED.I(1) = 1, EECDED.I(2) = 22030;
    xtavo_test::new_event();
    const int da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1);
    const int ra = xtavo_test::book(da, 8, "EERA", 8, 25);
    IQ(ra + 2) = 2;
    const int ee = RCLINK.I(lk::kEE) = xtavo_test::book(RCLINK.I(lk::kEC), 5, "EE  ", 4, 10);
    reals("EENG", ee, 2, {4, 22026, 2.5f, 0, 22027, 3.6f, 0, 22028, 31.6f, 0, 22029, 32.6f, 0});
    CRO.I(cro::kEventsRead) = 1;
    out.clear();
  }
  void TearDown() override {
    EECDED.clear();
    EeJobTest::TearDown();
  }
  static int ct() { return down(RCLINK.I(lk::kDAC), 8); }
  static void map(const char* what, int width) {
    eei(eef::kDump, 5) = fortran::hollerith(what);
    eei(eef::kDump, 6) = width;
    EEDUMP();
  }
};

TEST_F(EeDump, EnergyMapsInThreeWidths) {
  // Row 20: blocks in columns 1-14 and 26-39, the axis region empty.
  map("ENGY", 1);
  EXPECT_TRUE(printed("No trigger raw data found")) << out;
  EXPECT_TRUE(printed("                         Energy (GeV)")) << out;
  const std::string blocks = "..............", gap(11, ' ');
  EXPECT_TRUE(printed("   20: " + blocks + gap + blocks + "   " + blocks + gap + "34WWX" + std::string(9, '.') + " :  20"))
      << out;
  out.clear();
  map("ENGY", 3);
  EXPECT_TRUE(printed("                         Energy (units of 100 MeV) for Endcap 2")) << out;
  std::string row = "   20: ";
  for (int b = 1; b <= 14; ++b) row += "  .";
  row += std::string(33, ' ') + " 25 36316326  X";
  for (int b = 31; b <= 39; ++b) row += "  .";
  EXPECT_TRUE(printed(row + " :  20")) << out;
  out.clear();
  map("ENGY", 5);
  EXPECT_TRUE(printed("                         Energy (MeV) for Endcap 2 Dee 2")) << out;
  row = "   20: " + std::string(30, ' ') + " 2500 36003160032600  -97";
  for (int b = 31; b <= 39; ++b) row += "  -98";
  EXPECT_TRUE(printed(row + " :  20")) << out;
  // Defaults: charges three wide, and only for the first event read.
  for (int n : {1, 2}) {
    CRO.I(cro::kEventsRead) = n;
    out.clear();
    map("CHGE", 0);
    EXPECT_EQ(printed("Charge (pC) for Endcap 2"), n == 1) << out;
  }
  // Without raw banks: the message and no map.
  CRO.I(cro::kEventsRead) = 1;
  drop(down(RCLINK.I(lk::kDA), 8));
  out.clear();
  map("ENGY", 3);
  EXPECT_TRUE(printed("No EERA banks found")) << out;
  EXPECT_FALSE(printed("Energy")) << out;
}

TEST_F(EeDump, GeometryList) {
  EEDUMG();
  EXPECT_TRUE(printed("No EE geometry banks found")) << out;
  // A geometry record of one quadrant block.
  const int geo = reals("EEGE", ct(), eect::kGeometry, {9.4f}, 6);
  ints("EEGK", geo, 1, {1015});
  ints("EEGT", geo, 2, {20});
  const float z[4] = {240.0f, 42.0f, 239.4f, 290.5f};
  for (int k = 0; k < 4; ++k) reals("EEGZ", down(ct(), eect::kGeometry), 3 + k, {z[k]});
  out.clear();
  EEDUMG();
  EXPECT_TRUE(printed("          End-cap Lead-glass Geometry")) << out;
  EXPECT_TRUE(printed("   10  15   20    141.0   84.6  240.0      42.0    239.4  290.5")) << out;
}

}  // namespace
