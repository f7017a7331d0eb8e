// The hadron-calorimeter unpackers (towers, strips, pole tips) against
// blocks encoded here field by field.
#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Hadron : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  static void unpack(const std::vector<uint32_t>& block, void (*routine)()) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    routine();
  }
  static int at(int l, int j) { return l > 0 ? LQ(l - j) : 0; }
};

int32_t tower_word(int ring, int wedge) {
  const int kind = ring >= 3 && ring <= 19 ? 1 : 2;
  return ring << 16 | wedge << 21 | kind << 27;
}

TEST_F(Hadron, HtTowers) {
  // Index 0 and 1009 name no tower: their energies are not read.
  BitWriter w;
  w.put(4, 10);
  w.put(22, 10), w.put(111, 32), w.put(222, 32);
  w.put(0, 10);
  w.put(1009, 10);
  w.put(1008, 10), w.put(333, 32), w.put(0xFFFFFFFFu, 32);
  unpack(w.block(9, 1), DDHTUP);
  const int lrd = at(da_link(9), 1);
  ASSERT_GT(lrd, 0);
  EXPECT_EQ(words(lrd), (std::vector<int32_t>{4}));
  EXPECT_EQ(words(at(lrd, 1)), (std::vector<int32_t>{tower_word(1, 2), 0, 0, tower_word(21, 48)}));
  EXPECT_EQ(words(at(lrd, 2)), (std::vector<int32_t>{111, 0, 0, 333}));
  EXPECT_EQ(words(at(lrd, 3)), (std::vector<int32_t>{222, 0, 0, -1}));
  EXPECT_TRUE(printed("Invalid tower index:         0 (shd be 1-21)")) << out;
  EXPECT_TRUE(printed("Invalid halfwedge index:        49 (shd be 1-48)")) << out;
}

TEST_F(Hadron, HtStatusScheme4) {
  BitWriter w;
  w.put(0, 10);
  w.put(3, 2);
  w.put(1, 1), w.put(1000, 20), w.put(2000, 20);
  for (int k = 1; k <= 36; ++k) w.put(k == 1 || k == 25 ? 1 : 0, 1);
  for (int k = 1; k <= 36; ++k)
    if (k != 1 && k != 25) w.put(static_cast<uint32_t>(100 + k), 32);
  w.put(1, 1), w.put(77, 8), w.put(4321, 13), w.put(1, 1);
  for (int i = 0; i < 144; ++i) w.put(static_cast<uint32_t>(i), 13);
  w.put(1, 1), w.put(300, 9), w.put(511, 9), w.put(7, 20), w.put(8, 20);
  w.put(0, 1);
  unpack(w.block(9, 4), DDHTUP);
  const int l = da_link(9);
  ASSERT_GT(l, 0);
  EXPECT_EQ(IQ(l + 2), 3);
  std::vector<int32_t> hv(43, 0);
  hv[0] = 1000, hv[1] = 2000, hv[2] = 77;
  for (int k = 1; k <= 36; ++k) hv[static_cast<size_t>(k + (k <= 24 ? 3 : 7) - 1)] = k == 1 || k == 25 ? -1 : 100 + k;
  EXPECT_EQ(words(at(l, 2)), hv);
  std::vector<int32_t> hd(162, 0);
  int n = 0;
  for (int q = 0; q < 4; ++q) {
    for (int i = 1; i <= 24; ++i) hd[static_cast<size_t>(40 * q + i - 1)] = n++;
    for (int i = 29; i <= 40; ++i) hd[static_cast<size_t>(40 * q + i - 1)] = n++;
  }
  hd[160] = 4321, hd[161] = 1;
  EXPECT_EQ(words(at(at(l, 2), 1)), hd);
  std::vector<int32_t> gm(26, 300);
  for (int i = 12; i < 24; ++i) gm[static_cast<size_t>(i)] = 511;
  gm[24] = 7, gm[25] = 8;
  EXPECT_EQ(words(at(l, 3)), gm);
  EXPECT_EQ(at(l, 5), 0);
  EXPECT_TRUE(printed("No HTTR trigger bits available")) << out;
}

TEST_F(Hadron, HtValuesSchemes2And3) {
  for (int scheme : {2, 3}) {
    SCOPED_TRACE(scheme);
    SetUp();
    BitWriter w;
    w.put(0, 10), w.put(0, 2), w.put(1, 1), w.put(0, 20), w.put(0, 20);
    for (int k = 1; k <= 36; ++k) w.put(1, 1);
    w.put(1, 1);
    w.put(7500, 13), w.put(2, 8), w.put(3, 8), w.put(7999, 13), w.put(160, 8), w.put(7001, 13);  // above 7000: 7001 - 8000
    if (scheme == 3) {
      w.put(1, 1), w.put(63, 6);  // q = 0, k = 1: word 161
      for (int i = 0; i < 142; ++i) w.put(0, 1);
      w.put(1, 1), w.put(9, 6);  // q = 3, k = 36: word 164 + 120 + 36
    }
    // The gain monitor follows at once in scheme 2.
    w.put(1, 1), w.put(1, 9), w.put(2, 9), w.put(3, 20), w.put(4, 20), w.put(1, 1);
    for (int i = 0; i < 18; ++i) w.put(static_cast<uint32_t>(i + 1), 18);
    unpack(w.block(9, scheme), DDHTUP);
    const int l = da_link(9);
    ASSERT_GT(at(at(l, 2), 1), 0);
    const std::vector<int32_t> hd = words(at(at(l, 2), 1));
    ASSERT_EQ(hd.size(), 321u);
    EXPECT_EQ(hd[0], -500);
    EXPECT_EQ(hd[2], -1);
    EXPECT_EQ(hd[159], -999);
    EXPECT_EQ(hd[24], 0);
    EXPECT_EQ(hd[160], scheme == 3 ? 63 : 0);
    EXPECT_EQ(hd[319], scheme == 3 ? 9 : 0);
    ASSERT_GT(at(l, 3), 0);
    EXPECT_EQ(IQ(at(l, 3) + 26), 4);
    ASSERT_GT(at(l, 5), 0);
    EXPECT_EQ(IQ(at(l, 5) + 18), 18);
  }
  // A pair index beyond 160 ends the unpacking.
  SetUp();
  BitWriter w;
  w.put(0, 10), w.put(0, 2), w.put(1, 1), w.put(0, 20), w.put(0, 20);
  for (int k = 1; k <= 36; ++k) w.put(1, 1);
  w.put(1, 1), w.put(0, 13), w.put(1, 8), w.put(161, 8), w.put(0, 13), w.put(1, 1);
  unpack(w.block(9, 2), DDHTUP);
  EXPECT_TRUE(printed("Invalid HTHD index read back from dense data")) << out;
  EXPECT_EQ(at(da_link(9), 3), 0);
}

TEST_F(Hadron, NoStatusSections) {
  // Simulated events and scheme 1 end after the hits; missing sections warn.
  struct Case {
    int code, scheme;
    bool simulated;
    std::vector<const char*> messages;
  } cases[] = {
      {9, 4, true, {}},
      {9, 1, false, {}},
      {9, 4, false,
       {"No HTHV high voltage status available", "No HTGM gain monitor values available",
        "No HTTR trigger bits available"}},
      {11, 4, true, {}},
      {11, 4, false, {"No HPRA status words"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " scheme " << c.scheme << (c.simulated ? " simulated" : ""));
    SetUp();
    if (c.simulated) set_experiment(1000);
    BitWriter w;
    w.put(0, 32), w.put(0, 32), w.put(0, 32);
    unpack(w.block(c.code, c.scheme), c.code == 9 ? DDHTUP : DDHPUP);
    for (const char* m : c.messages) EXPECT_TRUE(printed(m)) << m << "\n" << out;
    if (c.messages.empty()) {
      EXPECT_FALSE(printed(c.code == 9 ? "DDHTUP" : "DDHPUP")) << out;
    }
    if (c.code == 9) {
      EXPECT_EQ(at(da_link(c.code), 2), 0);
    }
  }
}

TEST_F(Hadron, HsWedges) {
  BitWriter w;
  w.put(3, 16), w.put(2, 16);
  for (uint32_t v : {21601u, 1u, 21600u}) w.put(v, 16);
  for (uint32_t v : {2305u, 9217u}) w.put(v, 15);
  w.put(5, 3), w.put(511, 9), w.put(0x3FFFF, 18), w.put(1, 18), w.put(255, 8), w.put(7, 8);
  w.put(1, 3), w.put(1, 9), w.put(2, 18), w.put(3, 18), w.put(4, 8), w.put(5, 8);
  const int lrev = rev();
  for (int i = 3; i <= 11; ++i) IQ(lrev + i) = 100 + i;
  unpack(w.block(10, 3), DDHSUP);
  const int l = da_link(10);
  ASSERT_GT(l, 0);
  const int b = at(l, 2);
  ASSERT_GT(b, 0);
  EXPECT_EQ(IQ(b - 2), 32);
  auto word = [](int c, int end, int wedge_or_q, int mid, int layer, int strip) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) << 29 | static_cast<uint32_t>(end) << 27 |
                                static_cast<uint32_t>(wedge_or_q) << (c == 1 ? 21 : 24) |
                                static_cast<uint32_t>(mid) << 21 | static_cast<uint32_t>(layer) << 16 |
                                static_cast<uint32_t>(strip));
  };
  // Wedge 1: 21601 (end 2) then 1, in block order; 21600: strip 100, layer 9, wedge 24.
  EXPECT_EQ(words(at(at(b, 1), 1)), (std::vector<int32_t>{word(1, 2, 1, 0, 1, 1), word(1, 1, 1, 0, 1, 1)}));
  EXPECT_EQ(words(at(b, 1)), (std::vector<int32_t>{2}));
  EXPECT_EQ(words(at(at(b, 24), 1)), (std::vector<int32_t>{word(1, 1, 24, 0, 9, 100)}));
  // End cap: 2305 is quadrant 2 of end 1 (wedge 26); 9217 is quadrant 1 of end 2 (wedge 29).
  EXPECT_EQ(words(at(at(b, 26), 1)), (std::vector<int32_t>{word(2, 1, 2, 1, 1, 1)}));
  EXPECT_EQ(words(at(at(b, 29), 1)), (std::vector<int32_t>{word(2, 2, 1, 1, 1, 1)}));
  for (int wedge : {2, 23, 25, 27, 32}) EXPECT_EQ(at(b, wedge), 0) << wedge;
  std::vector<int32_t> want(40, 0);
  want[0] = 5, want[1] = 103, want[2] = 104, want[3] = static_cast<int32_t>(511u << 23);
  want[4] = static_cast<int32_t>(0x3FFFFu | 255u << 24), want[5] = 1 | 7 << 24;
  want[20] = 1, want[21] = 103, want[22] = 104, want[23] = 2 | 1 << 23, want[24] = 2 | 4 << 24, want[25] = 3 | 5 << 24;
  for (int t = 0; t < 4; ++t) want[static_cast<size_t>(14 + t)] = want[static_cast<size_t>(34 + t)] = 108 + t;
  EXPECT_EQ(words(l), want);
}

TEST_F(Hadron, HpSidesAndStatus) {
  for (int scheme : {1, 4}) {
    SCOPED_TRACE(scheme);
    SetUp();
    BitWriter w;
    w.put(1, 9), w.put(22, 8), w.put(0xBEEF, 16);
    w.put(0, 9);
    w.put(1, 13), w.put(8192 - 1, 13), w.put(63, 6);
    w.put(1, 13), w.put(65, 13), w.put(9, 6);
    if (scheme == 4) {
      w.put(1, 1), w.put(1, 1);
      for (uint32_t v : {13u, 14u, 19u, 20u}) w.put(v, 18);
      for (int i = 0; i < 10; ++i) w.put(i == 0 || i == 9 ? 1 : 0, 1);
      w.put(25, 32), w.put(34, 32), w.put(35, 10), w.put(36, 10);
      // Words 45 and 46 take their defaults; 52 carries 8 bits.
      for (int i = 41; i <= 64; ++i) w.put(i == 45 || i == 46 ? 1 : 0, 1);
      for (int i = 41; i <= 64; ++i)
        if (i != 45 && i != 46) w.put(static_cast<uint32_t>(i), (i - 40) % 6 == 0 ? 8 : 32);
    }
    unpack(w.block(11, scheme), DDHPUP);
    const int l = da_link(11);
    ASSERT_GT(l, 0);
    EXPECT_EQ(words(at(l, 3)), (std::vector<int32_t>{static_cast<int32_t>(1u << 31 | 2u << 24 | 1u << 16 | 0xBEEF)}));
    EXPECT_TRUE(words(at(l, 1)).empty());
    const int32_t v1 = scheme == 1 ? 4 : 63, v2 = scheme == 1 ? 4 : 9;
    EXPECT_EQ(words(at(l, 4)), (std::vector<int32_t>{static_cast<int32_t>(1u << 29 | 15u << 25 | 7u << 22 | 62u << 16 |
                                                                          static_cast<uint32_t>(v1))}));
    EXPECT_EQ(words(at(l, 2)), (std::vector<int32_t>{static_cast<int32_t>(1u << 22 | 0u << 16 | static_cast<uint32_t>(v2))}));
    if (scheme == 4) {
      EXPECT_EQ(IQ(l + 13), 13);
      EXPECT_EQ(IQ(l + 20), 20);
      EXPECT_EQ(IQ(l + 25), 25);
      EXPECT_EQ(IQ(l + 26), 0);
      EXPECT_EQ(IQ(l + 34), 34);
      EXPECT_EQ(IQ(l + 36), 36);
      EXPECT_EQ(IQ(l + 45), -1);
      EXPECT_EQ(static_cast<uint32_t>(IQ(l + 46)), 0xFF000000u);
      EXPECT_EQ(static_cast<uint32_t>(IQ(l + 52)), 52u << 24);
      EXPECT_EQ(IQ(l + 64), static_cast<int32_t>(64u << 24));
      EXPECT_EQ(IQ(l + 63), 63);
    }
  }
}

TEST_F(Hadron, HeaderAndExistingBankMessages) {
  struct Case {
    int code, link, maxscheme;
    void (*routine)();
    const char *bank, *what;
  } cases[] = {{9, 9, 4, DDHTUP, "HTRA", "HT"}, {10, 10, 3, DDHSUP, "HSRA", "HS"}, {11, 11, 4, DDHPUP, "HPRA", "HP"}};
  for (const Case& c : cases) {
    const std::string name = dd::kNames[c.code];
    SCOPED_TRACE(name);
    SetUp();
    unpack({static_cast<uint32_t>(c.code) | static_cast<uint32_t>(c.maxscheme + 1) << 6 | 3u << 16, 0, 0}, c.routine);
    const std::string line = "Invalid " + name + " header: " + name + " code=" + (c.code < 10 ? "  " : " ") +
                             std::to_string(c.code) + "(shd be" + (c.code < 10 ? " " : "") + std::to_string(c.code) +
                             "), packing code=  " + std::to_string(c.maxscheme + 1) + "(shd be 1- " +
                             std::to_string(c.maxscheme) + ")";
    EXPECT_TRUE(printed(line)) << line << "\n" << out;
    EXPECT_EQ(da_link(c.link), 0);
    for (int override : {0, 1}) {
      SetUp();
      book_words(c.bank, da(), c.link, {12345});
      DDPARM.I(dd::kOverride) = override;
      unpack({static_cast<uint32_t>(c.code) | 1u << 6 | 4u << 16, 0, 0, 0}, c.routine);
      EXPECT_TRUE(printed(override ? std::string(c.bank) + " bank already exists, dropping to recreate"
                                   : std::string(c.bank) + " bank exists, ignoring " + c.what + " dense data"))
          << out;
      EXPECT_EQ(IQ(da_link(c.link) + 1) == 12345, override == 0);
    }
  }
}

}  // namespace
