// Difference vectors word for word, merging, and the storing rules: empty
// vectors, too many differences, partial records that do not match, the
// limit of partial records, logging records, period clipping and locks.
#include "calib/qo/detail/qo_internal.hpp"
#include "calib/qo/tests/qo_fixture.hpp"

using namespace qo_test;

namespace {

int32_t& ldv() { return QOLINK.I(qo::kLkDiff); }

struct Diff : QoTest {
  int32_t &a = QOTLINK.I(1), &b = QOTLINK.I(2);
  void SetUp() override {
    QoTest::SetUp();
    QOLOG("ALL", 1);  // the package's banks
    MZBOOK(ixcons(), ldv(), ldv(), 1, "QODV", 0, 0, 10, 7, 0);
  }
  void TearDown() override {
    drop(ldv());
    QoTest::TearDown();
  }
  std::vector<int32_t> vec() const {
    std::vector<int32_t> v;
    for (int i = 1; i <= IQ(ldv() - 1); ++i) v.push_back(IQ(ldv() + i));
    return v;
  }
  int bank(int top, int ord) {
    if (ord == 1) return top;
    if (ord == 2) return LQ(top - 2);
    int l = LQ(top - 1);
    for (int k = 3; k < ord; ++k) l = LQ(l);
    return l;
  }
};

const int32_t kCHNA = fortran::hollerith("CHNA"), kCHNB = fortran::hollerith("CHNB");

TEST_F(Diff, VectorsWordForWord) {
  make_structure(a, 1);
  make_structure(b, 1);
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(vec(), (std::vector<int32_t>{18, 0}));
  // one real word of bank 3: 4 of the 23 data words differ
  Q(bank(b, 3) + 2) = 5.5f;
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(vec(), (std::vector<int32_t>{18, 17, 21, kCHNA, 50, 3, 4, 4, 18, 2, 19, fortran::as_int(5.5f)}));
  // bank 2 grown by 5 integer words; applying the vector lengthens it
  Q(bank(b, 3) + 2) = Q(bank(a, 3) + 2);
  int32_t l2 = bank(b, 2);
  MZPUSH(ixstor(), l2, 0, 5, " ");
  for (int i = 6; i <= 10; ++i) IQ(l2 + i) = i;
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(vec(), (std::vector<int32_t>{18, 34, 21, kCHNB, 50, 2, 10, 8, 18, 6, 82, 6, 7, 8, 9, 10}));
  QOMAKE(ixcons(), a, ldv());
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(flatten(a), flatten(b));
}

TEST_F(Diff, DoubleDifferingInItsSecondHalf) {
  int32_t fmt = 0;
  MZFORM("DBLE", "-D", fmt);
  MZBOOK(ixcons(), a, a, 1, "DBLE", 0, 0, 4, fmt, 0);
  MZBOOK(ixcons(), b, b, 1, "DBLE", 0, 0, 4, fmt, 0);
  for (int i = 1; i <= 4; ++i) IQ(a + i) = IQ(b + i) = i;
  IQ(b + 4) = 40;
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(vec(), (std::vector<int32_t>{18, 125, 21, fortran::hollerith("DBLE"), 50, 1, 4, 5, 18, 3, 36, 3, 40}));
}

TEST_F(Diff, MissingBankCannotBeCompared) {
  make_structure(a, 1);
  make_structure(b, 1);
  int32_t last = bank(b, 5);
  MZDROP(ixstor(), last, " ");
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 13);
}

TEST_F(Diff, BaseWithoutDataWordsDividesByNothing) {
  MZBOOK(ixcons(), a, a, 1, "EMPT", 0, 0, 0, 2, 0);
  MZBOOK(ixcons(), b, b, 1, "EMPT", 0, 0, 0, 2, 0);
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(vec(), (std::vector<int32_t>{18, 0}));
  int32_t lb = b;
  MZPUSH(ixstor(), lb, 0, 2, " ");
  b = lb;
  QODIFF(ixcons(), a, ixcons(), b, ldv());
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(vec()[1], 100);
}

TEST_F(Diff, DamagedVectorIsRefused) {
  make_structure(a, 1);
  make_structure(b, 1);
  auto before = flatten(a);
  // a run that reaches past the bank
  int32_t bad[] = {18, 5, 21, kCHNA, 50, 3, 4, 4, 18, 4, 2 * 16 + 3, 1, 2};
  int32_t l = ldv();
  MZPUSH(ixstor(), l, 0, 13 - IQ(l - 1), " ");
  for (int i = 0; i < 13; ++i) IQ(ldv() + 1 + i) = bad[i];
  QOMAKE(ixcons(), a, ldv());
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 7);
  EXPECT_EQ(flatten(a), before);
}

struct Store : QoTest {
  int32_t &s = QOTLINK.I(1), &got = QOTLINK.I(2);
  int nkeys(const std::string& dir) {
    std::string d = dir;
    RZCDIR(d, " ");
    return IQUEST(7);
  }
};

TEST_F(Store, EmptyVectorsAndTooManyDifferences) {
  create(31, "CAL");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 100, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, " ");
  keys[1] = 120;
  keys[4] = 130;
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  QOCDIR("//CAL/CV/PED", " ");
  EXPECT_EQ(QOKEYY(2, 2), 1);
  // the second record: a difference vector without data banks
  int32_t serial[1] = {2};
  RZIN(ixcons(), got, 1, serial, 99999, "S");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQ(got - 4), fortran::hollerith("QODV"));
  ASSERT_EQ(IQ(got - 1), 2);
  EXPECT_EQ(IQ(got + 1), 18);
  EXPECT_EQ(IQ(got + 2), 0);
  drop(got);
  QOLOG("ALL", 3);
  out.clear();
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "S");
  // nothing written: the error word says so, the message is information
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 67);
  EXPECT_TRUE(printed("IENUPD: Empty difference vector is not stored")) << out;
  EXPECT_EQ(xtavo_test::lines_of(out).size(), 1u) << out;
  EXPECT_EQ(nkeys("//CAL/CV/PED"), 2);
  // 14 of the 23 data words changed: a full record and a warning
  for (int i = 3; i <= 6; ++i) Q(s + i) = -1.0f;
  for (int k = 0, l = LQ(s - 1); l > 0; l = LQ(l), ++k)
    for (int i = 1; i <= 3; ++i) Q(l + i) = -2.0f;
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_TRUE(printed("IEMAXP")) << out;
  QOCDIR("//CAL/CV/PED", " ");
  EXPECT_EQ(QOKEYY(2, 3), 0);
}

TEST_F(Store, MissingBankGivesAFullRecord) {
  create(32, "CAL");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 100, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, " ");
  int32_t l = LQ(s - 2);
  MZDROP(ixstor(), l, " ");
  keys[1] = 110;
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  QOCDIR("//CAL/CV/PED", " ");
  EXPECT_EQ(QOKEYY(2, 2), 0);
  int32_t req[9] = {3, 115, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/CV/PED", req, "D");
  EXPECT_EQ(flatten(got), flatten(s));
}

TEST_F(Store, PartialRecordsThatDoNotMatchOrAreTooMany) {
  create(33, "CAL");
  QOADR("//CAL/HC/GAIN", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/HC/GAIN", keys, " ");
  int32_t& p = got;
  MZBOOK(ixcons(), p, p, 1, "XXXX", 2, 2, 0, 2, 0);
  int32_t pk[9] = {3, 10, 1, 0, 20, 0, 0, 0, 0};
  QOPUP(ixcons(), p, "//CAL/HC/GAIN", pk, " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 32);
  EXPECT_EQ(nkeys("//CAL/HC/GAIN/P"), 0);
  drop(p);
  // the top bank alone, with the base's identifier and links
  int32_t fmt = 0;
  MZFORM("CALB", "2I -F", fmt);
  MZBOOK(ixcons(), p, p, 1, "CALB", 2, 2, 6, fmt, 0);
  for (int k = 1; k <= 11; ++k) {
    QOPUP(ixcons(), p, "//CAL/HC/GAIN", pk, " ");
    EXPECT_EQ(QOFLAG.I(qoflag::kError), k <= 10 ? 0 : 63) << k;
  }
  EXPECT_EQ(nkeys("//CAL/HC/GAIN/P"), 10);
}

TEST_F(Store, OneLoggingRecordPerOpening) {
  create(34, "CAL", "UI", "ME");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    keys[1] = 1 + k;
    QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  }
  reopen(34, "CAL", "UI", "ME");
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  EXPECT_EQ(nkeys("//CAL/CV/PED/LOGGING"), 2);
  QOCDIR("//CAL/CV/PED", " ");
  const int updid[4] = {1, 1, 1, 2};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(QOKEYY(9, k), updid[k - 1]) << k;
  int ld = QOFDIR(QOFTOP("CAL"));
  std::string a, c;
  int ts = 0;
  QOGETL(ld, 1, a, c, ts);
  EXPECT_EQ(a, "ME");
  EXPECT_EQ(c, "FIRST COMMENT       ");
}

TEST_F(Store, PeriodsFromTheKeyVectorAndTheLevelOneVector) {
  create(35, "CAL");
  QOADR("//CAL/CV/PED", " ");
  // the level-1 information vector: runs 1/1 to 50/7 of experiment 3
  RZCDIR(std::string("//CAL/CV"), " ");
  int32_t info[10] = {3, 1, 1, 3, 50, 7, 0, 0, 0, 0}, k1[2] = {1, 0};
  int cycle = 0;
  RZVOUT(info, 10, k1, cycle, "I");
  make_structure(s, 1);
  struct Case {
    int32_t keys[9];
    const char* opt;
    int32_t runs, sruns, rune, srune, stamp, emptr;
  } cases[] = {
      {{3, 10, 4, 0, 60, 0, 0, 0, 0}, "NE", 3000010, 4, 3000050, 7, 0, 0},
      {{3, 10, 4, 0, 0, 0, 0, 0, 0}, "N", 3000010, 4, 3999999, 2147483647, 0, 0},
      {{3, 10, 4, 4, 20, 0, 0, 0, 0}, "NI", 3000010, 4, 4000020, 2147483647, 0, 0},
      {{3, 10, 4, 0, 20, 0, 0, 0, 0}, "NI", 3000010, 4, 0, 0, 0, 0},
      {{3, 10, 4, 0, 20, 5, 0, 256, 9}, "NTX", 3000010, 4, 3000020, 5, 256, 9},
  };
  int k = 0;
  for (const Case& c : cases) {
    ++k;
    QOPUT(ixcons(), s, "//CAL/CV/PED", c.keys, c.opt);
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << k;
    QOCDIR("//CAL/CV/PED", " ");
    EXPECT_EQ(QOKEYY(3, k), c.runs) << k;
    EXPECT_EQ(QOKEYY(4, k), c.sruns) << k;
    EXPECT_EQ(QOKEYY(5, k), c.rune) << k;
    EXPECT_EQ(QOKEYY(6, k), c.srune) << k;
    if (c.stamp) {
      EXPECT_EQ(QOKEYY(1, k), c.stamp);
    }
    EXPECT_EQ(QOKEYY(10, k), c.emptr) << k;
    EXPECT_EQ(QOKEYY(8, k), k);
    // read back at the record's start: the newest record valid there
    int32_t req[9] = {3, 10, 4, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), got, 1, "//CAL/CV/PED", req, "DN");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << k;
    EXPECT_EQ(flatten(got), flatten(s)) << k;
    IQ(s + 1) = 1000 + k;  // the next record differs
  }
}

TEST_F(Store, WithdrawnRecordIsNeverReturned) {
  create(36, "CAL");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  auto first = flatten(s);
  // a newer record, withdrawn (status bit 3), written as another program would
  make_structure(got, 2);
  RZCDIR(std::string("//CAL/CV/PED"), " ");
  int32_t k2[11] = {0, 0, 3000001, 1, 3999999, 2147483647, 0, 2, -1, 0, 4};
  int cycle = 0;
  RZOUT(ixcons(), got, k2, cycle, " ");
  ASSERT_EQ(IQUEST(1), 0);
  drop(got);
  // and a newer one flagged M (status bit 4): found only with option M
  make_structure(got, 3);
  k2[10] = 8;
  k2[7] = 3;
  RZOUT(ixcons(), got, k2, cycle, " ");
  ASSERT_EQ(IQUEST(1), 0);
  drop(got);
  int32_t req[9] = {3, 5, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/CV/PED", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(flatten(got), first);
  QOCDIR("//CAL/CV/PED", " ");
  struct Case {
    const char* opt;
    int iseq, found;
  } cases[] = {{" ", 0, 1}, {"M", 0, 3}, {"MI", 2, 1}, {"I", 0, 0}};
  for (const Case& c : cases) {
    QOFNDB(3000005, 1, c.iseq, c.opt);
    EXPECT_EQ(QOKEYC.I(2), c.found) << c.opt;
    EXPECT_EQ(QOFLAG.I(qoflag::kError), c.found ? 0 : 6) << c.opt;
  }
}

TEST_F(Store, LevelOneVectorMissing) {
  create(38, "CAL");
  QOADR("//CAL/MU/X", " ");
  make_structure(s, 1);
  QOLOG("ALL", 2);
  int32_t keys[9] = {3, 10, 4, 0, 60, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/MU/X", keys, "NE");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_TRUE(printed("IEEXVR")) << out;
  QOCDIR("//CAL/MU/X", " ");
  EXPECT_EQ(QOKEYY(5, 1), 3000060);
}

TEST_F(Store, SharedFilesTakeAndReleaseTheAuthorsLock) {
  create(37, "CAL", "SU", "WRITER");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  auto lock_here = [](const char* who) {
    RZCDIR(std::string("//CAL/CV/PED"), " ");
    RZLOCK(who);
    return IQUEST(1);
  };
  auto free_here = [](const char* who) {
    RZCDIR(std::string("//CAL/CV/PED"), " ");
    RZFREE(who);
    return IQUEST(1);
  };
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(free_here("WRITER"), 1) << "released after the write";
  // a stale lock of the same name is released and taken again
  ASSERT_EQ(lock_here("WRITER"), 0);
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(free_here("WRITER"), 1);
  // another writer's lock: no write
  ASSERT_EQ(lock_here("OTHER"), 0);
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 29);
  EXPECT_EQ(free_here("OTHER"), 0);
  EXPECT_EQ(nkeys("//CAL/CV/PED"), 2);
  // a failing write releases the lock too
  int32_t bad[9] = {3, 100, 1, 0, 99, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/PED", bad, "N");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 27);
  EXPECT_EQ(lock_here("OTHER"), 0);
  EXPECT_EQ(free_here("OTHER"), 0);
}

}  // namespace
