// Physical and logical records of the exchange file format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "fortran/units.hpp"
#include "testing/scratch.hpp"
#include "zebra/fzphys.hpp"
#include "zebra/tests/fz_records.hpp"

using namespace zebra::fz;

namespace {

std::vector<int32_t> words_of(const std::vector<uint8_t>& b) {
  std::vector<int32_t> w(b.size() / 4);
  from_big_endian(b.data(), w.data(), static_cast<int>(w.size()));
  return w;
}

void stamp(std::vector<int32_t>& w, int at, int32_t w5, int32_t cnt, int32_t tolr, int32_t nfast) {
  int32_t h[8] = {kStamp1, kStamp2, kStamp3, kStamp4, w5, cnt, tolr, nfast};
  std::memcpy(&w[at], h, sizeof h);
}

}  // namespace

TEST(FzPhys, BigEndianWordsOnFile) {
  int32_t in[2] = {0x0123CDEF, -1};
  uint8_t b[8];
  to_big_endian(in, b, 2);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[1], 0x23);
  EXPECT_EQ(b[2], 0xCD);
  EXPECT_EQ(b[3], 0xEF);
  int32_t back[2];
  from_big_endian(b, back, 2);
  EXPECT_EQ(back[0], in[0]);
  EXPECT_EQ(back[1], -1);
}

// Padding records, a run mark in the steering word and the counter.
TEST(FzPhys, WriterBlocksMatchTheDocumentedLayout) {
  std::vector<uint8_t> file;
  auto m = memory_medium(&file);
  BlockWriter w(m.get(), 900, false, false);
  int a1, a2;
  w.begin(3, kLrEvent, a1, a2);
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 8);
  int32_t d[3] = {7, 8, 9};
  w.put(d, 3);
  w.end();
  w.flush();
  w.begin(1, kLrRun, a1, a2);
  w.put(0);
  w.end();
  w.flush();
  ASSERT_EQ(file.size(), 2u * 900 * 4);

  std::vector<int32_t> want(1800, 0);
  stamp(want, 0, 900, 0, 8, 0);
  want[8] = 3; want[9] = 2; want[10] = 7; want[11] = 8; want[12] = 9;
  want[13] = 900 - 13 - 1; want[14] = 5;
  stamp(want, 900, 900, 1, 8, 0);
  want[908] = 1; want[909] = 1; want[910] = 0;
  want[911] = 900 - 11 - 1; want[912] = 5;
  auto got = words_of(file);
  // the writer does not know about run marks by itself; the FZ layer sets them
  EXPECT_EQ(got, want);
}

// A long record runs through fast blocks and a continuation steering block.
TEST(FzPhys, LongRecordsSpanFastBlocksAndReadBack) {
  const int nw = 90;
  std::vector<uint8_t> file;
  auto m = memory_medium(&file);
  BlockWriter w(m.get(), nw, false, false);
  std::vector<int> lens = {10, 80, 81, 82, 170, 400, 1, 3, 260};
  int v = 0;
  for (int len : lens) {
    int a1, a2;
    w.begin(len, kLrEvent, a1, a2);
    for (int i = 0; i < len; ++i) w.put(v++);
    w.end();
  }
  w.flush();
  ASSERT_EQ(file.size() % (nw * 4), 0u);

  auto rm = memory_medium(&file);
  BlockReader r(rm.get(), nw);
  v = 0;
  for (int len : lens) {
    int n, t;
    ASSERT_EQ(r.next(n, t), 0) << "record of " << len;
    ASSERT_EQ(n, len);
    EXPECT_EQ(t, kLrEvent);
    std::vector<int32_t> got(len);
    ASSERT_EQ(r.get(got.data(), len), 0);
    for (int i = 0; i < len; ++i) ASSERT_EQ(got[i], v++);
  }
  int n, t;
  EXPECT_EQ(r.next(n, t), -1);
}

// Fast-block count: the worked case of an event server record.
TEST(FzPhys, FastBlockCountDropsANearlyEmptyLastBlock) {
  const int nw = 8100;
  std::vector<uint8_t> file;
  auto m = memory_medium(&file);
  BlockWriter w(m.get(), nw, false, false);
  int a1, a2;
  w.begin(50, kLrEvent, a1, a2);
  w.put(std::vector<int32_t>(50, 1).data(), 50);
  w.end();
  // starts at offset 60: H = 60 + 19990 - 8098 = 11952 -> one fast block
  w.begin(19990, kLrEvent, a1, a2);
  EXPECT_EQ(a2, 60);
  std::vector<int32_t> big(19990, 3);
  w.put(big.data(), 19990);
  w.end();
  w.flush();
  auto got = words_of(file);
  ASSERT_GE(got.size(), 3u * nw);
  EXPECT_EQ(got[7], 1);               // one fast block follows
  EXPECT_EQ(got[2 * nw + 0], kStamp1);  // then a steering block
  EXPECT_EQ(got[2 * nw + 6], 8 + (19990 + 60 + 2 - 2 * nw));
}

struct BadBlock {
  const char* what;
  int word;        // 0-based word of block 1 to spoil
  int32_t value;
  int error;
};

class FzPhysBad : public ::testing::TestWithParam<BadBlock> {};

// Damaged steering blocks are refused with their error number, and the
// reader finds the next good block.
TEST_P(FzPhysBad, RefusedThenResynchronised) {
  const BadBlock& c = GetParam();
  const int nw = 60;
  std::vector<uint8_t> file;
  {
    auto m = memory_medium(&file);
    BlockWriter w(m.get(), nw, true, false);
    for (int k = 0; k < 3; ++k) {
      int a1, a2;
      w.begin(5, kLrEvent, a1, a2);
      for (int i = 0; i < 5; ++i) w.put(100 * k + i);
      w.end();
    }
    w.flush();
  }
  ASSERT_EQ(file.size(), 3u * nw * 4);
  auto words = words_of(file);
  words[c.word] = c.value;
  to_big_endian(words.data(), file.data(), static_cast<int>(words.size()));
  auto m = memory_medium(&file);
  BlockReader r(m.get(), nw);
  int n, t;
  EXPECT_EQ(r.next(n, t), c.error) << c.what;
  ASSERT_EQ(r.resync(), 0);
  ASSERT_EQ(r.next(n, t), 0);
  int32_t x;
  ASSERT_EQ(r.get(x), 0);
  EXPECT_EQ(x, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FzPhysBad,
    ::testing::Values(BadBlock{"stamp", 1, 0x12345678, kErrStamp},
                      BadBlock{"length", 4, 61, kErrBlockLen},
                      BadBlock{"mode", 4, 0x60000000 | 60, kErrMode},
                      BadBlock{"emergency", 4, static_cast<int32_t>(0x80000000u) | 60, kErrEmergency},
                      BadBlock{"offset", 6, 61, kErrTolr},
                      BadBlock{"nfast", 7, -2, kErrNfast},
                      BadBlock{"record type", 9, 77, kErrLrType},
                      BadBlock{"record length", 8, -5, kErrLrLen}));

TEST(FzPhys, CounterBreakAndTruncation) {
  const int nw = 60;
  std::vector<uint8_t> file;
  {
    auto m = memory_medium(&file);
    BlockWriter w(m.get(), nw, true, false);
    for (int k = 0; k < 4; ++k) {
      int a1, a2;
      w.begin(5, kLrEvent, a1, a2);
      for (int i = 0; i < 5; ++i) w.put(i);
      w.end();
    }
    w.flush();
  }
  auto words = words_of(file);
  EXPECT_EQ(words[nw + 5], 1);
  EXPECT_EQ(words[2 * nw + 5], 2);
  words[2 * nw + 5] = 7;  // counter jumps
  to_big_endian(words.data(), file.data(), static_cast<int>(words.size()));
  file.resize(file.size() - 10);  // and the last block is cut short
  auto m = memory_medium(&file);
  BlockReader r(m.get(), nw);
  int n, t;
  ASSERT_EQ(r.next(n, t), 0);
  ASSERT_EQ(r.next(n, t), 0);
  EXPECT_EQ(r.next(n, t), kErrCounter);
  EXPECT_EQ(r.next(n, t), kErrShort);
}

// A record whose length runs into a block where the next record starts is
// refused there, and reading goes on at that block's record start.
TEST(FzPhys, RecordLongerThanItsBlocksIsRefused) {
  const int nw = 60;
  std::vector<int32_t> w(2 * nw, 0);
  stamp(w, 0, nw, 0, 8, 0);
  w[8] = 100;  // claims 100 words, but the next block starts a new record
  w[9] = kLrEvent;
  stamp(w, nw, nw, 1, 8, 0);
  w[nw + 8] = 3;
  w[nw + 9] = kLrEvent;
  w[nw + 10] = 77;
  w[nw + 13] = nw - 14;
  w[nw + 14] = kLrPad;
  std::vector<uint8_t> file(w.size() * 4);
  to_big_endian(w.data(), file.data(), static_cast<int>(w.size()));
  auto m = memory_medium(&file);
  BlockReader r(m.get(), nw);
  int n, t;
  ASSERT_EQ(r.next(n, t), 0);
  std::vector<int32_t> buf(100);
  EXPECT_EQ(r.get(buf.data(), 100), kErrLrStart);
  ASSERT_EQ(r.resync(), 0);
  ASSERT_EQ(r.next(n, t), 0);
  EXPECT_EQ(r.dsa1(), 2);
  EXPECT_EQ(r.dsa2(), 8);
  ASSERT_EQ(r.get(buf.data(), 3), 0);
  EXPECT_EQ(buf[0], 77);
  EXPECT_EQ(r.next(n, t), -1);
}

namespace {

struct Damage {
  const char* what;
  // spoils the file; at is the byte offset of event 10's length word
  void (*spoil)(std::vector<uint8_t>& file, std::size_t at);
  int max_lost;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

void set_word(std::vector<uint8_t>& f, std::size_t at, int32_t v) { to_big_endian(&v, &f[at], 1); }

// Events 0..39 (event k's words begin with k) on blocks of 60 words, many
// spanning blocks; the numbers of the events read back whole, the reader
// resynchronising after each error.
std::vector<uint8_t> forty_events(std::size_t& at10) {
  std::vector<uint8_t> file;
  auto m = memory_medium(&file);
  BlockWriter w(m.get(), 60, false, false);
  for (int k = 0; k < 40; ++k) {
    int n = 5 + (k * 37) % 150, a1, a2;
    w.begin(n, kLrEvent, a1, a2);
    if (k == 10) at10 = (static_cast<std::size_t>(a1 - 1) * 60 + a2) * 4;
    for (int i = 0; i < n; ++i) w.put(i == 0 ? k : 1000 * k + i);
    w.end();
  }
  w.flush();
  return file;
}

// The events read back whole by r, resynchronising after each error.
std::vector<int> read_back(BlockReader& r, int& errors) {
  std::vector<int> got;
  errors = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    int n, t;
    int rc = r.next(n, t);
    if (rc == -1) break;
    std::vector<int32_t> v(rc == 0 ? static_cast<std::size_t>(n) : 0);
    if (rc == 0) rc = r.get(v.data(), n);
    if (rc != 0) {
      ++errors;
      if (r.resync() != 0) break;
      continue;
    }
    bool whole = n > 0;
    for (int i = 1; i < n; ++i) whole = whole && v[i] == 1000 * v[0] + i;
    if (whole) got.push_back(v[0]);
  }
  return got;
}

std::vector<int> read_back(std::vector<uint8_t>& file, int& errors) {
  auto m = memory_medium(&file);
  BlockReader r(m.get(), 60);
  return read_back(r, errors);
}

// The bytes as a file on unit lun, open for reading.
void open_unit_on(int lun, const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  fortran::OpenSpec sp;
  sp.file = path;
  sp.status = fortran::FileStatus::Old;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  ASSERT_EQ(fortran::uopen(lun, sp), 0);
}

}  // namespace

class FzPhysDamage : public ::testing::TestWithParam<Damage> {};

// One damaged spot costs only the records it spans: the reader finds the
// next steering block, also when bytes went missing or were put in.
TEST_P(FzPhysDamage, CostsOnlyTheRecordsItSpans) {
  const Damage& c = GetParam();
  std::size_t at10 = 0;
  std::vector<uint8_t> file = forty_events(at10);
  c.spoil(file, at10);
  int errors = 0;
  std::vector<int> got = read_back(file, errors);
  EXPECT_GE(errors, 1) << c.what;
  EXPECT_GE(static_cast<int>(got.size()), 40 - c.max_lost) << c.what;
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), 39) << c.what;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(got[static_cast<std::size_t>(k)], k) << c.what;
  // a file on a unit, read several blocks at a time: the same records and
  // errors, the bytes shifted over taken from what was read ahead
  xtavo_test::ScratchDir dir;
  open_unit_on(23, dir.path("d.fz"), file);
  auto um = unit_medium(23);
  BlockReader ur(um.get(), 60, true);
  int unit_errors = 0;
  EXPECT_EQ(read_back(ur, unit_errors), got) << c.what;
  EXPECT_EQ(unit_errors, errors) << c.what;
  fortran::uclose(23);
}

// Ten records taken by a reader of one block at a time and by one reading
// ahead, side by side: each stands at the same data structure.
static void ten_in_step(BlockReader& one, BlockReader& ahead) {
  int n, t;
  for (int k = 0; k < 10; ++k) {
    ASSERT_EQ(one.next(n, t), 0);
    ASSERT_EQ(one.skip_rest(), 0);
    ASSERT_EQ(ahead.next(n, t), 0);
    ASSERT_EQ(ahead.skip_rest(), 0);
    EXPECT_EQ(ahead.dsa1(), one.dsa1());
    EXPECT_EQ(ahead.dsa2(), one.dsa2());
  }
}

// A reader that read blocks ahead puts back what it did not take: the unit
// stands where a reader of one block at a time stands, for the next file.
TEST(FzPhys, ReadAheadPutsBackWhatItDidNotTake) {
  std::size_t at10 = 0;
  std::vector<uint8_t> file = forty_events(at10);
  auto mm = memory_medium(&file);
  BlockReader one(mm.get(), 60);
  xtavo_test::ScratchDir dir;
  open_unit_on(23, dir.path("d.fz"), file);
  auto um = unit_medium(23);
  BlockReader ahead(um.get(), 60, true);
  ten_in_step(one, ahead);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_GT(um->tell(), mm->tell());  // it did read ahead
  ahead.give_back();
  EXPECT_EQ(um->tell(), mm->tell());
  // the rest, each as a reader of its own: the same records from there
  BlockReader rest_one(mm.get(), 60), rest_ahead(um.get(), 60, true);
  int errors_one = 0, errors_ahead = 0;
  const std::vector<int> got = read_back(rest_one, errors_one);
  EXPECT_EQ(read_back(rest_ahead, errors_ahead), got);
  EXPECT_EQ(errors_ahead, errors_one);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), 39);
  fortran::uclose(23);
}

// A unit whose own reads took some bytes before the file (its buffer holds
// more of them) and a unit read by nobody before: the reader ahead gives
// the same records, and after give_back() the unit's own reads go on with
// the bytes after the records taken.
TEST(FzPhys, ReadAheadStartsAndEndsWhereTheUnitsOwnReadsDo) {
  for (std::size_t prefix : {std::size_t{0}, std::size_t{100}}) {
    SCOPED_TRACE(prefix);
    std::size_t at10 = 0;
    std::vector<uint8_t> fz = forty_events(at10);
    auto mm = memory_medium(&fz);
    BlockReader one(mm.get(), 60);
    std::vector<uint8_t> file(prefix, uint8_t{'#'});
    file.insert(file.end(), fz.begin(), fz.end());
    xtavo_test::ScratchDir dir;
    open_unit_on(23, dir.path("p.fz"), file);
    std::vector<uint8_t> head(prefix);
    std::size_t got = 0;
    if (prefix > 0) {
      ASSERT_EQ(fortran::uread_bytes(23, head, got), fortran::kIoOk);
    }
    auto um = unit_medium(23);
    BlockReader ahead(um.get(), 60, true);
    ten_in_step(one, ahead);
    if (::testing::Test::HasFatalFailure()) return;
    ahead.give_back();
    const long end = static_cast<long>(prefix) + mm->tell();
    EXPECT_EQ(fortran::utell(23), end);
    std::vector<uint8_t> next(64);
    ASSERT_EQ(fortran::uread_bytes(23, next, got), fortran::kIoOk);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), file.begin() + end));
    fortran::uclose(23);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FzPhysDamage,
    ::testing::Values(
        Damage{"length far too long", [](std::vector<uint8_t>& f, std::size_t at) { set_word(f, at, 900000); }, 2},
        Damage{"length a little long", [](std::vector<uint8_t>& f, std::size_t at) {
                 int32_t v;
                 from_big_endian(&f[at], &v, 1);
                 set_word(f, at, v + 7);
               }, 2},
        Damage{"length short", [](std::vector<uint8_t>& f, std::size_t at) { set_word(f, at, 3); }, 3},
        Damage{"three bytes lost", [](std::vector<uint8_t>& f, std::size_t at) {
                 f.erase(f.begin() + static_cast<long>(at) + 40, f.begin() + static_cast<long>(at) + 43);
               }, 3},
        Damage{"five bytes put in", [](std::vector<uint8_t>& f, std::size_t at) {
                 f.insert(f.begin() + static_cast<long>(at) + 40, 5, uint8_t{0x55});
               }, 3},
        Damage{"a block of garbage put in", [](std::vector<uint8_t>& f, std::size_t at) {
                 std::vector<uint8_t> g(240);
                 for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(i * 151 + 7);
                 f.insert(f.begin() + static_cast<long>(at), g.begin(), g.end());
               }, 3}));

// An endless input of no blocks (zeros, as /dev/zero gives) is given up
// after a bounded number of bytes with one error, then ends.
TEST(FzPhys, EndlessGarbageIsGivenUpAfterABoundedRead) {
  struct Zeros : Medium {
    long bytes = 0;
    int read(uint32_t* w, int nw) override { return read_bytes(reinterpret_cast<uint8_t*>(w), 4 * nw); }
    int read_bytes(uint8_t* b, int n) override {
      std::memset(b, 0, static_cast<std::size_t>(n));
      bytes += n;
      return 0;
    }
    int write(uint32_t*, int) override { return kErrRead; }
  } zeros;
  BlockReader r(&zeros, 900);
  int n, t;
  EXPECT_EQ(r.next(n, t), kErrStamp);
  EXPECT_EQ(r.resync(), kErrGarbage);
  EXPECT_LE(zeros.bytes, kMaxResyncBytes + 2 * 4 * 900);
  EXPECT_EQ(r.resync(), -1);
  EXPECT_EQ(r.next(n, t), -1);
  EXPECT_LE(zeros.bytes, kMaxResyncBytes + 2 * 4 * 900);
}

namespace {

// A file that takes writes at any place up to a size limit, as a disk that
// fills up: a write past the limit stores what fits and fails. Its writes
// wait to go out together, or (unplaced) go out one by one.
class LimitedFile : public Medium {
 public:
  explicit LimitedFile(long limit, bool placed = true) : limit_(limit), placed_(placed) {}
  std::vector<uint8_t> bytes;
  int read(uint32_t*, int) override { return -1; }
  int write(uint32_t* w, int nw) override {
    const long n = 4L * nw, k = std::min(n, std::max(0L, limit_ - pos_));
    if (static_cast<long>(bytes.size()) < pos_ + k) bytes.resize(static_cast<std::size_t>(pos_ + k));
    std::memcpy(bytes.data() + pos_, w, static_cast<std::size_t>(k));
    pos_ += k;
    return k < n ? kErrRead : 0;
  }
  bool seek(long irec, int nw, long origin) override {
    pos_ = origin + (irec - 1) * nw * 4L;
    return true;
  }
  long tell() const override { return pos_; }
  bool cut(long n) override {
    bytes.resize(static_cast<std::size_t>(n));
    pos_ = n;
    return true;
  }
  bool rewrites() const override { return true; }
  bool places_writes() const override { return placed_; }
  int write_at(long at, uint32_t* w, int nw) override {
    pos_ = at;
    return write(w, nw);
  }

 private:
  long limit_;
  bool placed_;
  long pos_ = 0;
};

}  // namespace

// A write that fails part way (the disk full inside a block, at a block's
// end, in a record longer than many blocks) leaves the file as the last
// commit left it: the records ended before, the last block padded, as a
// writer that wrote only those and flushed gives it (nothing at all when
// the first record failed), whether the writes of an event go out together
// or one by one.
TEST(FzPhys, AFailedWriteLeavesTheFileOfTheLastCommit) {
  const auto& lengths = fztest::kRecordLengths;
  const auto record = fztest::write_event_record;
  for (bool placed : {true, false})
  for (long limit : {100L, 3600L, 3601L, 7200L, 12000L, 25000L, 36000L, 50000L, 60000L}) {
    SCOPED_TRACE(placed ? "placed" : "one by one");
    LimitedFile file(limit, placed);
    int committed = 0;
    {
      BlockWriter w(&file, 900, false, false);
      for (int k = 0; k < static_cast<int>(std::size(lengths)); ++k) {
        record(w, k, lengths[k]);
        w.commit();
        if (w.status() != 0) break;
        committed = k + 1;
      }
      ASSERT_NE(w.status(), 0) << limit;
    }
    LimitedFile ref(1L << 30);
    {
      BlockWriter fresh(&ref, 900, false, false);
      for (int j = 0; j < committed; ++j) record(fresh, j, lengths[j]);
      fresh.flush();
    }
    EXPECT_EQ(file.bytes, ref.bytes) << "limit " << limit << ", " << committed << " records";
  }
}
