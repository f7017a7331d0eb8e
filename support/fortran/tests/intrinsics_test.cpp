// NINT's rounding, its answer for values that are no number or beyond the
// integer range, and pi in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "fortran/intrinsics.hpp"

namespace {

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
