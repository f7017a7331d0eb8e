// The channel-run search: successive calls along one array, runs at the
// end of the array, lone channels and a start beyond the last channel.
#include <gtest/gtest.h>

#include "calorimetry/em/em.hpp"

namespace {

TEST(Pbracs, Cases) {
  struct Call {
    int ipos_in, found, first, ipos_out;
  };
  struct Case {
    std::vector<int32_t> a;
    float thr;
    int nlast;
    std::vector<Call> calls;
  } cases[] = {
      {{0, 5, 5, 0, 5, 0}, 4.9f, 5, {{0, 1, 1, 3}, {3, 0, -1, 6}}},
      {{0, 0, 4, 4}, 4.9f, 3, {{0, 1, 2, 4}}},             // a run reaching NLAST; 4 passes 4.9
      {{3, 7, 3, 7, 7, 7}, 5.0f, 5, {{0, 1, 3, 6}}},       // lone channels passed over
      {{9, 9, 9}, 1.0f, 1, {{0, 1, 0, 2}}},                // NLAST below the array's end
      {{9, 9, 9}, 1.0f, 2, {{3, 0, -1, 3}, {7, 0, -1, 7}}},  // IPOS beyond NLAST: nothing moves
  };
  for (const Case& c : cases)
    for (const Call& k : c.calls) {
      int ipos = k.ipos_in, ifirst = -1, ifound = 9;
      PBRACS(c.a.data(), c.thr, c.nlast, ipos, ifirst, ifound);
      EXPECT_EQ(ifound, k.found) << c.a.size() << " from " << k.ipos_in;
      if (k.found) { EXPECT_EQ(ifirst, k.first); }
      if (k.ipos_in > c.nlast) { EXPECT_EQ(ifirst, -1) << "IFIRST untouched"; }
      EXPECT_EQ(ipos, k.ipos_out) << c.a.size() << " from " << k.ipos_in;
    }
}

}  // namespace
