// The raw bank unpacked and decoded into strip and wire channels: the
// two-byte word counts, the order of the halves, pedestals and the range
// bit, the wire layers, the local baseline, early data and dead channels.
#include <string>

#include "calorimetry/em/pb/tests/pb_fixture.hpp"

namespace {

using pbtest::PbTest;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

class PbDecode : public PbTest {
 protected:
  void SetUp() override {
    PbTest::SetUp();
    calibrate();
  }
  PbChannels& ch = pb_channels();
  // PBUP's words after an unpacking of the current PBRA.
  std::vector<int32_t> unpacked(int& n2) {
    int32_t lraw = LQ(RCLINK.I(lk::kDA) - 5), lup = 0;
    MZBOOK(ixevent(), lup, lraw, -1, "PBUP", 0, 0, 2 * nd(lraw), 2, 0);
    PBUNPK(n2);
    lup = link(LQ(RCLINK.I(lk::kDA) - 5), 1);
    std::vector<int32_t> w;
    for (int k = 1; k <= nd(lup); ++k) w.push_back(IQ(lup + k));
    return w;
  }
};

TEST_F(PbDecode, TwoByteWordCounts) {
  struct Case {
    std::vector<int32_t> words;
    const char* says;
  };
  for (const Case& c : {Case{{7, 0, 0, -1}, "NTWOBT =          7 Inconsistent number of two byte words"},
                        Case{{10, 0, -1}, "NTWOBT =         10 Inconsistent number of two byte words"}}) {
    out.clear();
    raw_words(c.words);
    int n2 = -1;
    unpacked(n2);
    EXPECT_EQ(n2, 0);
    EXPECT_TRUE(printed(c.says)) << out;
  }
}

TEST_F(PbDecode, FillWordsAndBothOrders) {
  const std::vector<uint32_t> block = {0xFFFF, 0xFFFF, static_cast<uint32_t>(address(2, false, 1, 30)), 2, 1030, 1034};
  for (bool swapped : {false, true}) {
    raw(block, {0x01020304}, 31, swapped);
    int n2 = 0;
    std::vector<int32_t> w = unpacked(n2);
    EXPECT_EQ(n2, 10) << swapped;
    // The blocks, the flag, the high-voltage word.
    EXPECT_EQ(w, (std::vector<int32_t>{0xFFFF, 0xFFFF, static_cast<int32_t>(address(2, false, 1, 30)), 2, 1030, 1034, -1,
                                       0x01020304}))
        << swapped;
    MZDROP(ixstor(), LQ(LQ(RCLINK.I(lk::kDA) - 5) - 1), " ");
    PBCLUS();
    EXPECT_EQ(ch.S(1, 2, 30), 6) << swapped;
    EXPECT_EQ(ch.S(1, 2, 31), 10) << swapped;
    EXPECT_EQ(ch.S(1, 2, 29), kNoData) << swapped;
  }
  // A first word without the address flag in either half.
  raw_words({6, 0x00050004, -1});
  int n2 = 0;
  unpacked(n2);
  EXPECT_EQ(n2, 0);
  EXPECT_TRUE(printed("Invalid Address Flag. PB Reconstruction Stops"));
}

TEST_F(PbDecode, StripAndWireValues) {
  PBCARD.I(pbcard::kBaseline) = 0;
  raw({static_cast<uint32_t>(address(0, false, 0, 10)), 3, 0x8402, 5000, 1100,
       static_cast<uint32_t>(address(1, true, 0, 20)), 2, 0x0010, 0x0900,
       static_cast<uint32_t>(address(1, true, 0, 30)), 2, 0xFFF0, 0x8900});
  PBCLUS();
  EXPECT_EQ(ch.S(0, 0, 10), 16) << "range bit: 8 x (1026 - 1024)";
  EXPECT_EQ(ch.S(0, 0, 11), kNoData) << "above 4095: corrupt, left empty";
  EXPECT_EQ(ch.S(0, 0, 12), 76);
  EXPECT_TRUE(printed("Strip data corrupted in sector  1"));
  EXPECT_EQ(ch.A(1, 20), 256);
  EXPECT_EQ(ch.D(1, 20), 16);
  EXPECT_EQ(ch.A(1, 30), 8 * 256);
  EXPECT_EQ(ch.D(1, 30), 8 * -16);
}

TEST_F(PbDecode, WireBlockSpillsIntoTheOuterLayer) {
  PBCARD.I(pbcard::kBaseline) = 0;
  std::vector<uint32_t> b = {static_cast<uint32_t>(address(5, true, 0, 94)), 8};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint32_t>(i)), b.push_back(static_cast<uint32_t>(2048 + 100 + i));
  raw(b);
  PBCLUS();
  EXPECT_EQ(ch.A(5, 94), 100);
  EXPECT_EQ(ch.A(5, 95), 101);
  EXPECT_EQ(ch.A(5, 96), 102) << "outer wire 0";
  EXPECT_EQ(ch.A(5, 97), 103) << "outer wire 1";
  EXPECT_EQ(ch.D(5, 97), 3);
  EXPECT_EQ(ch.A(5, 93), kNoData);
  EXPECT_EQ(ch.A(5, 98), kNoData);
}

TEST_F(PbDecode, BlockPastTheEndOfTheBankReadsNothingOutside) {
  PBCARD.I(pbcard::kBaseline) = 0;
  // A count of 400 words in a bank of a few: what is there is decoded.
  raw({static_cast<uint32_t>(address(0, false, 0, 470)), 400, 1030, 1031});
  PBCLUS();
  EXPECT_EQ(ch.S(0, 0, 470), 6);
  EXPECT_EQ(ch.S(0, 0, 471), 7);
  int filled = 0;
  for (int32_t v : ch.strip) filled += v != kNoData;
  EXPECT_LE(filled, 4);
  // A strip block reaching past strip 479 ends there.
  raw({static_cast<uint32_t>(address(0, false, 0, 478)), 3, 1030, 1031, 1032});
  PBCLUS();
  EXPECT_EQ(ch.S(0, 0, 479), 7);
  EXPECT_TRUE(printed("Impossible strip address   480 in sector  1"));
  // Errors that end the event's decoding.
  raw({0x0100, 2, 1, 1});
  PBCLUS();
  EXPECT_TRUE(printed("Missing address flag where expected"));
}

TEST_F(PbDecode, BaselineOnlyAboveThreshold) {
  // Quiet strips (below 40) keep their values.
  std::vector<uint32_t> b = {static_cast<uint32_t>(address(0, false, 0, 64)), 10};
  for (int i = 0; i < 10; ++i) b.push_back(1024 + 30);
  raw(b);
  PBCLUS();
  for (int c = 64; c < 74; ++c) EXPECT_EQ(ch.S(0, 0, c), 30) << c;
  // A signal on a baseline of 10: the baseline is taken off the signal.
  b = {static_cast<uint32_t>(address(0, false, 0, 64)), 12};
  for (int i = 0; i < 12; ++i) b.push_back(1024 + (i == 5 || i == 6 ? 300 : 10));
  raw(b);
  PBCLUS();
  EXPECT_EQ(ch.S(0, 0, 69), 290);
  EXPECT_EQ(ch.S(0, 0, 70), 290);
}

TEST_F(PbDecode, WireUnmixingByCard) {
  PBCARD.I(pbcard::kBaseline) = 0;
  const std::vector<uint32_t> b = {static_cast<uint32_t>(address(0, true, 0, 10)), 2, 4, 2048 + 20,
                                   static_cast<uint32_t>(address(0, true, 1, 10)), 2, 2, 2048 + 10};
  for (int mix : {-1, 0, 1}) {
    PBCARD.I(pbcard::kWireMix) = mix;
    raw(b);
    PBCLUS();
    if (mix == 1) {
      EXPECT_EQ(ch.A(0, 10), (20 + 10 + 4 - 2) / 2);
      EXPECT_EQ(ch.A(0, 106), (20 + 10 - 4 + 2) / 2);
      EXPECT_EQ(ch.D(0, 10), (20 - 10 + 4 + 2) / 2);
      EXPECT_EQ(ch.D(0, 106), (10 - 20 + 4 + 2) / 2);
    } else {
      EXPECT_EQ(ch.A(0, 10), 20) << mix;
      EXPECT_EQ(ch.A(0, 106), 10) << mix;
    }
  }
}

TEST_F(PbDecode, DeadChannelsAreZeroed) {
  PBCARD.I(pbcard::kBaseline) = 0;
  // Three dead U strips from 11 in sector 3, two dead outer wires from 5.
  int32_t lob = link(link(RCLINK.I(lk::kDAC), 5), 5);
  MZPUSH(ixstor(), lob, 0, 2, "I");
  lob = link(link(RCLINK.I(lk::kDAC), 5), 5);
  IQ(lob + 17) = (1 << 28) | (3 << 16) | (3 << 11) | 11;
  IQ(lob + 18) = (1 << 25) | (2 << 16) | (3 << 11) | (1 << 10) | (1 << 9) | 5;
  std::vector<uint32_t> b = {static_cast<uint32_t>(address(3, false, 0, 10)), 5};
  for (int i = 0; i < 5; ++i) b.push_back(1024 + 7);
  b.push_back(static_cast<uint32_t>(address(3, true, 1, 4))), b.push_back(6);
  for (int i = 0; i < 3; ++i) b.push_back(0), b.push_back(2048 + 9);
  raw(b);
  PBCLUS();
  EXPECT_EQ(PBCCAL.I(pbccal::kDead), 2);
  EXPECT_EQ(ch.S(0, 3, 10), 7);
  for (int c = 11; c <= 13; ++c) EXPECT_EQ(ch.S(0, 3, c), 0) << c;
  EXPECT_EQ(ch.S(0, 3, 14), 7);
  EXPECT_EQ(ch.A(3, 100), 9);
  EXPECT_EQ(ch.A(3, 101), 0);
  EXPECT_EQ(ch.A(3, 102), 0);
}

}  // namespace
