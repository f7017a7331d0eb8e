#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "libs/qw.hpp"

namespace {

// Same bits as std::fmod (NaNs of either kind count as equal).
::testing::AssertionResult same_as_std(float x, float y) {
  const float want = std::fmod(x, y), got = qw::fmod(x, y);
  if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
  if (std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fmod(" << x << ", " << y << "): std " << want << ", qw " << got;
}

TEST(Fmod, EdgeCasesGiveTheLibrarysBits) {
  const float pi = 3.14159265f, inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][2] = {{0.0f, pi},        {-0.0f, pi},       {pi, pi},           {-pi, pi},
                            {4 * pi, pi},      {-4 * pi, pi},     {1e-40f, pi},       {-1e-40f, pi},
                            {1023.9f * pi, pi}, {1024 * pi, pi},  {1e20f, pi},        {-1e20f, pi},
                            {inf, pi},         {-inf, pi},        {nan, pi},          {5.0f, 0.0f},
                            {5.0f, inf},       {5.0f, nan},       {5.0f, -pi},        {-5.0f, -15.0f},
                            {360.0f, 15.0f},   {359.99997f, 15.0f}, {15.0f, 15.0f},   {1e-35f, 1e-35f}};
  for (const auto& c : cases) EXPECT_TRUE(same_as_std(c[0], c[1]));
}

TEST(Fmod, NearMultiplesAndRandomArgumentsGiveTheLibrarysBits) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const float y : {3.14159265f, 15.0f, 6.2831853f, 0.7f, 1e-3f}) {
    // Both neighbours of every multiple up to well past the quick range.
    for (int k = -1100; k <= 1100; ++k) {
      const float m = static_cast<float>(k) * y;
      float a = m, b = m;
      for (int step = 0; step < 3; ++step) {
        a = std::nextafter(a, -std::numeric_limits<float>::infinity());
        b = std::nextafter(b, std::numeric_limits<float>::infinity());
        ASSERT_TRUE(same_as_std(a, y));
        ASSERT_TRUE(same_as_std(b, y));
      }
      ASSERT_TRUE(same_as_std(m, y));
    }
    for (int i = 0; i < 200000; ++i) ASSERT_TRUE(same_as_std(u(gen) * 2000.0f * y, y));
  }
}

}  // namespace
