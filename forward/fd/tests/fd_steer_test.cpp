// The FD processor's steering: versions and cards, the choice of data
// source, the presence messages, the output banks and the event status.
#include <string>

#include "ffread/ffread.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "framework/processors.hpp"
#include "testing/cards.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;
using zebra::bank::live;

// FB's calibration structure is there before the events, as a run's
// set-up books it.
class FdSteer : public FdTest {
 protected:
  // The base set-up runs first. The messages are cleared last, so a test sees only what its own
  // calls print, and checks such as an empty `out` stay meaningful.
  void SetUp() override {
    FdTest::SetUp();
    FDCMAK();
    FBCADF(0);
    FDCAEN.I(fd::kFK) = 0;  // the card's value, which the structure defaulted
    out.clear();
  }
};

TEST_F(FdSteer, VersionGroupsAndCardDefaults) {
  for (const char* code : {"FD", "LM"}) {
    // Each group owns four consecutive words. FD is group 23, so w is 88 and its words are 89 to
    // 92; LM is group 42, with words 165 to 168.
    const int w = 4 * (crver_group(code) - 1);
    EXPECT_EQ(CRVER.I(w + 1), 433) << code;
    EXPECT_EQ(CRVER.I(w + 2), 1) << code;
    EXPECT_EQ(CRVER.I(w + 3), 130314) << code;
    EXPECT_EQ(CRVER.I(w + 4), 20626) << code;
  }
  EXPECT_EQ(crver_group("FD"), 23);
  EXPECT_EQ(crver_group("LM"), 42);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(FDCAEN.I(k), k == 5 ? 0 : 3) << k;
  EXPECT_EQ(FDCAEN.I(fdm::kVnCal), 1);
  EXPECT_FLOAT_EQ(FDMRUN.R(fdm::kRunWidth), 50.0f);
  // The cards land in their blocks.
  ASSERT_TRUE(xtavo_test::read_cards("FDCABIT 1 2 3 4 5 6\nFDOFSET 1. 2. 3. 4. 5. 6.\nFKMONI T"));
  EXPECT_EQ(FDCAEN.I(fdm::kCaBits + 4), 5);
  // The sixth value is the third word from kOffLeft, so the last three values of the card belong
  // to the left side.
  EXPECT_FLOAT_EQ(FDGCON.R(fdg::kOffLeft + 2), 6.0f);
  EXPECT_NE(FDMSW.I(fdm::kFkMoni), 0);
  // The cards wrote into global blocks, so the values checked above are put back by hand;
  // otherwise they could reach a later test in the same process.
  for (int k = 1; k <= 6; ++k) FDCAEN.I(k) = k == 5 ? 0 : 3;
  for (int w = 2; w <= 7; ++w) FDGCON.R(w) = 0.0f;
  FDMSW.clear();
}

TEST_F(FdSteer, RightSideOnlyIsProcessedFromRawData) {
  // Side 1 is the right side, and the list gives the raw banks it gets: 5 is FK, and adding 4 in
  // the next event makes FB present.
  book_side(1, {5});
  FDBAT();
  EXPECT_TRUE(has("FDBAT", 1, 'I', "Processing will be done from full raw data")) << out;
  EXPECT_TRUE(has("FDBAT", 8, 'E', "no data on LEFT  side; can't process")) << out;
  // FK present from the start: no message; FB and FE missing: W once.
  EXPECT_FALSE(printed("FK data"));
  EXPECT_TRUE(has("FDBAT", 15, 'W', "no FB data on RIGHT side; can't process")) << out;
  EXPECT_TRUE(has("FDBAT", 27, 'W', "no FE data on RIGHT side; can't process")) << out;
  ASSERT_TRUE(live(fd_bank()));
  EXPECT_EQ(down(fd_bank(), 1), FDLINK.I(29));
  // The left side has no data but still gets its output bank with seven links, so code following
  // link 2 finds a bank there.
  EXPECT_EQ(zebra::bank::nl(down(fd_bank(), 2)), 7);
  // Next event: the mode and the flags are remembered, the left side E stays.
  out.clear();
  xtavo_test::new_event();
  book_side(1, {4, 5});
  FDBAT();
  EXPECT_FALSE(printed("full raw data"));
  EXPECT_TRUE(printed("no data on LEFT  side")) << out;
  EXPECT_TRUE(has("FDBAT", 13, 'I', "FB data present on RIGHT side; will process")) << out;
  // FE is missing in both events. Only a change of its flag prints, whereas FB went from missing
  // to present and does.
  EXPECT_FALSE(printed("FE data"));
}

TEST_F(FdSteer, SourcesOfAnEventWithoutRawData) {
  struct Case {
    bool online, offline;
    std::string line;
  } cases[] = {
      {true, true, msg("FDBAT", 2, 'I', "Processing will be done from online dense data")},
      {false, true, msg("FDBAT", 3, 'I', "Processing will be done from offline dense data")},
      {false, false, msg("FDBAT", 4, 'E', "no data available; no processing can be done")},
  };
  for (const Case& c : cases) {
    // The steering remembers its data source from event to event; the reset makes each case choose
    // and report it afresh.
    fd::reset_state();
    xtavo_test::new_event();
    out.clear();
    // The first case books both banks and expects the online one to win. The offline bank is
    // expected in FDLINK only when no online one exists.
    const int on = c.online ? book_fdd(empty_dense(5), true) : 0;
    const int off = c.offline ? book_fdd(empty_dense(5), false) : 0;
    FDBAT();
    EXPECT_TRUE(printed(c.line)) << out;
    // The banks may have moved in a garbage collection: found again.
    if (on) {
      EXPECT_EQ(FDLINK.I(fdl::kFdd), down(down(RCLINK.I(lk::kDA), 14), 4));
    }
    if (!on && off) {
      EXPECT_EQ(FDLINK.I(fdl::kFdd), down(RCLINK.I(lk::kFO), 2));
    }
    EXPECT_EQ(live(fd_bank()), c.online || c.offline);
    // Dense data stand for both sides.
    EXPECT_FALSE(printed("no data on"));
  }
  // Old dense data that fail the check: no processing.
  fd::reset_state();
  xtavo_test::new_event();
  out.clear();
  // The right side has three words: its length, the version in the upper half-word and one
  // sub-bank header. That header claims 5 words, more than the 3 of the side. The left side, two
  // words long, is well formed.
  book_fdd({3, 1 << 16, 5, 2, 1 << 16}, false);
  FDBAT();
  EXPECT_TRUE(has("FDDCHK", 6, 'E', "total of sub-banks greater than side size")) << out;
  EXPECT_TRUE(has("FDBAT", 2, 'E', "FD dense data no good; I puke")) << out;
  EXPECT_FALSE(live(fd_bank()));
}

TEST_F(FdSteer, OnlineResultsOnlyBecomeTheOutput) {
  int results = 0, online = 0, raw = 0;
  // The addresses are captured by reference, so the checks after each call compare with the banks
  // of the latest event.
  auto event = [&] {
    xtavo_test::new_event();
    const int fdra = book_fdra();
    raw = xtavo_test::book(fdra, 1, "FDRR", 2, 6);
    results = xtavo_test::book(raw, 2, "FDPR", 7, 0);
    online = xtavo_test::book(fdra, 3, "FDON", 0, 4);
    FDBAT();
  };
  event();
  EXPECT_TRUE(has("FDBAT", 3, 'W', "No raw data, can't reprocess; only online processing results available")) << out;
  // The event came without FD: one is booked for the results.
  ASSERT_TRUE(live(fd_bank()));
  EXPECT_EQ(down(fd_bank(), 1), results);
  EXPECT_EQ(down(fd_bank(), 3), online);
  // The results are relinked, not copied: link 1 of the FD bank holds the very address booked
  // under FDRR, whose link 2 is now empty.
  EXPECT_EQ(down(raw, 2), 0);
  // The monitoring step still runs.
  EXPECT_TRUE(has("FDMONI", 3, 'I', "Monitoring for runs    4560. to    4610.")) << out;
  out.clear();
  event();
  EXPECT_FALSE(printed("only online processing results")) << "the W message comes once";
  EXPECT_EQ(down(fd_bank(), 1), results);
}

TEST_F(FdSteer, OutputBanksStaleAndMissing) {
  book_side(1, {5});
  book_side(2, {5});
  FDBAT();
  ASSERT_TRUE(live(fd_bank()));
  FDLNKS();
  int ok = 0;
  // FDBAT has already booked an FD bank. Finding it again is reported as an error, yet ok is 1 and
  // a live bank remains.
  FDBKFD(ok);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(has("FDBKFD", 1, 'E', "Humm, TAVO didn't drop the FD bank; it erred.")) << out;
  EXPECT_TRUE(live(fd_bank()));
  MZDROP(ixstor(), RCLINK.I(lk::kFO), " ");
  // With both words zero FDBKFD finds neither bank, and without FO it gives up with ok 0.
  RCLINK.I(lk::kFO) = RCLINK.I(lk::kFD) = 0;
  FDBKFD(ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(has("FDBKFD", 2, 'E', "No FO bank booked; TAVO screwed up; I give up.")) << out;
}

TEST_F(FdSteer, PresenceMessagesOncePerChange) {
  // Exp 3: every sub-detector but FF is installed.
  FDGSET(3);
  const char* codes[] = {"FK", "FB", "FT", "FL", "FE"};
  // The three arrays run in parallel, and a code for missing data is the one for present data plus
  // 2: FB has 13 and 15.
  const int absent[] = {11, 15, 19, 23, 27};
  const int present[] = {9, 13, 17, 21, 25};
  book_side(1, {});
  book_side(2, {1, 2, 3, 4, 5});
  FDBAT();
  for (int k = 0; k < 5; ++k) {
    const std::string c = codes[k];
    EXPECT_TRUE(has("FDBAT", absent[k], 'W', "no " + c + " data on RIGHT side; can't process")) << c << out;
    EXPECT_FALSE(printed("no " + c + " data on LEFT")) << c;
  }
  out.clear();
  xtavo_test::new_event();
  book_side(1, {1, 2, 3, 4, 5});
  book_side(2, {1, 2, 3, 4, 5});
  FDBAT();
  // The second pass over the same event finds no flag changed, so the counts below must stay at 1.
  FDBAT();
  for (int k = 0; k < 5; ++k) {
    const std::string c = codes[k];
    EXPECT_EQ(count_lines(c + " data present on RIGHT side; will process"), 1) << c << out;
    EXPECT_TRUE(has("FDBAT", present[k], 'I', c + " data present on RIGHT side; will process")) << c;
  }
}

TEST_F(FdSteer, StatusOfTheEvent) {
  struct Case {
    const char* name;
    std::vector<int> right, left;
    int right_event, left_event;
    // Status 3 needs banks 5 and 7 on both sides and equal event numbers; each lapse here gives 1.
    // It is not one bit per side: a failure on the right side in dense data also gives 1.
    int status;
  } cases[] = {
      {"FK both sides", {5, 7}, {5, 7}, 1, 1, 3},
      {"FK right only", {5, 7}, {7}, 1, 1, 1},
      {"no left trigger", {5, 7}, {5}, 1, 1, 1},
      {"halves of two events", {5, 7}, {5, 7}, 1, 2, 1},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    out.clear();
    book_side(1, c.right, c.right_event);
    book_side(2, c.left, c.left_event);
    // The outputs start at -1, a value no case expects, so a result left unset would fail the
    // test.
    int32_t status = -1, word = -1;
    FDSTAT(status, word);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(word, 0);
    EXPECT_EQ(printed("not same event"), c.right_event != c.left_event) << c.name;
  }
  // Raw side banks too short to compare: W once, then I when they are back.
  xtavo_test::new_event();
  book_side(1, {5, 7}, 1, 4);
  book_side(2, {5, 7}, 1, 4);
  int32_t status = 0, word = 0;
  FDSTAT(status, word);
  // The repeated call meets the same short banks and must stay silent, which the count of 1
  // verifies.
  FDSTAT(status, word);
  EXPECT_EQ(count_lines("raw data header info too short; can't check evt num"), 1) << out;
  xtavo_test::new_event();
  book_side(1, {5, 7});
  book_side(2, {5, 7});
  FDSTAT(status, word);
  EXPECT_TRUE(has("FDSTAT", 1, 'I', "raw data header info now O.K.; will check evt num")) << out;
  EXPECT_EQ(status, 3);
}

TEST_F(FdSteer, StatusFromDenseData) {
  // Version 1: the FD pair of the header's first processing-status word.
  book_fdd(empty_dense(1), false);
  // Bits 26 and 27 hold the value 2, which is the status expected back.
  CRO.I(cro::header(hword::kDets)) = 2 << 26 | 1;
  int32_t status = 0, word = 0;
  FDSTAT(status, word);
  EXPECT_EQ(status, 2);
  // Version 5: the status sub-blocks of both sides.
  struct Case {
    int bits;
    int status;
    const char* line;
  } cases[] = {{0, 3, nullptr},
               {1, 1, "FD online failure: no CIA data for FK inner readout"},
               {2, 1, "FD online failure: no CIA data for FK main or pre"}};
  for (const Case& c : cases) {
    xtavo_test::new_event();
    out.clear();
    // Bit 26 marks tag 10, counted from bit 16, and the low part is the length of 5 words, header
    // included. With the side's length and version words that makes the 7 at the start of each
    // side. Only the right side carries the failure bits of the case.
    const int32_t st = 0x4000000 | 5;
    book_fdd({7, 5 << 16, st, c.bits, 1, -1, -1, 7, 5 << 16, st, 0, 1, -1, -1}, false);
    FDSTAT(status, word);
    EXPECT_EQ(status, c.status) << c.bits;
    if (c.line) {
      EXPECT_TRUE(has("FDSTAT", 11, 'E', c.line)) << out;
    }
  }
  xtavo_test::new_event();
  out.clear();
  book_fdd(empty_dense(5), false);
  FDSTAT(status, word);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(has("FDSTAT", 10, 'E', "No status information block in FD dense data")) << out;
}

TEST_F(FdSteer, DenseDataCheckAndBlocks) {
  // The sizes are traced by hand. In the accepted case the right side has 2 words plus a sub-bank
  // of 3, making 5, and the left side has 2, which fills the bank's 7 words. Code 4 comes from a
  // right side claiming 9 words in a bank of 4, code 5 from a left side claiming 3 where 2 remain,
  // and code 7 from a sub-bank of length 0.
  struct Case {
    std::vector<int32_t> words;
    int code;  // 0: accepted
  } cases[] = {
      {std::vector<int32_t>(991, 0), 3},
      {{9, 1 << 16, 2, 1 << 16}, 4},
      {{2, 1 << 16, 3, 1 << 16}, 5},
      {{4, 1 << 16, 0, 0, 2, 1 << 16}, 7},
      {{5, 1 << 16, 3, 1, 1, 2, 1 << 16}, 0},
      {{1}, 2},
  };
  // Two words on the right and 989 on the left add up to the bank's 991.
  cases[0].words[0] = 2, cases[0].words[1] = 1 << 16, cases[0].words[2] = 989;
  for (const Case& c : cases) {
    xtavo_test::new_event();
    FDLINK.clear();
    out.clear();
    // FDDCHK is called without FDBAT here, so the test itself sets the link to the bank.
    FDLINK.I(fdl::kFdd) = book_fdd(c.words, false);
    int ok = -1;
    FDDCHK(ok);
    EXPECT_EQ(ok, c.code == 0) << c.code << out;
    if (c.code) {
      EXPECT_TRUE(printed(msg("FDDCHK", c.code, 'E', ""))) << c.code << out;
    }
  }
  // Sub-blocks by tag; a left side of two words has none, without message.
  xtavo_test::new_event();
  out.clear();
  // The right side's 6 words are length, version and two sub-blocks of 2 words. Tag t is bit 16 +
  // t, so tag 0 starts at l + 3 and tag 10 at l + 5.
  const int l = FDLINK.I(fdl::kFdd) = book_fdd({6, 5 << 16, 0x10000 | 2, 0, 0x4000000 | 2, 0, 2, 5 << 16}, false);
  int ok = 0;
  FDDCHK(ok);
  int a = -1;
  FDDBLK(1, 10, a);
  EXPECT_EQ(a, l + 5);
  FDDBLK(1, 0, a);
  EXPECT_EQ(a, l + 3);
  // A tag that is not there gives address 0, replacing the one found just before.
  FDDBLK(1, 5, a);
  EXPECT_EQ(a, 0);
  FDDBLK(2, 10, a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(out, "");
}

}  // namespace
