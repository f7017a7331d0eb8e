#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "libs/detail/qw_internal.hpp"
#include "mathlib/mathlib.hpp"

namespace {

// The written-out 3 x 3 inverse against DSINV: the same verdict, and where
// it inverts, the same nine words to the bit.
void expect_as_dsinv(const double (&m)[9]) {
  double want[9], got[9];
  std::memcpy(want, m, sizeof want);
  std::memcpy(got, m, sizeof got);
  int ifail = 0;
  DSINV(3, want, 3, ifail);
  const bool ok = qw::sym_inverse3(got);
  ASSERT_EQ(ok, ifail == 0);
  if (ok) {
    ASSERT_EQ(std::memcmp(want, got, sizeof want), 0);
  }
}

TEST(SymInverse3, InformationMatricesGiveDsinvsBits) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0), scale(-6.0, 6.0);
  for (int n = 0; n < 20000; ++n) {
    // B B^T over widely different scales, as the circle fits' sums are.
    double b[9], s[3];
    for (double& v : b) v = u(gen);
    for (double& v : s) v = std::pow(10.0, scale(gen));
    double m[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double t = 0;
        for (int k = 0; k < 3; ++k) t += b[i + 3 * k] * b[j + 3 * k];
        m[i + 3 * j] = t * s[i] * s[j];
      }
    expect_as_dsinv(m);
  }
}

TEST(SymInverse3, MatricesThatAreNotPositiveDefiniteFailAsDsinv) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][9] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},          // zero
      {-1, 0, 0, 0, 1, 0, 0, 0, 1},         // negative first pivot
      {1, 1, 0, 1, 1, 0, 0, 0, 1},          // singular in the second pivot
      {1, 0, 1, 0, 1, 0, 1, 0, 1},          // singular in the third
      {1, 2, 0, 2, 1, 0, 0, 0, 1},          // indefinite
      {nan, 0, 0, 0, 1, 0, 0, 0, 1},        // not a number
      {4, 1, 2, 1, 3, 0.5, 2, 0.5, 5},      // and one that inverts
      {1e-300, 0, 0, 0, 1e300, 0, 0, 0, 1}, // far apart scales
  };
  for (const auto& m : cases) expect_as_dsinv(m);
}

}  // namespace
