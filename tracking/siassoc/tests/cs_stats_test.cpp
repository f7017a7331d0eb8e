// The CS association statistics of a pass and the run summary that reads
// them: the percentages of the summary against the event's own counts.
#include <gtest/gtest.h>

#include "tracking/siassoc/tests/cs_fixture.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::link;

class CsStats : public xtavo_test::CsGeometryTest {
 protected:
  // Track t with hits CV + 100 CW, CJ, CZ crossing the barrels listed.
  void track(int t, int cvcw, int cj, int cz, std::initializer_list<int> barrels) {
    const int ct = SiEvent::track(t);
    IQ(ct + 4) = cvcw, IQ(ct + 5) = cj, IQ(ct + 6) = cz;
    for (int b : barrels) e.extrapolation(t, -b, 0, 0, 6, 0, 0);
    Q(link(SiEvent::track(t), 1) + 38) = 5;
  }
  SiEvent e;
};

TEST_F(CsStats, SummaryPercentagesAreTheEventsCounts) {
  RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
  IQ(RCLINK.I(lk::kCS) + 1) = 4;
  track(1, 308, 100, 5, {1, 2});  // CV+CW+CJ+CZ
  track(2, 0, 90, 0, {1, 2});     // CJ only
  track(3, 6, 90, 0, {1, 2});     // CV+CJ
  track(4, 6, 90, 0, {1});        // one barrel only: not counted
  // Rows b1 r-phi, b2 r-phi, b1 z, b2 z of four tracks.
  e.association(4, {2103, 0, 0, 0, 6201, 7201, 0, 0, 102105, 0, 0, 0, 0, 0, 0, 0});
  csff_i(csff::kStats, 1) = 1;
  CSSTHA(4, 0);
  const int css = link(link(RCLINK.I(lk::kRST), 4), 9);
  IQ(css + 1) = 2;
  out.clear();
  CSPSTA();
  EXPECT_TRUE(printed("     Number of events processed              :         2")) << out;
  EXPECT_TRUE(printed("                                             Hit association results, ISI= 4")) << out;
  EXPECT_TRUE(printed("  All tracks      1.50      33.3   33.3    0.0   33.3        66.7    0.0   33.3    0.0        66.7    0.0   33.3    0.0"))
      << out;
  EXPECT_TRUE(printed("  CJ only         0.50       0.0  100.0    0.0    0.0       100.0    0.0    0.0    0.0       100.0    0.0    0.0    0.0"))
      << out;
  EXPECT_TRUE(printed("  CV+CW+CJ+CZ     0.50       0.0    0.0    0.0  100.0         0.0    0.0  100.0    0.0         0.0    0.0  100.0    0.0"))
      << out;
  EXPECT_FALSE(printed("Fraction of SI hit associations in error")) << "real data";

  // Statistics switched off: nothing is counted.
  csff_i(csff::kStats, 1) = 0;
  CSSTHA(2, 0);
  EXPECT_EQ(zebra::bank::chain_length(link(css, 2)), 1);
  csff_i(csff::kStats, 1) = 1;
}

}  // namespace
