// The azimuth fold of the cluster range: infinite and NaN arguments give
// NaN, far turns fold in one step, ordinary azimuths as before.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "calorimetry/em/ee/detail/eeutil.hpp"

namespace {

TEST(EeAngle, WrapEndsAndKeepsOrdinaryAzimuths) {
  constexpr float inf = std::numeric_limits<float>::infinity(), pi = 3.14159265f;
  for (const float a : {inf, -inf, std::nanf("")}) EXPECT_TRUE(std::isnan(ee::detail::wrap_azimuth(a))) << a;
  for (const float a : {1e30f, -1e30f, FLT_MAX, -FLT_MAX, 1e8f}) {
    const float w = ee::detail::wrap_azimuth(a);
    EXPECT_TRUE(w >= -pi && w <= pi) << a << " -> " << w;
  }
  const struct {
    float a, want;
  } ordinary[] = {{0, 0}, {0.7f, 0.7f}, {-3.1f, -3.1f}, {4.0f, 4.0f - 2 * pi}, {-6.5f, -6.5f + 2 * pi}};
  for (const auto& c : ordinary) EXPECT_FLOAT_EQ(ee::detail::wrap_azimuth(c.a), c.want) << c.a;
}

}  // namespace
