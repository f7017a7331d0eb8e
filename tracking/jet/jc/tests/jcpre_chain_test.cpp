// The FADC path through the preprocessing, the clock channel, the digits
// from hit lists and their reordering, the bunch-crossing time and the
// cheat words of old simulations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcChainTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_pre();
    jc::reset_fadc();
    jc::reset_noise();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kDecalTdif) = 0, JCSTR.I(jcstr::kPedMode) = 0,
    JCSTR.I(jcstr::kZMode) = 0;
    JCDSTR.I(jcdstr::kKeepEnds) = 0, JCDSTR.I(jcdstr::kNonLin) = 0;
    const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
    for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
    const int limits[5] = {120, 800, 150, 3000, 400};
    for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
    JCDSTR.I(jcdstr::kDoubleT1) = 20000, JCDSTR.I(jcdstr::kDoubleT2) = 13332, JCDSTR.I(jcdstr::kDoubleT3) = 6666;
    JCCNL();
  }
  static int32_t real(float f) { return std::bit_cast<int32_t>(f); }
  static std::vector<int32_t> first(int l, int n) {
    std::vector<int32_t> w = words(l);
    w.resize(n);
    return w;
  }
  // A clock record: a sine of the given period (samples) at end 1.
  static std::vector<int32_t> clock(int len, double period) {
    std::vector<int32_t> s(2048, 0);
    for (int i = 1; i <= len; ++i)
      s[i - 1] = static_cast<int32_t>(5000 + 3000 * std::sin(2 * fortran::pi<double> * i / period + 0.3));
    return s;
  }
};

TEST_F(JcChainTest, ClockIsTimedAtItsSevenPeriods) {
  // 542 samples: the 53rd period is complete two samples before the walk's
  // range ends.
  for (int len : {450, 541, 542, 640}) {
    SCOPED_TRACE(len);
    std::vector<int32_t> s = clock(len + 20, 10.0);
    int32_t rinf[6][50] = {};
    rinf[0][0] = 10, rinf[1][0] = len;
    int32_t out[6][100];
    int n = 0, ierr = -1;
    JCOSZ(s.data(), out, 1, rinf, n, ierr);
    int32_t istart[4][100], times[4][100], flags[100], irec[100];
    const int32_t toff[2] = {0, 0};
    int nh = -1, e = -1;
    std::vector<int32_t> again = clock(len + 20, 10.0);
    JCCLOC(again.data(), 1, rinf, nh, istart, times, flags, irec, toff, e);
    if (len <= 541) {
      EXPECT_EQ(ierr, 2);
      EXPECT_EQ(n, 6);
      EXPECT_EQ(nh, 0);  // without all seven times no clock hit
    } else {
      ASSERT_EQ(ierr, 0);
      ASSERT_EQ(n, 7);
      EXPECT_NEAR(out[3][1] - out[3][0], 10000, 60);    // one period apart
      EXPECT_NEAR(out[3][2] - out[3][1], 100000, 60);   // ten periods
      EXPECT_NEAR(out[3][6] - out[3][5], 100000, 60);
      ASSERT_GE(nh, 7);
      EXPECT_TRUE(jc::bit(flags[0], 16));
      EXPECT_EQ(jc::bits(flags[0], 28, 4), 10);
      EXPECT_EQ(times[3][0], -times[0][0]);
    }
    EXPECT_EQ(e, 0);
  }
}

// The clock's records: only the first usable one is walked (at least ten
// samples, its range ending before sample 1023); and a period longer than
// T + 3 samples is taken as one missed, the later periods moved up by one.
TEST_F(JcChainTest, ClockRecordsAndMissedPeriods) {
  // A triangle clock of period 10 from sample 1 on; the cycle that starts
  // at sample 41 keeps its minimum for `stretch` samples more.
  const auto wave = [](int stretch) {
    std::vector<int32_t> s(2048, 0);
    int i = 1;
    for (int c = 0; i <= 1024; ++c) {
      for (int k = 0; k < 10 + (c == 4 ? stretch : 0) && i <= 1024; ++k, ++i) {
        const int up = k < 5 ? k : k < 10 ? 10 - k : 0;
        s[i - 1] = 2000 + 1200 * up;
      }
    }
    return s;
  };
  struct Case {
    int stretch, start[2], len[2];
    int ierr, period12;  // IERR and the time from the first to the 12th period (samples)
  };
  const Case cases[] = {
      {0, {10, 0}, {600, 0}, 0, 110},
      {3, {10, 0}, {600, 0}, 0, 113},   // a period of T + 3: kept
      {4, {10, 0}, {600, 0}, 0, 104},   // T + 4: one period taken as missed
      {0, {0, 0}, {9, 0}, 8, 0},        // nine samples: no record
      {0, {1, 0}, {1, 0}, 8, 0},
      {0, {425, 0}, {600, 0}, 0, 110},  // the range ends at 1022
      {0, {426, 0}, {600, 0}, 8, 0},    // ... at 1023: not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch * 10000 + c.start[0] * 10 + c.len[0]);
    std::vector<int32_t> s = wave(c.stretch);
    int32_t rinf[6][50] = {}, out[6][100];
    for (int r = 0; r < 2; ++r) rinf[0][r] = c.start[r], rinf[1][r] = c.len[r];
    int n = 0, ierr = -1;
    JCOSZ(s.data(), out, c.len[1] ? 2 : 1, rinf, n, ierr);
    EXPECT_EQ(ierr, c.ierr);
    if (c.ierr == 0) {
      EXPECT_NEAR(out[3][2] - out[3][0], 1000 * c.period12, 50);
    }
  }
  // A flat first record of ten samples is the one walked; one of nine is
  // passed over for the clock behind it.
  for (int len : {9, 10}) {
    SCOPED_TRACE(len);
    std::vector<int32_t> s = wave(0);
    for (int i = 1; i <= 30; ++i) s[i - 1] = 3000;
    int32_t rinf[6][50] = {}, out[6][100];
    rinf[0][0] = 5, rinf[1][0] = len, rinf[0][1] = 30, rinf[1][1] = 600;
    int n = 0, ierr = -1;
    JCOSZ(s.data(), out, 2, rinf, n, ierr);
    EXPECT_EQ(ierr, len == 9 ? 0 : 8);
  }
}

// A slow pulse: the steepest five-sample window, its line met with the
// baseline fitted over ten samples from twelve before it.
TEST_F(JcChainTest, SlowPulseWhereItsEdgeMeetsTheBaseline) {
  std::vector<int32_t> s(1024, 1000);
  for (int i = 500; i <= 503; ++i) s[i - 1] = 1000 + 1000 * (i - 499);
  for (int i = 504; i <= 1024; ++i) s[i - 1] = 5000;
  int32_t rinf[3][50] = {}, out[6][100] = {};
  rinf[0][0] = 450, rinf[1][0] = 100;
  int n = 0, ierr = -1;
  JCSLOW(s.data(), out, 1, rinf, n, ierr);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_GE(out[0][0], 498);
  EXPECT_LE(out[0][0], 500);
  EXPECT_EQ(out[1][0], 80);
  EXPECT_EQ(out[2][0], 1);
  EXPECT_NEAR(out[3][0], 499000, 1);
  // No edge: a flat record gives no pulse.
  std::vector<int32_t> flat(1024, 1000);
  JCSLOW(flat.data(), out, 1, rinf, n, ierr);
  EXPECT_EQ(n, 0);
}

TEST_F(JcChainTest, RobustLineDropsItsOutliers) {
  std::vector<int32_t> s(1024, 0);
  for (int i = 1; i <= 1024; ++i) s[i - 1] = 100 + 7 * i;
  s[101] += 500;  // one outlier in the five points from 100
  float m = 0, x = 0, y = 0;
  int st = -1;
  JCSLOP(s.data(), 100, 5, 1, m, x, y, st);
  EXPECT_EQ(st, 0);
  EXPECT_NEAR(m, 7.0f, 1e-3);
  s[201] += 400, s[204] -= 300, s[207] += 900;  // three in the ten from 200
  JCSLOP(s.data(), 200, 10, 3, m, x, y, st);
  EXPECT_EQ(st, 0);
  EXPECT_NEAR(m, 7.0f, 1e-3);
  JCSLOP(s.data(), 0, 5, 1, m, x, y, st);  // a window at bin 0
  EXPECT_EQ(st, 1);
  // Dropping stops below five points in use: of six with four to drop,
  // two go (the outliers at 302 and 305), and the mean index is that of
  // the four left.
  s[301] += 800, s[304] += 600;
  JCSLOP(s.data(), 300, 6, 4, m, x, y, st);
  EXPECT_EQ(st, 0);
  EXPECT_NEAR(m, 7.0f, 1e-3);
  EXPECT_NEAR(x, (300 + 301 + 303 + 304) / 4.0f, 1e-4);
}

TEST_F(JcChainTest, HitListsBecomeDigitsInWireOrder) {
  const int dg = book_digit_tree();
  const int ld = book_words("CJLD", jc::cjra(), 9, std::vector<int32_t>(24, 0), 1);
  const int ls = book_words("CJLS", ld, 1, std::vector<int32_t>(24, 0), 24);
  IQ(ls + 4) = 3;
  // Wire 20 with two hits, then wire 5 with one: time, z, q, flag, dt.
  book_words("CJLH", ls, 4, {3, 20, 2, 900, 800, 1, 2, 3, 4, 0, 0, 5, 6, 5, 1, 100, 7, 8, 0, 9});
  (void)dg;
  JCUFLA.I(1) = 0;
  JCDGFS(4, 3, 1);
  EXPECT_EQ(jc::digits(4), 3);
  EXPECT_EQ(words(jc::item(4, 3)), (std::vector<int32_t>{20, 20, 5}));
  EXPECT_EQ(words(jc::item(4, 4)), (std::vector<int32_t>{900, 800, 100}));
  EXPECT_EQ(words(jc::item(4, 13)), (std::vector<int32_t>{5, 6, 9}));
  EXPECT_FALSE(printed("Bank disaster"));
  // The sector bank and its items entered in the link area.
  EXPECT_EQ(CJBBKS.I(27 + 4), jc::sector_bank(4));
  EXPECT_EQ(CJBBKS.I(51 + 4), jc::item(4, 1));
  EXPECT_EQ(CJBBKS.I(99 + 4), jc::item(4, 3));
  EXPECT_EQ(CJBBKS.I(195 + 4), jc::item(4, 7));
  EXPECT_EQ(CJBBKS.I(369 + 4), jc::item(4, 13));
  EXPECT_EQ(CJBBKS.I(243 + 4), 0);
  JCSORD(4);
  EXPECT_EQ(words(jc::item(4, 3)), (std::vector<int32_t>{5, 20, 20}));
  EXPECT_EQ(words(jc::item(4, 4)), (std::vector<int32_t>{100, 900, 800}));
  EXPECT_EQ(words(jc::item(4, 6)), (std::vector<int32_t>{8, 3, 4}));
  EXPECT_EQ(IQ(jc::item(4, 1) + 5), 0);
  EXPECT_EQ(IQ(jc::item(4, 1) + 20), 1);
  EXPECT_EQ(IQ(jc::item(4, 2) + 20), 2);
  EXPECT_EQ(IQ(jc::item(4, 1) + 7), 0);
  EXPECT_EQ(IQ(jc::item(4, 2) + 7), 0);
  JCDGFS(4, 2, 1);  // the count says two
  EXPECT_TRUE(printed(" Bank disaster at JCDGFS"));
  out.clear();
  JCDGFS(4, 4, 1);  // the count says four
  EXPECT_TRUE(printed(" Bank disaster at JCDGFS"));
  // With pedestal words and both ends' times and charges: a hit's items are
  // time, z, charge, flags, time difference, pedestal, then the four.
  // Pedestal words are kept in the pedestal modes 1 and 2 only.
  JCDSTR.I(jcdstr::kKeepEnds) = 1;
  IQ(ls + 6) = 1;
  book_words("CJLH", ls, 6, {1, 7, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  for (int mode : {1, 2}) {
    JCSTR.I(jcstr::kPedMode) = mode;
    JCDGFS(6, 1, 1);
    const int want[][2] = {{4, 11}, {5, 12}, {6, 13}, {7, 14}, {13, 15}, {14, 16}, {9, 17}, {10, 18}, {11, 19}, {12, 20}};
    for (const auto& [item, v] : want) EXPECT_EQ(words(jc::item(6, item)), (std::vector<int32_t>{v})) << item;
    EXPECT_EQ(CJBBKS.I(393 + 6), jc::item(6, 14));
    EXPECT_EQ(CJBBKS.I(27 + 24 * 9 + 6), jc::item(6, 9));
    EXPECT_EQ(CJBBKS.I(27 + 24 * 12 + 6), jc::item(6, 12));
  }
  JCSTR.I(jcstr::kPedMode) = 3;
  JCDGFS(6, 1, 1);
  EXPECT_EQ(jc::item(6, 14), 0);
  JCDGFS(5, 0, 1);  // no hits: the sector bank alone
  EXPECT_EQ(jc::digits(5), 0);
  EXPECT_EQ(jc::item(5, 3), 0);
}

TEST_F(JcChainTest, PreprocessingMakesDigitsFromFadcRecords) {
  set_event(5, 5000);
  const std::vector<int> pulse = {4, 4, 4, 4, 4, 4, 4, 4, 20, 40, 50, 45, 35, 25, 15, 10, 6, 4, 4, 4, 4, 4, 4, 4};
  std::vector<int32_t> rec;
  for (int wire : {40, 12}) {  // out of order in the records: reordered
    rec.push_back(static_cast<int32_t>(wire | (100 << 8) | (24 << 20) | (1u << 30)));
    for (size_t i = 0; i < pulse.size(); i += 2)
      rec.push_back(static_cast<int32_t>((pulse[i] << 24) | (pulse[i] << 16) | (pulse[i + 1] << 8) | pulse[i + 1]));
  }
  const int da = book_da();
  const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 5);
  std::vector<int32_t> holder(72, 0);
  holder[3 * 6 - 2] = 2, holder[3 * 6 - 1] = static_cast<int>(rec.size());
  const int fa = book_words("CJFA", ra, 1, holder, 24);
  book_words("CJRP", fa, 6, rec);
  JCSTR.I(jcstr::kDigiMode) = -1;
  JCBBAT();
  EXPECT_TRUE(printed("only CJ FADC data available, digitisation will be done!")) << out;
  EXPECT_TRUE(printed("DIGITS WILL BE REORDERED CONSECUTIVELY"));
  EXPECT_EQ(JCUFLA.I(1), 1);
  EXPECT_EQ(jc::digits(6), 2);
  EXPECT_EQ(first(jc::item(6, 3), 2), (std::vector<int32_t>{12, 40}));
  EXPECT_EQ(jc::link(jc::cjra(), 9), 0);  // the hit lists are gone
  const int copy = jc::link(jc::cjra(), 6);
  EXPECT_TRUE(jc::named(copy, "CJDG"));
  EXPECT_EQ(jc::word(jc::link(copy, 6), 1), 2);
}

TEST_F(JcChainTest, BunchCrossingTimeFromTheClockChannel) {
  set_event(5, 5000);
  const int dg = book_digit_tree();
  const int sb = book_words("CJDS", dg, 1, {4}, 13);
  std::vector<int32_t> w(160, 0), c(160, 0);
  w[159] = 0, c[159] = 4;
  book_words("CJDW", sb, 1, w);
  book_words("CJDC", jc::sector_bank(1), 2, c);
  book_words("CJDT", jc::sector_bank(1), 4, {1000, 2000, 3000, 4000});
  book_words("CJDQ", jc::sector_bank(1), 6, {50, 90, 90, 500});
  // Only the second and third are end-2 pulses of the clock channel.
  book_words("CJDF", jc::sector_bank(1), 7, {1 << 16, 1 << 16, 1 << 16, (1 << 16) | (1 << 15)});
  JCBXTI();
  EXPECT_FLOAT_EQ(CJBXTG.R(1), 20.0f);
  EXPECT_TRUE(printed("Calculation of BX-time requested"));
  IQ(jc::item(1, 7) + 2) = IQ(jc::item(1, 7) + 3) = IQ(jc::item(1, 7) + 1) = 0;
  JCBXTI();
  EXPECT_FLOAT_EQ(CJBXTG.R(1), 0.0f);
}

TEST_F(JcChainTest, CheatWordsOfOldSimulations) {
  for (int version : {123, 124}) {
    SetUp();
    set_event(1500, 5000);
    const int ex = book_words("EX  ", rev(), 1, {0}, 3);
    std::vector<int32_t> mc(10, 0);
    mc[6] = version;
    const int h = book_words("MC  ", ex, 2, mc, 4);
    const int x = book_words("MCX ", h, 4, {0}, 2);
    const int head = book_words("CJCH", x, 2, {0}, 3);
    const int holder = book_words("CJCW", head, 3, {0}, 24);
    const int b = book_words("CJCS", holder, 2, {0}, 1);
    book_words("CJCB", b, 1, {1 << 15, 1 << 17});
    CJDPAR.R(180) = 1.0f, CJDPAR.R(181) = 0.0f, CJDPAR.R(182) = 1.0f;
    CJDPAR.R(505 + 30) = CJDPAR.R(505 + 31) = 110.0f;
    const int dg = book_digit_tree();
    const int sb = book_words("CJDS", dg, 2, {2}, 13);
    book_words("CJDN", sb, 3, {30, 31});
    book_words("CJDZ", jc::sector_bank(2), 5, {200, 0});
    book_words("CJDQ", jc::sector_bank(2), 6, {40, 10});
    book_words("CJDF", jc::sector_bank(2), 7, {0, 0});
    JCMCQB();
    const std::vector<int32_t> f = words(jc::item(2, 7)), z = words(jc::item(2, 5)), q = words(jc::item(2, 6));
    if (version == 124) {
      EXPECT_TRUE(jc::bit(f[0], 16));
      EXPECT_EQ(z[0], -2500);
      EXPECT_TRUE(jc::bit(f[1], 1));
    } else {
      // z = 200 at a half-length of 200: all charge at end 1, 40 above overflow.
      EXPECT_TRUE(jc::bit(f[0], 17));
      EXPECT_TRUE(jc::bit(f[0], 1));
      EXPECT_EQ(z[0], 2500);
      EXPECT_EQ(q[0], 40);
      EXPECT_EQ(f[1], 0);
    }
  }
}

}  // namespace
