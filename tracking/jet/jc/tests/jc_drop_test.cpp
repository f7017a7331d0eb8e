// Dropping of the jet chamber's banks by level and by need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcDrop : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_jcneed();
    CRO.I(cro::kEvent) = 1;
  }
  // CD with CJ and its sub-banks; CJSM with its three when sm.
  static int result_tree(bool sm) {
    int cd = jc::link(rev(), 4);
    if (cd <= 0) cd = book_words("CD", rev(), 4, std::vector<int32_t>(7, 0), 7);
    RCLINK.I(lk::kCD) = cd;
    const int cj = book_words("CJ", cd, 2, std::vector<int32_t>(6, 0), 6);
    const char* names[6] = {"CJST", "CJHT", "CJSM", "CJTM", "CJPM", "CJME"};
    for (int j = 1; j <= 6; ++j)
      if (j != 3 || sm) book_words(names[j - 1], cj, j, {j}, j == 3 ? 3 : 0);
    if (sm) {
      const int s = jc::link(jc::link(jc::link(rev(), 4), 2), 3);
      book_words("CJ1S", s, 1, {1});
      book_words("CJ2S", s, 2, {2});
      book_words("CJMM", s, 3, {3});
    }
    return jc::link(jc::link(rev(), 4), 2);
  }
  static std::string present() {
    std::string r;
    const int cj = jc::link(jc::link(rev(), 4), 2);
    for (int j = 1; j <= 6; ++j) r += jc::link(cj, j) > 0 ? '1' + j - 1 : '.';
    return r;
  }
};

TEST_F(JcDrop, LevelsDropTheirBanks) {
  struct Case {
    int level;
    bool sm;
    const char* left;
  };
  const Case cases[] = {
      {0, true, "123456"},  {1, true, "1234.6"}, {10, true, "1234.6"}, {11, true, ".234.6"},
      {12, true, "..34.6"}, {13, true, "...4.6"}, {14, true, ".....6"}, {13, false, "12.4.6"},
      {14, false, "12.4.6"},
  };
  for (const Case& c : cases) {
    SetUp();
    result_tree(c.sm);
    CJCNTL.I(cjcntl::kDrop) = c.level;
    CJDROP();
    EXPECT_EQ(present(), c.left) << c.level << " " << c.sm;
  }
  // Without CD nothing happens.
  SetUp();
  RCLINK.I(lk::kCD) = 0;
  CJCNTL.I(cjcntl::kDrop) = 14;
  CJDROP();
}

TEST_F(JcDrop, NeedsKeepBanksUntilNobodyNeedsThem) {
  result_tree(true);
  // Two packages need CJ for the run; one withdraws for the event.
  JCNEED("AA", "CJ", 0, 1);
  JCNEED("BB", "CJ", 0, 1);
  JCNEED("AA", "CJ", 1, 0);
  EXPECT_EQ(present(), "123456");
  // At the next event both counts are back: one event withdrawal keeps it.
  CRO.I(cro::kEvent) = 2;
  JCNEED("AA", "CJ", 1, 0);
  EXPECT_EQ(present(), "123456");
  JCNEED("BB", "CJ", 1, 0);
  EXPECT_EQ(jc::link(jc::link(rev(), 4), 2), 0);  // CJ gone with all below it
}

TEST_F(JcDrop, ASubBankStillNeededKeepsItsParent) {
  result_tree(true);
  JCNEED("AA", "CJ1S", 1, 1);
  JCNEED("BB", "CJSM", 1, 0);  // CJSM at 0, CJ1S at 0 as well now: dropped
  EXPECT_EQ(present(), "12.456");
  SetUp();
  result_tree(true);
  JCNEED("AA", "CJ1S", 1, 1);
  JCNEED("AA", "CJ1S", 1, 1);
  JCNEED("BB", "CJSM", 1, 0);  // CJ1S still at 1: CJSM stays
  EXPECT_EQ(present(), "123456");
  // Counters never go below 0: an undeclared bank goes at once.
  JCNEED("CC", "CJTM", 1, 0);
  EXPECT_EQ(present(), "123.56");
  book_words("CJTM", jc::link(jc::link(rev(), 4), 2), 4, {4});
  JCNEED("CC", "CJTM", 1, 1);  // back to 1, not 0: kept
  EXPECT_EQ(present(), "123456");
  EXPECT_TRUE(out.empty()) << out;
  // The same for the run: at the next event a declaration for the event
  // holds the bank.
  SetUp();
  const int cj = result_tree(true);
  JCNEED("CC", "CJTM", 0, 0);
  EXPECT_EQ(present(), "123.56");
  book_words("CJTM", cj, 4, {4});
  CRO.I(cro::kEvent) = 2;
  JCNEED("CC", "CJTM", 1, 1);
  EXPECT_EQ(present(), "123456");
}

TEST_F(JcDrop, AliasForcingAndTheirLines) {
  book_digit_tree();
  JCNEED("DE", "CJDE", 1, 1);
  JCNEED("DE", "CJDE", 1, 1);
  EXPECT_GT(jc::cjdg(), 0);
  JCNEED("XX", "CJDE", -555, 1);
  EXPECT_EQ(jc::cjdg(), 0);
  EXPECT_GT(jc::cjra(), 0);
  EXPECT_EQ(lines(), std::vector<std::string>({" All banks below CJDE forced to drop ", " by user XX."}));
  out.clear();
  JCNEED("YY", "CJXX", 0, 1);
  EXPECT_EQ(lines(), std::vector<std::string>({" The bank name CJXX specified by the ", " user YY is invalid."}));
  out.clear();
  RCLINK.I(lk::kMC) = 0;
  JCNEED("ZZ", "CJCH", 1, 0);
  EXPECT_EQ(lines(), std::vector<std::string>(
                         {" The bank CJCH cannot be dropped ", "  because the supporting bank does not exist."}));
}

}  // namespace
