// ME constants from two calibration databases: which directory's record is
// left under MECT from run to run, as the read options of each listing
// position change with what was delivered.
#include <gtest/gtest.h>

#include "calib/qo/qo.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "muon/me/detail/meutil.hpp"
#include "muon/me/tests/me_fixture.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"

namespace metest {
namespace {

fortran::Common<3> LINKS;

class MeDatabase : public MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    QOEND(" ", "AW");
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    CRO.I(cro::kExperiment) = 5, CRO.I(cro::kEvent) = 1;
    // Every message printed, success messages and repeats too.
    saved_ = RECNTL;
    for (int s = 1; s <= 4; ++s) RECNTL.I(s) = 1000;
    LINKS.clear();  // a link area of the fresh job's store
    MZLINK(ixstor(), "/METLNK/", LINKS.I(1), LINKS.I(1), LINKS.I(3));
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(21);
    fortran::uclose(22);
    RCHTOP[12] = "";
    NMEDB.I(mec::kDbax) = 0;
    MEDBAX[1] = "    ";
    RECNTL = saved_;
    MeTest::TearDown();
  }
  // //top/MEOF/MESF valid for runs first to last, its first word mark.
  void database(int lun, const std::string& top, int first, int last, float mark) {
    ASSERT_TRUE(xtavo_test::make_calib_db(lun, dir.path(top + ".rz"), top, {.comment = "ME"}));
    const std::string path = "//" + top + "/MEOF/MESF";
    QOADR(path, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    int32_t l = 0;
    LINKS.I(1) = 0;
    MZBOOK(ixcons(), l, LINKS.I(1), 1, "MESF", 0, 0, 216, 3, 0);
    for (int w = 1; w <= 216; ++w) Q(LINKS.I(1) + w) = me::detail::default_mesf(w);
    Q(LINKS.I(1) + 1) = mark;
    int32_t keys[9] = {5, first, 1, 0, last, 0, 0, 0, 0};
    QOPUT(ixcons(), LINKS.I(1), path, keys, "N");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    MZDROP(ixstor(), LINKS.I(1), " ");
    LINKS.I(1) = 0;
  }
  static float mesf1() {
    return zebra::bank::rword(zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kDAC), 13), 1), 1);
  }
  xtavo_test::ScratchDir dir;
  decltype(RECNTL) saved_;
};

TEST_F(MeDatabase, SecondDirectoryReadAgainAfterTheFirstDelivers) {
  database(21, "MEA", 200, 300, 1.0f);
  database(22, "MEB", 1, 9999, 2.0f);
  RCHTOP[12] = "MEA";
  NMEDB.I(mec::kDbax) = fortran::hollerith("MEB ");
  MESETR();
  ASSERT_EQ(NMEDB.I(mec::kDbDirs), 2);
  struct Run {
    int run;
    bool from_a, from_b;
    float mark;
  };
  // 100: only the second has a record; 250: the first delivers (NE), so the
  // second is read again (N) and stays; 150: the first has none, the second
  // (two blanks) is still valid and not read.
  for (const Run& r : {Run{100, false, true, 2.0f}, Run{250, true, true, 2.0f}, Run{150, false, false, 2.0f}}) {
    SCOPED_TRACE(r.run);
    CRO.I(cro::kRun) = r.run;
    out.clear();
    MECALR();
    EXPECT_EQ(printed("Retrieved record for directory MESF from db //MEA"), r.from_a) << out;
    EXPECT_EQ(printed("Retrieved record for directory MESF from db //MEB"), r.from_b) << out;
    EXPECT_EQ(printed("Error attempting retrieval of MESF from //MEA"), !r.from_a) << out;
    EXPECT_FALSE(printed("from //MEB")) << out;
    EXPECT_EQ(printed("No calibration read from RZ."), !r.from_a && !r.from_b) << out;
    EXPECT_EQ(mesf1(), r.mark);
  }
}

}  // namespace
}  // namespace metest
