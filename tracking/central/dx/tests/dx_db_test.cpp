// The DX calibration of real data read from a calibration-database file: a
// structure written with the database's own routines, read back by DXCALR
// for a run of its validity, and a run before it left without DX.
#include <gtest/gtest.h>

#include <string>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tracking/central/dx/tests/dx_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

using dxt::lq;

class DxDbFile : public dxt::DxTest {
 protected:
  void SetUp() override {
    DxTest::SetUp();
    QOEND(" ", "AW");
    QOFLAG.clear();
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    RCHTOP[19] = "";
    DxTest::TearDown();
  }
  int kLun = 28;
  xtavo_test::ScratchDir scratch;
};

TEST_F(DxDbFile, RealRunReadsItsStructure) {
  ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("dxcal.rz"), "DXT", {.comment = "DX CONSTANTS"}));
  QOADR("//DXT/DXOF/DEDX", " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  // The structure as the calibration writes it, put away and dropped.
  calibration(dx::kTruncCorr);
  Q(DXLICO.I(dx::kDXGN) + 23) = 1.25f;
  Q(DXLICO.I(dx::kDXRG + 6) + 40) = 0.97f;  // sector 7, wire 40
  int32_t ct = lq(RCLINK.I(lk::kDAC), 21);
  ASSERT_GT(ct, 0);
  int32_t keys[9] = {5, 4000, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), ct, "//DXT/DXOF/DEDX", keys, "N");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  ct = lq(RCLINK.I(lk::kDAC), 21);
  MZDROP(GCBANK.I(gcbank::IXSTOR), ct, " ");
  ASSERT_LE(lq(RCLINK.I(lk::kDAC), 21), 0);

  RCHTOP[19] = "DXT ";
  CRO.I(cro::kExperiment) = 5;
  CRO.I(cro::kRun) = 5000;
  CRO.I(cro::kEvent) = 1;
  DXSETR();
  out.clear();
  DXCALR();
  EXPECT_EQ(count_lines("DX calibration structure read in."), 1) << out;
  EXPECT_EQ(count_lines("Record =  57  Date/Time = 00990101/12000000"), 1) << out;
  EXPECT_EQ(DXFFRD.I(dx::kSelected), 1);
  ASSERT_EQ(DXDSSL(), 0);
  EXPECT_EQ(IQ(DXLICO.I(dx::kDXCT) + 4), dx::kTruncCorr);
  EXPECT_FLOAT_EQ(dx::con(dx::kDXGN, 23), 1.25f);
  EXPECT_FLOAT_EQ(Q(DXLICO.I(dx::kDXRG + 6) + 40), 0.97f);
  // Its constants measure: the truncation correction of the read structure.
  event({line_track({31, 7, 19, 12, 55, 9, 14, 8, 23, 11})});
  DXBAT();
  ASSERT_GT(ctde(1), 0);
  EXPECT_EQ(IQ(ctde(1) + 13) & dx::kTruncCorr, dx::kTruncCorr);

  // A run before the record's validity: nothing read, DX off for the run.
  int32_t l = lq(RCLINK.I(lk::kDAC), 21);
  MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  CRO.I(cro::kRun) = 3000;
  DXSETR();
  out.clear();
  DXCALR();
  EXPECT_EQ(count_lines("NO calibration structure read in. DX aborts."), 1) << out;
  EXPECT_EQ(DXFFRD.I(dx::kSelected), 0);
}

}  // namespace
