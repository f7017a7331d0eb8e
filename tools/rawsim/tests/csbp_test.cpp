// The crossing records of the silicon association: one per reference
// radius crossed outward, on the particle's trajectory, with its momentum.
#include <cmath>

#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

namespace {

using rawsim_test::down;

class CsbpRecords : public rawsim_test::StoresTest {};

TEST_F(CsbpRecords, OneRecordPerRadiusOnTheTrajectory) {
  xtavo_test::new_event();
  int32_t& rev = RCLINK.I(lk::kREV);
  int32_t ex = 0, mc = 0, chea = 0;
  MZBOOK(ixevent(), ex, rev, -1, "EX  ", 3, 3, 1, 2, 0);
  MZBOOK(ixevent(), mc, LQ(rev - 1), -2, "MC  ", 6, 6, 20, 2, 0);
  MZBOOK(ixevent(), chea, LQ(LQ(rev - 1) - 2), -4, "CHEA", 23, 23, 23, 2, 0);
  const rawsim::Trajectory t = rawsim::muon_from_origin(0.3, 0.2, 5.0, 1.0, 1);
  auto ch = rawsim::make_csbp_chamber();
  rawsim::Counters n;
  ch->simulate({t}, n);
  ch->book(0, LQ(LQ(LQ(rev - 1) - 2) - 4));
  const int hdr = down(down(down(down(down(rev, 1), 2), 4), 21), 2);
  ASSERT_GT(hdr, 0);
  int count = 0;
  float last = 0;
  for (int l = LQ(hdr - 1); l > 0; l = LQ(l)) {
    const float r = Q(l + 16);
    EXPECT_GT(r, last) << "outward";
    last = r;
    EXPECT_NEAR(std::hypot(Q(l + 2), Q(l + 3)), r, 1e-4f);
    EXPECT_NEAR(std::atan2(Q(l + 3), Q(l + 2)), Q(l + 17), 1e-6f);
    EXPECT_NEAR(std::sqrt(Q(l + 5) * Q(l + 5) + Q(l + 6) * Q(l + 6) + Q(l + 7) * Q(l + 7)), 5.0f, 1e-4f);
    EXPECT_EQ(Q(l + 10), 1.0f);
    EXPECT_EQ(Q(l + 11), 1.0f);
    EXPECT_EQ(Q(l + 18), 1.0f);
    ++count;
  }
  EXPECT_EQ(count, 29 + 34) << "2 to 30 cm by one, 35 to 200 by five";
}

}  // namespace
