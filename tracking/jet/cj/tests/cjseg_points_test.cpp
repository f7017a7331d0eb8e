// CJ parameters and drift-space points: the built-in chamber, the parameter
// bank limits, the near-wire limits, the sector constants, the points of a
// sector with their wire index and usability, one digit in the global frame
// and the resolution factors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using xtavo_test::book_words;

using cjt::CjSegTest;
using cjt::Digit;

// SetUp has already run CJFPAR without constants and then emptied the captured text, so the test
// calls it again to see the messages.
TEST_F(CjSegTest, WithoutConstantsBankTheBuiltInChamberIsLoaded) {
  RCLINK.I(58) = 0;
  CJFPAR();
  EXPECT_TRUE(printed(" Top link of CJ Tavo constants is not defined")) << out;
  EXPECT_TRUE(printed(" number   0 of parameters not correct : use default")) << out;
  EXPECT_TRUE(printed("CJ constant banks not available : define defaults")) << out;
  EXPECT_EQ(CJSECT.I(1), 24);
  EXPECT_EQ(CJSECT.I(2), 159);
  EXPECT_FLOAT_EQ(CJSECT.R(3), 18.5f * 0.0174533f);
  // Sector pairs: sin(phi + alpha), sin(phi) and the cosines.
  const struct {
    int s;
    float spa, sp, cpa, cp;
  } sectors[] = {{1, 0.4384f, 0.1305f, 0.8988f, 0.9914f}, {2, 0.6561f, 0.3827f, 0.7547f, 0.9239f},
                 {24, 0.1908f, -0.1305f, 0.9816f, 0.9914f}};
  // Sector s has phi = (2s - 1) * 7.5 degrees: sector 2 gives 22.5 and sin 0.3827, and with alpha
  // 18.5 it gives 41 and sin 0.6561. Sector 24 ends at 352.5, hence the negative sine. The sine
  // pairs start at word 18 and the cosine pairs at word 66. The expected values have four digits
  // because the chamber holds them rounded like that.
  for (const auto& c : sectors) {
    EXPECT_FLOAT_EQ(CJSECT.R(18 + 2 * (c.s - 1)), c.spa) << c.s;
    EXPECT_FLOAT_EQ(CJSECT.R(19 + 2 * (c.s - 1)), c.sp) << c.s;
    EXPECT_FLOAT_EQ(CJSECT.R(66 + 2 * (c.s - 1)), c.cpa) << c.s;
    EXPECT_FLOAT_EQ(CJSECT.R(67 + 2 * (c.s - 1)), c.cp) << c.s;
  }
  EXPECT_FLOAT_EQ(CJSECT.R(118), 1.36f * 0.9483f / 2.0f);
  EXPECT_FLOAT_EQ(CJSECT.R(121), 0.8f * 0.9483f / 2.0f);
  // SetUp ended with CJFCON for sector 3, so 0 here shows that CJFPAR also drops the record of the
  // loaded sector.
  EXPECT_EQ(CJCONS.I(1), 0);
  EXPECT_EQ(CJCONS.I(3), 159);
  EXPECT_FLOAT_EQ(CJCONS.R(8), 0.006f * 5.0f / 9.0f + 0.009f);
}

TEST_F(CjSegTest, ParameterBankCountsAndCardFactors) {
  book_cdc();
  // The bank is hung below CDC, which outlives the event, so it is registered for dropping in
  // TearDown.
  RCLINK.I(58) = keep_until_end(book_constants(RCLINK.I(lk::kCDC), 2, "CJCO", std::vector<int32_t>(4, 0), 5));
  struct Case {
    int n;
    bool cut, defaults;
  };
  // 210 parameters overrun the 200 that are accepted: the list is cut with a message but still
  // used. 136 is taken without complaint, and 0 falls back to the built-in set.
  for (const Case c : {Case{210, true, false}, Case{136, false, false}, Case{0, false, true}}) {
    // Words: K = 2, N, then the parameters (the built-in set, alpha 20 degrees).
    float p[200];
    int nn = 0;
    CJDEFP(p, 200, nn);
    // Alpha is moved from the built-in 18.5 to 20 degrees, so that word 3 of CJSECT tells which
    // set was loaded: 0.3491 for the bank, 0.3229 for the defaults.
    p[12] = 20.0f;
    std::vector<int32_t> w = {2, c.n};
    for (int i = 0; i < c.n; ++i) w.push_back(fortran::as_int(i < 200 ? p[i] : 1.0f));
    // CJCO found again from the link area: a booking may move the banks.
    int32_t old = jc::link(RCLINK.I(58), 2);
    // From the second pass on, the CJPD of the pass before still hangs at link 2 and has to go
    // before the next one is booked there.
    if (old > 0) MZDROP(ixstor(), old, " ");
    book_constants(RCLINK.I(58), 2, "CJPD", w);
    out.clear();
    CJFPAR();
    EXPECT_EQ(printed("size of output parameter array insufficient"), c.cut) << c.n;
    EXPECT_EQ(printed("define defaults"), c.defaults) << c.n;
    EXPECT_FLOAT_EQ(CJSECT.R(3), (c.defaults ? 18.5f : 20.0f) * 0.0174533f) << c.n;
  }
  // CJWBRADS 1 1 1.2 1: only the third limit changes.
  float before[4];
  // The last pass had N = 0, so the limits saved here are those of the built-in set.
  for (int k = 0; k < 4; ++k) before[k] = CJSECT.R(118 + k);
  CJSPEC.R(cjplop::kWbrads + 2) = 1.2f;
  CJFPAR();
  EXPECT_FLOAT_EQ(CJSECT.R(118), before[0]);
  EXPECT_FLOAT_EQ(CJSECT.R(119), before[1]);
  EXPECT_FLOAT_EQ(CJSECT.R(120), 1.2f * CJSECT.R(12));
  EXPECT_FLOAT_EQ(CJSECT.R(121), before[3]);
}

TEST_F(CjSegTest, ZeroLorentzAngleKeepsTheNearWireLimits) {
  RCLINK.I(58) = 0;
  // Marker values 0.25, 0.5, 0.75 and 1.0 are put in the four limits beforehand; finding them
  // again after CJFPAR proves that it did not write them.
  for (int k = 118; k <= 121; ++k) CJSECT.R(k) = 0.25f * static_cast<float>(k - 117);
  // The built-in set with alpha 0 through a parameter bank.
  book_cdc();
  const int co = keep_until_end(book_constants(RCLINK.I(lk::kCDC), 2, "CJCO", std::vector<int32_t>(4, 0), 5));
  RCLINK.I(58) = co;
  float p[200];
  int nn = 0;
  CJDEFP(p, 200, nn);
  p[12] = 0.0f;
  std::vector<int32_t> w = {2, 136};
  for (int i = 0; i < 136; ++i) w.push_back(fortran::as_int(p[i]));
  book_constants(co, 2, "CJPD", w);
  CJFPAR();
  // With alpha 0 the four words before the limits come out as 1, while the limits themselves keep
  // the markers.
  for (int k = 114; k <= 117; ++k) EXPECT_FLOAT_EQ(CJSECT.R(k), 1.0f) << k;
  for (int k = 118; k <= 121; ++k) EXPECT_FLOAT_EQ(CJSECT.R(k), 0.25f * static_cast<float>(k - 117)) << k;
}

TEST_F(CjSegTest, SimulationVersionSetsTheNearWireLimits) {
  RCLINK.I(58) = 0;
  const int ex = book_words("EX", rev(), 1, std::vector<int32_t>(10, 0), 3);
  RCLINK.I(lk::kEX) = ex;
  const int mc = book_words("MC", ex, 2, std::vector<int32_t>(10, 0));
  const float v = 5.3E6f * 1.0E-9f;
  // The two versions lie on either side of the switch: up to 123 the first limit is a factor times
  // word 12, from 124 the limits are a velocity times four fixed times, for example 0.0053 *
  // 131.21 = 0.695.
  for (int version : {123, 124}) {
    IQ(mc + 7) = version;
    CJFPAR();
    if (version == 123) {
      EXPECT_FLOAT_EQ(CJSECT.R(118), 1.36f * CJSECT.R(12));
    } else {
      const float f[4] = {131.21f, 106.8f, 101.75f, 116.35f};
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(CJSECT.R(118 + k), v * f[k]) << k;
    }
  }
}

TEST_F(CjSegTest, SectorWithoutCalibrationKeepsThePreviousDriftConstantsAndWarnsOnce) {
  // A calibration chain for sector 2 only.
  book_cdc();
  cj::reset_fsca();
  const int dac = keep_until_end(book_constants(RCLINK.I(lk::kRCO), 3, "DAC", {0}, 5));
  RCLINK.I(lk::kDAC) = dac;
  const int ct = book_constants(dac, 2, "CJCT", {0}, 2);
  const int sr = book_constants(ct, 1, "CJSR", {0}, 1);
  // CJSW has one link for each of the 24 sectors. Only link 2 gets a bank, so CJFCON finds nothing
  // for the others.
  const int sw = book_constants(sr, 1, "CJSW", {0}, 24);
  const int sc = book_constants(sw, 2, "CJSC", {0}, 10);
  std::vector<int32_t> q(100, 0);
  q[41] = fortran::as_int(0.0061f);  // word 42: + side velocity
  q[42] = fortran::as_int(0.0059f);
  q[43] = fortran::as_int(0.30f);  // word 44: alpha of the + side
  q[44] = fortran::as_int(0.34f);
  book_constants(sc, 10, "CJDD", q);
  int found = -1;
  CJFCON(2, found);
  EXPECT_EQ(found, 1);
  // Alpha is the mean of the two sides, (0.30 + 0.34) / 2 = 0.32, whereas word 123 takes the +
  // side velocity alone.
  EXPECT_FLOAT_EQ(CJSECT.R(3), 0.32f);
  EXPECT_FLOAT_EQ(CJSECT.R(123), 0.0061f);
  EXPECT_EQ(CJCONS.I(1), 2);
  // Wire 10 sits at radius 24.5 + 10 = 34.5, and its stored value is that radius times cos(alpha),
  // the same product that digits() uses for x0.
  EXPECT_FLOAT_EQ(CJCONS.R(171 + 10), std::cos(0.32f) * (24.5f + 10.0f));
  out.clear();
  // Neither sector has a bank: the velocity of sector 2 stays in force, yet the current sector
  // number moves on. Two such sectors are needed to show that the warning is not repeated.
  for (int s : {5, 6}) {
    CJFCON(s, found);
    EXPECT_EQ(found, 0);
    EXPECT_FLOAT_EQ(CJSECT.R(123), 0.0061f);
    EXPECT_EQ(CJCONS.I(1), s);
  }
  const size_t first = out.find("CJ calibration data banks absent");
  EXPECT_EQ(first == std::string::npos, false) << out;
  // The search resumes one character after the first hit, so a second copy of the message would be
  // found.
  EXPECT_EQ(out.find("CJ calibration data banks absent", first + 1), std::string::npos) << out;
}

TEST_F(CjSegTest, WireIndexAndUnusablePoints) {
  book_tree();
  CJCONS.I(jccard::kMask) = 4;                                // CJMASK: flag bit 3
  CJCONS.R(369 + 12 + 160 * kSector) = -1.0f;     // wire 12 killed
  // Flags are matched to the digits after book_sector has sorted them, so the digits are listed in
  // wire and time order here. The 4 then falls on wire 14.
  book_sector(kSector,
              {{0, 500, 0}, {7, 800, 0}, {7, 2000, 0}, {10, 900, 0}, {12, 700, 0}, {14, 600, 0}, {160, 500, 0}},
              {0, 0, 0, 0, 0, 4, 0});
  points(kSector);
  auto SA = [](int w) { return cjs::pi(cjs::kSA, w); };
  auto PC = [](int w) { return cjs::pi(cjs::kPC, w); };
  EXPECT_EQ(SA(7), 2);
  EXPECT_EQ(PC(7), 2);
  // Wires 8 and 9 are empty, and their start index points to the next point present, number 4 on
  // wire 10. Wire 15 has no later point on a valid wire, as 160 is out of range, and its start
  // falls back to 1 with a count of 0.
  for (int w : {8, 9, 10}) EXPECT_EQ(SA(w), 4) << w;
  EXPECT_EQ(PC(8), 0);
  EXPECT_EQ(PC(9), 0);
  EXPECT_EQ(PC(10), 1);
  EXPECT_EQ(SA(15), 1);
  EXPECT_EQ(PC(15), 0);
  // Points 1 and 7 have wire numbers out of range, point 5 is on the killed wire and point 6
  // carries the masked flag.
  const float us[7] = {-1, 0, 0, 0, -1, -1, -1};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(cjs::pr(cjs::kUS, i), us[i - 1]) << "point " << i;
  // The killed wire's point is computed all the same.
  EXPECT_NE(cjs::pr(cjs::kYL, 5), 0.0f);
  // Unusable points are counted too: word 2s of CJPM holds the sector's 7 points, and word 49 also
  // reads 7 with this single sector booked.
  EXPECT_EQ(IQ(CJLBKS.I(24) + 2 * kSector), 7);
  EXPECT_EQ(IQ(CJLBKS.I(24) + 49), 7);
}

TEST_F(CjSegTest, NearWireCorrectionOfRealDataAtDriftTimeZero) {
  book_tree();
  // An experiment number below 1000 counts as real data, which turns the correction on; the
  // fixture's 1500 would leave it off. It must be set before points() builds the points.
  set_event(5);
  CRO.I(cro::kExperiment) = 5;
  book_sector(kSector, {{20, 0, 0}, {21, 0, 0}});
  points(kSector);
  const float v = CJSECT.R(123);
  for (int i = 1; i <= 2; ++i) {
    // The left and right solutions lie symmetrically about the wire, so half their sum gives the
    // wire's position and the offset from it is the corrected distance. The uncorrected distance
    // in kDR stays 0.
    const float mid = (cjs::pr(cjs::kYL, i) + cjs::pr(cjs::kYR, i)) / 2.0f;
    EXPECT_NEAR(cjs::pr(cjs::kYL, i) - mid, 14.16f * v, 1e-6f);
    EXPECT_NEAR(cjs::pr(cjs::kDI, i), 14.16f * v, 1e-6f);
    EXPECT_EQ(cjs::pr(cjs::kDR, i), 0.0f);
  }
}

TEST_F(CjSegTest, DigitInTheGlobalFrame) {
  book_tree();
  // Times are in hundredths, so 40000 means 400 units of drift, and z is in tenths, so 100 becomes
  // 10.0. Wire 170 is there to provoke the range error.
  book_sector(kSector, {{30, 40000, 100}, {170, 100, 0}});
  float a[3] = {}, b[3] = {};
  int ierr = -1;
  CJCHIT(kSector, 1, a, b, ierr);
  EXPECT_EQ(ierr, 0);
  // The two solutions lie 2 D apart, across the wire plane of the sector.
  const float d = CJSECT.R(123) * 400.0f;
  EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), 2.0f * d, 5e-4f);  // 4-digit sines
  EXPECT_FLOAT_EQ(a[2], 10.0f);
  const float phi = (2 * kSector - 1) * 7.5f * 0.0174533f;
  const float mx = (a[0] + b[0]) / 2.0f, my = (a[1] + b[1]) / 2.0f;
  // The midpoint of the two solutions is on the wire, near the sector's middle at 5 * 7.5 = 37.5
  // degrees. The tolerance leaves room for the wire's small offset from that line.
  EXPECT_NEAR(std::atan2(my, mx), phi, 0.01f);
  out.clear();
  CJCHIT(kSector, 2, a, b, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(printed("Wire number out of range")) << out;
  CJCHIT(9, 1, a, b, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("Cannot access DIGITS banks")) << out;
}

TEST(CjSegFactors, ResolutionFactors) {
  const struct {
    float d, f, used;
  } drift[] = {{0.0f, 5.423f, 0.001f}, {1.0f, 1.094f, 1.0f}, {-3.0f, 1.034f, 3.0f}};
  for (const auto& c : drift) {
    // CJRFIF changes its argument: it takes the absolute value and raises 0 to 0.001. The table is
    // const, so a copy is passed and then checked.
    float d = c.d;
    EXPECT_NEAR(CJRFIF(d), c.f, 0.001f) << c.d;
    EXPECT_FLOAT_EQ(d, c.used);
  }
  // The pairs around +-0.25 catch the change of formula: the factor drops from 1.471 to 1.200 on
  // the negative side, and moves by 0.0026 on the positive side, just above the tolerance of
  // 0.002. The last entry is the first turned by pi and has to give the same factor.
  const struct {
    float psi, f;
  } angle[] = {{0.349f, 1.0f}, {0.0f, 1.082f}, {0.25f, 1.0036f}, {0.2501f, 1.0062f},
               {-0.25f, 1.471f}, {-0.2501f, 1.200f}, {0.349f + fortran::pi<float>, 1.0f}};
  for (const auto& c : angle) {
    float p = c.psi;
    EXPECT_NEAR(CJLOPH(p), c.f, 0.002f) << c.psi;
    EXPECT_GT(p, -fortran::pi<float> / 2.0f);
    EXPECT_LE(p, fortran::pi<float> / 2.0f);
  }
}

// The local angle's fold by pi gives std::fmod's bits on every float of its
// quick range [3 pi, 5 pi) and a few beyond either end.
// The near-wire correction: real data only, below 67 ns of drift, with the
// time taken at -25 ns at least.
TEST(CjSegFactors, NearWireCorrectionLimits) {
  // The experiment number is shared by all tests and no fixture resets it here, so it is put back
  // at the end.
  const int saved = CRO.I(cro::kExperiment);
  const float v = 0.005f;
  // CJNRAN takes a distance, so the time is multiplied by v on the way in.
  const auto delta = [v](float t) {
    float d = 0;
    CJNRAN(t * v, v, d);
    return d;
  };
  const auto curve = [v](float u) { return v * (14.16f - 0.3819f * u - 0.001093f * u * u + 0.000057f * u * u * u); };
  CRO.I(cro::kExperiment) = 999;
  EXPECT_NEAR(delta(10.0f), curve(10.0f), 1e-6f);
  EXPECT_NEAR(delta(66.9f), curve(66.9f), 1e-6f);
  // The correction ends in a step: at 66.9 the curve still gives about 0.786 * v, at 67 the result
  // is exactly 0.
  EXPECT_EQ(delta(67.0f), 0.0f);
  EXPECT_NEAR(delta(-24.0f), curve(-24.0f), 1e-6f);
  EXPECT_NEAR(delta(-40.0f), curve(-25.0f), 1e-6f);
  CRO.I(cro::kExperiment) = 1000;
  EXPECT_EQ(delta(10.0f), 0.0f);
  CRO.I(cro::kExperiment) = saved;
}

TEST(CjSegFactors, FoldByPiIsTheLibrarysRemainder) {
  constexpr float pi = fortran::pi<float>, inf = std::numeric_limits<float>::infinity();
  float x = 3.0f * pi;
  // Starting eight floats below 3 pi and ending two above 5 pi puts both edges of the quick range
  // inside the scan.
  for (int k = 0; k < 8; ++k) x = std::nextafter(x, -inf);
  const float end = std::nextafter(std::nextafter(5.0f * pi, inf), inf);
  int64_t n = 0;
  for (; x <= end; x = std::nextafter(x, inf), ++n) {
    const float want = std::fmod(x, pi), got = cjs::fmod_pi(x);
    // Comparing bits also tells -0 from +0. ASSERT stops at the first mismatch, which spares
    // millions of failure lines.
    ASSERT_EQ(std::bit_cast<uint32_t>(want), std::bit_cast<uint32_t>(got)) << x;
  }
  // Floats between 8 and 16 are 2^-20 apart, so a span of 2 pi holds about 6.59 million. The count
  // proves that the loop really covered it.
  EXPECT_GT(n, 6000000);
  for (const float o : {0.0f, -0.0f, 1.0f, -20.0f, 100.0f, inf, std::numeric_limits<float>::quiet_NaN()}) {
    const float want = std::fmod(o, pi), got = cjs::fmod_pi(o);
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(std::bit_cast<uint32_t>(want), std::bit_cast<uint32_t>(got)) << o;
  }
}

// The written-in minimum gives the library's fmin to the bit: signed zeros
// both ways round, equal and neighbouring numbers, infinities, NaNs of
// either side (a NaN of both: a NaN), and random floats of all sizes.
TEST(CjSegFactors, MinimumIsTheLibrarys) {
  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f), 1e-45f, -1e-45f, 3e38f, inf, -inf,
                          nan, -nan, 0.25f, 7.5f};
  // The fixed seed repeats the same numbers on each run. Raw 32-bit patterns spread over all
  // exponents, which a uniform range of values would not do.
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t b = static_cast<uint32_t>(rng());
    const float f = std::bit_cast<float>(b);
    if (!std::isnan(f)) v.push_back(f);
  }
  // Reading a through a volatile forces std::fmin to work on a run-time value instead of being
  // folded as a constant.
  volatile float sink = 0;
  // Every a meets the first 22 entries, which include all 14 special values, and after those each
  // 37th entry, to keep the number of pairs down.
  for (const float a : v)
    for (size_t j = 0; j < v.size(); j += (v.size() > 100 && j > 20 ? 37 : 1)) {
      const float b = v[j];
      sink = a;
      const float want = std::fmin(sink, b), got = cjs::fmin(a, b);
      if (std::isnan(a) && std::isnan(b)) ASSERT_TRUE(std::isnan(got));  // which of the two is the compiler's
      else ASSERT_EQ(std::bit_cast<uint32_t>(want), std::bit_cast<uint32_t>(got)) << a << " " << b;
    }
}

}  // namespace
