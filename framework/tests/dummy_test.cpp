#include <gtest/gtest.h>

#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"

TEST(DummyList, ListedEntriesAppendTheirCode) {
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 1;
  RDUMLS("CVIKU");
  EXPECT_EQ(RECNTL.I(kDummyLength), 4);
  EXPECT_EQ(RCDUMM.substr(0, 4), " CV ");
  RDUMLS("TBGIKU");
  EXPECT_EQ(RECNTL.I(kDummyLength), 7);
  EXPECT_EQ(RCDUMM.substr(0, 7), " CV TB ");
}

TEST(DummyList, PlaceholderMarksThePackagePresent) {
  for (int k = 1; k <= 208; ++k) CRVER.I(k) = 0;
  EXPECT_FALSE(present("CV"));
  RDUMPR("CV");
  EXPECT_TRUE(present("CV"));
  EXPECT_EQ(CRVER.I(4 * 3 + 3), kLibraryDate);  // CV is the fourth group
  EXPECT_FALSE(present("JC"));
  EXPECT_EQ(crver_group("MT"), 52);
  EXPECT_EQ(crver_group("QV"), 1);
  EXPECT_EQ(crver_group("ZZ"), 0);
}
