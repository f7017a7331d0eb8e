// The FD, FI, MB and ME packers: each block against one encoded here from
// the layout, the clamps and their messages, and the round trips through
// the DD banks and the unpackers.
#include <cmath>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Pack : public DdTest {
 protected:
  static int32_t s(uint32_t v) { return static_cast<int32_t>(v); }
  // The first n words of a bank (0 past its end).
  static std::vector<int32_t> head(int l, int n) {
    std::vector<int32_t> w = words(l);
    w.resize(static_cast<size_t>(n), 0);
    return w;
  }
};

// ---------------------------------------------------------------- FD

TEST_F(Pack, FdCopiesFddBehindItsCount) {
  // 1200 words draw a warning but are still packed in full; 1000 pass without one. With n = 0 the
  // count alone is written.
  for (int n : {0, 3, 1000, 1200}) {
    SCOPED_TRACE(n);
    SetUp();
    const int fdra = book_words("FDRA", da(), 14, {1, 2}, 4);
    std::vector<int32_t> fdd;
    for (int i = 0; i < n; ++i) fdd.push_back(i % 2 ? -i : 0x7000 + i);
    book_words("FDD", fdra, 4, fdd);
    DDFDPK();
    BitWriter w;
    w.put(static_cast<uint32_t>(n), 16);
    // The count has 16 bits, yet the FDD words start on a word of their own; the next test spells
    // this out with 2, 41 and 42 as whole words.
    for (int32_t v : fdd) w.word(static_cast<uint32_t>(v));
    EXPECT_EQ(packed_words(), w.block(14, 1));
    EXPECT_EQ(printed("FDD bank is excessive:"), n == 1200) << out;
    if (n == 1200) {
      EXPECT_TRUE(printed("FDD bank is excessive: 1200 words")) << out;
    }
  }
}

TEST_F(Pack, FdFindsFddBelowFoOrGivesUp) {
  // FDD is looked for below FDRA first; if either is missing, the packer says so and turns to link
  // 2 of FO. It gives up when FO or the FDD below it is missing too.
  struct Case {
    bool fdra, fdd_below_fdra, fo, fdd_below_fo;
    std::vector<std::string> messages;
    bool packed;
  } cases[] = {
      {false, false, true, true, {"No FDRA bank present, will look in FO area for data"}, true},
      {true, false, true, true, {"No FDD bank below FDRA, will look in FO area for data"}, true},
      {false, false, false, false, {"Nope, FO bank not there either, cannot pack FD data"}, false},
      {true, false, true, false, {"Nope, FDD bank not there either, cannot pack FD data"}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.fdra) book_words("FDRA", da(), 14, {}, 4);
    // The FO link is a stored one, so it is cleared to keep a bank of an earlier case out of this
    // one.
    RCLINK.I(lk::kFO) = 0;
    if (c.fo) {
      RCLINK.I(lk::kFO) = book_words("FO", rev(), 8, {}, 3);
      if (c.fdd_below_fo) book_words("FDD", RCLINK.I(lk::kFO), 2, {41, 42});
    }
    DDFDPK();
    for (const std::string& m : c.messages) EXPECT_TRUE(printed(m)) << out;
    if (c.packed) {
      // The first word has detector 14 in bits 0-5, 1 from bit 6 and the length of 4 words, itself
      // included, in the high half; the count and the data follow.
      EXPECT_EQ(packed_words(), (std::vector<uint32_t>{14u | 1u << 6 | 4u << 16, 2, 41, 42}));
    } else {
      // A header of length 0 stays, and no block reaches the DD banks:
      // DDOU holds its count word alone, and the size monitoring counts
      // no FD block.
      EXPECT_EQ(PTROUT(), 3);
      EXPECT_EQ(DDBUFF(2), 14 | 1 << 6);
      // Monitoring is switched on before DDLOGN, or the zero count checked below would prove
      // nothing.
      DDMCN.I(dd::kMonitor) = 1;
      DDLOGN(0);
      const int ldd = LQ(rev() - 9);
      ASSERT_GT(ldd, 0);
      EXPECT_EQ(IQ(ldd - 4), fortran::hollerith("DDOU"));
      EXPECT_EQ(IQ(ldd - 1), 1);
      int nwords = 0, ierr = 0;
      DDDSIZ(14, nwords, ierr);
      EXPECT_EQ(ierr, 4);
      EXPECT_EQ(DDMCN.I(dd::kDdPacked + 14 + dd::kCountOffset), 0);
      EXPECT_TRUE(printed("DDDSIZ failed [    4] for detector 14")) << out;
    }
  }
}

// The count word and the FDD words must fit in the buffer behind the header.
TEST_F(Pack, FdBankTooLargeForTheBuffer) {
  // The header is word 2 of the buffer and the count word 3, so 49997 data words end at word 50000
  // and one more would need word 50001.
  for (const int n : {49997, 49998}) {
    SetUp();
    book_words("FDD", book_words("FDRA", da(), 14, {}, 4), 4, std::vector<int32_t>(static_cast<size_t>(n), 1));
    DDFDPK();
    EXPECT_EQ(printed("FDD bank too large to store:"), n == 49998) << out;
    if (n == 49998) {
      EXPECT_TRUE(printed("FDD bank too large to store:   49998 words")) << out;
    }
  }
}

TEST_F(Pack, FdRoundTrip) {
  const int fdra = book_words("FDRA", da(), 14, {}, 4);
  book_words("FDD", fdra, 4, {5, -1, 0x12345678, 0});
  round_trip(14, 14);
  ASSERT_GT(da_link(14), 0);
  ASSERT_GT(LQ(da_link(14) - 4), 0);
  EXPECT_EQ(words(LQ(da_link(14) - 4)), (std::vector<int32_t>{5, -1, 0x12345678, 0}));
}

// ---------------------------------------------------------------- FI

std::vector<int> fi_bits(bool current) {
  // Bits kept of each FIRA word, by position: 25 words in one layout, 65 in the current one. The
  // tests build both their input and the expected stream from these widths, so they must agree
  // with the packer's.
  if (!current) return {10, 32, 32, 32, 20, 18, 20, 32, 20, 20, 8, 8, 20, 20, 20, 20, 8, 8, 32, 32, 8, 8, 8, 2, 20};
  std::vector<int> b = {16};
  for (int i = 2; i <= 11; ++i) b.push_back(32);
  for (int v : {8, 20, 20, 20, 20, 10, 8, 20, 20, 8, 8, 8, 2, 20, 20, 20, 20, 20, 20,
                1, 20, 20, 32, 32, 20, 20, 8, 8, 20, 20, 32, 32, 20, 18, 3, 1, 1, 12})
    b.push_back(v);
  for (int i = 50; i <= 65; ++i) b.push_back(32);
  return b;
}

TEST_F(Pack, FiLayoutsCountsAndStrayBits) {
  // Word 1 picks the layout: 299 still takes the one of 25 words, 300 the one of 65. A longer bank
  // is cut to the layout, a shorter one is packed as far as it goes, and both give a message.
  struct Case {
    int word1, nd;
    bool current;
    int count;
    const char* message;
  } cases[] = {
      {299, 25, false, 25, nullptr},
      {299, 30, false, 25, "FIRA bank has 30 words, expected at most 25"},
      {299, 10, false, 10, "FIRA bank has 10 words, expected at least 25"},
      {300, 65, true, 65, nullptr},
      {300, 70, true, 65, "FIRA bank has 70 words, expected at most 65"},
      {0, 0, false, 0, "FIRA bank has  0 words, expected at least 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.word1 << " " << c.nd);
    SetUp();
    const std::vector<int> bits = fi_bits(c.current);
    std::vector<int32_t> fira;
    for (int i = 0; i < c.nd; ++i) {
      const int n = i < static_cast<int>(bits.size()) ? bits[static_cast<size_t>(i)] : 32;
      // A width of 32 is handled apart, since 1u << 32 is undefined. The mask keeps each value
      // within its width, or the packer would report stray bits.
      fira.push_back(s((n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u) & (0x5A5A5A5Au + static_cast<uint32_t>(i))));
    }
    if (c.nd > 0) fira[0] = c.word1;
    book_words("FIRA", da(), 18, fira);
    DDFIPK();
    BitWriter w;
    // Four bits hold the layout code, 5 or 0, and seven the number of words really packed, which
    // may be less than the layout has.
    w.put(c.current ? 5 : 0, 4);
    w.put(static_cast<uint32_t>(c.count), 7);
    for (int i = 0; i < c.count; ++i) w.put(static_cast<uint32_t>(fira[static_cast<size_t>(i)]), bits[static_cast<size_t>(i)]);
    EXPECT_EQ(packed_words(), w.block(18, 6));
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
    if (!c.message) {
      EXPECT_FALSE(printed("FIRA")) << out;
    }
  }
}

TEST_F(Pack, FiClearsBitsAboveTheWidth) {
  std::vector<int32_t> fira(25, 0);
  fira[0] = 299;
  // Word 24 has two bits: 7 loses bit 2 and is packed as 3. The FFFFFFFC in the message is the
  // mask of the bits that are expected to be 0.
  fira[23] = 7;
  book_words("FIRA", da(), 18, fira);
  DDFIPK();
  EXPECT_TRUE(printed("FIRA word 24 has value=       7, exp. no bits inFFFFFFFC")) << out;
  BitWriter w;
  w.put(0, 4);
  w.put(25, 7);
  const std::vector<int> bits = fi_bits(false);
  for (int i = 0; i < 25; ++i) w.put(i == 0 ? 299 : i == 23 ? 3 : 0, bits[static_cast<size_t>(i)]);
  EXPECT_EQ(packed_words(), w.block(18, 6));
}

TEST_F(Pack, FiMissingBank) {
  DDFIPK();
  EXPECT_TRUE(printed("No FIRA bank present")) << out;
  SetUp();
  // A simulated event may lack FIRA without a message.
  set_experiment(1000);
  DDFIPK();
  EXPECT_FALSE(printed("FIRA")) << out;
  EXPECT_EQ(PTROUT(), 2);
}

TEST_F(Pack, FiRoundTrip) {
  for (bool current : {false, true}) {
    SCOPED_TRACE(current);
    SetUp();
    const std::vector<int> bits = fi_bits(current);
    std::vector<int32_t> fira;
    for (size_t i = 0; i < bits.size(); ++i) {
      // The sine times 4.2e9 stays below 2^32 = 4294967296, so the cast keeps the value; the words
      // are repeatable and use high and low bits alike.
      const uint32_t v = static_cast<uint32_t>(std::llround(std::fabs(std::sin(1.0 + static_cast<double>(i))) * 4.2e9));
      fira.push_back(s(bits[i] >= 32 ? v : v & ((1u << bits[i]) - 1u)));
    }
    fira[0] = current ? 301 : 17;
    book_words("FIRA", da(), 18, fira);
    round_trip(18, 18);
    ASSERT_GT(da_link(18), 0);
    EXPECT_EQ(head(da_link(18), static_cast<int>(fira.size())), fira);
  }
}

// ---------------------------------------------------------------- MB

TEST_F(Pack, MbRealWithoutMbpl) {
  book_words("MBRA", da(), 12, {0, 0, 0, 0, 0, 0, 0xABCDEF, 3, 1, 2, 1023}, 3);
  DDMBPK();
  EXPECT_TRUE(printed("No MBPL bank")) << out;
  BitWriter w;
  // The hit count comes first, then a 0 bit for no MBPL; with MBPL that bit is 1 and a 16-bit date
  // follows. The last five MBRA words close the block with 24 + 2 + 1 + 2 + 10 = 39 bits.
  w.put(0, 16), w.put(0, 1);
  for (auto [v, n] : std::vector<std::pair<uint32_t, int>>{{0xABCDEF, 24}, {3, 2}, {1, 1}, {2, 2}, {1023, 10}})
    w.put(v, n);
  EXPECT_EQ(packed_words(), w.block(12, 8));
}

TEST_F(Pack, MbPulseLimits) {
  // The limits apply after rounding to the packed unit. A time of -1000400 is -1000.4 units, so
  // -1000, stored as 0; -1000600 rounds to -1001 and the whole hit is lost. A delta of 52349 gives
  // 523, stored as 1023, the top of ten bits, while 52350 gives 524 and is refused.
  struct Case {
    int32_t wire, time, charge, delta;
    bool kept;
    const char* message;
  } cases[] = {
      {7, -1000400, 0, 0, true, nullptr},
      {7, -1000600, 0, 0, false, "Invalid MB time: -1001 (shd be -1000--  3095)"},
      {7, 3095499, 0, 0, true, nullptr},
      {0, 0, 0, 0, false, "Invalid MB wire number:     0 (shd be 1-220)"},
      {221, 0, 0, 0, false, "Invalid MB wire number:   221 (shd be 1-220)"},
      {220, 0, -40000000, 0, true, nullptr},
      {220, 0, -40005000, 0, false, "Invalid MB charge: -4001 (shd be -4000-- 12383)"},
      {1, 0, 0, 52349, true, nullptr},
      {1, 0, 0, 52350, false, "Invalid MB delt:   524 (shd be  -500--   523)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wire << " " << c.time << " " << c.charge << " " << c.delta);
    SetUp();
    const int mbra = book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3);
    // Four leading words (hits, words per hit, date, 0) and the 11 of the hit: wire, time, six
    // charges, two words that are not packed, and delta.
    std::vector<int32_t> pl = {1, 11, 880101, 0, c.wire, c.time, c.charge, 0, 0, 0, 0, 0, 0, 0, c.delta};
    book_words("MBPL", mbra, 2, pl);
    DDMBPK();
    BitWriter w;
    // The date 880101 goes in as 3200 + 100 + 88 + 1 = 3389. A refused hit leaves the flag and the
    // date in place and lowers only the count.
    w.put(c.kept ? 1 : 0, 16), w.put(1, 1), w.put(3200 * 1 + 100 * 1 + 88 + 1, 16);
    if (c.kept) {
      w.put(static_cast<uint32_t>(c.wire), 8);
      w.put(static_cast<uint32_t>(std::llround(c.time / 1000.0) + 1000), 12);
      w.put(static_cast<uint32_t>(std::llround(c.charge / 10000.0) + 4000), 14);
      for (int q = 0; q < 5; ++q) w.put(4000, 14);
      w.put(static_cast<uint32_t>(std::llround(c.delta / 100.0) + 500), 10);
    }
    w.put(0, 39);
    EXPECT_EQ(packed_words(), w.block(12, 8));
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

TEST_F(Pack, MbCorruptBanksRemoveTheBlock) {
  // MBPL must hold 4 + hits * words per hit: the last case announces 4 + 2 * 11 = 26 words and has
  // 5. The case before it lacks even the four leading words.
  struct Case {
    bool mbra;
    std::vector<int32_t> mbpl;
    const char* message;
  } cases[] = {
      {false, {}, "No MBRA bank"},
      {true, {1, 11}, "Corrupt MBPL bank: number of data words=         2"},
      {true, {2, 11, 0, 0, 1}, "Corrupt MBPL bank: # of data words=         5 expect        26"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.mbra) book_words("MBPL", book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3), 2, c.mbpl);
    DDMBPK();
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(PTROUT(), 2);
    // The removal has to come from the bank check, not from a full buffer.
    EXPECT_FALSE(printed("DD buffer overflowed")) << out;
  }
}

TEST_F(Pack, MbRealRoundTrip) {
  for (int run : {1900, 5000}) {
    SCOPED_TRACE(run);
    SetUp();
    set_experiment(7, run);
    const std::vector<int32_t> status = {0x123456, 2, 1, 3, 777};
    std::vector<int32_t> mbra(6, 0);
    mbra.insert(mbra.end(), status.begin(), status.end());
    const int l = book_words("MBRA", da(), 12, mbra, 3);
    // The two hits reach both ends of the ranges: times -1000000 and 3095000, charges -40000000
    // and 123830000, deltas -50000 and 52300. Apart from the charge of 5, the values are multiples
    // of their packed units and return exactly.
    const std::vector<int32_t> pl = {2,       11,      910312,  0,       // 12 March 1991
                                     17,      -1000000, 0,      10000,   -40000000, 123830000, 5,
                                     0,       0,       0,       -50000,  //
                                     220,     3095000, 20000,   30000,   40000,     50000,     60000,
                                     70000,   0,       0,       52300};
    book_words("MBPL", l, 2, pl);
    round_trip(12, 12);
    const int lra = da_link(12);
    ASSERT_GT(lra, 0);
    std::vector<int32_t> got = head(lra, 11);
    EXPECT_EQ(std::vector<int32_t>(got.begin() + 6, got.end()), status);
    ASSERT_GT(LQ(lra - 2), 0);
    std::vector<int32_t> want = pl;
    want[3] = 0;
    // Charges are carried in units of 10000, so 5 comes back as 0.
    want[10] = 0;
    EXPECT_EQ(words(LQ(lra - 2)), want);
  }
}

TEST_F(Pack, MbShortMbraStatusWords) {
  // The same short bank is reported at run 1975 and passes quietly at 1974; in both the absent
  // status words are packed as 0, 1 + 2 + 10 = 13 bits.
  for (int run : {1974, 1975}) {
    SetUp();
    set_experiment(7, run);
    book_words("MBRA", da(), 12, {0, 0, 0, 0, 0, 0, 5, 1}, 3);
    DDMBPK();
    EXPECT_EQ(printed("Too few words in MBRA bank:     8 expected >=    11"), run == 1975) << out;
    BitWriter w;
    w.put(0, 16), w.put(0, 1), w.put(5, 24), w.put(1, 2), w.put(0, 13);
    EXPECT_EQ(packed_words(), w.block(12, 8));
  }
  // Ten words still lack the last status word; eleven are enough.
  for (size_t nd : {10u, 11u}) {
    SetUp();
    set_experiment(7, 1975);
    std::vector<int32_t> mbra = {0, 0, 0, 0, 0, 0, 5, 1, 1, 2, 777};
    mbra.resize(nd);
    book_words("MBRA", da(), 12, mbra, 3);
    DDMBPK();
    EXPECT_EQ(printed("Too few words in MBRA bank:"), nd == 10) << out;
    BitWriter w;
    w.put(0, 16), w.put(0, 1), w.put(5, 24), w.put(1, 2), w.put(1, 1), w.put(2, 2), w.put(nd == 11 ? 777 : 0, 10);
    EXPECT_EQ(packed_words(), w.block(12, 8));
  }
}

// A simulated hit: wire, perpendicular, longitudinal, type, coarse, medium, fine.
using Hit = std::vector<int32_t>;
// Builds an MBLC bank: the number of hits, 7 words per hit, two words that are packed with three
// bits each, then the hits.
std::vector<int32_t> mblc(int32_t w3, int32_t w4, const std::vector<Hit>& hits) {
  std::vector<int32_t> b = {static_cast<int32_t>(hits.size()), 7, w3, w4};
  for (const Hit& h : hits) b.insert(b.end(), h.begin(), h.end());
  return b;
}

TEST_F(Pack, MbSimulatedCoordinates) {
  // Coordinates go in units of 128 with an offset per field: 4000, 60000, 60000, 16000 and 2000. A
  // longitudinal 64 is half a unit and gives 60001, a coarse -64 gives 59999, whereas the
  // perpendicular -1 already gives 3999. 128 * 5000 would be 9000 and is pegged to 8191, the top
  // of 13 bits. Of the reported types, 8 is stored as 7 and -2 as 0, while 5 and 1 stay. A bad
  // wire drops the hit.
  struct Case {
    Hit hit;
    Hit packed;  // the seven fields as written
    const char* message;
  } cases[] = {
      {{1, -1, 0, 0, 0, 0, 0}, {1, 3999, 60000, 0, 60000, 16000, 2000}, nullptr},
      {{1, 0, 64, 3, -64, 127, -129}, {1, 4000, 60001, 3, 59999, 16001, 1999}, nullptr},
      {{9, 128 * 5000, 0, 9, 0, 0, 0}, {9, 8191, 60000, 9, 60000, 16000, 2000}, "Bad MB perp value:"},
      {{9, -128 * 4100, 0, 7, 0, 0, 0}, {9, 0, 60000, 7, 60000, 16000, 2000}, "Bad MB perp value:"},
      {{9, 0, 0, 0, 0, 0, 128 * 3000}, {9, 4000, 60000, 0, 60000, 16000, 4095}, "Bad MB fine Z value:"},
      {{9, 0, 0, 5, 0, 0, 0}, {9, 4000, 60000, 5, 60000, 16000, 2000}, "Unrecognized hit type:     5"},
      {{9, 0, 0, 1, 0, 0, 0}, {9, 4000, 60000, 1, 60000, 16000, 2000}, "Unrecognized hit type:     1"},
      {{9, 0, 0, 8, 0, 0, 0}, {9, 4000, 60000, 7, 60000, 16000, 2000}, "Unrecognized hit type:     8"},
      {{9, 0, 0, -2, 0, 0, 0}, {9, 4000, 60000, 0, 60000, 16000, 2000}, "Unrecognized hit type:    -2"},
      {{221, 0, 0, 0, 0, 0, 0}, {}, "Invalid MB wire number:   221, shd be 1-220"},
  };
  const int bits[7] = {8, 13, 17, 4, 17, 15, 12};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hit[1] << " " << c.hit[3] << " " << c.hit[6]);
    SetUp();
    set_experiment(1000);
    const int l = book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3);
    book_words("MBLC", l, 3, mblc(5, 6, {c.hit}));
    DDMBPK();
    BitWriter w;
    // The second count is 0 with a single bank in the chain.
    w.put(c.packed.empty() ? 0 : 1, 16), w.put(0, 16), w.put(5, 3), w.put(6, 3);
    for (size_t i = 0; i < c.packed.size(); ++i) w.put(static_cast<uint32_t>(c.packed[i]), bits[i]);
    EXPECT_EQ(packed_words(), w.block(12, 8));
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

TEST_F(Pack, MbSimulatedChainRoundTrip) {
  set_experiment(1000);
  const int l = book_words("MBRA", da(), 12, std::vector<int32_t>(11, 0), 3);
  const Hit a = {3, 128 * 10, -128 * 20, 3, 128 * 30, -128 * 40, 128 * 50};
  // The coordinates land on the ends of their fields: -4000 + 4000 = 0, 71071 + 60000 = 131071 =
  // 2^17 - 1, -60000 + 60000 = 0, 16767 + 16000 = 32767 and 2095 + 2000 = 4095.
  const Hit b = {200, -128 * 4000, 128 * 71071, 9, -128 * 60000, 128 * 16767, 128 * 2095};
  const int first = book_words("MBLC", l, 3, mblc(1, 2, {a}));
  // Bias 0 books behind the bank given, so LQ leads from the first bank to the second and on to
  // the third.
  const int second = book_words("MBLC", first, 0, mblc(3, 4, {b, a}));
  book_words("MBLC", second, 0, mblc(5, 6, {b}));
  round_trip(12, 12);
  const int lra = da_link(12);
  ASSERT_GT(lra, 0);
  const int f = LQ(lra - 3);
  ASSERT_GT(f, 0);
  // The first and the last bank of the chain; the middle one is not carried.
  EXPECT_EQ(words(f), mblc(1, 2, {a}));
  ASSERT_GT(LQ(f), 0);
  EXPECT_EQ(words(LQ(f)), mblc(5, 6, {b}));
}

// ---------------------------------------------------------------- ME

// A MERA bank: trigger words, status words and plane records of strips.
std::vector<int32_t> mera(const std::vector<int32_t>& trig, const std::vector<int32_t>& status,
                          const std::vector<std::vector<uint32_t>>& planes, int nextra = 5) {
  std::vector<int32_t> b = {static_cast<int32_t>(trig.size())};
  b.insert(b.end(), trig.begin(), trig.end());
  b.push_back(nextra);
  b.push_back(static_cast<int32_t>(status.size()));
  b.insert(b.end(), status.begin(), status.end());
  // nextra counts the status count and the status words, so 5 means 1 + 4. Cutting or padding to
  // ntrig + 2 + nextra words puts the plane count right behind the extra words, also when a test
  // gives too few status words or an odd nextra.
  b.resize(trig.size() + 2 + static_cast<size_t>(nextra), 0);
  b.push_back(static_cast<int32_t>(planes.size()));
  for (const auto& p : planes) {
    b.push_back(static_cast<int32_t>(p.size()));
    for (uint32_t w : p) b.push_back(static_cast<int32_t>(w));
  }
  return b;
}
// A strip word has the number in bits 0-11, the sign in 12, data in 13-22, the plane in 23-26, the
// quad in 27-29 and a flag in 30. Arguments must stay within these widths, as nothing is masked
// here.
uint32_t strip(int number, int plane, int quad, bool negative = false, uint32_t data = 0x155, bool flag = false) {
  return static_cast<uint32_t>(number) | (negative ? 1u << 12 : 0u) | data << 13 | static_cast<uint32_t>(plane) << 23 |
         static_cast<uint32_t>(quad) << 27 | (flag ? 1u << 30 : 0u);
}

TEST_F(Pack, MeStripsTriggersAndStatus) {
  std::vector<int32_t> trig(34, 0);
  trig[0] = 0xFC0FC0;       // groups 0, 3F, 0, 3F
  trig[1] = s(0xFF000041);  // high byte not stored
  const std::vector<uint32_t> plane1 = {strip(12, 3, 2), strip(40, 3, 2, false, 0x3FF, true)};
  // Strip 9 and the negative strip 12 are the two that go missing in the cases up to run 1974;
  // from 1975 on the plane is packed whole.
  const std::vector<uint32_t> plane2 = {strip(9, 5, 1), strip(12, 5, 1, true), strip(11, 5, 1), strip(10, 5, 1)};
  struct Case {
    int run;
    std::vector<std::vector<uint32_t>> planes;  // as packed
  } cases[] = {
      {5000, {plane1, plane2}},
      {1975, {plane1, plane2}},
      {1500, {plane1, {strip(11, 5, 1), strip(10, 5, 1)}}},
      {1974, {plane1, {strip(11, 5, 1), strip(10, 5, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    SetUp();
    set_experiment(7, c.run);
    book_words("MERA", da(), 13, mera(trig, {1, 2, 3, -4}, {plane1, plane2}));
    DDMEPK();
    BitWriter w;
    w.put(static_cast<uint32_t>(c.planes.size()), 7);
    for (const auto& p : c.planes) {
      // Plane and quad are written once per plane, here from its first strip; each strip then
      // needs just its low 23 bits and the flag.
      w.put(static_cast<uint32_t>(p.size()), 10), w.put((p[0] >> 23) & 15, 4), w.put((p[0] >> 27) & 7, 3);
      for (uint32_t v : p) w.put(v & 0x7FFFFF, 23), w.put(v >> 30 & 1, 1);
    }
    w.put(34, 6);
    // Each 6-bit group of a trigger word, lowest first, is a 0 bit when it is empty and otherwise
    // a 1 and its six bits, so 0xFC0FC0 costs 1 + 7 + 1 + 7 = 16 bits.
    w.put(0, 1), w.put(1, 1), w.put(0x3F, 6), w.put(0, 1), w.put(1, 1), w.put(0x3F, 6);
    w.put(1, 1), w.put(1, 6), w.put(1, 1), w.put(1, 6), w.put(0, 1), w.put(0, 1);
    for (int i = 2; i < 34; ++i) w.put(0, 4);
    w.put(4, 3);
    for (int32_t v : {1, 2, 3, -4}) w.put(static_cast<uint32_t>(v), 32);
    EXPECT_EQ(packed_words(), w.block(13, 3));
    EXPECT_FALSE(printed("MERA")) << out;
  }
}

TEST_F(Pack, MeBankChecks) {
  // A bank that ends too early is given up: {34, 0, 0} would have its plane count in word 34 + 0 +
  // 3 = 37 but has 3 words, and in the bank starting 0, 5 word 9 announces 4 strips while the bank
  // has 10 words. A wrong number of trigger, extra or status words gives a message and the block
  // stays.
  struct Case {
    std::vector<int32_t> bank;
    const char* message;
    bool removed;
  } cases[] = {
      {mera(std::vector<int32_t>(40, 0), {1, 2, 3, 4}, {}), "MERA bank has    40 trigger words, expected 34", false},
      {mera(std::vector<int32_t>(34, 0), {}, {}, 3), "MERA bank has     3 extra words, expected >= 5", false},
      {mera(std::vector<int32_t>(34, 0), {1, 2}, {}, 4), "MERA bank has     4 extra words, expected >= 5", false},
      {mera(std::vector<int32_t>(34, 0), {1, 2}, {}), "MERA bank has     2 status words, expected 4", false},
      {{34, 0, 0}, "MERA bank too small: ntrig,nextra,ioffst,nd=    34     0    37     3", true},
      {{-5}, "MERA bank too small: ntrig,nextra,ioffst,nd=    -5     0    -2     1", true},
      {{0, 5, 0, 0, 0, 0, 0, 1, 4, 1}, "MERA bank too small: offset,nd=     9    10", true},
      {mera({}, {}, {{strip(12, 1, 1), strip(13, 2, 1)}}), "Inconsistent plane/quad indices: p,p1,q,q1=     1     2     1     1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    set_experiment(7, 1975);
    book_words("MERA", da(), 13, c.bank);
    DDMEPK();
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(PTROUT() == 2, c.removed);
  }
  // Fewer trigger words than expected: only those of the bank are packed.
  SetUp();
  book_words("MERA", da(), 13, mera({1, 2}, {}, {}, 5));
  DDMEPK();
  BitWriter w;
  // No planes, two trigger words of 1 + 6 + 3 = 10 bits each, and a status count of 0.
  w.put(0, 7), w.put(2, 6), w.put(1, 1), w.put(1, 6), w.put(0, 3), w.put(1, 1), w.put(2, 6), w.put(0, 3), w.put(0, 3);
  EXPECT_EQ(packed_words(), w.block(13, 3));
  SetUp();
  DDMEPK();
  EXPECT_TRUE(printed("No MERA bank")) << out;
  EXPECT_EQ(PTROUT(), 2);
}

// A plane keeps at most 1023 strips.
TEST_F(Pack, MePlaneStripLimit) {
  for (const int n : {1023, 1024}) {
    SetUp();
    set_experiment(7, 5000);
    // The strip count has ten bits, so 1023 is the most it can hold; the 1024th strip is dropped
    // with a message.
    const std::vector<uint32_t> plane(static_cast<size_t>(n), strip(20, 2, 3));
    book_words("MERA", da(), 13, mera(std::vector<int32_t>(34, 0), {1, 2, 3, 4}, {plane}));
    DDMEPK();
    EXPECT_EQ(printed("Too many hit strips/plane:  1024"), n == 1024) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[1] & 0x7F, 1u);
    EXPECT_EQ(b[1] >> 7 & 0x3FF, 1023u);
  }
}

TEST_F(Pack, MeFortyTriggerWordsPack34) {
  std::vector<int32_t> trig(40, 0);
  for (int i = 0; i < 40; ++i) trig[static_cast<size_t>(i)] = i + 1;
  book_words("MERA", da(), 13, mera(trig, {9, 8, 7, 6}, {}));
  round_trip(13, 13);
  const int l = da_link(13);
  ASSERT_GT(l, 0);
  const std::vector<int32_t> want(trig.begin(), trig.begin() + 34);
  // The 42 words are 1 + 34 for the triggers, 1 + 5 for the extra words and 1 for the plane count;
  // the rebuilt bank announces 34 triggers, not the 40 booked.
  EXPECT_EQ(head(l, 42), mera(want, {9, 8, 7, 6}, {}));
}

TEST_F(Pack, MeRoundTrip) {
  set_experiment(7, 5000);
  std::vector<int32_t> trig(34);
  for (int i = 0; i < 34; ++i) trig[static_cast<size_t>(i)] = (i * 0x10203) & 0xFFFFFF;
  const std::vector<std::vector<uint32_t>> planes = {
      {strip(100, 15, 7, true, 0x3FF, true), strip(1, 15, 7)}, {strip(4095, 1, 4, false, 0, true)}};
  const std::vector<int32_t> bank = mera(trig, {s(0xFFFFFFFF), 0, 7, s(0x80000000)}, planes);
  book_words("MERA", da(), 13, bank);
  round_trip(13, 13);
  ASSERT_GT(da_link(13), 0);
  EXPECT_EQ(words(da_link(13)), bank);
}

}  // namespace
