// HBOOK1, HBOOK2, HFILL, HMAXIM, HMINIM and HDELET on the one registry.
#include <gtest/gtest.h>

#include <vector>

#include "hbook/hbook.hpp"
#include "testing/print.hpp"
#include "testing/scratch.hpp"

namespace {

struct Bridge : ::testing::Test {
  std::string msgs;
  xtavo_test::PrintCapture capture{msgs};
  std::vector<hbook::Kind> made;
  void SetUp() override {
    hbook::reset_all();
    HLIMIT(-200000);
    gCurrentHist = 0;
    saved = hbook::bridge_booking_hook();
    hbook::bridge_booking_hook() = [this](hbook::Kind k) { made.push_back(k); };
  }
  void TearDown() override {
    hbook::bridge_booking_hook() = saved;
    hbook::reset_all();
  }
  std::function<void(hbook::Kind)> saved;
};

TEST_F(Bridge, RebookingRulesAndTheCurrentHistogram) {
  HBOOK1(101, "a", 10, 0, 10, 0);
  hbook::Hist* h = hbook::find_anywhere(101);
  ASSERT_TRUE(h);
  h->c1(3) = 7;
  HBOOK1(101, "b", 20, 0, 1, 0);  // kept, contents and binning
  EXPECT_EQ(hbook::find_anywhere(101)->nx, 10);
  EXPECT_EQ(hbook::find_anywhere(101)->c1(3), 7);
  HFILL(999, 1, 1, 1);
  EXPECT_EQ(msgs, "hfill_ 999 not existing\n");
  EXPECT_FALSE(hbook::exists(999));
  HBOOK2(202, "c", 4, 0, 4, 4, 0, 4, 0);
  HFILL(202, 1.5, 2.5, 3);
  EXPECT_FLOAT_EQ(hbook::find_anywhere(202)->c2(2, 3), 3);
  HBOOK2(202, "c", 8, 0, 8, 8, 0, 8, 0);  // re-booking empties, keeps binning
  EXPECT_EQ(hbook::find_anywhere(202)->nx, 4);
  EXPECT_FLOAT_EQ(hbook::find_anywhere(202)->c2(2, 3), 0);
  EXPECT_EQ(hbook::find_anywhere(202)->entries, 0);
  // HBOOK2 of a 1-D id empties it too.
  HBOOK2(101, "d", 2, 0, 2, 2, 0, 2, 0);
  EXPECT_EQ(hbook::find_anywhere(101)->kind, hbook::Kind::H1);
  EXPECT_EQ(hbook::find_anywhere(101)->c1(3), 0);
  // Only new ids become current and reach the plotting side.
  EXPECT_EQ(gCurrentHist, 202);
  EXPECT_EQ(made, (std::vector<hbook::Kind>{hbook::Kind::H1, hbook::Kind::H2}));
  HBOOK1(101, "a", 10, 0, 10, 0);
  HMINIM(101, -5);  // ID is not used: the current histogram gets it
  EXPECT_TRUE(hbook::find_anywhere(202)->has_min);
  EXPECT_FLOAT_EQ(hbook::find_anywhere(202)->vmin, -5);
  EXPECT_FALSE(hbook::find_anywhere(101)->has_min);
  HMAXIM(0, 9);
  EXPECT_FLOAT_EQ(hbook::find_anywhere(202)->vmax, 9);
  HDELET(202);
  EXPECT_TRUE(hbook::exists(202));
  EXPECT_EQ(msgs, "hfill_ 999 not existing\n");
}

TEST_F(Bridge, FillsOneDimensionalHistogramsAtX) {
  HBOOK1(11, "hits per wire", 10, 0, 10, 0);
  HFILL(11, 2.5, 0, 1);
  HFILL(11, 2.5, 0, 1);
  HFILL(11, 7.5, 3, 0.5);   // Y plays no part
  HFILL(11, -1, 0, 1);      // underflow
  HFILL(11, 10, 0, 2);      // overflow
  EXPECT_FLOAT_EQ(HI(11, 3), 2);
  EXPECT_FLOAT_EQ(HI(11, 8), 0.5);
  EXPECT_FLOAT_EQ(HI(11, 0), 1);
  EXPECT_FLOAT_EQ(HI(11, 11), 2);
  EXPECT_FLOAT_EQ(HSUM(11), 2.5);
  int n = 0;
  HNOENT(11, n);
  EXPECT_EQ(n, 5);
  // The packlib's fill and the front end's add up on the same object.
  HF1(11, 2.5, 1);
  EXPECT_FLOAT_EQ(HI(11, 3), 3);
  // 2-D fills keep their projections filled.
  HBOOK2(12, "map", 2, 0, 2, 2, 0, 2, 0);
  HBPROX(12, 0);
  HFILL(12, 0.5, 1.5, 4);
  EXPECT_FLOAT_EQ(HIJ(12, 1, 2), 4);
  float px[2];
  HUNPAK(12, px, "PROX", 0);
  EXPECT_FLOAT_EQ(px[0], 4);
  // An automatic binning waits for its fills, then holds them all.
  HBOOK1(13, "auto", 10, 0, 0, 0);
  for (int i = 0; i < 20; ++i) HFILL(13, float(i), 0, 1);
  EXPECT_FLOAT_EQ(HSUM(13), 20);
  EXPECT_TRUE(msgs.empty()) << msgs;
}

TEST_F(Bridge, OneIdSpaceAcrossDirectories) {
  HMDIR("CV", "S");
  HBOOK1(7, "t0", 4, 0, 4, 0);
  HCDIR("//PAWC", " ");
  HBOOK1(7, "again", 8, 0, 8, 0);  // known id: nothing booked here
  EXPECT_FALSE(hbook::exists(7));
  HFILL(7, 1.5, 0, 2);
  HMAXIM(0, 50);
  HCDIR("//PAWC/CV", " ");
  EXPECT_FLOAT_EQ(HI(7, 2), 2);
  ASSERT_TRUE(hbook::find(7)->has_max);
  EXPECT_FLOAT_EQ(hbook::find(7)->vmax, 50);
  EXPECT_TRUE(msgs.empty()) << msgs;
  // A reset of the registry forgets the front ends' ids too.
  hbook::reset_all();
  HFILL(7, 1.5, 0, 2);
  HMINIM(0, 1);
  EXPECT_EQ(msgs, "hfill_ 7 not existing\nhminim_ , no histogram defined \n");
  msgs.clear();
  HMAXIM(0, 1);
  EXPECT_EQ(msgs, "hmaxim_ , no histogram defined \n");
}

TEST_F(Bridge, OneDimensionalFillsReachTheHistogramFile) {
  xtavo_test::ScratchDir dir;
  HBOOK1(21, "residuals", 20, -1, 1, 0);
  float sum = 0;
  for (int i = 0; i < 40; ++i) {
    float w = float(1 + i % 3);
    HFILL(21, -0.975f + 0.05f * float(i % 20), 0, w);
    sum += w;
  }
  float before[20];
  HUNPAK(21, before, "HIST", 0);
  int lrecl = 1024, istat = -1;
  HROPEN(31, "MON", dir.path("monitor.histo"), "N", lrecl, istat);
  ASSERT_EQ(istat, 0) << msgs;
  int icycle = 0;
  HROUT(21, icycle, " ");
  HREND("MON");
  EXPECT_EQ(icycle, 1);

  hbook::reset_all();
  HROPEN(31, "MON", dir.path("monitor.histo"), " ", lrecl, istat);
  ASSERT_EQ(istat, 0) << msgs;
  HRIN(21, 9999, 0);
  EXPECT_EQ(hbook::iquest(1), 0) << msgs;
  HREND("MON");
  HCDIR("//PAWC", " ");
  float after[20];
  HUNPAK(21, after, "HIST", 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_FLOAT_EQ(HSUM(21), sum);
  int n = 0;
  HNOENT(21, n);
  EXPECT_EQ(n, 40);
  EXPECT_TRUE(msgs.empty()) << msgs;
}

}  // namespace

TEST_F(Bridge, GlobalTitleAndPlotInitialisation) {
  HTITLE("ZELM   Run   123 Event    45 - CTRK/ECAL     ");
  EXPECT_EQ(hbook::global_title(), "ZELM   Run   123 Event    45 - CTRK/ECAL");
  HTITLE(" ");
  EXPECT_EQ(hbook::global_title(), "");
  HPLINT(0);
  EXPECT_EQ(hbook::hplot_workstation(), 0);
}
