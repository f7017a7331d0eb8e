// cjs::feet takes its points four at a time: every foot must keep the bits
// of cjs::foot of the point alone, for both projections.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "libs/qw.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"

namespace {

bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(CjFeet, EveryFootKeepsTheBitsOfThePointAlone) {
  std::mt19937 gen(41);
  std::uniform_real_distribution<float> kap(-0.02f, 0.02f), ph(0.0f, 6.2831853f), dd(-5.0f, 5.0f),
      near(-2.0f, 2.0f), any(-250.0f, 250.0f), r(20.0f, 200.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int t = 0; t < 600; ++t) {
    float kappa = t % 11 == 0 ? 0.0f : kap(gen);
    if (t % 37 == 0) kappa = 0.5f;  // a circle of 1 cm: points far off it take the square root
    const float phi0 = ph(gen), d0 = dd(gen);
    float A, B, C, D, U;
    QWKABG(kappa, phi0, d0, nullptr, 0, A, B, C, D, U, nullptr);
    const int n = t % 45;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      if (t % 3 == 0) {
        x[i] = any(gen), y[i] = any(gen);
      } else {  // near the circle, as the hits of a track
        const float s = r(gen), a = phi0 + 2.0f * kappa * s;
        const float rad = kappa != 0.0f ? 0.5f / kappa : 0.0f;
        x[i] = kappa != 0.0f ? (d0 - rad) * std::sin(phi0) + rad * std::sin(a) : s * std::cos(phi0);
        y[i] = (kappa != 0.0f ? -(d0 - rad) * std::cos(phi0) - rad * std::cos(a) : s * std::sin(phi0)) + near(gen);
      }
    }
    if (t % 13 == 0 && n > 2) x[1] = nan, y[2] = -inf;
    if (t % 17 == 0 && n > 0) x[0] = 0.0f, y[0] = -0.0f;
    for (const bool swim : {false, true}) {
      std::vector<float> xf(n + 1, 7.0f), yf(n + 1, 7.0f);
      cjs::feet(A, B, C, D, x.data(), y.data(), n, swim, xf.data(), yf.data());
      for (int i = 0; i < n; ++i) {
        float fx, fy;
        cjs::foot(A, B, C, D, x[i], y[i], swim, fx, fy);
        ASSERT_TRUE(same_bits(xf[i], fx) && same_bits(yf[i], fy))
            << "kappa " << kappa << " swim " << swim << " n " << n << " point " << i << " (" << x[i] << ", " << y[i]
            << ")";
      }
      EXPECT_EQ(xf[n], 7.0f);
      EXPECT_EQ(yf[n], 7.0f);
    }
  }
}

}  // namespace
