// CV calibration read from a real calibration-database file: records in
// two subdirectories, written with the database's own routines and read
// back by the run's calibration entry.
#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

using cvtest::CvTest;

fortran::Common<2> CVTLNK;

class CvDbFile : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    CVTLNK.clear();  // a link area of the fresh job's store
    MZLINK(ixstor(), "/CVTLNK/", CVTLNK.I(1), CVTLNK.I(2), CVTLNK.I(1));
    QOEND(" ", "AW");
    QOFLAG.clear();
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    for (int k = 1; k <= 2; ++k)
      if (CVTLNK.I(k) > 0) MZDROP(ixstor(), CVTLNK.I(k), "L");
    CVTLNK.clear();
    CvTest::TearDown();
  }
  // A record: top bank with one slot per group, each a CVCG of type 1.
  void put(const std::string& path, const std::vector<std::pair<int, std::vector<float>>>& groups, int first_run) {
    const int n = static_cast<int>(groups.size());
    int32_t& top = CVTLNK.I(1);
    top = 0;
    MZBOOK(ixcons(), top, top, 1, "CVRC", n, n, n, 2, 0);
    for (int k = 1; k <= n; ++k) {
      IQ(top + k) = groups[k - 1].first;
      int32_t l = 0;
      const auto& v = groups[k - 1].second;
      MZBOOK(ixcons(), l, top, -k, "CVCG", 0, 0, static_cast<int>(v.size()) + 2, CVZBIO.I(13), 0);
      IQ(l + 1) = 1;
      IQ(l + 2) = static_cast<int>(v.size());
      for (size_t i = 0; i < v.size(); ++i) Q(l + 3 + static_cast<int>(i)) = v[i];
    }
    int32_t keys[9] = {3, first_run, 1, 0, 0, 0, 0, 0, 0};
    QOPUT(ixcons(), top, path, keys, "N");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << path;
    MZDROP(ixstor(), top, "L");
    top = 0;
  }
  int kLun = 27;
  xtavo_test::ScratchDir scratch;
};

TEST_F(CvDbFile, GroupsFromTwoSubdirectories) {
  ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("cvcal.rz"), "CVT", {.comment = "CV GROUPS"}));
  for (const char* p : {"//CVT/CVOF/CV01", "//CVT/CVOF/CV02"}) {
    QOADR(p, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << p;
  }
  put("//CVT/CVOF/CV01", {{12, {401, 0, 0, 402}}, {10, {0.5f, 0.06f}}}, 100);
  put("//CVT/CVOF/CV02", {{21, {0.3f}}}, 100);
  RCHTOP[1] = "CVT ";
  CRO.I(cro::kExperiment) = 3;
  CRO.I(cro::kRun) = 150;
  CRO.I(cro::kEvent) = 1;
  setup();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
  EXPECT_TRUE(printed("CV calibration read from file CVT  for exp  3 run   150 event       1 type  0"));
  ASSERT_GT(group(12), 0);
  EXPECT_FLOAT_EQ(Q(group(12) + 3), 401);
  EXPECT_FLOAT_EQ(Q(group(12) + 6), 402);
  EXPECT_FLOAT_EQ(Q(group(10) + 3), 0.5f);
  EXPECT_FLOAT_EQ(Q(group(21) + 3), 0.3f);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  // A run before every record: nothing read, the defaults used.
  drop_job_banks();
  QOFLAG.clear();
  cv::reset_state();
  CRO.I(cro::kRun) = 50;
  setup();
  out.clear();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
  EXPECT_FALSE(printed("CV calibration read from file"));
  EXPECT_TRUE(printed("CV calibration constants loaded from SZELM defaults"));
}

}  // namespace
