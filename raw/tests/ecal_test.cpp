// The barrel electromagnetic calorimeter unpacker against blocks encoded
// here field by field.
#include "calorimetry/em/em.hpp"
#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Ecal : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  static void unpack(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    DDEBUP();
  }
};

// The compact code of D written as its three fields.
struct Compact {
  int d, s, k, m;
};
constexpr Compact kCodes[] = {{0, 0, 12, 0}, {-1, 1, 12, 0}, {1, 0, 11, 0},
                              {-2, 1, 11, 0}, {1500, 0, 1, 476}, {-2048, 1, 1, 0}};
void put(BitWriter& w, const Compact& c) {
  w.put(c.s, 1), w.put(c.k, 4);
  if (c.k < 11) w.put(c.m, 11 - c.k);
}

TEST_F(Ecal, CompactCodesAndHits) {
  BitWriter w;
  w.put(1, 14), w.put(3, 7), w.put(111, 32), w.put(222, 32);
  w.put(4321, 14), w.put(4095, 12), w.put(17, 12);
  w.put(2, 7), w.put(333, 32);
  for (int b = 0; b < 12; ++b) {
    for (int i = 0; i < 32; ++i) put(w, b == 0 && i < 6 ? kCodes[i] : kCodes[0]);
    for (int i = 0; i < 4; ++i) w.put(b == 0 ? 0xF000u + i : 0u, 16);
  }
  w.put(0, 7);
  unpack(w.block(6, 6));
  const int l = da_link(6);
  ASSERT_GT(l, 0);
  EXPECT_EQ(words(l), (std::vector<int32_t>{3, 111, 222, 2, 4321, 4095 | 17 << 16}));
  const int lam = LQ(l - 2);
  ASSERT_GT(lam, 0);
  std::vector<int32_t> want = {2, 333, 432};
  for (int b = 0; b < 12; ++b) {
    for (int i = 0; i < 32; ++i) want.push_back(2048 + (b == 0 && i < 6 ? kCodes[i].d : 0));
    for (int i = 0; i < 4; ++i) want.push_back(b == 0 ? 0xF000 + i : 0);
  }
  EXPECT_EQ(words(lam), want);
  EXPECT_EQ(LQ(l - 3), 0);
  EXPECT_TRUE(printed("No EBAF FADC information available in packed data")) << out;
}

TEST_F(Ecal, SchemeOneHeader) {
  BitWriter w;
  w.put(1, 14), w.put(7, 14), w.put(1, 12), w.put(2, 12);
  unpack(w.block(6, 1));
  std::vector<int32_t> want(30, 0);
  want[0] = 30;
  for (int32_t v : {2, 7, 1 | 2 << 16}) want.push_back(v);
  EXPECT_EQ(words(da_link(6)), want);
}

TEST_F(Ecal, Scheme7SectionsAndTriplets) {
  BitWriter w;
  w.put(0, 14), w.put(1, 7);
  w.put(1, 7);  // NAMH: no header words
  w.put(1, 3);
  for (int i = 0; i < 32; ++i) w.put(0, 1);
  for (int b = 1; b < 5; ++b) {
    w.put(7, 3);
    for (int i = 0; i < 32; ++i) put(w, kCodes[4]);
  }
  for (int b = 5; b < 12; ++b) {
    w.put(2, 3);
    for (int i = 0; i < 28; ++i) w.put(3, 2);  // D = -1
    w.put(5, 4), w.put(0xBEEF, 16), w.put(7, 16);
  }
  w.put(1, 7);  // NAFH
  w.put(8, 8);
  for (int i = 0; i < 8; ++i) w.put(0, 1);
  w.put(0xDD, 8), w.put(7, 8), w.put(0x1234, 16);
  for (uint32_t i = 0; i < 8; ++i) w.put(i, 3);
  for (int t = 2; t < 100; ++t) {
    w.put(8, 8);
    for (int i = 0; i < 8; ++i) w.put(t % 2, 1);
  }
  unpack(w.block(6, 7));
  const int l = da_link(6);
  ASSERT_GT(l, 0);
  std::vector<int32_t> am = {1, 432};
  for (int b = 0; b < 12; ++b)
    for (int i = 1; i <= 36; ++i) {
      if (b < 5) {
        am.push_back(i > 32 ? 0 : (b == 0 ? 2048 : 2048 + 1500));
      } else {
        am.push_back(i <= 28 ? 2047 : (i <= 32 ? 2048 : (i == 33 ? 0xBEEF : (i == 35 ? 7 : 0))));
      }
    }
  EXPECT_EQ(words(LQ(l - 2)), am);
  const std::vector<int32_t> af = words(LQ(l - 3));
  ASSERT_EQ(af.size(), 302u);
  EXPECT_EQ((std::vector<int32_t>(af.begin(), af.begin() + 8)),
            (std::vector<int32_t>{1, 300, 0, 0, 255 << 16, 0 | 1 << 8 | 2 << 16 | 3 << 24, 4 | 5 << 8 | 6 << 16 | 7 << 24,
                                  0x1234 | 7 << 16 | 5 << 24}));
  EXPECT_EQ((std::vector<int32_t>(af.begin() + 299, af.end())),
            (std::vector<int32_t>{0x01010101, 0x01010101, 255 << 16}));
}

TEST_F(Ecal, HeaderAndExistingBank) {
  unpack({6u | 8u << 6 | 2u << 16, 0});
  EXPECT_TRUE(printed("Invalid EB header: EB code=  6(shd be 6), packing code=  8(shd be 1- 7)")) << out;
  for (int override : {0, 1}) {
    SetUp();
    book_words("EBRA", da(), 6, {12345});
    DDPARM.I(dd::kOverride) = override;
    unpack({6u | 1u << 6 | 3u << 16, 0, 0});
    EXPECT_TRUE(printed(override ? "EBRA bank already exists, dropping to recreate"
                                 : "EBRA bank exists, ignoring EB dense data"))
        << out;
    EXPECT_EQ(IQ(da_link(6) + 1), override ? 30 : 12345);
  }
}

}  // namespace

namespace {

// One end-cap section of a scheme-11 block of a late run.
struct Cap {
  std::vector<int> blocks;  // channel block indices
  int flag = 0;
  bool temps = false;
  int trigger = -1;  // -1 none, 0 old layout, 1 new
};
void put_cap(BitWriter& w, const Cap& c) {
  w.put(static_cast<uint32_t>(c.blocks.size()), 11);
  w.put(3, 4), w.put(4, 4), w.put(15, 12), w.put(16, 12);
  for (uint32_t v : {21u, 22u, 23u, 5u, 6u, 25u}) w.put(v, 32);
  w.put(c.flag, 1);
  w.put(c.temps ? 1 : 0, 1);
  if (c.temps)
    for (int i = 0; i < 12; ++i) w.put(static_cast<uint32_t>(1000 + i), 12);
  w.put(c.trigger >= 0 ? 1 : 0, 1);
  if (c.trigger >= 0) {
    w.put(c.trigger, 1);
    const int n = c.trigger == 1 ? 96 : 128;
    for (int i = 0; i < n; ++i) put(w, kCodes[i % 6]);
    if (c.trigger == 1) {
      for (int i = 97; i <= 142; ++i) {
        const int width = i <= 132 ? ((i - 97) % 3 == 2 ? 16 : 32) : (i <= 138 ? 8 : (i <= 140 ? 25 : (i == 141 ? 12 : 10)));
        w.put(static_cast<uint32_t>(i), width);
      }
    } else {
      w.put(129, 32), w.put(130, 32);
      for (int i = 131; i <= 138; ++i) w.put(static_cast<uint32_t>(i), 12);
      w.put(139, 8), w.put(140, 8);
    }
  }
  for (size_t i = 0; i < c.blocks.size(); ++i) w.put(static_cast<uint32_t>(c.blocks[i]), 11), w.put(7, 14), w.put(3, 12);
}

class Endcap : public Ecal {
 protected:
  static void unpack_ee(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    DDEEUP();
  }
  static int cap(int c) {
    const int l = da_link(8);
    return c == 1 ? l : LQ(l);
  }
};

TEST_F(Endcap, ChannelsAndTriggerLayouts) {
  BitWriter w;
  put_cap(w, {{40, 39, 0}, 0, true, 1});
  put_cap(w, {{1}, 0, false, 0});
  unpack_ee(w.block(8, 11));
  const int l1 = cap(1), l2 = cap(2);
  ASSERT_GT(l1, 0);
  ASSERT_GT(l2, 0);
  EXPECT_EQ(IQ(l1 + 2), 1);
  EXPECT_EQ(IQ(l2 + 2), 2);
  std::vector<int32_t> head(25, 0);
  for (auto [i, v] : std::vector<std::pair<int, int>>{{1, 100}, {2, 1}, {5, 5}, {6, 6}, {10, 2}, {12, 3}, {13, 3}, {14, 4},
                                                      {15, 15}, {16, 16}, {17, 1}, {21, 21}, {22, 22}, {23, 23}, {25, 25}})
    head[static_cast<size_t>(i - 1)] = v;
  EXPECT_EQ(words(l1), head);
  EXPECT_EQ(words(LQ(l1 - 1)), (std::vector<int32_t>{201, 139, 0}));
  EXPECT_EQ(words(LQ(l1 - 3)), (std::vector<int32_t>{84, 84, 84}));
  EXPECT_EQ(words(LQ(LQ(l1 - 3) - 1)), (std::vector<int32_t>{30, 30, 30}));
  EXPECT_EQ(LQ(l1 - 2), 0);
  const std::vector<int32_t> tr = words(LQ(l1 - 4));
  ASSERT_EQ(tr.size(), 142u);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(tr[static_cast<size_t>(i)], 2048 + kCodes[i % 6].d) << i;
  for (int i = 97; i <= 142; ++i) EXPECT_EQ(tr[static_cast<size_t>(i - 1)], i) << i;
  EXPECT_FLOAT_EQ(Q(LQ(l1 - 7) + 3), 10.0f);
  EXPECT_FLOAT_EQ(Q(LQ(l1 - 7) + 14), 10.11f);
  // The old layout in a scheme-11 bank of 142 words: 141 and 142 stay 0.
  const std::vector<int32_t> old = words(LQ(l2 - 4));
  ASSERT_EQ(old.size(), 142u);
  EXPECT_EQ(old[127], 2048 + kCodes[127 % 6].d);
  EXPECT_EQ((std::vector<int32_t>(old.begin() + 128, old.end())),
            (std::vector<int32_t>{129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 0, 0}));
  EXPECT_EQ(LQ(l2 - 7), 0);
}

TEST_F(Endcap, FlaggedEndcapEmptied) {
  for (bool simulated : {false, true}) {
    SCOPED_TRACE(simulated ? "simulated" : "real");
    SetUp();
    if (simulated) set_experiment(1000);
    BitWriter w;
    put_cap(w, {{5, 6}, 1, false, -1});
    put_cap(w, {{7}, 0, false, -1});
    unpack_ee(w.block(8, 11));
    const int l1 = cap(1);
    EXPECT_EQ(IQ(l1 + 12), simulated ? 2 : 0);
    EXPECT_EQ(LQ(l1 - 1) == 0, !simulated);
    EXPECT_EQ(LQ(l1 - 3) == 0, !simulated);
    EXPECT_EQ(IQ(l1 + 17), 0);
    EXPECT_EQ(IQ(cap(2) + 12), 1);
    EXPECT_GT(LQ(cap(2) - 1), 0);
  }
}

TEST_F(Endcap, Messages) {
  unpack_ee({8u | 8u << 6 | 2u << 16, 0});
  EXPECT_TRUE(printed("TRIG data packed incorrectly - cant unpack data")) << out;
  SetUp();
  unpack_ee({8u | 12u << 6 | 2u << 16, 0});
  EXPECT_TRUE(printed("Invalid EE header: EE code=  8(shd be 8), packing code= 12(shd be 1-11)")) << out;
  for (int override : {0, 1}) {
    SetUp();
    book_words("EERA", da(), 8, {12345});
    DDPARM.I(dd::kOverride) = override;
    BitWriter w;
    put_cap(w, {{}, 0, false, -1});
    put_cap(w, {{}, 0, false, -1});
    unpack_ee(w.block(8, 11));
    EXPECT_TRUE(printed(override ? "EERA bank already exists, dropping to recreate"
                                 : "EERA bank exists, ignoring EE dense data"))
        << out;
    EXPECT_EQ(IQ(da_link(8) + 1), override ? 100 : 12345);
  }
}

TEST_F(Endcap, TemperaturesSetOnlyWhenBothGiven) {
  EELMON.clear();
  const int32_t none[2] = {0, 0}, one[2] = {1234, 0}, both[2] = {1234, 2345};
  DDEESU(none, one);
  EXPECT_EQ(EELMON.R(165), 0.0f);
  DDEESU(none, both);
  EXPECT_FLOAT_EQ(EELMON.R(165), 12.34f);
  EXPECT_FLOAT_EQ(EELMON.R(166), 12.34f);
  EXPECT_FLOAT_EQ(EELMON.R(167), 23.45f);
  EXPECT_FLOAT_EQ(EELMON.R(168), 23.45f);
}

}  // namespace
