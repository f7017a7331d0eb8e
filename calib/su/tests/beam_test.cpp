// Beam spot, processing pass, beam energy and hot channels where no record
// can be read: the passes, directories and card choices by their messages,
// the defaults and the early returns.
#include <gtest/gtest.h>

#include <string>

#include "calib/su/detail/state.hpp"
#include "calib/su/su.hpp"
#include "calib/su/tests/su_event.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "testing/job_fixture.hpp"

using su_test::Event;

namespace {

// One job level for the whole program: the hot-channel tests need the DST.
class NoDatabaseTest : public xtavo_test::JobTest {
 protected:
  NoDatabaseTest() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    // The package remembers its pass and directory between calls, so without this a test would see
    // what the previous one left.
    su::reset();
    // su::reset leaves the card word alone, so it is zeroed here to mean no SUBEAM card.
    SUFFRD.I(suf::kSubeam) = 0;
    // every message printed, however often the tests repeat it
    for (int k = 2; k <= 5; ++k) {
      // Words 2 to 5 go into limits_[0] to limits_[3], and TearDown puts them back before the base
      // class ends the job.
      limits_[k - 2] = RECNTL.I(k);
      RECNTL.I(k) = 999999;
    }
  }
  void TearDown() override {
    SUFFRD.I(suf::kSubeam) = 0;
    for (int k = 2; k <= 5; ++k) RECNTL.I(k) = limits_[k - 2];
    JobTest::TearDown();
  }
  int limits_[4] = {};
  // Makes an event current with the given experiment, run, event number and processing version;
  // pver is what the pass is looked up from.
  static void event(int expt, int run, int evt, int pver) {
    Event e{expt, run, evt};
    e.pver = pver;
    su_test::make_event(e);
  }
};

// One experiment and version with the pass expected from SUPASS.
struct PassCase {
  int expt, pver, pass;
  const char* message;  // "" for none
};

TEST_F(NoDatabaseTest, PassesFromTheVersionTable) {
  // Within experiment 5 the versions 10, 2000 and 2180 fall in passes 1, 2 and 7. Experiment 1007
  // gives pass 0 without a message, and 0 and 16 lie out of bounds and fall back to pass 1. The
  // messages print the experiment in two columns and the version in four, hence the varying
  // blanks.
  const PassCase cases[] = {
      {5, 2180, 7, "Data from expt 5 tavo version 2180 is PASS 7"},
      {5, 2000, 2, "Data from expt 5 tavo version 2000 is PASS 2"},
      {5, 10, 1, "Data from expt 5 tavo version   10 is PASS 1"},
      {1, 2415, 7, "Data from expt 1 tavo version 2415 is PASS 7"},
      {13, 2764, 6, "Data from expt13 tavo version 2764 is PASS 6"},
      {14, 9999, 10, "Data from expt14 tavo version 9999 is PASS10"},
      {1007, 2180, 0, ""},
      {8, 1000000, 1, ""},
      {16, 2000, 1, "Data from expt   16 tavo version 2000 assuming PASS 1"},
      {0, 2000, 1, "Data from expt    0 tavo version 2000 assuming PASS 1"},
  };
  for (const PassCase& c : cases) {
    // Needed for each row: a remembered pass would otherwise answer for the next experiment too.
    su::reset();
    out.clear();
    event(c.expt, 100, 1, c.pver);
    EXPECT_EQ(SUPASS(), c.pass) << c.expt << " " << c.pver;
    if (*c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
    // Compared in both directions, so the message must appear for 0 and 16 and stay away for the
    // other rows.
    EXPECT_EQ(printed("Experiment number out of bounds - "), c.expt == 16 || c.expt == 0) << c.expt;
    // remembered: the second call says nothing
    out.clear();
    EXPECT_EQ(SUPASS(), c.pass);
    EXPECT_TRUE(out.empty()) << out;
  }
}

TEST_F(NoDatabaseTest, MissingBeamSpotGivesTheDefaults) {
  event(1007, 100, 1, 2180);
  // The nines are values SUBEAM does not return here, so an element it failed to set would show
  // up.
  float vtx[3] = {9, 9, 9}, wid[3] = {9, 9, 9}, verr[3] = {9, 9, 9};
  int iflag = 0;
  SUBEAM(vtx, wid, verr, iflag);
  EXPECT_EQ(iflag, -1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(vtx[k], 0.0f);
    EXPECT_EQ(wid[k], 1.0f);
  }
  EXPECT_EQ(verr[0], 1.0f);
  EXPECT_EQ(verr[1], 1.0f);
  // The default error is wider on the third coordinate, 5 against 1 on the first two.
  EXPECT_EQ(verr[2], 5.0f);
  // Without a database attached, nothing is asked of it and nothing said
  // for each event (the start-up said there is none).
  EXPECT_TRUE(out.empty()) << out;
  out.clear();
  event(1007, 100, 2, 2180);
  SUBEAM(vtx, wid, verr, iflag);
  EXPECT_EQ(iflag, -1);
  EXPECT_TRUE(out.empty()) << out;
}

// A card with messages that must all be printed; further output is allowed, and a null dir skips
// the directory check.
struct CardCase {
  const char* card;
  std::vector<std::string> messages;
  const char* dir = nullptr;  // the directory last looked in
};

// The cards cover a relative pass (-1 from pass 7 gives 6, +4 gives 11), an absolute one (P3), a
// full year and pass (943), and cards that are refused, after which the inferred 947 is retained.
// With a blank card the search steps down pass by pass and ends at 941.
TEST_F(NoDatabaseTest, TheCardChoosesTheDirectory) {
  // data of experiment 5 (1994), pass 7: the directory ends in 947
  const CardCase cases[] = {
      {"    ", {"Data for PASS 7 not found, try PASS 6"}, "//SUDB/SUOF/SUB941"},
      {"-1  ", {"SUBEAM dir of PASS -1  will be used", "Data for PASS 6 not found, try PASS 5"}},
      {"P3  ", {"SUBEAM dir of PASS3  will be used", "Data for PASS 3 not found, try PASS 2"}},
      {"OLD ", {}, "//SUDB/SUOF/SUBEAM"},
      {" 943", {"SUBEAM dir FFREAD card selected: \"//SUDB/SUOF/SUB943\""}},
      {"933 ",
       {"Data read is 1994 PASS7 SUBEAM dir is 1993 PASS3", "Data inferred directory retained: 947",
        "Data for PASS 7 not found, try PASS 6"}},
      {"EMC ", {"Data read is 1994 PASS7  SUBEAM dir is Monte Carlo"}},
      {"XYZ ", {"Data read is 1994 PASS7  SUBEAM dir NOT VALID: \"XYZ\""}},
      {"+X  ", {"Error decoding SUBEAM card: +X", "Data inferred directory retained: 947"}},
      // a pass beyond the codes takes the last code
      {"+4  ", {"SUBEAM dir of PASS +4  will be used", "Data for PASS11 not found, try PASS10",
                "Data for PASS 2 not found, try PASS 1"}},
  };
  for (const CardCase& c : cases) {
    su::reset();
    out.clear();
    // The card is one word of four characters, which is why the short cards in the table are
    // padded with blanks.
    SUFFRD.I(suf::kSubeam) = fortran::hollerith(c.card);
    event(5, 5500, 1, 2180);
    float vtx[3], wid[3], verr[3];
    int iflag = 0;
    SUBEAM(vtx, wid, verr, iflag);
    EXPECT_EQ(iflag, -1);
    for (const std::string& m : c.messages) EXPECT_TRUE(printed(m)) << c.card << ": " << m << "\n" << out;
    if (c.dir) {
      // The remembered directory is trimmed before comparing, so trailing blanks do not count.
      EXPECT_EQ(std::string(fortran::trim(su::detail::state().dir)), c.dir) << c.card;
    }
  }
}

TEST_F(NoDatabaseTest, LuminometerBeamSpotOutsideItsRuns) {
  float b[3], eb[3], x[4], ex[4];
  int iflag = 0;
  // The runs lie just outside 4000 to 7000, and each is asked twice to show that its message comes
  // only once while the zeros and the flag are set on every call.
  for (int run : {3999, 3999, 7001, 7001}) {
    for (float& v : b) v = 9;
    SUSWBM(run, 0, b, eb, x, ex, iflag);
    EXPECT_EQ(iflag, -1);
    EXPECT_EQ(b[0], 0.0f);
  }
  EXPECT_EQ(count_lines("SW not installed for this run, beam spot set to zero"), 1);
  EXPECT_EQ(count_lines("SW beam spot set to zero for ZOR II"), 1);
  // runs 4000 and 7000 are luminometer runs: the database is asked
  for (int run : {4000, 7000}) {
    out.clear();
    SUSWBM(run, 0, b, eb, x, ex, iflag);
    EXPECT_EQ(count_lines("Cannot get beam spot data from SU database"), 1) << run << out;
    EXPECT_EQ(count_lines("set to zero"), 0) << run << out;
  }
}

TEST_F(NoDatabaseTest, BeamEnergyFromTheHeader) {
  Event e{5, 5000, 1};
  su_test::make_event(e);
  // Header word 23 holds the energy in thousandths of a GeV, so 45600 reads back as 45.6, and word
  // 24 holds the fill number. The expected error is the fraction 0.0003 of the energy, about
  // 0.0137 GeV.
  su_test::set_header(23, 45600);
  su_test::set_header(24, 777);
  float eb = 0, deb = 0;
  int fill = 0;
  SUEBEA(eb, deb, fill);
  EXPECT_FLOAT_EQ(eb, 45.6f);
  EXPECT_FLOAT_EQ(deb, 45.6f * 0.0003f);
  EXPECT_EQ(fill, 777);
  EXPECT_TRUE(printed("Cannot get beam energy data from SU database"));
  out.clear();
  // simulated from experiment 1000 on
  CRO.I(cro::kExperiment) = 1000;
  su_test::set_header(2, 1000);
  SUEBEA(eb, deb, fill);
  EXPECT_FLOAT_EQ(eb, 45.6f);
  // Simulated data take the same header energy but with no error, and no failed database read is
  // reported.
  EXPECT_EQ(deb, 0.0f);
  EXPECT_EQ(fill, 777);
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(NoDatabaseTest, HotChannelEarlyReturnsSetTheAnswer) {
  // Starting from 7 shows that the early returns really write both answers.
  int ihot = 7, ierr = 7;
  event(5, 5000, 1, 0);
  // Block 0 is rejected with its own message; the later call with block 1 passes that check and
  // stops at the missing run information.
  SUHOTC(1, 0, ihot, ierr);
  EXPECT_EQ(ihot, 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("Wrong block number       0")) << out;
  ihot = ierr = 7;
  SUHOTC(1, 1, ihot, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("No information for current run"));
  // The two experiments sit on either side of a limit: 1001 is answered as Monte Carlo, while 1000
  // still gets the message for a run without information.
  for (int expt : {1000, 1001}) {
    out.clear();
    event(expt, 5000, 1, 0);
    int icode = 0x100;
    ihot = ierr = 7;
    SUHCDI(icode, 0, ihot, ierr, "SUDB", 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(ihot, 0) << expt;
    EXPECT_EQ(ierr, 1) << expt;
    EXPECT_EQ(printed("No information for MC runs"), expt == 1001) << expt;
    EXPECT_EQ(printed("No information for current run"), expt == 1000) << expt;
  }
}

}  // namespace
