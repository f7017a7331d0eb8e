// Segment finding on digitised events built by hand: six wires on a line,
// the partner copies, the search limits, the y-hit rejection.
#include <cmath>

#include "tracking/central/cz/tests/cz_fixture.hpp"

using czt::lq;

namespace {

class CzSegment : public czt::CzTest {
 protected:
  void SetUp() override {
    CzTest::SetUp();
    CZFFRD.R(57) = 0;  // no focusing: the fixed wire spacing 0.4
  }
  // Channels 1-6 of crate 3 read wire w of cell (5,3) and of cell (7,4);
  // one digit per listed wire, its times rising along the wires.
  void event_with(const std::vector<int>& wires, float slope_bins = 10, std::vector<float> q2 = {}) {
    CZSETR();
    cz_reset_first_calls();
    calibration();
    const int lct = LQ(RCLINK.I(lk::kDAC) - 3);
    Q(LQ(lct - 1) + 1) = 100, Q(LQ(lct - 1) + 2) = 100, Q(LQ(lct - 1) + 4) = 20, Q(LQ(lct - 1) + 5) = 0.005f;
    Q(LQ(lct - 2) + 2) = 0.4f;
    Q(LQ(lct - 5) + 1) = 1;
    const int lgo = LQ(lct - 4);
    Q(lgo + 2) = 100, Q(lgo + 6) = 20, Q(lgo + 9) = 80, Q(lgo + 10) = 0.4f;
    int32_t l = 0;
    MZBOOK(QVBANK.I(2), l, LQ(LQ(RCLINK.I(lk::kDAC) - 3) - 3), -3, "CZMX", 2, 2, 48, 2, 0);
    for (int p = 1; p <= 2; ++p) {
      int32_t lm = 0;
      MZBOOK(QVBANK.I(2), lm, LQ(LQ(LQ(RCLINK.I(lk::kDAC) - 3) - 3) - 3), -p, "CZMW", 0, 0, 48, 2, 0);
      for (int w = 1; w <= 6; ++w) IQ(lm + w) = (p == 1 ? 530 : 740) + w;
    }
    CZCLNK();
    event();
    int32_t lra = czra();
    MZBOOK(QVBANK.I(1), l, lra, -4, "CZUD", 48, 48, 49, 2, 0);
    CZLINT.I(cz::kLCZUD) = l;
    MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
    for (std::size_t i = 0; i < wires.size(); ++i) {
      const int w = wires[i];
      const float t = 100 + slope_bins * static_cast<float>(w);
      const float t2[2] = {t, t}, q[2] = {40, q2.empty() ? 60 : q2[i]};
      CZUSTO(3, 1, w, t2, q, 0);
    }
    CZDIGC();
    out.clear();
    CZSFND();
  }
  static int lse() { return lq(RCLINK.I(lk::kCZ), 2); }
  static int ldg(int g) { return LQ(lq(RCLINK.I(lk::kCZ), 1) - g); }
  static int hitword(int g, int link, int h) { return IQ(LQ(ldg(g) - link) + h); }
  static int summary(int g, int k, int w, bool other = false) {
    return IQ(LQ(LQ(lse() - g) - (other ? 8 : 7)) + 33 * (k - 1) + w);
  }
  static float summary_real(int g, int k, int w) { return Q(LQ(LQ(lse() - g) - 7) + 33 * (k - 1) + w); }
};

TEST_F(CzSegment, SixWiresOnALine) {
  event_with({1, 2, 3, 4, 5, 6});
  ASSERT_GT(lse(), 0);
  EXPECT_EQ(IQ(lse() + 1), 1) << out;
  EXPECT_EQ(IQ(lse() + 2), 6);
  EXPECT_EQ(IQ(lse() + 3), 0);
  EXPECT_EQ(IQ(lse() + 4), 2);
  EXPECT_EQ(IQ(lse() + 3 * 2 + 4 + 1), 1001);
  EXPECT_EQ(summary(1, 1, 1), 6);
  EXPECT_EQ(summary(1, 1, 3), 1);  // both solutions alike: the right one
  EXPECT_EQ(summary(1, 1, 3, true), 2);
  for (int h = 1; h <= 6; ++h) {
    EXPECT_EQ(summary(1, 1, 3 + h), h);
    EXPECT_EQ(hitword(1, 14, h), 11);
    EXPECT_EQ(hitword(1, 16, h), 1);
    EXPECT_EQ(hitword(2, 16, h), -1);  // the partner copies
    EXPECT_EQ(hitword(2, 14, h), 0);
  }
  EXPECT_NEAR(summary_real(1, 1, 12), 10 * 0.005f / 0.4f, 1e-4);  // dz/dx
  // Parameters: direction cosines of unit length in both frames.
  const int lsg = LQ(lse() - 1);
  for (int link : {3, 4}) {
    const int l = LQ(lsg - link);
    EXPECT_NEAR(std::hypot(Q(l + 4), Q(l + 5), Q(l + 6)), 1, 1e-5);
  }
  EXPECT_EQ(IQ(LQ(lsg - 1) + 6), 1006);
}

TEST_F(CzSegment, SearchLimits) {
  CZFFRD.R(192) = 7;  // NZHMIN above six: no road search
  event_with({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(IQ(lse() + 1), 0);
  // Three hits on wires 1-3: found by the three-hit search only.
  CZFFRD.R(192) = 4;
  event_with({1, 2, 3});
  EXPECT_EQ(IQ(lse() + 1), 1);
  EXPECT_EQ(summary(1, 1, 1), 3);
  CZFFRD.I(123) = fortran::hollerith("ROAD");
  event_with({1, 2, 3});
  EXPECT_EQ(IQ(lse() + 1), 0);
}

TEST_F(CzSegment, WildYLosesItsMeasurement) {
  CZFFRD.R(129) = 0;  // y errors from the cards alone
  event_with({1, 2, 3, 4, 5, 6}, 10, {60, 60, 60, 5, 60, 60});
  ASSERT_EQ(IQ(lse() + 1), 1);
  EXPECT_EQ(summary(1, 1, 1), 6);
  EXPECT_EQ(summary(1, 1, 2), 5);
  EXPECT_EQ(summary_real(1, 1, 28 + 3), 0.0f);  // the fourth hit's y residual
}

}  // namespace
