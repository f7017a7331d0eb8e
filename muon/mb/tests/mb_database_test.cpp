// MB constants from a calibration database: the records found in the
// directories of the list, the partial-structure message, and a list made
// of the MBDBAX card alone.
#include <gtest/gtest.h>

#include "calib/qo/qo.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "muon/mb/tests/mb_fixture.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"

namespace mbtest {
namespace {

fortran::Common<3> LINKS;

class MbDatabase : public MbTest {
 protected:
  void SetUp() override {
    MbTest::SetUp();
    QOEND(" ", "AW");
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    CRO.I(cro::kExperiment) = 5, CRO.I(cro::kRun) = 100, CRO.I(cro::kEvent) = 1;
    LINKS.clear();  // a link area of the fresh job's store
    MZLINK(ixstor(), "/MBTLNK/", LINKS.I(1), LINKS.I(1), LINKS.I(3));
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(21);
    RCHTOP[12] = "";
    NMBDB.I(mbdb::kDbax) = 0;
    MBDBAX[1] = "    ";
    MbTest::TearDown();
  }
  // //MBT/MBON/CALX with a drift velocity of 0.01 w for wire w.
  void database() {
    ASSERT_TRUE(xtavo_test::make_calib_db(21, dir.path("mb.rz"), "MBT", {.comment = "MB"}));
    const std::string path = "//MBT/MBON/CALX";
    QOADR(path, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    int32_t l = 0;
    LINKS.I(1) = 0;
    MZBOOK(ixcons(), l, LINKS.I(1), 1, "CALX", 0, 0, 2 * kMbWires, 3, 0);
    for (int w = 1; w <= kMbWires; ++w) Q(LINKS.I(1) + 2 * w - 1) = 0.01f * w, Q(LINKS.I(1) + 2 * w) = 5;
    int32_t keys[9] = {5, 1, 1, 0, 9999, 0, 0, 0, 0};
    QOPUT(ixcons(), LINKS.I(1), path, keys, "N");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    MZDROP(ixstor(), LINKS.I(1), " ");
    LINKS.I(1) = 0;
  }
  xtavo_test::ScratchDir dir;
};

TEST_F(MbDatabase, OnlyCalxRead) {
  database();
  RCHTOP[12] = "MBT";
  mb_database_list();
  ASSERT_EQ(NMBDB.I(mbdb::kDbLength), 1);
  mbc::velocity(3) = 0, mbc::calc(3, 1) = 7;
  out.clear();
  MBCALR();
  EXPECT_TRUE(printed("Ordinary retrieval from database (IQOCRV=0)")) << out;
  EXPECT_TRUE(printed("Retrieved record for directory CALX from db //MBT")) << out;
  EXPECT_TRUE(printed("Partial calibration structure read from MBT")) << out;
  EXPECT_TRUE(printed("New style constants loaded for 220 wires")) << out;
  EXPECT_FLOAT_EQ(mbc::velocity(3), 0.03f);
  EXPECT_FLOAT_EQ(mbc::calc(3, 1), 7);
  EXPECT_EQ(MBRCFF.I(mbr::kCalx), 1);
}

// With the card's directory only, it is read.
TEST_F(MbDatabase, CardDirectoryAlone) {
  database();
  RCHTOP[12] = "    ";
  NMBDB.I(mbdb::kDbax) = fortran::hollerith("MBT ");
  mb_database_list();
  ASSERT_EQ(NMBDB.I(mbdb::kDbLength), 1);
  EXPECT_EQ(MBDBAX[2], "MBT ");
  mbc::velocity(4) = 0;
  MBCALR();
  EXPECT_FLOAT_EQ(mbc::velocity(4), 0.04f) << out;
}

}  // namespace
}  // namespace mbtest
