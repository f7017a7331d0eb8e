// Central-track hit codes decoded into their three numbers, and the
// decoder as the exact inverse of the encoder.
#include "raw/tests/dd_fixture.hpp"

using ddt::DdTest;

namespace {

class HitCode : public DdTest {};

TEST_F(HitCode, DecodedByDetector) {
  struct Case {
    int idet;
    int32_t code, i1, i2, i3;
  } cases[] = {
      {1, 1371203, 37, 12, 3},  {2, -2030415, 3, 415, -1}, {1, -2030415, 0, 0, 0}, {3, 3012007, 12, 7, 0},
      {1, 11371203, 37, 12, 3}, {1, -1371203, 37, 12, 3},  {2, 2030415, 3, 415, 1}, {3, 1371203, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t a = 9, b = 9, d = 9;
    DDCTDC(c.idet, c.code, a, b, d);
    EXPECT_EQ(a, c.i1) << c.idet << " " << c.code;
    EXPECT_EQ(b, c.i2) << c.idet << " " << c.code;
    EXPECT_EQ(d, c.i3) << c.idet << " " << c.code;
  }
  EXPECT_TRUE(out.empty()) << "another detector's code is no error: " << out;
  for (int idet : {0, 4}) {
    int32_t a = 9, b = 9, d = 9;
    DDCTDC(idet, 1371203, a, b, d);
    EXPECT_EQ(a | b | d, 0);
  }
  EXPECT_EQ(count_lines("Invalid detector code requested:     0"), 1) << out;
  EXPECT_EQ(count_lines("Invalid detector code requested:     4"), 1) << out;
}

TEST_F(HitCode, DecoderInvertsEncoder) {
  for (int idet = 1; idet <= 3; ++idet)
    for (int32_t n1 : {1, 12, 37, 72, 99})
      for (int32_t n2 : {1, 42, 84, 415, 999}) {
        if (idet == 1 && n2 > 99) continue;
        const int32_t n3 = idet == 1 ? n2 % 4 : idet == 2 ? (n2 % 2 ? 1 : -1) : 0;
        int32_t code = 0, a = 0, b = 0, d = 0;
        DDCTEC(idet, n1, n2, n3, code);
        DDCTDC(idet, code, a, b, d);
        EXPECT_EQ(a, n1);
        EXPECT_EQ(b, n2);
        EXPECT_EQ(d, n3) << idet << " " << code;
      }
}

TEST_F(HitCode, TraceAtHighPrintLevels) {
  DDPRTC.I(dd::kLogLevel) = 5;
  int32_t a = 0, b = 0, d = 0;
  DDCTDC(3, 3012007, a, b, d);
  DDPRTC.I(dd::kLogLevel) = 0;
  EXPECT_TRUE(printed("ENTERING DDCTDC WITH IDET,IHITWD=           3     3012007")) << out;
}

}  // namespace
