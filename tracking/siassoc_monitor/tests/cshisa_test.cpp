// Set A on hand-made tracks: the booking per wafer count with the format
// titles, the cut block, the momentum cut, the wafer of the extrapolation,
// the classes that fill per ladder, an overlapping pair and two ladders
// that do not overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHisA : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  static constexpr int kTracks = 4;
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
    ev.book(kTracks);
  }
  static void track(int t, int cv, float p) {
    const int f = LQ(SiEvent::track(t) - 1);
    IQ(f + 2) = 11, IQ(f + 5) = cv, Q(f + 38) = p;
  }
  // An r-phi hit on ladder l of barrel b, residual d (cm) along y at
  // x = radius, error e; the detector record names wafer w at z.
  void rphi(int t, int b, int l, int w, float z, float d, float e) {
    const float r = b == 1 ? 6 : 10;
    const int code = 1000 * l + t;
    ev.hit(code, l, 0, z, 0, 0.01f);
    const int h = LQ(SiEvent::si() - 1);
    Q(h + 4) = r, Q(h + 5) = d, Q(h + 13) = e;
    ev.extrapolation(t, b, l, w, r, 0, z, 0);
    hits[t - 1][b - 1] = code;
  }
  void table() {
    std::vector<int32_t> v(4 * kTracks, 0);
    for (int t = 0; t < kTracks; ++t)
      for (int b = 0; b < 2; ++b) v[size_t(b * kTracks + t)] = hits[t][b];
    ev.association(1, v);
  }
  static int n(int id) { return entries("CSHISA/ISI1", id); }
  SiEvent ev;
  int hits[kTracks][2] = {};
};

TEST_F(CsHisA, BooksPerWaferAndPrintsItsCuts) {
  csff_r(csff::kHist, 17) = 1.0f;
  ev.association(1, {0});
  CSHISA();
  // Three wafers a ladder: 116 + 206 x 3.
  EXPECT_EQ(count("CSHISA/ISI1"), 734);
  EXPECT_EQ(count("CSHISA"), 0);
  struct Row { int id; const char* title; };
  const Row rows[] = {{91211, "(phi,ds), brl 2 wafer 1, CVCJ"},
                      {94033, "(phi,dz12), wafer 3, CWCJCZ"},
                      {1102, "(z,ds), ladder  11"},
                      {12502, "(z,dz), ladder 125"},
                      {11112502, "(z,dz12), ladders 111 and 125"},
                      {111, "ds, ladder   1 wafer 1"},
                      {2532, "ds/error, ladder  25 wafer 3"},
                      {112534, "ds12/error, ladders  11 and  25, wafer 3"},
                      {10111233, "dz12, ladders 101 and 112, wafer 3"},
                      {99034, "Phi, brl 1, CWCJCZ"}};
  for (const Row& r : rows) {
    const hbook::Hist* h = hist("CSHISA/ISI1", r.id);
    ASSERT_NE(h, nullptr) << r.id;
    std::string t = h->title;
    t.erase(t.find_last_not_of(' ') + 1);
    EXPECT_EQ(t, r.title) << r.id;
  }
  EXPECT_EQ(hist("CSHISA/ISI1", 94033)->kind, hbook::Kind::Prof);
  EXPECT_FLOAT_EQ(hist("CSHISA/ISI1", 94033)->ymax, 0.02f);
  EXPECT_FLOAT_EQ(hist("CSHISA/ISI1", 10111233)->xmax, 0.05f);
  EXPECT_EQ(block("          CSHISA cuts:", 3),
            (std::vector<std::string>{"          CSHISA cuts:", "     Min, max track momentum          :      1.000     0.000", ""}));
  const auto l = lines();
  const auto at = std::find(l.begin(), l.end(), "          CSHISA cuts:");
  ASSERT_NE(at, l.begin());
  EXPECT_EQ(*(at - 1), "");
}

TEST_F(CsHisA, LaddersPairsAndCuts) {
  csff_r(csff::kHist, 17) = 1.0f;
  // Track 1 (CVCJ, p at the cut): ladders 1 and 14, which do not overlap;
  // its barrel-1 record names wafer 2.
  track(1, 8, 1.0f);
  rphi(1, 1, 1, 2, 1.5f, 0.002f, 0.002f);
  rphi(1, 2, 14, 3, 2.5f, -0.002f, 0.002f);
  // Track 2 below the cut.
  track(2, 8, 0.9f);
  rphi(2, 1, 2, 1, 0, 0.002f, 0.002f);
  // Track 3: CJ, no per-ladder fills.
  track(3, 3, 2);
  rphi(3, 1, 3, 1, 0, 0.001f, 0.002f);
  // Track 4: CVCJ on the overlapping pair 4 and 16, wafers 1 and 3.
  track(4, 8, 5);
  rphi(4, 1, 4, 1, -4, 0.003f, 0.002f);
  rphi(4, 2, 16, 3, -4.5f, 0.001f, 0.002f);
  table();
  CSHISA();
  // The identifier is the message code, too wide for its field.
  const auto l = lines();
  EXPECT_EQ(std::count(l.begin(), l.end(), " CSHISA-****- E    7/  100/     0  Histogram ID=     11433 does not exist"), 1)
      << out;
  EXPECT_EQ(l.size(), 5u) << out;
  EXPECT_EQ(n(99001), 3);
  EXPECT_EQ(n(99101), 1);
  EXPECT_EQ(n(99102), 2);
  EXPECT_EQ(n(99112), 2);
  // The wafers of the records: track 1 in 91121, track 4 in 91111; barrel
  // 2 on wafer 3.
  EXPECT_EQ(n(91121), 1);
  EXPECT_EQ(n(91111), 1);
  EXPECT_EQ(n(91231), 2);
  EXPECT_EQ(n(92031), 2);
  // Per ladder: tracks 1 and 4 only.
  EXPECT_EQ(n(121), 1);
  EXPECT_EQ(n(122), 1);
  EXPECT_EQ(n(102), 1);
  EXPECT_EQ(n(1431), 1);
  EXPECT_EQ(n(311) + n(312), 0);
  EXPECT_EQ(n(411), 1);
  EXPECT_EQ(n(1631), 1);
  // The pair: ds1 - ds2 = 0.002, its significance 0.002 / (sqrt 2 x 0.002).
  EXPECT_EQ(n(41633), 1);
  EXPECT_NEAR(hist("CSHISA/ISI1", 41633)->swx, 0.002, 1e-5);
  EXPECT_NEAR(hist("CSHISA/ISI1", 41634)->swx, 1 / std::sqrt(2.0), 1e-3);
  EXPECT_EQ(n(401602), 1);
}

}  // namespace
