/*
 * These tests check the statistical functions and the random-number generators against closed
 * forms, std::erfc and fixed reference sequences. The generators keep their state between calls,
 * so each generator test seeds first, and the order of draws decides which value a later line
 * expects. Printout objects collect printed messages, which lets a test look for the code or
 * routine name reported for bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "fortran/units.hpp"
#include "testing/print.hpp"

namespace {

using xtavo_test::Printout;

// Upper chi-square tail for even n: exp(-u) sum_{i<n/2} u^i / i!, in log space.
double q_even(double x, int n) {
  // Needs x > 0, since log(0) times i = 0 would give NaN. For x = 7.5 and n = 4, u is 3.75 and the
  // sum is exp(-3.75) * (1 + 3.75). Working with logarithms keeps u^i from overflowing at n = 400.
  double u = x / 2, s = 0;
  for (int i = 0; i < n / 2; ++i) s += std::exp(i * std::log(u) - u - std::lgamma(i + 1.0));
  return s;
}

TEST(Prob, ClosedFormsAndCutoffs) {
  struct Case { float x; int n; double ref; double tol; } cases[] = {
      {3, 1, std::erfc(std::sqrt(1.5)), 1e-6},
      {3, 2, std::exp(-1.5), 1e-6},
      {3, 3, std::erfc(std::sqrt(1.5)) + std::sqrt(6 / fortran::pi<double>) * std::exp(-1.5), 1e-6},
      {7.5f, 4, std::exp(-3.75) * (1 + 3.75), 1e-6},
      {12, 5, std::erfc(std::sqrt(6.0)) + std::sqrt(24 / fortran::pi<double>) * std::exp(-6.0) * (1 + 12.0 / 3), 1e-6},
      {250, 300, q_even(250, 300), 1e-5},
      {0, 5, 1, 0},
      {1, 40, 1, 0},            // N div 20 = 2 > X: shortcut
      {1, 39, 1, 0},            // 39 div 20 = 1, not > 1: computed, still ~1
      {2000, 2, 0, 0},          // X/2 beyond the exponent range
      {1200, 10, 0, 0},         // X/N > 100
      {500, 1, 0, 0},           // sqrt(X/2) >= 24
  };
  // The extra 1e-7 leaves a little room for single precision even in rows whose tolerance is 0.
  for (auto& c : cases) EXPECT_NEAR(PROB(c.x, c.n), c.ref, c.tol + 1e-7) << c.x << " " << c.n;
  // Beyond 300 degrees of freedom: Wilson-Hilferty, a few 1e-3 from the exact tail.
  for (float x : {360.f, 400.f, 450.f}) EXPECT_NEAR(PROB(x, 400), q_even(x, 400), 3e-3) << x;
  EXPECT_EQ(PROB(5000, 400), 0);
  EXPECT_EQ(PROB(50, 400), 1);
  // Tiny results are returned as zero.
  EXPECT_EQ(PROB(160, 2), 0);  // e^-80 < 1e-30
  // exp(-65) is about 6e-29, still above the 1e-30 cutoff, so it must not be flushed to zero.
  EXPECT_GT(PROB(130, 2), 0);
}

TEST(Prob, BadArgumentsAndNaN) {
  Printout cap;
  // The counter keeps running across tests, so only its increase of two is checked.
  int before = mathlib::error_count();
  EXPECT_EQ(PROB(1, 0), 0);
  EXPECT_EQ(PROB(-1, 3), 0);
  EXPECT_EQ(mathlib::error_count(), before + 2);
  EXPECT_NE(cap.out.find("G100.1"), std::string::npos);
  EXPECT_NE(cap.out.find("G100.2"), std::string::npos);
  float p = PROB(NAN, 3);
  EXPECT_FALSE(std::isnan(p));
}

TEST(Freq, AgainstErfc) {
  for (float x : {-9.f, -5.f, -4.f, -2.5f, -1.f, -0.7f, -0.3f, 0.f, 0.2f, 0.7f, 1.f, 3.f, 5.6f, 8.f}) {
    // erfc(-x / sqrt 2) / 2 keeps its relative precision far in the left tail, where 1 + erf would
    // cancel.
    double ref = 0.5 * std::erfc(-x / std::sqrt(2.0));
    EXPECT_NEAR(FREQ(x), ref, 1e-6 + 2e-6 * ref) << x;  // the rational approximation's accuracy
  }
  EXPECT_EQ(FREQ(0), 0.5f);
}

TEST(Gausin, InvertsFreqAndRejectsOutOfRange) {
  for (float p : {1e-6f, 0.001f, 0.025f, 0.1587f, 0.3f, 0.5f, 0.7f, 0.975f, 0.999f}) {
    float x = GAUSIN(p);
    // The tolerance is 2e-6 up to p = 0.01 and then grows with p, reaching 1e-4 at p = 0.5.
    EXPECT_NEAR(FREQ(x), p, 2e-6 * std::max(1.f, p / 0.01f)) << p;
  }
  EXPECT_NEAR(GAUSIN(0.975f), 1.959964f, 2e-5);
  EXPECT_NEAR(GAUSIN(0.025f), -1.959964f, 2e-5);
  Printout cap;
  EXPECT_EQ(GAUSIN(0), 0);
  EXPECT_EQ(GAUSIN(1), 0);
  EXPECT_EQ(GAUSIN(NAN), 0);
  EXPECT_NE(cap.out.find("G105.1"), std::string::npos);
}

// Scaling by 2^24 turns each float into a whole number, so sequences are compared exactly instead
// of within a tolerance.
std::vector<long> draw24(int n) {
  std::vector<float> v(n);
  RANMAR(v.data(), n);
  std::vector<long> out;
  for (float f : v) out.push_back(std::lround(f * 16777216.0));
  return out;
}

TEST(Ranmar, PublishedSequenceFromTheDefaultSeed) {
  RMARIN(54217137, 0, 0);
  EXPECT_EQ(draw24(5), (std::vector<long>{1952718, 16187443, 14813785, 7054599, 8319089}));
  RMARIN(54217137, 0, 0);
  // Discards 20000 numbers, so the next six are numbers 20001 to 20006 and NTOT ends at 20006.
  draw24(20000);
  EXPECT_EQ(draw24(6),
            (std::vector<long>{6533892, 14220222, 7275067, 6172232, 8354498, 10633180}));
  int ijkl, ntot, ntot2;
  RMARUT(ijkl, ntot, ntot2);
  EXPECT_EQ(ijkl, 54217137);
  EXPECT_EQ(ntot, 20006);
  EXPECT_EQ(ntot2, 0);
  // Restarting with a skip continues the same sequence; counters restart.
  RMARIN(54217137, 20000, 0);
  EXPECT_EQ(draw24(1)[0], 6533892);
  RMARUT(ijkl, ntot, ntot2);
  EXPECT_EQ(ntot, 1);
}

TEST(Ranmar, ValuesInOpenIntervalAndSeedsDiffer) {
  RMARIN(1, 0, 0);
  std::vector<float> v(100000);
  RANMAR(v.data(), v.size());
  double sum = 0;
  for (float f : v) {
    ASSERT_GT(f, 0);
    ASSERT_LT(f, 1);
    sum += f;
  }
  // The mean of 100000 uniform values has a standard error near 0.0009, so 0.005 is a wide margin.
  EXPECT_NEAR(sum / v.size(), 0.5, 0.005);
  RMARIN(2, 0, 0);
  float w[3];
  RANMAR(w, 3);
  EXPECT_NE(w[0], v[0]);
  Printout cap;
  RMARIN(900000001, 0, 0);
  EXPECT_NE(cap.out.find("RMARIN"), std::string::npos);
}

TEST(Rmmaq, SaveRestoreAndSeedTriple) {
  int32_t triple[3] = {54217137, 0, 0};
  RMMAQ(triple, 1, "S");
  float a[5];
  RMMAR(a, 5, 1);
  EXPECT_EQ(std::lround(a[0] * 16777216.0), 1952718);
  EXPECT_EQ(std::lround(a[4] * 16777216.0), 8319089);
  // Save the full state, draw, restore, draw again.
  int32_t state[103];
  RMMAQ(state, 1, "RV");
  EXPECT_EQ(state[1], 5);  // NTOT
  float b[50], c[50];
  RMMAR(b, 50, 1);
  RMMAQ(state, 1, "SV");
  RMMAR(c, 50, 1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(b[i], c[i]);
  // Seed with a skip keeps the counters given.
  int32_t skip[3] = {54217137, 3, 0};
  RMMAQ(skip, 1, "S");
  RMMAR(c, 2, 1);
  // Three numbers skipped means the next one is the fourth, a[3]; two draws on top of the given
  // count of 3 make the 5 read back below.
  EXPECT_EQ(c[0], a[3]);
  int32_t out[3];
  RMMAQ(out, 0, "R");
  EXPECT_EQ(out[0], 54217137);
  EXPECT_EQ(out[1], 5);
  // Blank option: back to the default seed.
  RMMAQ(out, 1, " ");
  RMMAR(c, 1, 1);
  EXPECT_EQ(c[0], a[0]);
  // A sequence that does not exist is refused.
  Printout cap;
  RMMAR(c, 1, 7);
  EXPECT_NE(cap.out.find("RMMAR"), std::string::npos);
}

TEST(Rndm, CongruentialSequenceAndNormals) {
  RDMIN(12345);
  const float ref[5] = {0.19852459f, 0.89785761f, 0.12754786f, 0.60490525f, 0.20172650f};
  for (float r : ref) EXPECT_FLOAT_EQ(RNDM(), r);
  int32_t seed;
  RDMOUT(seed);
  EXPECT_EQ(seed, 866408821);
  RDMIN(12345);
  float a, b;
  RANNOR(a, b);
  EXPECT_NEAR(a, -1.076469, 2e-5);
  EXPECT_NEAR(b, 1.440451, 2e-5);
  RDMIN(12345);
  // 12345 * 69069 is 852656805, and shifting out the lowest bit gives 426328402. Divided by 2^31
  // that is 0.198525, the first RNDM value above.
  EXPECT_EQ(IRNDM(), static_cast<int32_t>((12345u * 69069u) >> 1));
  // Normal deviates from RANMAR: mean 0, variance 1.
  RMARIN(54217137, 0, 0);
  std::vector<float> g(200000);
  RNORML(g.data(), g.size());
  double s = 0, s2 = 0;
  for (float x : g) {
    s += x;
    s2 += x * x;
  }
  // With 200000 values the standard errors are about 0.002 for the mean and 0.003 for the
  // variance.
  EXPECT_NEAR(s / g.size(), 0, 0.01);
  EXPECT_NEAR(s2 / g.size(), 1, 0.01);
}

}  // namespace
