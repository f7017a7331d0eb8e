#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/tests/fixture.hpp"
#include "fortran/units.hpp"

namespace {

class Chain : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::new_event();
    int lrco = RCLINK.I(lk::kRCO);
    for (int k = 1; k <= 10; ++k) IQ(lrco + k) = 0;
    for (int w = 48; w <= 52; ++w)
      for (int k = 1; k <= IQ(RCLINK.I(w) - 1); ++k) IQ(RCLINK.I(w) + k) = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    RCNTRL.I(rc::kNoDrop) = 0;
    CRO.I(cro::kExperiment) = CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 0;
    out.clear();
  }
  void TearDown() override {
    JobTest::TearDown();
    RCLINK.I(lk::kREV) = 0;
    MZWIPE(ixevent());
  }
};

TEST_F(Chain, NoRawDataSkipsTheDetectorGroups) {
  IQ(RCLINK.I(lk::kRCO) + 4) = 1;
  IQ(RCLINK.I(lk::kCDC) + 1) = 1;
  QVPBAT();
  EXPECT_THAT(out, ::testing::HasSubstr(" QVPBAT-   7- W    0/    0/     0  No Raw Data, skip processors needing it"));
}

// A compressed DST brings DA without a bank below it: no raw data either.
TEST_F(Chain, AnEmptyDaIsNoRawData) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
  RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
  IQ(RCLINK.I(lk::kRCO) + 4) = 1;
  IQ(RCLINK.I(lk::kCDC) + 5) = 1;  // DX at step 1
  QVPBAT();
  EXPECT_THAT(out, ::testing::HasSubstr(" QVPBAT-   7- W    0/    0/     0  No Raw Data, skip processors needing it"));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("No CT bank")));
}

TEST_F(Chain, NothingSelectedMeansNoMessage) {
  QVPBAT();
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("No Raw Data")));
}

TEST_F(Chain, ProcessorsNeedingCtReportItsAbsence) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
  RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
  // Raw data: a bank under DA (an empty DA, as a compressed DST brings it,
  // is none).
  int32_t lraw = 0;
  MZBOOK(ixevent(), lraw, RCLINK.I(lk::kDA), -1, "CVRA", 0, 0, 1, 2, 0);
  IQ(RCLINK.I(lk::kRCO) + 4) = 1;
  IQ(RCLINK.I(lk::kCDC) + 5) = 1;  // DX at step 1
  QVPBAT();
  EXPECT_THAT(out, ::testing::HasSubstr("QVPBAT-   1- I    0/    0/     0  No CT bank, cannot call DX at this stage!"));
}

// A processor whose raw data the event lacks is left out, said once a job
// for its group; with its raw data it runs (a forced run first clears its
// top bank).
TEST_F(Chain, AProcessorWithoutItsRawDataIsLeftOut) {
  qvpbat_reset();
  const auto event = [](bool cv_raw) {
    xtavo_test::new_event();
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
    int32_t lraw = 0;
    MZBOOK(ixevent(), lraw, RCLINK.I(lk::kDA), cv_raw ? -1 : -2, cv_raw ? "CVRA" : "CJRA", 0, 0, 1, 2, 0);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -1, "CV", 1, 1, 1, 2, 0);
    RCLINK.I(lk::kCV) = LQ(RCLINK.I(lk::kCD) - 1);
    IQ(RCLINK.I(lk::kRCO) + 4) = 1;
    IQ(RCLINK.I(lk::kCDC) + 1) = -1;  // CV forced at step 1
    RCNTRL.I(rc::kEventStatus) = 0;
    QVPBAT();
    return RCLINK.I(lk::kCV) > 0;
  };
  EXPECT_TRUE(event(false));
  EXPECT_TRUE(event(false));
  EXPECT_FALSE(event(true));
  int said = 0;
  for (std::size_t k = out.find("No Raw Data"); k != std::string::npos; k = out.find("No Raw Data", k + 1)) ++said;
  EXPECT_EQ(said, 1) << out;
}

TEST_F(Chain, ClearingBanksBeforeARerun) {
  auto book_top = [](int word, const char* id, int cdlink) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -cdlink, id, 1, 1, 1, 2, 0);
    RCLINK.I(word) = LQ(RCLINK.I(lk::kCD) - cdlink);
  };
  book_top(18, "CV", 1);
  book_top(21, "CT", 4);
  RCNTRL.I(rc::kNoDrop) = 1;
  QVCLRZ("CV");
  EXPECT_EQ(RCLINK.I(lk::kCV), 0);
  EXPECT_GT(RCLINK.I(lk::kCT), 0);  // with NODROP only the processor's own banks go
  book_top(18, "CV", 1);
  RCNTRL.I(rc::kNoDrop) = 0;
  QVCLRZ("CV");
  EXPECT_EQ(RCLINK.I(lk::kCV), 0);
  EXPECT_EQ(RCLINK.I(lk::kCT), 0);
  EXPECT_EQ(LQ(RCLINK.I(lk::kCD) - 4), 0);
}

// An event header bank read with fewer structural links than its ten (some
// of them reference links) is brought to ten, and the banks booked under it
// leave the event division sound; a QG bank likewise to its thirteen.
TEST_F(Chain, EventBanksReadWithFewStructuralLinksAreExpanded) {
  struct Case {
    int nl, ns, qg_nl, qg_ns;
  };
  for (const Case& c : {Case{6, 6, 0, 0}, Case{12, 5, 0, 0}, Case{10, 7, 0, 0}, Case{10, 10, 13, 4}}) {
    MZWIPE(ixevent());
    RCLINK.I(lk::kREV) = 0;
    MZBOOK(ixevent(), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", c.nl, c.ns, 64, 2, 0);
    if (c.qg_nl > 0) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -10, "QG", c.qg_nl, c.qg_ns, 0, 2, 0);
    }
    out.clear();
    RBKREV();
    int lrev = RCLINK.I(lk::kREV);
    EXPECT_EQ(IQ(lrev - 2), 10) << c.nl << "/" << c.ns;
    for (int j : {4, 5, 6, 7, 8, 10}) EXPECT_GT(LQ(lrev - j), 0) << c.nl << "/" << c.ns << " link " << j;
    EXPECT_EQ(RCLINK.I(lk::kQG), LQ(lrev - 10));
    EXPECT_EQ(IQ(RCLINK.I(lk::kQG) - 2), 13);
    const char* note = c.qg_nl > 0 ? "QG structure must be expanded" : "REV structure must be expanded";
    EXPECT_THAT(out, ::testing::HasSubstr(note));
    EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0) << c.nl << "/" << c.ns;
  }
}

}  // namespace
