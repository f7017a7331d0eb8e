// The momentum fit's kept expectations: each momentum found by its bits
// alone, beyond the hashed ones too, and none after a clear.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tracking/central/dx/detail/expectations.hpp"

namespace {

TEST(DxExpectations, EachMomentumByItsBits) {
  dx::detail::Expectations kept;
  kept.clear();
  // Neighbouring floats, the two zeros, a NaN and values past the hashed ones.
  std::vector<float> xs = {1.0f, std::nextafter(1.0f, 2.0f), 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i < 200; ++i) xs.push_back(10.0f + 0.5f * static_cast<float>(i));
  for (size_t i = 0; i < xs.size(); ++i) {
    ASSERT_EQ(kept.find(xs[i]), nullptr) << i;
    kept.add(xs[i], static_cast<float>(i));
    for (size_t j = 0; j <= i; j += 7) {
      const float* e = kept.find(xs[j]);
      ASSERT_NE(e, nullptr) << i << " " << j;
      EXPECT_EQ(*e, static_cast<float>(j)) << i << " " << j;
    }
  }
  for (size_t j = 0; j < xs.size(); ++j) {
    const float* e = kept.find(xs[j]);
    ASSERT_NE(e, nullptr) << j;
    EXPECT_EQ(*e, static_cast<float>(j)) << j;
  }
  EXPECT_EQ(kept.find(2.0f), nullptr);
  kept.clear();
  for (float x : xs) EXPECT_EQ(kept.find(x), nullptr);
}

}  // namespace
