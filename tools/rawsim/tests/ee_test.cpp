// The end-cap lead glass's real-data-like read-out: the run's constants
// (master list, cabling, the swapped cables) and the cards that choose it.
#include <cstdio>
#include <fstream>
#include <set>

#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

namespace rawsim_test {
namespace {

// Takes the constants of a default read-out and checks that block list, cabling and swaps agree
// with one another, for both end caps.
TEST(EeReadout, ConstantsOfTheRun) {
  const rawsim::EeConstants c = rawsim::ee_constants(rawsim::EeReadout{});
  for (int e = 1; e <= 2; ++e) {
    SCOPED_TRACE(e);
    const rawsim::EeEndCap& cap = c.cap[e - 1];
    // Every block of the grid once, dee by dee, each block's place.
    std::set<int> codes(cap.code.begin(), cap.code.end());
    // A set drops duplicates, so a full count means that no block code is repeated.
    ASSERT_EQ(codes.size(), static_cast<size_t>(rawsim::kEeBlocks));
    for (int code : codes) {
      // A code is end cap, row and column: 22425 is end cap 2, row 24, column 25, with d = 16 + 25
      // = 41. The bounds on d cut a ring around row 20, column 20.
      const int r = code % 10000 / 100, col = code % 100, d = (r - 20) * (r - 20) + (col - 20) * (col - 20);
      EXPECT_EQ(code / 10000, e);
      EXPECT_TRUE(d >= 32 && d <= 392) << code;
    }
    // Dee 1 is the half with columns below 20 in end cap 1, above 20 in 2.
    for (int k = 0; k < rawsim::kEeBlocks; ++k) {
      const int col = cap.code[k] % 100;
      // Column 20 is the middle one and tells nothing about the side, so it is left out.
      if (col == 20) continue;
      EXPECT_EQ(col < 20, (k < rawsim::kEeBlocks / 2) == (e == 1)) << cap.code[k];
    }
    // The cabling: one channel a block, its address that channel's.
    std::set<int> channels;
    for (int k = 1; k <= rawsim::kEeBlocks; ++k) {
      // An address holds a group from 1 in its thousands and a channel within it, 104 to a group:
      // 2003 gives 104 + 3 = 107.
      const int a = cap.address[k - 1], i = 104 * (a / 1000 - 1) + a % 1000;
      ASSERT_TRUE(i >= 1 && i <= rawsim::kEeChannels) << a;
      // The index table must invert the address table; both count from 1 and are stored from 0.
      EXPECT_EQ(cap.index[i - 1], k);
      channels.insert(i);
    }
    EXPECT_EQ(channels.size(), static_cast<size_t>(rawsim::kEeBlocks));
  }
  // The swapped pairs carry each other's light.
  const struct {
    int block, channel_of;
  } swaps[] = {{22425, 22326}, {22326, 22425}, {12326, 12226}, {12622, 12524}, {12030, 12030}};
  // The last entry, 12030, is an unswapped block that must map to itself.
  for (const auto& s : swaps) {
    const rawsim::EeEndCap& cap = c.cap[s.block / 10000 - 1];
    EXPECT_EQ(cap.code[cap.channel_index(s.block) - 1], s.channel_of) << s.block;
  }
}

class EeCards : public StoresTest {};

TEST_F(EeCards, DatabaseThatCannotBeWritten) {
  std::string msg;
  EXPECT_FALSE(rawsim::write_ee_database("/nonexistent-folder/run.eedb", 73, rawsim::ee_constants({}), 1, msg));
  EXPECT_EQ(msg.rfind("cannot write the end-cap calibration database /nonexistent-folder/run.eedb", 0), 0u) << msg;
}

TEST_F(EeCards, ReadOutCards) {
  auto read = [](const std::string& cards, rawsim::RunConfig& c, std::string& msg) {
    // The temporary stream closes at the end of this statement, so the cards are on disk before
    // they are read.
    std::ofstream("ee.cards") << cards;
    const bool ok = rawsim::read_run_cards("ee.cards", c, msg);
    std::remove("ee.cards");
    return ok;
  };
  rawsim::RunConfig c;
  std::string msg;
  ASSERT_TRUE(read("EEDATA 1\nEENOISE 2.5\nEEDEAD 12030 22026\n", c, msg)) << msg;
  EXPECT_TRUE(c.ee.readout.on);
  EXPECT_EQ(c.ee.readout.noise, 2.5);
  EXPECT_EQ(c.ee.readout.dead, (std::vector<int>{12030, 22026}));
  EXPECT_EQ(rawsim::job_experiment(c), 1);
  // A fresh configuration keeps the first job's cards out of this one.
  rawsim::RunConfig online;
  ASSERT_TRUE(read("EEDATA 2\nMEDATA 1\n", online, msg)) << msg;
  EXPECT_EQ(rawsim::job_experiment(online), 2);
  struct Bad {
    const char *cards, *says;
  };
  // Block 32030 names an end cap 3, and 12020 has d = 0, inside the central hole. MEDATA passes
  // with experiment 2 above but clashes with 1 here.
  for (const Bad& b : {Bad{"EENOISE -1.\n", "EENOISE: the pedestal noise must lie in 0 to 50"},
                       Bad{"EEDEAD 32030\n", "EEDEAD: a dead block needs a block code"},
                       Bad{"EEDEAD 12020\n", "EEDEAD: a dead block needs a block code"},
                       Bad{"EEDATA -1\n", "EEDATA: the experiment must lie in 1 to 999"},
                       Bad{"EEDATA 1\nMEDATA 1\n", "EEDATA: the other chambers' real-data records are of experiment 2"},
                       Bad{"EEDATA 2\nSIDATA 1\n", "EEDATA: the other chambers' real-data records are of experiment 7"}}) {
    rawsim::RunConfig d;
    EXPECT_FALSE(read(b.cards, d, msg)) << b.cards;
    // Only the start of the message is compared, so further detail may follow.
    EXPECT_EQ(msg.rfind(b.says, 0), 0u) << msg;
  }
}

}  // namespace
}  // namespace rawsim_test
