// The EB packer: its block read back here with the reader's rules of the
// layout (header, hits, the two sample codes of EBAM, the EBAF triples),
// the edge cases bit for bit, and the sections left out with their messages.
#include <random>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

// Fields of the packed stream from word 2 of the buffer, low bits first.
class Reader {
 public:
  explicit Reader(std::vector<uint32_t> w) : w_(std::move(w)) {}
  // Takes the next n bits, the first one read becoming bit 0. Past the end of the buffer the bits
  // read as 0 and the position still moves on, so a block that is too short shows up as wrong
  // values.
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_)
      if (bit_ / 32 < w_.size() && (w_[bit_ / 32] >> (bit_ % 32) & 1u)) v |= 1u << i;
    return v;
  }
  // Widens an n-bit two's complement field: for n = 5, 0x1F becomes -1 and 0x0F stays 15. A width
  // of 32 is passed through, because ~0u << 32 is undefined; n must be at least 1 for the shift by
  // n - 1.
  int32_t sext(uint32_t v, int n) { return n < 32 && (v >> (n - 1) & 1u) ? static_cast<int32_t>(v | ~0u << n) : static_cast<int32_t>(v); }
  size_t bit() const { return bit_; }
  void skip_to(size_t b) { bit_ = b; }

 private:
  std::vector<uint32_t> w_;
  size_t bit_ = 0;
};

// An EBAM sample as the reader rebuilds it.
int32_t am_sample(Reader& r, int code) {
  // Codes up to 5 are the width of a signed offset from 2048: code 5 spans -16 to 15.
  if (code <= 5) return r.sext(r.get(code), code) + 2048;
  // The long form takes the offset from 2048 as a 12-bit two's complement number and stores its
  // sign and how many leading bits equal it. For 2053 the offset 5 is 000000000101: sign 0, n = 9,
  // so top is 3, the implied bit gives 4 and the 11 - 9 = 2 remaining bits, 01, make it 5.
  const uint32_t sign = r.get(1), n = r.get(4);
  // With n = 12 the offset is all sign bits, 0 or -1, and nothing further is read.
  int32_t v = sign ? -1 : 0;
  if (n <= 11) {
    const int top = 12 - static_cast<int>(n);  // the bit that differs from the sign
    v = static_cast<int32_t>(sign ? ~0u << top : 0u);
    if (!sign) v |= 1 << (top - 1);
    else v &= ~(1 << (top - 1));
    v |= static_cast<int32_t>(r.get(11 - static_cast<int>(n)));
  }
  return v + 2048;
}

class PackEb : public DdTest {
 protected:
  void SetUp() override {
    // SetUp is also called inside the tests' loops to start each case anew, which puts the run
    // back to 5000; a case with its own run must set it afterwards.
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  // EBRA with header words and hits (pairs), EBAM and EBAF data words.
  static void book_eb(const std::vector<int32_t>& head, const std::vector<int32_t>& hits,
                      const std::vector<int32_t>& am, const std::vector<int32_t>& af, int nlinks = 3) {
    // The header count includes itself, so an empty head gives 1. The hit count is in words, two
    // per hit.
    std::vector<int32_t> w = {static_cast<int32_t>(head.size()) + 1};
    w.insert(w.end(), head.begin(), head.end());
    w.push_back(static_cast<int32_t>(hits.size()));
    w.insert(w.end(), hits.begin(), hits.end());
    const int l = book_words("EBRA", da(), 6, w, nlinks);
    auto sub = [&](int j, const char* name, const std::vector<int32_t>& d) {
      if (d.empty()) return;
      // Five words precede the data: a count of 4 that includes itself, two values, the drop flag
      // and the data length.
      std::vector<int32_t> b = {4, 11, 12, 0, static_cast<int32_t>(d.size())};
      b.insert(b.end(), d.begin(), d.end());
      book_words(name, l, j, b);
    };
    sub(2, "EBAM", am);
    sub(3, "EBAF", af);
  }
};

// The spread of a group about 2048 picks its sample code. Spread 1 gives offsets -1 and 0, which
// fit one bit; 16 gives -16 to 15 for five bits; 17 can reach -17 and 16, just beyond them. From
// the sixth group on the last four words are arbitrary, the second one 0 so that its mask bit
// stays clear.
std::vector<int32_t> am_words(std::mt19937& g) {
  std::vector<int32_t> am(432, 2048);
  for (int grp = 0; grp < 12; ++grp) {
    const int spread = grp == 0 ? 0 : grp == 1 ? 1 : grp == 2 ? 16 : grp == 3 ? 17 : 2048;
    for (int i = 0; i < 36; ++i) {
      int32_t& s = am[static_cast<size_t>(36 * grp + i)];
      if (spread == 2048) s = static_cast<int32_t>(g() % 4096);
      else if (spread > 0) s = 2048 - spread + static_cast<int32_t>(g() % static_cast<unsigned>(2 * spread));
    }
    if (grp >= 5)
      for (int k = 0; k < 4; ++k) am[static_cast<size_t>(36 * grp + 32 + k)] = k == 1 ? 0 : static_cast<int32_t>(g());
  }
  am[36 * 4] = 2048 + 5;
  return am;
}

// Each triple is two words of four 8-bit samples, then X in the low 16 bits, Y in the next eight
// and random bits above. X = 0 on every third and Y = 255 on every fourth triple bring in the
// values that the packer leaves out.
std::vector<int32_t> af_words(std::mt19937& g) {
  std::vector<int32_t> af(300);
  for (int t = 0; t < 100; ++t) {
    const uint32_t width = t % 9;  // 0: all samples 0
    for (int k = 0; k < 2; ++k) {
      uint32_t w = 0;
      for (int b = 0; b < 4; ++b) w |= (width == 0 ? 0u : g() % (1u << width)) << (8 * b);
      af[static_cast<size_t>(3 * t + k)] = static_cast<int32_t>(w);
    }
    const uint32_t x = t % 3 == 0 ? 0u : g() & 0xFFFFu, y = t % 4 == 0 ? 255u : g() % 255u;
    af[static_cast<size_t>(3 * t + 2)] = static_cast<int32_t>(x | y << 16 | (g() & 0xFF000000u));
  }
  return af;
}

TEST_F(PackEb, BlockReadsBackByTheLayout) {
  std::mt19937 g(7);
  std::vector<int32_t> head;
  for (int i = 0; i < 149; ++i) head.push_back(static_cast<int32_t>(g()));
  const std::vector<int32_t> hits = {0x3FFF, static_cast<int32_t>(0xF123F456u), 17, 0x0FFF0FFF};
  const std::vector<int32_t> am = am_words(g), af = af_words(g);
  book_eb(head, hits, am, af);
  DDEBPK();
  const std::vector<uint32_t> b = packed_words();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0] & 0xFFFFu, 6u | 7u << 6);
  EXPECT_EQ(b[0] >> 16, b.size());
  Reader r(std::vector<uint32_t>(b.begin() + 1, b.end()));
  EXPECT_EQ(r.get(14), 2u);
  // 150 header words: 100 kept, the first 99 after the count.
  EXPECT_EQ(r.get(7), 100u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(static_cast<int32_t>(r.get(32)), head[static_cast<size_t>(i)]) << i;
  for (int h = 0; h < 2; ++h) {
    const uint32_t adc = static_cast<uint32_t>(hits[static_cast<size_t>(2 * h + 1)]);
    EXPECT_EQ(r.get(14), static_cast<uint32_t>(hits[static_cast<size_t>(2 * h)]) & 0x3FFFu);
    EXPECT_EQ(r.get(12), adc & 0xFFFu);
    EXPECT_EQ(r.get(12), adc >> 16 & 0xFFFu);
  }
  EXPECT_EQ(r.get(7), 4u);
  for (int32_t v : {11, 12, 0}) EXPECT_EQ(static_cast<int32_t>(r.get(32)), v);
  for (int grp = 0; grp < 12; ++grp) {
    SCOPED_TRACE(grp);
    const int code = static_cast<int>(r.get(3));
    // A spread of 17 needs six bits: code 7, never 6.
    EXPECT_EQ(code, grp <= 1 ? 1 : grp == 2 ? 5 : 7);
    const int n = grp < 5 ? 32 : 28;
    for (int i = 0; i < n; ++i) EXPECT_EQ(am_sample(r, code), am[static_cast<size_t>(36 * grp + i)]) << i;
    if (grp < 5) continue;
    // Bit k set means that word 33 + k of the group follows, with 16 bits for even k and 12 for
    // odd k; a word that is not announced takes no bits.
    const uint32_t mask = r.get(4);
    EXPECT_EQ(mask & 2u, 0u);
    for (int k = 0; k < 4; ++k)
      if (mask >> k & 1u) {
        EXPECT_EQ(r.get(k % 2 == 0 ? 16 : 12),
                  static_cast<uint32_t>(am[static_cast<size_t>(36 * grp + 32 + k)]) & (k % 2 == 0 ? 0xFFFFu : 0xFFFu));
      }
  }
}

TEST_F(PackEb, SampleCodesBitForBit) {
  // Group 1 all 2048: code 1 and a 0 bit per sample; group 5 has a sample of
  // 2048 + 5 among ones that need code 7: sign 0, n = 9, the 2 bits 01.
  std::vector<int32_t> am(432, 2048);
  am[36 * 4] = 2048 + 5;
  // Sample 0 is the offset -2048, which forces the long code on the whole group, so its thirty
  // samples of 2048 cost five bits each: sign 0 and n = 12.
  am[36 * 4 + 1] = 0;
  for (int grp = 5; grp < 12; ++grp)
    for (int k = 32; k < 36; ++k) am[static_cast<size_t>(36 * grp + k)] = 0;
  book_eb({}, {}, am, {});
  DDEBPK();
  BitWriter w;
  w.put(0, 14), w.put(1, 7);
  w.put(4, 7), w.put(11, 32), w.put(12, 32), w.put(0, 32);
  for (int grp = 0; grp < 12; ++grp) {
    if (grp != 4) {
      w.put(1, 3);
      for (int i = 0; i < (grp < 5 ? 32 : 28); ++i) w.put(0, 1);
    } else {
      w.put(7, 3);
      w.put(0, 1), w.put(9, 4), w.put(1, 2);      // 2048 + 5
      w.put(1, 1), w.put(1, 4), w.put(0, 10);     // 0: v = -2048
      for (int i = 2; i < 32; ++i) w.put(0, 1), w.put(12, 4);
    }
    if (grp >= 5) w.put(0, 4);
  }
  EXPECT_TRUE(printed("EBAF bank not present")) << out;
  // A missing sub-bank leaves a 7-bit 0 where its header count would be.
  w.put(0, 7);
  EXPECT_EQ(packed_words(), w.block(6, 7));
}

TEST_F(PackEb, FadcTriplesBitForBit) {
  std::vector<int32_t> af(300, 0);
  for (int t = 0; t < 100; ++t) af[static_cast<size_t>(3 * t + 2)] = 255 << 16;
  af[3] = 255 << 8;                                       // triple 2: a sample of 255
  // The flags come from bits 24-26: 0xFD keeps 101 = 5, and its upper five bits are lost.
  af[5] = static_cast<int32_t>(0xFD000000u | 7u << 16 | 300u);  // flags 5, Y 7, X 300
  book_eb({}, {}, {}, af, 3);
  DDEBPK();
  BitWriter w;
  w.put(0, 14), w.put(1, 7);
  w.put(0, 7);
  w.put(4, 7), w.put(11, 32), w.put(12, 32), w.put(0, 32);
  for (int t = 0; t < 100; ++t) {
    if (t == 1) {
      // The leading byte has the flags in bits 0-2, the sample width in bits 3-5 with 0 for the
      // eight bits that 255 needs, bit 6 for Y and bit 7 for X: 5 + 64 + 128 = 197.
      w.put(5 | 0 << 3 | 1 << 6 | 1 << 7, 8), w.put(7, 8), w.put(300, 16);
      for (int i = 0; i < 8; ++i) w.put(i == 1 ? 255 : 0, 8);
    } else {
      w.put(1 << 3, 8);
      for (int i = 0; i < 8; ++i) w.put(0, 1);
    }
  }
  EXPECT_EQ(packed_words(), w.block(6, 7));
}

TEST_F(PackEb, SectionsLeftOut) {
  std::mt19937 g(3);
  const std::vector<int32_t> am = am_words(g), af = af_words(g);
  struct Case {
    int experiment, run, nlinks;
    std::vector<int32_t> am_bank, af_bank;  // whole sub-banks, empty: none
    std::vector<std::string> messages;
  } cases[] = {
      {0, 5000, 1, {}, {}, {"EBAM bank not present, no trigger info to store", "EBAF bank not present, no FADC info to store"}},
      {0, 5000, 3, {}, {}, {"EBAM bank not present, no trigger info to store", "EBAF bank not present, no FADC info to store"}},
      {1000, 5000, 1, {}, {}, {}},
      {0, 2583, 1, {}, {}, {"EBAM bank not present"}},
      {0, 2584, 1, {}, {}, {"EBAM bank not present", "EBAF bank not present, no FADC info to store"}},
      {0, 5000, 3, {0, 1}, {4, 0, 0, 0, 299}, {"Unexpected EBAM header count:         0", "Unexpected EBAF word count:       299, shd be 300"}},
      {0, 5000, 3, {1, 431}, {1, 9}, {"Unexpected EBAM word count:       431, shd be 432", "Unexpected EBAF word count:         9, shd be 300"}},
      {0, 5000, 3, {4, 0, 0, 1, 432}, {4, 0, 0, 2, 300}, {"Found EBAM drop is on. Drop it", "Found EBAF drop is on. Drop it"}},
  };
  // Every case must end in the same block: whatever is wrong with a sub-bank, its section shrinks
  // to a 7-bit 0 while the header words and the hit stay.
  for (const Case& c : cases) {
    SetUp();
    set_experiment(c.experiment, c.run);
    book_eb({5}, {1, 2}, {}, {}, c.nlinks);
    // The sub-banks are attached here and not through book_eb, whose fixed header could not be
    // malformed. The data length sits right behind the header, so {1, 431} has it in word 2.
    const int l = da_link(6);
    auto sub = [&](int j, const char* name, std::vector<int32_t> b, const std::vector<int32_t>& data) {
      if (b.empty()) return;
      b.insert(b.end(), data.begin(), data.end());
      book_words(name, l, j, b);
    };
    sub(2, "EBAM", c.am_bank, am);
    sub(3, "EBAF", c.af_bank, af);
    DDEBPK();
    for (const std::string& m : c.messages) EXPECT_TRUE(printed(m)) << m << "\n" << out;
    if (c.messages.empty()) {
      EXPECT_EQ(out, "");
    }
    if (c.run == 2583) {
      EXPECT_FALSE(printed("EBAF")) << out;
    }
    BitWriter w;
    w.put(1, 14), w.put(2, 7), w.put(5, 32), w.put(1, 14), w.put(2, 12), w.put(0, 12), w.put(0, 7), w.put(0, 7);
    EXPECT_EQ(packed_words(), w.block(6, 7));
  }
  // The empty links are only reported at level I.
  SetUp();
  book_eb({}, {}, {}, {}, 3);
  DDEBPK();
  EXPECT_TRUE(printed("DDEBPK-  13- I")) << out;
  EXPECT_TRUE(printed("DDEBPK-  14- I")) << out;
}

TEST_F(PackEb, InconsistentEbraRemovesTheBlock) {
  // The header count of 2, the hit count word and its 4 hit words need 2 + 1 + 4 = 7 words, but
  // the bank has 5.
  book_words("EBRA", da(), 6, {2, 9, 4, 1, 2}, 3);
  DDEBPK();
  EXPECT_TRUE(printed("Inconsistency in EB raw data: ND,NRAWHD,NEBHIT=     5     2     2")) << out;
  // The output pointer at 2 means that no block was left in the buffer.
  EXPECT_EQ(PTROUT(), 2);
  SetUp();
  DDEBPK();
  EXPECT_TRUE(printed("No EBRA bank")) << out;
  EXPECT_EQ(PTROUT(), 2);
}

}  // namespace

namespace {

// Real and simulated events, with and without the two sub-banks, through
// the DD banks and the unpacker: the banks come back word for word where the
// layout carries a value (EBAM words 33-36 of groups 1-5 come back 0 and
// words 29-32 of groups 6-12 as 2048; EBAF word 3 loses bits 28-32).
TEST_F(PackEb, RoundTrip) {
  struct Case {
    int experiment;
    bool am, af;
  } cases[] = {{0, true, true}, {0, false, true}, {0, true, false}, {1000, true, true}, {1000, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.experiment << c.am << c.af);
    SetUp();
    set_experiment(c.experiment, 5000);
    std::mt19937 g(11);
    std::vector<int32_t> am = am_words(g), af = af_words(g);
    for (int grp = 0; grp < 12; ++grp)
      for (int k = grp < 5 ? 32 : 28; k < 32 + (grp < 5 ? 4 : 0); ++k)
        am[static_cast<size_t>(36 * grp + k)] = grp < 5 ? 0 : 2048;
    for (int grp = 5; grp < 12; ++grp) {
      // These words are cut to the 16 or 12 bits stored, so that the comparison can be exact.
      am[static_cast<size_t>(36 * grp + 32)] &= 0xFFFF, am[static_cast<size_t>(36 * grp + 33)] &= 0xFFF;
      am[static_cast<size_t>(36 * grp + 34)] &= 0xFFFF, am[static_cast<size_t>(36 * grp + 35)] &= 0xFFF;
    }
    for (int t = 0; t < 100; ++t) af[static_cast<size_t>(3 * t + 2)] &= 0x07FFFFFF;
    const std::vector<int32_t> hits = {0x3FFF, 0x0FFF0FFF, 1, 0, 777, 0x0ABC0123};
    book_eb({10, -20, 30, 40}, hits, c.am ? am : std::vector<int32_t>{}, c.af ? af : std::vector<int32_t>{});
    std::vector<int32_t> ebra = words(da_link(6)), ebam, ebaf;
    if (c.am) ebam = words(LQ(da_link(6) - 2));
    if (c.af) ebaf = words(LQ(da_link(6) - 3));
    round_trip(6, 6);
    const int l = da_link(6);
    ASSERT_GT(l, 0);
    EXPECT_EQ(words(l), ebra);
    EXPECT_EQ(LQ(l - 2) > 0 ? words(LQ(l - 2)) : std::vector<int32_t>{}, ebam);
    EXPECT_EQ(LQ(l - 3) > 0 ? words(LQ(l - 3)) : std::vector<int32_t>{}, ebaf);
  }
}

}  // namespace
