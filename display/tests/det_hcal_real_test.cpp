// The hadron calorimeter drawn from a raw-only event with the processors
// themselves: HBBAT recreates the tower and strip hits the drawing shows,
// and the HV record of the event marks the dead strips.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "display/tests/display_fixture.hpp"
#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using qhprim::Call;
using zebra::bank::down;
using zebra::bank::live;

class HcalReal : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhprim::set_recorder(&calls);
    qhdet::reset_services();
    xtavo_test::hadron_run();
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    Display::TearDown();
  }
  static int da() {
    if (!live(RCLINK.I(lk::kDA))) RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 24, 0);
    return RCLINK.I(lk::kDA);
  }
  // One barrel tower of half-wedge 3, tower 11; strips of wedge 2 in layer 1.
  static void raw_event() {
    xtavo_test::new_event();
    if (!live(RCLINK.I(lk::kHC))) RCLINK.I(lk::kHC) = xtavo_test::book(RCLINK.I(lk::kREV), 6, "HC  ", 4, 0);
    const int ra = xtavo_test::book(da(), 9, "HTRA", 5, 2);
    const int rd = xtavo_test::book(ra, 1, "HTRD", 9, 1);
    xtavo_test::book_words("HTEA", rd, 1, {1 << 27 | 3 << 21 | 11 << 16});
    xtavo_test::book_words("HTET", down(down(da(), 9), 1), 2, {436 << 16});
    const int hs = xtavo_test::book(da(), 10, "HSRA", 3, 40);
    const int rb = xtavo_test::book(hs, 2, "HSRB", 32, 0);
    const int part = xtavo_test::book(rb, 2, "HSRD", 5, 1);
    xtavo_test::book_words("HSEA", part, 1, {1 << 29 | 1 << 27 | 2 << 21 | 1 << 16 | 40});
  }
  std::vector<Call> calls;
  std::vector<const Call*> ops(const std::string& op) const {
    std::vector<const Call*> v;
    for (const auto& c : calls)
      if (c.op == op) v.push_back(&c);
    return v;
  }
};

TEST_F(HcalReal, HitsOfARawOnlyEvent) {
  raw_event();
  calls.clear();
  int32_t list[1] = {2};
  HBDHIT(list, 1);
  EXPECT_TRUE(printed("Calling HBBAT to recreate hits")) << out;
  int n = 0;
  HCNBNK("HBTH", n);
  EXPECT_EQ(n, 1);
  HCNBNK("HBS1", n);
  EXPECT_EQ(n, 1);
  // The tower box reaches as far out as its energy; the strip lies in the
  // plane of layer 1.
  float w[8] = {};
  int got = 0;
  ASSERT_EQ(HCFBNK("HBTH", 1, 8, w, got), 1);
  const float depth = 336 * (1 + std::sqrt(w[5]) * 0.07440476f);
  bool tower = false, strip = false;
  for (const Call* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) {
      const float rho = std::hypot(c->v[3 * k], c->v[3 * k + 1]);
      tower = tower || std::fabs(rho - depth) < 0.5f;
      strip = strip || std::fabs(rho - 336) < 1.0f;
    }
  EXPECT_TRUE(tower);
  EXPECT_TRUE(strip);
}

TEST_F(HcalReal, DeadStripsFromTheHvRecord) {
  raw_event();
  // An HV record with every chamber on but layer 1 of half-wedge 1, side 1
  // (bit 3 + 4(2(0 + 2) + 1 - 1) of status word 2(6) + 0 + 1).
  const int hv = xtavo_test::book(down(da(), 9), 2, "HTHV", 1, 43);
  IQ(hv + 1) = 1;
  for (int k = 4; k <= 43; ++k) IQ(hv + k) = -1;
  IQ(hv + 3 + 13) &= ~(1 << 19);
  const int d = xtavo_test::book(hv, 1, "HTHD", 0, 162);
  for (int k = 1; k <= 161; ++k) IQ(d + k) = 4700;
  HTHVFL();
  EXPECT_EQ(hc::barrel_hv(1, 1, 1), 0.0f);
  EXPECT_EQ(hc::barrel_hv(1, 2, 1), 4700.0f);
  calls.clear();
  HBDGE2(1, 1, -1);
  EXPECT_FALSE(ops("PPL3").empty());
  const size_t dead = ops("PPL3").size();
  calls.clear();
  HBDGE2(2, 1, -1);
  EXPECT_LT(ops("PPL3").size(), dead);
}

}  // namespace
