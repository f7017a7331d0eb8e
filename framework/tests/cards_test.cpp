// The framework's control-word defaults and its data cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "framework/tests/fixture.hpp"
#include "testing/cards.hpp"

namespace {

// The framework's initialisation run again, on a copy of the job's blocks
// that the test puts back.
class FrameworkCards : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    rcntrl_ = RCNTRL, cro_ = CRO, crver_ = CRVER, qvunit_ = QVUNIT, monito_ = MONITO;
    qvpar_ = QVPAR, cfpar_ = CFPAR;
    std::copy(std::begin(COUNIT), std::end(COUNIT), counit_);
    std::copy(std::begin(QVCEXP), std::end(QVCEXP), qvcexp_);
    QVINIT();
    out.clear();
  }
  void TearDown() override {
    RCNTRL = rcntrl_, CRO = cro_, CRVER = crver_, QVUNIT = qvunit_, MONITO = monito_;
    QVPAR = qvpar_, CFPAR = cfpar_;
    std::copy(std::begin(counit_), std::end(counit_), COUNIT);
    std::copy(std::begin(qvcexp_), std::end(qvcexp_), QVCEXP);
    JobTest::TearDown();
  }

 private:
  decltype(RCNTRL) rcntrl_;
  decltype(CRO) cro_;
  decltype(CRVER) crver_;
  decltype(QVUNIT) qvunit_;
  decltype(MONITO) monito_;
  decltype(QVPAR) qvpar_;
  decltype(CFPAR) cfpar_;
  std::string counit_[108];
  std::string qvcexp_[16];
};

TEST_F(FrameworkCards, DefaultsWithoutAnyCard) {
  struct Word {
    int word, value;
  };
  const Word ints[] = {{rc::kTrigFirst, 0},   {rc::kTrigLast, 10000000}, {rc::kTrigStep, 1},  {rc::kDebugFirst, 0},
                       {rc::kDebugLast, 0},   {rc::kDebugStep, 1},       {rc::kDebugLevel, 1}, {rc::kMonitor, 0},
                       {rc::kZverify, 0},     {rc::kZlogLevel, -2},      {rc::kReadTry, 10},   {rc::kReadTry + 1, 5},
                       {rc::kFatmen + 1, -1}, {rc::kDdPack, -1},         {rc::kDdUnpack, 0},   {rc::kConstant, -1},
                       {rc::kUpdate, -1},     {rc::kQgToSi, 1},          {rc::kDropSwitch, 1}, {rc::kEndStatus, 99},
                       {rc::kCutTracksMax, 9999}, {rc::kCutMuonMax, 9999}};
  for (const Word& w : ints) EXPECT_EQ(RCNTRL.I(w.word), w.value) << "word " << w.word;
  EXPECT_EQ(RCNTRL.R(rc::kTsafe), 20.0f);
  EXPECT_EQ(RCNTRL.R(rc::kFzLimit), -1.0f);
  EXPECT_EQ(RCNTRL.R(rc::kCutEcalMax), 9999.0f);
  EXPECT_EQ(RCNTRL.R(rc::kCutHcalMax), 9999.0f);
  EXPECT_EQ(MONITO.I(monito::kPartial), 250);
  EXPECT_EQ(CRVER.I(1), 420);
  EXPECT_EQ(CRVER.I(2), 3);
  EXPECT_EQ(CRVER.I(3), 130314);
  EXPECT_EQ(CRVER.I(4), 0);
}

// Cards that share words: the later one wins; a card with fewer values
// leaves the others as they were.
TEST_F(FrameworkCards, SharedWordsAndShortCards) {
  ASSERT_TRUE(xtavo_test::read_cards("EVENT 11 12 13 14\nGET 21 22\nREADTRY 3\nPARTIAL 7\nTRIGGER 5 9"));
  EXPECT_EQ(RCNTRL.I(rc::kEventRun), 21);
  EXPECT_EQ(RCNTRL.I(rc::kEventEvent), 22);
  EXPECT_EQ(RCNTRL.I(rc::kEventLastRun), 13);
  EXPECT_EQ(RCNTRL.I(rc::kReadTry), 3);
  EXPECT_EQ(RCNTRL.I(rc::kReadTry + 1), 5);
  EXPECT_EQ(MONITO.I(monito::kPartial), 7);
  EXPECT_EQ(RCNTRL.I(rc::kTrigFirst), 5);
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast), 9);
  EXPECT_EQ(RCNTRL.I(rc::kTrigStep), 1);
}

}  // namespace
