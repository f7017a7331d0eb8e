// The updated groups at the end of the job: the summary lines, the card
// file read back as calibration input, and the database records.
#include <fstream>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "framework/services.hpp"
#include "testing/golden.hpp"
#include "testing/scratch.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

using cvtest::CvTest;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

std::string framed(std::string s) {
  s.resize(117, ' ');
  return s + '*';
}

class CvCalOut : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    job();
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  // Group g into the update structure.
  int book(int g, int type, int npar, const std::vector<float>& v) {
    int32_t l = 0;
    int32_t sup = lds();
    MZBOOK(ixstat(), l, sup, -g, "CVCG", 0, 0, static_cast<int>(v.size()) + 2, CVZBIO.I(13), 0);
    IQ(l + 1) = type;
    IQ(l + 2) = npar;
    for (size_t i = 0; i < v.size(); ++i) Q(l + 3 + static_cast<int>(i)) = v[i];
    return l;
  }
  // Old group 12: 400, 0, 0, 400 in every sector; the new one: 410 in the
  // stereo sectors, 5 for parameter 2 of sector 2, 0 for parameter 4 of
  // sector 1.
  void global_t0() {
    std::vector<float> old(288);
    for (int s = 0; s < 72; ++s)
      for (int p = 0; p < 4; ++p) old[static_cast<size_t>(4 * s + p)] = p == 0 || p == 3 ? 400.0f : 0.0f;
    replace_group(12, 2, 4, old);
    std::vector<float> v(288);
    for (int s = 0; s < 72; ++s) {
      v[4 * s] = s >= 36 ? 410.0f : 400.0f;
      v[4 * s + 3] = s == 0 ? 0.0f : 400.0f;
    }
    v[4 * 1 + 1] = 5.0f;
    book(12, 2, 4, v);
  }
  xtavo_test::ScratchDir scratch;
};

TEST_F(CvCalOut, SummaryComparesEveryGroup) {
  global_t0();
  book(23, 1, 1, {0.5f});
  out.clear();
  CVFUSM();
  // Group 12 updated, 23 new with its averages only, 22 and 24-26 gone.
  EXPECT_GOLDEN(lines(), "update_summary/every_group.txt");
}

TEST_F(CvCalOut, SummaryOfGroupsBeyondTenParameters) {
  // Group 19 has 30 parameters: three blocks of ten, each complete.
  std::vector<float> v(30);
  for (int p = 0; p < 30; ++p) v[static_cast<size_t>(p)] = Q(group(19) + 3 + p) * 2;
  book(19, 1, 30, v);
  CVFUSM();
  EXPECT_EQ(count_lines(" * Parameter number"), 3);
  EXPECT_TRUE(printed(framed(" * Parameter number                        21      22      23      24      25      26      27      28      29      30")));
  EXPECT_EQ(count_lines(" * Fraction changed by      >100.0%"), 3);
  // Every value doubled: 100 % exactly, class "more than 100 %"; zeros unchanged.
  EXPECT_TRUE(printed(framed(" * Average percentage change           100.00% 100.00% 100.00% 100.00% 100.00% 100.00% 100.00% 100.00% 100.00%   0.00%")));
}

TEST_F(CvCalOut, CardFileReadsBackAsCalibration) {
  global_t0();
  book(14, 1, 2, {0.125f, -0.5f});
  book(26, 1, 0, {});
  IQ(lds() + 1) = 5000;
  IQ(lds() + 2) = 5003;
  IQ(lds() + 3) = 1234;
  CRO.I(cro::kJobDate) = 261227;
  CRO.I(cro::kJobTime) = 1238;
  const std::string file = scratch.path("cvup.cards");
  fortran::OpenSpec spec;
  spec.file = file;
  ASSERT_EQ(fortran::uopen(31, spec), 0);
  reals(cvf::CVCUPFL, {31.7f});
  CVFUFL();
  fortran::uclose(31);
  for (int g : {12, 14, 26})
    EXPECT_TRUE(printed(fortran::format("Updated calibration group", fortran::I(3, g), " written on unit  31")));
  std::ifstream in(file);
  std::vector<std::string> text;
  for (std::string s; std::getline(in, s);) text.push_back(s);
  ASSERT_EQ(text.size(), 5u + 1 + 48 + 1 + 1 + 1);
  EXPECT_EQ(text[0], "*");
  EXPECT_EQ(text[1], "* CV Updated Calibration Constants");
  EXPECT_EQ(text[2], "* Written by CV340 on 261227/  1238");
  EXPECT_EQ(text[3], "* Using     1234 events from runs  5000 to  5003");
  EXPECT_EQ(text[4], "*");
  EXPECT_EQ(text[5], " 'Group'  12 'Type'   2 'Npar'   4     Global T0                ");
  EXPECT_EQ(text[6], "  400.000000    0.000000    0.000000    0.000000  400.000000    5.000000");
  EXPECT_EQ(text[54], " 'Group'  14 'Type'   1 'Npar'   2     Lorentz angle            ");
  EXPECT_EQ(text[55], "    0.125000   -0.500000");
  EXPECT_EQ(text[56], " 'Group'  26 'Type'   1 'Npar'   0     CT 2nd hits correction   ");
  // Given back as calibration input it rebuilds the updated groups.
  ASSERT_EQ(fortran::uopen(32, spec), 0);
  CVCAFL(32, 0);
  for (int g : {12, 14, 26}) {
    const int lnew = LQ(lds() - g), lin = group(g);
    ASSERT_TRUE(live(lin)) << g;
    ASSERT_EQ(nd(lin), nd(lnew)) << g;
    EXPECT_EQ(IQ(lin + 1), IQ(lnew + 1)) << g;
    EXPECT_EQ(IQ(lin + 2), IQ(lnew + 2)) << g;
    for (int k = 3; k <= nd(lnew); ++k) EXPECT_FLOAT_EQ(Q(lin + k), Q(lnew + k)) << g << " " << k;
  }
}

TEST_F(CvCalOut, NoCardFileWithoutUnit) {
  global_t0();
  for (float lun : {0.0f, 0.9f, -3.0f}) {
    reals(cvf::CVCUPFL, {lun});
    CVFUFL();
  }
  EXPECT_EQ(messages("CVFUFL", 1), 0);
  EXPECT_EQ(messages("CVFUFL", 2), 0);
  // A unit but no update structure.
  int32_t l = lds();
  MZDROP(ixstor(), l, " ");
  CVLINK.I(cvl::LCVDS) = 0;
  reals(cvf::CVCUPFL, {31});
  CVFUFL();
  EXPECT_EQ(messages("CVFUFL", 2), 1);
  EXPECT_TRUE(printed("No CVDS bank present"));
}

// From cards alone: a card file unit that nothing opened is the unit's own
// file, fort.N, written by one job and read by the next; a unit whose file
// cannot be read or written says so.
TEST_F(CvCalOut, UnitsNoCardOpenedUseTheirOwnFiles) {
  xtavo_test::ScratchDir here(true);
  const auto saved = services.open_text_output;
  services.open_text_output = [](int lun) { return fortran::uopen(lun, {.file = "", .status = fortran::FileStatus::New}); };
  global_t0();
  reals(cvf::CVCUPFL, {34});
  CVFUFL();
  EXPECT_TRUE(printed("Unit  34 not open: updated calibration written to fort.34"));
  EXPECT_TRUE(printed("Updated calibration group 12 written on unit  34"));
  fortran::uclose(34);
  const int lnew = LQ(lds() - 12);
  std::vector<float> want(static_cast<size_t>(nd(lnew)));
  for (int k = 1; k <= nd(lnew); ++k) want[static_cast<size_t>(k - 1)] = Q(lnew + k);

  drop_job_banks();
  cv::reset_state();
  reals(cvf::CVCUPFL, {0});
  reals(cvf::CVCALFL, {34, 35});
  xtavo_test::new_event();
  job();
  EXPECT_TRUE(printed("Unit  34 not open: calibration cards read from fort.34"));
  EXPECT_FALSE(fortran::uopened(34));  // read and closed
  const int l12 = group(12);
  ASSERT_EQ(nd(l12), static_cast<int>(want.size()));
  for (int k = 1; k <= nd(l12); ++k) EXPECT_FLOAT_EQ(Q(l12 + k), want[static_cast<size_t>(k - 1)]) << k;
  EXPECT_EQ(messages("CVCALR", 7), 1);
  EXPECT_TRUE(printed("Unit  35 not open and fort.35 not readable: no calibration cards read"));

  services.open_text_output = [](int) { return fortran::kIoInUse; };
  reals(cvf::CVCALFL, {0, 0});
  reals(cvf::CVCUPFL, {36});
  book(14, 1, 2, {0.125f, -0.5f});
  CVFUFL();
  EXPECT_TRUE(printed("Unit  36 not open and fort.36 not writable: no card file written"));
  EXPECT_EQ(messages("CVFUFL", 1), 1);  // only the first job's group
  services.open_text_output = saved;
}

}  // namespace

namespace {

// An iterated calibration: the next job starts from the groups the last
// one updated, through the card file, and keeps the others at their defaults.
TEST_F(CvCalOut, NextJobStartsFromTheUpdatedGroups) {
  std::vector<float> t0(648);
  for (size_t k = 0; k < t0.size(); ++k) t0[k] = 0.25f * static_cast<float>(k % 12) - 1.0f;
  book(11, 4, 1, t0);
  const float bow_before = Q(group(9) + 3);
  const std::string file = scratch.path("round1.cards");
  write_updates_to(file, 33);
  CVFUFL();
  next_job(file, 33);
  const int l11 = group(11);
  ASSERT_TRUE(live(l11));
  ASSERT_EQ(nd(l11), 650);
  EXPECT_EQ(IQ(l11 + 1), 4);
  for (int k = 0; k < 648; ++k) ASSERT_FLOAT_EQ(Q(l11 + 3 + k), t0[static_cast<size_t>(k)]) << k;
  EXPECT_FLOAT_EQ(Q(group(9) + 3), bow_before);
  EXPECT_EQ(nd(lds()), 3);  // a fresh update structure
  EXPECT_EQ(link(lds(), 11), 0);
}

}  // namespace
