// Two-photon selections on hand-made events, each flag at and beside its
// cuts.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/selection/tests/selection_fixture.hpp"

namespace {

using seltest::SelTest;
using Fill = std::function<void()>;

class TwoPhoton : public SelTest {};

void gnrl(double ebea, double seb = 0, double see = 0) {
  SelTest::put_words_ok("GNRL", 1, {}, {{"EBEA", ebea}, {"SEB", seb}, {"SEE", see}});
}
// A track of transverse momentum pt along phi, total momentum p (pt when
// 0), charge q and energy-loss weights (electron, muon, pion, kaon, proton).
void track(int n, double pt, double q, double phi = 0, std::array<double, 5> w = {}, int nhcj = 30, double p = 0) {
  SelTest::put_words_ok("CTRK", n, {{"NHCJ", nhcj}, {"NHDE", nhcj}},
                        {{"PX", pt * std::cos(phi)}, {"PY", pt * std::sin(phi)}, {"P", p > 0 ? p : pt}, {"Q", q},
                         {"R1", 20.0}, {"WDE", w[0]}, {"WDMU", w[1]}, {"WDPI", w[2]}, {"WDK", w[3]}, {"WDP", w[4]}});
}
void ecal(int n, int sour, double e, int nblo = 2, double th = 1.5707963, double ph = 0, double frmx = 0.5) {
  SelTest::put_words_ok("ECAL", n, {{"SOUR", sour}, {"NBLO", nblo}},
                        {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}, {"FRMX", frmx}});
}

TEST_F(TwoPhoton, TaggedByAForwardCluster) {
  // EBEA 40: the tag needs 14 GeV.
  struct Case {
    const char* what;
    Fill fill;
    int twop;
  };
  const Case cases[] = {
      {"FDET at 0.35 EBEA", [] { track(1, 1, 1), track(2, 1, -1), SelTest::put_words_ok("FDET", 1, {}, {{"E", 14.0}}); }, 1},
      {"FDET below", [] { track(1, 1, 1), track(2, 1, -1), SelTest::put_words_ok("FDET", 1, {}, {{"E", 13.99}}); }, 0},
      {"one good track", [] { track(1, 1, 1), track(2, 1, -1, 0, {}, 19), SelTest::put_words_ok("FDET", 1, {}, {{"E", 30.0}}); }, 0},
      {"a SIW cluster", [] { track(1, 1, 1), track(2, 1, -1), SelTest::put_words_ok("SIW ", 1, {}, {{"E", 14.0}}); }, 1},
      {"ECAL SOUR 128", [] { track(1, 1, 1), track(2, 1, -1), ecal(1, 128, 30); }, 0},
      {"ECAL SOUR 384", [] { track(1, 1, 1), track(2, 1, -1), ecal(1, 384, 30); }, 1},
      {"ECAL one block", [] { track(1, 1, 1), track(2, 1, -1), ecal(1, 256, 30, 1); }, 0},
      {"ECAL FRMX above 0.99", [] { track(1, 1, 1), track(2, 1, -1), ecal(1, 256, 30, 2, 0.2, 0, 0.995); }, 0},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    gnrl(40);
    c.fill();
    QGFUNS();
    int twop = -1;
    RTWOPH(twop);
    EXPECT_EQ(twop, c.twop) << c.what;
  }
}

TEST_F(TwoPhoton, UntaggedExclusive) {
  const std::array<double, 5> proton = {0, 0, 0, 0, 0.5}, kaon = {0, 0, 0, 0.5, 0}, electron = {0.5, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Fill fill;
    bool ggse, fugg;
  };
  const Case cases[] = {
      {"a proton pair", [=] { track(1, 0.5, 1, 0, proton), track(2, 0.5, -1, 3, proton); }, true, true},
      {"the first without proton weight", [=] { track(1, 0.5, 1), track(2, 0.5, -1, 3, proton); }, false, true},
      {"an unselected track with more momentum",
       [=] { track(1, 0.5, 1, 0, proton), track(2, 0.5, -1, 3, proton), track(3, 0.1, 1, 1, {}, 10, 2.0); }, false,
       true},
      {"too much ECAL energy for the first", [=] { gnrl(45, 20, 3), track(1, 0.5, 1, 0, proton), track(2, 0.5, -1, 3, proton); },
       false, true},
      {"pt 0.4 and 2.0", [] { track(1, 0.4, 1), track(2, 2.0, -1, 3); }, false, false},
      {"pt 0.6 and 2.0", [] { track(1, 0.6, 1), track(2, 2.0, -1, 3); }, false, true},
      {"pt 0.4 and 2.0 with a kaon", [=] { track(1, 0.4, 1, 0, kaon), track(2, 2.0, -1, 3); }, false, true},
      {"pt 0.6 and 2.0 of one charge", [] { track(1, 0.6, 1), track(2, 2.0, 1, 3); }, false, false},
      {"pt 0.6 and 2.0 with 11 GeV of clusters", [] { track(1, 0.6, 1), track(2, 2.0, -1, 3), ecal(1, 128, 11); },
       false, false},
      {"three tracks", [] { track(1, 0.6, 1), track(2, 2.0, -1, 3), track(3, 1.0, 1, 1); }, false, true},
      {"three tracks with an electron", [=] { track(1, 0.6, 1, 0, electron), track(2, 2.0, -1, 3), track(3, 1.0, 1, 1); },
       false, false},
      {"three tracks with a proton", [=] { track(1, 0.6, 1, 0, proton), track(2, 2.0, -1, 3), track(3, 1.0, 1, 1); },
       false, false},
      {"six tracks", [] { for (int k = 1; k <= 6; ++k) track(k, 1.0, k % 2 ? 1 : -1, k); }, false, false},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    gnrl(45);
    c.fill();
    QGFUNS();
    EXPECT_EQ(QVGGSE(), c.ggse) << c.what;
    EXPECT_EQ(QVFUGG(), c.fugg) << c.what;
  }
  event(1005, 1, 1);
  track(1, 0.6, 1), track(2, 2.0, -1, 3);
  QGFUNS();
  EXPECT_FALSE(QVGGSE()) << "no GNRL block";
  EXPECT_FALSE(QVFUGG()) << "no GNRL block";
}

TEST_F(TwoPhoton, UntaggedInclusive) {
  struct Case {
    const char* what;
    Fill fill;
    bool utgg;
  };
  const Case cases[] = {
      {"three tracks, 1.5 GeV clusters back to back",
       [] { track(1, 1, 1), track(2, 1, -1, 2), track(3, 1, 1, 4), ecal(1, 128, 1.5), ecal(2, 128, 1.5, 2, 1.5707963, 3.1415927); },
       true},
      {"two tracks",
       [] { track(1, 1, 1), track(2, 1, -1, 2), ecal(1, 128, 1.5), ecal(2, 128, 1.5, 2, 1.5707963, 3.1415927); }, false},
      {"the clusters 60 degrees apart",
       [] { track(1, 1, 1), track(2, 1, -1, 2), track(3, 1, 1, 4), ecal(1, 128, 1.5), ecal(2, 128, 1.5, 2, 1.5707963, 1.0472); },
       false},
      {"too much energy",
       [] { track(1, 1, 1), track(2, 1, -1, 2), track(3, 1, 1, 4), ecal(1, 128, 12), ecal(2, 128, 12, 2, 1.5707963, 3.1415927); },
       false},
      {"no ECAL block", [] { track(1, 1, 1), track(2, 1, -1, 2), track(3, 1, 1, 4); }, false},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    gnrl(45);
    c.fill();
    QGFUNS();
    EXPECT_EQ(QVUTGG(), c.utgg) << c.what;
  }
}

}  // namespace
