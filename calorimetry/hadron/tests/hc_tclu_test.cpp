// Tower clusters of HB and HE from the tower hits.
#include <gtest/gtest.h>

#include <cmath>

#include "calorimetry/hadron/tests/hc_fixture.hpp"

namespace {

class HcTclu : public xtavo_test::HcJobTest {
 protected:
  void SetUp() override {
    HcJobTest::SetUp();
    calibrate();
    card(hcc::kHBBA, {"HIT ", "TCLU"});
    card(hcc::kHEBA, {"HIT ", "TCLU"});
    HBSETR();
    HESETR();
  }
  static int header(int top_word) { return down(RCLINK.I(top_word), 2); }
  static std::vector<int> chain(int head) {
    std::vector<int> v;
    for (int l : zebra::bank::chain(down(head, 1))) v.push_back(l);
    return v;
  }
};

TEST_F(HcTclu, OneClusterPerTower) {
  // Simulated: gains 1, masks 511 and 255; 4 GeV in the first tower.
  fresh_event(1005);
  RCLINK.I(lk::kMC) = 1;
  const int adc = 436;   // 4 GeV at the constants of the run
  const std::vector<int32_t> second = {100, 100, 100, 100};
  htra({tower_word(1, 30, 10), tower_word(1, 31, 10), tower_word(2, 3, 20), tower_word(1, 32, 12)},
       {adc_word(adc), adc_word(200), adc_word(300), adc_word(400)}, &second);
  HBBAT();
  HBBAT();
  HEBAT();
  HBTCLU();
  RCLINK.I(lk::kMC) = 0;
  const int hb = header(lk::kHB), he = header(lk::kHE);
  ASSERT_EQ(zebra::bank::nd(hb), 2);
  ASSERT_EQ(zebra::bank::nd(he), 3);
  EXPECT_EQ(IQ(hb + 1), 3);
  EXPECT_EQ(IQ(he + 1), 1);
  const std::vector<int> b = chain(hb);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(IQ(b[0] + 2), 3);
  EXPECT_EQ(IQ(b[2] + 2), 1);
  const int c = b[2];
  const float e = 4.0f;
  EXPECT_EQ(IQ(c + 1), 2);
  EXPECT_EQ(IQ(c + 3), 511);
  EXPECT_FLOAT_EQ(Q(c + 4), e);
  EXPECT_FLOAT_EQ(Q(c + 5), 2.4f);
  EXPECT_FLOAT_EQ(Q(c + 13), e);
  EXPECT_FLOAT_EQ(Q(c + 14), 2.4f);
  const float th = THETOW[9], ph = 29.5f * 3.14159265f / 24;
  EXPECT_FLOAT_EQ(Q(c + 10), std::sin(th) * std::cos(ph));
  EXPECT_FLOAT_EQ(Q(c + 12), std::cos(th));
  // The share of the second amplitude: (E 100/ADC / 3.8) / E.
  EXPECT_NEAR(Q(c + 15), 100.0f / adc / 3.8f, 1e-6f);
  const std::vector<int> ec = chain(he);
  ASSERT_EQ(ec.size(), 1u);
  EXPECT_EQ(IQ(ec[0] + 3), 255);
  EXPECT_EQ(Q(ec[0] + 15), 0.0f);
}

TEST_F(HcTclu, GainsAndScale) {
  // Real data: an HV record with nominal chambers except one tower's
  // layers all off (gain 0), and an energy-scale reference of 15.
  htra({tower_word(1, 5, 10), tower_word(1, 6, 10)}, {adc_word(436), adc_word(436)});
  hthv(4700);
  HBBAT();
  int32_t head = header(lk::kHB);
  MZDROP(ixstor(), head, " ");
  HBHV.R(hbhv::gain(6, 10)) = 0;
  HCCCOM.R(hcc::kScale) = 15;
  out.clear();
  HBTCLU();
  const std::vector<int> b = chain(header(lk::kHB));
  ASSERT_EQ(b.size(), 2u);
  const float e = 436 / 109.0f * 1.076f;
  for (int c : b) {
    EXPECT_FLOAT_EQ(Q(c + 4), e);
    EXPECT_FLOAT_EQ(Q(c + 13), 2 * e);
    EXPECT_FLOAT_EQ(Q(c + 14), 1.2f * std::sqrt(2 * e));
  }
  EXPECT_EQ(count_lines("HBTCLU-   1- W"), 1) << out;
  EXPECT_EQ(count_lines("Bad gain correction:      0.000000 Hwedge/Tower=   6  10"), 1) << out;
}

}  // namespace
