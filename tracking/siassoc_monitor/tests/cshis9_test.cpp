// Set 9 on hand-made tracks, extrapolations and hits: the generated
// titles, one barrel's hit only, both barrels, pT outside the classes, a
// barrel without its cylinder extrapolation, a residual of exactly 0, no
// geometry at the first call.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"
#include "tracking/silicon/silicon.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHis9 : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  static constexpr int kTracks = 4;
  void SetUp() override {
    CsMonitorTest::SetUp();
    ev.book(kTracks);
  }
  // Track t's fit without silicon: CV word, CZ count, pT.
  static void track(int t, int cv, int cz, float pt) {
    const int f = LQ(SiEvent::track(t) - 1);
    IQ(f + 2) = 11, IQ(f + 5) = cv, IQ(f + 7) = cz, Q(f + 39) = pt;
  }
  // An r-phi hit of ladder l at (x, y) with r-phi error e, and the
  // detector record of track t on that ladder at (x, y0).
  void rphi(int t, int b, int l, float x, float y, float y0, float e) {
    const int code = 1000 * l + t;
    ev.hit(code, l, 0, 0, std::atan2(y, x), 0.01f);
    const int h = LQ(SiEvent::si() - 1);
    Q(h + 4) = x, Q(h + 5) = y, Q(h + 13) = e;
    ev.extrapolation(t, b, l, 2, x, y0, 0, 0);
    hits[t - 1][b - 1] = code;
  }
  // The assignment table of algorithm 2 from hits[track][barrel] (r-phi).
  void table() {
    std::vector<int32_t> w(4 * kTracks, 0);
    for (int t = 0; t < kTracks; ++t)
      for (int b = 0; b < 2; ++b) w[size_t(b * kTracks + t)] = hits[t][b];
    ev.association(2, w);
  }
  static float at(int id, float x, float y = 0) { return value("CSHIS9/ISI2", id, x, y); }
  SiEvent ev;
  int hits[kTracks][2] = {};
};

TEST_F(CsHis9, BooksPerTableWithTheGeneratedTitles) {
  ev.association(2, {0, 0, 0, 0});
  CSHIS9();
  EXPECT_EQ(count("CSHIS9"), 0);
  EXPECT_EQ(count("CSHIS9/ISI1"), -1);
  EXPECT_EQ(count("CSHIS9/ISI2"), 164);
  struct Row { int id; const char* title; float hi; };
  const Row rows[] = {{1101, "ds1, CJ, 0.25-0.50", 0.4f},          {1116, "ds1, CVCJ, 8.00-50.0", 0.025f},
                      {1213, "ds1-ds2, CVCJ, 1.00-2.00", 0.05f},   {2236, "dz1-dz2, CWCJCZ, 8.00-50.0", 0.02f},
                      {2213, "dz1-dz2, CWCJ, 1.00-2.00", 0.1f},    {2401, "Nsig dz12, CJ, 0.25-0.5", 10},
                      {2406, "Nsig dz12, CJ, 8.00-50.", 10},       {2411, "Nsig dz12, CWCJ, 0.25-0.50", 10},
                      {326, "Nsig dz1, CWCJCZ", 10},               {335, "Nsig dz12, CWCJCZ", 10},
                      {201, "(ds1,ds2)", 1500}};
  for (const Row& r : rows) {
    const hbook::Hist* h = hist("CSHIS9/ISI2", r.id);
    ASSERT_NE(h, nullptr) << r.id;
    EXPECT_EQ(h->title, r.title);
    EXPECT_FLOAT_EQ(h->xmax, r.hi) << r.id;
    EXPECT_FLOAT_EQ(h->xmin, -r.hi) << r.id;
  }
}

TEST_F(CsHis9, ResidualsAndSignificances) {
  // Track 1: CVCJ, pT class 2, a barrel-1 hit 30 um off, its error 30 um.
  track(1, 8, 0, 0.6f);
  rphi(1, 1, 1, 6, 0.003f, 0, 0.003f);
  // Track 2: pT below the classes, hits in both barrels, +30 and -30 um.
  track(2, 3, 0, 0.1f);
  rphi(2, 1, 2, 0, 6.0f, 6.0f, 0.003f);
  Q(LQ(SiEvent::si() - 1) + 4) = -0.003f;
  rphi(2, 2, 6, 10, 0, 0.003f, 0.003f);
  // Track 3: a hit exactly on the track.
  track(3, 8, 0, 3);
  rphi(3, 1, 3, 6, 0, 0, 0.003f);
  // Track 4: hits in both barrels, no cylinder extrapolation of barrel 2.
  track(4, 8, 0, 3);
  rphi(4, 1, 4, 6, 0.002f, 0, 0.002f);
  rphi(4, 2, 7, 10, 0.004f, 0, 0.002f);
  for (int t = 1; t <= 4; ++t) ev.extrapolation(t, -1, 0, 0, 6, 0, 0);
  for (int t = 1; t <= 3; ++t) ev.extrapolation(t, -2, 0, 0, 10, 0, 0);
  table();
  CSHIS9();
  EXPECT_TRUE(out.empty()) << out;
  // Track 1: 301, 304, 1112, 1312 only (NS12 stays 9999); tracks 2 and 4
  // have significance 1 in barrel 1 too.
  EXPECT_EQ(at(301, 1.01f), 3);
  EXPECT_EQ(at(304, 1.01f), 2);
  EXPECT_NEAR(hist("CSHIS9/ISI2", 1112)->swx, 0.003, 1e-6);
  EXPECT_EQ(at(1312, 1.01f), 1);
  // Track 2: class 0: 201 at (30, -30) um, NS12 = 0.006 / (sqrt 2 x 0.003).
  EXPECT_EQ(at(201, 30, -30), 1);
  EXPECT_EQ(entries("CSHIS9/ISI2", 201), 1);
  EXPECT_EQ(entries("CSHIS9/ISI2", 311), 1);
  EXPECT_NEAR(hist("CSHIS9/ISI2", 311)->swx, std::sqrt(2.0), 1e-3);
  EXPECT_EQ(entries("CSHIS9/ISI2", 312), 1);
  EXPECT_NEAR(hist("CSHIS9/ISI2", 302)->swx, -1, 1e-3);
  EXPECT_EQ(entries("CSHIS9/ISI2", 1401) + entries("CSHIS9/ISI2", 1201), 0);
  // Tracks 3 and 4: the residual 0 and the barrel without its cylinder
  // fill nothing; track 4's barrel-1 hit fills its class 4 block.
  EXPECT_EQ(entries("CSHIS9/ISI2", 301), 3);
  EXPECT_EQ(entries("CSHIS9/ISI2", 302), 1);
  EXPECT_EQ(entries("CSHIS9/ISI2", 1114), 1);
  EXPECT_EQ(entries("CSHIS9/ISI2", 1214) + entries("CSHIS9/ISI2", 1414), 0);
  EXPECT_EQ(entries("CSHIS9/ISI2", 321), 0);
}

TEST_F(CsHis9, NoGeometryAtTheFirstCallNeverBooks) {
  ev.association(2, {0, 0});
  const int sige = SILINK.I(silk::kSige);
  SILINK.I(silk::kSige) = 0;
  CSHIS9();
  SILINK.I(silk::kSige) = sige;
  CSHIS9();
  EXPECT_EQ(count("CSHIS9"), -1);
  EXPECT_TRUE(out.empty()) << out;
}

}  // namespace
