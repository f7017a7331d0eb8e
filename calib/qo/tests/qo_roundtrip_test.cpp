// Store and retrieve through real database files: written, closed, reopened
// and read back, the retrieved structure compared word by word with the
// one stored.
#include "calib/qo/tests/qo_fixture.hpp"

using namespace qo_test;

namespace {

struct RoundTrip : QoTest {
  int32_t &stored = QOTLINK.I(1), &got = QOTLINK.I(2), &got2 = QOTLINK.I(3);
};

TEST_F(RoundTrip, FullRecordThroughAClosedAndReopenedFile) {
  create(21, "CAL");
  make_structure(stored, 1);
  int32_t keys[9] = {3, 100, 1, 0, 200, 0, 0, 0, 0};
  QOADR("//CAL/CV/TIMING", " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  QOPUT(ixcons(), stored, "//CAL/CV/TIMING", keys, "N");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  reopen(21, "CAL");
  int32_t req[9] = {3, 150, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/CV/TIMING", req, "D");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  EXPECT_EQ(flatten(got), flatten(stored));
}

}  // namespace

namespace {

// Changes n data words of the structure (walk-order banks 3.. first).
void change(int top, int bank, int word, float v) {
  int l = top;
  if (bank == 2) l = LQ(top - 2);
  if (bank >= 3) {
    l = LQ(top - 1);
    for (int k = 3; k < bank; ++k) l = LQ(l);
  }
  Q(l + word) = v;
}

TEST_F(RoundTrip, DifferenceVectorChainsOfOneToThreeThenAFullRecord) {
  create(22, "CAL");
  QOADR("//CAL/CJ/DRIFT", " ");
  make_structure(stored, 1);
  int32_t keys[9] = {3, 100, 1, 0, 0, 0, 0, 0, 0};
  std::vector<std::vector<int32_t>> versions;
  for (int w = 0; w < 5; ++w) {
    if (w > 0) change(stored, 3 + w % 3, 1, 99.0f + static_cast<float>(w));
    keys[1] = 100 + 10 * w;
    QOPUT(ixcons(), stored, "//CAL/CJ/DRIFT", keys, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << w;
    versions.push_back(flatten(stored));
  }
  reopen(22, "CAL");
  // BUPTR of each write: 0, 1, 2, 3 (chains of 1-3), then a full record.
  QOCDIR("//CAL/CJ/DRIFT", " ");
  const int buptr[5] = {0, 1, 2, 3, 0};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(QOKEYY(2, k), buptr[k - 1]) << k;
  for (int w = 0; w < 5; ++w) {
    int32_t req[9] = {3, 105 + 10 * w, 1, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/CJ/DRIFT", req, "D");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << w;
    EXPECT_EQ(flatten(got), versions[w]) << w;
  }
}

TEST_F(RoundTrip, PartialRecordsPerSubRunType) {
  create(23, "CAL");
  QOADR("//CAL/EB/GAIN", "P");
  make_structure(stored, 1);
  int32_t base[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/EB/GAIN", base, " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  auto full = flatten(stored);
  // A partial structure holding only the third bank (walk order: the
  // first bank of the chain at link 1): the top and bank 2 without data.
  int32_t& part = got2;
  int32_t fmt = 0;
  MZFORM("CALB", "2I -F", fmt);
  MZBOOK(ixcons(), part, part, 1, "CALB", 2, 2, 0, fmt, 0);
  int32_t l = 0;
  MZBOOK(ixcons(), l, part, -2, "CHNB", 0, 0, 0, 2, 0);
  MZBOOK(ixcons(), l, part, -1, "CHNA", 0, 0, 4, 3, 0);
  for (int i = 1; i <= 4; ++i) Q(l + i) = -1.0f * static_cast<float>(i);
  int32_t pk[9] = {3, 10, 1, 0, 20, 0, 2, 0, 0};
  QOPUP(ixcons(), part, "//CAL/EB/GAIN", pk, " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  reopen(23, "CAL");
  struct Case {
    int run, type;
    bool applied;
  } cases[] = {{15, 2, true}, {15, 1, false}, {15, 0, true}, {25, 2, false}, {5, 2, false}};
  for (const Case& c : cases) {
    int32_t req[9] = {3, c.run, 1, 0, 0, 0, c.type, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/EB/GAIN", req, "D");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << c.run << " " << c.type;
    auto want = full;
    if (c.applied) {
      // the first CHNA bank's data words, in walk order after CALB and CHNB
      std::size_t at = 3 + 6 + 3 + 5 + 3;
      for (int i = 0; i < 4; ++i) want[at + i] = fortran::as_int(-1.0f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(flatten(got), want) << c.run << " " << c.type;
    EXPECT_EQ(QOKEYC.I(1), c.applied ? 1 : 0);
  }
  // run 15 of type 2: the window ends with the partial record, at run 20
  int32_t req[9] = {3, 15, 1, 0, 0, 0, 2, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/EB/GAIN", req, "DN");
  QOCDIR("//CAL/EB/GAIN", " ");
  int ld = QOFDIR(QOFTOP("CAL"));
  EXPECT_EQ(IQ(ld + 16), 3000020);
}

TEST_F(RoundTrip, ValidityWindowsReadOnceAndAgainWhenLeft) {
  create(24, "CAL");
  QOADR("//CAL/MU/ALIGN", " ");
  make_structure(stored, 1);
  int32_t old_keys[9] = {3, 1, 1, 0, 200, 0, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/MU/ALIGN", old_keys, "N");
  auto older = flatten(stored);
  change(stored, 2, 1, 5.0f);
  int32_t new_keys[9] = {3, 150, 1, 0, 300, 0, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/MU/ALIGN", new_keys, "N");
  auto newer = flatten(stored);
  struct Case {
    int run, sub, type;
    const char* opt;
    int read;  // /QOFLAG/ word 3
    bool is_newer;
  } cases[] = {
      {160, 1, 0, "D", 1, true},   {160, 1, 0, "D", 0, true},  {160, 1, 4, "D", 1, true},
      {120, 1, 0, "D", 1, false},  {149, 9, 0, "D", 0, false}, {150, 1, 0, "D", 1, true},
      {150, 1, 0, "DN", 1, true},
  };
  for (const Case& c : cases) {
    int32_t req[9] = {3, c.run, c.sub, 0, 0, 0, c.type, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/MU/ALIGN", req, c.opt);
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << c.run;
    EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), c.read) << c.run << " " << c.type;
    EXPECT_EQ(flatten(got), c.is_newer ? newer : older) << c.run;
  }
  // run 120: the older record, with a window ending before run 150
  int32_t req[9] = {3, 120, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/MU/ALIGN", req, "DN");
  EXPECT_EQ(QOKEYC.I(5), 3000150);
  EXPECT_EQ(QOKEYC.I(6), 0);
  // the refresh request reads every time; the new-experiment one only with E
  QOFLAG.I(qoflag::kRefresh) = 1;
  QOGET(ixcons(), got, 1, "//CAL/MU/ALIGN", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  QOFLAG.I(qoflag::kRefresh) = 0;
  QOFLAG.I(qoflag::kNewExperiment) = 1;
  QOGET(ixcons(), got, 1, "//CAL/MU/ALIGN", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 0);
  RECNTL.I(rec::kLimitS) = 10;  // success messages printed
  QOGET(ixcons(), got, 1, "//CAL/MU/ALIGN", req, "DE");
  RECNTL.I(rec::kLimitS) = 0;
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  EXPECT_NE(out.find("Forced retrieval attempt: //CAL/MU/ALIGN"), std::string::npos) << out;
}

TEST_F(RoundTrip, NoValidRecordLeavesTheCallersStructure) {
  create(25, "CAL");
  QOADR("//CAL/FD/LUMI", " ");
  make_structure(stored, 1);
  int32_t keys[9] = {3, 100, 1, 0, 200, 0, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/FD/LUMI", keys, "N");
  make_structure(got, 9);
  auto mine = flatten(got);
  QOLOG("ALL", 6);
  int32_t req[9] = {3, 300, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/FD/LUMI", req, " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 6);
  EXPECT_EQ(flatten(got), mine);
  EXPECT_EQ(count_lines("IENOBP"), 2) << out;
  // a place below a bank that is not there
  int32_t none = 0;
  QOGET(ixcons(), none, -1, "//CAL/FD/LUMI", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 5);
  // experiments 0..2000 and runs from 1 are asked for; the rest refused
  struct Ask {
    int32_t exp, run, code;
  } asks[] = {{2000, 1, 6}, {2001, 1, 37}, {-1, 1, 37}, {3, 1, 6}, {3, 0, 27}};
  for (const Ask& a : asks) {
    int32_t k[9] = {a.exp, a.run, 1, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/FD/LUMI", k, " ");
    EXPECT_EQ(QOFLAG.I(qoflag::kError), a.code) << a.exp << " " << a.run;
  }
}

TEST_F(RoundTrip, HistoricalRetrievalSkipsLaterStamps) {
  create(26, "CAL");
  QOADR("//CAL/CZ/T0", " ");
  make_structure(stored, 1);
  int32_t s1 = 0, s2 = 0;
  int d1 = 19950101, t1 = 1200, d2 = 19970101, t2 = 1200;
  QODATE(s1, d1, t1, 3);
  QODATE(s2, d2, t2, 3);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, s1, 0};
  QOPUT(ixcons(), stored, "//CAL/CZ/T0", keys, "NT");
  auto first = flatten(stored);
  change(stored, 1, 3, 77.0f);
  keys[7] = s2;
  QOPUT(ixcons(), stored, "//CAL/CZ/T0", keys, "NT");
  auto second = flatten(stored);
  int32_t req[9] = {3, 5, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/CZ/T0", req, "D");
  EXPECT_EQ(flatten(got), second);
  int date = 960101;
  QOSHR("//CAL", date, 0);
  EXPECT_EQ(date, 19960101);
  QOGET(ixcons(), got, 1, "//CAL/CZ/T0", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 1) << "a changed stamp empties the window";
  EXPECT_EQ(flatten(got), first);
  date = 19970101;
  QOSHR("//CAL/CZ/T0", date, 1200);  // a stamp equal to the record's: skipped too
  QOGET(ixcons(), got, 1, "//CAL/CZ/T0", req, "D");
  EXPECT_EQ(flatten(got), first);
  date = 0;
  QOSHR(" ", date, 0);
  QOGET(ixcons(), got, 1, "//CAL/CZ/T0", req, "D");
  EXPECT_EQ(flatten(got), second);
}

}  // namespace

namespace {

// A newer record that ended before the request bounds the window from
// below just after its end, to the sub-run.
TEST_F(RoundTrip, WindowStartsAfterANewerRecordThatEnded) {
  create(27, "CAL");
  QOADR("//CAL/HB/GAIN", " ");
  make_structure(stored, 1);
  int32_t wide[9] = {3, 1, 1, 0, 500, 0, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/HB/GAIN", wide, "N");
  auto older = flatten(stored);
  change(stored, 2, 1, 9.0f);
  int32_t closed[9] = {3, 1, 1, 0, 100, 5, 0, 0, 0};
  QOPUT(ixcons(), stored, "//CAL/HB/GAIN", closed, "N");
  auto newer = flatten(stored);
  struct Case {
    int run, sub, read;
    bool is_newer;
  } cases[] = {{150, 1, 1, false}, {100, 7, 0, false}, {100, 6, 0, false}, {100, 3, 1, true},
               {100, 5, 0, true},  {100, 6, 1, false}, {101, 1, 0, false}};
  for (const Case& c : cases) {
    int32_t req[9] = {3, c.run, c.sub, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/HB/GAIN", req, "D");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), c.read) << c.run << "/" << c.sub;
    EXPECT_EQ(flatten(got), c.is_newer ? newer : older) << c.run << "/" << c.sub;
  }
}

}  // namespace
