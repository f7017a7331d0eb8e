#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "framework/tests/fixture.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "framework/session.hpp"
#include "hbook/hbook.hpp"
#include "forward/fd/fd.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

using xtavo_test::lines_of;

class Report : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RCLINK.I(lk::kREV) = 0;
    RECNTL.I(rec::kLimitS) = 0;
  }
};

int tally_count(int s, const char* name, int code) {
  zebra::StoreView re = zebra::view(REBANK.I(2));
  std::string n8;
  int32_t key[2];
  RECTOH(name, n8, key);
  for (int l = re.LQ(LQRE(1) - s); l > 0; l = re.LQ(l))
    if (re.IQ(l + 1) == code && re.IQ(l + 5) == key[0] && re.IQ(l + 6) == key[1]) return re.IQ(l + 2);
  return -1;
}

TEST_F(Report, RepeatedWarningIsSuppressedAfterItsLimit) {
  zebra::StoreView re = zebra::view(REBANK.I(2));
  int before = re.IQ(LQRE(1) + 3);
  for (int k = 0; k < 12; ++k) {
    set_rcrep("Too many hits");
    REPORT("CVHITS", 7, Severity::warning);
  }
  auto l = lines();
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[0], " CVHITS-   7- W      Too many hits");
  EXPECT_EQ(l[9], " REPORT-I- The following message was issued    10 times and will be suppressed :");
  EXPECT_EQ(l[10], " CVHITS-   7- W      Too many hits");
  EXPECT_EQ(re.IQ(LQRE(1) + 3) - before, 12);
  EXPECT_EQ(tally_count(3, "CVHITS", 7), 12);
}

TEST_F(Report, NamesCodesAndSeveritiesAreCountedApart) {
  set_rcrep("a");
  REPORT("ABCDEFGH", 1, severity_named("e"));
  REPORT("abcdefgX", 1, Severity::error);
  REPORT("abcdefgh", 1, Severity::error);
  REPORT("ABCDEFGH", 2, Severity::error);
  REPORT("ABCDEFGH", 1, Severity::info);
  REPORT("  low", 3, Severity::error);
  REPORT("LOW", 3, severity_named(" e"));
  EXPECT_EQ(tally_count(4, "ABCDEFGH", 1), 2);
  EXPECT_EQ(tally_count(4, "LOW", 3), 2);
  EXPECT_EQ(tally_count(4, "ABCDEFGX", 1), 1);
  EXPECT_EQ(tally_count(4, "ABCDEFGH", 2), 1);
  EXPECT_EQ(tally_count(2, "ABCDEFGH", 1), 1);
  auto l = lines();
  ASSERT_GE(l.size(), 1u);
  EXPECT_EQ(l[0], " ABCDEF-   1- E      a");  // printed cut to 6 characters
}

TEST_F(Report, CodeZeroPrintsTheTextOnly) {
  set_rcrep("Plain text line");
  REPORT("ANY", 0, Severity::fatal);
  EXPECT_THAT(lines(), ::testing::ElementsAre(" Plain text line"));
  EXPECT_EQ(tally_count(5, "ANY", 0), -1);
}

TEST_F(Report, SuccessMessagesAreSilentByDefault) {
  set_rcrep("done");
  REPORT("SUCCES", 3, Severity::success);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(tally_count(1, "SUCCES", 3), 1);
  RECNTL.I(rec::kLimitS) = 1;
  REPORT("SUCCE2", 3, Severity::success);
  EXPECT_THAT(lines(), ::testing::ElementsAre(
                           " REPORT-I- The following message was issued     1 times and will be suppressed :",
                           " SUCCE2-   3- S      done"));
  RECNTL.I(rec::kLimitS) = 0;
}

TEST_F(Report, NotifyCountsAsWarningAndCallsTheHook) {
  set_rcrep("note");
  REPORT("NOTIFY", 4, Severity::notify);
  EXPECT_THAT(lines(), ::testing::ElementsAre(" NOTIFY-   4- N      note", "Dummy version of RNOTIF called"));
  EXPECT_EQ(tally_count(3, "NOTIFY", 4), 1);
  out.clear();
  REPORT("OTHER", 4, severity_named("Q"));
  EXPECT_EQ(tally_count(2, "OTHER", 4), 1);
  EXPECT_THAT(lines(), ::testing::ElementsAre(" OTHER -   4- Q      note"));
}

TEST_F(Report, LongMessagesSplitWithAnEventStamp) {
  std::string text(100, 'x');
  set_rcrep(text);
  REPORT("LONG1", 1, Severity::info);
  ASSERT_EQ(lines().size(), 1u);
  // With an event the stamp takes 18 characters and the text moves to a line of its own.
  int32_t lrev = 0;
  int32_t zero = 0;
  MZBOOK(ixevent(), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", 10, 10, 64, 2, 0);
  (void)lrev;
  (void)zero;
  CRO.I(cro::kExperiment) = 1234;
  CRO.I(cro::kRun) = 5678;
  CRO.I(cro::kEvent) = 42;
  out.clear();
  REPORT("LONG2", 1, Severity::info);
  auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], " LONG2 -   1- I 1234/ 5678/    42");
  EXPECT_EQ(l[1], " " + text);
  // E messages are also counted in the event, under REHE at UT link 1.
  out.clear();
  set_rcrep("bad");
  REPORT("EVCNT", 9, Severity::error);
  REPORT("EVCNT", 9, Severity::error);
  int lut = LQ(RCLINK.I(lk::kREV) - 2);
  ASSERT_GT(lut, 0);
  int lhe = LQ(lut - 1);
  ASSERT_GT(lhe, 0);
  EXPECT_EQ(IQ(lhe + 4), 2);
  int lt = LQ(lhe - 4);
  ASSERT_GT(lt, 0);
  EXPECT_EQ(IQ(lt + 1), 9);
  EXPECT_EQ(IQ(lt + 2), 2);
  RCLINK.I(lk::kREV) = 0;
  MZWIPE(ixevent());
}

TEST_F(Report, PrintControlBeforeTheFirstEvent) {
  CRO.I(cro::kEventsRead) = 0;
  RECNTL.I(rec::kLimitS) = -1;
  set_rcline("hidden");
  RMAIL(0, 0);
  EXPECT_TRUE(out.empty());
  CRO.I(cro::kEventsRead) = 1;
  set_rcline("shown");
  RMAIL(1, 0);
  EXPECT_THAT(lines(), ::testing::ElementsAre("", "shown"));
  out.clear();
  RECNTL.I(rec::kLimitS) = -2;
  RMAIL(0, 0);
  EXPECT_TRUE(out.empty());
  RECNTL.I(rec::kLimitS) = 0;
  CRO.I(cro::kEventsRead) = 0;
  set_rcline("");
  RMAIL(0, 0);
  EXPECT_THAT(lines(), ::testing::ElementsAre(" "));
}

// A line longer than the print line (a long file name) is printed whole;
// the print line holds its first 132 characters.
TEST_F(Report, OnePrintedLineIsPrintedWholeBetweenItsBlankLines) {
  CRO.I(cro::kEventsRead) = 1;
  print_line(std::string(131, '-') + "+tail", 1, 2);
  EXPECT_EQ(RCLINE, std::string(131, '-') + "+");
  print_line("   trailing blanks go   ");
  EXPECT_THAT(lines(), ::testing::ElementsAre("", std::string(131, '-') + "+tail", "", "", "   trailing blanks go"));
}

// Messages keep their whole text too (tallied by the first 132 characters),
// and a word that holds no text never puts control bytes on the terminal.
TEST_F(Report, LongMessagesAreWholeAndControlBytesArePrintedAsQuestionMarks) {
  const std::string name = "/data/" + std::string(140, 'd') + "/run.fz";
  REPORT("QVOPEN", 3, Severity::error, "File " + name + " is open on unit 21: not replaced");
  REPORT("QVOPEN", 3, Severity::error, "File " + name + " is open on unit 21: not replaced");
  set_rcrep(std::string("CENTRAL:process ") + std::string("\x01\0\0\0", 4) + " not found");
  REPORT("RFLSET", 1, Severity::warning);
  REPORT("QVOPEN", 0, Severity::success, "Closing " + name + " on unit 21");
  EXPECT_THAT(lines(), ::testing::ElementsAre(" QVOPEN-   3- E", " File " + name + " is open on unit 21: not replaced",
                                              " QVOPEN-   3- E", " File " + name + " is open on unit 21: not replaced",
                                              " RFLSET-   1- W      CENTRAL:process ???? not found",
                                              " Closing " + name + " on unit 21"));
  EXPECT_EQ(tally_count(4, "QVOPEN", 3), 2);
}

TEST_F(Report, FullDummyListReportsInstead) {
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 254;
  RDUMLS("CVIKU");
  EXPECT_EQ(RECNTL.I(kDummyLength), 254);
  EXPECT_THAT(lines(), ::testing::ElementsAre(" CVIKU -   1- I      Dummy version of CVIKU  called"));
}

TEST_F(Report, LuminosityStandInWarns) {
  LMDST();
  EXPECT_THAT(lines(), ::testing::ElementsAre(" LMDST -   1- W      Dummy called"));
}

// During initialisation a fatal or a crash message stops the program with
// -1, whatever end status the job had.
TEST(ReportDeath, FatalAndCrashDuringInitialisationStop) {
  const struct {
    Severity severity;
    int before, status;
    const char* line;
  } kCases[] = {
      {Severity::fatal, 99, 255, "Fatal call to REPORT during initialisation, STOP!"},
      {Severity::crash, 99, 255, "Crash call to REPORT during initialisation, STOP!"},
      {Severity::crash, 5, 255, "Crash call to REPORT during initialisation, STOP!"},
  };
  for (const auto& c : kCases) {
    EXPECT_EXIT(
        {
          setup_framework_once();
          ZSTATE.I(zstate::NQPHAS) = 0;
          RCNTRL.I(rc::kEndStatus) = c.before;
          set_rcrep("cannot go on");
          REPORT("INITF", 1, c.severity);
        },
        ::testing::ExitedWithCode(c.status), "")
        << c.line;
  }
}

// A write that fails outside event processing (set-up, job end, a tool)
// leaves the job going, so that the other files are closed whole, and
// marks it with the output-failure status; in the event phase the store
// library's exit stands.
TEST_F(Report, AWriteFailureOutsideTheEventsLetsTheJobGoOn) {
  const struct {
    int nqphas, reply;
    const char* line;
  } kCases[] = {
      {-3, 0, " Write failure, continue in phase   -3"},
      {-2, 0, " Write failure, continue in phase   -2"},
      {0, 0, " Write failure, continue in phase   -1"},
      {1, 2, nullptr},
  };
  for (const auto& c : kCases) {
    out.clear();
    ZSTATE.I(zstate::NQPHAS) = c.nqphas;
    RCNTRL.I(rc::kEndStatus) = 99;
    RCNTRL.I(rc::kOutputRefused) = 1;  // the event is not written again here
    ZTELLC.I(1) = 19;
    ZTELLC.I(2) = 2;
    ZTELUS();
    EXPECT_EQ(ZTELLC.I(2), c.reply) << c.nqphas;
    EXPECT_EQ(RCNTRL.I(rc::kEndStatus), 5) << c.nqphas;
    EXPECT_EQ(out.find(" ZTELUS-   1- F       ZTELUS called for event "), 0u) << out;
    EXPECT_NE(out.find(" with ID =  19\n"), std::string::npos) << out;
    if (c.line) EXPECT_NE(out.find(c.line), std::string::npos) << out;
    else EXPECT_EQ(out.find("Write failure"), std::string::npos) << out;
    // the same trouble of another kind is left to the library
    ZTELLC.I(1) = 15;
    ZTELLC.I(2) = 2;
    ZTELUS();
    EXPECT_EQ(ZTELLC.I(2), 2) << c.nqphas;
  }
  RCNTRL.I(rc::kOutputRefused) = 0;
  RCNTRL.I(rc::kEventActive) = 1;
  ZSTATE.I(zstate::NQPHAS) = -2;
}

// A trouble call that asks for the end reaches the store library through
// the framework's exits: its ZTELUS prints the call and its ZEND stops with
// the job's end status (the library's own end would stop with 0).
TEST(ReportDeath, TroubleCallEndsThroughTheFrameworksEnd) {
  EXPECT_EXIT(
      {
        setup_framework_once();
        ZSTATE.I(zstate::NQPHAS) = 0;
        RCNTRL.I(rc::kEndStatus) = 4;
        ZTELL(103, 3);
      },
      ::testing::ExitedWithCode(4), "");
}

// A crash message in the event phase ends the job with status 3 (5 when a
// write failed before it), not with the status of a normal end.
TEST(ReportDeath, ACrashMessageEndsTheJobWithThree) {
  for (int before : {99, 5}) {
    EXPECT_EXIT(
        {
          setup_framework_once();
          ZSTATE.I(zstate::NQPHAS) = 1;
          RCNTRL.I(rc::kEventActive) = 1;
          RCNTRL.I(rc::kEndStatus) = before;
          set_rcrep("cannot go on");
          REPORT("CRASHC", 1, Severity::crash);
        },
        ::testing::ExitedWithCode(before == 5 ? 5 : 3), "")
        << before;
  }
}

// Met by a command typed at the prompt, it abandons that command, says so,
// and the job goes on with the end status 3 kept.
TEST_F(Report, ACrashMessageAbandonsOnlyTheTypedCommand) {
  ZSTATE.I(zstate::NQPHAS) = 1;
  RCNTRL.I(rc::kEventActive) = 1;
  RCNTRL.I(rc::kEndStatus) = 99;
  framework::set_typed_command(true);
  const bool done = zebra::recovery_point([] {
    set_rcrep("cannot go on");
    REPORT("CRASHT", 1, Severity::crash);
  });
  framework::set_typed_command(false);
  EXPECT_FALSE(done);
  EXPECT_EQ(RCNTRL.I(rc::kEndStatus), 3);
  EXPECT_NE(out.find(" *** The command is abandoned after a crash message; the job will end with status 3 ***"),
            std::string::npos)
      << out;
  ZSTATE.I(zstate::NQPHAS) = -2;
}

}  // namespace

TEST(SeverityNamed, FirstNonBlankLetterUpperCased) {
  const std::pair<const char*, Severity> cases[] = {
      {"ERROR", Severity::error}, {"warning", Severity::warning}, {"  i", Severity::info},
      {"Fatal", Severity::fatal}, {"C", Severity::crash},          {"SUCCESS", Severity::success},
      {"N", Severity::notify},    {"", Severity::none},             {"   ", Severity::none},
  };
  for (const auto& [word, severity] : cases) EXPECT_EQ(severity_named(word), severity) << '"' << word << '"';
  EXPECT_EQ(static_cast<char>(severity_named("q")), 'Q');
}
