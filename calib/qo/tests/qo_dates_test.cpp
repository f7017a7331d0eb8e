// Dates after the end of the 24-bit minutes (25 March 2017): time stamps
// packed and unpacked, written into records and directories, read back,
// listed, and used as the time of historical retrieval; and records of a
// file of one writer on the file as soon as they are written.
#include <filesystem>

#include "calib/qo/detail/qo_internal.hpp"
#include "calib/qo/tests/qo_fixture.hpp"
#include "testing/clock.hpp"

using namespace qo_test;

namespace {

struct Stamp {
  int date, time;
};

// In time order, across the end of the 24-bit minutes.
const Stamp kStamps[] = {{19861231, 2359}, {20160615, 930},  {20170325, 2015}, {20170325, 2016},
                         {20170901, 1200}, {20261227, 2335}, {20400101, 5},    {99991231, 2359}};

TEST(Stamps, PackUnpackAndKeepTheirOrder) {
  int64_t last = -1;
  for (const Stamp& s : kStamps) {
    SCOPED_TRACE(s.date);
    int32_t p = 0;
    int d = s.date, t = s.time;
    QODATE(p, d, t, 3);
    EXPECT_EQ(p, xtavo_test::date_word_of(s.date, s.time));
    int d2 = 0, t2 = 0;
    QODATE(p, d2, t2, 1);
    EXPECT_EQ(d2, s.date);
    EXPECT_EQ(t2, s.time);
    EXPECT_GT(zebra::rz::word_minutes(p), last);
    last = zebra::rz::word_minutes(p);
  }
  // the current time, from the frozen clock
  xtavo_test::FrozenClock clock(20261227, 2335);
  int32_t p = 0;
  int d = 0, t = 0;
  QODATE(p, d, t, 2);
  EXPECT_EQ(d, 20261227);
  EXPECT_EQ(t, 2335);
  EXPECT_EQ(p, xtavo_test::date_word_of(20261227, 2335));
}

struct Dates : QoTest {
  int32_t &s = QOTLINK.I(1), &got = QOTLINK.I(2);
  static constexpr const char* kPath = "//CAL/CV/TIMING";
  // Written in 2016, 2017 (after March), 2026 and 2040, each valid from
  // run 1 on, the structure of record k made with seed k.
  const Stamp written[4] = {{20160615, 930}, {20170901, 1200}, {20261227, 2335}, {20400101, 5}};

  void fill(xtavo_test::FrozenClock& clock) {
    clock.set(written[0].date, written[0].time);
    create(71, "CAL");
    QOADR(kPath, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    for (int k = 1; k <= 4; ++k) {
      clock.set(written[k - 1].date, written[k - 1].time);
      drop(s);
      make_structure(s, k);
      int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
      QOPUT(ixcons(), s, kPath, keys, "N");
      ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << k;
    }
    clock.set(20410101, 0);
    reopen(71, "CAL");
  }
  // The seed of the structure QOGET delivers for run 5, 0 when none.
  int seed_at_run_5() {
    int32_t req[9] = {3, 5, 1, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), got, 1, kPath, req, "D");
    return QOFLAG.I(qoflag::kError) == 0 && got > 0 ? IQ(got + 1) : 0;
  }
};

TEST_F(Dates, WrittenReadBackAndModified) {
  xtavo_test::FrozenClock clock(20160101, 0);
  fill(clock);
  EXPECT_EQ(seed_at_run_5(), 4);
  int d = 0, t = 0;
  int32_t ts = QOKEYC.I(8);
  QODATE(ts, d, t, 1);
  EXPECT_EQ(d, 20400101);
  EXPECT_EQ(t, 5);
  // the top directory: made in 2016; a file made today says today
  QOMOD("CAL", d, t);
  EXPECT_EQ(d, 20160615);
  EXPECT_EQ(t, 930);
  clock.set(20261227, 2335);
  create(72, "NEW");
  QOMOD("NEW", d, t);
  EXPECT_EQ(d, 20261227);
  EXPECT_EQ(t, 2335);
}

// The historical time selects the newest record written before it; each
// change empties the window, so the next request reads again.
TEST_F(Dates, HistoricalRetrievalAcrossTheYears) {
  xtavo_test::FrozenClock clock(20160101, 0);
  fill(clock);
  struct Case {
    int date, seed, error;
  } cases[] = {{20450101, 4, 0}, {20300101, 3, 0}, {20261227, 2, 0}, {20200101, 2, 0},
               {20170326, 1, 0}, {20170101, 1, 0}, {20160101, 0, 6}, {0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    int d = c.date;
    QOSHR("//CAL", d, 0);
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    EXPECT_EQ(seed_at_run_5(), c.seed);
    EXPECT_EQ(QOFLAG.I(qoflag::kError), c.error);
    if (c.error == 0) {
      EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
    }
  }
}

TEST_F(Dates, ListedWithTheirYears) {
  xtavo_test::FrozenClock clock(20160101, 0);
  fill(clock);
  lis.clear();
  QOLIS(kPath, "L");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  QOCDIR(kPath, " ");
  const std::string ws = fortran::format(fortran::I(6, QOWORD(1)));
  const std::string period = "        1/         1:999999/2147483647";
  std::vector<std::string> want = {
      "", "", "",
      " ************** Directory ===> //CAL/CV/TIMING <===",
      "",
      "                  Created 20160615/ 930  Modified 20400101/   5",
      "",
  };
  const auto head = experiment_head(3);
  want.insert(want.end(), head.begin(), head.end());
  for (const char* l : {"   B 0      1        20160615: 930 ", "   B 0      2        20170901:1200 ",
                        "   B 0      3        20261227:2335 ", "   B 0      4        20400101:   5 "})
    want.push_back(l + ws + period);
  EXPECT_EQ(xtavo_test::lines_of(lis), want) << lis;
}

// A file of one writer (update without S): each write is on the file at
// once, as a copy of the file taken at that moment shows.
TEST_F(Dates, WritesOfOneWriterAreOnTheFileAtOnce) {
  xtavo_test::FrozenClock clock(20261227, 2335);
  create(73, "CAL", "UI");
  const std::string file = fortran::uname(73);
  QOADR(kPath, " ");
  make_structure(s, 7);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, kPath, keys, "N");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  // the job stops here, without QOEND: what the file holds now
  const std::string copy = scratch.path("copy.rz");
  std::filesystem::copy_file(file, copy);
  int lun = 74, lrec = 0, st = -1;
  std::string d;
  RZOPEN(lun, d, copy, " ", lrec, st);
  ASSERT_EQ(st, 0);
  units.push_back(lun);
  QOINI(lun, "CPY", " ", " ", " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  int32_t req[9] = {3, 5, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CPY/CV/TIMING", req, "D");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(flatten(got), flatten(s));
  // with its logging record
  std::string author, comment;
  int ts = 0;
  QOCDIR("//CPY/CV/TIMING", "C");
  QOGETL(QOLINK.I(qo::kLkDir), 1, author, comment, ts);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(author, "TESTER");
  EXPECT_EQ(ts, xtavo_test::date_word_of(20261227, 2335));
}

}  // namespace
