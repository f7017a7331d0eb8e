// MB periphery: the histogram sets, the raw set's filling, the steering
// dialogue and the printout.
#include <gtest/gtest.h>

#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "muon/mb/tests/mb_fixture.hpp"

namespace mbtest {
namespace {

using zebra::bank::link;

int entries(int id) {
  int n = 0;
  HNOENT(id, n);
  return n;
}

TEST_F(MbTest, HistogramSetsAndRawFilling) {
  MBRCFF.I(mbr::kHists) = fortran::hollerith("PROC");
  RCHTOP[12] = "    ";
  MBSETR();
  EXPECT_EQ(MBRCFF.I(mbr::kRawHists), 0);
  EXPECT_EQ(MBRCFF.I(mbr::kProcHists), 1);
  EXPECT_TRUE(hbook::has_directory("MBPROC"));
  EXPECT_FALSE(hbook::has_directory("MBRAW"));
  out.clear();
  MBHIST();
  EXPECT_EQ(out, "");

  // The raw set: 12 hits claimed, 10 blocks in the stage-1 bank.
  MBRCFF.I(mbr::kHists + 1) = fortran::hollerith("RAW ");
  MBSETR();
  ASSERT_EQ(MBRCFF.I(mbr::kRawHists), 1);
  CRO.I(cro::kExperiment) = 1;
  IQ(mbra() + 1) = 12;
  std::vector<int32_t> w = {10, 4, 0, 0};
  for (int b = 1; b <= 10; ++b) w.insert(w.end(), {b, 0, 44, 0});
  book_words("MBHT", mbra(), 1, w);
  MBHIST();
  EXPECT_TRUE(printed("Number of hits: MBRA= 12 MBHT= 10"));
  EXPECT_TRUE(hbook::has_directory("MBRAW"));
  HCDIR("//PAWC/MBRAW", " ");
  EXPECT_EQ(entries(20), 10);
  EXPECT_EQ(entries(10), 1);
  HCDIR("//PAWC", " ");
}

TEST_F(MbTest, SteeringDialogue) {
  prompt_answers = {"23", "23", "0"};
  MBSET();
  EXPECT_EQ(MBRCFF.I(mbr::kDebug), 0);
  EXPECT_EQ(MBRCFF.I(mbr::kDebugWin), 1);
  EXPECT_EQ(MBRCFF.I(mbr::kDebugWin + 1), 0);
  EXPECT_EQ(MBRCFF.I(mbr::kDebugWin + 2), 1);
  EXPECT_EQ(count_lines(" MB Parameters and roads:"), 3);
  EXPECT_TRUE(printed("  1) minimum number of hits per track    3"));
  EXPECT_TRUE(printed("  2) azimuthal road (rad)                0.0200"));
  EXPECT_TRUE(printed(" 23) debug switch for diagnostics       F"));
  prompt_answers = {"2", "0.05", "0"};
  MBSET();
  EXPECT_FLOAT_EQ(MBRCFF.R(mbr::kRoadAz), 0.05f);
}

TEST_F(MbTest, PrintoutLines) {
  layout();
  mb_bank();
  local_bank({{1, 2.5, 10.0}});
  MBMC();
  MBTR();
  out.clear();
  MBPRNT();
  const std::vector<std::string> want = {
      "",
      " Raw MB data flags    0   0   0   0   0   0",
      " Muon Results Banks -   0 Track Segments  0 Identified Muons",
      "",
      " MBLC Bank - Local Coordinates from MB  ",
      "    1 Hits of  16 words. Program version      2 Calibration Version      1",
      "  Wire Transverse Longitudinal Flag    Coarse      Medium       Fine",
      "     1    25000      100000     0      100000      100000      100000",
      "",
      " MBMC Bank - Muon Barrel Master Coordinates",
      "    2 Hits of  11 words. Program version      3 Calibration Version      1",
      " Wire     Radius     Azimuth      z    Flag   Coarse    Medium      Fine",
      "        (microns)  (microrad) (microns)",
      // (-12.5, 500) and (-17.5, 500) cm: drift 2.5 cm either side of the wire.
      "   1     5001562     1595791    100000   0    100000    100000    100000",
      "   1     5003061     1605782    100000   0    100000    100000    100000",
      "",
      "    0 Barrel Track Segments Found",
      "    2 Points not used in track segments",
      " Namely:     1   2",
  };
  EXPECT_EQ(lines(), want);
}

}  // namespace
}  // namespace mbtest
