// The CV frame: version, cards, options tree, process sequence, stop,
// drop and job end.
#include <algorithm>
#include <map>

#include "hbook/hbook.hpp"

#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using cvtest::CvTest;

// Every process visit is recorded as "KEYWORD:stage".
std::vector<std::string> gCalls;
// Keyword and stage are template arguments, so each instantiation is a separate function without
// parameters that can stand directly in the process table. The keyword is looked up when the visit
// happens.
template <int K, char Stage>
void record() {
  gCalls.push_back(std::string(cv::processes()[K].keyword) + ":" + Stage);
}
// Replaces the event stage for every K, but first and last only where the table already has one. A
// process without those stages therefore stays without them, and the recorded lists show which
// processes really have them.
template <int K>
void install() {
  cv::processes()[K].event = record<K, 'e'>;
  if (cv::processes()[K].first) cv::processes()[K].first = record<K, 'f'>;
  if (cv::processes()[K].last) cv::processes()[K].last = record<K, 'l'>;
}
// The sequence counts from 0 and the table from 1: make_integer_sequence<int, 14> gives 0 to 13,
// which installs recorders for processes 1 to 14.
template <int... K>
void install_all(std::integer_sequence<int, K...>) {
  (install<K + 1>(), ...);
}

class CvFrame : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    gCalls.clear();
    install_all(std::make_integer_sequence<int, 14>{});
  }
  // Picks the visits of one stage in call order. The last character is the stage and the first
  // four are the keyword, so "HITS:e" is returned as "HITS" for stage 'e'.
  std::vector<std::string> stage(char c) const {
    std::vector<std::string> v;
    for (const std::string& s : gCalls)
      if (s.back() == c) v.push_back(s.substr(0, 4));
    return v;
  }
  // One job: set-up, one event, end.
  void run() {
    // The order matters: setup builds the options tree that the event and end calls look for, and
    // da supplies the bank without which CVBINI returns an error.
    setup();
    xtavo_test::new_event();
    da();
    CVBAT();
    CVFIN();
  }
};

// No setup call here, so the words are checked as the fixture leaves them, before any card is
// processed.
TEST_F(CvFrame, Defaults) {
  // A few defaults at their words, and the characteristic of the hit banks.
  EXPECT_FLOAT_EQ(CVFFRD.R(cvf::CVHITI), 10);
  EXPECT_FLOAT_EQ(CVFFRD.R(461), 62);
  EXPECT_FLOAT_EQ(CVFFRD.R(708), 5);
  EXPECT_FLOAT_EQ(CVFFRD.R(cvf::CVPFIT), 10);
  EXPECT_FLOAT_EQ(CVFFRD.R(655 + 6), 550);
  EXPECT_FLOAT_EQ(CVFFRD.R(788), 72);
  EXPECT_FLOAT_EQ(CVFFRD.R(cvf::CVINT0), 4);
  EXPECT_FLOAT_EQ(CVFFRD.R(cvf::CVPRESS), 0);
  EXPECT_EQ(CVFFRD.I(cvf::CV), fortran::hollerith("    "));
  EXPECT_EQ(CVFFRD.I(134 + 3), fortran::hollerith("    "));
  EXPECT_EQ(CVZBIO.I(1), 2);
  EXPECT_EQ(CVZBIO.I(10), 3);
  int32_t expect = 0;
  // MZIOCH encodes the format at run time, so the check compares with ZEBRA's own packing and
  // needs no literal bit pattern.
  MZIOCH(&expect, 1, "5I 21F");
  EXPECT_EQ(CVZBIO.I(4), expect);
}

// Data word k of the bank holds the card positions of process k, two decimal digits for each. HIST
// in positions 2 and 5 gives 2 * 100 + 5 = 205; HITS in all five gives 102030405, which still fits
// a 32-bit integer, and for that card no event stage is expected to run. An unknown keyword ends
// the sequence: with XXXX third, HIST still gets its position 4 in word 8 but is not run.
TEST_F(CvFrame, ProcessOrderByCard) {
  struct Case {
    std::vector<const char*> card;
    std::vector<std::string> event, first, last;
    // Key is the process number, which is also the data word number; value is the packed positions
    // expected there.
    std::map<int, int> words;
  };
  const std::vector<Case> cases = {
      {{}, {"HITS", "PATR", "DUMT", "USER", "BUNC"}, {"USER"}, {"USER"}, {{1, 1}, {2, 2}, {7, 3}, {4, 4}, {14, 5}}},
      {{"HITS", "PATR", "XXXX", "HIST"}, {"HITS", "PATR"}, {}, {}, {{8, 4}}},
      {{"HITS", "HIST", "PATR", "MATC", "HIST"},
       {"HITS", "HIST", "PATR", "MATC", "HIST"},
       {"HIST", "HIST"},
       {"HIST", "HIST"},
       {{8, 205}}},
      {{"HITS", "HITS", "HITS", "HITS", "HITS"}, {}, {}, {}, {{1, 102030405}}},
      {{"HITS", "PATR", "MATC", "HITS"}, {"HITS", "PATR", "MATC", "HITS"}, {}, {}, {{1, 104}, {2, 2}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card.empty() ? "default" : c.card[0] + std::to_string(c.card.size()));
    // GoogleTest calls SetUp once per test, not once per case, so the loop repeats it by hand.
    // Otherwise card words and recorded visits from one case would leak into the next.
    CvTest::SetUp();
    gCalls.clear();
    install_all(std::make_integer_sequence<int, 14>{});
    for (size_t i = 0; i < c.card.size(); ++i) CVFFRD.I(1 + static_cast<int>(i)) = fortran::hollerith(c.card[i]);
    out.clear();
    run();
    EXPECT_EQ(stage('e'), c.event);
    EXPECT_EQ(stage('f'), c.first);
    EXPECT_EQ(stage('l'), c.last);
    for (auto [k, w] : c.words) EXPECT_EQ(IQ(RCLINK.I(lk::kCDCLinks) + k), w) << "word " << k;
  }
  // The unknown keyword is reported when the cards are read.
  CvTest::SetUp();
  card(1, {"HITS", "XXXX"});
  setup();
  EXPECT_TRUE(printed(" XXXX is not a recognised argument for a CV card"));
  EXPECT_EQ(messages("CVSFFO", 3), 1);
}

TEST_F(CvFrame, KillStopsTheSequenceAndTheDebugDump) {
  // Takes the place of the PATR recorder: it still records the visit, then sets kill code 2, so
  // the default sequence has to end before DUMT.
  cv::processes()[2].event = [] {
    gCalls.push_back("PATR:e");
    CVKILL(2);
  };
  CRO.I(cro::kDebug) = 1;
  run();
  EXPECT_EQ(stage('e'), (std::vector<std::string>{"HITS", "PATR"}));
  EXPECT_EQ(kill_code(), 2);
  EXPECT_TRUE(printed("Stop CV processing for this event"));
  // A second call in the same event runs nothing more after its first process.
  gCalls.clear();
  // No new event is begun, so the kill code is still set. HITS runs all the same, which shows that
  // the code is tested after a process and not ahead of the first one.
  CVBAT();
  EXPECT_EQ(stage('e'), (std::vector<std::string>{"HITS"}));
}

TEST_F(CvFrame, EventBanksChecked) {
  setup();
  // No CD bank: message, nothing runs, no kill code stored.
  xtavo_test::new_event();
  int32_t lcd = RCLINK.I(lk::kCD);
  // The drop goes through a local copy of the link, and the link in RCLINK is then zeroed, so
  // CVBAT finds no CD bank.
  MZDROP(ixstor(), lcd, " ");
  RCLINK.I(lk::kCD) = 0;
  CVBAT();
  EXPECT_TRUE(printed("CD bank does not exist"));
  EXPECT_TRUE(gCalls.empty() || stage('e').empty());
  // DA without CVRA: set up with LCVRA = 0.
  xtavo_test::new_event();
  da();
  // Starts at 1 so that the 0 expected below must have been written by CVBINI. The later case runs
  // the other way, from 0 to 1.
  int ierr = 1;
  CVBINI(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(CVLINK.I(cvl::LCVRA), 0);
  EXPECT_GT(lcv(), 0);
  // No DA: message and kill code.
  xtavo_test::new_event();
  out.clear();
  CVBINI(ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("DA bank does not exist"));
  EXPECT_EQ(kill_code(), 2);
}

// The DA bank is supplied, so the absent options tree is the only reason for CVBINI to fail. CVFIN
// and CVBALL must each report the same condition on their own.
TEST_F(CvFrame, NoOptionsTree) {
  int ierr = 0;
  xtavo_test::new_event();
  da();
  CVBINI(ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("CV constants structure screwed up"));
  CVFIN();
  EXPECT_EQ(messages("CVFIN", 1), 1);
  CVBALL();
  EXPECT_TRUE(printed("CV Constants bank structure screwed up"));
}

TEST_F(CvFrame, SubProcessCardsAndSectorSwitches) {
  // Each word holds the card position of one sub-process, 0 if not asked for. PADD, PATC, PMRG in
  // positions 1, 2, 3 are expected as 2, 0, 1, 3, 0, because PATC owns word 1, PADD word 3 and
  // PMRG word 4.
  card(cvf::CVPATR, {"PADD", "PATC", "PMRG"});
  // Words are read as first and last sector. 3 to 5 is switched off; 70 to 80 is rejected whole,
  // so 70 to 72 stay on; the -1 pair ends the list, so 10 and 11 stay on too.
  reals(cvf::CVHSOFF, {3, 5, 70, 80, -1, -1, 10, 11});
  setup();
  const int lpatr = LQ(RCLINK.I(lk::kCDCLinks) - 2);
  EXPECT_EQ(std::vector<int>({IQ(lpatr + 1), IQ(lpatr + 2), IQ(lpatr + 3), IQ(lpatr + 4), IQ(lpatr + 5)}),
            std::vector<int>({2, 0, 1, 3, 0}));
  const int lsw = LQ(LQ(RCLINK.I(lk::kCDCLinks) - 1) - 2);
  for (int s = 1; s <= 72; ++s) EXPECT_FLOAT_EQ(Q(lsw + s), s >= 3 && s <= 5 ? 0.0f : 1.0f) << s;
  EXPECT_TRUE(printed("Sectors   70  80 out of range on CVHSOFF card"));
  // Defaults of the sub-process cards; a reversed pair switches nothing off.
  CvTest::SetUp();
  reals(cvf::CVHSOFF, {5, 3});
  setup();
  const int lhits = LQ(RCLINK.I(lk::kCDCLinks) - 1);
  EXPECT_EQ(IQ(lhits + 1) * 100 + IQ(lhits + 2) * 10 + IQ(lhits + 3), 123);
  const int lp = LQ(RCLINK.I(lk::kCDCLinks) - 2);
  // Folds four words into one number: 1020 means words 1 to 4 hold 1, 0, 2, 0, so by default PATC
  // comes first and PADD second.
  EXPECT_EQ(IQ(lp + 1) * 1000 + IQ(lp + 2) * 100 + IQ(lp + 3) * 10 + IQ(lp + 4), 1020);
  const int lcaup = LQ(RCLINK.I(lk::kCDCLinks) - 11);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(IQ(lcaup + i), 0);
  EXPECT_EQ(messages("CVSFFO", 2), 0);
  const int lsw2 = LQ(lhits - 2);
  for (int s = 1; s <= 72; ++s) EXPECT_FLOAT_EQ(Q(lsw2 + s), 1.0f);
  // Statistics banks: CVS at CDS, CVDS at DAS, names filled.
  EXPECT_GT(RCLINK.I(96), 0);
  EXPECT_EQ(LQ(RCLINK.I(lk::kCDS) - 1), RCLINK.I(96));
  EXPECT_EQ(LQ(RCLINK.I(lk::kDAS) - 1), CVLINK.I(cvl::LCVDS));
  // In a ZEBRA bank the word at L - 3 is the number of links, so this checks for 26 links, not
  // data words.
  EXPECT_EQ(IQ(CVLINK.I(cvl::LCVDS) - 3), 26);
  EXPECT_EQ(CVCNAM[20], "Track-angle correction   ");
  // Set-up twice: the old tree is replaced with a warning.
  out.clear();
  // Called without a fresh SetUp, so the banks of the previous set-up are still in place.
  setup();
  EXPECT_TRUE(printed("Bank CVC already exists - will be dropped and recreated"));
  EXPECT_TRUE(printed("Bank CVS already exists - will be dropped and recreated"));
}

// HITS keeps the bank at link 1 of CV and TRKS the one at link 2, in either order on the card. ALL
// or the interactive flag keeps both. The bank at link 1 of DA must survive in every case.
TEST_F(CvFrame, DropKeepsWhatTheCardAsks) {
  struct Case {
    std::vector<const char*> keep;
    int interactive;
    bool hits, tracks;
  };
  const Case cases[] = {
      {{}, 0, false, false}, {{"HITS"}, 0, true, false}, {{"TRKS", "HITS"}, 0, true, true},
      {{"ALL "}, 0, true, true}, {{}, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep.size());
    CvTest::SetUp();
    for (size_t i = 0; i < c.keep.size(); ++i) CVFFRD.I(cvf::CVKEEP + static_cast<int>(i)) = fortran::hollerith(c.keep[i]);
    CRO.I(cro::kInteractive) = c.interactive;
    setup();
    raw({});
    int ierr = 0;
    CVBINI(ierr);
    int32_t l = 0;
    // Booked by hand at minimal size, since only the presence of the links is checked. The biases
    // -1 and -2 hang the banks on structural links 1 and 2 of CV, which must exist by now.
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCV), -1, "CVHT", 1, 1, 1, 2, 0);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCV), -2, "CVTT", 3, 3, 3, 2, 0);
    CVDROP();
    EXPECT_EQ(lht() != 0, c.hits);
    EXPECT_EQ(zebra::bank::link(lcv(), 2) != 0, c.tracks);
    EXPECT_NE(LQ(RCLINK.I(lk::kDA) - 1), 0);
  }
}

TEST_F(CvFrame, OptionsPrintout) {
  card(1, {"HITS", "USER", "ZRLT"});
  // Switches off sectors 1 to 70. The 72 switches print eight to a line, so they fill nine lines,
  // top + 5 to top + 13, and only the last two values of the ninth are 1.
  reals(cvf::CVHSOFF, {1, 70});
  reals(cvf::CVDUMO, {1});
  setup();
  const std::vector<std::string> l = lines();
  auto at = [&](const std::string& s) {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i] == s) return static_cast<int>(i);
    return -1;
  };
  const int top = at("CV Processor options for this job :");
  // Must be fatal: with top at -1 the indexing below would read the wrong lines.
  ASSERT_GE(top, 0);
  EXPECT_EQ(l[top + 1], " The CV Hits Process");
  EXPECT_EQ(l[top + 2], "  - Hit Initialization");
  EXPECT_EQ(l[top + 3], "    10.0000 2500.0000    1.0000   62.0000");
  EXPECT_EQ(l[top + 4], "  - Hit Status");
  EXPECT_EQ(l[top + 5], "     0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000");
  EXPECT_EQ(l[top + 13], "     0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    1.0000    1.0000");
  EXPECT_EQ(l[top + 14], "  - Hit Calibration");
  EXPECT_EQ(l[top + 15], " The CV User Process");
  EXPECT_EQ(l[top + 19], " The CV z/r LUT Calculation Process");
  EXPECT_EQ(l[top + 20], "     6.0000    3.2000   18.0000    0.0000");
}

}  // namespace

namespace {

// The histogram directory //PAWC/CV: made for USER, for MONI and ANAL
// when their cards ask, for the update sub-processes that histogram.
class CvHistDir : public cvtest::CvTest {
 protected:
  bool made() { return hbook::has_directory("CV"); }
};

// USER and UZED ask for the directory by themselves. MONI does so only with its second word set,
// and UGLO with its third word at 1 but not at 3.
TEST_F(CvHistDir, WhoAsksForIt) {
  struct Case {
    std::vector<const char*> cv, caup;
    float moni2, ugl3;
    bool made;
  };
  const Case cases[] = {
      {{}, {}, 0, 1, false},          {{"USER"}, {}, 0, 1, true},
      {{"MONI"}, {}, 0, 1, false},    {{"MONI"}, {}, 1, 1, true},
      {{"CAUP"}, {"UGLO"}, 0, 3, false}, {{"CAUP"}, {"UGLO"}, 0, 1, true},
      {{"CAUP"}, {"UZED"}, 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cv.empty() ? "default" : c.cv[0]);
    CvTest::SetUp();
    // A directory left by the previous case would make made() true whatever the cards say.
    hbook::reset_all();
    for (size_t i = 0; i < c.cv.size(); ++i) CVFFRD.I(1 + static_cast<int>(i)) = fortran::hollerith(c.cv[i]);
    for (size_t i = 0; i < c.caup.size(); ++i) CVFFRD.I(cvf::CVCAUP + static_cast<int>(i)) = fortran::hollerith(c.caup[i]);
    CVFFRD.R(cvf::CVMONI + 1) = c.moni2;
    CVFFRD.R(cvf::CVUGLO + 2) = c.ugl3;
    setup();
    EXPECT_EQ(made(), c.made);
    // made, not entered: the processes enter it themselves, and the first
    // event's bookings elsewhere (the stereo study's) stay where they ask
    std::string here;
    HCDIR(here, "R");
    EXPECT_EQ(fortran::strip(here), "//PAWC");
  }
}

}  // namespace
