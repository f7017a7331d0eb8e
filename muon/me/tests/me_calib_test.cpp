// ME constants: the sources of the retrieval, the steering values kept in
// MECN, the survey check, flat files in and out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "muon/me/detail/meutil.hpp"
#include "muon/me/tests/me_fixture.hpp"
#include "testing/scratch.hpp"

namespace metest {
namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

int mect() { return link(RCLINK.I(lk::kDAC), 13); }
int rec(int r) { return link(mect(), r); }

class MeCalibTest : public MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    QOFLAG.I(qoflag::kRefresh) = 0;
    // Every message printed, success messages and repeats too.
    saved_ = RECNTL;
    for (int s = 1; s <= 4; ++s) RECNTL.I(s) = 1000;
    MEGINI();
    out.clear();
  }
  decltype(RECNTL) saved_;
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("me_calib_" + std::to_string(::getpid()) + "_" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    RECNTL = saved_;
    MeTest::TearDown();
  }
  // A flat file with the lines, open on unit lun.
  void flat(int lun, const std::vector<std::string>& lines) {
    std::filesystem::create_directories(dir_);
    const auto path = dir_ / ("in" + std::to_string(lun));
    std::ofstream f(path);
    for (const auto& l : lines) f << l << "\n";
    f.close();
    fortran::OpenSpec spec;
    spec.file = path.string();
    spec.status = fortran::FileStatus::Old;
    ASSERT_EQ(fortran::uopen(lun, spec), 0);
  }
  std::string open_out(int lun) {
    std::filesystem::create_directories(dir_);
    const auto path = dir_ / ("out" + std::to_string(lun));
    fortran::OpenSpec spec;
    spec.file = path.string();
    EXPECT_EQ(fortran::uopen(lun, spec), 0);
    return path.string();
  }
  static std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
  }
};

TEST_F(MeCalibTest, SourcesWithoutDatabase) {
  // Simulated data whose MECN came short with the data: 20 zero words.
  CRO.I(cro::kExperiment) = 1001;
  int32_t lcn = rec(4);
  MZDROP(ixstor(), lcn, " ");
  book(mect(), 4, "MECN", 0, 11, {.iod = 3, .div = ixcons()});
  MECALR();
  EXPECT_TRUE(printed("This run is using SZELM data...")) << out;
  EXPECT_EQ(nd(rec(4)), 20);
  EXPECT_TRUE(printed("No db input; retaining default processing parameters.")) << out;

  // Real data without directories: the defaults at the first call only,
  // then constants that came with the data.
  me::reset_state();
  CRO.I(cro::kExperiment) = 2;
  int32_t lct = mect();
  MZDROP(ixstor(), lct, " ");
  out.clear();
  MECALR();
  EXPECT_TRUE(printed("No database or in-stream constants - MC defaults used.")) << out;
  ASSERT_TRUE(live(rec(1)));
  EXPECT_FLOAT_EQ(rword(rec(1), 1), 6.57f);
  EXPECT_FLOAT_EQ(rword(rec(3), 1), 1.0578125f);
  EXPECT_EQ(nd(rec(2)), 2448);
  EXPECT_EQ(nd(rec(5)), 2000);
  out.clear();
  MECALR();
  EXPECT_FALSE(printed("MC defaults used")) << out;
  EXPECT_FALSE(printed("MEUPCO")) << out;
  QOFLAG.I(qoflag::kRefresh) = 1;
  MECALR();
  QOFLAG.I(qoflag::kRefresh) = 0;
  EXPECT_TRUE(printed("ME calibrations will be read from data stream.")) << out;
}

TEST_F(MeCalibTest, SteeringValuesThroughMecn) {
  MEUPCO("O");
  EXPECT_TRUE(printed("MECN updated with params; METUNE  0.90  2.00  3.00  3.00  0.00  1.00")) << out;
  EXPECT_TRUE(printed("MECN updated with params; MEDICX   0  20  20  30  20   0")) << out;
  EXPECT_TRUE(printed("MECN updated with params; MEPASS2  1.00  4.00 10.00 10.00  0.00  0.00")) << out;
  EXPECT_TRUE(printed("Current steering parameters copied to MECN."));
  const int lcn = rec(4);
  EXPECT_FLOAT_EQ(rword(lcn, 8), 20);

  // P: the second-pass card, or MECN's values when they were stored.
  METUNE.R(mec::kRoad) = 7, MEDICX.I(mec::kHdel) = 50;
  Q(lcn + 13) = 0.05f;
  MEUPCO("P");
  EXPECT_TRUE(printed("PASS2 parameters loaded for attempted reprocessing."));
  for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(METUNE.R(k), MEPASS.R(k)) << k;
  for (int k = 13; k <= 18; ++k) Q(lcn + k) = 0.5f + k;
  MEPUSE.I(2) = 1;
  MEUPCO("P");
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 13.5f);
  EXPECT_FLOAT_EQ(METUNE.R(mec::kQuad), MEPASS.R(mec::kPass2 + 1));
  EXPECT_FLOAT_EQ(METUNE.R(mec::kSgmm), 15.5f);
  MEPUSE.I(2) = 0;
  // Stored second-pass values count from above 0.1.
  Q(lcn + 13) = 0.15f;
  MEUPCO("P");
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 0.15f);
  EXPECT_FLOAT_EQ(METUNE.R(mec::kSgmm), 15.5f);
  Q(lcn + 13) = 13.5f;

  // R: the saved values back.
  MEUPCO("R");
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 0.9f);
  EXPECT_EQ(MEDICX.I(mec::kHdel), 20);
  EXPECT_TRUE(printed("Previous processing parameters retrieved from MECN."));
  // MECN holds values from its first word of 0.1 on.
  out.clear();
  Q(lcn + 1) = 0.09f;
  MEUPCO("R");
  EXPECT_TRUE(printed("No db input; retaining default processing parameters.")) << out;
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 0.9f);
  Q(lcn + 1) = 0.1f;
  MEUPCO("R");
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 0.1f);

  // I: the database's values unless a card set them.
  out.clear();
  Q(lcn + 1) = 1.5f, Q(lcn + 8) = 24.6f;
  METUNE.R(mec::kQuad) = 0.5f, METUSE.I(2) = 1;
  MEDICX.I(mec::kXyhi) = 25, MEDUSE.I(3) = 1;
  MEUPCO("I");
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 1.5f);
  EXPECT_FLOAT_EQ(METUNE.R(mec::kQuad), 0.5f);
  EXPECT_EQ(MEDICX.I(mec::kHdel), 25);
  EXPECT_EQ(MEDICX.I(mec::kXyhi), 25);
  EXPECT_FLOAT_EQ(MEPASS.R(mec::kPass2), 13.5f);
  EXPECT_TRUE(printed("FFREAD param overrides db default;  METUNE 2= 0.50")) << out;
  EXPECT_TRUE(printed("FFREAD param overrides db default; MEDICX 3= 25")) << out;
  EXPECT_EQ(count_lines("overrides"), 2);

  MEUPCO("X");
  EXPECT_TRUE(printed("MEUPCO called with unknown option."));
  int32_t l = rec(4);
  MZDROP(ixstor(), l, " ");
  MEUPCO("O");
  EXPECT_TRUE(printed("Missing bank/invalid link ; LMECN =           0")) << out;
}

TEST_F(MeCalibTest, SurveyCheck) {
  using me::detail::default_mesi;
  using me::detail::mesi_word;
  const int lsi = rec(2);
  for (int w = 1; w <= 2448; ++w) Q(lsi + w) = default_mesi(w, true);
  Q(lsi + mesi_word(1, 1, 1, 1, 1)) += 0.0099f;
  Q(lsi + mesi_word(1, 1, 1, 2, 1)) += 0.0101f;
  for (int d = 1; d <= 11; ++d)
    for (int c = 1; c <= 2; ++c) Q(lsi + mesi_word(2, 3, 1, d, c)) -= 0.05f;
  // Frame dowel of chamber 4, region 6 against its nominal (-1.537, 3.223, 6.221).
  const int lsf = rec(1);
  Q(lsf + me::detail::mesf_word(4, 6, 1, 1)) = -1.537f + 0.0099f;
  Q(lsf + me::detail::mesf_word(4, 6, 1, 2)) = 3.223f + 0.0101f;
  Q(lsf + me::detail::mesf_word(4, 6, 1, 3)) = 6.221f - 0.0101f;
  MEDABS();
  EXPECT_TRUE(printed("Large frame dowell shift; KPL 4,IQD 6IDWL1  1, IXYZ 2, of     1.01")) << out;
  EXPECT_TRUE(printed("Large frame dowell shift; KPL 4,IQD 6IDWL1  1, IXYZ 3, of    -1.01")) << out;
  EXPECT_EQ(count_lines("KPL 4,IQD 6IDWL1"), 2) << out;
  EXPECT_TRUE(printed("Large frame dowell shift; KPL 1,IQD 1IDWL1  1, IXYZ 1, of     2.60")) << out;
  EXPECT_TRUE(printed("Large survey dowell shift; KPL 1,IQD 1,IEND  1,IDWL2  2, IXYZ 1, of     1.01")) << out;
  EXPECT_EQ(count_lines("KPL 1,IQD 1,IEND"), 1) << out;
  EXPECT_EQ(count_lines("Large survey dowell shift; KPL 2,IQD 3"), 20) << out;
  EXPECT_TRUE(printed("More than 20 survey errors in    2   3")) << out;
  EXPECT_EQ(count_lines("Large survey"), 21);
}

TEST_F(MeCalibTest, SurveyFlatFile) {
  auto point = [](const char* name, double x, double y, double z) {
    char b[64];
    std::snprintf(b, sizeof b, "%-9s  %12.5f%12.5f%12.5f", name, x, y, z);
    return std::string(b);
  };
  flat(21, {"C \"MESI\"", "* board dowels", point("ABXF1110Z", 1.25, -2.5, 0.001), point("ABXF111Z", 1, 2, 3),
            point("ABCF1110Z", 9, 9, 9), point("xyzN2331Q", 0.5, 0.25, 0.125)});
  MECFLI(21);
  const int lsi = rec(2);
  EXPECT_FLOAT_EQ(rword(lsi, 307), 1.25f);
  EXPECT_FLOAT_EQ(rword(lsi, 308), -2.5f);
  EXPECT_FLOAT_EQ(rword(lsi, 309), 0.001f);
  // N, p = 2: chamber 1, region 2; t = 3: end 2, dowel 3.
  const int w = me::detail::mesi_word(1, 2, 2, 3, 1);
  EXPECT_FLOAT_EQ(rword(lsi, w + 2), 0.125f);
  EXPECT_TRUE(printed("Bad data? Check record   4 for MESI from LUN 21")) << out;
  EXPECT_EQ(count_lines("Bad data?"), 1);
  EXPECT_TRUE(printed("Read    2 records for MESI from LUN 21")) << out;
  EXPECT_FALSE(fortran::uopened(21));

  flat(22, {"C \"MEXX\"", "1"});
  MECFLI(22);
  EXPECT_TRUE(printed("Bank name\"MEXX\"not recognised. No input from LUN22")) << out;

  // Point names of the frames.
  int ierr = 0;
  EXPECT_EQ(MESVNO("ABXP2241Z", "MESF", ierr), me::detail::mesf_word(1, 6, 1, 1));
  EXPECT_EQ(MESVNO("ABXP1111Z", "MESF", ierr), me::detail::mesf_word(1, 5, 2, 1));
  EXPECT_EQ(MESVNO("ABXF1131Z", "MESF", ierr), 0);
  EXPECT_EQ(ierr, 4);
  EXPECT_EQ(MESVNO("ABXF1111Z", "MEGM", ierr), 0);
  EXPECT_EQ(ierr, 3);
  // Board dowels: t = 2 is end 1 with the y dowels; p runs to 8.
  EXPECT_EQ(MESVNO("ABXF1251Z", "MESI", ierr), me::detail::mesi_word(1, 4, 1, 13, 1));
  EXPECT_EQ(MESVNO("ABXN8441Z", "MESI", ierr), me::detail::mesi_word(4, 2, 2, 12, 1));
  ierr = 0;
  EXPECT_EQ(MESVNO("ABXN9111Z", "MESI", ierr), 0);
  EXPECT_EQ(ierr, 4);
}

TEST_F(MeCalibTest, DeadStripFlatFile) {
  std::vector<std::string> lines = {"C \"MEDR\"", "* dead strips", ""};
  for (int k = 1; k <= 60; ++k) lines.push_back(std::to_string(k == 1 ? 59 : 1000 + k));
  // No MEDR record: booked with 50 words, pushed once to 75.
  int32_t ldr = rec(5);
  MZDROP(ixstor(), ldr, " ");
  flat(23, lines);
  MECFLI(23);
  ASSERT_TRUE(live(rec(5)));
  EXPECT_EQ(nd(rec(5)), 75);
  EXPECT_EQ(iword(rec(5), 1), 59);
  EXPECT_EQ(iword(rec(5), 60), 1060);
  EXPECT_EQ(count_lines("Bank MEDR being pushed by 25 words from   50."), 1) << out;
  EXPECT_TRUE(printed("Read   60 records for MEDR from LUN 23"));

  // The default record: no push, the words beyond kept.
  out.clear();
  MEGINI();
  IQ(rec(5) + 61) = 77;
  flat(23, lines);
  MECFLI(23);
  EXPECT_EQ(nd(rec(5)), 2000);
  EXPECT_EQ(iword(rec(5), 61), 77);
  EXPECT_FALSE(printed("pushed"));
}

TEST_F(MeCalibTest, RecordsWrittenToFlatFiles) {
  MECALO.I(mec::kCaloNames) = fortran::hollerith("MESF");
  MECALO.I(mec::kCaloNames + 1) = fortran::hollerith("MECN");
  MECALO.I(mec::kCaloNames + 2) = fortran::hollerith("XXXX");
  MECHCO();
  EXPECT_EQ(MECALO.I(mec::kCaloCount), 2);
  EXPECT_TRUE(printed("MECALO: directory XXXX is not recognised. Try again!"));
  MEVALI.I(mec::kFirstEvent) = 2, MEVALI.I(mec::kFirstEvent + 1) = 2500, MEVALI.I(mec::kFirstEvent + 2) = 1;
  const std::string a = open_out(31), b = open_out(32), c = open_out(33);
  MECFLO(31);
  MECFLO(32);
  MECFLO(33);
  const auto la = read_lines(a), lb = read_lines(b), lc = read_lines(c);
  ASSERT_EQ(la.size(), 10u + 72);
  EXPECT_EQ(la[1], "* ME Calibration Constants for MESF");
  EXPECT_EQ(la[3].substr(0, 22), "* Written by ME427/ 1 ");
  EXPECT_EQ(la[4], "* Events used from exp.    2, run 2500, evt.     1");
  EXPECT_EQ(la[8], "*    2/2500/    1/   2/   0/    0/  0.");
  EXPECT_EQ(la[10], "     6.57000     5.76700    -6.06600");
  ASSERT_EQ(lb.size(), 10u + 20);
  EXPECT_EQ(lb[1], "* ME Calibration Constants for MECN");
  EXPECT_EQ(lb[10], "    0.000000");
  EXPECT_TRUE(lc.empty());
  EXPECT_FALSE(printed("User defined"));
  EXPECT_FALSE(fortran::uopened(33));
}

}  // namespace
}  // namespace metest
