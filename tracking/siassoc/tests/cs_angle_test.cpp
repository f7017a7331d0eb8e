// The azimuth folds of the association: infinite and NaN arguments give
// NaN, far turns fold in one step, ordinary azimuths as before.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tracking/siassoc/detail/csstate.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f, kTwoPi = 2 * kPi;

// What the fold gives: NaN, a value in [lo, hi], or exactly `want`.
enum class Want { nan, in_range, exact };
struct Case {
  float a, b;
  Want kind;
  float want;
};

void check(float d, const Case& c, float lo, float hi) {
  switch (c.kind) {
    case Want::nan:
      EXPECT_TRUE(std::isnan(d));
      break;
    case Want::in_range:
      EXPECT_TRUE(d >= lo && d <= hi);
      break;
    case Want::exact:
      EXPECT_FLOAT_EQ(d, c.want);
      break;
  }
}

TEST(CsAngle, FoldsEndAndKeepOrdinaryAzimuths) {
  const float nan = std::nanf("");
  const Case difference[] = {{kInf, 0, Want::nan, 0},
                             {0, kInf, Want::nan, 0},
                             {-kInf, 1, Want::nan, 0},
                             {kInf, kInf, Want::nan, 0},
                             {nan, 0, Want::nan, 0},
                             {1e30f, 0, Want::in_range, 0},
                             {0, -1e30f, Want::in_range, 0},
                             {FLT_MAX, 0, Want::in_range, 0},
                             {1e8f, 0, Want::in_range, 0},
                             {0.5f, 0.2f, Want::exact, 0.5f - 0.2f},
                             {3.0f, -3.0f, Want::exact, 6.0f - kTwoPi},
                             {-3.0f, 3.0f, Want::exact, -6.0f + kTwoPi},
                             {0, 0, Want::exact, 0}};
  for (const Case& c : difference) {
    const float d = cs::azimuth_difference(c.a, c.b);
    SCOPED_TRACE(testing::Message() << c.a << " - " << c.b << " -> " << d);
    check(d, c, -kPi, kPi);
  }

  // The gap table's difference and the hit printout's azimuth in [0, 2 pi].
  const Case single[] = {{kInf, 0, Want::nan, 0},        {-kInf, 0, Want::nan, 0},
                         {nan, 0, Want::nan, 0},         {1e30f, 0, Want::in_range, 0},
                         {-1e30f, 0, Want::in_range, 0}, {-FLT_MAX, 0, Want::in_range, 0},
                         {0.25f, 0, Want::exact, 0.25f}, {-2.5f, 0, Want::exact, -2.5f}};
  for (const Case& c : single) {
    const float d = cs::folded_azimuth(c.a);
    SCOPED_TRACE(testing::Message() << "gap " << c.a << " -> " << d);
    check(d, c, -kPi, kPi);
  }
  const Case azimuth[] = {{kInf, 0, Want::nan, 0},
                          {-kInf, 0, Want::nan, 0},
                          {nan, 0, Want::nan, 0},
                          {1e30f, 0, Want::in_range, 0},
                          {-1e30f, 0, Want::in_range, 0},
                          {FLT_MAX, 0, Want::in_range, 0},
                          {5.7832f, 0, Want::exact, 5.7832f},
                          {-0.5f, 0, Want::exact, kTwoPi - 0.5f},
                          {7.0f, 0, Want::exact, 7.0f - kTwoPi}};
  for (const Case& c : azimuth) {
    const float d = cs::positive_azimuth(c.a);
    SCOPED_TRACE(testing::Message() << "azimuth " << c.a << " -> " << d);
    check(d, c, 0, kTwoPi);
  }
}

}  // namespace
