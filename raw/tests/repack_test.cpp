// Writer and reader in step on damaged and edge-case raw banks: what a
// packer writes, its unpacker takes without an error, and the banks it
// rebuilds pack into the very same block again.
#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Repack : public DdTest {
 protected:
  // The block of code k packed from the raw banks as they are now.
  static std::vector<uint32_t> pack(int k) {
    dd::reset_drivers();
    const int32_t code = k;
    DDPACK(&code, 1);
    return packed_words();
  }
  // Packs code k, unpacks it in place of the raw bank at DA link j and
  // packs the rebuilt banks again: both blocks, and whether the unpacker
  // reported an error.
  struct Result {
    std::vector<uint32_t> first, second;
    bool unpack_error = false;
  };
  Result repack(int k, int j, const char* unpacker) {
    Result r;
    r.first = pack(k);
    DDLOGN(0);
    drop_da_link(j);
    DDGET();
    const int32_t again = -k;
    out.clear();
    DDUNPK(&again, 1);
    for (const std::string& l : grep(unpacker))
      if (l.find("- E") != std::string::npos || l.find("-E-") != std::string::npos) r.unpack_error = true;
    r.second = pack(k);
    return r;
  }
};

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// ---------------------------------------------------------------- SI

// A chain whose walk ends on a damaged bank carries NSIRD 0: the words of
// the banks copied before it stay in the block, and the reader, which goes
// by the count, rebuilds SIRA alone.
TEST_F(Repack, SiDamagedChainLeavesItsCopiedBanksUnread) {
  struct Case {
    const char* what;
    std::vector<int> sizes;  // the chain's banks in order, word 3 set to match
    int damaged;             // index of the bank whose word 3 disagrees, -1 none
    int copied;              // banks copied before the walk ended
    const char* message;
  } cases[] = {
      {"second of three damaged", {10, 8, 12}, 1, 1, "SIRD bank contains       8 words, expected      10"},
      {"first damaged", {8, 8}, 0, 0, "SIRD bank contains       8 words, expected      10"},
      {"short bank last", {8, 6}, -1, 1, "SIRD bank has only 6 words, expected >=8"},
      {"sound chain", {8, 10}, -1, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set_experiment(0, 5000);
    book_words("SIRA", da(), 20, {1, 2, 3}, 4);
    int32_t last = 0;
    std::vector<std::vector<uint32_t>> banks;
    for (size_t n = 0; n < c.sizes.size(); ++n) {
      int32_t l = 0;
      if (n == 0) {
        int32_t sup = da_link(20);
        MZBOOK(ixevent(), l, sup, -1, "SIRD", 0, 0, c.sizes[n], 2, 0);
      } else {
        MZBOOK(ixevent(), l, last, 0, "SIRD", 0, 0, c.sizes[n], 2, 0);
      }
      for (int i = 1; i <= c.sizes[n]; ++i) IQ(l + i) = 100 * static_cast<int>(n) + i;
      IQ(l + 3) = (c.sizes[n] - 8) / 2 + (static_cast<int>(n) == c.damaged ? 1 : 0);
      banks.emplace_back(&IQ(l + 1), &IQ(l + 1) + c.sizes[n]);
      last = l;
    }
    out.clear();
    const Result r = repack(19, 20, "DDSIUP");
    EXPECT_FALSE(r.unpack_error) << out;
    BitWriter w, alone;
    for (BitWriter* b : {&w, &alone}) b->put(1, 32), b->put(2, 32), b->put(3, 32);
    w.put(c.message ? 0 : c.copied, 8);
    alone.put(0, 8);
    for (int n = 0; n < c.copied; ++n) {
      w.put(static_cast<uint32_t>(banks[n].size()), 16);
      for (uint32_t v : banks[n]) w.word(v);
    }
    EXPECT_EQ(r.first, w.block(19, 2));
    EXPECT_EQ(r.second, c.message ? alone.block(19, 2) : r.first);
  }
  // The message of the damaged bank is the packer's own.
  SetUp();
  set_experiment(0, 5000);
  book_words("SIRA", da(), 20, {1, 2, 3}, 4);
  int32_t sup = da_link(20), l = 0;
  MZBOOK(ixevent(), l, sup, -1, "SIRD", 0, 0, 8, 2, 0);
  IQ(l + 3) = 1;
  out.clear();
  pack(19);
  EXPECT_TRUE(printed("SIRD bank contains       8 words, expected      10")) << out;
}

// ---------------------------------------------------------------- MB

// Simulated hits: the packer writes a bank record only for the MBLC banks
// the event has, and the reader books only the records the block holds.
TEST_F(Repack, MbSimulatedChainsOfEveryLength) {
  const std::vector<int32_t> hit = {7, 128 * 3, -128 * 5, 3, 128 * 11, -128 * 13, 128 * 17};
  auto bank = [&](int w3, int w4, int nh) {
    std::vector<int32_t> b = {nh, 7, w3, w4};
    for (int h = 0; h < nh; ++h) b.insert(b.end(), hit.begin(), hit.end());
    return b;
  };
  struct Case {
    const char* what;
    std::vector<int> hits;  // hits of each bank of the chain (none: no MBLC)
    int booked;             // MBLC banks rebuilt
  } cases[] = {
      {"no MBLC", {}, 0},
      {"one empty bank", {0}, 2},
      {"one bank of one hit, 4 bits left", {1}, 1},
      {"one bank of two hits", {2}, 2},
      {"one bank of seven hits, word full", {7}, 1},
      {"two banks", {1, 0}, 2},
      {"three banks", {2, 5, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set_experiment(1000);
    const int lra = book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3);
    int sup = lra;
    for (size_t b = 0; b < c.hits.size(); ++b)
      sup = book_words("MBLC", sup, b == 0 ? 3 : 0, bank(static_cast<int>(b) + 1, 5, c.hits[b]));
    const Result r = repack(12, 12, "DDMBUP");
    EXPECT_FALSE(r.unpack_error) << out;
    EXPECT_EQ(r.second, r.first);
    int n = 0;
    const int first = LQ(da_link(12) - 3);
    for (int l = first; l > 0; l = LQ(l)) ++n;
    EXPECT_EQ(n, c.booked);
    if (!c.hits.empty()) {
      ASSERT_GT(first, 0);
      EXPECT_EQ(words(first), bank(1, 5, c.hits[0]));
    }
    if (c.hits.size() > 1) {
      ASSERT_GT(LQ(first), 0);
      EXPECT_EQ(words(LQ(first)), bank(static_cast<int>(c.hits.size()), 5, c.hits.back()));
    }
  }
}

TEST_F(Repack, MbHitsCountedPastTheBlockAreDamage) {
  // A first bank of one hit, its count changed to two in the DD bank.
  set_experiment(1000);
  const int lra = book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3);
  book_words("MBLC", lra, 3, {1, 7, 1, 2, 9, 0, 0, 0, 0, 0, 0});
  pack(12);
  DDLOGN(0);
  const int ldd = LQ(rev() - 9);
  ASSERT_GT(ldd, 0);
  ASSERT_EQ(IQ(ldd + 2) & 63, 12);
  IQ(ldd + 3) = (IQ(ldd + 3) & ~0xFFFF) | 2;
  drop_da_link(12);
  DDGET();
  const int32_t mb = -12;
  out.clear();
  DDUNPK(&mb, 1);
  EXPECT_TRUE(printed("Bad internal MB word count: orig data probably corrupt")) << out;
  ASSERT_GT(da_link(12), 0);
  EXPECT_EQ(LQ(da_link(12) - 3), 0);
}

// ---------------------------------------------------------------- SW

namespace {

// A raw end bank: offsets, sequence number, default masks, the pad field
// of two halves per word, then whatever words follow.
std::vector<int32_t> sw_bank(int s, int t, const std::vector<int>& halves, const std::vector<int32_t>& tail) {
  std::vector<int32_t> w = {s, t, 77, -1, 63};
  std::vector<int> h = halves;
  if (h.size() % 2) h.push_back(0xFFFF);
  for (size_t i = 0; i < h.size(); i += 2) w.push_back(static_cast<int32_t>(u(h[i]) << 16 | u(h[i + 1])));
  w.insert(w.end(), tail.begin(), tail.end());
  return w;
}

}  // namespace

// Sum or trigger data said to start past the bank's end: the pad field is
// carried, the missing section is not, and the bank comes back whole.
TEST_F(Repack, SwOffsetsPastTheBank) {
  struct Case {
    const char* what;
    int s, t;
    const char* message;
  } cases[] = {
      {"sums past the end", 65534, -1, "Sum/trigger offsets too large     65534        -1"},
      {"sums just past the end", 8, -1, "Sum/trigger offsets too large         8        -1"},
      {"trigger past the end", -1, 40, "Sum/trigger offsets too large        -1        40"},
      {"both past the end", 30, 40, "Sum/trigger offsets too large        30        40"},
      {"sums at the end, none there", 6, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set_experiment(0, 5000);
    const std::vector<int32_t> swrr = sw_bank(c.s, c.t, {0x4001, 0x8002, 1020, 300, 0xFFFF, 0xFFFF}, {});
    book_words("SWRA", da(), 22, {0}, 5);
    book_words("SWRR", da_link(22), 1, swrr);
    out.clear();
    const std::vector<uint32_t> first = pack(20);
    EXPECT_EQ(c.message != nullptr, printed(c.message ? c.message : "Sum/trigger offsets too large")) << out;
    const Result r = repack(20, 22, "DDSWUP");
    EXPECT_EQ(r.first, first);
    EXPECT_FALSE(r.unpack_error) << out;
    EXPECT_EQ(words(LQ(da_link(22) - 1)), swrr);
    EXPECT_EQ(r.second, r.first);
  }
}

// An SWRA without end banks packs as KIND 0 and comes back as such; an end
// bank of no words is not carried (its count 0 reads as absent), so its
// SWRA comes back the same way.
TEST_F(Repack, SwEmptySwraComesBack) {
  for (bool empty_bank : {false, true}) {
    SCOPED_TRACE(empty_bank);
    SetUp();
    set_experiment(0, 5000);
    book_words("SWRA", da(), 22, {0}, 7);
    if (empty_bank) book_words("SWRR", da_link(22), 1, {});
    const Result r = repack(20, 22, "DDSWUP");
    EXPECT_FALSE(r.unpack_error) << out;
    ASSERT_GT(da_link(22), 0);
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(LQ(da_link(22) - j), 0) << j;
    EXPECT_EQ(r.second, BitWriter().block(20, 4, 0));
    if (!empty_bank) {
      EXPECT_EQ(r.first, r.second);
    }
  }
}

// ---------------------------------------------------------------- MB real

// Scheme 8 flags an event without MBPL: it comes back without one, and an
// MBPL of no pulses comes back as such.
TEST_F(Repack, MbRealWithAndWithoutMbpl) {
  for (bool mbpl : {false, true}) {
    SCOPED_TRACE(mbpl);
    SetUp();
    set_experiment(0, 5000);
    const int lra = book_words("MBRA", da(), 12, {0, 0, 0, 0, 0, 0, 0x123456, 2, 1, 3, 777}, 3);
    if (mbpl) book_words("MBPL", lra, 2, {0, 11, 880101, 0});
    const Result r = repack(12, 12, "DDMBUP");
    EXPECT_FALSE(r.unpack_error) << out;
    EXPECT_EQ(r.second, r.first);
    ASSERT_GT(da_link(12), 0);
    const std::vector<int32_t> got = words(da_link(12));
    EXPECT_EQ(std::vector<int32_t>(got.begin() + 6, got.begin() + 11),
              (std::vector<int32_t>{0x123456, 2, 1, 3, 777}));
    const int lpl = LQ(da_link(12) - 2);
    if (mbpl) {
      ASSERT_GT(lpl, 0);
      EXPECT_EQ(words(lpl), (std::vector<int32_t>{0, 11, 880101, 0}));
    } else {
      EXPECT_EQ(lpl, 0);
    }
  }
}

// ---------------------------------------------------------------- removal

// A block taken out after some of its words were written leaves none of
// them to the next block.
TEST_F(Repack, RemovedBlockLeavesNoBits) {
  set_experiment(0, 5000);
  // MERA: no trigger words, five extra words (four status words), two
  // plane records of which the second runs past the bank.
  const uint32_t s1 = 12 | 0x3FFu << 13 | 5u << 23 | 3u << 27 | 1u << 30;
  const int32_t s1w = static_cast<int32_t>(s1);
  book_words("MERA", da(), 13, {0, 5, 4, -1, -1, -1, -1, 2, 3, s1w, s1w, s1w, 50});
  const int fdra = book_words("FDRA", da(), 14, {}, 4);
  book_words("FDD", fdra, 4, {1, 2, 3});
  DDMEPK();
  EXPECT_TRUE(printed("MERA bank too small: offset,nd=")) << out;
  ASSERT_EQ(PTROUT(), 2);
  DDFDPK();
  BitWriter w;
  w.put(3, 16);
  for (uint32_t v : {1u, 2u, 3u}) w.word(v);
  EXPECT_EQ(packed_words(), w.block(14, 1));
}

// ---------------------------------------------------------------- TB

// A slat field of 0 read from a block is kept as it is, without a message;
// only a number above 160 is flagged as 255.
TEST_F(Repack, TbSlatZeroInABlock) {
  set_experiment(0, 5000);
  book_words("TBRA", da(), 4, {7, 12, 1, 2, 3, 4, 0, 1, 1, 1, 1});
  pack(4);
  DDLOGN(0);
  const int ldd = LQ(rev() - 9);
  ASSERT_GT(ldd, 0);
  ASSERT_EQ(IQ(ldd + 2) & 63, 4);
  ASSERT_EQ(static_cast<uint32_t>(IQ(ldd + 3)) >> 20 & 255u, 12u);
  IQ(ldd + 3) = static_cast<int32_t>(static_cast<uint32_t>(IQ(ldd + 3)) & ~(255u << 20));
  drop_da_link(4);
  DDGET();
  const int32_t tb = -4;
  out.clear();
  DDUNPK(&tb, 1);
  EXPECT_FALSE(printed("DDTBUP")) << out;
  ASSERT_GT(da_link(4), 0);
  EXPECT_EQ(IQ(da_link(4) + 2), 0);
}
