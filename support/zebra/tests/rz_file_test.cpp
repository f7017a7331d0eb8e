// RZ files: layout of a new file, keyed vectors with cycles, the directory
// tree across close and reopen, locks, purging and damaged directories.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "zebra/fzphys.hpp"
#include "zebra/rz.hpp"
#include "testing/clock.hpp"
#include "testing/rz.hpp"
#include "testing/scratch.hpp"

namespace {

struct RzTest : ::testing::Test {
  xtavo_test::ScratchDir dir;
  std::string path;
  void SetUp() override {
    zebra::rz::reset();
    path = dir.path("t.rz");
  }
  void TearDown() override {
    RZCLOS(" ", "A");
    zebra::rz::reset();
  }
  void make(int lrec, int nrec, std::string_view opt = "X") {
    ASSERT_TRUE(xtavo_test::make_rz_file(31, path, lrec, "TOP", "I", {"ID"}, nrec, opt));
  }
  void reopen(std::string_view opt = "U") { ASSERT_TRUE(xtavo_test::open_rz_file(31, path, "TOP", opt)); }
  // Word k (1-based) of record r of the file, read big-endian.
  std::vector<int32_t> record(int r, int lrec) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b(static_cast<std::size_t>(lrec) * 4);
    in.seekg(static_cast<long>(r - 1) * lrec * 4);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<long>(b.size()));
    std::vector<int32_t> w(lrec + 1);
    zebra::fz::from_big_endian(b.data(), &w[1], lrec);
    return w;
  }
};

}  // namespace

TEST(RzPacking, NamesDatesAndCodes) {
  using zebra::rz::pack4;
  EXPECT_EQ(pack4("TOP "), 66516);
  EXPECT_EQ(pack4("    "), 45);
  EXPECT_EQ(pack4("ID  "), 265);
  EXPECT_EQ(pack4("id"), 265);  // lower case folds
  EXPECT_EQ(zebra::rz::unpack4(pack4("A1+?")), "A1+?");
  EXPECT_EQ(zebra::rz::unpack4(pack4("~x")), "?X  ");
  int ymd, hm;
  zebra::rz::unpack_date(zebra::rz::pack_date(950731, 2359), ymd, hm);
  EXPECT_EQ(ymd, 950731);
  EXPECT_EQ(hm, 2359);
  zebra::rz::unpack_date(zebra::rz::pack_date(100101, 1), ymd, hm);
  EXPECT_EQ(ymd, 100101);
  EXPECT_EQ(hm, 1);
}

// Dates of 2016 to 2040 in the directory header and the cycle block, on
// the file and as RZCDIR and RZIN give them back after reopening. A cycle
// block keeps the number of 2^24 minutes in bits 6-8, under the vector
// type (3, real).
TEST_F(RzTest, DatesAcrossTheEndOfThe24BitMinutes) {
  struct Case {
    int date, time;
  } cases[] = {{20160615, 930}, {20170325, 2015}, {20170325, 2016}, {20170901, 1200},
               {20261227, 2335}, {20400101, 5}};
  xtavo_test::FrozenClock clock(19860101, 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const int32_t word = xtavo_test::date_word_of(c.date, c.time);
    const auto era = static_cast<uint32_t>(word) & 0xFFu;
    const auto cycle = static_cast<int32_t>((static_cast<uint32_t>(word) & ~0xFFu) | era << 5 | 3);
    clock.set(c.date, c.time);
    path = dir.path("d" + std::to_string(++n) + ".rz");
    make(1024, 100);
    float v[3] = {1, 2, 3};
    int key = 1, icy = 0;
    RZVOUT(v, 3, &key, icy, " ");
    RZSAVE();
    auto w = record(2, 1024);
    EXPECT_EQ(w[10], word);
    EXPECT_EQ(w[11], word);
    EXPECT_EQ(w[1022], cycle);
    RZCLOS(" ", "A");
    clock.set(19990101, 0);  // reading changes no date
    reopen(" ");
    RZCDIR(std::string("//TOP"), " ");
    EXPECT_EQ(IQUEST(14), c.date % 1000000);
    EXPECT_EQ(IQUEST(15), c.time);
    EXPECT_EQ(IQUEST(16), c.date % 1000000);
    EXPECT_EQ(IQUEST(17), c.time);
    int nr = 0;
    RZVIN(v, 3, nr, &key, 1, " ");
    EXPECT_EQ(IQUEST(14), word);
    RZCLOS(" ", "A");
  }
}

// The documented empty file, then one vector of 10 reals, written in a
// year of the library's 24-bit dates: bits 1-8 of the date words are clear.
TEST_F(RzTest, NewFileLayoutAndFirstVector) {
  xtavo_test::FrozenClock clock(20160615, 930);
  make(1024, 100);
  RZSAVE();
  auto w = record(2, 1024);
  std::vector<std::pair<int, int32_t>> want = {
      {1, 66516}, {2, 45}, {3, 45}, {4, 45}, {5, 0}, {6, 0}, {7, 0x20202020}, {8, 0x20202020},
      {9, 0x803}, {12, 100}, {13, 1}, {14, 1024}, {15, 0}, {16, 0}, {19, 0}, {20, 2},
      {21, 0}, {22, 979}, {23, 0}, {24, 36}, {25, 38}, {26, 45}, {27, 45}, {28, 45},
      {29, 1025}, {30, 1024}, {31, 0}, {32, 1}, {33, 2}, {34, 265}, {35, 45}, {36, 1},
      {37, 2}, {38, 4}, {39, 1024}, {41, 2}, {42, 0}, {45, 0}};
  for (auto [k, v] : want) EXPECT_EQ(w[k], v) << "word " << k;
  EXPECT_EQ(w[10] & 0xFF, 0);
  EXPECT_EQ(record(1, 1024)[1], 0);

  float v[10];
  for (int i = 0; i < 10; ++i) v[i] = 0.5f * i;
  int key = 7, icy = 0;
  RZVOUT(v, 10, &key, icy, " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(icy, 1);
  RZSAVE();
  w = record(2, 1024);
  EXPECT_EQ(w[45], 1021);
  EXPECT_EQ(w[46], 7);
  EXPECT_EQ(w[28], 47);
  EXPECT_EQ(w[22], 973);
  EXPECT_EQ(w[13], 2);
  EXPECT_EQ(w[19], 3);
  EXPECT_EQ(w[20], 11);
  EXPECT_EQ(w[41], 6);  // records 2 and 3
  EXPECT_EQ(w[1021], 0);
  EXPECT_EQ(w[1022] & 0xFF, 3);
  EXPECT_EQ(w[1023], (3 << 16) | 1);
  EXPECT_EQ(w[1024], (1 << 20) | 10);
  auto r3 = record(3, 1024);
  float x;
  std::memcpy(&x, &r3[4], 4);
  EXPECT_EQ(x, 1.5f);
}

// Keys, cycles and subdirectories survive closing and reopening; objects
// span records; cycle selection follows the library.
TEST_F(RzTest, TreeOfKeysAndCyclesReadBackAfterReopen) {
  make(128, 200);
  RZMDIR("CALIB", 2, "IH", {"RUN", "DET"});
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("CALIB", " ");
  ASSERT_EQ(IQUEST(1), 0);
  RZMDIR("Sub", 1, "I", {"N"});
  std::vector<int32_t> big(300);
  for (int i = 0; i < 300; ++i) big[i] = i * 7;
  for (int run = 1; run <= 3; ++run) {
    int32_t k[2] = {run, fortran::hollerith("JET ")};
    for (int c = 1; c <= run; ++c) {
      big[0] = 1000 * run + c;
      int icy = 0;
      RZVOUT(big.data(), 300, k, icy, "I");
      ASSERT_EQ(IQUEST(1), 0);
      EXPECT_EQ(icy, c);
    }
  }
  int32_t hk[2] = {9, fortran::hollerith("MU  ")};
  int icy = 0;
  int32_t text[3] = {fortran::hollerith("ABCD"), fortran::hollerith("efgh"), fortran::hollerith("1234")};
  RZVOUT(text, 3, hk, icy, "H");
  RZEND("TOP");
  fortran::uclose(31);

  reopen(" ");
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("//TOP/CALIB", " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(7), 4);  // keys
  EXPECT_EQ(IQUEST(9), 1);  // subdirectories
  int hdir = IQUEST(11);
  EXPECT_EQ(zebra::rz::subdirectories(hdir).at(0), "SUB             ");
  std::vector<int32_t> kw;
  ASSERT_TRUE(zebra::rz::key(hdir, 2, kw));
  EXPECT_EQ(kw[0], 2);
  EXPECT_EQ(kw[1], fortran::hollerith("JET "));
  EXPECT_EQ(zebra::rz::cycle_words(hdir, 3), 300);
  int32_t keys[10];
  int nk = 0;
  RZKEYS(2, 5, keys, nk);
  EXPECT_EQ(nk, 4);
  EXPECT_EQ(keys[6], 9);
  EXPECT_EQ(keys[7], fortran::hollerith("MU  "));

  struct Case { int icycle; int first; int status; };
  for (Case c : {Case{99999, 3003, 0}, Case{0, 3001, 0}, Case{2, 3002, 0}, Case{-7, 3001, 0}}) {
    int32_t k[2] = {3, fortran::hollerith("jet ")};
    std::vector<int32_t> got(300);
    int n = 0;
    RZVIN(got.data(), 300, n, k, c.icycle, " ");
    ASSERT_EQ(IQUEST(1), c.status) << c.icycle;
    EXPECT_EQ(n, 300);
    EXPECT_EQ(got[0], c.first) << c.icycle;
    EXPECT_EQ(got[299], 299 * 7);
  }
  {
    int32_t k[2] = {1, fortran::hollerith("JET ")};
    int32_t got[300];
    int n = 0;
    RZVIN(got, 300, n, k, 2, " ");  // above the highest: the highest
    EXPECT_EQ(IQUEST(1), 0);
    EXPECT_EQ(got[0], 1001);
    k[0] = 4;
    RZVIN(got, 300, n, k, 1, " ");
    EXPECT_EQ(IQUEST(1), 1);
    int32_t h[3];
    RZVIN(h, 3, n, hk, 1, " ");
    EXPECT_EQ(IQUEST(1), 0);
    EXPECT_EQ(IQUEST(13), 5);
    EXPECT_EQ(h[1], fortran::hollerith("efgh"));
    int32_t part[2];
    int32_t s4 = 4;
    RZVIN(part, 2, n, &s4, 1, "S");  // by serial number, truncated
    EXPECT_EQ(IQUEST(1), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(IQUEST(11), 3);
    EXPECT_EQ(part[0], fortran::hollerith("ABCD"));
  }
  RZCDIR("\\", " ");
  std::string p;
  RZCDIR(p, "R");
  EXPECT_EQ(p, "//TOP");
  RZCDIR("NOPE", " ");
  EXPECT_EQ(IQUEST(1), 2);
}

TEST_F(RzTest, PurgeAndDeleteFreeTheirRecords) {
  make(64, 100);
  std::vector<int32_t> v(100, 1);
  int key = 1, icy;
  for (int c = 0; c < 5; ++c) RZVOUT(v.data(), 100, &key, icy, "I");
  key = 2;
  RZVOUT(v.data(), 10, &key, icy, "I");
  RZCDIR(std::string_view(""), " ");
  int used = IQUEST(18);
  RZPURG(2);
  EXPECT_EQ(IQUEST(11), 3);
  EXPECT_EQ(IQUEST(12), 300);
  int freed = IQUEST(13);
  EXPECT_GT(freed, 0);
  RZCDIR(std::string_view(""), " ");
  EXPECT_EQ(IQUEST(18), used - freed);
  int hdir = IQUEST(11);
  std::vector<int> cyc;
  zebra::rz::cycles(hdir, 1, cyc);
  EXPECT_EQ(cyc, (std::vector<int>{4, 5}));
  key = 1;
  RZDELK(&key, 0, " ");  // lowest
  zebra::rz::cycles(hdir, 1, cyc);
  EXPECT_EQ(cyc, (std::vector<int>{5}));
  RZDELK(&key, 0, "C");
  EXPECT_EQ(zebra::rz::nkeys(hdir), 1);
  key = 3;
  RZDELK(&key, 1, " ");
  EXPECT_EQ(IQUEST(1), 1);
  // freed records are reused
  key = 4;
  for (int c = 0; c < 40; ++c) RZVOUT(v.data(), 100, &key, icy, "I");
  EXPECT_EQ(IQUEST(1), 0);
  RZEND("TOP");
  fortran::uclose(31);
  reopen(" ");
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("//TOP", " ");
  EXPECT_EQ(IQUEST(7), 2);
}

TEST_F(RzTest, QuotaAndFullFile) {
  make(64, 20);
  std::vector<int32_t> v(64 * 30, 3);
  int key = 1, icy = 0;
  RZVOUT(v.data(), static_cast<int>(v.size()), &key, icy, "I");
  EXPECT_NE(IQUEST(1), 0);
  RZVOUT(v.data(), 64 * 10, &key, icy, "I");
  EXPECT_EQ(IQUEST(1), 0);
}

TEST_F(RzTest, LocksOnDirectoriesAndTheFile) {
  make(256, 50);
  RZMDIR("A", 1, "I", {"K"});
  RZEND("TOP");
  fortran::uclose(31);
  reopen("U");
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("A", " ");
  RZLOCK("ME");
  EXPECT_EQ(IQUEST(1), 2);  // the file lock on the top covers A
  RZCDIR("//TOP", " ");
  RZFREE("RZFILE");
  EXPECT_EQ(IQUEST(1), 0);
  RZCDIR("A", " ");
  RZLOCK("ME");
  EXPECT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(10), 1);
  RZLOCK("YOU");
  EXPECT_EQ(IQUEST(1), 2);
  RZFREE("YOU");
  EXPECT_EQ(IQUEST(1), 1);
  RZFREE("ME");
  EXPECT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(10), 0);
  // a stale file lock left by a job that did not end
  RZCDIR("//TOP", " ");
  RZLOCK("RZFILE");
  fortran::uflush(31);
  zebra::rz::reset();
  fortran::uclose(31);
  reopen("U");
  EXPECT_EQ(IQUEST(1), 4);
  RZFREE("RZFILE");
  EXPECT_EQ(IQUEST(1), 0);
  RZLOCK("RZFILE");
  EXPECT_EQ(IQUEST(1), 0);
  RZEND("TOP");  // releases the lock taken again
  fortran::uclose(31);
  reopen("U");
  EXPECT_EQ(IQUEST(1), 0);
}

// A lock record whose count and end word are damaged: the locks go after
// the entries that parse, and the file stays attachable.
TEST_F(RzTest, DamagedLockRecordKeepsTheLocksSound) {
  make(128, 20);
  RZEND("TOP");
  fortran::uclose(31);
  for (int32_t bad : {-5, 1000000, 2}) {
    {
      std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
      uint8_t b[8];
      zebra::fz::to_big_endian(std::array<int32_t, 2>{7, bad}.data(), b, 2);
      io.write(reinterpret_cast<const char*>(b), 8);
    }
    reopen("U");
    ASSERT_EQ(IQUEST(1), 0) << bad;
    RZLOCK("ME");
    EXPECT_EQ(IQUEST(1), 2);  // the file lock covers the top
    RZFREE("RZFILE");
    EXPECT_EQ(IQUEST(1), 0) << bad;
    EXPECT_EQ(IQUEST(10), 0);
    RZLOCK("ME");
    EXPECT_EQ(IQUEST(1), 0);
    EXPECT_EQ(IQUEST(10), 1);
    fortran::uflush(31);
    std::vector<int32_t> w = record(1, 128);
    EXPECT_EQ(w[1], 1);
    EXPECT_EQ(w[2], 10);
    RZFREE("ME");
    EXPECT_EQ(IQUEST(1), 0);
    RZEND("TOP");
    fortran::uclose(31);
  }
}

TEST_F(RzTest, ReadOnlyFileRefusesWrites) {
  make(128, 20);
  RZEND("TOP");
  fortran::uclose(31);
  reopen(" ");
  int key = 1, icy = 0;
  int32_t v = 5;
  RZVOUT(&v, 1, &key, icy, "I");
  EXPECT_EQ(IQUEST(1), 3);
  RZMDIR("X", 1, "I", {"K"});
  EXPECT_EQ(IQUEST(1), 3);
}

// Damaged directories are refused with a message, never followed.
TEST_F(RzTest, DamagedDirectoriesAreRefused) {
  make(128, 30);
  RZMDIR("A", 1, "I", {"K"});
  int key = 1, icy = 0;
  int32_t v[5] = {1, 2, 3, 4, 5};
  RZVOUT(v, 5, &key, icy, "I");
  RZEND("TOP");
  fortran::uclose(31);
  std::vector<uint8_t> good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Spoil { const char* what; int rec, word; int32_t value; };
  // LREC 128, one key word: subdirectory entry at 42-48, key at 49-50,
  // the cycle block at 125-128
  for (Spoil s : {Spoil{"subdirectory record", 2, 47, 999 | (1 << 18)},
                  Spoil{"cycle pointer", 2, 49, 5000},
                  Spoil{"first record of an object", 2, 127, (900 << 16) | 1},
                  Spoil{"record list", 2, 37, 7},
                  Spoil{"keys pointer", 2, 27, 3}}) {
    std::vector<uint8_t> bad = good;
    std::size_t at = (static_cast<std::size_t>(s.rec - 1) * 128 + s.word - 1) * 4;
    uint32_t be = zebra::fz::bswap32(static_cast<uint32_t>(s.value));
    std::memcpy(&bad[at], &be, 4);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bad.data()), static_cast<long>(bad.size()));
    }
    std::string msg;
    fortran::ucapture(6, &msg);
    reopen(" ");
    fortran::ucapture(6, nullptr);
    EXPECT_EQ(IQUEST(1), 1) << s.what;
    EXPECT_NE(msg.find("damaged"), std::string::npos) << s.what << ": " << msg;
    fortran::uclose(31);
    zebra::rz::reset();
  }
}

// The new format: 7-word cycle blocks carrying the first key word.
TEST_F(RzTest, NewFormatFileWithCycles) {
  make(128, 100, "XN");
  int32_t v[200];
  for (int i = 0; i < 200; ++i) v[i] = i;
  int icy = 0;
  for (int key = 1; key <= 3; ++key)
    for (int c = 0; c < key; ++c) RZVOUT(v, 150, &key, icy, "I");
  RZSAVE();
  auto w = record(2, 128);
  EXPECT_EQ(w[16], 1);
  EXPECT_EQ(w[29], 128 - 7 * 6 + 1);  // six cycle blocks
  EXPECT_EQ(w[128], 1);               // KEY(1) of the oldest cycle
  RZEND("TOP");
  fortran::uclose(31);
  reopen(" ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(13), 1);
  int key = 3, n = 0;
  int32_t got[200];
  RZVIN(got, 200, n, &key, 2, " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(n, 150);
  EXPECT_EQ(got[149], 149);
  EXPECT_EQ(IQUEST(6), 2);
}

// A directory with more keys and cycles than one record holds grows by
// whole records, in the top directory and in a subdirectory.
TEST_F(RzTest, DirectoriesGrowByRecords) {
  make(64, 400);
  RZMDIR("S", 1, "I", {"K"});
  for (const char* where : {"//TOP", "//TOP/S"}) {
    RZCDIR(where, " ");
    for (int key = 1; key <= 60; ++key) {
      int icy = 0;
      int32_t v[3] = {key, key * 2, key * 3};
      RZVOUT(v, 3, &key, icy, "I");
      ASSERT_EQ(IQUEST(1), 0);
      if (key % 3 == 0) RZVOUT(v, 2, &key, icy, "I");
    }
  }
  RZEND("TOP");
  fortran::uclose(31);
  reopen(" ");
  ASSERT_EQ(IQUEST(1), 0);
  for (const char* where : {"//TOP", "//TOP/S"}) {
    RZCDIR(where, " ");
    ASSERT_EQ(IQUEST(1), 0) << where;
    EXPECT_EQ(IQUEST(7), 60);
    EXPECT_GT(IQUEST(21), 1);  // more than one directory record
    for (int key : {1, 30, 60}) {
      int32_t got[3] = {0, 0, 0};
      int n = 0;
      RZVIN(got, 3, n, &key, 1, " ");
      ASSERT_EQ(IQUEST(1), 0);
      EXPECT_EQ(got[2], key * 3);
      RZVIN(got, 3, n, &key, 99, " ");
      EXPECT_EQ(n, key % 3 == 0 ? 2 : 3);
    }
  }
}

// A file whose free-record map or output record disagrees with what its
// directories use: an update must neither overwrite a directory nor an
// object it held. Wrong marks and a doubtful output record are mended; a
// record that two owners claim makes the file refuse the update.
TEST_F(RzTest, UpdateTrustsOnlyTheRecordsActuallyUsed) {
  make(64, 200);
  RZMDIR("A", 1, "I", {"K"});
  std::vector<int32_t> big(150), small = {7, 8, 9, 10, 11};
  for (int i = 0; i < 150; ++i) big[i] = 1000 + i;
  int key = 1, icy = 0;
  RZVOUT(big.data(), 150, &key, icy, "I");
  key = 2;
  RZVOUT(small.data(), 5, &key, icy, "I");
  RZCDIR("//TOP/A", " ");
  key = 3;
  RZVOUT(small.data(), 4, &key, icy, "I");
  RZEND("TOP");
  fortran::uclose(31);
  std::vector<uint8_t> good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto top = record(2, 64);
  const int lb = top[25], ls = top[26], lk = top[27];
  const int subrec = top[ls + 5] & 0x3FFFF;
  const int newest = top[lk + 2];  // cycle block of key 2 (5 words in the output record)
  const int recs[2] = {2, top[top[24] + 2]};  // the top directory's two records
  // word (1-based) of the top directory set to value
  auto spoiled = [&](std::vector<std::pair<int, int32_t>> words) {
    std::vector<uint8_t> bad = good;
    for (auto [word, value] : words) {
      uint32_t be = zebra::fz::bswap32(static_cast<uint32_t>(value));
      std::size_t at = static_cast<std::size_t>(recs[(word - 1) / 64] - 1) * 64 + (word - 1) % 64;
      std::memcpy(&bad[at * 4], &be, 4);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bad.data()), static_cast<long>(bad.size()));
  };
  auto holds_all = [&](int nnew) {
    int got[200], n = 0, k = 1;
    RZCDIR("//TOP", " ");
    RZVIN(got, 200, n, &k, 1, " ");
    EXPECT_TRUE(IQUEST(1) == 0 && n == 150 && got[0] == 1000 && got[149] == 1149);
    k = 2;
    RZVIN(got, 200, n, &k, 1, " ");
    EXPECT_TRUE(IQUEST(1) == 0 && n == 5 && got[0] == 7 && got[4] == 11);
    for (k = 10; k < 10 + nnew; ++k) {
      RZVIN(got, 200, n, &k, 1, " ");
      EXPECT_TRUE(IQUEST(1) == 0 && n == 60 && got[59] == k) << k;
    }
    RZCDIR("//TOP/A", " ");
    ASSERT_EQ(IQUEST(1), 0);
    k = 3;
    RZVIN(got, 200, n, &k, 1, " ");
    EXPECT_TRUE(IQUEST(1) == 0 && n == 4 && got[3] == 10);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, int32_t>> words;
    bool repaired;  // the map lost marks
  };
  for (const Case& c : {Case{"map marks only the top record", {{lb + 3, 2}, {lb + 4, 0}}, true},
                        Case{"appending word before the last object", {{20, 2}}, false},
                        Case{"output record is a directory's", {{19, subrec}, {20, 1}}, false}}) {
    SCOPED_TRACE(c.what);
    spoiled(c.words);
    std::string msg;
    fortran::ucapture(6, &msg);
    reopen("U");
    fortran::ucapture(6, nullptr);
    ASSERT_EQ(IQUEST(1), 0) << msg;
    EXPECT_EQ(msg.find("repaired") != std::string::npos, c.repaired) << msg;
    RZCDIR("//TOP", " ");
    for (int k = 10; k < 16; ++k) {
      std::vector<int32_t> v(60, k);
      RZVOUT(v.data(), 60, &k, icy, "I");
      ASSERT_EQ(IQUEST(1), 0);
    }
    RZMDIR("B", 1, "I", {"K"});
    ASSERT_EQ(IQUEST(1), 0);
    RZEND("TOP");
    fortran::uclose(31);
    zebra::rz::reset();
    reopen(" ");
    ASSERT_EQ(IQUEST(1), 0);
    holds_all(6);
    RZEND("TOP");
    fortran::uclose(31);
    zebra::rz::reset();
  }
  // key 2's object placed in the subdirectory's record: read-only still,
  // an update would overwrite one with the other
  spoiled({{newest + 2, (subrec << 16) | 1}});
  std::string msg;
  fortran::ucapture(6, &msg);
  reopen("U");
  fortran::ucapture(6, nullptr);
  EXPECT_EQ(IQUEST(1), 1);
  EXPECT_NE(msg.find("cannot be updated: record " + std::to_string(subrec) + " used twice"),
            std::string::npos)
      << msg;
  fortran::uclose(31);
  zebra::rz::reset();
  reopen(" ");
  EXPECT_EQ(IQUEST(1), 0);
}
