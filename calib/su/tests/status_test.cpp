// Detector status: the decoded pairs, the override rules of each member,
// the jet-chamber and lead-glass refinements and SUALL writing the pairs back.
#include <gtest/gtest.h>

#include <string>

#include "calib/su/su.hpp"
#include "calib/su/tests/su_event.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"

using su_test::det_bits;
using su_test::Event;

namespace {

// One job level for the whole program: the hot-channel tests need the DST.
class StatusTest : public xtavo_test::JobTest {
 protected:
  StatusTest() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    su::reset();
  }
};

using Member = void (*)(int&, int&);

struct Case {
  const char* what;
  Member member;
  int k;           // the subdetector
  Event ev;        // without status bits
  int id, it;      // decoded pair
  int want_id, want_it;
};

Event ev(int expt, int run, int event) { return Event{expt, run, event}; }

TEST_F(StatusTest, MembersCorrectTheDecodedPair) {
  const Case cases[] = {
      {"CV raise then derived trigger value", SUCV, 0, ev(2, 2461, 28639), 0, 0, 3, 3},
      {"CV derived for early runs", SUCV, 0, ev(4, 4999, 10), 2, 0, 2, 3},
      {"CV derived below 2 keeps the value", SUCV, 0, ev(4, 4999, 10), 1, 3, 1, 1},
      {"CV from run 5000 unchanged", SUCV, 0, ev(5, 5000, 10), 2, 0, 2, 0},
      {"CV experiment 11 event range caps both", SUCV, 0, ev(11, 11075, 27900), 3, 3, 2, 2},
      {"CV simulated event unchanged", SUCV, 0, ev(1007, 2461, 28639), 1, 2, 1, 2},
      {"CZ run 1917 event range", SUCZ, 2, ev(1, 1917, 15000), 3, 3, 1, 3},
      {"CZ outside the range", SUCZ, 2, ev(1, 1917, 17000), 3, 3, 3, 3},
      {"CZ experiment 8 from event 20341", SUCZ, 2, ev(8, 7157, 20341), 3, 3, 2, 3},
      {"CZ experiment condition", SUCZ, 2, ev(9, 7157, 20341), 3, 3, 3, 3},
      {"PB raise to 3", SUPB, 4, ev(2, 2263, 20115), 1, 2, 3, 2},
      {"EE decoded 1 kept in run 2402", SUEE, 7, ev(2, 2402, 5), 1, 3, 1, 3},
      {"EE run 2402 otherwise (1, 1)", SUEE, 7, ev(2, 2402, 5), 3, 3, 1, 1},
      {"HT run 4035 (3, 1)", SUHT, 8, ev(3, 4035, 5), 0, 0, 3, 1},
      {"HS decoded (3, 1) without rules", SUHS, 9, ev(5, 5500, 5), 3, 1, 1, 3},
      {"HS decoded (2, 3) without rules", SUHS, 9, ev(5, 5500, 5), 2, 3, 2, 3},
      {"MB inside the half-open range", SUMB, 11, ev(2, 2299, 31199), 3, 3, 1, 1},
      {"MB at its excluded end", SUMB, 11, ev(2, 2299, 31200), 3, 3, 3, 3},
      {"ME early runs", SUME, 12, ev(1, 1000, 5), 3, 3, 2, 1},
      {"ME run 3084 second range", SUME, 12, ev(3, 3084, 10000), 3, 3, 0, 0},
      {"SI run block set 0", SUSI, 14, ev(3, 3260, 5), 3, 3, 0, 3},
      {"SW simulation 1000", SUSW, 15, ev(1000, 5, 5), 3, 3, 0, 0},
      {"SW simulation 1003", SUSW, 15, ev(1003, 5, 5), 3, 3, 0, 0},
      {"SW simulation 1004", SUSW, 15, ev(1004, 5, 5), 0, 0, 3, 3},
      {"SW before the luminometer", SUSW, 15, ev(3, 3500, 5), 3, 3, 0, 0},
      {"SW run 4570", SUSW, 15, ev(6, 4570, 5), 3, 3, 0, 0},
      {"SW run 5999 decoded", SUSW, 15, ev(6, 5999, 5), 3, 2, 3, 2},
      {"SW run 6100 capped", SUSW, 15, ev(6, 6100, 5), 3, 3, 1, 1},
      {"SW run 4548 event range", SUSW, 15, ev(5, 4548, 2401), 3, 3, 1, 1},
      {"SW bit 31 is the value 2", SUSW, 15, ev(6, 5999, 5), 2, 2, 2, 2},
      {"SW unlisted run of the list blocks", SUSW, 15, ev(7, 6300, 5), 3, 3, 0, 0},
      {"SW listed run turns 2 into 3", SUSW, 15, ev(7, 6870, 5), 3, 2, 3, 3},
  };
  for (const Case& c : cases) {
    Event e = c.ev;
    e.dets = det_bits(c.k, c.id);
    e.trgs = det_bits(c.k, c.it);
    su_test::make_event(e);
    int id = -1, it = -1;
    c.member(id, it);
    EXPECT_EQ(id, c.want_id) << c.what;
    EXPECT_EQ(it, c.want_it) << c.what;
    // no state: the same answer a second time
    int id2 = -1, it2 = -1;
    c.member(id2, it2);
    EXPECT_EQ(id2, id) << c.what;
    EXPECT_EQ(it2, it) << c.what;
  }
}

TEST_F(StatusTest, DecodingReadsTheHighBitAsTwo) {
  Event e = ev(6, 5999, 5);
  e.dets = 0x80000000u;
  e.trgs = 0xC0000000u;
  su_test::make_event(e);
  int id = -1, it = -1;
  SUUNPK(id, it, 30);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(it, 3);
}

TEST_F(StatusTest, The1990WarningForTheFirstPassOnly) {
  const std::string warning = " This SU version invalid for 1990 PASS2 data. Use SU103.";
  for (int pver : {0, 571, 572}) {
    out.clear();
    Event e = ev(2, 2461, 28639);
    e.date = 900315;
    e.pver = pver;
    su_test::make_event(e);
    int id = 0, it = 0;
    SUCV(id, it);
    EXPECT_EQ(id, 3) << pver;  // the pair is still computed
    EXPECT_EQ(printed(warning.substr(1)), pver == 571) << pver;
    if (pver == 571) {
      EXPECT_TRUE(printed("SUCV"));
    }
  }
}

// SUCJDO on the decoded pair; the vertex drift chamber's pair in the header.
struct CjCase {
  const char* what;
  Event ev;
  int id, it, want_id, want_it;
};

TEST_F(StatusTest, JetChamberRefinement) {
  auto at = [](int expt, int run, int event, int date, int time, int daqs) {
    Event e{expt, run, event, date, time, 0, daqs};
    e.dets = det_bits(0, 3);
    e.trgs = det_bits(0, 3);
    return e;
  };
  const CjCase cases[] = {
      {"high voltage 71 at 12:05", at(1, 1500, 5, 890922, 120500, 0), 3, 3, 2, 2},
      {"high voltage 73 at 12:20, both ends included", at(1, 1500, 5, 890922, 122000, 0), 3, 3, 3, 3},
      {"before the table's validity", at(1, 1500, 5, 890921, 122000, 0), 3, 3, 3, 3},
      {"run 1500: no data-acquisition test", at(1, 1500, 5, 900601, 1000, 0), 3, 3, 3, 3},
      {"run 2001, bit 15 clear", at(2, 2001, 5, 900601, 1000, 0), 3, 3, 2, 0},
      {"run 2001, bit 15 set", at(2, 2001, 5, 900601, 1000, 0x8000), 3, 3, 2, 2},
      {"experiment 13 run 14099 event 1300", at(13, 14099, 1300, 601, 1000, 0), 3, 3, 3, 3},
      {"experiment 13 run 14099 event 1200", at(13, 14099, 1200, 601, 1000, 0), 3, 3, 3, 0},
      {"simulated", at(1007, 2001, 5, 900601, 1000, 0), 1, 2, 1, 2},
  };
  for (const CjCase& c : cases) {
    su_test::make_event(c.ev);
    int id = c.id, it = c.it;
    SUCJDO(id, it);
    EXPECT_EQ(id, c.want_id) << c.what;
    EXPECT_EQ(it, c.want_it) << c.what;
  }
}

TEST_F(StatusTest, JetChamberRefinementReadsDayNumbers) {
  int jday = 0;
  for (int j = 2447780; j < 2447800; ++j) {
    int d = 0, e = 0;
    QVDATE(j, d, e);
    if (d == 890922) jday = j;
  }
  ASSERT_NE(jday, 0);
  Event e{1, 1500, 5, jday, (12 * 3600 + 20 * 60) * 100};
  e.dets = det_bits(0, 3);
  e.trgs = det_bits(0, 3);
  su_test::make_event(e);
  int id = 1, it = 1;
  SUCJDO(id, it);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(it, 3);
}

struct EbCase {
  const char* what;
  Event ev;
  int iflag, id, it, want_id, want_it;
};

TEST_F(StatusTest, LeadGlassRefinement) {
  const EbCase cases[] = {
      {"decoded 1 skips the detector periods", {1, 1100, 5, 891101, 120000}, 1, 1, 3, 1, 2},
      {"no date, computed pair", {1, 1100, 5, 0, 0}, 0, 3, 3, 0, 0},
      {"no date, decoded pair", {1, 1100, 5, 0, 0}, 1, 3, 3, 3, 3},
      {"time beyond the day", {1, 1100, 5, 891101, 240100}, 1, 3, 3, 3, 3},
      {"detector row 7 and trigger row 16", {2, 2400, 5, 911004, 0}, 1, 3, 3, 2, 2},
      {"detector row 3 returns", {1, 1930, 44681, 900810, 150000}, 1, 3, 3, 1, 1},
      {"row 21", {7, 7000, 5, 950729, 120000}, 1, 3, 3, 1, 2},
      {"experiment 11 run 11077", {11, 11077, 5, 0, 0}, 1, 3, 3, 1, 1},
      {"simulated", {1007, 1100, 5, 0, 0}, 0, 3, 3, 3, 3},
  };
  for (const EbCase& c : cases) {
    su_test::make_event(c.ev);
    int id = c.id, it = c.it;
    SUEBDO(id, it, c.iflag);
    EXPECT_EQ(id, c.want_id) << c.what;
    EXPECT_EQ(it, c.want_it) << c.what;
  }
}

TEST_F(StatusTest, SuallWritesThePairsBackOnce) {
  Event e = ev(2, 2461, 28639);
  su_test::make_event(e);
  SUALL();
  const int rev = RCLINK.I(lk::kREV);
  // CV raised to (3, 3); HS transformed from (0, 0) to (0, 3)
  const uint32_t dets = static_cast<uint32_t>(CRO.I(cro::header(6)));
  const uint32_t trgs = static_cast<uint32_t>(CRO.I(cro::header(7)));
  EXPECT_EQ(dets & 3u, 3u);
  EXPECT_EQ(trgs & 3u, 3u);
  EXPECT_EQ((dets >> 18) & 3u, 0u);
  EXPECT_EQ((trgs >> 18) & 3u, 3u);
  EXPECT_EQ(IQ(rev + 6), static_cast<int32_t>(dets));
  EXPECT_EQ(IQ(rev + 7), static_cast<int32_t>(trgs));
  // each member read afterwards gives what SUALL stored
  int id = 0, it = 0;
  SUCV(id, it);
  EXPECT_EQ(id, 3);
  SUALL();
  EXPECT_EQ(static_cast<uint32_t>(CRO.I(cro::header(6))), dets);
  EXPECT_EQ(count_lines("Status words will be updated"), 1);

  Event sim = ev(1004, 2461, 28639);
  sim.dets = 0x12345678u;
  sim.trgs = 0x9abcdef0u;
  su_test::make_event(sim);
  SUALL();
  EXPECT_EQ(static_cast<uint32_t>(CRO.I(cro::header(6))), 0x12345678u);
  EXPECT_EQ(static_cast<uint32_t>(CRO.I(cro::header(7))), 0x9abcdef0u);
}

}  // namespace
