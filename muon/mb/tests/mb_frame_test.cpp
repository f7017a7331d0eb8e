// The MB frame: version, status, debug window, stage decisions, end-of-job
// statistics, and the calibration unpacking.
#include <gtest/gtest.h>

#include "framework/processors.hpp"
#include "muon/mb/tests/mb_fixture.hpp"

namespace mbtest {
namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

TEST_F(MbTest, VersionGroupOfTheBanner) {
  const int g = 4 * (crver_group("MB") - 1);
  ASSERT_GE(g, 0);
  EXPECT_EQ(CRVER.I(g + 1), 227);
  EXPECT_EQ(CRVER.I(g + 2), 1);
  EXPECT_EQ(CRVER.I(g + 3), 130314);
  EXPECT_EQ(CRVER.I(g + 4), 20626);
}

TEST_F(MbTest, StatusFromRawWordsAndRunTable) {
  struct Case {
    int exp, run, problem, det, trig;
    bool raw;
    int want_d, want_t, event = 5;
  } cases[] = {
      {1, 1000, 0, 0, 0, false, 1, 2},         // no MBRA
      {1, 1406, 0, 0, 0, true, 3, 3},          // before the first row
      {1, 1407, 0, 0, 0, true, 3, 2, 0},       // its start included
      {1, 1475, 0, 0, 0, true, 3, 2},          // inside the first row
      {1, 1476, 0, 0, 0, true, 3, 3},          // its end excluded
      {1, 1498, 0, 0, 0, true, 2, 3, 20289},   // the second row's last event
      {1, 1498, 0, 0, 0, true, 3, 3, 20290},
      {1, 1632, 0, 0, 0, true, 2, 3, 14012},
      {1, 1632, 0, 0, 0, true, 3, 3, 14013},
      {3, 10, 16, 3, 1, true, 2, 1},           // no samples: status 2
      {3, 10, 64, 3, 1, true, 1, 1},
      {3, 10, 4, 3, 2, true, 1, 2},
      {2, 2299, 0, 3, 3, true, 1, 1},
      {2, 2299, 0, 3, 3, true, 3, 3, 31200},  // the last row's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    new_event();
    CRO.I(cro::kExperiment) = c.exp, CRO.I(cro::kRun) = c.run, CRO.I(cro::kEvent) = c.event;
    if (!c.raw) {
      int32_t l = mbra();
      MZDROP(ixstor(), l, " ");
    } else {
      IQ(mbra() + 8) = c.det, IQ(mbra() + 10) = c.trig, IQ(mbra() + 11) = c.problem;
    }
    int32_t d = 0, t = 0;
    MBSTAT(d, t);
    EXPECT_EQ(d, c.want_d);
    EXPECT_EQ(t, c.want_t);
  }
}

// The steering block's defaults as the processor's initialisation sets them.
TEST_F(MbTest, SteeringDefaults) {
  const float reals[][2] = {{2, 0.3f},   {3, 33.0f},  {4, 2.2f},    {5, 0.35f},   {6, 0.8f},   {7, 0.3f},
                            {8, 33.0f},  {9, 2.2f},   {10, 0.35f},  {11, 1.0f},   {13, 0.02f}, {14, 2.0f},
                            {15, 1.0f},  {16, 0.001f}, {17, 0.001f}, {19, 400.0f}, {24, -0.35f}, {25, -0.1f},
                            {26, 0.1f},  {27, 0.6f},  {28, -0.35f}, {29, -0.25f}, {30, 0.25f}, {31, 0.35f}};
  for (const auto& r : reals) EXPECT_FLOAT_EQ(MBRCFF.R(static_cast<int>(r[0])), r[1]) << r[0];
  const int ints[][2] = {{1, 0}, {12, 3}, {18, 0}, {32, 2}, {48, 1}, {49, 0}, {50, 1}};
  for (const auto& i : ints) EXPECT_EQ(MBRCFF.I(i[0]), i[1]) << i[0];
}

TEST_F(MbTest, DebugWindowAndStageDecisions) {
  MBRCFF.I(mbr::kDebugWin) = 10, MBRCFF.I(mbr::kDebugWin + 1) = 20, MBRCFF.I(mbr::kDebugWin + 2) = 5;
  std::vector<int> on;
  for (int e = 1; e <= 25; ++e) {
    CRO.I(cro::kEventsRead) = e;
    new_event();
    MBBAT();
    if (MBRCFF.I(mbr::kDebug)) on.push_back(e);
  }
  EXPECT_EQ(on, (std::vector<int>{10, 15, 20}));
}

TEST_F(MbTest, RawStructureShapes) {
  // Five links: refused.
  int32_t l = mbra();
  MZDROP(ixstor(), l, " ");
  book(RCLINK.I(lk::kDA), 12, "MBRA", 5, 15);
  MBBAT();
  EXPECT_TRUE(printed("BAD RAW DATA BANK STRUCTURE"));
  EXPECT_EQ(link(RCLINK.I(lk::kMB), 1), 0);

  // Pulses of version 920923 are old, 920924 new.
  for (int vers : {920923, 920924}) {
    new_event();
    IQ(mbra() + 2) = 1;
    book_words("MBPL", mbra(), 2, {1, 11, vers, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    MBRCFF.I(mbr::kProces) = 6;
    MBBAT();
  }
  EXPECT_EQ(CMBSTA.I(17), 1);
  EXPECT_EQ(CMBSTA.I(18), 1);
}

// Which stage routines run, as the debug lines name them.
TEST_F(MbTest, RerunFromAFailedStage) {
  layout();
  MBRCFF.I(mbr::kTpds) = 1, MBRCFF.I(mbr::kCalx) = 1;
  for (int t = 1; t <= kMbTpds; ++t)
    for (int k = 1; k <= kMbPairs; ++k) mbc::tpds(t, k) = 10 * (t - 1) + k;
  MBRCFF.I(mbr::kDebugWin) = 1, MBRCFF.I(mbr::kDebugWin + 1) = 1;
  CRO.I(cro::kEventsRead) = 1;
  struct Case {
    int proces, word2;
    bool stage2;
  } cases[] = {{3, -1, true}, {3, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word2);
    new_event();
    MBRCFF.I(mbr::kProces) = c.proces;
    IQ(mbra() + 1) = 1, IQ(mbra() + 2) = c.word2, IQ(mbra() + 11) = 16;   // a hit list
    book_words("MBHT", mbra(), 1, {1, 4, 280000, 280000, 1, 0, 44, 40});
    book_words("MBPL", mbra(), 2, {1, 11, 920924, 1, 2, 5000, 0, 0, 0, 0, 0, 0, 0, 2, 0});
    out.clear();
    MBBAT();
    EXPECT_EQ(printed(" ** CALLING MBSTG2 **"), c.stage2);
    // Stage 3 runs on the pulses either way, and every later stage with it.
    EXPECT_TRUE(printed(" ** CALLING MBSTG3 **"));
    EXPECT_TRUE(printed(" ** CALLING MBMC **"));
    EXPECT_TRUE(printed(" ** CALLING MBTR **"));
  }
}

TEST_F(MbTest, OnlineResultsCopiedWithStageSix) {
  layout();
  MBRCFF.I(mbr::kProces) = 6;
  book_words("MBLC", mbra(), 3, {0, 16, 2, 1});
  book_words("MBMC", mbra(), 4, {0, 11, 3, 1});
  book_words("MBTR", mbra(), 5, {7});
  book_words("MBUN", mbra(), 6, {1, 2});
  MBBAT();
  const int lmb = RCLINK.I(lk::kMB);
  const char* names[4] = {"MBLC", "MBMC", "MBTR", "MBUN"};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(live(link(lmb, k)));
    EXPECT_EQ(fortran::hollerith_text(IQ(link(lmb, k) - 4)), names[k - 1]);
  }
  EXPECT_FALSE(printed("CALLING"));
  EXPECT_FALSE(printed("MBSTG3"));
}

TEST_F(MbTest, ChangedOnlineCoordinateLayoutIsRemade) {
  layout();
  MBRCFF.I(mbr::kProces) = 6;
  book_words("MBLC", mbra(), 3, {1, 16, 2, 1, 3, 50000, 0, 0, 0, 0, 0, 330000, 22000, 3500, 0, 0, 0, 0, 0, 0});
  book_words("MBMC", mbra(), 4, {0, 9, 3, 1});
  MBBAT();
  EXPECT_TRUE(printed("MBMC BANK FORMAT HAS CHANGED - RERUN STAGE 4"));
  const int lmc = link(RCLINK.I(lk::kMB), 2);
  ASSERT_TRUE(live(lmc));
  EXPECT_EQ(iword(lmc, 2), 11);
  EXPECT_EQ(iword(lmc, 1), 2);
}

TEST_F(MbTest, EndOfJobLines) {
  for (int k = 1; k <= 23; ++k) CMBSTA.I(k) = k;
  MBFIN();
  const std::vector<std::string> want = {
      " MB Statistics",
      " =============",
      "    16 Events with FADC data on input",
      "    17 Events with pulse data (old algorithm) on input",
      "    18 Events with pulse data (new algorithm) on input",
      "    20/   22 Events with fitted pulses / stage 2 run",
      "    21/   23 Events with points found / stage 3 run",
      "     7 Events with no local points",
      "     8 Events with some good coordinates",
      "     9 Events had less than 2 points",
      "    10 Events failed to get XY segment",
      "    11 Events found 1 or more XY segments",
      "     1 Tracks found in xy but not z",
      "     2 Tracks dropped due to sharing 2 or more hits",
      "     3 3 hit tracks dropped due to sharing 1 hit",
      "     4 2 hit tracks dropped due to sharing 1 hit",
      "     5 Tracks killed by pointing cut in xy",
      "     6 Tracks with z dropped due to pointing cut",
      "    12  Segments got z fit first time",
      "    13  Segments required dropping z hit(s)",
      "    14  Segments required Multiway z fit",
      "    15  Z hits recovered after fit",
  };
  EXPECT_EQ(lines(), want);
}

// ------------------------------------------------------------ calibration

class MbCalibTest : public MbTest {
 protected:
  int mbct(int nl) {
    if (!live(RCLINK.I(lk::kDAC))) {
      int32_t l = 0;
      MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
      RCLINK.I(lk::kDAC) = l;
    }
    int32_t old = link(RCLINK.I(lk::kDAC), 12);
    if (live(old)) MZDROP(ixstor(), old, " ");
    return book(RCLINK.I(lk::kDAC), 12, "MBCT", nl, 0, {.div = ixcons()});
  }
};

TEST_F(MbCalibTest, StatusWordFlags) {
  auto bits = [](std::initializer_list<int> b) {
    int32_t s = 0;
    for (int n : b) s |= 1 << n;
    return s;
  };
  const int32_t all = bits({3, 7, 9, 11, 13, 15, 17, 23, 25, 27});
  struct Case {
    int32_t s;
    int zsign, bit1, fine, med, coarse, wire;
  } cases[] = {
      {all, 0, 0, 0, 0, 0, 0},
      {bits({3, 7, 9, 11, 13, 15, 17, 23, 25}), 0, 0, 1, 0, 0, 1},
      {all | 1, 1, 0, 0, 0, 0, 0},
      {all | 2, 0, 1, 1, 1, 0, 1},
      {all & ~(1 << 23), 0, 0, 0, 0, 1, 1},
      {all & ~(1 << 13), 0, 0, 0, 1, 0, 1},
      {0, 0, 0, 1, 1, 1, 1},
  };
  mbct(10);
  std::vector<int32_t> okay(3 * kMbWires, 0);
  for (size_t k = 0; k < std::size(cases); ++k) okay[3 * k] = cases[k].s;
  for (int w = static_cast<int>(std::size(cases)) + 1; w <= kMbWires; ++w) okay[3 * (w - 1)] = all;
  book_words("OKAY", link(RCLINK.I(lk::kDAC), 12), 10, okay, 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_TRUE(printed("New style constants loaded for 220 wires"));
  EXPECT_EQ(MBRCFF.I(mbr::kOkay), 1);
  EXPECT_EQ(MBRCFF.I(mbr::kCalx), 0);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const int w = static_cast<int>(k) + 1;
    const Case& c = cases[k];
    EXPECT_EQ(mbc::ok(w, mbc::kZSign), c.zsign);
    EXPECT_EQ(mbc::ok(w, mbc::kBit1), c.bit1);
    EXPECT_EQ(mbc::ok(w, mbc::kFineBad), c.fine);
    EXPECT_EQ(mbc::ok(w, mbc::kMedBad), c.med);
    EXPECT_EQ(mbc::ok(w, mbc::kCoarseBad), c.coarse);
    EXPECT_EQ(mbc::ok(w, mbc::kWireBad), c.wire);
  }
}

TEST_F(MbCalibTest, RecordsUnpackedPerWire) {
  const int lct = mbct(10);
  std::vector<int32_t> info = {220, 10, 2, 9, 2, 6, 7, 8, 24, 10};
  book_words("INFO", lct, 2, info, 0, {.div = ixcons()});
  std::vector<int32_t> calx(2 * kMbWires), tpds(240);
  for (int w = 1; w <= kMbWires; ++w) {
    float v = 0.005f * w, t = 1.0f + w;
    std::memcpy(&calx[2 * (w - 1)], &v, 4);
    std::memcpy(&calx[2 * (w - 1) + 1], &t, 4);
  }
  for (int k = 0; k < 240; ++k) tpds[k] = k + 1;
  book_words("CALX", link(RCLINK.I(lk::kDAC), 12), 5, calx, 0, {.div = ixcons()});
  book_words("TPDS", link(RCLINK.I(lk::kDAC), 12), 9, tpds, 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_FLOAT_EQ(mbc::velocity(7), 0.035f);
  EXPECT_FLOAT_EQ(mbc::t0(220), 221.0f);
  EXPECT_EQ(mbc::tpds(3, 2), 22);   // TPD 3, pair 2: record word 2*10+2
  EXPECT_EQ(MBRCFF.I(mbr::kGeom), 0);
}

TEST_F(MbCalibTest, OldStyleChainAndOversizedInfo) {
  mbct(1);
  for (int m = 0; m < 219; ++m) book_words("MBGE", link(RCLINK.I(lk::kDAC), 12), 1, {0, 0, 0, 0}, 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_TRUE(printed("Old style constants loaded for 219 wires"));
  EXPECT_EQ(MBVOLS.I(1), 219);
  EXPECT_EQ(MBRCFF.I(mbr::kGeom), 0);

  int lct = mbct(10);
  book_words("INFO", lct, 2, {400, 10, 2, 9, 2, 6, 7, 8, 30, 12}, 0, {.div = ixcons()});
  book_words("TPDS", link(RCLINK.I(lk::kDAC), 12), 9, std::vector<int32_t>(5, 1), 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_EQ(MBVOLS.I(1), kMbWires);
  EXPECT_EQ(count_lines("limited to"), 3);
  EXPECT_TRUE(printed("New style constants loaded for 220 wires"));
}

// An old-style chain of 250 wires, then new-style records without INFO:
// the per-wire blocks are filled for their 220 wires only.
TEST_F(MbCalibTest, OldStyleWiresBeyondTheBlocks) {
  mbct(1);
  for (int m = 0; m < 250; ++m) book_words("MBGE", link(RCLINK.I(lk::kDAC), 12), 1, {0, 0, 0, 0}, 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_EQ(MBVOLS.I(1), 250);
  mbct(10);
  book_words("OKAY", link(RCLINK.I(lk::kDAC), 12), 10, std::vector<int32_t>(3 * 250, 0), 0, {.div = ixcons()});
  MBCFIL();
  EXPECT_TRUE(printed("New style constants loaded for 220 wires"));
  EXPECT_EQ(mbc::ok(220, mbc::kWireBad), 1);
}

TEST_F(MbCalibTest, NothingReadWithoutDirectories) {
  RCHTOP[12] = "    ";
  mb_database_list();
  EXPECT_EQ(NMBDB.I(mbdb::kDbLength), 0);
  QOFLAG.I(qoflag::kRefresh) = 0;
  MBCALR();
  EXPECT_EQ(out, "");
  // A refresh with no MBCT in the data (a DST): nothing to unpack, no word.
  QOFLAG.I(qoflag::kRefresh) = 1;
  if (int32_t l = link(RCLINK.I(lk::kDAC), 12)) MZDROP(ixstor(), l, " ");
  MBCALR();
  EXPECT_EQ(out, "");
  mbct(10);
  QOFLAG.I(qoflag::kRefresh) = 1;
  MBCALR();   // straight to the unpacking
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_TRUE(printed("New style constants loaded for 220 wires"));
  QOFLAG.I(qoflag::kRefresh) = 0;
}

}  // namespace
}  // namespace mbtest
