// The processor frame: cards into the control structure, set-up messages,
// the event order's early returns, the event line and statistics, the
// detector status, dropping and the end-of-job summary.
#include "testing/golden.hpp"
#include "tracking/central/cz/tests/cz_fixture.hpp"

using czt::CzTest;
using czt::lq;

namespace {

TEST_F(CzTest, ControlStructureHoldsEveryCard) {
  const int lzc = RCLINK.I(cz::kCzcLink);
  ASSERT_GT(lzc, 0);
  EXPECT_EQ(lzc, lq(RCLINK.I(lk::kCDC), 3));
  EXPECT_EQ(IQ(lzc - 2), 32);
  EXPECT_EQ(IQ(lzc - 1), 32);
  struct Case {
    int link;
    const char* tag;
    int n;
    int value;  // a value to look at
    float expected;
  } cases[] = {
      {cz::kCalb, "CALB", 28, 28, 0},        {cz::kChrg, "CHRG", 2, 1, 10},     {cz::kErr, "ERR ", 16, 9, 1.75f},
      {cz::kErr, "ERR ", 16, 8, 0.035f},     {cz::kFocu, "FOCU", 10, 9, 0.374f}, {cz::kHist, "HIST", 37, 2, 4},
      {cz::kLtoc, "LTOC", 12, 12, 12},       {cz::kMnsh, "MNSH", 1, 1, 4},      {cz::kMplx, "MPLX", 3, 3, 50},
      {cz::kQpil, "QPIL", 14, 14, -0.01383f}, {cz::kRlam, "RLAM", 24, 24, -0.7f}, {cz::kRoad, "ROAD", 8, 7, 99.9f},
      {cz::kTdos, "TDOS", 14, 14, 1},        {cz::kT03, "T03 ", 14, 14, 25},    {cz::kT04, "T04 ", 7, 7, 3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const int l = LQ(lzc - c.link);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(lzc + c.link), fortran::hollerith(c.tag));
    EXPECT_EQ(IQ(l - 1), c.n + 1);
    EXPECT_EQ(Q(l + 1), static_cast<float>(c.n));
    EXPECT_FLOAT_EQ(cz::card(c.link, c.value), c.expected);
  }
  EXPECT_EQ(cz::card_text(cz::kDrop, 1), "DROP");
  EXPECT_EQ(cz::card_text(cz::kPatr, 1), "ROA3");
  EXPECT_EQ(cz::card_text(cz::kTime, 1), "DOS ");
  EXPECT_EQ(cz::card_text(cz::kCafz, 3), "    ");
  for (int k = 1; k <= 32; ++k) EXPECT_GT(LQ(lzc - k), 0) << k;
  // The processing reads the copy: a later change of the card block is not seen.
  CZFFRD.R(119) = 9;
  EXPECT_FLOAT_EQ(cz::card(cz::kMnsh, 1), 4);
}

TEST_F(CzTest, SecondSetupRebuildsTheControlStructure) {
  CZFFRD.R(119) = 7;
  CZSETR();
  EXPECT_TRUE(printed("Drop CZ control structure"));
  EXPECT_FLOAT_EQ(cz::card(cz::kMnsh, 1), 7);
}

TEST_F(CzTest, SetupWithoutDacSaysSo) {
  const int dac = RCLINK.I(lk::kDAC);
  RCLINK.I(lk::kDAC) = 0;
  CZSETR();
  RCLINK.I(lk::kDAC) = dac;
  EXPECT_TRUE(printed("Top calibration bank 'DAC' not present"));
}

TEST_F(CzTest, EventStopsWithoutCalibration) {
  CZBAT();
  EXPECT_TRUE(printed("No CZ calibration structure"));
  czt::CzTest::calibration({1, 2, 4, 5});  // no CZMX
  CZCLNK();
  out.clear();
  CZBAT();
  EXPECT_TRUE(printed("No CZCA/CZGE/CZMX/CZCF calibration structure"));
  EXPECT_EQ(RCLINK.I(lk::kCZ), 0);
  // A simulated event needs only CZCT.
  CRO.I(cro::kExperiment) = 1001;
  out.clear();
  CZBAT();
  EXPECT_FALSE(printed("calibration structure"));
  EXPECT_GT(RCLINK.I(lk::kCZ), 0);
  EXPECT_EQ(IQ(RCLINK.I(lk::kCZ) - 2), 10);
}

TEST_F(CzTest, EventLineAndStatistics) {
  calibration();
  CZCLNK();
  // A hand-made segment top bank with two groups: segments of 6, 3 and 2 hits.
  int32_t lcz = 0;
  MZBOOK(ixevent(), lcz, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
  int32_t lse = 0;
  MZBOOK(ixevent(), lse, LQ(RCLINK.I(lk::kCD) - 3), -2, "CZSE", 2, 2, 110, 2, 0);
  IQ(lse + 1) = 3, IQ(lse + 2) = 11, IQ(lse + 3) = 4, IQ(lse + 4) = 2;
  int32_t l = 0;
  MZBOOK(ixevent(), l, lse, -1, "CZSG", 8, 8, 101, 2, 0);
  IQ(l + 1) = 2, IQ(l + 2) = 6, IQ(l + 3) = 3;
  l = 0;
  MZBOOK(ixevent(), l, lse, -2, "CZSG", 8, 8, 101, 2, 0);
  IQ(l + 1) = 1, IQ(l + 2) = 2;
  CRO.I(cro::kDebug) = 1;
  CRO.I(cro::kEvent) = 77;
  CZBAT();
  EXPECT_TRUE(printed(" CZ event-         5/5000/    77    3 segments,   11 assigned hits,    4 unassigned "
                      "(multiplexed) hits"))
      << out;
  const int lzs = RCLINK.I(cz::kCzsLink);
  ASSERT_GT(lzs, 0);
  const std::vector<int> want = {1, 3, 1, 0, 0, 1, 11, 4};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(IQ(lzs + k), want[k - 1]) << k;
}

TEST_F(CzTest, FlagsFollowTheEventCount) {
  calibration();
  CZCLNK();
  CZPRM0.I(czp::kCapt) = 3, CZPRM0.I(czp::kCapt + 1) = 5;    // capture
  CZPRM0.I(czp::kPlot) = 5, CZPRM0.I(czp::kPlot + 1) = 5;  // plot
  CZPRM0.I(czp::kPrint) = 6, CZPRM0.I(czp::kPrint + 1) = 9;  // print
  for (auto [n, capture, plot, print] : {std::tuple{2, 0, 0, 0}, {3, 1, 0, 0}, {5, 1, 1, 0}, {6, 0, 0, 1}}) {
    CRO.I(cro::kEventsRead) = n;
    CZBAT();
    EXPECT_EQ(CZPRM0.I(czp::kCaptFlag), capture) << n;
    EXPECT_EQ(CZPRM0.I(czp::kPlotFlag), plot) << n;
    EXPECT_EQ(CZPRM0.I(czp::kPrintFlag), print) << n;
  }
}

TEST_F(CzTest, DetectorStatus) {
  constexpr uint32_t kBit32 = 0x80000000u;
  struct Case {
    const char* what;
    int exp, run, evt;
    bool raw;
    std::vector<uint32_t> words;  // CZRA words from 1
    int istat;
    bool online_message;
  };
  auto w = [](uint32_t w1, std::vector<std::pair<int, uint32_t>> more = {}) {
    std::vector<uint32_t> v(25, 0);
    v[0] = w1;
    for (auto [k, x] : more) v[k - 1] = x;
    return v;
  };
  const Case cases[] = {
      {"no CZRA", 5, 5000, 10, false, {}, 1, false},
      {"simulation", 1001, 1, 10, true, w(1), 3, false},
      {"clean", 4, 4000, 10, true, w(0), 3, false},
      {"online digits only", 4, 4000, 10, true, w(kBit32), 3, true},
      {"read-out failure", 4, 4000, 10, true, w(kBit32 | 1u), 1, false},
      {"other bits", 4, 4000, 10, true, w(2), 2, false},
      {"error bits", 4, 4000, 10, true, w(0, {{18, 3}}), 2, false},
      {"too many error bits", 4, 4000, 10, true, w(0, {{18, 0xFFFFFFFFu}, {19, 1}}), 1, false},
      {"error summary outdated", 4, 4000, 5000, true, w(0), 2, false},
      {"summary ahead of the event", 4, 4000, 10, true, w(0, {{16, 11}}), 2, false},
      {"bits 9-16 of word 20 cleared above 4", 5, 5000, 10, true, w(0, {{20, 0xFF00u}}), 3, false},
      {"bits 9-16 counted at 4", 4, 4000, 10, true, w(0, {{20, 0xFF00u}}), 2, false},
      {"five bad boards", 4, 4000, 10, true, w(0, {{24, 31}}), 1, false},
      {"five bad boards, excepted run", 9, 8468, 7000, true, w(0, {{24, 31}}), 2, false},
      {"word 24 excepted", 10, 9300, 10, true, w(0, {{24, 8704}}), 3, false},
      {"experiment 1", 1, 1000, 10, true, w(1), 2, false},
      {"experiment 1, listed run", 1, 1539, 10, true, w(0), 1, false},
      {"experiment 2, early run", 2, 2000, 10, true, w(0), 2, false},
      {"experiment 2, listed run", 2, 2296, 20000, true, w(0), 1, false},
      {"experiment 3, early run, bit 32", 3, 2000, 10, true, w(kBit32), 2, false},
      {"experiment 4, limited run", 4, 4160, 10, true, w(0), 2, false},
      {"experiment 8, limited run", 8, 7157, 20341, true, w(0), 2, false},
      // The edges: summaries 3000 and 3500 events old, 32 and 33 error
      // bits, four and five bad boards, the runs that bound the lists.
      {"error summary 3000 old", 4, 4000, 3000, true, w(0, {{17, 3000}}), 3, false},
      {"error summary 3001 old", 4, 4000, 3001, true, w(0, {{17, 3001}}), 2, false},
      {"board summary 3500 old", 4, 4000, 3500, true, w(0, {{16, 3500}}), 3, false},
      {"board summary 3501 old", 4, 4000, 3501, true, w(0, {{16, 3501}}), 2, false},
      {"32 error bits", 4, 4000, 10, true, w(0, {{18, 0xFFFFFFFFu}}), 2, false},
      {"four bad boards", 4, 4000, 10, true, w(0, {{24, 15}}), 2, false},
      {"experiment 2, last early run", 2, 2353, 10, true, w(0), 2, false},
      {"experiment 2, first later run", 2, 2354, 10, true, w(0), 3, false},
      {"experiment 3, run 2279, bit 32", 3, 2279, 10, true, w(kBit32), 2, false},
      {"experiment 3, run 2280, bit 32", 3, 2280, 10, true, w(kBit32), 3, true},
      {"experiment 1, run 1917 in the window", 1, 1917, 16999, true, w(0), 1, false},
      {"experiment 1, run 1917 after it", 1, 1917, 17000, true, w(0), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    event();
    if (c.raw) czra(c.words);
    CRO.I(cro::kExperiment) = c.exp, CRO.I(cro::kRun) = c.run, CRO.I(cro::kEvent) = c.evt;
    out.clear();
    int istat = -1, iword = -1;
    CZSTAT(istat, iword);
    EXPECT_EQ(istat, c.istat);
    EXPECT_EQ(iword, 0);
    EXPECT_EQ(printed("Only online digits failed, so leave status at 3"), c.online_message);
  }
  RCLINK.I(lk::kDA) = 0;
  int istat = -1, iword = -1;
  CZSTAT(istat, iword);
  EXPECT_EQ(istat, 0);
}

TEST_F(CzTest, DropOrKeep) {
  for (const char* text : {"DROP", "KEEP"}) {
    SCOPED_TRACE(text);
    CZFFRD.I(35) = fortran::hollerith(text);
    CZSETR();
    cz_reset_first_calls();
    event();
    int32_t lra = czra();
    int32_t l = 0;
    MZBOOK(ixevent(), l, lra, -4, "CZUD", 48, 48, 49, 2, 0);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
    for (int k = 1; k <= 13; ++k) CZLINT.I(k) = 5;
    CZDROP();
    const bool keep = std::string(text) == "KEEP";
    EXPECT_EQ(lq(RCLINK.I(lk::kCD), 3) > 0, keep);
    EXPECT_EQ(lq(LQ(RCLINK.I(lk::kDA) - 3), 4) > 0, keep);
    EXPECT_EQ(CZLINT.I(1), 0);
    EXPECT_EQ(CZLINT.I(2), 5);
    for (int k = 3; k <= 13; ++k) EXPECT_EQ(CZLINT.I(k), 0);
  }
}

TEST_F(CzTest, EndOfJobSummary) {
  CZFIN();
  EXPECT_GOLDEN(lines(), "job_end/cz_statistics_no_events.txt");  // no averages without events
  const int lzs = RCLINK.I(cz::kCzsLink);
  const int v[8] = {4, 10, 1, 2, 3, 4, 50, 6};
  for (int k = 1; k <= 8; ++k) IQ(lzs + k) = v[k - 1];
  out.clear();
  CZFIN();
  EXPECT_GOLDEN(lines(), "job_end/cz_statistics.txt");
  RCLINK.I(cz::kCzsLink) = 0;
  out.clear();
  CZFIN();
  EXPECT_TRUE(printed(" *** NO CZ statistics!"));
  EXPECT_FALSE(printed("Statistics for CZ"));
}

TEST_F(CzTest, NoStatisticsBankWithoutCds) {
  const int cds = RCLINK.I(lk::kCDS);
  RCLINK.I(lk::kCDS) = 0;
  RCLINK.I(cz::kCzsLink) = 0;
  CZSETR();
  RCLINK.I(lk::kCDS) = cds;
  EXPECT_EQ(RCLINK.I(cz::kCzsLink), 0);
  out.clear();
  CZFIN();
  EXPECT_TRUE(printed(" *** NO CZ statistics!"));
}

}  // namespace
