// The updated groups written into a real calibration-database file: the
// first write lifts the directory structure and stores base records, a
// later one a partial record against them.
#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

using cvtest::CvTest;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

fortran::Common<2> CVRLNK;

class CvCalRz : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    CVRLNK.clear();  // a link area of the fresh job's store
    MZLINK(ixstor(), "/CVRLNK/", CVRLNK.I(1), CVRLNK.I(2), CVRLNK.I(1));
    QOEND(" ", "AW");
    QOFLAG.clear();
    cv::reset_updates();
    ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("cvup.rz"), "CVW", {.comment = "CV UPDATE"}));
    CRO.I(cro::kExperiment) = 3;
    CRO.I(cro::kRun) = 150;
    job();
    RCHTOP[24] = "CVW ";
    reals(cvf::CVVALID, {3, 100, 1, -1, 0, 0, 0});
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    if (CVRLNK.I(1) > 0) MZDROP(ixstor(), CVRLNK.I(1), " ");
    CVRLNK.clear();
    RCHTOP[24] = "    ";
    CvTest::TearDown();
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  void new_t0(float base) {
    int32_t l = 0, sup = lds();
    MZBOOK(ixstat(), l, sup, -12, "CVCG", 0, 0, 290, CVZBIO.I(13), 0);
    IQ(l + 1) = 2;
    IQ(l + 2) = 4;
    for (int k = 0; k < 288; ++k) Q(l + 3 + k) = base + static_cast<float>(k % 4);
  }
  // The record of a sub-directory valid for run 150, 0 when none.
  int record(const char* dir) {
    if (CVRLNK.I(1) > 0) MZDROP(ixstor(), CVRLNK.I(1), " ");
    CVRLNK.I(1) = 0;
    const int32_t keys[9] = {3, 150, 1, 0, 0, 0, 0, 0, 0};
    QOFLAG.I(qoflag::kReadLast) = 0;
    QOGET(ixstat(), CVRLNK.I(1), 2, std::string("//CVW/CVOF/") + dir, keys, "NSE");
    return QOFLAG.I(qoflag::kReadLast) == 1 ? CVRLNK.I(1) : 0;
  }
  int kLun = 28;
  xtavo_test::ScratchDir scratch;
};

TEST_F(CvCalRz, FirstWriteLiftsTheStructureThenPartialRecords) {
  new_t0(401);
  CVFURZ();
  EXPECT_EQ(messages("CVCOUT", 1), 1);  // //CVW/CVOF lifted
  EXPECT_TRUE(printed(" A base record will be written"));
  EXPECT_TRUE(printed(" There is no calibration bank for group 22."));
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  EXPECT_EQ(LQ(lds() - 12), 0);  // the group went into the record
  // One record, in CV04: the new group 12 with the job's groups beside it.
  int l = record("CV04");
  ASSERT_GT(l, 0);
  ASSERT_EQ(nl(l), 11);
  const int want[11] = {8, 9, 10, 11, 12, 13, 14, 19, 20, 21, 22};
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(IQ(l + k), want[k - 1]) << k;
  ASSERT_GT(LQ(l - 5), 0);
  EXPECT_EQ(nd(LQ(l - 5)), 290);
  EXPECT_FLOAT_EQ(Q(LQ(l - 5) + 3), 401);
  EXPECT_FLOAT_EQ(Q(LQ(l - 5) + 290), 404);
  for (int k : {1, 6, 10}) {
    const int lg = LQ(l - k), old = group(want[k - 1]);
    ASSERT_GT(lg, 0) << k;
    ASSERT_EQ(nd(lg), nd(old));
    for (int j = 1; j <= nd(old); ++j) EXPECT_EQ(IQ(lg + j), IQ(old + j)) << k << " " << j;
  }
  EXPECT_EQ(LQ(l - 11), 0);
  EXPECT_EQ(record("CV01"), 0);

  // A second job: the missing sub-directories are made and get base
  // records of the job's groups.
  out.clear();
  new_t0(402);
  CVFURZ();
  EXPECT_TRUE(printed(" Too few directories for required mapping.")) << out;
  EXPECT_TRUE(printed(" A base record will be written"));
  l = record("CV01");
  ASSERT_GT(l, 0);
  EXPECT_EQ(nl(l), 4);
  EXPECT_EQ(IQ(l + 4), 4);
  ASSERT_GT(record("CV04"), 0);
  EXPECT_FLOAT_EQ(Q(LQ(record("CV04") - 5) + 3), 402);

  // The job's end always asks for base records; without that option and
  // with every directory holding its mapping, only a partial record.
  out.clear();
  new_t0(403);
  const int32_t keys[7] = {3, 100, 1, 3, 0, 0, 0};
  CVCOUT("CVW ", keys, ".");
  EXPECT_TRUE(printed(" A partial record will be written")) << out;
  EXPECT_EQ(messages("CVCOUT", 8) + messages("CVCOUT", 9) + messages("CVCOUT", 10), 0);
  l = record("CV04");
  ASSERT_GT(l, 0);
  EXPECT_FLOAT_EQ(Q(LQ(l - 5) + 3), 403);
  ASSERT_GT(LQ(l - 1), 0);
  EXPECT_EQ(IQ(LQ(l - 1) + 2), IQ(group(8) + 2));
}

TEST_F(CvCalRz, KeyOptionAndNothingToWrite) {
  // Nothing updated: no record, no directory.
  CVFURZ();
  EXPECT_TRUE(printed(" There is no update structure."));
  EXPECT_EQ(messages("CVCOUT", 1), 0);
  // A blank write directory leaves the database alone.
  RCHTOP[24] = "    ";
  new_t0(401);
  out.clear();
  CVFURZ();
  EXPECT_EQ(out, "");
  EXPECT_GT(LQ(lds() - 12), 0);
  // Different start and end experiments: the store honours the end.
  RCHTOP[24] = "CVW ";
  reals(cvf::CVVALID, {3, 100, 1, 4, 0, 0, 0});
  CVFURZ();
  EXPECT_TRUE(printed(" A base record will be written"));
  EXPECT_GT(record("CV04"), 0);
}

TEST_F(CvCalRz, FullOptionCopiesTheWholeCalibration) {
  // No update structure at all: the full write books an empty one and
  // stores every group the job ran with, a base record per directory.
  int32_t l = lds();
  MZDROP(ixstor(), l, " ");
  CVLINK.I(cvl::LCVDS) = 0;
  const int32_t keys[7] = {3, 100, 1, 3, 0, 0, 0};
  CVCOUT("CVW ", keys, "F");
  EXPECT_EQ(messages("CVCOUT", 14), 1);
  EXPECT_TRUE(printed(" A base record will be written"));
  const char* dirs[11] = {"CV01", "CV02", "CV03", "CV04", "CV05", "CV06", "CV07", "CV08", "CV09", "CV10", "CV11"};
  const int groups[11] = {4, 1, 2, 11, 1, 1, 1, 1, 1, 1, 2};
  for (int i = 0; i < 11; ++i) {
    const int r = record(dirs[i]);
    ASSERT_GT(r, 0) << dirs[i];
    EXPECT_EQ(nl(r), groups[i]) << dirs[i];
  }
  // Groups 22-26 are not in the job's structure: left out with a warning each.
  for (int g : {22, 23, 24, 25, 26})
    EXPECT_TRUE(printed(fortran::format(" There is no calibration bank for group ", fortran::I(2, g), "."))) << g;
  const int r = record("CV04");
  EXPECT_EQ(nd(LQ(r - 5)), nd(group(12)));
  EXPECT_FLOAT_EQ(Q(LQ(r - 5) + 3), Q(group(12) + 3));
}

}  // namespace
