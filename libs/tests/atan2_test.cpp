#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "libs/qw.hpp"

namespace {

// Same bits as std::atan2 (NaNs count as equal).
::testing::AssertionResult same_as_std(float y, float x) {
  const float want = std::atan2(y, x), got = qw::atan2f_bits(y, x);
  if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
  if (std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "atan2(" << y << ", " << x << "): std " << want << ", qw " << got;
}

TEST(Atan2Bits, EdgesAndEveryQuadrantGiveTheLibrarysBits) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN(),
              tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  const float v[] = {0.0f, -0.0f, tiny, -tiny, 1e-30f, 0.3f, 1.0f, -1.0f, 2.5f, 1e30f, big, -big, inf, -inf, nan};
  for (float y : v)
    for (float x : v) EXPECT_TRUE(same_as_std(y, x));
}

TEST(Atan2Bits, PointsOfPositiveXGiveTheLibrarysBits) {
  // The arcs' turning angles and the directions (sine and cosine terms of
  // order one) and points over the whole exponent range.
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f), e(-60.0f, 60.0f);
  for (int i = 0; i < 1000000; ++i) {
    ASSERT_TRUE(same_as_std(u(gen), u(gen)));
    ASSERT_TRUE(same_as_std(std::exp2(e(gen)) * u(gen), std::exp2(e(gen)) * u(gen)));
  }
  for (int k = -126; k <= 127; ++k) {
    const float p = std::ldexp(1.0f, k);
    ASSERT_TRUE(same_as_std(p, 1.0f));
    ASSERT_TRUE(same_as_std(1.0f, p));
    ASSERT_TRUE(same_as_std(std::nextafter(p, 0.0f), p));
    ASSERT_TRUE(same_as_std(-p, 1.0f));
  }
}

}  // namespace
