// FADC analysis on records and sample series built in the test: decoding,
// pulse timing and pairing, charges and z, the clock channel and the hit
// lists that become digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcFadcTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_pre();
    jc::reset_fadc();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    JCSTR.I(jcstr::kPedMode) = 0;
    JCDSTR.I(jcdstr::kKeepEnds) = 0;
    JCDSTR.I(jcdstr::kNonLin) = 0;
    const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
    for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
    const int limits[5] = {120, 800, 150, 3000, 400};
    for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
    JCDSTR.I(jcdstr::kDoubleT1) = 20000, JCDSTR.I(jcdstr::kDoubleT2) = 13332, JCDSTR.I(jcdstr::kDoubleT3) = 6666;
    JCCNL();
  }
  static std::vector<int32_t> words_of_item(int s, int j) {
    std::vector<int32_t> w = words(jc::item(s, j));
    w.resize(jc::digits(s));
    return w;
  }
  // One record: header (wire, start bin, length, bit 31 flags) and the
  // codes of the two ends, one per bin.
  static std::vector<int32_t> record(int wire, int start, const std::vector<int>& c1, const std::vector<int>& c2,
                                     bool flags = true) {
    const int len = static_cast<int>(c1.size());
    std::vector<int32_t> r;
    r.push_back(static_cast<int32_t>(wire | (start << 8) | (len << 20) | (flags ? 1u << 30 : 0u)));
    for (int i = 0; i < len; i += 2) {
      uint32_t w = (static_cast<uint32_t>(c1[i]) << 24) | (static_cast<uint32_t>(c2[i]) << 16);
      if (i + 1 < len) w |= (static_cast<uint32_t>(c1[i + 1]) << 8) | static_cast<uint32_t>(c2[i + 1]);
      r.push_back(static_cast<int32_t>(w));
    }
    return r;
  }
  // CJRA with the FADC holder and sector s's record bank; returns CJRA.
  static int fadc_event(int s, const std::vector<int32_t>& words, int nrec) {
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 10);
    std::vector<int32_t> holder(72, 0);
    holder[3 * s - 2] = nrec;
    holder[3 * s - 1] = static_cast<int>(words.size());
    const int fa = book_words("CJFA", ra, 1, holder, 24);
    book_words("CJRP", fa, s, words);
    return jc::cjra();
  }
  // The cumulative pulse shape: rising linearly to 100 at 20 samples, then
  // flat, 80 values.
  static void shape_bank() {
    book_cdc();
    std::vector<int32_t> v(80);
    for (int k = 1; k <= 80; ++k) v[k - 1] = std::bit_cast<int32_t>(k <= 20 ? 5.0f * k : 100.0f);
    CALKCJ.I(369) = book_constants(RCLINK.I(lk::kRCO), 9, "CJCV", v);
  }
  // A pulse of the codes of one end: base code, then the rise and fall.
  static std::vector<int> codes(int n, int at, const std::vector<int>& shape, int base = 4) {
    std::vector<int> c(n, base);
    for (size_t k = 0; k < shape.size() && at + static_cast<int>(k) < n; ++k) c[at + k] = shape[k];
    return c;
  }
};

// A smooth pulse sampled at the index scale, starting at t0 (samples).
std::vector<int32_t> pulse_series(double t0, double amp) {
  std::vector<int32_t> s(2048, 300);
  for (int e = 0; e < 2; ++e)
    for (int i = 1; i <= 1024; ++i) {
      const double x = i - t0;
      if (x > 0) s[e * 1024 + i - 1] = 300 + static_cast<int32_t>(amp * x * x * std::exp(-x / 1.5) / 2.0);
    }
  return s;
}

void one_record(int32_t (*rinf)[50]) {
  for (int k = 0; k < 6; ++k)
    for (int r = 0; r < 50; ++r) rinf[k][r] = 0;
  rinf[0][0] = rinf[3][0] = 0;
  rinf[1][0] = rinf[4][0] = 1000;
  rinf[2][0] = rinf[5][0] = 1;  // flag information present: no repair
}

TEST_F(JcFadcTest, BothFindersFollowASubBinShift) {
  for (int method : {0, 1}) {
    JCDSTR.I(jcdstr::kIdstr) = method;
    int base = 0;
    for (double shift : {0.0, 0.25, 0.5, 0.75}) {
      std::vector<int32_t> s = pulse_series(300.0 + shift, 2000.0);
      int32_t rinf[6][50], istart[4][100], times[4][100], flags[100], irec[100];
      one_record(rinf);
      const int32_t toff[2] = {0, 0};
      int n = 0, ierr = -1;
      JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
      ASSERT_EQ(ierr, 0) << method;
      ASSERT_EQ(n, 1) << method << " " << shift;
      EXPECT_EQ(times[1][0], times[2][0]);
      EXPECT_EQ(jc::bit(flags[0], 23), method == 1);
      if (shift == 0.0) base = times[0][0];
      EXPECT_NEAR(times[0][0] - base, 1000.0 * shift, 250.0) << method << " " << shift;
    }
  }
}

TEST_F(JcFadcTest, EndsPairWithinTheTimeLimit) {
  JCDSTR.I(jcdstr::kIdstr) = 0;
  for (int o2 : {2900, 3100}) {
    std::vector<int32_t> s = pulse_series(300.0, 2000.0);
    int32_t rinf[6][50], istart[4][100], times[4][100], flags[100], irec[100];
    one_record(rinf);
    const int32_t toff[2] = {0, o2};
    int n = 0, ierr = -1;
    JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
    if (o2 == 2900) {
      ASSERT_EQ(n, 1);
      EXPECT_EQ(times[3][0], -2900);  // (O1 - O2) + t2 - t1
    } else {
      ASSERT_EQ(n, 2);
      EXPECT_TRUE(jc::bit(flags[0], 17));  // the end-2 pulse is earlier
      EXPECT_TRUE(jc::bit(flags[1], 16));
      EXPECT_EQ(jc::bits(flags[0], 18, 2), 3);
    }
  }
}

// The integral method: a rise that may not start a pulse (a steep fall just
// before it) takes up the pulse that ended a few samples back again.
TEST_F(JcFadcTest, IntegralMethodReopensThePreviousPulse) {
  JCDSTR.I(jcdstr::kIdstr) = 1;
  for (int gap : {4, 8}) {
    SCOPED_TRACE(gap);
    std::vector<int32_t> s(2048, 300);
    // Rise, fall, a steep fall, then a rise gap samples after the first
    // pulse's end, and a second rise.
    std::vector<int> v = {1500, 3000, 2000};
    for (int k = 0; k < gap - 2; ++k) v.push_back(k == gap - 3 ? 1000 : 1500);
    for (int x : {1500, 2500, 3500, 1500}) v.push_back(x);
    for (int e = 0; e < 2; ++e)
      for (size_t k = 0; k < v.size(); ++k) s[e * 1024 + 300 + k - 1] = v[k];
    int32_t rinf[6][50], istart[4][100], times[4][100], flags[100], irec[100];
    one_record(rinf);
    const int32_t toff[2] = {0, 0};
    int n = 0, ierr = -1;
    JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(n, gap <= 6 ? 1 : 2);
  }
}

// The difference method on one end: samples S(i) = s[i - 1], one record
// of the given start bin and length, repair on unless flagged.
struct Dos {
  std::vector<int32_t> s = std::vector<int32_t>(1024, 300);
  int32_t rinf[3][50] = {};
  int32_t out[6][100] = {};
  int n = 0, ierr = 0;
  Dos(int start = 0, int len = 1000, int rflags = 0) {
    rinf[0][0] = start, rinf[1][0] = len, rinf[2][0] = rflags;
  }
  void put(int at, const std::vector<int>& v) {
    for (size_t k = 0; k < v.size(); ++k) s[at + k - 1] = v[k];
  }
  void run() { JCDOS(s.data(), out, 1, rinf, n, ierr); }
};

// The time is the weighted centre of the differences from three before
// the steepest to the one after it, weights 7, 19, 12, 11, 9; the pulse
// flags count the differences used.
TEST_F(JcFadcTest, DifferenceMethodTimeAndItsWeights) {
  {
    Dos d;
    d.put(300, {1000, 1300, 1800, 3800, 4800, 4000, 3000});
    d.run();
    ASSERT_EQ(d.n, 1);
    EXPECT_EQ(d.out[0][0], 300);  // start
    EXPECT_EQ(d.out[4][0], 303);  // steepest
    EXPECT_EQ(d.out[5][0], 304);  // end
    const int64_t w = 700 * 7 + 300 * 19 + 500 * 12 + 2000 * 11 + 1000 * 9;
    const int64_t wx = 300 * 19 * 1 + 500 * 12 * 2 + 2000 * 11 * 3 + 1000 * 9 * 4;
    EXPECT_EQ(d.out[3][0], 1000 * wx / w + 1000 * 300);
    EXPECT_EQ(d.out[1][0], 16 * 5);
  }
  {
    // A rise above 600 starts a pulse even when the next sample is lower:
    // a one-sample pulse, accepted by its area.
    for (int rise : {650, 550}) {
      SCOPED_TRACE(rise);
      Dos d;
      d.put(300, {300 + rise, 300 + rise - 50, 300});
      d.run();
      EXPECT_EQ(d.n, rise > 600 ? 1 : 0);
      if (d.n == 1) {
        EXPECT_EQ(d.out[3][0], 300000);
      }
    }
  }
}

// Gaps (a code 0) and spikes in records without flag information.
TEST_F(JcFadcTest, DifferenceMethodRepairsGapsAndSpikes) {
  struct Case {
    const char* what;
    std::vector<int> v;  // from index 500 on
    std::vector<int> want;
  };
  // The walk goes on over what it repaired: the cases end falling or flat
  // so that no later step changes them again.
  const Case cases[] = {
      {"one missing sample", {500, 0, 700, 700}, {500, 600, 700, 700}},
      {"missing, then 10000", {1000, 0, 10000, 9000, 8000, 8000}, {1000, 5500, 10000, 9000, 8000, 8000}},
      {"missing, then above 10000", {1000, 0, 10050, 9000, 8000, 8000}, {1000, 18410, 10050, 9000, 8000, 8000}},
      {"two missing, then 6000", {1000, 0, 0, 6000, 5000, 4000, 4000}, {1000, 2125, 3250, 6000, 5000, 4000, 4000}},
      {"two missing, then above 6000",
       {1000, 0, 0, 6050, 5000, 4000, 4000},
       {1000, 18410, 18410, 6050, 5000, 4000, 4000}},
      {"a spike", {500, 500, 850, 500, 500}, {500, 500, 500, 500, 500}},
      {"a small spike", {500, 500, 750, 500, 500}, {500, 500, 750, 500, 500}},
      {"a double spike", {500, 400, 850, 150, 500, 500}, {500, 400, 433, 466, 500, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dos d;
    d.put(500, c.v);
    d.s[498] = 500;  // the sample before
    d.run();
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(d.s[500 + k - 1], c.want[k]) << k;
  }
  // With flag information nothing is repaired.
  Dos d(0, 1000, 1);
  d.put(500, {500, 0, 700});
  d.run();
  EXPECT_EQ(d.s[500], 0);
}

// A record takes part with more than five samples and a range ending
// before index 1023.
TEST_F(JcFadcTest, DifferenceMethodRecordLimits) {
  struct Case {
    int start, len, pulses;
  };
  for (const Case& c : {Case{100, 6, 1}, Case{100, 5, 0}, Case{1018, 6, 1}, Case{1019, 6, 0}}) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.len);
    Dos d(c.start, c.len);
    d.put(c.start + 3, {1300, 1200, 300});
    d.run();
    EXPECT_EQ(d.n, c.pulses);
  }
}

// Separation classes of hits one after the other, at the edges of the
// three limits.
TEST_F(JcFadcTest, SeparationClassesAtTheirLimits) {
  JCDSTR.I(jcdstr::kIdstr) = 0;
  std::vector<int32_t> s(2048, 300);
  for (int at : {300, 320})
    for (size_t k = 0; k < 4; ++k) s[at + k - 1] = std::vector<int>{1000, 3000, 2500, 300}[k];
  int32_t rinf[6][50], istart[4][100], times[4][100], flags[100], irec[100];
  one_record(rinf);
  const int32_t toff[2] = {0, 0};
  int n = 0, ierr = -1;
  JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
  ASSERT_EQ(n, 2);
  const int g = times[0][1] - times[0][0];
  struct Case {
    int w61, w62, w63, cls;
  };
  const Case cases[] = {{g, g - 2, g - 4, 0},     {g + 1, g, g - 2, 1}, {g + 2, g + 1, g, 2},
                        {g + 3, g + 2, g + 1, 3}};
  for (const Case& c : cases) {
    JCDSTR.I(jcdstr::kDoubleT1) = c.w61, JCDSTR.I(jcdstr::kDoubleT2) = c.w62, JCDSTR.I(jcdstr::kDoubleT3) = c.w63;
    JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
    EXPECT_EQ(jc::bits(flags[0], 18, 2), c.cls) << c.cls;
    EXPECT_EQ(jc::bits(flags[1], 18, 2), c.cls) << c.cls;
  }
}

TEST_F(JcFadcTest, MorePulsesThanTheListHoldsGiveNoHits) {
  JCDSTR.I(jcdstr::kIdstr) = 0;
  std::vector<int32_t> s(2048, 300);
  for (int p = 0; p < 101; ++p)
    for (int e = 0; e < 2; ++e) {
      const int i = 6 + 10 * p;
      const int v[4] = {2000, 5000, 3000, 1000};
      for (int k = 0; k < 4; ++k) s[e * 1024 + i + k - 1] = v[k];
    }
  int32_t rinf[6][50], istart[4][100], times[4][100], flags[100], irec[100];
  one_record(rinf);
  rinf[1][0] = rinf[4][0] = 1020;
  const int32_t toff[2] = {0, 0};
  int n = 0, ierr = 0;
  JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
  EXPECT_EQ(ierr, 1);
  JCDSTR.I(jcdstr::kIdstr) = 2;  // no such finder: refused, no hits
  JCRTIM(s.data(), 1, rinf, n, istart, times, flags, irec, toff, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed("pulse finder")) << out;
}

TEST_F(JcFadcTest, ChargesTailsAndZAgainstHandSums) {
  // A shape rising linearly to 100 after 20 samples, flat behind.
  shape_bank();
  std::vector<int32_t> s(2048, 0);
  for (int i = 1; i <= 60; ++i) s[i - 1] = s[1024 + i - 1] = 1000;
  int32_t rinf[6][50] = {};
  rinf[0][0] = 0, rinf[1][0] = 60;
  int32_t istart[4][100] = {}, times[4][100] = {}, flags[100] = {}, irec[100] = {};
  istart[0][0] = istart[1][0] = 5;
  istart[0][1] = istart[1][1] = 8;
  irec[0] = irec[1] = 1;
  int32_t q[4][100] = {}, amp[2][100] = {};
  JCDSTR.I(jcdstr::kRefSamples) = 20, JCDSTR.I(jcdstr::kIdstr + 5) = 0, JCDSTR.I(jcdstr::kTailLimit) = 80;
  JCRCHG(s.data(), 1, rinf, istart, 2, times, flags, irec, q, amp, 1000);
  // First hit: cut by the next one 3 samples later: L = 3, Q = 3000 K(20)/K(3).
  EXPECT_EQ(istart[2][0], 3);
  EXPECT_TRUE(jc::bit(flags[0], 6));
  EXPECT_EQ(jc::bits(flags[0], 7, 5), 3);
  EXPECT_EQ(q[2][0], 3000);
  EXPECT_EQ(q[0][0], 3000 * 10000 / 1500);
  // Second hit: 20 samples less the first hit's tail (K(23) - K(3)) Q1 / K(20).
  const int64_t tail = (10000 - 1500) * int64_t{q[0][0]} / 10000;
  EXPECT_EQ(q[2][1], 20000);
  EXPECT_EQ(q[0][1], (20000 - tail) * 10000 / 10000);
  int32_t z[100];
  JCZED(q, flags, z, 2400, 2);
  EXPECT_EQ(z[0], 0);
  // An end-1 charge of 49 is cleared and gives z at the end-1 side.
  std::vector<int32_t> t(2048, 0);
  for (int i = 1; i <= 60; ++i) t[i - 1] = 1000, t[1024 + i - 1] = 1000;
  for (int i = 5; i < 25; ++i) t[i - 1] = 0;
  t[4] = 49;
  int32_t st[4][100] = {}, f2[100] = {}, r2[100] = {1};
  st[0][0] = st[1][0] = 5;
  int32_t q2[4][100] = {}, a2[2][100] = {};
  JCRCHG(t.data(), 1, rinf, st, 1, times, f2, r2, q2, a2, 1000);
  EXPECT_EQ(q2[0][0], 0);
  EXPECT_TRUE(jc::bit(f2[0], 13));
  JCZED(q2, f2, z, 2400, 1);
  EXPECT_EQ(z[0], 2500);
}

// Charges against the shape K(k) = 500 k up to 20 samples: the tail of an
// earlier hit within word 27 - 1 samples, its amplitude at the first peak,
// end 2's gain, the cut by the record's end and the charge threshold.
TEST_F(JcFadcTest, ChargeTailsCutsAndThreshold) {
  shape_bank();
  JCDSTR.I(jcdstr::kRefSamples) = 20, JCDSTR.I(jcdstr::kIdstr + 5) = 0, JCDSTR.I(jcdstr::kTailLimit) = 10;
  int32_t rinf[6][50] = {};
  rinf[0][0] = 0, rinf[1][0] = 100;
  struct Out {
    int32_t istart[4][100] = {}, times[4][100] = {}, flags[100] = {}, irec[100] = {}, q[4][100] = {}, amp[2][100] = {};
  };
  // Two hits g samples apart, both ends flat at 1000, end 2 of gain 2.
  auto two = [&](int g, const std::vector<int32_t>& samples) {
    Out o;
    o.istart[0][0] = o.istart[1][0] = 5;
    o.istart[0][1] = o.istart[1][1] = 5 + g;
    o.irec[0] = o.irec[1] = 1;
    JCRCHG(samples.data(), 1, rinf, o.istart, 2, o.times, o.flags, o.irec, o.q, o.amp, 2000);
    return o;
  };
  std::vector<int32_t> flat(2048, 0);
  for (int i = 1; i <= 100; ++i) flat[i - 1] = flat[1024 + i - 1] = 1000;
  for (int g : {9, 10}) {
    SCOPED_TRACE(g);
    const Out o = two(g, flat);
    EXPECT_EQ(o.q[0][0], 1000 * g * 10000 / (500 * g));         // 20000, cut to g samples
    EXPECT_EQ(o.q[1][0], 2 * 1000 * g * 10000 / (500 * g));     // 40000 with the gain
    const int64_t tail1 = g < 10 ? (10000 - 500 * g) * int64_t{o.q[0][0]} / 10000 : 0;
    EXPECT_EQ(o.q[0][1], 20000 - tail1);
    // The tail's amplitude at the peak, 9 samples after the earlier start
    // (dK = 500); end 2's scaled back by the gain.
    EXPECT_EQ(o.amp[0][1], g < 10 ? 1000 - o.q[0][0] * 500 / 10000 : 1000);
    EXPECT_EQ(o.amp[1][1], g < 10 ? 1000 - o.q[1][0] * 500 / 10000 * 1000 / 2000 : 1000);
  }
  {
    // One sample apart: the peak is the first sample, no amplitude tail.
    const Out o = two(1, flat);
    EXPECT_EQ(o.amp[0][1], 1000);
  }
  {
    // Ten samples before the record's end: cut, and scaled to the full length.
    Out o;
    o.istart[0][0] = o.istart[1][0] = 90;
    o.irec[0] = 1;
    JCRCHG(flat.data(), 1, rinf, o.istart, 1, o.times, o.flags, o.irec, o.q, o.amp, 1000);
    EXPECT_EQ(o.istart[2][0], 10);
    EXPECT_TRUE(jc::bit(o.flags[0], 5));
    EXPECT_FALSE(jc::bit(o.flags[0], 6));
    EXPECT_EQ(jc::bits(o.flags[0], 7, 5), 10);
    EXPECT_EQ(o.q[0][0], 10000 * 10000 / 5000);
  }
  for (int sum : {50, 49}) {
    SCOPED_TRACE(sum);
    std::vector<int32_t> t = flat;
    for (int i = 5; i < 25; ++i) t[i - 1] = 0;
    t[4] = sum;
    Out o;
    o.istart[0][0] = o.istart[1][0] = 5;
    o.irec[0] = 1;
    JCRCHG(t.data(), 1, rinf, o.istart, 1, o.times, o.flags, o.irec, o.q, o.amp, 1000);
    EXPECT_EQ(o.q[0][0], sum >= 50 ? sum : 0);
    EXPECT_EQ(o.q[2][0], sum >= 50 ? sum : 0);
    EXPECT_EQ(jc::bit(o.flags[0], 13), sum < 50);
  }
}

// z from the charges, rounded half away from zero, and its limits.
TEST_F(JcFadcTest, ChargeDivisionZ) {
  struct Case {
    int q1, q2, flags, z;
    bool told;
  };
  const Case cases[] = {
      {100, 100, 0, 0, false},      {100, 101, 0, 12, false},          {101, 100, 0, -12, false},
      {0, 100, 0, 2500, false},     {100, 0, 0, -2500, false},         {100, 100, 4096, 2500, false},
      {100, 100, 2048, -2500, false}, {1, 500000, 0, (499999LL * 2400 + 250000) / 500001, false},
      {1, 500002, 0, 2500, true},   {500002, 1, 0, -2500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q1 << " " << c.q2 << " " << c.flags);
    int32_t q[4][100] = {}, flags[100] = {}, z[100] = {};
    q[0][0] = c.q1, q[1][0] = c.q2, flags[0] = c.flags;
    out.clear();
    JCZED(q, flags, z, 2400, 1);
    EXPECT_EQ(z[0], c.z);
    EXPECT_EQ(printed("bad charge values for digit  1 Qsum="), c.told) << out;
  }
}

TEST_F(JcFadcTest, WireRecordsBecomeHitListsAndDigits) {
  JCDSTR.I(jcdstr::kIdstr) = 0;
  const std::vector<int> pulse = {4, 20, 40, 50, 45, 35, 25, 15, 10, 6};
  std::vector<int32_t> words = record(12, 100, codes(40, 8, pulse), codes(40, 8, pulse));
  const std::vector<int32_t> second = record(30, 200, codes(30, 5, pulse), codes(30, 5, pulse));
  words.insert(words.end(), second.begin(), second.end());
  fadc_event(3, words, 2);
  set_event(5, 5000);
  int iflag = 0;
  JCLBLD(iflag);
  EXPECT_EQ(iflag, 4);
  int ierr = -1;
  JCFDIG(ierr);
  EXPECT_EQ(ierr, 0);
  const int ld = jc::link(jc::cjra(), 9), ls = jc::link(ld, 1), lh = jc::link(ls, 3);
  EXPECT_EQ(IQ(ld + 3), 1);
  EXPECT_EQ(IQ(ls + 3), 2);
  ASSERT_GT(lh, 0);
  // Hit count, then per wire: wire, n and five items of n words.
  EXPECT_EQ(IQ(lh + 1), 2);
  EXPECT_EQ(IQ(lh + 2), 12);
  EXPECT_EQ(IQ(lh + 3), 1);
  EXPECT_EQ(IQ(lh + 9), 30);
  EXPECT_EQ(jc::nd(lh), 1 + 2 * (2 + 5));
  const int32_t st = jc::status_word();
  EXPECT_EQ(jc::bits(st, 1, 5), 20);
  EXPECT_EQ(jc::bits(st, 6, 7), 80);
  EXPECT_TRUE(jc::bit(st, 13) && jc::bit(st, 15));
  EXPECT_EQ(jc::digits(3), 2);
  EXPECT_EQ(words_of_item(3, 3), (std::vector<int32_t>{12, 30}));
  EXPECT_EQ(IQ(jc::item(3, 1) + 30), 1);
  EXPECT_EQ(IQ(jc::item(3, 2) + 12), 1);
}

TEST_F(JcFadcTest, BadRecordChainsEndTheSectorWithTheirCode) {
  struct Case {
    int first_wire, second_wire, nrec;
    int code;
    const char* text;
  };
  const Case cases[] = {{12, 200, 3, 13, " JCFDIG error in this sector :   3  -  Error code :      13"},
                        {0, 20, 3, -999999, "  -  Error code : -999999"},
                        {12, 20, 5, -999998, "  -  Error code : -999998"}};
  const std::vector<int> pulse = {4, 20, 40, 50, 45, 35, 25, 15, 10, 6};
  for (const Case& c : cases) {
    SetUp();
    std::vector<int32_t> words = record(c.first_wire, 100, codes(20, 4, pulse), codes(20, 4, pulse));
    for (int w : {13, c.second_wire}) {
      const std::vector<int32_t> b = record(w, 200, codes(20, 4, pulse), codes(20, 4, pulse));
      words.insert(words.end(), b.begin(), b.end());
    }
    fadc_event(3, words, c.nrec);
    set_event(5, 5000);
    int iflag = 0, ierr = -1;
    JCLBLD(iflag);
    JCFDIG(ierr);
    EXPECT_TRUE(printed(c.text)) << c.code << "\n" << out;
    EXPECT_EQ(ierr, c.code < 0 ? 2 : 0) << c.code;
    if (c.code > 0) {
      EXPECT_EQ(jc::digits(3), 1);  // the hits before stay
    } else {
      EXPECT_TRUE(printed(" Error in CJRP for sector:   3")) << out;
    }
  }
}

TEST_F(JcFadcTest, DecodingLinearisesAndKeepsCodeZero) {
  const std::vector<int> c1 = {0, 1, 63, 7, 9}, c2 = {5, 0, 2, 3, 4};
  const std::vector<int32_t> r = record(7, 10, c1, c2, false);
  std::vector<int32_t> samp(2048, -1);
  int32_t rinf[6][50];
  int32_t ped[4] = {30, 50, 0, 0};
  JCPLIN(r.data(), static_cast<int>(r.size()), 1, samp.data(), rinf, JCLINT.at(1), JCLINT.at(65), ped);
  EXPECT_EQ(samp[10], 0);
  EXPECT_EQ(samp[11], JCLINT.I(2) - 30);
  EXPECT_EQ(samp[12], JCLINT.I(64) - 30);
  EXPECT_EQ(samp[14], JCLINT.I(10) - 30);  // the odd last sample
  EXPECT_EQ(samp[1024 + 10], JCLINT.I(6) - 50);
  EXPECT_EQ(samp[1024 + 11], 0);
  EXPECT_EQ(samp[15], 0);
  EXPECT_EQ(rinf[0][0], 10);
  EXPECT_EQ(rinf[1][0], 5);
  EXPECT_EQ(rinf[2][0], 0);
}

TEST_F(JcFadcTest, RecordItemsAndWireLimits) {
  JCDSTR.I(jcdstr::kIdstr) = 0;
  const std::vector<int> pulse = {4, 20, 40, 50, 45, 35, 25, 15, 10, 6};
  struct Case {
    const char* what;
    int sector;
    int ped, ends;
    int records;   // records of wire 12 (the pulse in the last one)
    int pulse_in;  // the record with the pulse
    bool clock;    // a wire-160 record follows
    int wire12_hits, words;
  };
  const Case cases[] = {
      {"pedestal and end items", 3, 1, 1, 1, 1, false, 1, 1 + 2 + 5 + 1 + 4},
      {"the 2nd record", 3, 0, 0, 2, 2, false, 1, 1 + 7},
      {"the 50th record", 3, 0, 0, 50, 50, false, 1, 1 + 7},
      {"a 51st record is not read", 3, 0, 0, 51, 51, false, 0, 1},
      {"wire 160 outside sector 1", 2, 0, 0, 1, 1, true, 1, 1 + 7},
  };
  for (const Case& c : cases) {
    SetUp();
    JCSTR.I(jcstr::kPedMode) = c.ped;
    JCDSTR.I(jcdstr::kKeepEnds) = c.ends;
    std::vector<int32_t> words;
    for (int r = 1; r <= c.records; ++r) {
      const std::vector<int> end = r == c.pulse_in ? codes(20, 4, pulse) : codes(20, 0, {});
      const std::vector<int32_t> one = record(12, 20 * (r - 1), end, end);
      words.insert(words.end(), one.begin(), one.end());
    }
    if (c.clock) {
      const std::vector<int32_t> one = record(160, 100, codes(20, 4, pulse), codes(20, 4, pulse));
      words.insert(words.end(), one.begin(), one.end());
    }
    fadc_event(c.sector, words, c.records + (c.clock ? 1 : 0));
    set_event(5, 5000);
    int iflag = 0, ierr = -1;
    JCLBLD(iflag);
    JCFDIG(ierr);
    EXPECT_EQ(ierr, 0) << c.what;
    // The hit list may go on in further banks of its chain.
    int hits = 0, used = 0;
    for (int lh = jc::link(jc::link(jc::link(jc::cjra(), 9), 1), c.sector); lh > 0; lh = LQ(lh))
      if (IQ(lh + 1) > 0) hits += IQ(lh + 1), used += jc::nd(lh);
    EXPECT_EQ(hits, c.wire12_hits) << c.what;
    if (hits > 0) {
      EXPECT_EQ(used, c.words) << c.what;
    }
    if (c.ends) {
      EXPECT_EQ(jc::digits(c.sector), 1);
    }
  }
}

TEST_F(JcFadcTest, ClockChannelOfSectorOneIsAnalysed) {
  // End 2 of channel 160: flat, then a steep ramp: one slow reference pulse.
  std::vector<int> flat(40, 4), ramp(40, 4);
  for (int i = 20; i < 40; ++i) ramp[i] = std::min(60, 4 + 8 * (i - 19));
  fadc_event(1, record(160, 100, flat, ramp), 1);
  set_event(5, 5000);
  int iflag = 0, ierr = -1;
  JCLBLD(iflag);
  JCFDIG(ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_GE(jc::digits(1), 1) << out;
  const int32_t f = IQ(jc::item(1, 7) + 1);
  EXPECT_TRUE(jc::bit(f, 17));
  EXPECT_EQ(jc::bits(f, 24, 4), 5);
  EXPECT_EQ(IQ(jc::item(1, 3) + 1), 160);
}

TEST_F(JcFadcTest, AShapeWithoutChargeGivesNoChargeNotACrash) {
  book_cdc();
  CALKCJ.I(369) = book_constants(RCLINK.I(lk::kRCO), 9, "CJCV", std::vector<int32_t>(80, 0));
  std::vector<int32_t> s(2048, 1000);
  int32_t rinf[6][50] = {};
  rinf[1][0] = 60;
  int32_t istart[4][100] = {}, times[4][100] = {}, flags[100] = {}, irec[100] = {1, 1};
  istart[0][0] = istart[1][0] = 5;
  istart[0][1] = istart[1][1] = 30;
  int32_t q[4][100] = {}, amp[2][100] = {};
  JCRCHG(s.data(), 1, rinf, istart, 2, times, flags, irec, q, amp, 1000);
  EXPECT_EQ(q[0][0], 0);
  EXPECT_EQ(q[1][1], 0);
  EXPECT_TRUE(jc::bit(flags[1], 12) && jc::bit(flags[1], 13));
}

}  // namespace
