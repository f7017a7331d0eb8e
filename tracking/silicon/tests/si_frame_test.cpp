// The SI processor's frame: its banner and cards, the process selection and
// parameter printout of the run set-up, the skip rules and stage order of
// the event entry, the SI top bank, the silicon status of an event and the
// end-of-job run file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "testing/scratch.hpp"
#include "testing/si_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

class SiFrame : public xtavo_test::SiJobTest {
 protected:
  // The record header: type, experiment, run, event, time.
  static void header(int type, int exp, int run, int event = 1, int time = 0) {
    CRO.I(cro::header(hword::kDat)) = type, CRO.I(cro::header(hword::kExpt)) = exp, CRO.I(cro::header(hword::kRun)) = run;
    CRO.I(cro::header(hword::kEvt)) = event, CRO.I(cro::header(hword::kTime)) = time;
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = run;
  }
  // DA at link 3 of REV with SIRA at its link 20; word 1 of SIRA given.
  static void raw_data(int word1 = 0) {
    const int div = ixevent();
    RCLINK.I(lk::kDA) = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1, div);
    const int sira = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kDA), 20, "SIRA", 4, 1, div);
    IQ(sira + 1) = word1;
  }
  static void select(std::vector<const char*> words) {
    for (int k = 0; k < 8; ++k) SIFFRD.I(sif::kBat + k) = fortran::hollerith("    ");
    for (size_t k = 0; k < words.size(); ++k) SIFFRD.I(sif::kBat + int(k)) = fortran::hollerith(words[k]);
    SISETR();
  }
  static bool booked() { return live(down(RCLINK.I(lk::kCD), 8)); }
};

TEST_F(SiFrame, InitialisationEntersTheBannerCardsAndFormats) {
  // Group 36 of /CRVER/, words 141-144.
  EXPECT_EQ(CRVER.I(141), 215);
  EXPECT_EQ(CRVER.I(142), 1);
  EXPECT_EQ(CRVER.I(143), 130314);
  EXPECT_EQ(CRVER.I(144), 20626);
  EXPECT_EQ(SIFFRD.I(sif::kTest + 1), 6);
  EXPECT_EQ(SIFFRD.I(sif::kForce + 6), -1);
  EXPECT_FLOAT_EQ(SIFFRD.R(sif::kCuts + 7), 8.0f);
  EXPECT_EQ(SIFFRD.I(sif::kCuts + 16), 2);
  EXPECT_FLOAT_EQ(SIFFRD.R(sif::kAlgn + 4), 0.0007f);
  EXPECT_EQ(SIFFRD.I(sif::kMcsr + 1), 54);
  EXPECT_FLOAT_EQ(SIFFRD.R(sif::kMcsr + 2), 0.0009f);
  EXPECT_EQ(SIFFRD.I(sif::kMcsr + 8), 0);
  EXPECT_FLOAT_EQ(SIFFRD.R(sif::kMcef + 2), 1.0f);
  EXPECT_EQ(SIFFRD.I(sif::kBat), fortran::hollerith("    "));
  EXPECT_FLOAT_EQ(SIEXCC.R(sie::kExc + 1), -2.0f);
  EXPECT_EQ(SIEXCC.I(sie::kCchi + 11), 5);
  EXPECT_EQ(SIZBIO.I(sizb::kSi), 2);
  EXPECT_EQ(SIZBIO.I(sizb::kSict), 3);
  EXPECT_NE(SIZBIO.I(sizb::kSila), 0);
}

TEST_F(SiFrame, ProcessSelection) {
  struct Case {
    std::vector<const char*> words;
    std::vector<int> on;   // /SILOGI/ words set
    std::string message;
    bool invalid = false;
  } cases[] = {
      {{}, {silogi::kPatr}, "PATR processes selected (default)"},
      {{"PATR", "HIST", "XXXX"}, {silogi::kPatr, silogi::kHist}, "PATR HIST processes selected", true},
      {{"DROP", "PEDS", "NOIS"}, {silogi::kPeds, silogi::kNois, silogi::kDrop}, "PEDS NOIS DROP processes selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    out.clear();
    select(c.words);
    for (int k = 1; k <= 8; ++k)
      EXPECT_EQ(SILOGI.I(k), std::count(c.on.begin(), c.on.end(), k) ? 1 : 0) << k;
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_FALSE(printed(c.message + " (default)") && !c.words.empty()) << out;
    EXPECT_EQ(printed("Invalid process XXXXrequested"), c.invalid) << out;
  }
}

TEST_F(SiFrame, RunParametersPrintout) {
  select({"PATR", "NOIS", "PUPD"});
  const std::vector<std::string> want = {
      "               SI Processor: Parameters and Options",
      "               =====================================",
      "                                                     r-phi     r-z",
      "     Incoherent and coherent noise cut (sigma):      2.00      2.00",
      "     Noisy channel cut (absolute)             :      5.00      5.00",
      "     Pedestal and noise updating parameters   :    0.0100    0.0001    0.0100    0.0001",
      "     Hit channel cut (sigma)                  :      4.00      4.00",
      "     Neighbouring channel cut (sigma)         :      2.00      2.00",
      "     Cluster road (number of neighbours)      :         1         2",
      "     Cluster S/N cut                          :      8.00      6.00",
      "     Alignment flags (barl,ladr,det,nonp)     :     1     1     1     0",
      "     Intrinsic r-phi resolution  (microns)    :      7.00",
      "     Intrinsic r-z   resolution  (microns)    :     12.00",
      "     r-phi alignment uncertainty (microns)    :     10.00",
      "     r-z   alignment uncertainty (microns)    :     20.00",
      "     r-z intrinsic resolution theta dependence:  1",
      "",
      "     SI Monte Carlo Options",
      "     =======================",
      "",
      "",
      "     Hit smearing requested : Ladders     x         y         z         tx        ty        tz",
      "                              1 - 54    0.0009    0.0000    0.0000    0.0000    0.0000    0.0000",
      "",
      "     Hit efficiency requested : Ladders   Efficiency",
      "                                 1 - 54    1.0000",
      "",
  };
  const auto l = lines();
  auto first = std::find(l.begin(), l.end(), want[0]);
  ASSERT_NE(first, l.end()) << out;
  ASSERT_GE(size_t(l.end() - first), want.size()) << out;
  EXPECT_EQ(std::vector<std::string>(first, first + long(want.size())), want);
}

TEST_F(SiFrame, MonteCarloOptionsOffAndTestBeamBox) {
  SIFFRD.I(sif::kMcsr) = 0, SIFFRD.I(sif::kMcef) = 0;
  SIFFRD.I(sif::kTest) = 2, SIFFRD.I(sif::kTest + 1) = 4;
  select({"PATR"});
  const auto l = lines();
  auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s); };
  const auto box = at("               *************************************");
  ASSERT_NE(box, l.end()) << out;
  ASSERT_GE(box - l.begin(), 3);
  EXPECT_EQ(*(box - 1), "");
  EXPECT_EQ(*(box + 2), "               *       Silicon Test Beam           *");
  EXPECT_EQ(*(box + 4), "               *     Number of ladders =    4      *");
  EXPECT_EQ(*(box + 7), "");
  const auto smear = at("     Hit smearing NOT requested");
  ASSERT_NE(smear, l.end()) << out;
  EXPECT_EQ(*(smear - 1), "");
  EXPECT_EQ(*(smear + 1), "");
  EXPECT_EQ(*(smear + 3), "     Hit efficiency NOT requested");
}

TEST_F(SiFrame, SkipRulesOfTheEventEntry) {
  select({});
  struct Case {
    int type, exp, frame_exp, run;
    bool processed;
    const char* message;
  } cases[] = {
      {3, 1, 1, 100, true, nullptr},        // test beam: no skip rule
      {1, 1006, 1, 3000, false, nullptr},   // both experiments without silicon
      {1, 6, 7, 3000, true, nullptr},       // framework experiment 7 has it
      {1, 2, 2, 2359, false, "Run Number < 2360 \" Skip event"},
      {1, 2, 2, 2360, true, nullptr},
      {5, 1000, 1000, 3000, false, nullptr},   // simulated, both without silicon
      {5, 1000, 7, 10, true, "Monte Carlo header bank nonexistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exp * 10000 + c.run);
    xtavo_test::new_event();
    raw_data();
    header(c.type, c.exp, c.run);
    CRO.I(cro::kExperiment) = c.frame_exp;
    out.clear();
    SIBAT();
    EXPECT_EQ(booked(), c.processed);
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
    EXPECT_EQ(printed("End of SI processor :    0 Ladders    0 Clusters    0 Hits"), c.processed) << out;
  }
}

TEST_F(SiFrame, DebugNamesTheDataType) {
  select({"PATR", "DROP"});
  SIFFRD.I(sif::kDebug) = 1;
  struct Case {
    int type, exp;
    const char* name;
  } cases[] = {{1, 2, "Silicon Data"},
               {3, 2, "Silicon Test Beam"},
               {5, 2, "Silicon Monte Carlo"},
               {2, 1001, "Silicon Monte Carlo"},
               {1, 1000, "Silicon Data"},
               {2, 1000, "Silicon unknown data type  2"}};
  for (const Case& c : cases) {
    xtavo_test::new_event();
    raw_data();
    header(c.type, c.exp, 2400);
    CRO.I(cro::kExperiment) = 7;
    out.clear();
    SIBAT();
    EXPECT_TRUE(printed(std::string("  ") + c.name + "\n")) << out;
    EXPECT_TRUE(printed("Silicon batch processor")) << out;
    EXPECT_TRUE(printed("Book SI silicon bank")) << out;
    EXPECT_TRUE(printed("Drop silicon banks")) << out;
  }
}

TEST_F(SiFrame, MonteCarloSeedsOfTheEvent) {
  select({});
  raw_data();
  header(5, 1002, 1);
  const int ex = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kREV), 1, "EX  ", 3, 1, ixevent());
  RCLINK.I(lk::kEX) = ex;
  const int mc = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kEX), 2, "MC  ", 4, 6, ixevent());
  IQ(mc + 5) = 123456789, IQ(mc + 6) = 42;
  xtavo_test::SiGeometry::bank(mc, 4, "CHEA", 20, 1, ixevent());
  SIFFRD.I(sif::kDebug) = 1;
  SIBAT();
  EXPECT_TRUE(printed("Silicon cheat information exists")) << out;
  EXPECT_TRUE(printed("Monte Carlo random number seeds    123456789          42")) << out;
  EXPECT_FALSE(printed("Monte Carlo header bank nonexistent")) << out;
  EXPECT_EQ(RCLINK.I(lk::kMC), down(RCLINK.I(lk::kEX), 2));
}

TEST_F(SiFrame, EndMessagesAndMissingRawData) {
  header(1, 2, 2400);
  select({"PEDS", "PATR"});
  raw_data();
  SIBAT();
  EXPECT_TRUE(printed("Silicon pedestal run")) << out;
  EXPECT_FALSE(printed("End of SI processor")) << out;

  select({"HIST"});
  SIBAT();
  EXPECT_TRUE(printed("Unknown silicon batch processor")) << out;

  select({});
  xtavo_test::new_event();
  header(1, 2, 2400);
  out.clear();
  SIBAT();
  EXPECT_TRUE(printed("Silicon raw data bank nonexistent")) << out;
  EXPECT_FALSE(booked());
  EXPECT_FALSE(printed("End of SI processor")) << out;
}

TEST_F(SiFrame, TheTopBankIsBookedAfreshAtCdLink8) {
  select({});
  header(1, 2, 2400);
  raw_data();
  SIBAT();
  const int first = RCLINK.I(lk::kSI);
  ASSERT_TRUE(live(first));
  EXPECT_EQ(first, down(RCLINK.I(lk::kCD), 8));
  EXPECT_EQ(IQ(first - 3), 5);
  EXPECT_EQ(IQ(first - 1), 4);
  IQ(first + 1) = 7;
  SIBAT();
  EXPECT_EQ(IQ(RCLINK.I(lk::kSI) + 1), 0);
  EXPECT_EQ(zebra::bank::chain_length(down(RCLINK.I(lk::kCD), 8)), 1);
}

TEST_F(SiFrame, SiliconStatusByRunEventAndTime) {
  struct Case {
    int type, run, event, time, sira;
    int status;
  } cases[] = {
      {1, 2345, 1, 0, 0, 0},        {1, 2346, 1, 0, 0, 1},        {1, 2365, 1, 0, 0, 3},
      {1, 2367, 74000, 0, 0, 2},    {1, 2367, 76000, 0, 0, 3},    {1, 2371, 85000, 0, 0, 0},
      {1, 2371, 95000, 0, 0, 3},    {1, 2371, 105000, 0, 0, 2},   {1, 2375, 115000, 0, 0, 2},
      {1, 2375, 110000, 0, 0, 3},   {1, 2435, 1, 140000, 0, 1},   {1, 2435, 1, 150000, 0, 3},
      {1, 2470, 1, 0, 0, 2},        {1, 2520, 1, 0, 0, 0},        {1, 3278, 1, 0, 0, 2},
      {1, 3563, 1, 0, 0, 0},        {1, 3700, 1, 0, 0, 2},        {1, 5600, 1, 0, 0, 1},
      {1, 6000, 1, 0, 0x7, 3},      {1, 6000, 1, 0, 0x6, 2},      {5, 2345, 1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.run) + "/" + std::to_string(c.event));
    xtavo_test::new_event();
    raw_data(c.sira);
    header(c.type, 2, c.run, c.event, c.time);
    int32_t s = -1, w = -1;
    SISTAT(s, w);
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(w, 0);
  }
  // Both ends of every run range, and of every event and time window.
  struct Edge {
    int first, last, status;
  } const runs[] = {{2346, 2362, 1}, {2363, 2366, 3}, {2368, 2370, 3}, {2372, 2374, 3}, {2376, 2434, 3},
                    {2436, 2460, 3}, {2461, 2481, 2}, {2482, 2517, 3}, {2518, 2534, 0}, {2535, 3251, 3},
                    {3252, 3266, 0}, {3267, 3277, 3}, {3278, 3278, 2}, {3279, 3561, 3}, {3562, 3565, 0},
                    {3566, 3999, 2}, {4000, 5516, 3}, {5517, 5999, 1}};
  auto status = [&](int run, int event, int time, int sira = 0) {
    xtavo_test::new_event();
    raw_data(sira);
    header(1, 2, run, event, time);
    int32_t st = -1, w = -1;
    SISTAT(st, w);
    return st;
  };
  for (const Edge& e : runs) {
    EXPECT_EQ(status(e.first, 1, 0), e.status) << e.first;
    EXPECT_EQ(status(e.last, 1, 0), e.status) << e.last;
  }
  EXPECT_EQ(status(6000, 1, 0, 0x1), 1);
  struct Window {
    int run, first, last, inside, outside;
    bool time;
  } const windows[] = {{2367, 73094, 75188, 2, 3, false},   {2371, 80713, 89815, 0, 3, false},
                       {2371, 103398, 107039, 2, 3, false}, {2375, 102731, 107623, 2, 3, false},
                       {2375, 112546, 116880, 2, 3, false}, {2375, 121437, 125977, 2, 3, false},
                       {2375, 130842, 135289, 2, 3, false}, {2375, 140086, 144830, 2, 3, false},
                       {2435, 132500, 143000, 1, 3, true}};
  for (const Window& w : windows) {
    SCOPED_TRACE(std::to_string(w.run) + " " + std::to_string(w.first));
    for (int v : {w.first, w.last}) EXPECT_EQ(w.time ? status(w.run, 1, v) : status(w.run, v, 0), w.inside) << v;
    for (int v : {w.first - 1, w.last + 1})
      EXPECT_EQ(w.time ? status(w.run, 1, v) : status(w.run, v, 0), w.outside) << v;
  }
  xtavo_test::new_event();
  int32_t s = -1, w = -1;
  SISTAT(s, w);
  EXPECT_EQ(s, 0);   // no raw data
}

TEST_F(SiFrame, ExperimentSevenStatusFromTheRunStatusBank) {
  book_defaults();
  const int sigc0 = down(down(RCLINK.I(lk::kDAC), 20), 4);
  ASSERT_TRUE(live(sigc0));
  int32_t l = sigc0;
  MZPUSH(ixstor(), l, 0, 2, " ");
  const int sigc = down(down(RCLINK.I(lk::kDAC), 20), 4);
  IQ(sigc + 1) = 2371, IQ(sigc + 2) = 1, IQ(sigc + 3) = 94000, IQ(sigc + 4) = 96000;
  struct Case {
    int event, status, previous;
  } cases[] = {{95000, 1, 3}, {85000, 0, 0}, {97000, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    raw_data();
    header(1, 7, 2371, c.event);
    int32_t s = -1, w = -1;
    SISTAT(s, w);
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(w, c.previous);
  }
  // A range count beyond the bank's words reads only the ranges it holds.
  IQ(sigc + 2) = 1 << 30;
  header(1, 7, 2371, 95000);
  int32_t s1 = -1, w1 = -1;
  SISTAT(s1, w1);
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(w1, 3);
  IQ(sigc + 1) = 2372;
  out.clear();
  int32_t s = -1, w = -1;
  SISTAT(s, w);
  EXPECT_EQ(s, 3);
  EXPECT_TRUE(printed("Invalid run number =    2372 found in SIGC bank")) << out;
}

TEST_F(SiFrame, EndOfJobRunFile) {
  xtavo_test::ScratchDir dir(true);
  select({"PATR", "HIST"});
  SIFFRD.I(sif::kHist + 7) = 2;
  hbook::enter_directory("SI");
  HBOOK1(1, "silicon", 10, 0, 1, 0);
  HCDIR("//PAWC", " ");
  struct Case {
    int run;
    const char* file;
  } cases[] = {{42, "sirun0  42.rz"}, {4711, "sirun04711.rz"}};   // file names in lower case
  for (const Case& c : cases) {
    CRO.I(cro::kRun) = c.run;
    SIFIN();
    EXPECT_TRUE(std::filesystem::exists(c.file)) << c.file;
  }
  std::filesystem::remove("sirun04711.rz");
  out.clear();
  CRO.I(cro::kRun) = 10000;
  SIFIN();
  EXPECT_TRUE(printed("Run number greater than allowed max  9999")) << out;
  EXPECT_TRUE(std::filesystem::exists("sirun04711.rz"));   // the name of the run before
  std::string cur;
  HCDIR(cur, "R");
  EXPECT_EQ(fortran::trim(cur), "//PAWC");
}

}  // namespace
