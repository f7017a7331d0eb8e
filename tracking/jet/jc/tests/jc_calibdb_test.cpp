// The calibration of a run read from a calibration database: the full
// record, a partial record put in front of the structure in force, and an
// old-layout record converted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

constexpr int kLun = 23;

class JcCalibDbTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    book_cdc();
    jc::reset_calr();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    JCSPOV.clear();
    QOEND(" ", "AW");
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    int32_t old = jc::link(RCLINK.I(lk::kRCO), 3);
    if (old > 0) MZDROP(ixstor(), old, " ");
    dac_ = book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    RCLINK.I(lk::kDAC) = dac_;
    ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch_.path("cjdb.rz"), "CJDB", {.comment = "JC"}));
    RCHTOP[2] = "CJDB";
    CRO.I(cro::kExperiment) = 5;
    CRO.I(cro::kRun) = 150;
    CRO.I(cro::kEvent) = 1;
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    RCHTOP[2] = "    ";
    JcTest::TearDown();
  }
  // Stores the structure now at link 2 of DAC as a record, then drops it.
  void store(const std::string& path, int first, int last, const char* opt = "N") {
    int32_t keys[9] = {5, first, 1, 0, last, 0, 0, 0, 0};
    if (std::string(opt) == "N") {  // the path's first record makes its directory
      QOADR(path, " ");
      ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    }
    QOPUT(ixcons(), jc::link(RCLINK.I(lk::kDAC), 2), path, keys, opt);
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << path;
    int32_t l = jc::link(RCLINK.I(lk::kDAC), 2);
    MZDROP(ixstor(), l, "L");
  }
  // A current-layout structure under DAC (word 5 = version).
  void structure(int version) {
    int32_t none = 0;
    JCOC2N(none, 0);
    IQ(jc::link(RCLINK.I(lk::kDAC), 2) + 5) = version;
  }
  // A partial record: a top bank with a bank at link j.
  void partial(int j, const char* name, int word) {
    const int top = book_constants(RCLINK.I(lk::kDAC), 2, "CJCT", std::vector<int32_t>(10, 0), 8);
    book_constants(top, j, name, {word}, 24);
  }
  int dac_ = 0;
  xtavo_test::ScratchDir scratch_;
};

TEST_F(JcCalibDbTest, FullAndPartialRecordsMakeTheStructureInForce) {
  structure(300);
  store("//CJDB/CJOF/CJ01", 100, 200);
  partial(2, "CJNW", 77);
  store("//CJDB/CJOF/CJ02", 140, 160);
  partial(5, "CJSN", 88);
  store("//CJDB/CJSV/CJSV", 100, 0);
  QOFLAG.I(qoflag::kRefresh) = 1;
  JCCALR();
  EXPECT_TRUE(printed("CJ calibration structure read from dir //CJDB/CJOF/CJ01")) << out;
  EXPECT_TRUE(printed("CJ calibration structure read from dir //CJDB/CJOF/CJ02")) << out;
  EXPECT_TRUE(printed("CJ calibration structure read from dir //CJDB/CJSV/CJSV")) << out;
  const int cjct = jc::link(RCLINK.I(lk::kDAC), 2);
  ASSERT_GT(cjct, 0);
  EXPECT_EQ(LQ(cjct), 0);  // the partial records' own tops are gone
  EXPECT_EQ(IQ(cjct + 5), 300);
  EXPECT_EQ(CALKCJ.I(1), cjct);
  // The new pieces stand first at links 2 and 5, the old ones behind them.
  EXPECT_EQ(name(jc::link(cjct, 2)), "CJNW");
  EXPECT_EQ(name(LQ(jc::link(cjct, 2))), "CJLT");
  EXPECT_EQ(name(jc::link(cjct, 5)), "CJSN");
  EXPECT_EQ(CALKCJ.I(292), jc::link(cjct, 2));
  // The validity windows of the three records.
  EXPECT_NE(JCSPOV.I(1), 0);
  EXPECT_NE(JCSPOV.I(8), 0);
  EXPECT_NE(JCSPOV.I(15), 0);
  EXPECT_EQ(CJRGLS.I(cjrgls::kSegMethod), 3);
}

// A job without a run number asks for run 2000.
TEST_F(JcCalibDbTest, RunZeroAsksForRun2000) {
  for (int first : {2000, 2001}) {
    SCOPED_TRACE(first);
    SetUp();
    structure(300);
    store("//CJDB/CJOF/CJ01", first, first);
    CRO.I(cro::kRun) = 0;
    QOFLAG.I(qoflag::kRefresh) = 1;
    JCCALR();
    EXPECT_EQ(printed("CJ calibration structure read from dir //CJDB/CJOF/CJ01"), first == 2000) << out;
    TearDown();
  }
}

TEST_F(JcCalibDbTest, OldLayoutRecordIsConvertedAndThePartialsSkipped) {
  // An old-layout top: the sector holder at link 1, a second bank at 2.
  const int top = book_constants(RCLINK.I(lk::kDAC), 2, "CJCT", {0, 0, 0, 0, 299}, 2);
  book_constants(top, 1, "CJOH", std::vector<int32_t>(320, 0), 24);
  book_constants(jc::link(RCLINK.I(lk::kDAC), 2), 2, "CJO2", {0}, 3);
  store("//CJDB/CJOF/CJ01", 100, 200);
  partial(2, "CJNW", 77);
  store("//CJDB/CJOF/CJ02", 140, 160);
  QOFLAG.I(qoflag::kRefresh) = 1;
  JCCALR();
  EXPECT_TRUE(printed("CJ calibration structures below //CJDB read in.")) << out;
  EXPECT_FALSE(printed("/CJOF/CJ02")) << out;
  const int cjct = jc::link(RCLINK.I(lk::kDAC), 2);
  EXPECT_EQ(IQ(cjct + 5), 300);
  EXPECT_EQ(name(CALKCJ.I(3 + 1)), "CJSC");
}

TEST_F(JcCalibDbTest, OldCalibrationOfTheDigitsAtLinkEight) {
  int rold = 0, ierr = -1;
  JCCLRO(rold, 1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("No CJ calibration structure present- abort RECAL"));
  // The record of the digits' runs (1-99, words 9 = 111) and the one in
  // force (100-200).
  structure(300);
  IQ(jc::link(RCLINK.I(lk::kDAC), 2) + 9) = 111;
  store("//CJDB/CJOF/CJ01", 1, 99);
  structure(300);
  store("//CJDB/CJOF/CJ01", 100, 200, " ");
  QOFLAG.I(qoflag::kRefresh) = 1;
  JCCALR();
  ASSERT_GT(CALKCJ.I(1), 0);
  EXPECT_EQ(IQ(CALKCJ.I(1) + 9), 0);
  IQ(rev() + 2) = 5;
  IQ(rev() + 3) = 50;
  QVCEXP[5] = "CJDB";
  out.clear();
  JCCLRO(rold, 1, ierr);
  EXPECT_EQ(ierr, 0) << out;
  EXPECT_TRUE(printed("Read old CJDB, ROLD = ")) << out;
  const int old = jc::link(CALKCJ.I(1), 8);
  ASSERT_GT(old, 0);
  EXPECT_EQ(IQ(old + 9), 111);
  EXPECT_EQ(CALOCJ.I(1), old);
  EXPECT_EQ(name(CALOCJ.I(3 + 2)), "CJSC");
  // Asked again for the same record: nothing read, the block refilled.
  out.clear();
  JCCLRO(rold, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FALSE(printed("Read old CJDB")) << out;
  QVCEXP[5] = "";
}

}  // namespace
