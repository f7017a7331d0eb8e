// The CS association statistics of a pass and the run summary that reads
// them: the percentages of the summary against the event's own counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "testing/job.hpp"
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

// The ladder table: per ladder the hits per event and the share of them
// given to a track, the well-measured tracks crossing it and the share of
// them given a hit; a group per barrel of consecutive ladder codes.
TEST_F(CsStats, LadderTableCountsHitsAndTracksPerLadder) {
  RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
  IQ(RCLINK.I(lk::kCS) + 1) = 2;
  // Track 1 crosses ladders 2 and 6 well inside; track 2 shares its hit on
  // ladder 2 but crosses no wafer well inside.
  track(1, 308, 100, 5, {1, 2});
  track(2, 308, 100, 5, {1, 2});
  e.extrapolation(1, 1, 2, 1, 6, 0, 0, 1e-4f, 1e-2f, -1, -1);
  e.extrapolation(1, 2, 6, 1, 10, 0, 0, 1e-4f, 1e-2f, -1, -1);
  e.hit(2001, 2, 0, 0, 0, 0), e.hit(2002, 2, 0, 0, 0, 0), e.hit(6001, 6, 0, 0, 0, 0);
  e.association(4, {2001, 2001, 6001, 0, 0, 0, 0, 0});
  csff_i(csff::kStats, 1) = 1, csff_i(csff::kStats, 3) = 1;
  CSSTHA(4, 0);
  csff_i(csff::kStats, 3) = 0;
  IQ(link(link(RCLINK.I(lk::kRST), 4), 9) + 1) = 2;
  out.clear();
  CSPSTA();
  const std::vector<std::string> l = lines();
  const auto at = std::find(l.begin(), l.end(), std::string(45, ' ') + "Ladder statistics, ISI= 4");
  ASSERT_NE(at, l.end()) << out;
  const std::string pad(33, ' ');
  const std::vector<std::string> want = {
      std::string(45, ' ') + "Ladder statistics, ISI= 4",
      std::string(45, ' ') + "------ ----------- ---- -",
      "",
      pad + " Brl 1       1     2     3     4",
      pad + " -----     ---   ---   ---   ---",
      "  no of SI hits /evt               1.00    0.00  1.00  0.00  0.00",
      "  % with track associated         50.00    0.00 50.00  0.00  0.00",
      "  % with >=2 tracks assd          50.00    0.00 50.00  0.00  0.00",
      " ",
      "  no of tracks /evt                0.50    0.00  0.50  0.00  0.00",
      "  % with SI hit associated       100.00    0.00100.00  0.00  0.00",
      "",
      pad + " Brl 2       5     6     7     8     9    10",
      pad + " -----     ---   ---   ---   ---   ---   ---",
      "  no of SI hits /evt               0.50    0.00  0.50  0.00  0.00  0.00  0.00",
      "  % with track associated        100.00    0.00100.00  0.00  0.00  0.00  0.00",
  };
  ASSERT_GE(size_t(l.end() - at), want.size()) << out;
  EXPECT_EQ(std::vector<std::string>(at, at + long(want.size())), want) << out;
  EXPECT_FALSE(printed("% with association error")) << "real data: no truth rows";
}

}  // namespace

namespace {

class CsNtuple : public CsStats {
 protected:
  void TearDown() override {
    HCDIR("//PAWC", " ");
    HDELET(0);
    CsStats::TearDown();
  }
  static void sign(int t, float kappa) { Q(SiEvent::track(t) + 13) = kappa; }
};

TEST_F(CsNtuple, TwoTrackEventsOnly) {
  struct Case {
    std::vector<float> kappas;
    const char* said;
  } cases[] = {{{-0.01f, 0.02f, 0.03f}, "Reject event: NCSCT,ITRA1,ITRA2=   3   0   0"},
               {{0.01f, 0.02f}, "Reject event: NCSCT,ITRA1,ITRA2=   2   0"},
               {{-0.01f, 0.02f}, "Accept event: NCSCT,ITRA1,ITRA2=   2   1   2"}};
  for (const Case& c : cases) {
    xtavo_test::new_event();
    header(7, 100);
    CSZEBR();
    RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
    IQ(RCLINK.I(lk::kCS) + 1) = int(c.kappas.size());
    for (int t = 1; t <= int(c.kappas.size()); ++t) sign(t, c.kappas[t - 1]);
    out.clear();
    CSNTUP();
    EXPECT_TRUE(printed(c.said)) << out;
  }
  // Track 1 with a second fit, r-phi and z hits in barrel 1 only; track 2 without one.
  const int ct = SiEvent::track(1);
  const int f2 = SiEvent::bank(ct, 2, "CSCF", 20, 98);
  IQ(f2 + 2) = 4000000, IQ(f2 + 5) = 307, IQ(f2 + 6) = 120;
  e.association(4, {2103, 0, 0, 0, 102105, 0, 0, 0});
  CSNTUP();
  HCDIR("//PAWC/CS/CSNTUP", " ");
  float row[102] = {};
  int idn = 0, ierr = 0;
  HGN(201, idn, 2, row, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(row[2], 7.0f) << "ncv1";
  EXPECT_EQ(row[3], 3.0f) << "ncw1";
  EXPECT_EQ(row[4], 120.0f) << "ncj1";
  EXPECT_EQ(row[2 + 10], 102.0f) << "ladder of the barrel-1 z hit";
  EXPECT_EQ(row[2 + 14], 4.0f) << "isi1";
  EXPECT_EQ(row[2 + 17], 999.0f) << "no barrel-2 r-phi hit";
  EXPECT_EQ(row[2 + 23], 9999.0f) << "csigxx1 needs both hits";
  for (int k = 52; k < 102; ++k) EXPECT_EQ(row[k], 0.0f) << "track 2 without a second fit, variable " << k;
}

}  // namespace
