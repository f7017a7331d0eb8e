// Lists of unusable events.
#include <gtest/gtest.h>

#include "calib/su/su.hpp"
#include "calib/su/tests/su_event.hpp"
#include "testing/job_fixture.hpp"

namespace {

class VetoTest : public xtavo_test::JobTest {};

struct Case {
  int expt, run, event;
  int skip, phys;  // the answers of SUSKIP and SUPHYS
};

TEST_F(VetoTest, ListsOfUnusableEvents) {
  const Case cases[] = {
      {1000, 2402, 1, 1, 1},        // simulated data are never rejected by SUPHYS
      {2, 2402, 1, 1, 0},           // a whole run
      {2, 2205, 9, 1, 0},           // first of a run range
      {2, 2213, 9, 1, 0},           // last of it
      {2, 2214, 9, 1, 1},
      {3, 3010, 77, 1, 0},          // inside 3000-3023
      {5, 4071, 10100, 1, 0},
      {5, 4071, 10685, 1, 0},
      {5, 4071, 10686, 1, 1},
      {5, 4071, 36390, 1, 0},
      {11, 11247, 76949, 1, 1},
      {11, 11247, 76950, 1, 0},     // open range
      {11, 11247, 9999999, 1, 0},
      {1, 1300, 7717, 1, 1},        // SUSKIP: real data always usable
      {1005, 1300, 7717, 0, 1},
      {1005, 1201, 47501, 0, 1},
      {1005, 1201, 47999, 0, 1},
      {1005, 1201, 48000, 1, 1},
      {1005, 2790, 992143, 0, 1},
  };
  for (const Case& c : cases) {
    su_test::make_event({c.expt, c.run, c.event});
    int skip = -1, phys = -1;
    SUSKIP(skip);
    SUPHYS(phys);
    EXPECT_EQ(skip, c.skip) << c.expt << " " << c.run << " " << c.event;
    EXPECT_EQ(phys, c.phys) << c.expt << " " << c.run << " " << c.event;
  }
  EXPECT_TRUE(out.empty()) << out;  // neither writes a message
}

}  // namespace
