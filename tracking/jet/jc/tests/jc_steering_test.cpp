// The jet chamber's steering: initialisation, the magnet-state decision,
// the method dispatch, the event entry and the chamber status.
#include <gtest/gtest.h>

#include <string>

#include "framework/processors.hpp"
#include "hbook/hbook.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

using jct::JcTest;

// Option "R" makes HCDIR return the current path in its argument instead of changing the
// directory.
std::string current_directory() {
  std::string path;
  HCDIR(path, "R");
  return path;
}

// Runs the initialisation through the processor table, as a job would, then compares the common
// blocks with the expected defaults and checks the histogram directories.
TEST_F(JcTest, InitialisationSetsDefaultsAndLeavesPawcCurrent) {
  proc::fill("JC", {.init = JCINIT});
  proc::call("JC", proc::kInit);
  // Word 9 is the print unit, which follows the framework's setting, so it is compared with that
  // word and not with a fixed number.
  const int defaults[13] = {3, 2, 2, 1, 0, 2, 0, 2, CRO.I(cro::kPrintUnit), 1, 0, -1, 0};
  for (int k = 1; k <= 13; ++k) EXPECT_EQ(CJRGLS.I(k), defaults[k - 1]) << "word " << k;
  // Every card's defaults, word by word.
  struct Ints {
    const char* card;
    int32_t* first;
    std::vector<int32_t> want;
  };
  const Ints ints[] = {
      {"CJTP", JCTPOS.at(jccard::kTpos), {1, 1, 0, 10000, 0, 10000, 0, 10000, 0}},
      {"CJST", JCSTR.at(jcstr::kDigiMode), {-1, 0, -1, 1, 0, 0, 0, 1, 1, -1, 3}},
      {"CJRI", JCRZPI.at(jccard::kRzInt), {16, 0, 20, 0, 1, 144, 0, 2000, 0, 511}},
      {"CJDI", JCDSTR.at(jcdstr::kIdstr), {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"JCZ*", JCZCTL.at(jczctl::kZGlobal), {2, 1, 1, 1, 1}},
      {"JCVNCAL JCONL", nullptr, {}},
      {"CJCI", JCCSTR.at(jccard::kCalInt), {90, 1000, 8, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,  0,    0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CJAI", JCASTR.at(jccard::kAnaInt), {90, 1000, 8, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"JCTLUN", JCTLUN.at(1), {5, 6, 12, 31, 32, 33, 34, 35, 36, 37, 38}},
  };
  for (const Ints& c : ints) {
    // The entry without an address stands for two single flags in different blocks, which cannot
    // be walked as one run of words and are checked by name.
    if (!c.first) {
      EXPECT_EQ(JCCLST.I(jccard::kCrosserCal), 0);
      EXPECT_EQ(IONL.I(jccard::kOnline), 0);
      continue;
    }
    // The pointer is the first word of a card, and the values after it are read as consecutive
    // words of the same block.
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(c.first[k], c.want[k]) << c.card << " value " << k + 1;
  }
  struct Reals {
    const char* card;
    float* first;
    std::vector<float> want;
  };
  const Reals reals[] = {
      {"CJRR", JCRZPI.rat(jccard::kRzReal), {1.1f, 0.1f, 0, 0, 0}},
      {"CJDS", JCDSTR.rat(jcdstr::kDs), {1.2f, 8.0f, 0.15f, 3.0f, 4.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"JCPO", PEDOFF.rat(jccard::kPedShift1), {-0.1f, -0.4f, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CJAS", JCASTR.rat(jccard::kAnaReal), {0.0f, 0.7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Reals& c : reals)
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(c.first[k], c.want[k]) << c.card << " value " << k + 1;
  // The real words of this card and the words of the z branch have no defaults of their own and
  // must come out as zero.
  for (int k = 56; k <= 85; ++k) EXPECT_EQ(JCCSTR.R(k), 0.0f) << k;
  for (int k = 26; k <= 105; ++k) EXPECT_EQ(JCZSTR.I(k), 0) << k;
  EXPECT_FALSE(fortran::is_true(DRPADC.I(jccard::kNoFadc)));
  EXPECT_EQ(JCSTR.I(jcstr::kMagnet), -1);
  EXPECT_EQ(JCZCTL.I(jczctl::kZGlobal), 2);
  EXPECT_EQ(CJRGLC[0], "3.10/01 ");
  EXPECT_EQ(fortran::hollerith_text(CJDBKS.I(26)), "CJDS");
  EXPECT_EQ(CJDBKS.I(34), 160);  // CJDW's ND
  EXPECT_EQ(CALKCJ.I(449), 987654321);
  EXPECT_EQ(current_directory(), "//PAWC");
  // Changing to the directory and reading the path back shows that initialisation made it,
  // although it left //PAWC current. The next change restores //PAWC.
  HCDIR("//PAWC/CJ", " ");
  EXPECT_EQ(current_directory(), "//PAWC/CJ");
  HCDIR("//PAWC", " ");
  // The processor table outlives the test, so the entry filled above is taken out again.
  proc::reset_entries();
}

// The state is 0 for simulated data, 1 for field off and 2 for field on. Experiment numbers from
// 1000 up count as simulated. For real data a missing bank or field word gives 2, and the third
// slow-controls word must exceed 4000 for a measured field: 4001 gives 2 and 4000 gives 1.
TEST_F(JcTest, MagnetStateIsDecidedOnceFromTheEvent) {
  struct Case {
    const char* what;
    int experiment;
    bool da, sc;
    std::vector<int32_t> sc_words;
    int state;
    const char* text;
  };
  const Case cases[] = {
      {"simulated", 1500, false, false, {}, 0, "data on input is MONTE CARLO"},
      {"simulated, experiment 1000", 1000, false, false, {}, 0, "data on input is MONTE CARLO"},
      {"real, experiment 999", 999, false, false, {}, 2, "no rawdata bank found - assume that magnet was ON !"},
      {"no DA", 5, false, false, {}, 2, "no rawdata bank found - assume that magnet was ON !"},
      {"no SC", 5, true, false, {}, 2, "slow controls bank missing - assume that magnet was ON !"},
      {"field on", 5, true, true, {0, 0, 4001}, 2, "magnet ON, B(slow controls)>4 kG !"},
      {"field off", 5, true, true, {0, 0, 4000}, 1, "magnet OFF assumed, B(slow controls)<4 kG !"},
      {"no field word", 5, true, true, {0, 0}, 2, "magnet ON assumed, SC readout problem detected !"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh event and empty output, since banks and messages of the case before
    // would change the decision or the line count.
    SetUp();
    set_event(c.experiment);
    if (c.da) {
      const int da = book_da();
      if (c.sc) book_words("SC  ", da, 17, c.sc_words);
    }
    JCRDRC();
    // The value 7 marks every switch, so that the checks below can tell the words JCISTR clears
    // from those it leaves. The magnet word then goes back to -1, which means undecided.
    for (int k = 1; k <= 11; ++k) JCSTR.I(k) = 7;
    JCSTR.I(jcstr::kMagnet) = -1;
    JCSETR();  // the first call: parameters only
    JCISTR();
    EXPECT_EQ(JCSTR.I(jcstr::kMagnet), c.state) << c.what;
    EXPECT_TRUE(printed(c.text)) << c.what << "\n" << out;
    EXPECT_EQ(count_lines("JCISTR"), 1) << c.what;
    // Simulated data also switch off words 1 and 8 to 11, while the calibration dump word keeps
    // its mark.
    if (c.experiment > 999) {
      for (int k : {1, 8, 9, 10, 11}) EXPECT_EQ(JCSTR.I(k), 0) << k;
      EXPECT_EQ(JCSTR.I(jcstr::kCalDump), 7);
    }
    out.clear();
    JCISTR();  // decided: no second message
    EXPECT_FALSE(printed("JCISTR")) << c.what;
  }
}

// A magnet state already set to 0 or more counts as decided, so JCBAT prints no decision and keeps
// the 1, even with no event banks booked here.
TEST_F(JcTest, SteeringCardSkipsTheDecision) {
  JCRDRC();
  JCSTR.I(jcstr::kMagnet) = 1;
  JCBAT();
  EXPECT_FALSE(printed("JCISTR"));
  EXPECT_EQ(JCSTR.I(jcstr::kMagnet), 1);
  EXPECT_EQ(current_directory(), "//PAWC");
}

TEST_F(JcTest, MethodCheckAcceptsOnlyBuiltMethods) {
  struct Case {
    int m1, m2, m3, iok;
  };
  // The first word may be 0, 2, 3 or 4, and the cases refuse 1 and 5. The two merging words are
  // accepted from 0 to 2, with 3 and -1 refused. One bad word is enough to refuse the whole set.
  const Case cases[] = {{0, 0, 0, 1}, {2, 1, 1, 1}, {3, 2, 2, 1}, {4, 0, 2, 1}, {1, 2, 2, 0},
                        {5, 2, 2, 0}, {3, 3, 2, 0}, {3, 2, -1, 0}};
  for (const Case& c : cases) {
    CJRGLS.I(cjrgls::kSegMethod) = c.m1, CJRGLS.I(cjrgls::kSectorMerge) = c.m2, CJRGLS.I(cjrgls::kCrossMerge) = c.m3;
    // The -1 makes sure that JCRCTR sets the result both when it accepts and when it refuses.
    int iok = -1;
    JCRCTR(iok);
    EXPECT_EQ(iok, c.iok) << c.m1 << c.m2 << c.m3;
  }
}

TEST_F(JcTest, NoSegmentFindingIsReportedAtSetUpAndSkippedPerEvent) {
  JCRDRC();
  JCSTR.I(jcstr::kMagnet) = 2;
  CJRGLS.I(cjrgls::kSegMethod) = 0;
  // The first call handles the parameters only, so the message about the methods needs the second
  // one.
  JCSETR();
  JCSETR();
  EXPECT_TRUE(printed(" No segments finding process has been selected.")) << out;
  out.clear();
  JCBAT();
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

// Method words 2, 1 and 1 lead to routines that only print their names, which makes the dispatch
// visible: one set of names at set-up, another for each event and a third at the end of the job.
TEST_F(JcTest, DummyMethodsReportAtEveryEventAndAtTheEnd) {
  JCRDRC();
  JCSTR.I(jcstr::kMagnet) = 2;
  CJRGLS.I(cjrgls::kSegMethod) = 2;
  CJRGLS.I(cjrgls::kSectorMerge) = 1;
  CJRGLS.I(cjrgls::kCrossMerge) = 1;
  JCSETR();
  JCSETR();
  EXPECT_TRUE(printed("Dummy version of CJCHSR called"));
  EXPECT_TRUE(printed("Dummy version of CJMSS1 called"));
  EXPECT_TRUE(printed(" No merging in a sector has been selected."));
  EXPECT_TRUE(printed(" No merging in the jet chamber has been selected."));
  out.clear();
  JCBAT();
  JCBAT();
  // Two events must give two lines from each routine, so none of them reports just once per job.
  EXPECT_EQ(count_lines("Dummy version of CJCHRO called"), 2) << out;
  EXPECT_EQ(count_lines("Dummy version of CJMSE1 called"), 2);
  EXPECT_EQ(count_lines("Dummy version of CJMJE1 called"), 2);
  out.clear();
  // With the listing word at 0, JCFIN still calls the end routines but leaves out the run
  // configuration page.
  CJRGLS.I(cjrgls::kListing) = 0;
  JCFIN();
  EXPECT_TRUE(printed("Dummy version of CJCHAL called"));
  EXPECT_TRUE(printed("Dummy version of CJMSL1 called"));
  EXPECT_TRUE(printed("Dummy version of CJMJL1 called"));
  EXPECT_FALSE(printed("Run Configuration"));
  EXPECT_EQ(current_directory(), "//PAWC");
}

TEST_F(JcTest, DebugWordPrintsTheEventCount) {
  JCRDRC();
  JCSTR.I(jcstr::kMagnet) = 2;
  CJRGLS.I(cjrgls::kDebugPrint) = 1;
  JCBAT();
  JCBAT();
  // The counter goes up by one with each JCBAT call, so the second call prints 2.
  EXPECT_TRUE(printed(" ***** ***** JCBAT event nr. =            2")) << out;
}

TEST_F(JcTest, RunConfigurationPageLineByLine) {
  JCRDRC();
  int ipage = 7, iline = 9;
  JCRLST(ipage, iline);
  EXPECT_EQ(ipage, 1);
  EXPECT_EQ(iline, 0);
  // The first character of each line is the printer's carriage control: a blank for the next line
  // and "1" for a new page. The frame itself is 90 characters wide.
  const std::string f = " " + std::string(90, '*');
  const std::string e = " *" + std::string(88, ' ') + "*";
  // Text is padded or cut to 40 characters. With the star and 4 blanks before it, and 44 blanks
  // and a star after it, that makes 90, so the right edge stays in line.
  auto t = [](std::string s) {
    s.resize(40, ' ');
    return " *    " + s + std::string(44, ' ') + "*";
  };
  const std::vector<std::string> expected = {"1" + std::string(112, ' ') + "Page   1",
                                             f,
                                             e,
                                             t("Run Configuration Of The Jet Chamber"),
                                             t("Processor For This Run."),
                                             e,
                                             t("CJ TAVO Version : 3.10/01"),
                                             e,
                                             f,
                                             e,
                                             t("List of activated CJ subprocesses : "),
                                             e,
                                             t("Segments finding was done by:"),
                                             t("CJCOMAP  Version : 7.24/xx "),
                                             e,
                                             t("Merging in a sector was done by:"),
                                             t("Method 2 Version : 7.24/xx "),
                                             e,
                                             t("Merging across sectors was done by:"),
                                             t("Method 2 Version : 7.24/xx "),
                                             e,
                                             f};
  EXPECT_EQ(lines(), expected);
  out.clear();
  // With the word at 0 JCRLST returns without printing a line.
  CJRGLS.I(cjrgls::kListing) = 0;
  JCRLST(ipage, iline);
  EXPECT_TRUE(out.empty());
}

TEST_F(JcTest, CardConversionsAtSetUp) {
  struct Case {
    float w3;
    int i5, i10, i12;
    int e23, e41, e42, e43, e10, e12;
  };
  // The sample count times 1000 is the first limit, its third is cut to a whole number, and the
  // second limit is twice that third: 20 gives 20000, 6666 and 13332, not 13333. In the same way 7
  // gives 7000, 2333 and 4666.
  const Case cases[] = {{0.15f, 20, 0, 0, 150, 20000, 13332, 6666, 0, 0},
                        {0.15f, 7, 0, 1, 150, 7000, 4666, 2333, 1, 1},
                        {0.15f, 20, 5, 1, 150, 20000, 13332, 6666, 1, 3}};
  for (const Case& c : cases) {
    // JCHSET rewrites some card words in place, so every case has to fill in all its inputs again.
    JCDSTR.R(jcdstr::kDs) = 1.2f, JCDSTR.R(jcdstr::kDs + 1) = 8.0f, JCDSTR.R(jcdstr::kDs + 2) = c.w3,
    JCDSTR.R(jcdstr::kDs + 3) = 3.0f, JCDSTR.R(jcdstr::kDs + 4) = 4.0f;
    JCDSTR.I(jcdstr::kRefSamples) = c.i5, JCDSTR.I(jcdstr::kKeepEnds) = c.i10, JCDSTR.I(jcdstr::kIdstr + 11) = c.i12;
    JCHSET();
    // The scale differs from word to word: 1.2, 8.0 and 4.0 are multiplied by 100, but 0.15 and
    // 3.0 by 1000.
    EXPECT_EQ(JCDSTR.I(jcdstr::kScaled), 120);
    EXPECT_EQ(JCDSTR.I(jcdstr::kScaled + 1), 800);
    EXPECT_EQ(JCDSTR.I(jcdstr::kScaled + 2), c.e23);
    EXPECT_EQ(JCDSTR.I(jcdstr::kScaled + 3), 3000);
    EXPECT_EQ(JCDSTR.I(jcdstr::kScaled + 4), 400);
    EXPECT_EQ(JCDSTR.I(jcdstr::kDoubleT1), c.e41);
    EXPECT_EQ(JCDSTR.I(jcdstr::kDoubleT2), c.e42);
    EXPECT_EQ(JCDSTR.I(jcdstr::kDoubleT3), c.e43);
    // With word 12 at 0 both words stay 0. With word 12 at 1 this word comes back as 1, and word
    // 12 becomes 3 if this word was 5 before, or stays 1 if it was 0.
    EXPECT_EQ(JCDSTR.I(jcdstr::kKeepEnds), c.e10);
    EXPECT_EQ(JCDSTR.I(jcdstr::kIdstr + 11), c.e12);
  }
}

// The chamber status: the event's date and time, the chamber's record and
// the trigger record.
class CjStatTest : public JcTest {
 protected:
  // Addresses of the raw banks of the current event. They are set by event(), which must run
  // before record() and trigger() hang anything below them.
  int cjra_ = 0, da_ = 0;
  // Builds a new event each time, with its date and time in words 15 and 16 of the event bank.
  // SetUp() drops the banks of the previous case.
  void event(int date, int time, int run = 5000) {
    SetUp();
    set_event(5, run);
    IQ(rev() + 15) = date;
    IQ(rev() + 16) = time;
    da_ = book_da();
    cjra_ = book_words("CJRA", da_, 2, std::vector<int32_t>(10, 0), 10);
  }
  void record(std::vector<int32_t> w) { book_words("CJST", cjra_, 4, w); }
  void trigger(int bit2) {
    std::vector<int32_t> w(9, 0);
    // The trigger information is bit 1 of word 9, so a flag of 1 is stored as the value 2.
    w[8] = bit2 << 1;
    book_words("TRRA", da_, 15, w);
  }
  std::pair<int, int> status() {
    int is = -1, iw = -1;
    jc::chamber_status(is, iw);
    return {is, iw};
  }
};

TEST_F(CjStatTest, ChamberRecordLevelsAndTimeAgreement) {
  struct Case {
    const char* what;
    int date, time, rec_time, nd, w1, level, istat;
  };
  // Record times in hundredths of a second since midnight.
  const int t10_59_59 = 10 * 360000 + 59 * 6000 + 5900, t11_04_00 = 11 * 360000 + 4 * 6000;
  // Levels 0 to 49 give status 1, 50 to 67 give 2, 68 to 100 give 3 and higher ones 0. Records of
  // 5 or 65 words keep the level in the low byte, so 0x1000 + 90 counts as 90; the 8-word record
  // uses the whole word and is accepted with time 0. Otherwise record and event may differ by at
  // most 180 seconds, also across an hour. A day has 8640000 hundredths, which fits in 24 bits.
  const Case cases[] = {
      {"same time, level 30", 900101, 110001, 11 * 360000 + 100, 5, 0, 30, 1},
      {"hour crossing", 900101, 110001, t10_59_59, 5, 0, 60, 2},
      {"too far in the hour", 900101, 110001, t11_04_00, 5, 0, 70, 0},
      {"bit 6 set", 900101, 110001, 11 * 360000 + 100, 5, 32, 30, 0},
      {"long record, low byte", 900101, 110001, 11 * 360000 + 100, 65, 0, 0x1000 + 90, 3},
      {"other length, direct", 900101, 110001, 0, 8, 0, 0x1000 + 90, 0},
      {"other length, level 99", 900101, 110001, 0, 8, 0, 99, 3},
      {"before the record era", 891004, 110001, 11 * 360000 + 100, 5, 0, 30, 0},
      {"first day of the record era", 891005, 110001, 11 * 360000 + 100, 5, 0, 30, 1},
      {"three minutes later", 900101, 110301, 11 * 360000 + 100, 5, 0, 30, 1},
      {"a second more", 900101, 110302, 11 * 360000 + 100, 5, 0, 30, 0},
      {"three minutes across the hour", 900101, 110200, 10 * 360000 + 59 * 6000, 5, 0, 30, 1},
      {"a second more across the hour", 900101, 110201, 10 * 360000 + 59 * 6000, 5, 0, 30, 0},
      {"time in the low 24 bits", 900101, 233001, (5 << 24) | (23 * 360000 + 30 * 6000), 5, 0, 30, 1},
      {"level 0", 900101, 110001, 11 * 360000 + 100, 5, 0, 0, 1},
      {"level 49", 900101, 110001, 11 * 360000 + 100, 5, 0, 49, 1},
      {"level 50", 900101, 110001, 11 * 360000 + 100, 5, 0, 50, 2},
      {"level 67", 900101, 110001, 11 * 360000 + 100, 5, 0, 67, 2},
      {"level 68", 900101, 110001, 11 * 360000 + 100, 5, 0, 68, 3},
      {"level 100", 900101, 110001, 11 * 360000 + 100, 5, 0, 100, 3},
      {"level 101", 900101, 110001, 11 * 360000 + 100, 5, 0, 101, 0},
      {"low byte 200", 900101, 110001, 11 * 360000 + 100, 5, 0, 0x1C8, 0},
  };
  for (const Case& c : cases) {
    event(c.date, c.time);
    // The length of the bank selects how the record is read, so it is part of the case. It must be
    // at least 5, because the level goes into the fifth word.
    std::vector<int32_t> w(static_cast<size_t>(c.nd), 0);
    w[0] = c.w1;
    w[1] = c.rec_time;
    w[4] = c.level;
    record(w);
    EXPECT_EQ(status().first, c.istat) << c.what;
  }
}

TEST_F(CjStatTest, TriggerRecordAndRunRanges) {
  struct Case {
    const char* what;
    int date, run, level, bit, istat;
  };
  // From 900415 on the trigger bit corrects the chamber's level. A set bit raises 0 or 1 to 3 and
  // leaves 2 alone. A clear bit lowers 3 to 2, or to 1 in runs 4484 to 4999, and leaves 1 alone.
  const Case cases[] = {
      {"from 1, bit 0", 900501, 5000, 30, 0, 1}, {"from 1, bit 1", 900501, 5000, 30, 1, 3},
      {"from 2 stays", 900501, 5000, 60, 1, 2},  {"from 3, bit 0", 900501, 5000, 80, 0, 2},
      {"from 0, bit 1", 900501, 5000, 200, 1, 3}, {"run 4500 bit 0", 900501, 4500, 80, 0, 1},
      {"before the trigger era", 900414, 5000, 30, 1, 1},
      {"first day of the trigger era", 900415, 5000, 30, 1, 3},
      {"run 4484 bit 0", 900501, 4484, 80, 0, 1}, {"run 4999 bit 0", 900501, 4999, 80, 0, 1},
      {"run 4483 bit 0", 900501, 4483, 80, 0, 2}, {"run 5000 bit 0", 900501, 5000, 80, 0, 2},
  };
  for (const Case& c : cases) {
    event(c.date, 110001, c.run);
    record({0, 11 * 360000 + 100, 0, 0, c.level});
    trigger(c.bit);
    EXPECT_EQ(status().first, c.istat) << c.what;
    EXPECT_EQ(status().second, 0) << c.what;  // no link 16
  }
  // Runs 2001-2293: at most 2, 1 with bit 1 of the raw bank's word 2.
  for (int run : {2000, 2001, 2100, 2293, 2294}) {
    SCOPED_TRACE(run);
    event(900101, 110001, run);
    // Level 90 would give 3, so the limit for these runs shows. The date lies before the trigger
    // era, and no trigger record is booked.
    record({0, 11 * 360000 + 100, 0, 0, 90});
    book_words("XXRA", da_, 16, {1});
    const bool in = run >= 2001 && run <= 2293;
    // The second value comes from the bank at link 16 and stays 3 whatever the run number does to
    // the first.
    EXPECT_EQ(status(), std::make_pair(in ? 2 : 3, 3));
    IQ(cjra_ + 2) = 1;
    EXPECT_EQ(status(), std::make_pair(in ? 1 : 3, 3));
  }
}

TEST_F(CjStatTest, MissingBanksAndDayNumbers) {
  SetUp();
  EXPECT_EQ(status(), std::make_pair(0, 0));
  // A day number with the time in hundredths of a second: 1990-01-01.
  event(2447893, 11 * 360000 + 100);
  record({0, 11 * 360000 + 100, 0, 0, 30});
  EXPECT_EQ(status().first, 1);
}

}  // namespace

namespace {

// A plain TEST without the fixture, because the job is started inside the statement that is
// expected to exit.
TEST(JcSteeringDeath, InvalidMethodWordsStopTheJobAtSetUp) {
  // The statement runs in a child process, so the exit does not end the test program. Segment
  // method 1 is refused by the method check, and the first-call state is reset so that the two
  // JCSETR calls go through the parameter step and then the check.
  EXPECT_EXIT(
      {
        xtavo_test::start_job(xtavo_test::Start::Framework);
        ZSTATE.I(zstate::NQPHAS) = 0;
        JCRDRC();
        JCSTR.I(jcstr::kMagnet) = 2;
        CJRGLS.I(cjrgls::kSegMethod) = 1;
        jc::reset_setr();
        JCSETR();
        JCSETR();
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
