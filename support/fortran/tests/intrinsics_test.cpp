// NINT's rounding, its answer for values that are no number or beyond the
// integer range, and pi in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"

namespace {

// NINT as the maths library rounds: the value NINT must give for every input.
int32_t nint_by_round(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

TEST(Intrinsics, NintRoundsHalvesAwayFromZeroAndClampsTheRest) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    int32_t want;
  } cases[] = {
      {0.0, 0},           {-0.0, 0},          {0.5, 1},           {-0.5, -1},        {1.5, 2},
      {2.5, 3},           {-2.5, -3},         {0.49999999999999994, 0},              {-1.4999, -1},
      {double(0.49999997f), 0},               {double(2.4999998f), 2},               {1e9 + 0.5, 1000000001},
      {2147483646.6, 2147483647},             {2147483647.4, 2147483647},            {2147483647.5, INT32_MAX},
      {3e9, INT32_MAX},   {1e300, INT32_MAX}, {kInf, INT32_MAX},  {-2147483648.4, INT32_MIN},
      {-2147483648.5, INT32_MIN},             {-3e9, INT32_MIN},  {-kInf, INT32_MIN},
      {std::nan(""), 0},  {-std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fortran::nint(c.x), c.want) << c.x;
  // A REAL argument rounds as its exact value.
  EXPECT_EQ(fortran::nint(-7.5f), -8);
  EXPECT_EQ(fortran::nint(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(fortran::nint(3.0e38f), INT32_MAX);
}

TEST(Intrinsics, NintAgreesWithLibraryRoundingOnEveryFloatAndOnDoublesNearHalves) {
  // Every float from 2^-2 to 2^23 of both signs (every half of a REAL lies
  // there), then every float beyond in steps, and the tiny and special ones.
  int bad = 0;
  const uint32_t lo = std::bit_cast<uint32_t>(0.25f), hi = std::bit_cast<uint32_t>(8388608.0f);
  for (uint32_t sign : {0u, 0x80000000u})
    for (uint32_t b = lo; b <= hi; ++b) {
      const float x = std::bit_cast<float>(b | sign);
      bad += fortran::nint(x) != nint_by_round(x);
    }
  for (uint32_t b = 0; b < 0xFFFFFFFFu - 999; b += 997) {
    const float x = std::bit_cast<float>(b);
    bad += fortran::nint(x) != nint_by_round(x);
  }
  EXPECT_EQ(bad, 0);
  // Doubles: the neighbours of each half and whole number up to the limits
  // of the integer range, and random values of every size.
  std::vector<double> xs;
  for (double k : {0.0, 1.0, 2.0, 3.0, 1e6, 4503599627370495.0, 4503599627370496.0, 2147483645.0, 2147483646.0,
                   2147483647.0, 2147483648.0})
    for (double c : {k, k + 0.5})
      for (double s : {1.0, -1.0}) {
        double x = s * c;
        for (int i = 0; i < 3; ++i) x = std::nextafter(x, -s * 1e300);
        for (int i = 0; i < 7; ++i, x = std::nextafter(x, s * 1e300)) xs.push_back(x);
      }
  std::mt19937_64 rng(115);
  for (int i = 0; i < 200000; ++i) {
    double x = std::bit_cast<double>(rng());
    xs.push_back(x);
    xs.push_back(std::ldexp(std::bit_cast<double>((rng() >> 12) | 0x3FF0000000000000ull), int(rng() % 40) - 4));
  }
  for (double x : xs) EXPECT_EQ(fortran::nint(x), nint_by_round(x)) << x;
}

TEST(Intrinsics, PiIsTheNearestValueOfEachPrecision) {
  EXPECT_EQ(fortran::pi<double>, std::acos(-1.0));
  EXPECT_EQ(fortran::pi<float>, 3.1415927f);
  EXPECT_EQ(fortran::pi<float>, static_cast<float>(fortran::pi<double>));
  EXPECT_EQ(2 * fortran::pi<float>, 6.2831855f);
}

TEST(Intrinsics, AnglesFoldInOneStep) {
  const double p = fortran::pi<double>;
  const struct {
    double a, want;
  } cases[] = {{0.5, 0.5}, {p, p}, {-p, -p}, {1.5 * p, -0.5 * p}, {-1.5 * p, 0.5 * p}, {7.25 * p, -0.75 * p},
               {-100.5 * p, -0.5 * p}};
  for (const auto& c : cases) EXPECT_NEAR(fortran::fold_angle(c.a), c.want, 1e-12) << c.a;
  // Huge angles come back at once and in range; no number stays no number.
  for (double a : {1e15, -3e300}) EXPECT_LE(std::fabs(fortran::fold_angle(a)), p) << a;
  EXPECT_TRUE(std::isnan(fortran::fold_angle(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(fortran::fold_angle(std::nan(""))));
}

}  // namespace
