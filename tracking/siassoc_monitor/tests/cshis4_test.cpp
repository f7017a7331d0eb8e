// Set 4 on hand-made tracks, extrapolations and gap candidates: a
// simulated track split in two, the azimuth folded into 0 to 360, the
// single-hit candidates, extrapolations into the barrel without a hit.
#include <gtest/gtest.h>

#include <vector>

#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHis4 : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
    ev.book(4);
  }
  static int ct(int t, int ncj, int kine) {
    const int l = SiEvent::track(t);
    IQ(l + 4) = 512, IQ(l + 5) = ncj, IQ(l + 6) = 4, IQ(l + 7) = kine;
    return l;
  }
  // A gap candidate with its two hits and extrapolations.
  static void candidate(int h1, int h2, int x1, int x2) {
    const int pm = SiEvent::bank(SiEvent::cs(), 5, "CSPM", 4, 26);
    IQ(pm + 2) = h1, IQ(pm + 3) = h2, Q(pm + 25) = 2.5f, Q(pm + 26) = 3.5f;
    LQ(pm - 3) = x1, LQ(pm - 4) = x2;
  }
  static int n(int id) { return entries("CSHIS4", id); }
  SiEvent ev;
};

TEST_F(CsHis4, SplitTracksAzimuthAndCandidates) {
  // Tracks 1 and 2 are one simulated track, 40 CJ hits before 120; track 3
  // has a GEANT number above 200.
  ct(1, 40, 5), ct(2, 120, 5), ct(3, 60, 201), ct(4, 10, 0);
  ev.extrapolation(4, 1, 1, 2, 6, -0.6f, 0.5f);
  Q(LQ(LQ(SiEvent::track(4) - 1) - 7) + 8) = -0.1f;
  Q(LQ(LQ(SiEvent::track(4) - 1) - 7) + 20) = 0.25f;
  ev.extrapolation(4, -1, 0, 0, 6, 0, 0.5f, 1e-6f);
  const int x = LQ(LQ(SiEvent::track(4) - 1) - 7);
  // Barrel-2 z hit only, barrel-1 r-phi hit only, both hits.
  candidate(0, 105201, x, x);
  candidate(1001, 0, x, x);
  candidate(1001, 6001, x, x);
  CSHIS4();
  EXPECT_EQ(count("CSHIS4"), 63);
  EXPECT_EQ(hist("CSHIS4", 818)->title, "z2 xtp, z=10, avoid phi-gap");
  EXPECT_EQ(hist("CSHIS4", 505)->nx, 50);
  EXPECT_TRUE(hist("CSHIS4", 153)->opt & hbook::kTabl);
  EXPECT_EQ(n(172), 1);
  EXPECT_EQ(value("CSHIS4", 172, 121, 41), 1);
  // The track chain is left in decreasing CJ hits.
  std::vector<int> order;
  for (int l : zebra::bank::chain(LQ(SiEvent::cs() - 3))) order.push_back(IQ(l + 1));
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
  // -0.1 rad is 354.27 degrees.
  EXPECT_EQ(value("CSHIS4", 211, 354.27f, 0.25f), 1);
  EXPECT_NEAR(hist("CSHIS4", 301)->swx, 10, 1e-3);
  EXPECT_EQ(n(503) + n(513), 2);
  EXPECT_EQ(n(502) + n(512), 2);
  EXPECT_EQ(n(501) + n(504) + n(505) + n(511) + n(514) + n(515), 0);
  EXPECT_EQ(value("CSHIS4", 513, 0.5f, 3.6f), 1);
}

TEST_F(CsHis4, ExtrapolationIntoTheBarrelWithoutAHit) {
  ct(1, 50, 0), ct(2, 50, 0);
  for (int t = 1; t <= 2; ++t) {
    ev.extrapolation(t, 1, 1, 2, 6, 0, 1.5f, 1e-4f, 1e-2f, -0.5f, -2);
    ev.extrapolation(t, 2, 5, 2, 10, 0, 2.5f);
  }
  // Track 1: r-phi hit in barrel 2 only; track 2: in both barrels.
  ev.association(2, {0, 1002, 0, 0, 5001, 5002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  CSHIS4();
  EXPECT_EQ(n(801), 1);
  EXPECT_EQ(n(803), 1);
  EXPECT_EQ(n(805), 1);
  EXPECT_EQ(n(807), 1);
  EXPECT_EQ(value("CSHIS4", 803, 1.5f), 1);
  EXPECT_EQ(n(802) + n(804) + n(806) + n(808), 0);
  EXPECT_EQ(n(811) + n(812), 0);
}

TEST_F(CsHis4, NoTracksBooksAndFillsNothing) {
  CSHIS4();
  EXPECT_EQ(count("CSHIS4"), 63);
  EXPECT_EQ(n(152), 0);
  EXPECT_EQ(current(), "//PAWC/CS/CSHIS4");
}

}  // namespace
