// The dE/dx parameter tables, the data-type selection by header words and
// version, and the sector charge load against paths stepped along the helix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"

namespace {

// The tests set header words and cards straight in the common blocks, call one routine and check
// the words it wrote and the lines it printed. Each starts with freshly filled tables and an empty
// event, so a test that needs tracks has to book them first.
class DxTables : public xtavo_test::JobTest {
 protected:
  bool reported(const std::string& routine, const std::string& message) const;
  void SetUp() override {
    JobTest::SetUp();
    dedxtest::fresh_tables();
    // No event in memory, as at the start of a job: the charge load finds
    // no tracks.
    MZWIPE(ixevent());
    // The wipe removes the event's banks, so the link to the event is set to 0 as well and no
    // lookup starts from a bank that is gone.
    RCLINK.I(lk::kREV) = 0;
  }
  // A new event of the header words; the selection forgets the last one.
  static void header(int e, int run, int v, int d, int h1 = 0, int g = 0, int evt = 1) {
    // The arguments do not follow the order of the words: d becomes the kCdat word and h1 the kDat
    // word. Experiments from 1000 on in e are simulation, for which g is the simulation version.
    CRO.I(cro::header(hword::kDat)) = h1;
    CRO.I(cro::header(hword::kExpt)) = e;
    CRO.I(cro::header(hword::kRun)) = CRO.I(cro::kRun) = run;
    CRO.I(cro::header(hword::kEvt)) = evt;
    CRO.I(cro::header(hword::kPver)) = v;
    CRO.I(cro::header(hword::kCdat)) = d;
    CRO.I(cro::kSimVersion) = g;
    // QGDXDT runs its selection once per event, known by run and event number. The event number is
    // 1 in every case of these tests, so two cases with the same run would count as one event; -1
    // matches neither.
    DXPAR.I(dxp::kRun) = DXPAR.I(dxp::kEvent) = -1;
  }
};

// A message line of routine with its code and severity ("  11- I") and
// ending in text ("  11- I      text" as given).
bool reported_in(const std::vector<std::string>& lines, const std::string& routine, const std::string& message) {
  // The first 7 characters of message are the code and severity, 6 blanks follow, and the text
  // starts at 13: "  11- I      Data type" gives the head " QGDXDT-  11- I". A message shorter
  // than 13 characters makes substr throw.
  const std::string head = " " + routine + "-" + message.substr(0, 7), text = message.substr(13);
  // The head has to open the line and the text to close it; what stands between them is not
  // compared. The length test comes first because the start of the tail, l.size() - text.size(),
  // is unsigned and would wrap on a shorter line.
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0 && l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
      return true;
  return false;
}

bool DxTables::reported(const std::string& routine, const std::string& message) const {
  return reported_in(lines(), routine, message);
}

TEST_F(DxTables, TruncatedMeanFactorsAndSetTables) {
  // Words 24 to 28 hold the factors for n 1 to 5. They are compared to 5e-6, as the expected
  // values are given to about six figures.
  const float want[5] = {1.0f, 1.05534f, 0.939177f, 0.904665f, 1.02702f};
  for (int n = 1; n <= 5; ++n) EXPECT_NEAR(DXPAR.R(23 + n), want[n - 1], 5e-6) << n;
  EXPECT_FLOAT_EQ(QGDXTR(7), DXPAR.R(dxp::kTrunc + 6));
  const float a0[2] = {0.0f, 1.8f}, a[2] = {6.6469f, 1.8222f};
  // The value comes back unchanged in two cases: with a first coefficient of 0 (a0), and with 0 as
  // the third argument beside coefficients that are not 0 (a).
  EXPECT_EQ(QGDXTC(5.0f, 10, 7, 0.0f, 0.7f, a0), 5.0f);
  EXPECT_EQ(QGDXTC(5.0f, 10, 0, 0.0f, 0.7f, a), 5.0f);
  // The parameter set of each experiment, words 518 to 537. The simulation rows of
  // DataTypeSelection at version 205 take word 12 from here: experiment 1007 takes entry 7, set
  // 39, and with card value 3 entry 3, set 37.
  const int sets[20] = {27, 41, 37, 34, 42, 42, 39, 36, 43, 44, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45};
  for (int e = 1; e <= 20; ++e) EXPECT_EQ(DXDAT.I(517 + e), sets[e - 1]) << e;
  // The ten sets named above, each of which needs an entry in all seven tables of 50 words; set 45
  // of table 7 is word 345. A 0 would mean a set that can be selected but was not filled.
  for (int s : {27, 34, 36, 37, 39, 41, 42, 43, 44, 45})
    for (int k = 0; k < 7; ++k) EXPECT_NE(DXDAT.R(50 * k + s), 0.0f) << "set " << s << " table " << k + 1;
  // Overlapping run ranges: the later one wins.
  header(2, 2250, 1000, 960101);
  int ierr = 0;
  QGDXDT(ierr);
  EXPECT_EQ(DXPAR.I(dxp::kRange2), 2);
  header(1, 1399, 1000, 960101);
  QGDXDT(ierr);
  EXPECT_EQ(DXPAR.I(dxp::kRange1), 7);
}

// Header words, card QGDXEXPT and version against words 11-23, 429, 430,
// the status and the data-type line.
TEST_F(DxTables, DataTypeSelection) {
  // One row is a header, a card and a version with what QGDXDT must make of them. In the row with
  // experiment 1007, simulation version 135 and card 3, the header chooses code 59, while word 12
  // becomes 37, the set of experiment 3, because the card names the experiment to use. Many rows
  // are pairs around an edge: header version 709 still gives PASS3 of 1990 and 710 gives PASS4,
  // and runs 6435 and 6436 of 1995 PASS3 give sets 32 and 33.
  struct Case {
    int version, e, run, v, d, h1, g, expt;
    // 0 is a normal selection, 1 an unidentified data type, 2 a type that needs no dedicated
    // corrections. -1 comes from the charge load, which runs for some simulation rows and finds no
    // tracks in the empty event.
    int status;
    const char* message;  // the line of the data type, code and text
    const char* words;    // the words 11-23, 429, 430 not 0
    // The rows with this warning have status 0, so the status alone does not tell a caller that
    // the data are not meant for analysis.
    bool dont_use;
  } cases[] = {
      {205, 1, 2100, 600, 910413, 0, 0, 0, 0, "  11- I      Data type: REAL DATA 1990 PASS3", "11=1 12=3 13=1 14=3 16=1 19=1 20=2 21=1 22=1", false},
      {205, 1, 2100, 600, 910414, 0, 0, 0, 0, "  12- I      Data type: REAL DATA 1990 PASS unidentified", "11=1 12=3 13=2 14=3 16=1 19=1 20=2 21=1 22=1", true},
      {205, 2, 2300, 1000, 910600, 910514, 0, 0, 0, "  16- I      Data type: REAL DATA 1991 PASS2 (P20-P22)", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", false},
      {205, 2, 2300, 1000, 910600, 910515, 0, 0, 0, "  17- I      Data type: REAL DATA 1991 PASS1 (P23-P30)", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", true},
      {205, 4, 4500, 1600, 931115, 0, 0, 0, 0, "  26- I      Data type: REAL DATA 1993 PASS1", "12=7 14=6 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 4, 4500, 1600, 931116, 0, 0, 0, 0, "  27- I      Data type: REAL DATA 1993 PASS3", "12=30 14=12 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 12, 9000, 2000, 990101, 0, 0, 0, 0, "  39- I      Data type: REAL DATA 2000", "12=45 14=27 16=3 18=-1 19=1 21=4 22=1 429=7", false},
      {205, 11, 8000, 2000, 990101, 0, 0, 0, 2, "  39- I      Data type: REAL DATA 1999", "12=45 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 7, 6000, 2000, 0, 0, 0, 0, 0, "   6- I      Assumed data type: REAL DATA 1995 PASS7", "12=39 14=18 16=3 18=-1 19=1 21=4 22=1 23=1 429=7 430=1", false},
      {205, 0, 100, 600, 950101, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1001, 100, 10000, 0, 0, 0, 0, 0, "  43- I      Data type: MONTE CARLO 1990 PASS5", "12=27 14=9 15=5 16=2 17=4 18=2", false},
      {205, 1001, 100, 1832, 0, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1007, 100, 2000, 0, 0, 135, 3, 0, "  59- I      Data type: MONTE CARLO 1995 (SZELM135 or higher)", "12=37 14=21 15=13 16=3 17=15 18=-2 429=1", false},
      {205, 1012, 100, 2000, 0, 0, 140, 0, 0, "  65- I      Data type: MONTE CARLO 2000 (SZELM137 or higher)", "12=45 14=20 15=13 16=3 17=15 18=-2 429=1", false},
      // A simulation row rescaled to sets 1-3: the charge load runs (no tracks: -1).
      {205, 1001, 100, 600, 0, 0, 0, 0, -1, "  41- I      Data type: MONTE CARLO 1990 PASS3", "12=27 14=5 15=3 16=2 17=1 18=2", false},
      {204, 12, 9000, 2000, 990101, 0, 0, 0, 2, "  39- I      Data type: REAL DATA 2000", "12=45 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {204, 1012, 100, 2000, 0, 0, 140, 0, 0, "  65- I      Data type: MONTE CARLO 2000 (SZELM137 or higher)", "12=45 14=13 16=3 17=15 18=-2 429=1", false},
      {203, 1, 2100, 1300, 970101, 0, 0, 0, 2, "  15- I      Data type: REAL DATA 1990 PASS7", "12=9 14=9 16=2 19=1 21=2 22=1", false},
      {203, 3, 3000, 1400, 970101, 0, 0, 0, 0, "  25- I      Data type: REAL DATA 1992 PASS7", "12=19 14=15 16=3 18=-1 19=1 21=3 22=1 429=3 430=1", false},
      {202, 3, 3000, 1400, 970101, 0, 0, 0, 2, "  25- I      Data type: REAL DATA 1992 PASS7", "12=19 14=11 16=3 18=-1 19=1 21=3 22=1", false},
      {202, 5, 5600, 2000, 970101, 0, 0, 0, 2, "  34- I      Data type: REAL DATA 1994 PASS7", "12=13 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 1007, 100, 2000, 0, 0, 135, 0, 0, "  59- I      Data type: MONTE CARLO 1995 (SZELM135 or higher)", "12=39 14=21 15=13 16=3 17=15 18=-2 429=1", false},
      {202, 1007, 100, 2000, 0, 0, 135, 0, 2, "  59- I      Data type: MONTE CARLO 1995 (SZELM135 or higher)", "12=15 14=21 15=13 16=3 18=-2 429=1", false},
      // Bad headers, experiment by experiment (and the 890700/890701 edge).
      {205, 1, 1500, 2000, 0, 0, 0, 0, 0, "   1- I      Assumed data type: REAL DATA 1990 PASS7", "12=27 14=26 16=2 19=1 21=2 22=1 429=8 430=1", false},
      {205, 2, 2300, 2000, 0, 0, 0, 0, 0, "   2- I      Assumed data type: REAL DATA 1991 PASS7", "12=41 14=5 16=3 18=-1 19=1 21=2 22=1", false},
      {205, 3, 3000, 1400, 890700, 0, 0, 0, 0, "   3- I      Assumed data type: REAL DATA 1992 PASS7", "12=37 14=15 16=3 18=-1 19=1 21=3 22=1 429=3 430=1", false},
      {205, 3, 3000, 1400, 890701, 0, 0, 0, 0, "  24- I      Data type: REAL DATA 1992 PASS5", "12=29 14=11 16=2 18=-1 19=1 21=3 22=1", false},
      {205, 4, 4311, 2000, 0, 0, 0, 0, 0, "   4- I      Assumed data type: REAL DATA 1993 PASS7", "12=34 14=16 16=3 18=-1 19=1 21=4 22=1 429=4 430=1", false},
      {205, 4, 4312, 2000, 0, 0, 0, 0, 0, "   4- I      Assumed data type: REAL DATA 1993 PASS7", "12=35 14=16 16=3 18=-1 19=1 21=4 22=1 429=4 430=1", false},
      {205, 5, 5517, 2000, 0, 0, 0, 0, 0, "   5- I      Assumed data type: REAL DATA 1994 PASS7", "12=42 14=17 16=3 18=-1 19=1 21=4 22=1 429=5 430=1", false},
      {205, 6, 5518, 2000, 0, 0, 0, 0, 0, "   5- I      Assumed data type: REAL DATA 1994 PASS7", "12=42 14=17 16=2 18=-1 19=1 21=4 22=1 429=5 430=1", false},
      {205, 7, 6436, 2000, 0, 0, 0, 0, 0, "   6- I      Assumed data type: REAL DATA 1995 PASS7", "12=40 14=19 16=3 18=-1 19=1 21=4 22=1 23=1 429=7 430=1", false},
      {205, 8, 7000, 2000, 0, 0, 0, 0, 0, "   7- I      Assumed data type: REAL DATA 1996 PASS4/5", "12=36 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 9, 7500, 2000, 0, 0, 0, 0, 0, "   8- I      Assumed data type: REAL DATA 1997 PASS3", "12=43 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 10, 7800, 2000, 0, 0, 0, 0, 0, "   8- I      Assumed data type: REAL DATA 1998 PASS2", "12=44 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 11, 8000, 2000, 0, 0, 0, 0, 2, "   8- I      Assumed data type: REAL DATA 1999", "12=45 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 15, 9000, 2000, 0, 0, 0, 0, 0, "   8- I      Assumed data type: REAL DATA 2000 or later", "12=45 14=27 16=3 18=-1 19=1 21=4 22=1 429=7", false},
      // Valid headers: the rows of each experiment, beside their edges.
      {205, 5, 1399, 588, 950101, 0, 0, 0, 0, "   9- I      Data type: REAL DATA 1989 PASS5", "11=1 12=3 14=1 16=1 19=1 20=1 21=1 22=1", true},
      {205, 1, 1400, 588, 950101, 0, 0, 0, 0, "  10- I      Data type: REAL DATA 1990 PASS1/2", "11=1 12=3 14=1 16=1 19=1 20=1 21=1 22=1", false},
      {205, 1, 2100, 709, 910413, 0, 0, 0, 0, "  11- I      Data type: REAL DATA 1990 PASS3", "11=1 12=3 13=1 14=3 16=1 19=1 20=2 21=1 22=1", false},
      {205, 1, 2100, 710, 970101, 0, 0, 0, 0, "  13- I      Data type: REAL DATA 1990 PASS4", "11=1 12=3 14=5 16=1 19=1 20=2 21=1 22=1", false},
      {205, 1, 2100, 1233, 970101, 0, 0, 0, 0, "  13- I      Data type: REAL DATA 1990 PASS4", "11=1 12=3 14=5 16=1 19=1 20=2 21=1 22=1", false},
      {205, 1, 2100, 1234, 960923, 0, 0, 0, 0, "  15- I      Data type: REAL DATA 1990 PASS7", "12=27 14=26 16=2 19=1 21=2 22=1 429=8 430=1", false},
      {205, 1, 2000, 588, 960923, 0, 0, 0, 0, "  15- I      Data type: REAL DATA 1990 PASS7", "12=27 14=26 16=2 19=1 21=2 22=1 429=8 430=1", false},
      {205, 1, 2100, 1234, 960922, 0, 0, 0, 0, "  14- I      Data type: REAL DATA 1990 PASS5", "12=27 14=9 16=2 19=1 21=2 22=1", false},
      {205, 1, 2000, 588, 960922, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 2, 2300, 1000, 910512, 0, 0, 0, 0, "  16- I      Data type: REAL DATA 1991 PASS1 (P20-P22)", "11=2 12=3 13=2 14=3 16=1 19=1 20=2 21=1 22=2", true},
      {205, 2, 2300, 1000, 910815, 910514, 0, 0, 0, "  16- I      Data type: REAL DATA 1991 PASS2 (P20-P22)", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", false},
      {205, 2, 2521, 994, 910816, 0, 0, 0, 0, "  18- I      Data type: REAL DATA 1991 PASS1 (P31-P33)", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", true},
      {205, 2, 2584, 1092, 910816, 0, 0, 0, 0, "  18- I      Data type: REAL DATA 1991 PASS1 (P31-P33)", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", true},
      {205, 2, 2585, 1092, 910816, 0, 0, 0, 0, "  19- I      Data type: REAL DATA 1991 PASS3", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", false},
      {205, 2, 2521, 1093, 910816, 0, 0, 0, 0, "  19- I      Data type: REAL DATA 1991 PASS3", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", false},
      {205, 2, 2521, 1233, 970101, 0, 0, 0, 0, "  19- I      Data type: REAL DATA 1991 PASS3", "11=2 12=3 14=5 16=1 19=1 20=2 21=1 22=2", false},
      {205, 2, 2600, 993, 960923, 0, 0, 0, 0, "  21- I      Data type: REAL DATA 1991 PASS7", "12=41 14=5 16=3 18=-1 19=1 21=2 22=1 429=9 430=1", false},
      {205, 2, 2600, 1234, 960923, 0, 0, 0, 0, "  21- I      Data type: REAL DATA 1991 PASS7", "12=41 14=5 16=3 18=-1 19=1 21=2 22=1 429=9 430=1", false},
      {205, 2, 2600, 1234, 960922, 0, 0, 0, 0, "  20- I      Data type: REAL DATA 1991 PASS5", "12=28 14=10 16=2 19=1 21=2 22=1", false},
      {205, 2, 2600, 993, 960922, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 3, 3000, 1233, 970101, 0, 0, 0, 0, "  22- I      Data type: REAL DATA 1992 PASS1/2", "12=4 14=5 16=2 18=1 19=1 21=3 22=2", true},
      {205, 3, 3000, 1322, 970101, 0, 0, 0, 0, "  23- I      Data type: REAL DATA 1992 PASS3", "12=5 14=6 16=2 18=1 19=1 21=3 22=1", false},
      {205, 3, 3000, 1323, 960923, 0, 0, 0, 0, "  25- I      Data type: REAL DATA 1992 PASS7", "12=37 14=15 16=3 18=-1 19=1 21=3 22=1 429=3 430=1", false},
      {205, 4, 4000, 1522, 970101, 0, 0, 0, 0, "  26- I      Data type: REAL DATA 1993 PASS1", "12=7 14=6 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 4, 4488, 1600, 931115, 0, 0, 0, 0, "  27- I      Data type: REAL DATA 1993 PASS3", "12=30 14=12 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 4, 4489, 1687, 931115, 0, 0, 0, 0, "  26- I      Data type: REAL DATA 1993 PASS1", "12=7 14=6 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 4, 4311, 1688, 960828, 0, 0, 0, 0, "  29- I      Data type: REAL DATA 1993 PASS7", "12=34 14=16 16=3 18=-1 19=1 21=4 22=1 429=4 430=1", false},
      {205, 4, 4312, 1688, 960828, 0, 0, 0, 0, "  29- I      Data type: REAL DATA 1993 PASS7", "12=35 14=16 16=3 18=-1 19=1 21=4 22=1 429=4 430=1", false},
      {205, 4, 4312, 1688, 960827, 0, 0, 0, 0, "  28- I      Data type: REAL DATA 1993 PASS4", "12=30 14=12 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 5, 5000, 1783, 970101, 0, 0, 0, 0, "  30- I      Data type: REAL DATA 1994 PASS1", "12=8 14=13 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 5, 5486, 1827, 970101, 0, 0, 0, 0, "  30- I      Data type: REAL DATA 1994 PASS1", "12=8 14=13 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 5, 5486, 1828, 960429, 0, 0, 0, 0, "  32- I      Data type: REAL DATA 1994 PASS2", "12=31 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 5, 5485, 1784, 960429, 0, 0, 0, 0, "  32- I      Data type: REAL DATA 1994 PASS2", "12=31 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 5, 5485, 1784, 960430, 0, 0, 0, 0, "  34- I      Data type: REAL DATA 1994 PASS7", "12=42 14=17 16=3 18=-1 19=1 21=4 22=1 429=5 430=1", false},
      {205, 6, 5600, 1700, 941200, 0, 0, 0, 0, "  31- I      Data type: REAL DATA 1994 PASS1 (P68)", "12=8 14=13 16=3 18=-1 19=1 21=4 22=1", true},
      {205, 6, 5600, 1700, 941201, 0, 0, 0, 0, "  33- I      Data type: REAL DATA 1994 PASS2 (P68)", "12=31 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 6, 5600, 1700, 960430, 0, 0, 0, 0, "  34- I      Data type: REAL DATA 1994 PASS7", "12=42 14=17 16=2 18=-1 19=1 21=4 22=1 429=5 430=1", false},
      {205, 7, 6435, 2000, 960922, 0, 0, 0, 0, "  35- I      Data type: REAL DATA 1995 PASS3", "12=32 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 7, 6436, 2000, 960922, 0, 0, 0, 0, "  35- I      Data type: REAL DATA 1995 PASS3", "12=33 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 7, 6436, 2000, 960923, 0, 0, 0, 0, "  36- I      Data type: REAL DATA 1995 PASS7", "12=40 14=19 16=3 18=-1 19=1 21=4 22=1 23=1 429=7 430=1", false},
      {205, 8, 7000, 2000, 960922, 0, 0, 0, 0, "  37- I      Data type: REAL DATA 1996 PASS4/5", "12=36 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 8, 7000, 2000, 960923, 0, 0, 0, 0, "  37- I      Data type: REAL DATA 1996 PASS7", "12=36 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 9, 7500, 2000, 980101, 0, 0, 0, 0, "  39- I      Data type: REAL DATA 1997 PASS3", "12=43 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, 10, 7800, 2000, 990101, 0, 0, 0, 0, "  39- I      Data type: REAL DATA 1998 PASS6", "12=44 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {205, -1, 100, 600, 950101, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      // Simulation rows; word 12 replaced by the data set of the experiment.
      {205, 1001, 100, 588, 0, 0, 0, 0, -1, "  40- I      Data type: MONTE CARLO 1990 PASS2", "12=27 14=5 15=2 16=2 17=1 18=2", false},
      {205, 1001, 100, 1233, 0, 0, 0, 0, -1, "  42- I      Data type: MONTE CARLO 1990 PASS4", "12=27 14=9 15=4 16=2 17=2 18=2", false},
      {205, 1001, 100, 1556, 0, 0, 0, 0, 0, "  43- I      Data type: MONTE CARLO 1990 PASS5", "12=27 14=9 15=5 16=2 17=4 18=2", false},
      {205, 1001, 100, 1557, 0, 0, 0, 0, 0, "  44- I      Data type: MONTE CARLO 1990 PASS6", "12=27 14=9 15=8 16=2 17=4 18=-2", false},
      {205, 1001, 100, 1835, 0, 0, 133, 0, 0, "  45- I      Data type: MONTE CARLO 1990 (SZELM133 or higher)", "12=27 14=13 16=2 17=9 18=-2 429=1", false},
      {205, 1001, 100, 1835, 0, 0, 132, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1001, 100, 1831, 0, 0, 140, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1001, 100, 1834, 0, 0, 140, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1002, 100, 709, 0, 0, 0, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1002, 100, 710, 0, 0, 0, 0, -1, "  46- I      Data type: MONTE CARLO 1991 PASS3", "12=41 14=5 15=4 16=2 17=2 18=2", false},
      {205, 1002, 100, 1234, 0, 0, 0, 0, 0, "  47- I      Data type: MONTE CARLO 1991 PASS5", "12=41 14=10 15=5 16=2 17=4 18=2", false},
      {205, 1002, 100, 1830, 0, 0, 0, 0, 0, "  48- I      Data type: MONTE CARLO 1991 PASS6", "12=41 14=10 15=8 16=2 17=4 18=-2", false},
      {205, 1002, 100, 2000, 0, 0, 133, 0, 0, "  49- I      Data type: MONTE CARLO 1991 (SZELM133 or higher)", "12=41 14=23 16=2 17=10 18=-2 429=1", false},
      {205, 1003, 100, 10000, 0, 0, 0, 0, 0, "  50- I      Data type: MONTE CARLO 1992 PASS5", "12=37 14=11 15=5 16=2 17=4 18=2", false},
      {205, 1003, 100, 1600, 0, 0, 0, 0, 0, "  51- I      Data type: MONTE CARLO 1992 PASS6", "12=37 14=11 15=8 16=2 17=6 18=-2", false},
      {205, 1003, 100, 2000, 0, 0, 140, 0, 0, "  52- I      Data type: MONTE CARLO 1992 (SZELM133 or higher)", "12=37 14=24 15=22 16=2 17=11 18=-2 429=1", false},
      {205, 1004, 100, 1600, 0, 0, 0, 0, 0, "  53- I      Data type: MONTE CARLO 1993 PASS6", "12=34 14=12 15=8 16=3 17=7 18=-2", false},
      {205, 1004, 100, 1835, 0, 0, 136, 0, 0, "  54- I      Data type: MONTE CARLO 1993 (SZELM133-136)", "12=34 14=13 16=3 17=12 18=-2 429=1", false},
      {205, 1004, 100, 1000, 0, 0, 137, 0, 0, "  55- I      Data type: MONTE CARLO 1993 (SZELM137 or higher)", "12=34 14=13 16=3 17=20 18=-2 429=1", false},
      {205, 1004, 100, 1834, 0, 0, 136, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1006, 100, 1835, 0, 0, 133, 0, 0, "  56- I      Data type: MONTE CARLO 1994 (SZELM133 or higher)", "12=42 14=20 16=3 17=13 18=-2 429=1", false},
      {205, 1007, 100, 2000, 0, 0, 134, 0, 0, "  58- I      Data type: MONTE CARLO 1995 (SZELM133-134)", "12=39 14=21 15=13 16=3 17=13 18=-2 429=1", false},
      {205, 1007, 100, 2000, 0, 0, 132, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1008, 100, 2000, 0, 0, 136, 0, 0, "  60- I      Data type: MONTE CARLO 1996 (SZELM133-136)", "12=36 14=13 16=3 17=13 18=-2 429=1", false},
      {205, 1008, 100, 2000, 0, 0, 137, 0, 0, "  61- I      Data type: MONTE CARLO 1996 (SZELM137 or higher)", "12=36 14=13 16=3 17=15 18=-2 429=1", false},
      {205, 1009, 100, 2000, 0, 0, 137, 0, 0, "  62- I      Data type: MONTE CARLO 1997 (SZELM137 or higher)", "12=43 14=13 16=3 17=15 18=-2 429=1", false},
      {205, 1009, 100, 2000, 0, 0, 136, 0, 1, "  91- E      Data type: UNIDENTIFIED", "", false},
      {205, 1010, 100, 2000, 0, 0, 137, 0, 0, "  63- I      Data type: MONTE CARLO 1998 (SZELM137 or higher)", "12=44 14=13 16=3 17=15 18=-2 429=1", false},
      {205, 1011, 100, 2000, 0, 0, 137, 0, 0, "  64- I      Data type: MONTE CARLO 1999 (SZELM137 or higher)", "12=45 14=13 16=3 17=15 18=-2 429=1", false},
      {205, 1025, 100, 2000, 0, 0, 140, 0, 0, "  65- I      Data type: MONTE CARLO 2000 (SZELM137 or higher)", "12=45 14=20 15=13 16=3 17=15 18=-2 429=1", false},
      {205, 1007, 100, 2000, 0, 0, 135, 10, 0, "  59- I      Data type: MONTE CARLO 1995 (SZELM135 or higher)", "12=44 14=21 15=13 16=3 17=15 18=-2 429=1", false},
      // The older correction versions.
      {204, 1, 2100, 1300, 970101, 0, 0, 0, 0, "  15- I      Data type: REAL DATA 1990 PASS7", "12=27 14=26 16=2 19=1 21=2 22=1 429=8 430=1", false},
      {203, 1, 2100, 1234, 960922, 0, 0, 0, 0, "  14- I      Data type: REAL DATA 1990 PASS5", "12=9 14=9 16=2 19=1 21=2 22=1", false},
      {203, 1, 1500, 2000, 0, 0, 0, 0, 2, "   1- I      Assumed data type: REAL DATA 1990 PASS7", "12=9 14=9 16=2 19=1 21=2 22=1", false},
      {202, 1, 2100, 1300, 970101, 0, 0, 0, 2, "  15- I      Data type: REAL DATA 1990 PASS7", "12=9 14=9 16=2 19=1 21=2 22=1", false},
      {203, 2, 2600, 1234, 960922, 0, 0, 0, 0, "  20- I      Data type: REAL DATA 1991 PASS5", "12=10 14=10 16=2 19=1 21=2 22=1", false},
      {203, 2, 2600, 993, 960923, 0, 0, 0, 2, "  21- I      Data type: REAL DATA 1991 PASS7", "12=23 14=5 16=3 18=-1 19=1 21=2 22=1", false},
      {202, 2, 2300, 2000, 0, 0, 0, 0, 2, "   2- I      Assumed data type: REAL DATA 1991 PASS7", "12=23 14=5 16=3 18=-1 19=1 21=2 22=1", false},
      {203, 3, 3000, 1400, 950101, 0, 0, 0, 0, "  24- I      Data type: REAL DATA 1992 PASS5", "12=11 14=11 16=2 18=-1 19=1 21=3 22=1", false},
      {202, 3, 3000, 1400, 0, 0, 0, 0, 2, "   3- I      Assumed data type: REAL DATA 1992 PASS7", "12=19 14=11 16=3 18=-1 19=1 21=3 22=1", false},
      {203, 4, 4000, 1600, 950101, 0, 0, 0, 0, "  27- I      Data type: REAL DATA 1993 PASS3", "12=12 14=12 16=3 18=-1 19=1 21=4 22=1", false},
      {202, 4, 4312, 1688, 960827, 0, 0, 0, 0, "  28- I      Data type: REAL DATA 1993 PASS4", "12=12 14=12 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 4, 4312, 1688, 960828, 0, 0, 0, 0, "  29- I      Data type: REAL DATA 1993 PASS7", "12=17 14=16 16=3 18=-1 19=1 21=4 22=1 429=4 430=1", false},
      {202, 4, 4311, 1688, 960828, 0, 0, 0, 2, "  29- I      Data type: REAL DATA 1993 PASS7", "12=16 14=14 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 6, 5600, 1700, 950101, 0, 0, 0, 0, "  33- I      Data type: REAL DATA 1994 PASS2 (P68)", "12=13 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 5, 5600, 1900, 960430, 0, 0, 0, 0, "  34- I      Data type: REAL DATA 1994 PASS7", "12=24 14=17 16=2 18=-1 19=1 21=4 22=1 429=5 430=1", false},
      {203, 7, 6436, 2000, 960922, 0, 0, 0, 2, "  35- I      Data type: REAL DATA 1995 PASS3", "12=15 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {202, 7, 6435, 2000, 960922, 0, 0, 0, 2, "  35- I      Data type: REAL DATA 1995 PASS3", "12=14 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 7, 6435, 2000, 960923, 0, 0, 0, 0, "  36- I      Data type: REAL DATA 1995 PASS7", "12=21 14=18 16=3 18=-1 19=1 21=4 22=1 23=1 429=7 430=1", false},
      {202, 7, 6436, 2000, 960923, 0, 0, 0, 2, "  36- I      Data type: REAL DATA 1995 PASS7", "12=22 14=13 16=3 18=-1 19=1 21=4 22=1 23=1", false},
      {203, 8, 7000, 2000, 960923, 0, 0, 0, 0, "  37- I      Data type: REAL DATA 1996 PASS7", "12=18 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {202, 8, 7000, 2000, 0, 0, 0, 0, 0, "   7- I      Assumed data type: REAL DATA 1996 PASS4/5", "12=18 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 9, 7500, 2000, 980101, 0, 0, 0, 2, "  39- I      Data type: REAL DATA 1997 PASS3", "12=25 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {202, 9, 7500, 2000, 0, 0, 0, 0, 2, "   8- I      Assumed data type: REAL DATA 1997 PASS3", "12=18 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {202, 10, 7800, 2000, 990101, 0, 0, 0, 2, "  39- I      Data type: REAL DATA 1998 PASS6", "12=25 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 10, 7800, 2000, 0, 0, 0, 0, 2, "   8- I      Assumed data type: REAL DATA 1998 PASS2", "12=18 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {204, 13, 9000, 2000, 0, 0, 0, 0, 2, "   8- I      Assumed data type: REAL DATA 2000 or later", "12=45 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      {203, 12, 9000, 2000, 990101, 0, 0, 0, 2, "  39- I      Data type: REAL DATA 2000", "12=45 14=13 16=3 18=-1 19=1 21=4 22=1", false},
      // Below 204 the simulation's own set becomes word 17 in every row, and
      // the experiment picks one of nine.
      {203, 1001, 100, 600, 0, 0, 0, 0, 0, "  41- I      Data type: MONTE CARLO 1990 PASS3", "12=27 14=5 15=3 16=2 17=4 18=2", false},
      {203, 1001, 100, 1835, 0, 0, 133, 0, 0, "  45- I      Data type: MONTE CARLO 1990 (SZELM133 or higher)", "12=27 14=13 16=2 17=9 18=-2 429=1", false},
      {203, 1007, 100, 2000, 0, 0, 135, 12, 0, "  59- I      Data type: MONTE CARLO 1995 (SZELM135 or higher)", "12=43 14=21 15=13 16=3 17=15 18=-2 429=1", false},
      {202, 1011, 100, 2000, 0, 0, 137, 0, 0, "  64- I      Data type: MONTE CARLO 1999 (SZELM137 or higher)", "12=43 14=13 16=3 17=15 18=-2 429=1", false},
      {203, 1012, 100, 2000, 0, 0, 140, 0, 0, "  65- I      Data type: MONTE CARLO 2000 (SZELM137 or higher)", "12=43 14=13 16=3 17=15 18=-2 429=1", false},
  };
  // The rows run one after another in one job with no clearing of the selected words in between,
  // so each row also tests that the words of the row before are gone.
  for (const Case& c : cases) {
    // The version and the card steer QGDXDT and are set before the call. The same header can give
    // other sets in an older version: 1990 PASS7 has set 27 at version 204 and set 9 at version
    // 203.
    DXPAR.I(dxp::kVersion) = c.version;
    DXPAR.I(dxp::kExpt) = c.expt;
    header(c.e, c.run, c.v, c.d, c.h1, c.g);
    out.clear();
    int ierr = 99;
    QGDXDT(ierr);
    const std::string where = std::string(c.message) + " version " + std::to_string(c.version);
    EXPECT_EQ(ierr, c.status) << where;
    EXPECT_TRUE(reported("QGDXDT", c.message)) << where << "\n" << out;
    EXPECT_EQ(printed("DON'T USE dE/dx of these data for any analysis!"), c.dont_use) << where;
    EXPECT_EQ(printed("No dedicated dE/dx corrections required."), c.status == 2) << where;
    // Only real data, experiments 1 to 999, are judged by their date: 890700 still counts as a bad
    // header and 890701 does not, while simulation rows with date 0 must not print the line.
    EXPECT_EQ(printed("Bad event header. Defaults used. PLEASE CHECK DATA CAREFULLY."), c.d <= 890700 && c.e < 1000 && c.e > 0)
        << where;
    std::map<int, int> want;
    std::istringstream in(c.words);
    // stoi stops at the first character that is no digit, so "18=-2" gives the key 18, and the
    // part after the equals sign gives -2.
    for (std::string kv; in >> kv;) want[std::stoi(kv)] = std::stoi(kv.substr(kv.find('=') + 1));
    // The check covers words 11 to 23, 429 and 430 in every row; a word the row does not name has
    // to be 0, not merely unchanged.
    for (int w : {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 429, 430})
      EXPECT_EQ(DXPAR.I(w), want.count(w) ? want[w] : 0) << "word " << w << ", " << where;
    // One selection and one report per event.
    out.clear();
    int again = 99;
    // The second call meets the same run and event, so it has to return the same status without a
    // new report. That holds for the statuses 1, 2 and -1 as well, so a caller may ask again at no
    // cost in output.
    QGDXDT(again);
    EXPECT_EQ(again, c.status);
    EXPECT_TRUE(out.empty()) << out;
  }
}

// CTRK tracks from the origin of charge q, transverse momentum pt (GeV, in
// the 0.435 T field), azimuth phi, dip tanl, radii r1 to r2 and dE/dx.
struct Track {
  // The order matters in the brace lists below: {1, 0.06f, 0.5f, 0.2f, 26, 90, 10} is charge 1, pt
  // 0.06 GeV, phi 0.5, tanl 0.2, radii 26 to 90 cm and dE/dx 10.
  float q, pt, phi, tanl, r1, r2, dedx;
};
// kappa is half the curvature in 1/cm, so the circle's radius is pt / (2 kCurv): with kCurv
// 0.000652 a pt of 0.06 GeV gives 46 cm. pt must not be 0, as tracks and stepped both divide by
// it.
constexpr float kCurv = 0.5f * 0.0029979f * 0.435f;  // kappa * pt

// Each call begins a new event, so the list is the whole track bank and the tracks are numbered
// from 1 in its order; the load word kLoad + k belongs to track k + 1.
void tracks(std::initializer_list<Track> list) {
  xtavo_test::new_dst_event(420);
  int k = 0;
  for (const Track& t : list) {
    // The rows start at 0, so the columns not set below, the integer ones included, are 0. The JC
    // numbers count from 1, hence the - 1.
    int32_t iw[40] = {};
    float rw[80] = {};
    rw[QGCRPA.JCQ - 1] = t.q;
    // A positive charge gets a negative kappa, which makes phi fall along the path; stepped uses
    // the same sign, and the two have to change together.
    rw[QGCRPA.JCKAPP - 1] = -t.q * kCurv / t.pt;
    rw[QGCRPA.JCPHI0 - 1] = t.phi;
    rw[QGCRPA.JCTLAM - 1] = t.tanl;
    rw[QGCRPA.JCR1 - 1] = t.r1;
    rw[QGCRPA.JCR2 - 1] = t.r2;
    rw[QGCRPA.JCDEDX - 1] = t.dedx;
    int ni = 0, nr = 0;
    QGSBLK("CTRK", ++k, 40, iw, ni, 80, rw, nr);
  }
}

// The weighted path of a track per sector, stepping along its circle in
// small steps between the radii (inside the chamber).
std::array<double, 25> stepped(const Track& t) {
  // Indexed by sector number 1 to 24, so entry 0 stays 0. The result is an independent answer to
  // set against QGDXQE: no crossing point is solved for, the path is only summed up step by step.
  std::array<double, 25> l{};
  const double k = -t.q * kCurv / t.pt, ds = 0.01;
  // Dividing by sin theta turns a length in the plane across the beam into a length in space. A
  // track without dE/dx weighs 7.5, the value QGDXQE is expected to assume.
  const double sinth = 1 / std::sqrt(1 + double(t.tanl) * t.tanl), w = t.dedx > 0 ? t.dedx : 7.5;
  double x = 0, y = 0, phi = t.phi;
  // The bound is a stop for a track that meets neither end condition below: 2000000 steps of 0.01
  // cm are 200 m.
  for (int i = 0; i < 2000000; ++i) {
    // phi turns by 2 k ds per step, so phi + k ds is the direction halfway through. A step along
    // it follows the circle far better than one along the starting direction, and the midpoint xm,
    // ym decides the radius and sector of the whole step.
    const double xm = x + 0.5 * ds * std::cos(phi + k * ds), ym = y + 0.5 * ds * std::sin(phi + k * ds);
    x += ds * std::cos(phi + k * ds), y += ds * std::sin(phi + k * ds);
    phi += 2 * k * ds;
    const double r = std::hypot(xm, ym);
    // The path ends beyond r2 or after a full turn, which for a curvature of 2 k is an arc of pi /
    // |k|: 289 cm for the 46 cm circle. The second test ends a curler whose diameter is smaller
    // than r2.
    if (r > t.r2 || (k != 0 && i * ds > 3.14159 / std::fabs(k))) break;
    // Below the start radius the position is followed but not counted, since the track has to be
    // stepped from the origin. Nothing under 25.5 counts, whatever r1 is; the tracks stepped in
    // this test start at 26 or more.
    if (r < std::max(25.5, double(t.r1))) continue;
    double a = std::atan2(ym, xm);
    if (a < 0) a += 2 * 3.141592653589793;
    // A sector is 15 degrees, 0.2617994 rad: an angle of 0.13 falls in sector 1 and 6.1 in sector
    // 24. min keeps an angle that rounds to the upper end in sector 24 and inside the array.
    l[std::min(24, int(a / 0.2617994) + 1)] += ds / sinth * w;
  }
  return l;
}

// The load of a track is the charge other tracks leave in its sectors. The simple cases fix the
// scale by hand, the curved tracks are compared with stepped, and the last cases cover the limit
// of 200 tracks, an empty event and unusable radii.
TEST_F(DxTables, SectorChargeLoad) {
  int ierr = 0;
  // One track: no load.
  tracks({{1, 5, 0.1f, 0, 30, 180, 6}});
  // A track does not load itself, so a single one has load 0 and the status is still 0.
  QGDXQE(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(DXPAR.R(dxp::kLoad), 0.0f);
  // Two stiff tracks in one sector, weighted paths 10 and 20; and a track
  // without dE/dx counting 7.5.
  tracks({{1, 1000, 0.13f, 0, 30, 40, 1}, {-1, 1000, 0.14f, 0, 30, 40, 2}});
  QGDXQE(ierr);
  // Each track carries the other one's path: 10 cm at dE/dx 2 makes 20 for the first, 10 cm at
  // dE/dx 1 makes 10 for the second. Swapped values would mean that a track counts itself.
  EXPECT_NEAR(DXPAR.R(dxp::kLoad), 20, 0.01);
  EXPECT_NEAR(DXPAR.R(dxp::kLoad + 1), 10, 0.01);
  tracks({{1, 1000, 0.13f, 0, 30, 40, 0}, {-1, 1000, 0.14f, 0, 30, 40, 1}});
  QGDXQE(ierr);
  EXPECT_NEAR(DXPAR.R(dxp::kLoad), 10, 0.01);
  // 10 cm at the assumed 7.5 gives 75 for the second track, while the first one still sees 10.
  EXPECT_NEAR(DXPAR.R(dxp::kLoad + 1), 75, 0.05);

  // Curved tracks of both charges over several sectors against the paths
  // found by stepping along them; the sector 24 / 1 boundary crossed; a
  // curler (radius 46 cm) measured up to 90 cm, near its turning point.
  const Track set[] = {{1, 0.15f, 0.3f, 0.5f, 30, 170, 6}, {-1, 0.25f, 6.1f, -0.3f, 26, 180, 7},
                       {1, 0.5f, 0.2f, 0.0f, 40, 150, 8},  {-1, 0.12f, 0.1f, 1.0f, 30, 120, 9},
                       {1, 0.06f, 0.5f, 0.2f, 26, 90, 10}};
  tracks({set[0], set[1], set[2], set[3], set[4]});
  QGDXQE(ierr);
  EXPECT_EQ(ierr, 0);
  std::array<std::array<double, 25>, 5> l;
  std::array<double, 25> sum{};
  for (int k = 0; k < 5; ++k) {
    // The paths of the five tracks are needed before the first load, since a load takes the sector
    // sums over the whole event.
    l[k] = stepped(set[k]);
    for (int s = 1; s <= 24; ++s) sum[s] += l[k][s];
  }
  int sectors = 0;
  // A check on the test's own input: the curler's azimuth goes from about 0.21 at radius 26 to
  // about -0.86 at 90, from sector 1 back through 24 to 21, which makes five.
  for (int s = 1; s <= 24; ++s) sectors += l[4][s] > 0;
  EXPECT_GE(sectors, 5) << "the curler's sectors";
  for (int k = 0; k < 5; ++k) {
    double t = 0, load = 0;
    for (int s = 1; s <= 24; ++s) t += l[k][s];
    // In each sector the others' path, the sum less the track's own, is weighted with the share l
    // / t of this track's path that lies there. The two stiff tracks above lie in one sector, so
    // the first has (30 - 10) * 10 / 10 = 20.
    for (int s = 1; s <= 24; ++s) load += (sum[s] - l[k][s]) * l[k][s] / t;
    EXPECT_NEAR(DXPAR.R(224 + k), load, 0.01 * load + 0.5) << "track " << k + 1;
  }

  // 201 tracks: the first 200 only, one warning.
  xtavo_test::new_dst_event(420);
  // The tracks differ in azimuth only, by 0.01 rad from one to the next, so neighbours share
  // sectors and load one another. kappa -kCurv / 2 is charge 1 at pt 2 GeV.
  for (int k = 1; k <= 201; ++k) {
    int32_t iw[40] = {};
    float rw[80] = {};
    rw[QGCRPA.JCQ - 1] = 1;
    rw[QGCRPA.JCKAPP - 1] = -kCurv / 2;
    rw[QGCRPA.JCPHI0 - 1] = 0.01f * k;
    rw[QGCRPA.JCR1 - 1] = 30;
    rw[QGCRPA.JCR2 - 1] = 170;
    rw[QGCRPA.JCDEDX - 1] = 6;
    int ni = 0, nr = 0;
    QGSBLK("CTRK", k, 40, iw, ni, 80, rw, nr);
  }
  out.clear();
  QGDXQE(ierr);
  // The circle routines write the status after the warning's -2.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count_lines("More than 200 tracks found."), 1) << out;
  // Word kLoad + 199 is track 200, the last one taken: it is filled, so going over the limit
  // shortens the list and does not drop the event.
  EXPECT_GT(DXPAR.R(dxp::kLoad + 199), 0.0f);
  // No tracks.
  xtavo_test::new_dst_event(420);
  QGDXQE(ierr);
  // An event without tracks is told from one without load by the status: -1 here, 0 for the single
  // track above.
  EXPECT_EQ(ierr, -1);

  // A radius that is no number gives no start or end point, said, and the
  // other track's load stays a number.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ordered comparisons with a NaN are false, so a range test does not by itself turn such a
  // radius away. The first row has no start point and the second no end point.
  for (const Track& bad : {Track{1, 1000, 0.13f, 0, nan, 40, 1}, Track{1, 1000, 0.13f, 0, 30, nan, 1}}) {
    out.clear();
    tracks({bad, {-1, 1000, 0.14f, 0, 30, 40, 2}});
    QGDXQE(ierr);
    EXPECT_EQ(count_lines("co-ordinates found for track   1"), 1) << out;
    // A NaN path added to a sector sum would make the load of the other tracks in that sector NaN,
    // so the bad track has to stay out of the sums.
    EXPECT_FALSE(std::isnan(DXPAR.R(dxp::kLoad + 1)));
  }
}

}  // namespace
