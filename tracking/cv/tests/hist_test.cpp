// The HIST process: what is booked for the sector and wire selections,
// where hits and tracks are filled, the card errors.
#include <map>
#include <random>

#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;


class CvHist : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
    hbook::reset_all();
  }
  void kinds(std::initializer_list<const char*> k) { card(cvf::CVHIST, k); }
  // The ten words form five pairs of first and last. A last of -1 means a single value, so 5, -1
  // selects sector 5 alone. All words are set to -1 first, so nothing remains of an earlier
  // selection.
  void sectors(std::initializer_list<float> v) {
    for (int k = 0; k < 10; ++k) CVFFRD.R(cvf::CVHSECT + k) = -1;
    reals(cvf::CVHSECT, v);
  }
  void wires(std::initializer_list<float> v) {
    for (int k = 0; k < 10; ++k) CVFFRD.R(cvf::CVHWIRE + k) = -1;
    reals(cvf::CVHWIRE, v);
  }
  // HEXIST looks in the current directory, so the helper enters //PAWC/CV and returns to //PAWC,
  // leaving callers where they were expected to be.
  static bool exists(int id) {
    HCDIR("//PAWC/CV", " ");
    const bool e = HEXIST(id);
    HCDIR("//PAWC", " ");
    return e;
  }
  // Returns -1 for a histogram that is not booked, so an expected 0 also proves that it exists.
  static int entries(int id) {
    HCDIR("//PAWC/CV", " ");
    int n = -1;
    if (HEXIST(id)) HNOENT(id, n);
    HCDIR("//PAWC", " ");
    return n;
  }
  static float bin(int id, int i) {
    HCDIR("//PAWC/CV", " ");
    const float v = HEXIST(id) ? HI(id, i) : -1;
    HCDIR("//PAWC", " ");
    return v;
  }
  // Starts a new event and takes it through hit processing. The raw data must be in place before
  // CVBINI, and later processes are left to the caller.
  void hits(const std::vector<int32_t>& buf) {
    xtavo_test::new_event();
    raw(buf);
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
  }
};

// Identifiers are series + 100 * sector + wire, with 0 standing for all: 100503 is wire 3 of
// sector 5. For wires 1 to 6 of sector 40 the 520000 series is booked for 2 to 5 and the 530000
// series for 3 and 4 only, one and two wires in from each end.
TEST_F(CvHist, BookingFollowsTheSelection) {
  struct Case {
    const char* what;
    std::vector<float> sect, wire;
    std::vector<int> booked, absent;
  } cases[] = {
      {"defaults", {0, -1}, {0, -1},
       {100000, 410001, 410002, 410003, 400000 + 60001, 480003, 490001, 410000, 510000, 710000},
       {100500, 430001, 440001, 450001, 470001, 500001, 100101, 520100}},
      {"sector 5, wires 0 and 3", {5, -1}, {0, -1, 3, -1},
       {100500, 100503, 510500, 510503, 520503, 530503, 410500, 460500},
       {100000, 100504, 410001, 520501, 710500}},
      {"stereo sector 40, wires 1 to 6", {40, -1}, {1, 6},
       {104001, 104006, 524002, 524005, 534003, 534004},
       {104000, 524001, 524006, 534002, 534005}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hbook::reset_all();
    kinds({"TDC ", "TPAR", "RDEV", "RTRS", "RTRU", "HMAP"});
    // Words past the end of the case's list become -1, which also clears what a longer list in the
    // previous case left.
    for (int k = 0; k < 10; ++k) CVFFRD.R(cvf::CVHSECT + k) = k < static_cast<int>(c.sect.size()) ? c.sect[k] : -1;
    for (int k = 0; k < 10; ++k) CVFFRD.R(cvf::CVHWIRE + k) = k < static_cast<int>(c.wire.size()) ? c.wire[k] : -1;
    CVIHIS();
    for (int id : c.booked) EXPECT_TRUE(exists(id)) << id;
    for (int id : c.absent) EXPECT_FALSE(exists(id)) << id;
  }
}

TEST_F(CvHist, HitsFillTheirSectorAndWireHistograms) {
  kinds({"TDC ", "HMAP", "ZMAP"});
  sectors({5, -1, 36, -1, 72, -1});
  wires({0, -1, 3, -1});
  CVIHIS();
  std::vector<int32_t> buf;
  // Wire 4 is not selected, so it gets no histogram of its own, yet its hit still counts in
  // 100500, the sum over the sector.
  cvtest::block(buf, 5, {cvtest::hit_word(3, 1, 400, 20, 30), cvtest::hit_word(4, 1, 500, 20, 30)});
  // Chamber sector 36: axial wire 12 and stereo wire 6 (sector 72).
  cvtest::block(buf, 36, {cvtest::hit_word(12, 1, 400, 20, 30), cvtest::hit_word(18, 1, 400, 0, 30)});
  hits(buf);
  CVHIST();
  EXPECT_EQ(kill_code(), 0);
  EXPECT_EQ(entries(100503), 1);  // wire 3 of sector 5
  EXPECT_EQ(entries(100500), 2);  // both wires of sector 5
  EXPECT_FALSE(exists(100000));
  EXPECT_FALSE(exists(100504));
  EXPECT_EQ(entries(710000), 4);
  // The map has 18 bins per chamber sector, 12 axial wires followed by 6 stereo. Wire 12 of sector
  // 36 is bin 18 * 35 + 12 = 642, and stereo wire 6 of the same chamber sector, numbered 72, is
  // bin 648.
  EXPECT_EQ(bin(710000, 648), 1.0f);                      // wire 6 of sector 72
  EXPECT_EQ(bin(710000, 642), 1.0f);                      // wire 12 of sector 36
  EXPECT_EQ(bin(710000, 18 * 4 + 3), 1.0f);               // wire 3 of sector 5
  EXPECT_EQ(entries(720000), 1);                          // the raw z below 0.9
  EXPECT_EQ(bin(720000, 648), 1.0f);
}

// Each card has one bad entry, and each must warn once. The good entries still count: TDC with
// sector 0 and wire 0 books 100000. A single value is reported as a range, so wire 14 with -1
// prints as 14 14.
TEST_F(CvHist, CardErrorsWarnAndAreSkipped) {
  kinds({"TDC ", "XXXX"});
  sectors({0, -1, 80, 81});
  wires({0, -1, 14, -1});
  card(cvf::CVHBINS, {"QQQQ"});
  CVIHIS();
  EXPECT_TRUE(printed(" XXXX is not a recognised argument for a CVHIST card"));
  EXPECT_TRUE(printed(" QQQQ is not a recognised argument for a CVHBINS card"));
  EXPECT_TRUE(printed("Sectors   80  81 out of range on CVHSECT card"));
  EXPECT_TRUE(printed("Wires   14  14 out of range on CVHWIRE card"));
  for (int code : {2, 3, 4, 5}) EXPECT_EQ(messages("CVIHIS", code), 1) << code;
  EXPECT_TRUE(exists(100000));
}

TEST_F(CvHist, NoCalibrationStructureBooksNothing) {
  kinds({"TDC "});
  // Cleared after SetUp, so the calibration link is the only thing CVIHIS lacks.
  CVLINK.I(cvl::LCVCT) = 0;
  CVIHIS();
  EXPECT_TRUE(printed("No CV calibration structure"));
  EXPECT_EQ(messages("CVIHIS", 1), 1);
  EXPECT_FALSE(exists(100000));
}

TEST_F(CvHist, TracksOfSimulatedMuonPairs) {
  kinds({"TPAR", "RDEV", "ZDEV", "ZCAL"});
  CVIHIS();
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  const rawsim::SwimConfig sc = cvtest::chamber_swim();
  // The fixed seed gives the same ten events on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  int finals = 0, axial = 0;
  for (int e = 0; e < 10; ++e) {
    const double phi = 2 * fortran::pi<double> * u(rng), c = 1.6 * u(rng) - 0.8, p = 3 + 5 * u(rng), s = std::sqrt(1 - c * c);
    std::vector<rawsim::Trajectory> tr;
    for (int k = 0; k < 2; ++k) {
      // The sign flips the charge and all three momentum components, so the two tracks leave the
      // origin back to back with equal momentum.
      const double sg = k == 0 ? 1 : -1;
      tr.push_back(rawsim::swim_one({0, 0, 0}, {sg * p * s * std::cos(phi), sg * p * s * std::sin(phi), sg * p * c},
                                    sg, 1e30, sc));
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    hits(cv.cvra_words());
    CVPATR();
    CVMATC();
    CVHIST();
    // Fatal, because the counts below are read from the track bank, which a killed event need not
    // have.
    ASSERT_EQ(kill_code(), 0);
    const int ltt = link(lcv(), 2);
    // Words 1 and 2 of the track bank are summed over the events and later compared with the
    // entries of 410001 and 410002.
    finals += IQ(ltt + 1), axial += IQ(ltt + 2);
  }
  EXPECT_EQ(entries(410001), finals);
  EXPECT_EQ(entries(410002), axial);
  EXPECT_EQ(entries(460001), finals);  // TANL of final tracks only
  EXPECT_EQ(entries(460002), 0);
  // Residuals are filled per hit, not per track, so more than ten entries for each axial track are
  // required.
  EXPECT_GT(entries(510000), 10 * axial);
  EXPECT_GT(entries(50000), 0);
}

}  // namespace
