// OP's initialisation entry, called through the processor table as the
// start-up calls it.
#include <gtest/gtest.h>

#include "framework/blocks.hpp"
#include "tracking/jet/op/op.hpp"
#include "framework/processors.hpp"

namespace {

int crver(int word) { return CRVER.I(4 * (crver_group("OP") - 1) + word); }

TEST(OpInit, TheRowsInitEntryEntersTheVersionInGroup34) {
  proc::reset_entries();
  for (int k = 1; k <= 208; ++k) CRVER.I(k) = 0;
  proc::call("OP", proc::kInit);  // the row's dummy: present, version 1.00
  EXPECT_EQ(crver(1), 100);
  EXPECT_EQ(crver(2), 0);

  proc::fill("OP", {.init = OPINIT});
  for (int k = 1; k <= 208; ++k) CRVER.I(k) = 0;
  proc::call("OP", proc::kInit);
  EXPECT_EQ(crver_group("OP"), 34);
  EXPECT_EQ(CRVER.I(133), 310);
  EXPECT_EQ(CRVER.I(134), 1);
  EXPECT_EQ(CRVER.I(135), 130314);
  EXPECT_EQ(CRVER.I(136), 20626);
  EXPECT_TRUE(present("OP"));
  // Its neighbours' groups stay as they were.
  EXPECT_EQ(CRVER.I(132), 0);
  EXPECT_EQ(CRVER.I(137), 0);
  proc::reset_entries();
}

}  // namespace
