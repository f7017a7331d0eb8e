// The options printout of the defaults, the digit printout of the current
// event by group, and the print menu's handlers.
#include <vector>

#include "testing/commands.hpp"
#include "testing/golden.hpp"
#include "tracking/central/cz/tests/cz_fixture.hpp"

using czt::CzTest;

namespace {

using xtavo_test::run_typed;

TEST_F(CzTest, OptionsPrintoutOfTheDefaults) {
  CZPRCO();
  EXPECT_GOLDEN(lines(), "cz_options_defaults.txt");
  for (const char* t : {"NO first-level de-multiplexing", "Pattern recognition algorithm: ROA3", "Road paramters =",
                        "Will propagate charge error", "Correct for charge pile-up", "Parametrization number 2"})
    EXPECT_TRUE(printed(t)) << t;
  for (const char* t : {"Global pedestal", "Global T0", "Will use fixed effective wire spacing"})
    EXPECT_FALSE(printed(t)) << t;
}

TEST_F(CzTest, OptionsFollowTheCards) {
  for (int w : {120, 128, 129, 131, 221, 57}) CZFFRD.R(w) = 0;
  CZFFRD.R(120) = 1, CZFFRD.R(121) = 2.5f, CZFFRD.R(122) = 7;  // de-multiplexing
  CZFFRD.R(128) = 1.5f;                                         // global pedestal
  CZFFRD.R(221) = 12.25f;                                       // global T0
  CZSETR();
  out.clear();
  CZPRCO();
  EXPECT_TRUE(printed("     First-level de-multiplexing parameters =   2.5   7.0")) << out;
  EXPECT_TRUE(printed("     Global pedestal = 1.50")) << out;
  EXPECT_TRUE(printed("     Global T0 =  12.25")) << out;
  EXPECT_TRUE(printed("     Will use fixed effective wire spacing")) << out;
  EXPECT_TRUE(printed("     Will NOT propagate charge error")) << out;
  EXPECT_TRUE(printed("     No correction for charge pile-up")) << out;
  RCLINK.I(cz::kCzcLink) = 0;
  out.clear();
  CZPRCO();
  EXPECT_TRUE(out.empty()) << "no control structure, no printout";
}

// Two digit groups under CZDI: keys 1011 and 2023, with 2 and 1 hits.
void digit_groups() {
  int32_t ldi = 0;
  MZBOOK(ixevent(), ldi, RCLINK.I(lk::kCZ), -1, "CZDI", 192, 192, 2 * 192 + 1, 2, 0);
  ldi = czt::lq(RCLINK.I(lk::kCZ), 1);
  IQ(ldi + 1) = 2, IQ(ldi + 2) = 1011, IQ(ldi + 3) = 2023, IQ(ldi + 4) = 2, IQ(ldi + 5) = 1;
  for (int g = 2; g >= 1; --g) {
    const int n = g == 1 ? 2 : 1;
    int32_t lg = 0, sup = czt::lq(RCLINK.I(lk::kCZ), 1);
    MZBOOK(ixevent(), lg, sup, -g, "CZDG", 29, 29, 13, 2, 0);
    for (int k : {14, 13, 5, 4, 3, 2, 1}) {
      int32_t l = 0, up = czt::lq(czt::lq(RCLINK.I(lk::kCZ), 1), g);
      MZBOOK(ixevent(), l, up, -k, "CZDX", 0, 0, n, k >= 13 ? 2 : 3, 0);
      for (int j = 1; j <= n; ++j) {
        if (k >= 13) IQ(l + j) = 10 * g + j + (k == 14 ? 100 : 0);
        else Q(l + j) = float(g) + 0.25f * float(k) + 0.5f * float(j);
      }
    }
  }
}

TEST_F(CzTest, HitsPrintEveryGroupOrTheOneAsked) {
  int32_t lcz = 0;
  MZBOOK(ixevent(), lcz, RCLINK.I(lk::kCD), -3, "CZ  ", 4, 4, 4, 2, 0);
  RCLINK.I(lk::kCZ) = czt::lq(RCLINK.I(lk::kCD), 3);
  digit_groups();
  CZIKU();
  out.clear();
  CZHPR(0);
  const std::vector<std::string> all = lines();
  ASSERT_EQ(all.size(), 5u) << out;
  EXPECT_EQ(all[0], "           1           2        1011");
  EXPECT_EQ(all[1], "   1.75000000       2.00000000       2.25000000       2.50000000       2.75000000              11         111");
  EXPECT_EQ(all[3], "           2           1        2023");
  // The command reads the group and leaves the reference system alone.
  out.clear();
  ASSERT_TRUE(run_typed("/CD/CZ/PRINT/HITS 2 DRS"));
  ASSERT_EQ(lines().size(), 2u) << out;
  EXPECT_EQ(lines()[0], "           2           1        2023");
  out.clear();
  ASSERT_TRUE(run_typed("/CD/CZ/PRINT/DIGITS"));
  EXPECT_TRUE(printed(" Routine CZPRD is not implemented")) << out;
  RCLINK.I(lk::kCZ) = 0;
}

}  // namespace
