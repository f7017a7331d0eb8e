// Access by name to the HB and HE banks; the detector status of the event.
#include <gtest/gtest.h>

#include "calorimetry/hadron/tests/hc_fixture.hpp"

namespace {

class HcAccess : public xtavo_test::HcJobTest {
 protected:
  void SetUp() override {
    HcJobTest::SetUp();
    calibrate();
    card(hcc::kHBBA, {});
    card(hcc::kHEBA, {});
    HBSETR();
    HESETR();
  }
};

TEST_F(HcAccess, CountsAndEntries) {
  std::vector<int32_t> words;
  for (int s = 1; s <= 9; s += 2) words.push_back(barrel_strip(1, 4, 3, s));
  hsra({{4, words}});
  htra({tower_word(1, 5, 10), tower_word(1, 9, 12)}, {adc_word(400), adc_word(500)});
  HBBAT();
  HEBAT();
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"HBS3", 5}, {"HBTH", 2}, {"HBPC", 2}, {"HES9", 0}, {"HBXX", 0}, {"XXTH", 0}, {"HEMU", 0}};
  for (const Case& c : cases) {
    int n = -1;
    HCNBNK(c.name, n);
    EXPECT_EQ(n, c.count) << c.name;
  }
  float buf[20] = {};
  int got = 0;
  EXPECT_EQ(HCFBNK("HBS3", 5, 20, buf, got), 1);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(HCFBNK("HBS3", 6, 20, buf, got), 0);
  EXPECT_EQ(HCFBNK("HBPC", 1, 20, buf, got), 1);
  EXPECT_EQ(got, 12);
  // Entry 1 of the chain is the cluster of the last tower.
  EXPECT_FLOAT_EQ(buf[4], 8.5f * 3.14159265f / 24);
  EXPECT_EQ(HCFBNK("HES9", 1, 20, buf, got), 0);
  EXPECT_EQ(out.find("HCNBNK"), std::string::npos) << out;
  // A strip-hit bank of the wrong length.
  int32_t l = down(down(RCLINK.I(lk::kHB), 1), 5);
  MZPUSH(ixstor(), l, 0, -1, "I");
  int n = 0;
  HCNBNK("HBS3", n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed("Bank mismatch for HBS3")) << out;
}

TEST_F(HcAccess, DetectorStatus) {
  struct Case {
    const char* what;
    int run, event, date, time;
    int hv;              // all channels; -1: no HV record
    int32_t w5, w6;      // strip status words 5, 6
    int tower, strip;
  } cases[] = {
      {"run 1031 event 3000", 1031, 3000, 890920, 100000, 4700, 0, 0, 1, 1},
      {"23 September 1989 21:50", 1500, 10, 890923, 215000, 4700, 0, 0, 2, 2},
      {"all HV 0", 1500, 10, 900101, 100000, 0, 0, 0, 2, 2},
      {"pattern 3 count 2", 1500, 10, 900101, 100000, 4700, 7 | 2 << 24, 0, 3, 2},
      {"consistent pattern", 1500, 10, 900101, 100000, 4700, 7 | 3 << 24, 0, 3, 3},
      {"run 2559", 2559, 10, 900101, 100000, 0, 7 | 2 << 24, 0, 2, 3},
      {"run 2560", 2560, 10, 900101, 100000, 0, 7 | 2 << 24, 0, 2, 2},
      {"no HV record", 1500, 10, 900101, 100000, -1, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_event();
    const int rev = RCLINK.I(lk::kREV);
    ASSERT_GE(zebra::bank::nd(rev), 16);
    IQ(rev + 3) = c.run, IQ(rev + 4) = c.event, IQ(rev + 15) = c.date, IQ(rev + 16) = c.time;
    htra({tower_word(1, 5, 10)}, {adc_word(100)});
    if (c.hv >= 0) hthv(c.hv);
    hsra({});
    const int hs = down(RCLINK.I(lk::kDA), 10);
    IQ(hs + 5) = c.w5, IQ(hs + 6) = c.w6;
    HTHVFL();
    int id = -1, it = -1;
    HTSTAT(id, it);
    EXPECT_EQ(id, c.tower);
    EXPECT_EQ(it, 1);
    HSSTAT(id, it);
    EXPECT_EQ(id, c.strip);
    EXPECT_EQ(it, 3);
  }
}

}  // namespace
