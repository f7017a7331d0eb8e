// Digit preprocessing, noise removal, repairs and dead regions on small
// digit sectors built in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

// Gives the tests cleared common blocks and lets them build sector banks by hand. A test books a
// tree, fills the steering words it depends on, calls one routine and then reads the banks or the
// printed text back. Because the steering and calibration words are shared by the whole program,
// tests that loop over cases call SetUp again for each case that needs a fresh start.
class JcPreTest : public jct::JcTest {
 protected:
  // The base set-up comes first. The calibration words are zeroed last, after JCRDRC, so a test
  // starts with just the entries it then fills in itself.
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_pre();
    jc::reset_noise();
    jc::reset_rec();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = CALOCJ.I(k) = 0;
  }
  // Only wire and time must be given. The defaults make a digit of charge 100 without flags, so a
  // test spells out just the items it is about.
  struct Digit {
    int wire, time, z = 0, q = 100, flag = 0;
  };
  // A sector bank of the digits (ordered by wire) with its wire index and
  // the item banks at links 3-7, 9-13.
  static int sector(int dg, int s, const std::vector<Digit>& d) {
    // The digits of one wire must stand next to each other, and wires must lie in 1 to 160,
    // because the index built here is a start and a count for each wire.
    const int n = static_cast<int>(d.size());
    const int sb = book_words("CJDS", dg, s, {n}, 13);
    std::vector<int32_t> w(160, 0), c(160, 0);
    for (int i = 0; i < n; ++i) {
      // Only the first digit of a wire sets its start, counted from 0. Digits on wires 5, 5 and 9
      // give start 0 and count 2 for wire 5, then start 2 and count 1 for wire 9.
      if (c[d[i].wire - 1] == 0) w[d[i].wire - 1] = i;
      ++c[d[i].wire - 1];
    }
    book_words("CJDW", sb, 1, w);
    book_words("CJDC", sb, 2, c);
    std::vector<int32_t> item[6];
    for (const Digit& x : d) {
      item[0].push_back(x.wire), item[1].push_back(x.time), item[2].push_back(x.z);
      item[3].push_back(x.q), item[4].push_back(x.flag);
    }
    // The items go to links 3 to 7 in the order wire, time, z, charge, flag; link 8 gets no bank.
    for (int j = 3; j <= 7; ++j) book_words("CJDN", jc::sector_bank(s), j, item[j - 3]);
    for (int j = 9; j <= 13; ++j) {
      std::vector<int32_t> v(n);
      // The second digit's word at link 13 is 13002, for example, so after a removal the tag still
      // tells which digit it came from.
      for (int i = 0; i < n; ++i) v[i] = 1000 * j + i + 1;  // tags to follow the items
      book_words("CJDX", jc::sector_bank(s), j, v);
    }
    return jc::sector_bank(s);
  }
  // Comparing the returned vector as a whole checks the number of words left as well as their
  // values.
  static std::vector<int32_t> items(int s, int j) { return words(jc::item(s, j)); }
};

TEST_F(JcPreTest, DoubleHitClassesCountTheThresholdsBelowTheGap) {
  JCDSTR.I(jcdstr::kDoubleT1) = 20, JCDSTR.I(jcdstr::kDoubleT2) = 10, JCDSTR.I(jcdstr::kDoubleT3) = 5;
  const int dg = book_digit_tree();
  // On wire 7 the gaps are 3 and 47. The first lies below all of 20, 10 and 5, which gives class
  // 3; the second lies below none, so the digit at 150 gets 0. The digit at 103 goes by its nearer
  // neighbour. The value 3 << 17 sets bits 18 and 19, which presets class 3.
  sector(dg, 2,
         {{7, 100, 0, 1, 3 << 17}, {7, 103}, {7, 150}, {9, 500, 0, 1, 3 << 17}, {159, 10}, {159, 12}});
  JCQCHK();
  const std::vector<int32_t> f = items(2, 7);
  const int expected[6] = {3, 3, 0, 3, 3, 3};  // a lone digit keeps its class
  for (int i = 0; i < 6; ++i) EXPECT_EQ(jc::bits(f[i], 18, 2), expected[i]) << i;
}

TEST_F(JcPreTest, WireStatusFromTheCalibrationOrTheSimulatedList) {
  set_event(5);
  book_cdc();
  const int fw = book_constants(RCLINK.I(lk::kRCO), 9, "CJFW", std::vector<int32_t>(160, 0));
  // Codes for wires 1 to 3 of sector 4: 1 leads to status 0, 1000 to 1 and 1001 to -1.
  IQ(fw + 1) = 1, IQ(fw + 2) = 1000, IQ(fw + 3) = 1001;
  CALKCJ.I(243 + 4) = fw;
  JCWKIL();
  // The status words run by sector, 160 wires each: sector 4, wire 1 is word 529 + 480 + 1 = 1010.
  auto st = [](int s, int j) { return CJCONS.R(529 + 160 * (s - 1) + j); };
  EXPECT_EQ(st(4, 1), 0.0f);
  EXPECT_EQ(st(4, 2), 1.0f);
  EXPECT_EQ(st(4, 3), -1.0f);
  // Word 247 is the sector 4 entry set above (243 + 4). It is cleared so that the next call cannot
  // take its status from that bank.
  CALKCJ.I(247) = 0;
  set_event(1500);
  JCWKIL();
  EXPECT_EQ(st(7, 157), 1.0f);
  EXPECT_EQ(st(24, 152), -1.0f);
  EXPECT_EQ(st(23, 150), -1.0f);  // no simulation bank: version 0
}

TEST_F(JcPreTest, LinearisationTablesFollowTheGainCurve) {
  auto L = [](float u) { return 72.68f * u / (1.0f - 0.0118f * u); };
  // G and H join without a step. At 9541.22, which is L(51.5), G divides by 0.08 + 0.89 = 0.97,
  // the value H starts from. H reaches a divisor of 1 near 14516.5, which is L(59.5), and code 63
  // above that is expected uncorrected.
  auto G = [](float x) { return x / (0.08000004f * x / 9541.22f + 0.89f); };
  auto H = [](float x) { return x / (0.029999971f * (x - 9541.22f) / 4975.2637f + 0.97f); };
  JCDSTR.I(jcdstr::kNonLin) = 1;
  JCCNL();
  // Word k + 1 belongs to code k and is taken at the middle of the code, k + 0.5. Words 52 and 53
  // are therefore codes 51 and 52, on either side of the change from G to H.
  EXPECT_EQ(JCLINT.I(1), fortran::nint(G(L(0.5f))));
  EXPECT_EQ(JCLINT.I(52), fortran::nint(G(L(51.5f))));
  EXPECT_EQ(JCLINT.I(53), fortran::nint(H(L(52.5f))));
  EXPECT_EQ(JCLINT.I(64), fortran::nint(L(63.5f)));
  EXPECT_EQ(JCLINT.I(65 + 100), fortran::nint(G(L(100.5f * 0.0625f))));
  EXPECT_EQ(JCLINT.I(320), 0);
  EXPECT_TRUE(printed("Correction of preamp. non-linearity done"));
  JCDSTR.I(jcdstr::kNonLin) = 0;
  JCCNL();
  EXPECT_EQ(JCLINT.I(53), fortran::nint(L(52.5f)));
  // The fine table from word 65 goes in steps of 1/16 code, but its sampling point depends on the
  // mode: word 165 is taken at 6.28125 with the correction and at 6.75 without it.
  EXPECT_EQ(JCLINT.I(65 + 100), fortran::nint(L(100 * 0.0625f + 0.5f)));
  EXPECT_TRUE(printed("Correction of preamp. non-linearity NOT done"));
}

TEST_F(JcPreTest, TimeOffsetIsSubtractedOncePerEvent) {
  const int dg = book_digit_tree();
  sector(dg, 1, {{5, 1000}, {6, 2000}});
  // An offset of 0 must not use up the event's single subtraction: bit 21 stays off and the 150
  // that follows is still applied. The repeated call then leaves 850, not 700.
  JCT0ST(0);
  EXPECT_FALSE(jc::bit(jc::status_word(), 21));
  JCT0ST(150);
  JCT0ST(150);
  EXPECT_EQ(items(1, 4), (std::vector<int32_t>{850, 1850}));
  EXPECT_TRUE(jc::bit(jc::status_word(), 21));
  EXPECT_EQ(JCART0.I(1), 150);
}

TEST_F(JcPreTest, SourceOfTheDigitsAndSteeringRepairs) {
  struct Case {
    bool fadc, digits;
    int steer1, ufla;
    const char* text;
  };
  // The last number is the flag expected in JCUFLA: 1 when digits are to be made from FADC data, 0
  // when they are not. With both sources present, mode 0 takes the digits and mode 2 the FADC
  // data.
  const Case cases[] = {
      {false, true, 1, 1, "CJ digits available, but digitisation FORCED!"},
      {false, true, -1, 0, "CJ digits available and will be used!"},
      {true, false, 0, 0, "only CJ FADC data available, but digitisation INHIBITED!"},
      {true, true, 0, 0, "CJ FADC data and digits available, digits will be used!"},
      {true, true, 2, 1, "CJ FADC data and digits available, digitisation will be done!"},
  };
  for (const Case& c : cases) {
    SetUp();
    set_event(5, 5000);
    JCSTR.I(jcstr::kDigiMode) = c.steer1, JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kPedMode) = 0,
    JCSTR.I(jcstr::kZMode) = 0;
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 10);
    if (c.fadc) {
      const int fa = book_words("CJFA", ra, 1, std::vector<int32_t>(72, 0), 24);
      book_words("CJRP", fa, 3, {0});
    }
    if (c.digits) sector(book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24), 1, {{5, 1000}});
    int iflag = 0;
    JCLBLD(iflag);
    JCBBAT();
    EXPECT_TRUE(printed(c.text)) << c.text << out;
    EXPECT_EQ(JCUFLA.I(1), c.ufla) << c.text;
  }
  SetUp();
  set_event(5);
  // All four values are out of range and get replaced by 2, 1, 0 and 0. The mode line printed
  // afterwards shows the repaired value 2. No banks are booked here, hence the last message.
  JCSTR.I(jcstr::kDigiMode) = 7, JCSTR.I(jcstr::kRecal) = 3, JCSTR.I(jcstr::kPedMode) = 9, JCSTR.I(jcstr::kZMode) = -4;
  JCBBAT();
  EXPECT_TRUE(printed("CJST 1 =  7 ???  set to 2")) << out;
  EXPECT_TRUE(printed("CJST 8 =  3 ???  set to 1"));
  EXPECT_TRUE(printed("CJST 10 =  9 ???  set to 0"));
  EXPECT_TRUE(printed("CJST 11 = -4 ???  set to 0"));
  EXPECT_TRUE(printed("ISTEER(1)= 2 --> use FADC if possible, else digits"));
  EXPECT_TRUE(printed("no CJ data structure on input!"));
}

TEST_F(JcPreTest, CopyKeepsTheDigitsAsReadBeforeTheCorrections) {
  set_event(5, 6450);  // a run with the overflow repair
  JCSTR.I(jcstr::kDigiMode) = -1, JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kPedMode) = 0, JCSTR.I(jcstr::kZMode) = 0;
  JCDSTR.I(jcdstr::kDoubleT1) = 20, JCDSTR.I(jcdstr::kDoubleT2) = 10, JCDSTR.I(jcdstr::kDoubleT3) = 5;
  // Flag 3 sets bits 1 and 2, the overflow bits. The gap of 3 lies below all three limits, so
  // class 3 is expected in bits 18 and 19 at the end.
  sector(book_digit_tree(), 2, {{7, 1000, 0, 50, 3}, {7, 1003, 0, 50, 0}});
  QVBUN.clear();
  QVBUN.I(qvbun::kBunchMode) = 1, QVBUN.I(qvbun::kBunchlet) = 1, QVBUN.I(qvbun::kTrain) = 2;
  QVBUN.R(9) = 1.5f;  // the bunch time of train 1, bunch 2: 150 digit units
  JCBBAT();
  // The bunch block is shared, so it is emptied at once to keep the offset of 150 out of later
  // tests.
  QVBUN.clear();
  EXPECT_EQ(items(2, 4), (std::vector<int32_t>{850, 853}));
  EXPECT_EQ(jc::bits(items(2, 7)[0], 1, 2), 0);   // overflow bits cleared
  EXPECT_EQ(jc::bits(items(2, 7)[0], 18, 2), 3);  // then the double-hit class
  EXPECT_TRUE(printed("Overflow  bits set to zero"));
  // The copy hangs at link 6 of CJRA. It must still show times 1000 and 1003 and flag 3, which
  // holds only if it is made before the offset and the overflow repair.
  const int copy = jc::link(jc::cjra(), 6);
  ASSERT_TRUE(jc::named(copy, "CJDG"));
  const int sb = jc::link(copy, 2);
  EXPECT_EQ(words(jc::link(sb, 4)), (std::vector<int32_t>{1000, 1003}));
  EXPECT_EQ(words(jc::link(sb, 7))[0], 3);
  EXPECT_EQ(JCTPRC.I(10), 6450);
}

TEST_F(JcPreTest, PedestalStateFollowsExperimentAndRun) {
  struct Case {
    int experiment, steer10, run, after, idstr14;
    const char* text;
  };
  // Mode -1 is the automatic choice. For experiment 5, runs 4000 to 4311, both ends included, turn
  // mode 0 into 1 and invert the negation word; 3999 and 4312 test the runs just outside.
  const Case cases[] = {{3, -1, 5000, 1, 0, nullptr},
                        {2, 2, 5000, 0, 0, "No pedestal banks for exp. 1 or 2, ISTEER(10) forced to 0"},
                        {1001, 2, 5000, 0, 0, "No pedestal banks for MC, ISTEER(10) forced to 0"},
                        {5, 0, 4100, 1, 1, "IDSTR(14) inverted accordingly"},
                        {5, 0, 4000, 1, 1, "IDSTR(14) inverted accordingly"},
                        {5, 0, 4311, 1, 1, "IDSTR(14) inverted accordingly"},
                        {5, 0, 3999, 0, 0, nullptr},
                        {5, 0, 4312, 0, 0, nullptr}};
  for (const Case& c : cases) {
    SetUp();
    set_event(c.experiment, c.run);
    sector(book_digit_tree(), 1, {{5, 1000}});
    JCSTR.I(jcstr::kPedMode) = c.steer10, JCSTR.I(jcstr::kRecal) = 0;
    JCDSTR.I(jcdstr::kPedNegate) = 0;
    JCBBAT();
    EXPECT_EQ(JCSTR.I(jcstr::kPedMode), c.after) << c.experiment;
    EXPECT_EQ(JCDSTR.I(jcdstr::kPedNegate), c.idstr14) << c.experiment;
    if (c.text) {
      EXPECT_TRUE(printed(c.text)) << out;
    }
  }
  set_event(5, 4400);  // the card value again
  JCBBAT();
  EXPECT_EQ(JCDSTR.I(jcdstr::kPedNegate), 0);
  SetUp();
  set_event(3, 5000);
  sector(book_digit_tree(), 1, {{5, 1000}});
  JCSTR.I(jcstr::kPedMode) = -1, JCSTR.I(jcstr::kRecal) = 0;
  JCBBAT();
  set_event(5, 5000);  // a later experiment keeps the automatic choice
  JCBBAT();
  EXPECT_EQ(JCSTR.I(jcstr::kPedMode), 1);
}

TEST_F(JcPreTest, NoisePatternOfTheNoisyPeriods) {
  struct Case {
    int run, event, key, pat;
    float ped;
  };
  JCDSTR.I(jcdstr::kRefSamples) = 20;
  // A key is 1000 x sector + wire, so 5033 means sector 5, wire 33. Within run 7197 the pattern
  // changes from 3 to 7 between events 43043 and 43044.
  const Case cases[] = {{7400, 1, 5033, 0, 0.0f},    {7197, 43043, 7001, 3, 0.0f}, {7197, 43044, 7001, 7, 0.0f},
                        {7100, 1, 5033, 9, 45.0f},   {7100, 1, 5113, 9, 175.0f},   {7100, 1, 6048, 9, 55.0f}};
  for (const Case& c : cases) {
    CRO.I(cro::kExperiment) = 8, CRO.I(cro::kRun) = c.run, CRO.I(cro::kEvent) = c.event;
    // Both results start at -1, so JCNPAT has to write them even when the answer is 0.
    int pat = -1;
    float ped = -1;
    JCNPAT(c.key / 1000, c.key % 1000, pat, ped);
    EXPECT_EQ(pat, c.pat) << c.run << " " << c.event << " " << c.key;
    EXPECT_FLOAT_EQ(ped, c.ped) << c.key;
  }
  // Several of the six calls fall in noisy periods, yet each message may appear only once.
  EXPECT_EQ(count_lines("Noisy running period. Noise hits will be removed."), 1);
  EXPECT_EQ(count_lines("Noise patch applied. Good hits will be flagged."), 1);
}

TEST_F(JcPreTest, NoiseDigitsAreRemovedWithTheirItems) {
  const int dg = book_digit_tree();
  // With a cut of 5 the charges 3 and 2 go, while 9 and 7 stay. Wire 4 loses one of its two digits
  // and wire 6 its only one.
  sector(dg, 3, {{4, 10, 0, 3}, {4, 20, 0, 9}, {6, 30, 0, 2}, {8, 40, 0, 7}});
  JCDSTR.R(jcdstr::kNoiseCut) = 5.0f;
  int nn = 0, nt = 0, ierr = -1, ns[24], nts[24];
  JCHRMV(1, nn, nt, ns, nts, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nn, 2);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(jc::digits(3), 2);
  EXPECT_EQ(items(3, 3), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(items(3, 4), (std::vector<int32_t>{20, 40}));
  EXPECT_EQ(items(3, 13), (std::vector<int32_t>{13002, 13004}));
  // The wire index must follow the removal: wire 8 now starts at 1 instead of 3, and the count of
  // wire 6 falls to 0.
  EXPECT_EQ(IQ(jc::item(3, 1) + 8), 1);
  EXPECT_EQ(IQ(jc::item(3, 2) + 6), 0);
  EXPECT_TRUE(printed("All CJ noise hits will be removed. Threshold =    5 FADC counts.")) << out;
  EXPECT_TRUE(printed("CJ noise hits in sector  3:    2/   4 =  50.0%"));
  EXPECT_TRUE(printed("Total number of CJ noise hits:    2/   4 =  50.0%"));
  // A cut of 0 removes nothing, and the count is set back to 0 rather than kept from the call
  // before.
  JCDSTR.R(jcdstr::kNoiseCut) = 0.0f;
  JCHRMV(1, nn, nt, ns, nts, ierr);
  EXPECT_EQ(nn, 0);
}

TEST_F(JcPreTest, SplitHalvesOfAHitAreMergedWhenClose) {
  // The gaps lie on either side of the pairing window of 50 set below.
  for (int gap : {10, 60}) {
    SetUp();
    const int dg = book_digit_tree();
    // One digit seen only at end 1 (bit 16), one only at end 2 (bit 17).
    sector(dg, 1, {{5, 1000, 0, 40, 1 << 15}, {5, 1000 + gap, 0, 60, 1 << 16}, {9, 500}});
    book_cdc();
    RCLINK.I(lk::kDAC) = book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    int32_t none = 0;
    JCOC2N(none, 0);
    book_constants(jc::link(RCLINK.I(lk::kDAC), 2), 8, "CJCT", std::vector<int32_t>(10, 0), 8);
    JCCSLM();
    JCDSTR.I(jcdstr::kScaled + 3) = 50;  // the pairing window (the offset limit is then below 0)
    JCDSCD();
    if (gap == 10) {
      EXPECT_EQ(jc::digits(1), 2) << out;
      // The merged time is the plain middle of 1000 and 1010; weighting by the charges 40 and 60
      // would give 1006. The charges add up to 100.
      EXPECT_EQ(items(1, 4)[0], 1005);
      EXPECT_EQ(items(1, 6)[0], 100);
      EXPECT_EQ(items(1, 3)[1], 9);
      EXPECT_EQ(items(1, 13)[1], 13003);  // the items follow their digits
    } else {
      EXPECT_EQ(jc::digits(1), 3);
    }
  }
}

TEST_F(JcPreTest, ZFromEndAmplitudes) {
  // |A2 - A1| of 5000 or more is refused with the sign of the difference.
  const float qq[6][2] = {{0.0f, 5.0f}, {10.0f, 10.0f}, {10.0f, 30.0f}, {1.0f, 6000.0f}, {5001.0f, 1.0f}, {1.0f, 5000.5f}};
  const int32_t flags[6] = {0, 0, 0, 0, 0, 0};
  int32_t z[6];
  JCFZED(qq, flags, z, 2400, 6);
  EXPECT_EQ(z[0], 2500);
  EXPECT_EQ(z[1], 0);
  EXPECT_EQ(z[2], 1200);
  EXPECT_EQ(z[3], 2500);
  EXPECT_EQ(z[4], -2500);
  EXPECT_EQ(z[5], 2399);  // just inside: 2400 x 4999.5 / 5001.5
  EXPECT_EQ(count_lines("bad charge values for digit"), 2);
}

TEST_F(JcPreTest, DeadRegionsAreCheckedAndCleared) {
  struct Case {
    int n;
    std::vector<int32_t> regions;
    int after;
    const char* text;
  };
  // Regions are triples of sector, first wire and last wire. They must rise by sector and, within
  // one, start beyond the end of the region before: 10-20 followed by 20-30 is refused. Reversed
  // wires are accepted. A wrong order clears the whole list, while a count above 25 only cuts it.
  const Case cases[] = {{30, {}, 0, "too much dead CJ regions specified (>25)"},
                        {2, {3, 50, 40, 5, 1, 2}, 2, nullptr},
                        {2, {5, 10, 20, 5, 20, 30}, 0, "wrong ordering of dead CJ regions"},
                        {2, {6, 1, 2, 5, 1, 2}, 0, "wrong ordering of dead CJ regions"},
                        {1, {24, 1, 2}, 1, nullptr},
                        {1, {25, 1, 2}, 0, "wrong ordering of dead CJ regions"},
                        {1, {3, 1, 5}, 1, nullptr},
                        {1, {3, 0, 5}, 0, "wrong ordering of dead CJ regions"},
                        // 25 good regions and more: the first 25 are kept.
                        {26, {}, 25, "too much dead CJ regions specified (>25)"},
                        {30, {}, 25, "too much dead CJ regions specified (>25)"}};
  for (const Case& c : cases) {
    CJDEAD.clear();
    // Two kinds of case leave the regions empty. Those expecting 25 get valid ones here; the other
    // keeps zeros, which fail the check and end with a count of 0.
    if (c.regions.empty() && c.after == 25)
      for (int k = 0; k < 25; ++k) {
        CJDEAD.I(3 * k + 1) = k / 2 + 1;  // two regions a sector: wires 1-5 and 11-15
        CJDEAD.I(3 * k + 2) = 10 * (k % 2) + 1;
        CJDEAD.I(3 * k + 3) = 10 * (k % 2) + 5;
      }
    for (size_t k = 0; k < c.regions.size(); ++k) CJDEAD.I(1 + static_cast<int>(k)) = c.regions[k];
    CJDEAD.I(jccard::kRegionCount) = c.n;
    out.clear();
    JCILL4();
    EXPECT_EQ(CJDEAD.I(jccard::kRegionCount), c.after) << c.n;
    if (c.text) {
      EXPECT_TRUE(printed(c.text)) << out;
    }
  }
  CJDEAD.clear();
  // Sector 3 has its wires reversed, and JCILL4 must swap them to 40 and 50. The second region
  // covers wires 1 to 159 of sector 4.
  const int32_t regions[9] = {3, 50, 40, 4, 1, 159, 6, 7, 8};
  for (int k = 0; k < 9; ++k) CJDEAD.I(k + 1) = regions[k];
  CJDEAD.I(jccard::kRegionCount) = 3;
  JCILL4();
  EXPECT_EQ(CJDEAD.I(jccard::kRegions + 1), 40);
  EXPECT_EQ(CJDEAD.I(jccard::kRegions + 2), 50);
  const int dg = book_digit_tree();
  // Both limits belong to the dead region: wires 40 and 50 go, and their neighbours 39 and 51
  // stay.
  sector(dg, 3, {{39, 1}, {40, 2}, {45, 3}, {50, 4}, {51, 5}});
  sector(dg, 4, {{1, 1}, {80, 2}});
  JCKILL();
  EXPECT_EQ(items(3, 3), (std::vector<int32_t>{39, 51}));
  EXPECT_EQ(items(3, 12), (std::vector<int32_t>{12001, 12005}));
  // Links 13 and 14 of the sector bank are not items of the walk.
  EXPECT_EQ(items(3, 13), (std::vector<int32_t>{13001, 13002, 13003, 13004, 13005}));
  EXPECT_EQ(IQ(jc::item(3, 1) + 51), 1);
  EXPECT_EQ(jc::digits(4), 0);
  // A sector that loses all its digits keeps its item bank, cut to no words.
  EXPECT_EQ(jc::nd(jc::item(4, 3)), 0);
}

}  // namespace
