// The silicon side of a CS event on the two-barrel test geometry: the
// geometry summary and its z edges, the gaps and dead regions, the hits
// with their default errors, the cheat-hit checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

class CsSilicon : public xtavo_test::CsGeometryTest {
 protected:
  void SetUp() override {
    CsGeometryTest::SetUp();
    if (live(link(RCLINK.I(65), 1))) MZDROP(ixstor(), LQ(RCLINK.I(65) - 1), "L");
    out.clear();
  }
  static int regions() { return zebra::bank::chain_length(link(RCLINK.I(65), 1)); }
};

TEST_F(CsSilicon, GeometrySummaryGapsAndChanges) {
  CSSIGE();
  const std::vector<std::string> want = {
      " SI contains 2 barrels,  20 ladders,   0 detectors described by nominal geometry",
      "     Brl   radius    zmin     zmax     Nlad    Ndet       Ladders",
      "      1     6.00    -9.00     9.00       4       3        1 -    4",
      "      1     6.00    -9.00     9.00       4       3      101 -  104",
      "      2    10.00    -9.00     9.00       6       3        5 -   10",
      "      2    10.00    -9.00     9.00       6       3      105 -  110",
      " ",
      "          *** SI hit association in 2-wafer ladders will be suppressed ***",
  };
  EXPECT_EQ(block(want[0], want.size()), want) << out;
  EXPECT_TRUE(printed("New SI geometry information found"));
  // Azimuths of the r-phi ladders; none for the z sides.
  EXPECT_NEAR(CSGEOM.R(1), std::atan2(std::sin(g.azimuth(1, 0)), std::cos(g.azimuth(1, 0))), 1e-5);
  EXPECT_NEAR(CSGEOM.R(5), g.azimuth(2, 0), 1e-5);
  EXPECT_EQ(CSGEOM.R(11), 0.0f);
  // z edges: a detector starting where the last one ended adds nothing.
  for (int count : {101, 102, 103, 104}) EXPECT_EQ(CSGEOM.I(count), 4) << count;
  const float edges[4] = {-9, -3, 3, 9};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(CSGEOM.R(105 + k), edges[k]) << k;
  EXPECT_FLOAT_EQ(CSGEOM.R(135), -9.0f);
  // Every neighbouring pair of the test ladders leaves a gap: 4 + 6 per side.
  EXPECT_EQ(regions(), 20);
  const int gap = zebra::bank::chain_find(link(RCLINK.I(65), 1), [](int l) { return iword(l, 2) == 1; });
  ASSERT_NE(gap, 0);
  EXPECT_EQ(iword(gap, 1), 1);
  EXPECT_EQ(iword(gap, 4), 2) << "the next ladder counter-clockwise";
  EXPECT_GT(std::remainder(Q(gap + 13) - Q(gap + 12), 2 * M_PI), 0);
  EXPECT_NEAR(std::hypot(Q(gap + 6), Q(gap + 7)), std::hypot(6.0, 1.0), 1e-4);

  // Nothing new: nothing done, nothing printed.
  const float az = CSGEOM.R(1);
  CSGEOM.R(1) = 7;
  out.clear();
  CSSIGE();
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_EQ(CSGEOM.R(1), 7.0f);
  CSGEOM.R(1) = az;
}

TEST_F(CsSilicon, DeadStripsOfTheZSides) {
  // The bad-channel banks: SICC at link 3 of SICT, one SILC per ladder with
  // the ladder's status (1: all of it dead).
  int32_t sict = zebra::bank::down(RCLINK.I(lk::kDAC), 20);
  MZPUSH(ixstor(), sict, 2, 0, " ");
  xtavo_test::SiGeometry::bank(zebra::bank::down(RCLINK.I(lk::kDAC), 20), 3, "SICC", 1, 1, ixcons());
  for (int code : {101, 102}) {
    const int l = xtavo_test::SiGeometry::bank(LQ(zebra::bank::down(RCLINK.I(lk::kDAC), 20) - 3), 1, "SILC", 1, 6,
                                               ixcons());
    IQ(l + 1) = code, IQ(l + 2) = 1, IQ(l + 4) = 1, IQ(l + 5) = 40;
  }
  // Ladder 101 active over 4 cm only: a region that short is left out.
  const int siba1 = zebra::bank::chain_find(link(SILINK.I(silk::kSige), 1), [](int l) { return iword(l, 1) == 1; });
  const int l101 = zebra::bank::chain_find(link(siba1, 1), [](int l) { return iword(l, 1) == 101; });
  Q(l101 + 33) = -2, Q(l101 + 35) = 2;
  struct Case {
    int merge_flag;
    std::vector<std::pair<int, int>> z_regions;  // low and high ladder of barrel 1's z-side regions
  } cases[] = {
      // Ladder 102 dead over its whole width: its region swallows the gaps on
      // either side.
      {0, {{101, 103}, {103, 104}, {104, 101}}},
      {1, {{101, 102}, {102, 102}, {102, 103}, {103, 104}, {104, 101}}},
  };
  for (const Case& c : cases) {
    csff_i(csff::kFlags, 12) = c.merge_flag;
    out.clear();
    CSDEAD();
    EXPECT_TRUE(printed("Skip dead regions for ladder 101 for now")) << out;
    std::vector<std::pair<int, int>> got;
    for (int r : zebra::bank::chain(link(RCLINK.I(65), 1)))
      if (iword(r, 1) == 1 && iword(r, 2) > 100) got.push_back({iword(r, 2), iword(r, 4)});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.z_regions) << "flag 12 = " << c.merge_flag;
  }
  csff_i(csff::kFlags, 12) = 0;
}

TEST_F(CsSilicon, MissingAndFastGeometry) {
  SILINK.I(silk::kSige) = 0;
  CSSIGE();
  EXPECT_TRUE(printed("No SIGE bank found")) << out;
  CSZEBR();
  IQ(SILINK.I(silk::kSige) + 4) = 1;
  GoOnAfterCrash go_on;
  out.clear();
  CSSIGE();
  EXPECT_TRUE(printed("FATAL") || printed("- F ")) << out;
  EXPECT_TRUE(printed("FAST silicon geometry is being used")) << out;
  EXPECT_EQ(regions(), 0);
}

TEST_F(CsSilicon, HitsGetDefaultErrors) {
  xtavo_test::SiEvent e;
  CSSIHI();
  EXPECT_TRUE(printed("No SI bank found")) << out;
  RCLINK.I(lk::kSI) = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4, ixevent());
  out.clear();
  CSSIHI();
  EXPECT_TRUE(printed("No silicon hits found")) << out;
  e.hit(1001, 1, 0, 0, 0.3f, 2);
  e.hit(101201, 101, 2, 0, 0.3f, 2);
  Q(LQ(RCLINK.I(lk::kSI) - 1) + 14) = 0.05f;   // the z hit has its error
  const int hx = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20, ixevent());
  IQ(hx + 1) = 1001;
  out.clear();
  CSSIHI();
  const int z = LQ(RCLINK.I(lk::kSI) - 1), rphi = LQ(z);
  EXPECT_FLOAT_EQ(Q(rphi + 13), 0.001f);
  EXPECT_FLOAT_EQ(Q(z + 14), 0.05f);
  EXPECT_EQ(count_lines("SI hit errors not given: set to    0.0010 for now"), 1) << out;
  EXPECT_TRUE(printed("No SIHX bank found for hit 101201")) << out;
  EXPECT_FALSE(printed("No SIHX bank found for hit   1001")) << out;
  const int css = RCLINK.I(104);
  EXPECT_EQ(IQ(css + 3), 1);
  EXPECT_EQ(IQ(css + 5), 1);
}

}  // namespace
