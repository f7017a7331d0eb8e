#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/tests/fixture.hpp"
#include "fortran/units.hpp"

namespace {

class Calib : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();  // the calibration and bunch routines' first-call state forgotten
    for (int k = 198; k <= 290; ++k) RCNTRL.I(k) = 0;
    RCNTRL.I(rc::kScan) = 0;
  }
};

TEST_F(Calib, DirectoriesFromTheCards) {
  RCNTRL.I(rc::kCalRead) = fortran::hollerith("CVXY");
  RCNTRL.I(199) = fortran::hollerith("CALB");
  RCNTRL.I(200) = fortran::hollerith("ZZ");
  RCNTRL.I(201) = fortran::hollerith("NONE");
  RCNTRL.I(244 + 44) = fortran::hollerith("TE");
  RCNTRL.I(244 + 45) = fortran::hollerith("OUTD");
  RCASET("MAIN");
  EXPECT_EQ(RCHTOP[1], "CALB");
  EXPECT_EQ(RCHTOP[2], "    ");  // no database card: only CALREAD names a directory
  EXPECT_EQ(RCHTOP[46], "OUTD");
  EXPECT_THAT(out, ::testing::HasSubstr("Unknown ZZ process on CALREAD card."));
  RCNTRL.I(rc::kCalDbAttached) = 1;
  RCASET("MAIN");
  EXPECT_EQ(RCHTOP[2], "MAIN");
  EXPECT_EQ(RCHTOP[1], "CALB");
  EXPECT_EQ(RCHTOP[24], "    ");
}

TEST_F(Calib, ExperimentNumbersOfTheRecords) {
  QVCEXP[3] = "EXP3";
  CRO.I(cro::kExperiment) = 0;
  CRO.I(cro::kRun) = 3456;
  RCPREP();
  EXPECT_EQ(CRO.I(cro::kExperiment), 3);
  EXPECT_THAT(out, ::testing::HasSubstr("Experiment number is 0! - setting it to   3"));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr(" RCPREP-   3")));  // success messages are silent
  rcalib_reset();
  out.clear();
  CRO.I(cro::kExperiment) = 20;
  // A fatal message in the event phase abandons the event through the recovery point.
  ZSTATE.I(zstate::NQPHAS) = 1;
  bool recovered = false;
  try {
    RCPREP();
  } catch (const zebra::Recovery&) {
    recovered = true;
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(recovered);
  EXPECT_THAT(out, ::testing::HasSubstr("Experiment no. out of bounds. Either corrupted data read or re-write required! IRDEXP =   20."));
}

TEST_F(Calib, MonteCarloExperimentChangeWarnsOnce) {
  CRO.I(cro::kExperiment) = 1001;
  RCPREP();
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Experiment no. change")));
  CRO.I(cro::kExperiment) = 1002;
  RCPREP();
  EXPECT_THAT(out, ::testing::HasSubstr("Experiment no. change detected for MC data and database is attached! IRDEXP = 1002."));
}

TEST_F(Calib, BunchWordIntoTheTimeTable) {
  // Scheme 5, spacing field 10, 4 trains.
  int32_t w = 5 | (4 << 8) | (10 << 16);
  rbunch_decode(w);
  EXPECT_EQ(QVBUN.I(qvbun::kBunchlets), 2);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FLOAT_EQ(QVBUN.R(8 * 1 + i - 1), 0.0f);
    EXPECT_NEAR(QVBUN.R(8 * 2 + i - 1), 56.7772f, 1e-3);
  }
  rbunch_decode(9 | (4 << 8) | (10 << 16));
  EXPECT_EQ(QVBUN.I(qvbun::kBunchlets), 0);
  EXPECT_THAT(out, ::testing::HasSubstr("ZOR bunchlet filling sceme weired:    9"));
}

TEST_F(Calib, HeaderBunchWord) {
  RCLINK.I(lk::kREV) = 0;
  CRO.I(cro::kExperiment) = 7;
  RCNTRL.I(rc::kUpdate) = 1;
  CRO.I(15 + 5) = 6;  // train field 6
  RGETBU();
  EXPECT_EQ(QVBUN.I(qvbun::kTrain), 4);
  EXPECT_EQ(CRO.I(15 + 5) & 0xFF, 4);
  EXPECT_THAT(out, ::testing::HasSubstr("  NTRAIN= 4 but ITRAIN=     6, set ITRAIN= 4"));
  CRO.I(cro::kExperiment) = 8;
  CRO.I(15 + 5) = static_cast<int32_t>((1u << 26) | (3u << 28));  // filter bunchlet 3 valid, bit 18 clear
  RGETBU();
  EXPECT_EQ(QVBUN.I(qvbun::kBunchlet), 3);
  CRO.I(15 + 5) = 0;
  RGETBU();
  EXPECT_EQ(QVBUN.I(qvbun::kBunchlet), 1);
  RCNTRL.I(rc::kUpdate) = -1;
}

}  // namespace
