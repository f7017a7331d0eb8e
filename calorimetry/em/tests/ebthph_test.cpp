// Barrel lead-glass block directions: the rings' polar angles mirrored about
// the central ring, the columns' azimuths and the blocks outside the barrel.
#include <gtest/gtest.h>

#include <cmath>

#include "calorimetry/em/em.hpp"

namespace {

TEST(Ebthph, RingsAndColumns) {
  struct Case {
    int block;
    float theta_centre;
  } cases[] = {{30, 3.1415927f - 1.570796f}, {9411, 3.1415927f - 1.570796f}, {31, 1.528578f}, {59, 0.61602f},
               {1, 3.1415927f - 0.61602f}};
  for (const auto& c : cases) {
    float th[3], ph[3];
    EBTHPH(c.block, th, ph);
    EXPECT_NEAR(th[1], c.theta_centre, 1e-5) << c.block;
    EXPECT_LT(th[0], th[1]) << c.block;
    EXPECT_LT(th[1], th[2]) << c.block;
    EXPECT_LT(ph[0], ph[1]) << c.block;
    EXPECT_LT(ph[1], ph[2]) << c.block;
  }
  // Block 1: column 1 centred near half a column step; ring 1 mirrors ring 59.
  float th[3], ph[3], th59[3], ph59[3];
  EBTHPH(1, th, ph);
  EBTHPH(59, th59, ph59);
  EXPECT_NEAR(th[0], 3.1415927f - th59[2], 1e-6);
  EXPECT_NEAR(ph[1], 0.5 * 0.03926991, 0.01);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ph[k], ph59[k]) << "one column, one azimuth";
  // The two halves are shifted apart: the gap between columns 40 and 41 is
  // not the nominal step.
  float a[3], b[3], c[3];
  EBTHPH(59 * 39 + 1, th, a);
  EBTHPH(59 * 40 + 1, th, b);
  EBTHPH(59 * 41 + 1, th, c);
  EXPECT_GT(std::fabs((b[1] - a[1]) - (c[1] - b[1])), 1e-4);
}

TEST(Ebthph, OutsideTheBarrelAllZero) {
  for (int block : {0, 9441, -5}) {
    float th[3] = {1, 1, 1}, ph[3] = {1, 1, 1};
    EBTHPH(block, th, ph);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(th[k] + ph[k], 0.0f) << block;
  }
}

}  // namespace
