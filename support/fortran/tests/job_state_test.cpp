#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fortran/job_state.hpp"

namespace {

fortran::Common<4> TSTBLK;
struct Tstval {
  int calls = 7;
  float gain = 1.5f;
};
Tstval TSTVAL;
std::string TSTNAM[2] = {"    ", "ZELM"};
[[maybe_unused]] const bool tstblk_in = fortran::register_job_block(TSTBLK, "TSTBLK");
[[maybe_unused]] const bool tstval_in = fortran::register_job_value(TSTVAL, "TSTVAL");
[[maybe_unused]] const bool tstnam_in = fortran::register_job_value(TSTNAM, "TSTNAM");

// A first-call state, as a routine keeps it, and the routine that forgets it.
bool g_first = true;
std::string g_order;
void forget_first() {
  g_first = true;
  g_order += TSTBLK.I(1) == 0 ? "a" : "!";  // runs after the blocks are put back
}
void later() { g_order += "b"; }  // a higher layer: runs first
void lowest() { g_order += "0"; }
// Registered in neither running order.
[[maybe_unused]] const bool later_in = fortran::register_job_reset(later, fortran::reset_rank::kProcessor, "later");
[[maybe_unused]] const bool first_in =
    fortran::register_job_reset(forget_first, fortran::reset_rank::kFramework, "forget_first");
[[maybe_unused]] const bool lowest_in = fortran::register_job_reset(lowest, fortran::reset_rank::kSupport, "lowest");

}  // namespace

TEST(JobState, ResetPutsBlocksBackAndRunsRoutinesBottomUp) {
  TSTBLK.I(1) = 5;
  TSTBLK.R(4) = 2.5f;
  TSTVAL.calls = 99;
  TSTVAL.gain = 0;
  TSTNAM[1] = "XXXX";
  g_first = false;
  g_order.clear();

  fortran::reset_job_state();

  for (int k = 1; k <= 4; ++k) EXPECT_EQ(TSTBLK.I(k), 0) << k;
  EXPECT_EQ(TSTVAL.calls, 7);  // the initial value, not a zero
  EXPECT_EQ(TSTVAL.gain, 1.5f);
  EXPECT_EQ(TSTNAM[0], "    ");
  EXPECT_EQ(TSTNAM[1], "ZELM");
  EXPECT_TRUE(g_first);
  EXPECT_EQ(g_order, "ba0");
}

TEST(JobState, NamesWhatIsRegistered) {
  auto b = fortran::job_blocks();
  for (const char* n : {"TSTBLK", "TSTVAL", "TSTNAM"})
    EXPECT_NE(std::find(b.begin(), b.end(), n), b.end()) << n;
  auto r = fortran::job_resets();
  auto at = [&](const std::string& n) {
    return std::find_if(r.begin(), r.end(), [&](const std::string& e) { return e.rfind(n + " (", 0) == 0; }) -
           r.begin();
  };
  EXPECT_LT(at("later"), at("forget_first"));
  EXPECT_LT(at("forget_first"), at("lowest"));
  EXPECT_LT(at("lowest"), static_cast<long>(r.size()));
}
