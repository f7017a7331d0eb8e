// The EE packer: round trips through the DD banks and the unpacker, the
// hit values and temperatures at their limits, missing end caps and short
// trigger banks.
#include <cstring>

#include "calorimetry/em/em.hpp"
#include "raw/tests/dd_fixture.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

// Bank words are integers, so a temperature is stored by its bit pattern.
int32_t real_bits(float v) {
  int32_t w = 0;
  std::memcpy(&w, &v, 4);
  return w;
}

// One end cap's input: hit i is codes[i], energies[i] and corrections[i], so the three vectors
// must have the same length.
struct Cap {
  int cap = 1;
  std::vector<int32_t> codes, energies, corrections;
  std::vector<float> temps;  // twelve, empty: no EEEX
  int trigger_words = 142;   // 0: no EETR
};

class PackEe : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  // EERA in the form the unpacker rebuilds it, with its sub-banks.
  static void book_cap(const Cap& c) {
    std::vector<int32_t> w(25, 0);
    // Word 2 names the end cap, which is what cap_bank looks for, and word 12 holds the number of
    // hits.
    w[0] = 100, w[1] = c.cap, w[9] = 2, w[11] = static_cast<int32_t>(c.codes.size());
    w[12] = 9, w[13] = 3, w[14] = 4000, w[15] = 17, w[20] = -1, w[21] = 22, w[22] = 23, w[4] = 5, w[5] = 6, w[24] = 25;
    w[16] = c.trigger_words > 0 ? 1 : 0;
    // The first end cap hangs from link 8 of DA; a second one is booked with bias 0 behind it, so
    // that both are reached through the next link LQ(l).
    int32_t l = 0, first = LQ(da() - 8);
    if (first > 0) {
      MZBOOK(ixevent(), l, first, 0, "EERA", 8, 8, 25, 2, 0);
    } else {
      int32_t lda = da();
      MZBOOK(ixevent(), l, lda, -8, "EERA", 8, 8, 25, 2, 0);
    }
    for (int i = 0; i < 25; ++i) IQ(l + 1 + i) = w[static_cast<size_t>(i)];
    book_words("EERB", l, 1, c.codes);
    const int le = book_words("EERE", l, 3, c.energies, 1);
    book_words("EERR", le, 1, c.corrections);
    if (!c.temps.empty()) {
      // Words 3 to 14 hold the twelve temperatures.
      std::vector<int32_t> x(20, 0);
      for (int i = 0; i < 12; ++i) x[static_cast<size_t>(i + 2)] = real_bits(c.temps[static_cast<size_t>(i)]);
      book_words("EEEX", l, 7, x);
    }
    if (c.trigger_words > 0) {
      std::vector<int32_t> t(static_cast<size_t>(c.trigger_words), 0);
      for (int i = 0; i < c.trigger_words; ++i) t[static_cast<size_t>(i)] = i < 96 ? 2048 + (i * 53) % 301 - 150 : (i * 3) & 0xFF;
      book_words("EETR", l, 4, t);
    }
  }
  // Walks the chain and matches word 2, so the tests do not depend on the order of the banks; 0
  // means that the end cap is not there.
  static int cap_bank(int c) {
    for (int l = LQ(da() - 8); l > 0; l = LQ(l))
      if (IQ(l + 2) == c) return l;
    return 0;
  }
};

// Codes are 100 x + y with both kept in 1 to 39: hits 0 and 1 get 101 and 208. The corrections are
// multiples of 10, the packed unit, so they survive a round trip unchanged.
Cap cap_with(int cap, std::vector<int32_t> energies) {
  Cap c;
  c.cap = cap;
  for (size_t i = 0; i < energies.size(); ++i) {
    c.codes.push_back(static_cast<int32_t>(100 * (1 + i % 39) + 1 + (i * 7) % 39));
    c.corrections.push_back(static_cast<int32_t>(10 * i));
  }
  c.energies = std::move(energies);
  for (int i = 0; i < 12; ++i) c.temps.push_back(18.0f + 0.25f * static_cast<float>(i));
  return c;
}

TEST_F(PackEe, RoundTrip) {
  // Energies are packed in units of 12 with a top value of 16383; 196596 = 12 * 16383 is the
  // largest that fits.
  const Cap a = cap_with(1, {0, 12, 1200, 196596}), b = cap_with(2, {24, 36});
  book_cap(a);
  book_cap(b);
  std::vector<std::vector<int32_t>> before;
  for (int c = 1; c <= 2; ++c) {
    const int l = cap_bank(c);
    before.push_back(words(l));
    for (int j : {1, 3, 4, 7}) before.push_back(words(LQ(l - j)));
    before.push_back(words(LQ(LQ(l - 3) - 1)));
  }
  round_trip(8, 8);
  std::vector<std::vector<int32_t>> after;
  for (int c = 1; c <= 2; ++c) {
    const int l = cap_bank(c);
    ASSERT_GT(l, 0);
    after.push_back(words(l));
    // A bank that did not come back counts as an empty vector, so the comparison below reports it
    // and no words are read through a null link.
    for (int j : {1, 3, 4, 7}) after.push_back(LQ(l - j) > 0 ? words(LQ(l - j)) : std::vector<int32_t>{});
    after.push_back(LQ(l - 3) > 0 && LQ(LQ(l - 3) - 1) > 0 ? words(LQ(LQ(l - 3) - 1)) : std::vector<int32_t>{});
  }
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i << "\n" << out;
}

TEST_F(PackEe, HitValuesAtTheirLimits) {
  // Values are rounded to the packed unit before they are checked: 196602 / 12 = 16383.5 becomes
  // 16384 and is pegged with a message, 196601 / 12 = 16383.42 becomes 16383 and passes silently.
  // Corrections do the same in tens, 15 giving 20 and 14 giving 10. Negative values become 0
  // without a message, and the code 10101 comes back as 101.
  struct Case {
    int32_t code, energy, correction;
    int32_t code_back, energy_back, correction_back;
    const char* message;  // nullptr: no message at all
  } cases[] = {
      {4040, 120, 0, 0, 120, 0, "Invalid set of x, y EE block indices: IX,IY=    40    40"},
      {10101, 120, 0, 101, 120, 0, nullptr},
      {101, 196602, 0, 101, 12 * 16383, 0, "Overflow EE nom energy:   16384, pegged to 16383"},
      {101, 196601, 0, 101, 12 * 16383, 0, nullptr},
      {101, -500, 0, 101, 0, 0, nullptr},
      {101, 0, 40956, 101, 0, 40950, "Overflow EE delta E:  4096, pegged to 4095"},
      {101, 0, 40946, 101, 0, 40950, nullptr},
      {101, 0, -3, 101, 0, 0, nullptr},
      {101, 0, 14, 101, 0, 10, nullptr},
      {101, 0, 15, 101, 0, 20, nullptr},
      {3939, 0, 0, 3939, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.energy << " " << c.correction);
    SetUp();
    Cap a = cap_with(1, {c.energy});
    a.codes = {c.code};
    a.corrections = {c.correction};
    book_cap(a);
    // The empty second end cap avoids the warning about a single one, which would spoil the check
    // for no message.
    book_cap(cap_with(2, {}));
    round_trip(8, 8);
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    } else {
      EXPECT_FALSE(printed("DDEEPK")) << out;
    }
    const int l = cap_bank(1);
    ASSERT_GT(l, 0);
    EXPECT_EQ(words(LQ(l - 1)), std::vector<int32_t>{c.code_back});
    EXPECT_EQ(words(LQ(l - 3)), std::vector<int32_t>{c.energy_back});
    EXPECT_EQ(words(LQ(LQ(l - 3) - 1)), std::vector<int32_t>{c.correction_back});
  }
}

TEST_F(PackEe, TemperaturesAtTheirLimits) {
  // The unit is 0.01 and the top value 4095. Rounding comes first here too: -0.004 becomes 0 and
  // is in range, -0.006 becomes -1 and is reported.
  struct Case {
    float t;
    float back;
    bool message;
  } cases[] = {{40.96f, 40.95f, true}, {40.95f, 40.95f, false}, {-0.004f, 0.0f, false}, {-0.006f, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    SetUp();
    Cap a = cap_with(1, {});
    a.temps[0] = c.t;
    book_cap(a);
    book_cap(cap_with(2, {}));
    round_trip(8, 8);
    EXPECT_EQ(printed("EEEX temp out of range:"), c.message) << out;
    float v = 0;
    const int32_t w = IQ(LQ(cap_bank(1) - 7) + 3);
    std::memcpy(&v, &w, 4);
    EXPECT_FLOAT_EQ(v, c.back);
  }
}

TEST_F(PackEe, OnlyEndCapTwoAndShortTriggerBanks) {
  Cap b = cap_with(2, {120});
  // At run 2000 the old layout applies, which carries 140 trigger words; 139 is one short, so the
  // trigger section is refused and the bank does not come back.
  b.trigger_words = 139;
  set_experiment(0, 2000);
  book_cap(b);
  round_trip(8, 8);
  for (const char* m : {"EERA bank found for only 1 endcap", "EETR bank smaller than expected",
                        "EEEX bank absent, cannot pack temperatures", "Missing EETR bank, cannot pack EE trigger info"})
    EXPECT_TRUE(printed(m)) << m << "\n" << out;
  // End cap 1 comes back empty and flagged, so without its hit banks.
  const int l1 = cap_bank(1), l2 = cap_bank(2);
  ASSERT_GT(l1, 0);
  ASSERT_GT(l2, 0);
  EXPECT_EQ(IQ(l1 + 12), 0);
  EXPECT_EQ(LQ(l1 - 1), 0);
  EXPECT_EQ(LQ(l1 - 4), 0);
  EXPECT_EQ(LQ(l2 - 4), 0);
  EXPECT_EQ(words(LQ(l2 - 3)), std::vector<int32_t>{120});
  // The new layout needs 142 words.
  for (const int n : {141, 142}) {
    SetUp();
    Cap c = cap_with(1, {});
    c.trigger_words = n;
    book_cap(c);
    book_cap(cap_with(2, {}));
    round_trip(8, 8);
    EXPECT_EQ(printed("DDEEPK-  20- W"), n == 141) << out;
    EXPECT_EQ(LQ(cap_bank(1) - 4) > 0, n == 142) << n;
  }
}

// The run periods: pulse heights up to run 1974, energies after; the
// monitoring temperatures below 1951, EEEX from 1951; the old trigger
// layout below 2584; the missing-trigger warning below 4177.
TEST_F(PackEe, RunPeriods) {
  for (const int run : {1950, 1951, 1974, 1975, 2583, 2584, 4176, 4177}) {
    SCOPED_TRACE(run);
    SetUp();
    set_experiment(0, run);
    // Below run 1951 each pair of monitoring values is averaged and rounded to 0.01: (20.0 +
    // 20.011) / 2 = 20.0055 returns as 20.01 in both, (22.0 + 23.5) / 2 as 22.75.
    EELMON.R(165) = 20.0f, EELMON.R(166) = 20.011f, EELMON.R(167) = 22.0f, EELMON.R(168) = 23.5f;
    Cap a = cap_with(1, {1200, 2400});
    a.codes = {3939, 1205};
    Cap b = cap_with(2, {36});
    b.trigger_words = 0;
    book_cap(a);
    book_cap(b);
    // With EERP and EERE both booked, the run alone decides which one is packed. Pulse heights go
    // in units of 125 up to 4095: 62 rounds to 0, 511938 to 4096, which is pegged, and 511876 to
    // 4095, which returns as 511875.
    book_words("EERP", cap_bank(1), 2, {62, 511938});
    book_words("EERP", cap_bank(2), 2, {511876});
    const bool old_trigger = run < 2584;
    const int lt = LQ(cap_bank(1) - 4);
    if (old_trigger) {
      // The old layout's last words at the top of their fields.
      IQ(lt + 129) = -1, IQ(lt + 130) = 0x12345678;
      // Words 131-138 are filled near the top of 12 bits, the two after them near the top of 8.
      for (int i = 131; i <= 138; ++i) IQ(lt + i) = 4095 - (i - 131);
      IQ(lt + 139) = 255, IQ(lt + 140) = 254;
    }
    std::vector<int32_t> trig = words(lt);
    // The old layout ends at word 140, so the last two of the 142 words come back 0.
    if (old_trigger) trig[140] = trig[141] = 0;
    round_trip(8, 8);
    const int l1 = cap_bank(1), l2 = cap_bank(2);
    ASSERT_GT(l1, 0);
    ASSERT_GT(l2, 0);
    EXPECT_EQ(words(LQ(l1 - 1)), (std::vector<int32_t>{3939, 1205}));
    const bool pulses = run <= 1974;
    EXPECT_EQ(printed("Overflow EE ph(coarse):  4096, pegged to 4095"), pulses) << out;
    if (pulses) {
      EXPECT_EQ(words(LQ(l1 - 2)), (std::vector<int32_t>{0, 125 * 4095}));
      EXPECT_EQ(words(LQ(l2 - 2)), (std::vector<int32_t>{125 * 4095}));
      EXPECT_EQ(LQ(l1 - 3), 0);
    } else {
      EXPECT_EQ(words(LQ(l1 - 3)), (std::vector<int32_t>{1200, 2400}));
      EXPECT_EQ(words(LQ(l2 - 3)), (std::vector<int32_t>{36}));
      EXPECT_EQ(LQ(l1 - 2), 0);
    }
    if (run < 1951) {
      EXPECT_EQ(LQ(l1 - 7), 0);
      EXPECT_EQ((std::vector<float>{EELMON.R(165), EELMON.R(166), EELMON.R(167), EELMON.R(168)}),
                (std::vector<float>{20.01f, 20.01f, 22.75f, 22.75f}));
    } else {
      ASSERT_GT(LQ(l2 - 7), 0);
      float v = 0;
      const int32_t w = IQ(LQ(l2 - 7) + 14);
      std::memcpy(&v, &w, 4);
      EXPECT_FLOAT_EQ(v, 20.75f);
      // From run 1951 on the monitoring values are left as they were.
      EXPECT_EQ(EELMON.R(165), 20.0f);
    }
    ASSERT_GT(LQ(l1 - 4), 0);
    EXPECT_EQ(words(LQ(l1 - 4)), trig);
    EXPECT_EQ(printed("Missing EETR bank, cannot pack EE trigger info"), run < 4177) << out;
  }
  // The monitoring values are global and would otherwise be seen by later tests.
  EELMON.clear();
}

// Bit 17 of the fourth header word marks an end cap whose hits are not to
// be used: it comes back without them.
TEST_F(PackEe, EndCapMarkedUncalibrated) {
  // 1 << 17 is the neighbouring bit, here to show that it has no such effect.
  for (const int32_t w4 : {1 << 16, 1 << 17}) {
    SetUp();
    book_cap(cap_with(1, {120}));
    book_cap(cap_with(2, {240}));
    IQ(cap_bank(2) + 4) = w4;
    round_trip(8, 8);
    const int l2 = cap_bank(2);
    ASSERT_GT(l2, 0);
    const bool flagged = w4 == 1 << 16;
    EXPECT_EQ(IQ(l2 + 12), flagged ? 0 : 1) << w4;
    EXPECT_EQ(LQ(l2 - 3) > 0, !flagged) << w4;
    EXPECT_EQ(words(LQ(cap_bank(1) - 3)), std::vector<int32_t>{120});
  }
}

// Old real data whose end caps lack their pulse heights are refused up to
// run 1418, abandoning the event.
TEST_F(PackEe, PrePackingCheckOfOldRuns) {
  for (const int run : {1418, 1419}) {
    SetUp();
    set_experiment(0, run);
    book_cap(cap_with(1, {}));
    book_cap(cap_with(2, {}));
    const int phase = ZSTATE.I(zstate::NQPHAS);
    // The phase is global, so it is set to 1 for the call and put back afterwards, also when the
    // check has thrown at run 1418.
    ZSTATE.I(zstate::NQPHAS) = 1;
    if (run == 1418) {
      EXPECT_THROW(DDEEEX(), zebra::Recovery);
    } else {
      DDEEEX();
    }
    ZSTATE.I(zstate::NQPHAS) = phase;
    EXPECT_EQ(printed("EECAL request was refused (contact DD coordinator)"), run == 1418) << out;
  }
}

TEST_F(PackEe, BankStructureErrorsWriteNoBlock) {
  struct Case {
    int cap1, cap2;
    const char* message;
  } cases[] = {{1, 1, "Both EERA banks claim to be for same endcap"},
               {1, 3, "EERA bank 2 has invalid end cap number:     3"}};
  for (const Case& c : cases) {
    SetUp();
    book_cap(cap_with(c.cap1, {}));
    book_cap(cap_with(c.cap2, {}));
    DDEEPK();
    EXPECT_TRUE(printed(c.message)) << out;
    // The output pointer at 2 shows that no block was left behind.
    EXPECT_EQ(PTROUT(), 2);
  }
  SetUp();
  DDEEPK();
  EXPECT_TRUE(printed("No EERA bank present")) << out;
}

}  // namespace
