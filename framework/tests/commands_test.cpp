#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cmdargs.hpp"
#include "fixture.hpp"
#include "units.hpp"

namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_framework_once();
    qvgoku_reset();
    out.clear();
    fortran::ucapture(6, &out);
  }
  void TearDown() override { fortran::ucapture(6, nullptr); }
  void run(const std::string& name, std::initializer_list<int> ints = {},
           std::initializer_list<const char*> texts = {}) {
    set_command(name, static_cast<int>(ints.size() + texts.size()));
    int k = 0;
    for (int v : ints) argi[k++] = v;
    k = 0;
    for (const char* t : texts) argc[k++] = t;
    QVGOKU();
  }
  std::string out;
};

TEST_F(Commands, UnknownAndTooShortNames) {
  run("XYZ");
  run("TR");
  EXPECT_EQ(out, " *** Nonexistent command ***\n *** Nonexistent command ***\n");
}

TEST_F(Commands, SeveralEventsNeedProcessingOn) {
  run("TRIG", {5});
  EXPECT_EQ(out, " *** Process flag not on, select it first ***\n ***        with PROCESS ON               ***\n");
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast) - RCNTRL.I(rc::kTrigFirst), 4);
}

TEST_F(Commands, ControlFlags) {
  run("NODROP", {0});
  EXPECT_EQ(RCNTRL.I(rc::kNoDrop), 1);
  EXPECT_EQ(RCNTRL.I(rc::kDropSwitch), 0);
  run("NODROP", {1});
  EXPECT_EQ(RCNTRL.I(rc::kNoDrop), 0);
  EXPECT_EQ(RCNTRL.I(rc::kDropSwitch), 1);
  run("CONSTANT", {3});
  EXPECT_EQ(RCNTRL.I(rc::kConstant), 3);
  run("SCAN", {2});
  EXPECT_EQ(RCNTRL.I(rc::kScan), 2);
  EXPECT_TRUE(out.empty());
}

TEST_F(Commands, GotoNegativeEventClearsTheRequest) {
  QVEVIA.I(1) = 1;
  run("GOTO", {-1, 0}, {"DATA"});
  EXPECT_EQ(QVEVIA.I(1), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(Commands, NoEventForQvbat) {
  RCLINK.I(lk::kREV) = 0;
  run("QVBAT");
  EXPECT_EQ(out, " *** No d/s , useless to CALL QVPBAT  ***\n");
  run("QVSIZE", {0}, {"ZZZZ"});
  EXPECT_THAT(out, ::testing::EndsWith(" *** Bank not found ***\n"));
}

TEST(BankSize, SingleBanksChainsAndTheDepthLimit) {
  setup_framework_once();
  std::string out;
  fortran::ucapture(6, &out);
  int nb, nd, nl, nt;
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, l, 1, "SIZE", 0, 0, 5, 2, 0);
  QVSIZE(l, "    ", nb, nd, nl, nt);
  EXPECT_EQ(nb, 1);
  EXPECT_EQ(nd, 5);
  EXPECT_EQ(nl, 0);
  EXPECT_EQ(nt, 15);
  EXPECT_TRUE(out.empty());
  QVSIZE(0, "NONE", nb, nd, nl, nt);
  EXPECT_EQ(out, " NONE Supports    0 banks with      0 data words and      0 words in total\n");
  // A chain of 600 banks is deeper than the walk's 500 levels.
  int32_t head = 0;
  for (int k = 0; k < 600; ++k) {
    int32_t b = 0;
    MZBOOK(QVBANK.I(1), b, head, 1, "LONG", 0, 0, 1, 2, 0);
  }
  out.clear();
  QVSIZE(head, "    ", nb, nd, nl, nt);
  EXPECT_EQ(nt, 0);
  EXPECT_EQ(nb, 501);
  std::istringstream in(out);
  std::string first;
  std::getline(in, first);
  EXPECT_THAT(first, ::testing::HasSubstr("Bank LONG at"));
  EXPECT_THAT(first, ::testing::HasSubstr("exceeds dependant capacity of  501"));
  EXPECT_THAT(out, ::testing::HasSubstr("Level  50: Bank LONG at"));
  out.clear();
  QVSIZE(head, "    ", nb, nd, nl, nt);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);  // the level dump comes once per job
  fortran::ucapture(6, nullptr);
  MZWIPE(QVBANK.I(1));
}

TEST(StatusBits, HeaderWordsOfTheStatusFields) {
  setup_framework_once();
  RCLINK.I(lk::kREV) = 0;
  CRO.I(6 + 15) = 0;
  CRO.I(7 + 15) = 0;
  QVSTAT(3, 1, 4);
  EXPECT_EQ(CRO.I(6 + 15), 3 << 4);
  EXPECT_EQ(CRO.I(7 + 15), 1 << 4);
  QVSTAT(2, 0, 32);
  EXPECT_EQ(CRO.I(59 + 15), 2);
  QVSTAT(0, 0, 4);
  EXPECT_EQ(CRO.I(6 + 15), 0);
}

}  // namespace

namespace {

TEST(JobEnd, StatisticsLines) {
  setup_framework_once();
  RCLINK.I(lk::kREV) = 0;
  std::string out;
  fortran::ucapture(6, &out);
  RCNTRL.I(rc::kProcessed) = 0;
  QVFIN();
  EXPECT_EQ(out,
            " QVFIN -   1- I       Number of events processed  =       0\n"
            " CUFIN -   1- W      Dummy version of CUFIN  called.\n");
  out.clear();
  RCNTRL.I(rc::kProcessed) = 4;
  RCNTRL.R(rc::kStartupTime) = 0.0f;
  QVFIN();
  EXPECT_THAT(out, ::testing::HasSubstr(" QVFIN -   1- I       Number of events processed  =       4\n"));
  EXPECT_THAT(out, ::testing::HasSubstr(" QVFIN -   2- I       Time to process one event is ="));
  EXPECT_THAT(out, ::testing::EndsWith(" seconds\n"));
  fortran::ucapture(6, nullptr);
  RCNTRL.I(rc::kProcessed) = 0;
}

}  // namespace
