// The unpackers of the calorimeter, muon and forward blocks against blocks
// encoded here field by field, and the banks they rebuild word by word.
#include <functional>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Unpack : public DdTest {
 protected:
  // The stream holds the given blocks and nothing else.
  static void load(const std::vector<std::vector<uint32_t>>& blocks) {
    int at = 2;
    for (const auto& b : blocks)
      for (uint32_t w : b) DDBUFF(at++) = static_cast<int32_t>(w);
    DDBUFF(1) = at - 1;
  }
  static void unpack(const std::vector<uint32_t>& block, void (*routine)()) {
    load({block});
    routine();
  }
  static int32_t s(uint32_t v) { return static_cast<int32_t>(v); }
};

// ---------------------------------------------------------------- FD, FI

TEST_F(Unpack, FdCopiesItsWords) {
  for (std::vector<uint32_t> fdd : {std::vector<uint32_t>{}, std::vector<uint32_t>{7, 0xFFFFFFFFu, 12345}}) {
    SCOPED_TRACE(fdd.size());
    SetUp();
    // An FDRA of one link gets the four it needs.
    book_words("FDRA", da(), 14, {1, 2}, 1);
    BitWriter w;
    w.put(static_cast<uint32_t>(fdd.size()), 16);
    for (uint32_t v : fdd) w.word(v);
    unpack(w.block(14, 1), DDFDUP);
    const int fdra = da_link(14);
    ASSERT_GT(fdra, 0);
    EXPECT_EQ(IQ(fdra - 2), 4);
    const int l = LQ(fdra - 4);
    ASSERT_GT(l, 0);
    std::vector<int32_t> want;
    for (uint32_t v : fdd) want.push_back(s(v));
    EXPECT_EQ(words(l), want);
  }
  // A count beyond the block is refused.
  SetUp();
  BitWriter w;
  w.put(3, 16);
  w.word(1);
  unpack(w.block(14, 1), DDFDUP);
  EXPECT_EQ(LQ(da_link(14) - 4), 0);
  EXPECT_TRUE(printed("Corrupt FD dense data")) << out;
}

std::vector<int> fi_widths(int type) {
  std::vector<int> t1 = {10, 32, 32, 32, 20, 18, 20, 32, 20, 20, 8, 8, 20, 20, 20, 20, 8, 8, 32, 32, 8, 8, 8, 2, 20};
  if (type == 1) return t1;
  std::vector<int> t = {16, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 8,  20, 20, 20, 20, 10, 8, 20, 20, 8, 8, 8, 2, 20,
                        20, 20, 20, 20, 20, 1,  20, 20, 24, 24, 20, 20, 8,  8,  20, 20, 32, 32, 20, 18, 3, 1, 1};
  if (type == 2) return t;
  t.push_back(12);
  if (type == 3) return t;
  t[33] = t[34] = 32;
  t.push_back(32);
  if (type == 4) return t;
  const std::vector<int> t5 = {32, 8, 8, 8, 8, 32, 8, 8, 32, 8, 32, 8, 32, 32, 16};
  for (int v : t5) t.push_back(type == 5 ? v : 32);
  return t;
}

TEST_F(Unpack, FiWidthsByType) {
  struct Case {
    int scheme, type, nw;
    bool taken;
    int bank_words;
  } cases[] = {
      {1, 1, 25, true, 50}, {1, 1, 26, false, 0}, {5, 5, 63, true, 63}, {6, 6, 65, true, 65},
      {6, 6, 20, true, 50}, {3, 3, 49, true, 50}, {4, 2, 48, true, 50}, {6, 7, 1, false, 0},
      {6, 16, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " type " << c.type << " nw " << c.nw);
    SetUp();
    const std::vector<int> width = c.type <= 6 ? fi_widths(c.type) : std::vector<int>{32};
    BitWriter w;
    if (c.scheme >= 2) w.put(c.type - 1, c.scheme >= 5 ? 4 : 2);
    w.put(c.nw, c.scheme == 6 ? 7 : 6);
    std::vector<int32_t> want;
    for (int i = 0; i < c.nw; ++i) {
      const int n = width[static_cast<size_t>(i) < width.size() ? i : 0];
      // All bits set except the lowest: a wrong width shows in every later word.
      const uint32_t v = (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u) & ~1u;
      w.put(v, n);
      want.push_back(s(v));
    }
    unpack(w.block(18, c.scheme), DDFIUP);
    const int l = da_link(18);
    if (!c.taken) {
      EXPECT_EQ(l, 0);
      EXPECT_TRUE(printed("Corrupt FI dense data")) << out;
      continue;
    }
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l - 3), 9);
    want.resize(static_cast<size_t>(c.bank_words), 0);
    EXPECT_EQ(words(l), want);
  }
}

// ---------------------------------------------------------------- MB, ME

TEST_F(Unpack, MbRealScheme8) {
  BitWriter w;
  w.put(2, 16);
  w.put(1, 1), w.put(212, 16);  // date code: k = 211 -> 110002
  // Hit 1: wire 7, time 1000 (0), charges 4000 (0) and 4001 (10000), delta 501.
  w.put(7, 8), w.put(1000, 12);
  for (uint32_t q : {4000u, 4001u, 4000u, 4002u, 16383u, 0u}) w.put(q, 14);
  w.put(501, 10);
  w.put(220, 8), w.put(4095, 12);
  for (int i = 0; i < 6; ++i) w.put(4000, 14);
  w.put(0, 10);
  for (auto [v, n] : std::vector<std::pair<uint32_t, int>>{{0xABCDEF, 24}, {3, 2}, {1, 1}, {2, 2}, {1023, 10}})
    w.put(v, n);
  unpack(w.block(12, 8), DDMBUP);
  const int lra = da_link(12);
  ASSERT_GT(lra, 0);
  EXPECT_EQ(words(lra), (std::vector<int32_t>{-1, 2, -1, -1, -1, -1, 0xABCDEF, 3, 1, 2, 1023, 0, 0, 0, 0}));
  const std::vector<int32_t> want = {2,  11, 110002, 0,     7,      0, 0, 10000, 0, 20000, 123830000, -40000000,
                                     0,  0,  100,    220, 3095000, 0, 0, 0,     0, 0,     0,         0,
                                     0,  -50000};
  EXPECT_EQ(words(LQ(lra - 2)), want);
}

TEST_F(Unpack, MbCases) {
  struct Case {
    const char* what;
    int scheme;
    std::function<void(BitWriter&)> body;
    std::vector<int32_t> mbra;       // MBRA words 1..11
    std::vector<int32_t> mbpl_head;  // MBPL words 1..4, empty: no MBPL
    const char* message;
  } cases[] = {
      {"date code 1", 8, [](BitWriter& w) { w.put(0, 16), w.put(1, 1), w.put(1, 16), w.put(0, 32), w.put(0, 7); },
       {-1, 0, -1, -1, -1, -1, 0, 0, 0, 0, 0}, {0, 11, 0, 0}, nullptr},
      {"scheme 7, no hit, no date", 7,
       [](BitWriter& w) { w.put(0, 16), w.put(77, 24), w.put(1, 2), w.put(1, 1), w.put(3, 2); },
       {-1, 0, -1, -1, -1, -1, 77, 1, 1, 3, 0}, {0, 11, 0, 0}, nullptr},
      {"scheme 7 date", 7,
       [](BitWriter& w) { w.put(0, 16), w.put(870412, 20), w.put(5, 24), w.put(0, 5); },
       {-1, 0, -1, -1, -1, -1, 5, 0, 0, 0, 0}, {0, 11, 870412, 0}, nullptr},
      {"scheme 4 length disagrees", 4, [](BitWriter& w) { w.put(3, 16), w.put(0, 32); },
       {-1, 3, -1, -1, -1, -1, 0, 0, 0, 0, 0}, {}, "Bad internal MB word count: orig data probably corrupt"},
      {"scheme 1 length agrees", 1,
       [](BitWriter& w) {
         w.put(1, 16), w.put(9, 8), w.put(0, 8);
         for (int i = 0; i < 6; ++i) w.put(1000, 12);
       },
       {-1, 1, -1, -1, -1, -1, 0, 0, 0, 0, 0}, {1, 11, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    BitWriter w;
    c.body(w);
    unpack(w.block(12, c.scheme), DDMBUP);
    const int lra = da_link(12);
    ASSERT_GT(lra, 0);
    std::vector<int32_t> got = words(lra);
    got.resize(11);
    EXPECT_EQ(got, c.mbra);
    if (c.mbpl_head.empty()) {
      EXPECT_EQ(LQ(lra - 2), 0);
    } else {
      ASSERT_GT(LQ(lra - 2), 0);
      std::vector<int32_t> head = words(LQ(lra - 2));
      head.resize(4);
      EXPECT_EQ(head, c.mbpl_head);
    }
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

TEST_F(Unpack, MbSimulatedChains) {
  set_experiment(1000);
  BitWriter w;
  w.put(1, 16), w.put(2, 16);
  auto hit = [&](uint32_t wire) {
    w.put(wire, 8), w.put(4001, 13), w.put(60000, 17), w.put(9, 4), w.put(59999, 17), w.put(16000, 15),
        w.put(2002, 12);
  };
  w.put(5, 3), w.put(6, 3), hit(1);
  w.put(1, 3), w.put(2, 3), hit(220), hit(0);
  unpack(w.block(12, 6), DDMBUP);
  const int lra = da_link(12);
  ASSERT_GT(lra, 0);
  EXPECT_EQ(IQ(lra + 2), 1);
  EXPECT_EQ(IQ(lra + 7), 0);  // no status words
  const int first = LQ(lra - 3);
  ASSERT_GT(first, 0);
  EXPECT_EQ(words(first), (std::vector<int32_t>{1, 7, 5, 6, 1, 128, 0, 9, -128, 0, 256}));
  const int second = LQ(first);
  ASSERT_GT(second, 0);
  std::vector<int32_t> got = words(second);
  got.resize(11);
  // Wire 0 of the second hit ends the unpacking and empties the chain's count.
  EXPECT_EQ(got, (std::vector<int32_t>{0, 7, 1, 2, 220, 128, 0, 9, -128, 0, 256}));
  EXPECT_TRUE(printed("Bad MB wire number, aborting MB unpack")) << out;
}

TEST_F(Unpack, MeGroupsAndTrailer) {
  BitWriter w;
  w.put(2, 7);
  w.put(1, 10), w.put(5, 4), w.put(2, 3), w.put(7, 23), w.put(1, 1);
  w.put(2, 10), w.put(15, 4), w.put(7, 3), w.put(0x7FFFFF, 23), w.put(0, 1), w.put(0x1FFF, 23), w.put(1, 1);
  w.put(2, 6);
  w.put(1, 1), w.put(63, 6), w.put(0, 1), w.put(1, 1), w.put(1, 6), w.put(0, 1);
  w.put(0, 1), w.put(0, 1), w.put(0, 1), w.put(1, 1), w.put(33, 6);
  w.put(4, 3);
  for (uint32_t v : {11u, 12u, 13u, 0xFFFFFFFFu}) w.put(v, 32);
  unpack(w.block(13, 3), DDMEUP);
  const int l = da_link(13);
  ASSERT_GT(l, 0);
  std::vector<int32_t> want(42, 0);
  want[0] = 34, want[1] = 63 | 1 << 12, want[2] = 33 << 18, want[35] = 5, want[36] = 4;
  want[37] = 11, want[38] = 12, want[39] = 13, want[40] = -1, want[41] = 2;
  for (int32_t v : {1, 7 + 5 * (1 << 23) + 2 * (1 << 27) + (1 << 30), 2, 0x7FFFFF | 15 << 23 | 7 << 27,
                    0x1FFF | 15 << 23 | 7 << 27 | 1 << 30})
    want.push_back(v);
  EXPECT_EQ(words(l), want);
}

TEST_F(Unpack, MeCases) {
  struct Case {
    const char* what;
    int scheme;
    std::function<void(BitWriter&)> body;
    int bank_words;
    std::vector<std::pair<int, int32_t>> checks;
    const char* message;
  } cases[] = {
      {"120 groups of 50 push the bank", 1,
       [](BitWriter& w) {
         w.put(120, 7);
         for (int g = 0; g < 120; ++g) {
           w.put(50, 10), w.put(1, 4), w.put(1, 3);
           for (int h = 0; h < 50; ++h) w.put(static_cast<uint32_t>(g), 23);
         }
       },
       42 + 120 * 51, {{42, 120}, {43, 50}, {42 + 119 * 51 + 2, 119 | 1 << 23 | 1 << 27}}, "Pushing MERA bank"},
      {"empty group ends the reading", 3,
       [](BitWriter& w) { w.put(2, 7), w.put(1, 10), w.put(0, 4), w.put(0, 3), w.put(3, 23), w.put(0, 1), w.put(0, 10); },
       44, {{42, 2}, {43, 1}, {44, 3}, {37, 0}}, "Inconsistency in packed ME data: NGDSTP=0"},
      {"five status words: four kept", 3,
       [](BitWriter& w) {
         w.put(0, 7), w.put(0, 6), w.put(5, 3);
         for (uint32_t v = 1; v <= 5; ++v) w.put(v, 32);
       },
       42, {{37, 4}, {38, 1}, {41, 4}, {42, 0}}, "Corrupt ME dense data: status words=  5, shd be <= 4"},
      {"group longer than the block", 1, [](BitWriter& w) { w.put(1, 7), w.put(1000, 10), w.put(0, 7); }, 42,
       {{42, 1}}, "Corrupt ME dense data: group of 1000 hits past the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    BitWriter w;
    c.body(w);
    unpack(w.block(13, c.scheme), DDMEUP);
    const int l = da_link(13);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l - 1), c.bank_words);
    for (auto [word, v] : c.checks) EXPECT_EQ(IQ(l + word), v) << word;
    EXPECT_TRUE(printed(c.message)) << out;
  }
}

// ---------------------------------------------------------------- all

TEST_F(Unpack, HeaderAndExistingBankMessages) {
  struct Case {
    int code, link, maxscheme;
    void (*routine)();
    const char *routine_name, *bank, *what;
    std::vector<uint32_t> body;  // a sound block body of scheme 1
    bool under_fdra = false;
  } cases[] = {
      {14, 14, 1, DDFDUP, "DDFDUP", "FDD", "packed FD", {0}, true},
      {18, 18, 6, DDFIUP, "DDFIUP", "FIRA", "FI", {0}},
      {12, 12, 8, DDMBUP, "DDMBUP", "MBRA", "MB", {0}},
      {13, 13, 3, DDMEUP, "DDMEUP", "MERA", "ME", {0}},
      {16, 16, 2, DDTTUP, "DDTTUP", "TTRA", "TT", {0}},
      {5, 5, 6, DDPBUP, "DDPBUP", "PBRA", "PB", {0}},
      {7, 7, 3, DDPEUP, "DDPEUP", "PERA", "PE", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string name = dd::kNames[c.code];
    {
      SCOPED_TRACE(name + " bad header");
      SetUp();
      std::vector<uint32_t> b = {0};
      b.insert(b.end(), c.body.begin(), c.body.end());
      b[0] = static_cast<uint32_t>(c.code) | static_cast<uint32_t>(c.maxscheme + 1) << 6 |
             static_cast<uint32_t>(b.size()) << 16;
      unpack(b, c.routine);
      const std::string line = "Invalid " + name + " header: " + name + " code=" + (c.code < 10 ? "  " : " ") +
                               std::to_string(c.code) +
                               "(shd be" + (c.code < 10 ? " " : "") + std::to_string(c.code) + "), packing code=  " +
                               std::to_string(c.maxscheme + 1) + "(shd be 1- " + std::to_string(c.maxscheme) + ")";
      EXPECT_TRUE(printed(line)) << line << "\n" << out;
    }
    for (int override : {0, 1}) {
      SCOPED_TRACE(name + (override ? " replaced" : " kept"));
      SetUp();
      const int sup = c.under_fdra ? book_words("FDRA", da(), 14, {}, 4) : da();
      book_words(c.bank, sup, c.under_fdra ? 4 : c.link, {12345});
      std::vector<uint32_t> b = {0};
      b.insert(b.end(), c.body.begin(), c.body.end());
      b[0] = static_cast<uint32_t>(c.code) | 1u << 6 | static_cast<uint32_t>(b.size()) << 16;
      DDPARM.I(dd::kOverride) = override;
      unpack(b, c.routine);
      const int l = c.under_fdra ? LQ(da_link(14) - 4) : da_link(c.link);
      ASSERT_GT(l, 0);
      if (override) {
        EXPECT_TRUE(printed(std::string(c.bank) + " bank already exists, dropping to recreate")) << out;
        EXPECT_NE(IQ(l - 1) >= 1 ? IQ(l + 1) : 0, 12345);
      } else {
        EXPECT_TRUE(printed(std::string(c.bank) + " bank exists, ignoring " + c.what + " dense data")) << out;
        EXPECT_EQ(IQ(l + 1), 12345);
      }
    }
  }
}

}  // namespace
