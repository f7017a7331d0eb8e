// The TB, TE, SI, SW, TR and SC blocks: each packer's block against one
// encoded here from the block layout, and round trips raw banks -> block ->
// DD banks -> stream -> raw banks with exactly the stated loss.
#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Blocks : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  // The block packed for code k from a fresh buffer.
  static std::vector<uint32_t> pack(int k) {
    const int32_t code = k;
    DDPACK(&code, 1);
    return packed_words();
  }
};

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// ---------------------------------------------------------------- TB

TEST_F(Blocks, TbLayout) {
  // Two six-word slat records (word 8, the second slat, is not zero), two
  // pattern units, one TDC and one ADC entry.
  const std::vector<int32_t> tbra = {13,  5,   100, -200,    300, -4096, 99, 160, 4095, 0, 7, 8, 77,
                                     5,   1,   0x1ABCD, 33, 0x0F0F, 3, 1023, -5, 3, 2, 17};
  book_words("TBRA", da(), 4, tbra);
  BitWriter w;
  w.put(2, 8), w.put(2, 4), w.put(1, 4), w.put(1, 4);
  for (uint32_t v : {5u, 4196u, 3896u, 4396u, 0u}) w.put(v, v == 5u ? 8 : 13);
  w.put(160, 8);
  for (uint32_t v : {8191u, 4096u, 4103u, 4104u}) w.put(v, 13);
  w.put(0, 4), w.put(0xABCD, 16), w.put(2, 4), w.put(0x0F0F, 16);
  w.put(1023, 10), w.put(4091, 13), w.put(2, 10), w.put(4113, 13);
  EXPECT_EQ(pack(4), w.block(4, 1));

  round_trip(4, 4);
  std::vector<int32_t> want = {13, 5, 100, -200, 300, -4096, 0, 160, 4095, 0, 7, 8, 0, 21};
  for (int j = 0; j < 10; ++j) {
    want.push_back(16 * j + 1);
    want.push_back(j == 0 ? 0xABCD : (j == 2 ? 0x0F0F : 0));
  }
  for (int32_t v : {3, 1023, -5, 3, 2, 17}) want.push_back(v);
  EXPECT_EQ(words(da_link(4)), want);
}

TEST_F(Blocks, TbCases) {
  struct Case {
    const char* what;
    std::vector<int32_t> tbra;
    std::vector<uint32_t> counts;  // NSLAT, n, m, k as packed
    std::vector<const char*> messages;
    std::vector<std::pair<int, int32_t>> unpacked;  // (word, value) checks
    int unpacked_words;
  } cases[] = {
      {"no slats", {1, 1, 1, 1}, {0, 0, 0, 0}, {}, {{1, 1}, {2, 21}, {3, 1}, {5, 17}, {21, 145}, {23, 1}, {24, 1}}, 24},
      {"12-word records",
       [] {
         std::vector<int32_t> v(25, 0);
         v[0] = 25;
         v[1] = 1;
         v[13] = 2;
         for (int32_t c : {1, 1, 1}) v.push_back(c);
         return v;
       }(),
       {2, 0, 0, 0}, {}, {{1, 13}, {2, 1}, {8, 2}}, 36},
      {"word 8 set: six-word records",
       [] {
         std::vector<int32_t> v(25, 0);
         v[0] = 25;
         for (int i = 0; i < 4; ++i) v[1 + 6 * i] = i + 1;
         for (int32_t c : {1, 1, 1}) v.push_back(c);
         return v;
       }(),
       {4, 0, 0, 0}, {}, {{1, 25}, {20, 4}}, 48},
      {"amplitude 5000",
       {7, 3, 5000, 0, 0, 0, 0, 1, 1, 1},
       {1, 0, 0, 0},
       {"Invalid TOF amplitude:      5000, shd be   -4096-   4095, pegging"},
       {{3, 4095}},
       30},
      {"TPU pairs dropped",
       {1, 7, 18, 1, 177, 1, 17, 0, 1, 1},
       {0, 0, 0, 0},
       {"Bad TPU starting address:    18, shd be 16*n+1", "Bad TPU starting address:   177, shd be 1-145"},
       {{4, 0}},
       24},
      {"one 12-word record",
       [] {
         std::vector<int32_t> v(13, 0);
         v[0] = 13;
         v[1] = 5;
         for (int32_t c : {1, 1, 1}) v.push_back(c);
         return v;
       }(),
       {1, 0, 0, 0}, {}, {{1, 7}, {2, 5}}, 30},
      {"fifteen TDC and ADC entries",
       [] {
         std::vector<int32_t> v{1, 1};
         for (int list = 0; list < 2; ++list) {
           v.push_back(31);
           for (int32_t j = 1; j <= 15; ++j) v.push_back(100 * list + j), v.push_back(-j);
         }
         return v;
       }(),
       {0, 0, 15, 15}, {}, {{23, 31}, {52, 15}, {53, -15}, {54, 31}, {55, 101}, {84, -15}}, 84},
      {"slat 0", {7, 0, 1, 2, 3, 4, 9, 1, 1, 1}, {1, 0, 0, 0},
       {"Invalid TOF slat number:       0, shd be 1-160", "Original TOF slat number was corrupt, flagging"},
       {{2, 255}, {3, 1}, {7, 0}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    book_words("TBRA", da(), 4, c.tbra);
    out.clear();
    const std::vector<uint32_t> b = pack(4);
    ASSERT_GE(b.size(), 2u);
    const uint32_t cw = b[1];
    EXPECT_EQ((std::vector<uint32_t>{cw & 255u, cw >> 8 & 15u, cw >> 12 & 15u, cw >> 16 & 15u}), c.counts);
    round_trip(4, 4);
    for (const char* m : c.messages) EXPECT_TRUE(printed(m)) << m << "\n" << out;
    const int l = da_link(4);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l - 1), c.unpacked_words);
    for (auto [word, v] : c.unpacked) EXPECT_EQ(IQ(l + word), v) << word;
  }
}

TEST_F(Blocks, TbRefusedBanks) {
  struct Case {
    std::vector<int32_t> tbra;
    const char* message;
  } cases[] = {
      {{0, 1, 1, 1}, "Invalid TOF sub-block word count:         0"},
      {{5, 0, 0, 0, 0, 1, 1, 1}, "Bad TOF subblock word count:       5"},
      {{1, 2, 1, 1}, "Bad TPU subblock word count:       2, shd be 2*n+1"},
      {{1, 23, 1, 1}, "Bad TPU count:      11, shd be 0-10"},
      {{1, 1, 33, 1}, "Bad TDC count:      16, shd be 0-15"},
      {{1, 1, 1, 33}, "Bad ADC count:      16, shd be 0-15"},
      {{1, 1, 1, 5}, "TBRA bank too small, ND=       4, expected       8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    book_words("TBRA", da(), 4, c.tbra);
    out.clear();
    EXPECT_TRUE(pack(4).empty());
    EXPECT_TRUE(printed(c.message)) << out;
  }
}

TEST_F(Blocks, TbUnitAboveNineIsDropped) {
  // A damaged block naming unit 12: the ten pairs stay as they are.
  BitWriter w;
  w.put(0, 8), w.put(1, 4), w.put(0, 4), w.put(0, 4);
  w.put(12, 4), w.put(0x1234, 16);
  const std::vector<uint32_t> blk = w.block(4, 1);
  DDBUFF(1) = 1 + static_cast<int>(blk.size());
  for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
  DDTBUP();
  const int l = da_link(4);
  ASSERT_GT(l, 0);
  EXPECT_EQ(IQ(l - 1), 24);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(IQ(l + 4 + 2 * j), 0);
  EXPECT_EQ(IQ(l + 23), 1);
}

// At most 160 slats and 10 pattern units are unpacked.
TEST_F(Blocks, TbUnpackedCountLimits) {
  struct Case {
    int nslat, n;
    bool ok;
  } cases[] = {{160, 0, true}, {161, 0, false}, {0, 10, true}, {0, 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nslat << " " << c.n);
    SetUp();
    BitWriter w;
    w.put(c.nslat, 8), w.put(c.n, 4), w.put(0, 4), w.put(0, 4);
    for (int i = 0; i < 60 * c.nslat + 20 * c.n; ++i) w.put(0, 1);
    const std::vector<uint32_t> blk = w.block(4, 1);
    DDBUFF(1) = 1 + static_cast<int>(blk.size());
    for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
    out.clear();
    DDTBUP();
    EXPECT_EQ(printed("Invalid TOF and/or TPU counts:"), !c.ok) << out;
    const int l = da_link(4);
    EXPECT_EQ(l > 0, c.ok);
    if (l > 0) {
      EXPECT_EQ(IQ(l + 1), 6 * c.nslat + 1);
    }
  }
}

// Counts that claim more than the block holds refuse the block: nothing is
// read from the words behind it (here a stale block of an earlier event).
TEST_F(Blocks, TbCountsBeyondTheBlockAreRefused) {
  struct Case {
    int nslat, n, m, k;
    bool fits;
  } cases[] = {{0, 3, 0, 0, true}, {0, 4, 0, 0, false}, {1, 0, 0, 0, true},
               {2, 0, 0, 0, false}, {0, 0, 3, 0, true},  {0, 0, 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nslat << " " << c.n << " " << c.m << " " << c.k);
    SetUp();
    // the counts and 76 bits more, all zero: 60 a slat, 20 a unit, 23 an entry
    BitWriter w;
    w.put(c.nslat, 8), w.put(c.n, 4), w.put(c.m, 4), w.put(c.k, 4);
    w.put(0, 32), w.put(0, 32);
    const std::vector<uint32_t> blk = w.block(4, 1);
    ASSERT_EQ(blk.size(), 4u);
    DDBUFF(1) = 1 + static_cast<int>(blk.size());
    for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
    for (int i = 0; i < 8; ++i) DDBUFF(6 + i) = -1;
    out.clear();
    DDTBUP();
    EXPECT_EQ(printed("Corrupt TB dense data, counts"), !c.fits) << out;
    EXPECT_EQ(da_link(4) > 0, c.fits);
  }
}

// ---------------------------------------------------------------- TE

namespace {
void te_tree(int lda_link_sup, bool with_teaq, int n1 = 2, int teta_words = 2) {
  (void)lda_link_sup;
  auto at = [](int32_t sup, const char* name, int j, std::vector<int32_t> w, int nl = 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, sup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
    for (size_t i = 0; i < w.size(); ++i) IQ(l + 1 + int(i)) = w[i];
    return l;
  };
  const int lda = RCLINK.I(lk::kDA);
  at(lda, "TERA", 23, {31, 32}, 5);
  auto tera = [] { return LQ(RCLINK.I(lk::kDA) - 23); };
  at(tera(), "TERD", 1, {n1, 1, 55}, 10);
  auto terd = [&] { return LQ(tera() - 1); };
  at(terd(), "TET", 1, {}, 5);
  at(terd(), "TEA", 2, {}, 5);
  at(terd(), "TETR", 3, {9});
  auto tet = [&] { return LQ(terd() - 1); };
  auto tea = [&] { return LQ(terd() - 2); };
  std::vector<int32_t> teta = {1, 2};
  teta.resize(teta_words);
  at(tet(), "TETA", 1, teta);
  at(tet(), "TET0", 2, {3, 4});
  at(tet(), "TETW", 3, {5, 6});
  at(tea(), "TEAA", 1, {7});
  if (with_teaq) at(tea(), "TEAQ", 2, {8});
}
std::vector<std::vector<int32_t>> te_words() {
  std::vector<std::vector<int32_t>> r;
  const int terd = LQ(LQ(RCLINK.I(lk::kDA) - 23) - 1);
  auto w = [](int l) {
    std::vector<int32_t> v;
    for (int i = 1; i <= IQ(l - 1); ++i) v.push_back(IQ(l + i));
    return v;
  };
  r.push_back(w(terd));
  for (int j = 1; j <= 3; ++j) r.push_back(w(LQ(LQ(terd - 1) - j)));
  for (int j = 1; j <= 2; ++j) r.push_back(w(LQ(LQ(terd - 2) - j)));
  r.push_back(w(LQ(terd - 3)));
  return r;
}
}  // namespace

TEST_F(Blocks, TeLayoutAndRoundTrip) {
  te_tree(0, true);
  BitWriter w;
  for (uint32_t v : {2u, 1u, 1u, 3u, 5u, 2u, 4u, 6u, 7u, 8u, 9u}) w.put(v, 32);
  EXPECT_EQ(pack(21), w.block(21, 1));
  round_trip(21, 23);
  const std::vector<std::vector<int32_t>> want = {{2, 1, 0}, {1, 2}, {3, 4}, {5, 6}, {7}, {8}, {9}};
  EXPECT_EQ(te_words(), want);
}

TEST_F(Blocks, TeMissingBankAndShortBank) {
  te_tree(0, false);
  EXPECT_TRUE(pack(21).empty());
  EXPECT_TRUE(printed("No TEAQ bank present")) << out;
  // The last bank looked for.
  SetUp();
  te_tree(0, true);
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(LQ(LQ(RCLINK.I(lk::kDA) - 23) - 1) - 3), " ");
  EXPECT_TRUE(pack(21).empty());
  EXPECT_TRUE(printed("No TETR bank present")) << out;
  // A DA bank needs link 23 to carry the tree.
  for (int ns : {22, 23}) {
    SetUp();
    MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), "L");
    int32_t lrev = rev(), lda = 0;
    MZBOOK(ixevent(), lda, lrev, -3, "DA", ns, ns, 18, 2, 0);
    RCLINK.I(lk::kDA) = lda;
    out.clear();
    EXPECT_TRUE(pack(21).empty());
    EXPECT_TRUE(printed(ns == 22 ? "DDTEPK-  11- W" : "DDTEPK-   1- W")) << out;
    EXPECT_TRUE(printed("No TERA bank present")) << out;
  }
  // A TETA of one word under a count of 2: its missing word packs as 0.
  SetUp();
  te_tree(0, true, 2, 1);
  round_trip(21, 23);
  EXPECT_EQ(te_words()[1], (std::vector<int32_t>{1, 0}));
}

TEST_F(Blocks, ExistingBanksKeptOrReplaced) {
  // Every unpacker keeps an existing bank, or with DDOVRRID rebuilds it.
  struct Case {
    int code, link;
    const char* name;
    const char* what;
    std::vector<int32_t> words;
  } cases[] = {
      {4, 4, "TBRA", "TB", [] {
         std::vector<int32_t> v = {1, 21};
         for (int j = 0; j < 10; ++j) v.push_back(16 * j + 1), v.push_back(j);
         v.push_back(1), v.push_back(1);
         return v;
       }()},
      {15, 15, "TRRA", "TR", {3, 0, 0}},
      {17, 17, "SCRA", "SC", std::vector<int32_t>(50, 3)}, {19, 20, "SIRA", "SI", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (int override : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (override ? " replaced" : " kept"));
      SetUp();
      book_words(c.name, da(), c.link, c.words, c.code == 19 ? 4 : 0);
      const std::vector<int32_t> packed = words(da_link(c.link));
      const int32_t k = c.code;
      DDPACK(&k, 1);
      DDLOGN(0);
      // The bank of the event now differs from the one packed.
      IQ(da_link(c.link) + 1) = 12345;
      DDGET();
      DDPARM.I(dd::kOverride) = override;
      out.clear();
      const int32_t again = -k;
      DDUNPK(&again, 1);
      if (override) {
        EXPECT_TRUE(printed(std::string(c.name) + " bank already exists, dropping to recreate")) << out;
        std::vector<int32_t> got = words(da_link(c.link));
        got.resize(packed.size());
        EXPECT_EQ(got, packed);
      } else {
        EXPECT_TRUE(printed(std::string(c.name) + " bank exists, ignoring " + c.what + " dense data")) << out;
        EXPECT_EQ(IQ(da_link(c.link) + 1), 12345);
      }
    }
  }
  // SW: the structure under SWRA is kept, or rebuilt whole.
  for (int override : {0, 1}) {
    SCOPED_TRACE(override ? "SWRA replaced" : "SWRA kept");
    SetUp();
    book_words("SWRA", da(), 22, {0}, 5);
    book_words("SWRR", da_link(22), 1, {-1, -1, 5, -1, 63});
    const int32_t sw = 20, again = -20;
    DDPACK(&sw, 1);
    DDLOGN(0);
    IQ(LQ(da_link(22) - 1) + 3) = 12345;
    DDGET();
    DDPARM.I(dd::kOverride) = override;
    out.clear();
    DDUNPK(&again, 1);
    EXPECT_TRUE(printed(override ? "SWRA bank already exists, dropping to recreate"
                                 : "SWRA bank exists, ignoring SW dense data"))
        << out;
    EXPECT_EQ(IQ(LQ(da_link(22) - 1) + 3), override ? 5 : 12345);
  }
  // The TE tree is replaced whole.
  SetUp();
  te_tree(0, true);
  const int32_t te = 21, again = -21;
  DDPACK(&te, 1);
  DDLOGN(0);
  IQ(LQ(LQ(LQ(LQ(da() - 23) - 1) - 1) - 1) + 1) = 999;  // TETA word 1
  DDGET();
  DDPARM.I(dd::kOverride) = 1;
  DDUNPK(&again, 1);
  EXPECT_TRUE(printed("TERA bank already exists, dropping to recreate"));
  EXPECT_EQ(te_words()[1], (std::vector<int32_t>{1, 2}));
}

// ---------------------------------------------------------------- SI

TEST_F(Blocks, SiLayoutAndRoundTrip) {
  const int lsira = book_words("SIRA", da(), 20, {11, 12}, 4);
  (void)lsira;
  std::vector<std::vector<int32_t>> sird;
  for (int n = 0; n < 3; ++n) {
    std::vector<int32_t> w(8 + 2 * n);
    for (size_t i = 0; i < w.size(); ++i) w[i] = 100 * n + static_cast<int>(i);
    w[2] = n;
    sird.push_back(w);
  }
  // The chain in order: each booked after the last.
  int32_t last = 0;
  for (size_t n = 0; n < sird.size(); ++n) {
    int32_t l = 0;
    if (n == 0) {
      int32_t sup = da_link(20);
      MZBOOK(ixevent(), l, sup, -1, "SIRD", 0, 0, static_cast<int>(sird[n].size()), 2, 0);
    } else {
      MZBOOK(ixevent(), l, last, 0, "SIRD", 0, 0, static_cast<int>(sird[n].size()), 2, 0);
    }
    for (size_t i = 0; i < sird[n].size(); ++i) IQ(l + 1 + int(i)) = sird[n][i];
    last = l;
  }
  BitWriter w;
  w.put(11, 32), w.put(12, 32), w.put(0, 32), w.put(3, 8);
  for (const auto& b : sird) {
    w.put(static_cast<uint32_t>(b.size()), 16);
    for (int32_t v : b) w.word(u(v));
    w.next_word();
  }
  EXPECT_EQ(pack(19), w.block(19, 2));
  EXPECT_TRUE(printed("SIRA bank has only 2 words, expected >=3"));
  round_trip(19, 20);
  const int l = da_link(20);
  EXPECT_EQ(words(l), (std::vector<int32_t>{11, 12, 0, 0, 0}));
  std::vector<std::vector<int32_t>> got;
  for (int s = LQ(l - 1); s > 0; s = LQ(s)) got.push_back(words(s));
  EXPECT_EQ(got, sird);
  // Scheme 1 carried five header words.
  SetUp();
  BitWriter v;
  for (uint32_t i = 1; i <= 5; ++i) v.put(i, 32);
  v.put(0, 8);
  const std::vector<uint32_t> blk = v.block(19, 1);
  DDBUFF(1) = 1 + static_cast<int>(blk.size());
  for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
  DDSIUP();
  ASSERT_GT(da_link(20), 0) << out;
  EXPECT_EQ(words(da_link(20)), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(LQ(da_link(20) - 1), 0);
}

TEST_F(Blocks, SiChainsRefused) {
  struct Case {
    const char* what;
    int banks, ndw;
    int32_t word3;         // word 3 of the first bank
    const char* message;   // nullptr: the chain comes back whole
  } cases[] = {
      {"count disagrees with word 3", 2, 8, 1, "SIRD bank contains       8 words, expected      10"},
      {"only the low half of word 3 counts", 2, 8, 0x10000, nullptr},
      {"bit 16 of word 3 counts", 1, 8, 0x8000, "SIRD bank contains       8 words, expected   65544"},
      {"seven words", 1, 7, 0, "SIRD bank has only 7 words, expected >=8"},
      {"more than 255 banks", 256, 8, 0, "SIRD banks"},
      {"255 banks", 255, 8, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    book_words("SIRA", da(), 20, {1, 2, 3}, 4);
    for (int n = 0; n < c.banks; ++n) {
      int32_t sup = da_link(20), l = 0;
      MZBOOK(ixevent(), l, sup, -1, "SIRD", 0, 0, c.ndw, 2, 0);
      IQ(l + 3) = n == 0 ? c.word3 : 0;
    }
    out.clear();
    round_trip(19, 20);
    const int l = da_link(20);
    ASSERT_GT(l, 0);
    EXPECT_EQ(words(l), (std::vector<int32_t>{1, 2, 3, 0, 0}));
    if (c.message != nullptr) {
      EXPECT_TRUE(printed(c.message)) << out;
      EXPECT_EQ(LQ(l - 1), 0);
    } else {
      EXPECT_FALSE(printed("DDSIPK-")) << out;
      int got = 0;
      for (int sd = LQ(l - 1); sd > 0; sd = LQ(sd)) ++got;
      EXPECT_EQ(got, c.banks);
    }
  }
  // A DA bank without link 20: silent for real data before run 1975 only.
  struct Old {
    int experiment, run, links;
    const char* message;
  } old[] = {{0, 1974, 19, nullptr},
             {0, 1975, 19, "DDSIPK-   1-"},
             {999, 1974, 19, nullptr},
             {1000, 1974, 19, "DDSIPK-   1-"},
             {0, 1974, 20, "DDSIPK-   2-"}};
  for (const Old& o : old) {
    SCOPED_TRACE(testing::Message() << o.experiment << " " << o.run << " " << o.links);
    SetUp();
    set_experiment(o.experiment, o.run);
    MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), "L");
    int32_t lrev = rev(), lda = 0;
    MZBOOK(ixevent(), lda, lrev, -3, "DA", o.links, o.links, 18, 2, 0);
    RCLINK.I(lk::kDA) = lda;
    out.clear();
    EXPECT_TRUE(pack(19).empty());
    if (o.message != nullptr) {
      EXPECT_TRUE(printed(o.message)) << out;
    } else {
      EXPECT_TRUE(out.empty()) << out;
    }
  }
  // Old real data without the silicon structure: silent on both sides.
  SetUp();
  set_experiment(0, 1974);
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), "L");
  int32_t lrev = rev(), lda = 0;
  MZBOOK(ixevent(), lda, lrev, -3, "DA", 18, 18, 18, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  out.clear();
  EXPECT_TRUE(pack(19).empty());
  DDLOGN(0);
  DDGET();
  const int32_t si = 19;
  DDUNPK(&si, 1);
  EXPECT_TRUE(out.empty()) << out;
}

// ---------------------------------------------------------------- SW

namespace {

// A raw end bank from its parts: S and T follow from the pad field, sums
// and trigger words given.
std::vector<int32_t> sw_bank(const std::vector<int>& halves, int nhw, const std::vector<int32_t>& sums,
                             const std::vector<int32_t>& trig, int32_t seq = 77) {
  const int s = sums.empty() && trig.empty() ? -1 : nhw;
  const int t = trig.empty() ? -1 : nhw + 2 * static_cast<int>(sums.size());
  std::vector<int32_t> w = {s, t, seq, -1, 63};
  std::vector<int> h = halves;
  while (static_cast<int>(h.size()) < nhw) h.push_back(0xFFFF);
  if (h.size() % 2) h.push_back(0xFFFF);
  for (size_t i = 0; i < h.size(); i += 2) w.push_back(static_cast<int32_t>(u(h[i]) << 16 | u(h[i + 1])));
  w.insert(w.end(), sums.begin(), sums.end());
  w.insert(w.end(), trig.begin(), trig.end());
  return w;
}

}  // namespace

TEST_F(Blocks, SwValuesAndRuns) {
  // Pads 1 and 2: 1020 in 5 bits (range 2), 1041 in 14 (range 1).
  const std::vector<int32_t> swrr = sw_bank({0x4000, 0x8000, 1020, 1041}, 6, {}, {});
  book_words("SWRA", da(), 22, {0}, 5);
  book_words("SWRR", da_link(22), 1, swrr);
  BitWriter w;
  w.put(8, 16), w.put(0, 16);
  w.put(65535, 16), w.put(65535, 16), w.put(77, 32), w.put(0, 1), w.put(1, 9);
  w.put(0, 4), w.put(0, 5), w.put(0, 1), w.put(1, 1), w.put(2, 4);
  w.put(0, 6), w.put(0, 4), w.put(1, 1), w.put(11, 5);
  w.put(1, 6), w.put(0, 4), w.put(0, 1), w.put(1041, 14);
  w.put(0, 1), w.put(0, 1);
  w.next_word();
  w.put(0, 1), w.put(0, 1);
  out.clear();
  EXPECT_EQ(pack(20), w.block(20, 4, 1));
  EXPECT_TRUE(printed("Corrected raw banks do not exist -- using SWR* banks"));
  EXPECT_TRUE(printed("No left side bank for SW"));
  round_trip(20, 22);
  const int l = da_link(22);
  EXPECT_EQ(words(LQ(l - 1)), swrr);
  EXPECT_EQ(LQ(l - 2), 0);
}

TEST_F(Blocks, SwRoundTrip) {
  std::vector<int> right;
  // Wedge 5 layer 3: all 64 pads from one address (run mode, four runs).
  right.push_back(0x4000 | 3 << 4 | 5);
  right.push_back(0x8000);
  for (int i = 0; i < 64; ++i) right.push_back(100 + i);
  // Wedge 2 layer 1: pads 1, 3, ..., 21 alternating ranges (mask mode).
  right.push_back(0x4000 | 1 << 4 | 2);
  for (int p = 1; p <= 21; p += 2) {
    right.push_back(0x8000 | (p - 1));
    right.push_back(p % 4 == 1 ? 1020 : 1041);
  }
  // Wedge 7 layer 0: pads 10-20 in range 2, then after a gap 23-26.
  right.push_back(0x4000 | 7);
  right.push_back(0x8000 | 9);
  for (int i = 0; i < 11; ++i) right.push_back(1009 + i);
  right.push_back(0x8000 | 22);
  for (int i = 0; i < 4; ++i) right.push_back(2000 + i);
  std::vector<int32_t> trig(31);
  for (int k = 1; k <= 31; ++k) trig[k - 1] = k == 1 ? 0xABC : (k <= 4 ? 0xABCDEF : (k == 31 ? 9 : -k));
  const std::vector<int32_t> swrr = sw_bank(right, 110, {1, -2, 3, 4}, trig);
  const std::vector<int32_t> swrl = {-1, -1, 5, 0x1234, 17};
  const std::vector<int32_t> swcr = sw_bank({0x4000 | 18 << 4, 0x8000 | 63, 16383}, 4, {42}, {});
  book_words("SWRA", da(), 22, {0}, 7);
  book_words("SWRR", da_link(22), 1, swrr);
  book_words("SWRL", da_link(22), 2, swrl);
  book_words("SWCR", da_link(22), 3, swcr);
  book_words("SWSR", da_link(22), 6, {5, 6, 7});
  out.clear();
  round_trip(20, 22);
  EXPECT_TRUE(printed("Will pack raw and corrected data banks"));
  const int l = da_link(22);
  ASSERT_GT(l, 0);
  EXPECT_EQ(words(LQ(l - 1)), swrr);
  EXPECT_EQ(words(LQ(l - 2)), swrl);
  EXPECT_EQ(words(LQ(l - 3)), swcr);
  EXPECT_EQ(LQ(l - 4), 0);
  EXPECT_EQ(words(LQ(l - 6)), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(LQ(l - 7), 0);
}

// Trigger words are carried in their widths: word 1 in 12 bits, 2-4 in 24,
// 5-30 in 32, 31 in 4, the later ones in 32.
TEST_F(Blocks, SwTriggerWidths) {
  const std::vector<int32_t> trig(33, -1);
  std::vector<int32_t> want(33, -1);
  want[0] = 0xFFF;
  for (int k = 2; k <= 4; ++k) want[static_cast<size_t>(k - 1)] = 0xFFFFFF;
  want[30] = 0xF;
  book_words("SWRA", da(), 22, {0}, 5);
  book_words("SWRR", da_link(22), 1, sw_bank({0x4000, 0x8000, 1020}, 4, {}, trig));
  out.clear();
  round_trip(20, 22);
  const int l = da_link(22);
  ASSERT_GT(l, 0);
  EXPECT_EQ(words(LQ(l - 1)), sw_bank({0x4000, 0x8000, 1020}, 4, {}, want)) << out;
}

// Scheme 4 carries up to 127 trigger words; an old DA bank without link 22
// is silent for experiments below 4 with runs below 3614 only.
TEST_F(Blocks, SwTriggerCountAndOldStructure) {
  for (size_t nt : {127u, 128u}) {
    SCOPED_TRACE(nt);
    SetUp();
    book_words("SWRA", da(), 22, {0}, 5);
    book_words("SWRR", da_link(22), 1, sw_bank({0x4000, 0x8000, 1020}, 4, {}, std::vector<int32_t>(nt, 5)));
    out.clear();
    round_trip(20, 22);
    EXPECT_EQ(printed("SW bank has  128 trigger wds, expected 0-127"), nt == 128) << out;
    ASSERT_GT(da_link(22), 0);
    EXPECT_EQ(IQ(LQ(da_link(22) - 1) - 1), 7 + static_cast<int>(nt));
  }
  struct Old {
    int experiment, run;
    bool message;
  } old[] = {{3, 3613, false}, {3, 3614, true}, {4, 3613, true}};
  for (const Old& o : old) {
    SCOPED_TRACE(testing::Message() << o.experiment << " " << o.run);
    SetUp();
    set_experiment(o.experiment, o.run);
    MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), "L");
    int32_t lrev = rev(), lda = 0;
    MZBOOK(ixevent(), lda, lrev, -3, "DA", 21, 21, 18, 2, 0);
    RCLINK.I(lk::kDA) = lda;
    out.clear();
    EXPECT_TRUE(pack(20).empty());
    EXPECT_EQ(printed("No SW data to pack, looks like old structure"), o.message) << out;
  }
}

TEST_F(Blocks, SwOffsetsTooLargeKeepTheStreamInStep) {
  std::vector<int32_t> bad = sw_bank({}, 0, {}, {});
  bad[0] = 70000;
  const std::vector<int32_t> swrl = sw_bank({0x4001, 0x8000, 500}, 4, {}, {});
  book_words("SWRA", da(), 22, {0}, 5);
  book_words("SWRR", da_link(22), 1, bad);
  book_words("SWRL", da_link(22), 2, swrl);
  out.clear();
  round_trip(20, 22);
  EXPECT_TRUE(printed("Sum/trigger offsets too large     70000        -1")) << out;
  const int l = da_link(22);
  EXPECT_EQ(LQ(l - 1), 0);
  EXPECT_EQ(words(LQ(l - 2)), swrl);
}

TEST_F(Blocks, SwDamagedPadFields) {
  struct Case {
    std::vector<int> halves;
    const char* message;
    std::vector<int> restored;  // the pad field rebuilt
  } cases[] = {
      {{0x4001, 300, 0x4002, 0x8000, 7}, "Invalid wedge and pad no. before SW data:", {0x4002, 0x8000, 7}},
      {{0x8000, 0x4003, 0x8000, 8}, "SW pad addr. word without preceding wedge no.", {0x4003, 0x8000, 8}},
      {{0x4000 | 19 << 4, 0x8000, 1}, "Invalid SW layer:    20 (shd be 1-19)", {}},
      {{0x4001, 0x8000 | 63, 1, 2}, "Invalid SW pad number:    65 (shd be 1-64)", {}},
      {{0x4001, 0xC000}, "Unknown type of SW half-word: C000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    book_words("SWRA", da(), 22, {0}, 5);
    book_words("SWRR", da_link(22), 1, sw_bank(c.halves, 6, {}, {}));
    out.clear();
    round_trip(20, 22);
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(words(LQ(da_link(22) - 1)), sw_bank(c.restored, 6, {}, {}));
  }
}

// ---------------------------------------------------------------- TR

TEST_F(Blocks, TrCases) {
  struct Case {
    const char* what;
    std::vector<int32_t> trra;
    std::vector<int32_t> back;  // empty: equal to trra
    const char* message;
  } cases[] = {
      {"three words", {3, 0, 0}, {}, nullptr},
      {"C1 10", {10, 1, 0, 4, 5, 6, 7, 8, 9, 10, -1}, {}, nullptr},
      {"C1 14 with C4", {14, 0, 0, 4, 5, 6, 7, 8, 9, 10, 2, 12, 13, 14, 21, 22},
       {14, 0, 0, 4, 5, 6, 7, 8, 9, 10, 2, 0, 0, 0, 21, 22}, nullptr},
      {"sub-block 3", {3, 0, 3, 0 | 4 << 16, 5 | 2036 << 16, 5000}, {3, 0, 3, 0, 8 | 2032 << 16, 2040}, nullptr},
      {"C1 11 with C4", {11, 0, 0, 4, 5, 6, 7, 8, 9, 10, 1, 31}, {}, nullptr},
      {"sub-block 2 of 255",
       [] {
         std::vector<int32_t> v = {3, 255, 0};
         for (int i = 0; i < 255; ++i) v.push_back(i + 7);
         return v;
       }(),
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    book_words("TRRA", da(), 15, c.trra);
    out.clear();
    round_trip(15, 15);
    EXPECT_FALSE(printed("DDTRPK-")) << out;
    EXPECT_EQ(words(da_link(15)), c.back.empty() ? c.trra : c.back);
  }
  // The 3-word bank: one word of sizes.
  SetUp();
  book_words("TRRA", da(), 15, {3, 0, 0});
  BitWriter w;
  w.put(3, 8), w.put(0, 24);
  EXPECT_EQ(pack(15), w.block(15, 2));

  // A 300-word sub-block 2: its first 255 words, sub-block 3 from its place.
  SetUp();
  std::vector<int32_t> t = {3, 300, 1};
  for (int i = 0; i < 300; ++i) t.push_back(i + 1);
  t.push_back(16 | 800 << 16);
  book_words("TRRA", da(), 15, t);
  out.clear();
  round_trip(15, 15);
  EXPECT_TRUE(printed("TRRA word count 2=   300, expected <= 255")) << out;
  const std::vector<int32_t> got = words(da_link(15));
  ASSERT_EQ(got.size(), 3u + 255u + 1u);
  EXPECT_EQ(got[1], 255);
  EXPECT_EQ(got[257], 255);
  EXPECT_EQ(got[258], 16 | 800 << 16);
}

// ---------------------------------------------------------------- SC

TEST_F(Blocks, ScCases) {
  struct Case {
    const char* what;
    int words, run;
    int32_t word1;
    const char* message;
    int npack;
    int back_words;
  } cases[] = {
      {"60 words", 60, 8000, 1, nullptr, 50, 50},
      {"40 words, run 8000", 40, 8000, 1, "SCRA bank has 40 words, expected at least 50", 40, 40},
      {"40 words, run 6000", 40, 6000, 1, nullptr, 40, 40},
      {"40 words, run 7000", 40, 7000, 1, nullptr, 40, 40},
      {"40 words, run 7001", 40, 7001, 1, "SCRA bank has 40 words, expected at least 50", 40, 40},
      {"word 1 above its width", 50, 8000, 3145729, "SCRA word  1 has value=  300001, exp. no bits inFFF00000", 50, 50},
      {"8 words", 8, 6000, 1, nullptr, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set_experiment(0, c.run);
    std::vector<int32_t> w(c.words);
    for (int i = 0; i < c.words; ++i) w[i] = i + 1;
    w[0] = c.word1;
    book_words("SCRA", da(), 17, w);
    out.clear();
    const std::vector<uint32_t> b = pack(17);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(static_cast<int>(b[1] & 63u), c.npack);
    if (c.message != nullptr) {
      EXPECT_TRUE(printed(c.message)) << out;
    } else {
      EXPECT_FALSE(printed("DDSCPK")) << out;
    }
    round_trip(17, 17);
    std::vector<int32_t> want(w.begin(), w.begin() + c.npack);
    want[0] &= 0xFFFFF;
    want.resize(c.back_words, 0);
    EXPECT_EQ(words(da_link(17)), want);
  }
  // Simulated events are not packed.
  SetUp();
  set_experiment(1000);
  book_words("SCRA", da(), 17, std::vector<int32_t>(50, 1));
  EXPECT_TRUE(pack(17).empty());
}

TEST_F(Blocks, ScOlderSchemes) {
  // Each scheme's words as wide as its table says (0: not carried), all
  // bits set; a count above the scheme's word count is refused.
  const std::vector<int> head = {20, 18, 16, 32, 14, 9, 9, 9, 12, 15, 13, 16, 24};
  auto widths = [&](int scheme) {
    std::vector<int> w;
    if (scheme <= 2) {
      w = {20, 18, 16, scheme == 1 ? 17 : 32, 14, 9, 9, 9, 12, 0, 13};
    } else {
      w = head;
      if (scheme <= 4) w.insert(w.end(), {17, 17, 17});
      w.resize(scheme == 3 ? 31 : 39, 32);
    }
    return w;
  };
  for (int scheme = 1; scheme <= 5; ++scheme) {
    const std::vector<int> wd = widths(scheme);
    const int n = static_cast<int>(wd.size());
    for (int npack : {n, n + 1}) {
      SCOPED_TRACE(testing::Message() << scheme << " " << npack);
      SetUp();
      BitWriter w;
      w.put(static_cast<uint32_t>(npack), 6);
      for (int b : wd)
        if (b > 0) w.put(b == 32 ? 0xFFFFFFFFu : (1u << b) - 1u, b);
      w.put(0, 32);
      const std::vector<uint32_t> blk = w.block(17, scheme);
      DDBUFF(1) = 1 + static_cast<int>(blk.size());
      for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
      out.clear();
      DDSCUP();
      if (npack > n) {
        EXPECT_TRUE(printed("Corrupt SC dense data: wc stored=")) << out;
        EXPECT_EQ(da_link(17), 0);
        continue;
      }
      std::vector<int32_t> want;
      for (int b : wd) want.push_back(b == 0 ? 0 : (b == 32 ? -1 : static_cast<int32_t>((1u << b) - 1u)));
      EXPECT_EQ(words(da_link(17)), want) << out;
    }
  }
}

TEST_F(Blocks, TrAndScLayouts) {
  // TR: sizes, trigger words 4..10, sub-block 2 whole, sub-block 3 in units
  // of 8, sub-block 4 whole.
  std::vector<int32_t> trra = {11, 1, 1, 4, 5, 6, 7, 8, 9, 10, 1, -7, 21 | 40 << 16, 99};
  book_words("TRRA", da(), 15, trra);
  BitWriter w;
  for (uint32_t c : {11u, 1u, 1u, 1u}) w.put(c, 8);
  for (int i = 4; i <= 10; ++i) w.put(static_cast<uint32_t>(i), 32);
  w.put(u(-7), 32);
  w.put(3, 8), w.put(5, 8);
  w.put(99, 32);
  EXPECT_EQ(pack(15), w.block(15, 2));

  // SC: the count, then each word in its scheme-6 width.
  SetUp();
  static const int kWidths[13] = {20, 18, 16, 32, 14, 9, 9, 9, 12, 15, 13, 16, 24};
  std::vector<int32_t> scra(50);
  for (int i = 0; i < 50; ++i) scra[i] = 3 * i + 1;
  book_words("SCRA", da(), 17, scra);
  BitWriter s;
  s.put(50, 6);
  for (int i = 0; i < 50; ++i) s.put(u(scra[i]), i < 13 ? kWidths[i] : 32);
  EXPECT_EQ(pack(17), s.block(17, 6));
}

TEST_F(Blocks, SwDamagedBlocks) {
  // A raw right bank of 6 words whose block asks for more than it holds.
  struct Case {
    int s, t;
    std::vector<std::pair<uint32_t, int>> fields;  // after NCL
    int ncl;
    const char* message;
  } cases[] = {
      {65535, 65535, {{0, 9}, {0, 1}, {1, 1}, {1, 4}, {0, 6}, {3, 4}, {0, 1}, {1, 14}, {2, 14}, {3, 14}, {4, 14}}, 1,
       "Too many half words:     3 (shd be      2)"},
      {0, 65535, {{1, 1}, {5, 10}}, 0, "Unpacking sum data would overflow bank"},
      {65535, 0, {{0, 1}, {1, 1}, {3, 7}}, 0, "Unpacking trigger data would overflow bank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    BitWriter w;
    w.put(6, 16), w.put(0, 16);
    w.put(static_cast<uint32_t>(c.s), 16), w.put(static_cast<uint32_t>(c.t), 16), w.put(9, 32), w.put(0, 1);
    w.put(static_cast<uint32_t>(c.ncl), 9);
    for (auto [v, n] : c.fields) w.put(v, n);
    w.put(0, 16);  // room for whatever the reader takes after the stop
    const std::vector<uint32_t> blk = w.block(20, 4, 1);
    DDBUFF(1) = 1 + static_cast<int>(blk.size());
    for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
    out.clear();
    DDSWUP();
    EXPECT_TRUE(printed(c.message)) << out;
    // The bank stays as far as it was filled.
    const int l = LQ(da_link(22) - 1);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l - 1), 6);
    EXPECT_EQ(IQ(l + 3), 9);
  }
}

TEST_F(Blocks, TeCountsBeyondTheBlock) {
  BitWriter w;
  w.put(1000, 32), w.put(0, 32), w.put(5, 32);
  const std::vector<uint32_t> blk = w.block(21, 1);
  DDBUFF(1) = 1 + static_cast<int>(blk.size());
  for (size_t i = 0; i < blk.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(blk[i]);
  out.clear();
  DDTEUP();
  EXPECT_TRUE(printed("Corrupt TE dense data, word counts      1000         0")) << out;
  EXPECT_EQ(da_link(23), 0);
}
