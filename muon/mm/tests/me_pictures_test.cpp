// The end-cap pictures of DST blocks: the angles of the blocks associated
// with a central track and a muon's direction, as the plotting calls they
// make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "muon/me/meplot.hpp"
#include "muon/me/tests/me_recorder.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"

namespace {

using metest::Recorder;
using metest::stored;

// ---------------------------------------------------------------- DST blocks

class MeDst : public xtavo_test::JobTest {
 protected:
  MeDst() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::new_dst_event(420);
    out.clear();
  }
  // Block n of a type with the words given by position.
  static void block(const char* type, int n, std::vector<std::pair<int, int32_t>> ints,
                    std::vector<std::pair<int, float>> reals) {
    const int t = qg::type_index(type);
    std::vector<int32_t> iw(qg::int_positions(t)[0], 0);
    std::vector<float> rw(qg::real_positions(t)[0], 0.0f);
    for (auto [p, v] : ints) iw[p - 1] = v;
    for (auto [p, v] : reals) rw[p - 1] = v;
    int a = 0, b = 0;
    QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
  }
};

TEST_F(MeDst, AnglesPerBlockKind) {
  // Track 1: ECAL block 1 (theta 0.04: no data), no PRES or TOF, HCAL block 1
  // at theta 3.12 (beyond the last bar), MUON block 1 at (0, 100, 100).
  block("CTRK", 1, {{QGCIPA.JCIECA, 1}, {QGCIPA.JCIHCA, 1}, {QGCIPA.JCIMUO, 1}},
        {{QGCRPA.JCTHEC, 1.02f}, {QGCRPA.JCPHEC, 0.52f}, {QGCRPA.JCTHMU, 0.93f}, {QGCRPA.JCPHMU, 0.62f}});
  block("ECAL", 1, {}, {{QGERPA.JETHET, 0.04f}, {QGERPA.JEPHI, 1.23f}});
  block("HCAL", 1, {}, {{QGHRPA.JHTHET, 3.12f}, {QGHRPA.JHPHI, 2.02f}});
  block("MUON", 1, {}, {{QGMRPA.JMX, 0.0f}, {QGMRPA.JMY, 100.0f}, {QGMRPA.JMZ, 100.0f}});
  Recorder r;
  MEMATC(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{" ", " CTRK    IBLK  BLKN    THETA     PHI", std::string(38, '-'),
                                               "   1     CTRK    1     1.020    0.520",
                                               "   1     ECAL    1     0.040    1.230",
                                               "   1     PRES    0     0.000    0.000",
                                               "   1     TOF     0     0.000    0.000",
                                               "   1     HCAL    1     3.120    2.020",
                                               "   1     MUON    1     0.785    1.571",
                                               "   1     CTRK    1     0.930    0.620"}));
  EXPECT_EQ(r.calls, stored("mematc_track1.txt"));
  // A track number beyond the blocks.
  out.clear();
  Recorder none;
  MEMATC(2);
  EXPECT_EQ(lines(), (std::vector<std::string>{" *****  ONLY   1 Charged Tracks  *****"}));
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(MeDst, NoTracksPrintOnlyTheirLine) {
  Recorder r;
  MEMATC(0);
  MEDIR(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{" *** No blocks of CTRK type ***", " *** No blocks of CTRK type ***"}));
  EXPECT_TRUE(r.calls.empty());
}

// An angle of 0.05 is drawn, a smaller one is no data although its block
// exists; a direction of 0.0001 is present, a smaller one missing.
TEST_F(MeDst, SmallestAnglesShown) {
  struct Case {
    float ecal_theta;
    const char* ecal_pane;
    float track_theta;
    const char* track_plot;
  } cases[] = {{0.05f, "plot 3 'ECAL    Block  1    Theta= 0.050' 31 0.1 3.14 0.149:1", 1e-4f, "plot 1 ' ' 160 -0.29 1.31 0.005:1.2"},
               {0.0499f, "plot 3 'ECAL         ----  No Data  ----' 31 0.1 3.14", 0.99e-4f,
                "plot 1 ' ' 60 0.71 1.31 0.715:1 1.305:1"}};
  for (const Case& c : cases) {
    xtavo_test::new_dst_event(420);
    block("CTRK", 1, {{QGCIPA.JCIECA, 1}, {QGCIPA.JCIMUO, 1}}, {{QGCRPA.JCTHDM, c.track_theta}, {QGCRPA.JCPHDM, 1.0f}});
    block("ECAL", 1, {}, {{QGERPA.JETHET, c.ecal_theta}, {QGERPA.JEPHI, 1.0f}});
    block("MUON", 1, {}, {{QGMRPA.JMMTHE, 1.0f}, {QGMRPA.JMPHI, 1.0f}});
    Recorder r;
    MEMATC(1);
    MEDIR(1);
    const std::vector<std::string> p = r.plots();
    ASSERT_EQ(p.size(), 18u);
    EXPECT_EQ(p[2], c.ecal_pane);
    EXPECT_EQ(p[14], c.track_plot);
  }
}

TEST_F(MeDst, MuonDirection) {
  // Track 1 linked to MUON block 1; track 2 without a muon.
  block("CTRK", 1, {{QGCIPA.JCIMUO, 1}}, {{QGCRPA.JCTHDM, 1.003f}, {QGCRPA.JCPHDM, -0.5f}});
  block("CTRK", 2, {}, {{QGCRPA.JCTHDM, 2.0f}});
  block("MUON", 1, {{QGMIPA.JMKODE, 20}}, {{QGMRPA.JMMTHE, 1.104f}, {QGMRPA.JMPHI, 5.812f}});
  Recorder r;
  MEDIR(0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(r.calls, stored("medir_track1.txt"));
  // Chosen explicitly, the track without a muon says so.
  Recorder two;
  MEDIR(2);
  EXPECT_EQ(lines(), (std::vector<std::string>{"** JCIMUO LE 0 .. no muon connection **",
                                               "**  No Muon Connection in this event  ***"}));
  EXPECT_TRUE(two.plots().empty());
  out.clear();
  MEDIR(3);
  EXPECT_EQ(lines(), (std::vector<std::string>{" ** Only 2 CTRK in this event!! **"}));
}

TEST_F(MeDst, MissingMuonAzimuthMarksBothEnds) {
  block("CTRK", 1, {{QGCIPA.JCIMUO, 1}}, {{QGCRPA.JCTHDM, 1.003f}, {QGCRPA.JCPHDM, 2.503f}});
  block("MUON", 1, {}, {{QGMRPA.JMMTHE, 1.104f}});
  Recorder r;
  MEDIR(1);
  const std::vector<std::string> p = r.plots();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[2], "plot 3 ' ' 60 2.21 2.81 2.505:1.2");
  EXPECT_EQ(p[3], "plot 4 ' ' 60 2.21 2.81 2.215:1 2.805:1");
}

}  // namespace
