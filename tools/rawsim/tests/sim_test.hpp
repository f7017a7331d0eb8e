#pragma once
// Shared pieces of the simulation's tests: the job fixture with the
// program's stores, a bank's down-link and the events of a written file.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace rawsim_test {

inline int32_t down(int32_t l, int k) { return l > 0 && IQ(l - 3) >= k ? LQ(l - k) : 0; }

// Reads a written file event by event through the program's reader,
// calling each() with the event's banks booked; the number of events.
template <class F>
int read_events(const std::string &file, F each) {
  std::string msg;
  EXPECT_TRUE(samples::open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", file + ".in", msg)) << msg;
  return xtavo_test::read_events([&each] {
    RBKREV();
    each();
  });
}

class StoresTest : public xtavo_test::JobTest {
 protected:
  StoresTest() : JobTest(xtavo_test::Start::Stores, "XTAVO_RAWSIM_TEST_PRINT") {}
};

}  // namespace rawsim_test
