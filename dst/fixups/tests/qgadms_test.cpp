// The multiple scattering of the inner material layers on a helix
// covariance, against the Highland width computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "dst/fixups/fixups.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

TEST(QgMultipleScattering, HighlandTermsOfTheSelectedLayers) {
  for (int j = 1; j <= 30; ++j) CTOCR.R(j) = 0;
  CTOCR.R(1) = 4.35f;
  CTOCR.R(2) = 0.1395f;
  CTOCR.R(3) = 0.0104f, CTOCR.R(4) = 23.5f;  // bit 4
  CTOCR.R(19) = 0.0031f;                     // bit 32 without a radius
  const double pt = 1.0, tanl = 0.5;
  const float par[5] = {static_cast<float>(0.00015 * 4.35 / pt), 0.3f, 0.0f, static_cast<float>(tanl), 0.0f};
  float cov[15] = {};
  int done = 0;
  QGADMS(par, cov, 4 + 32, done);
  EXPECT_EQ(done, 4);
  const double p = pt * std::sqrt(1 + tanl * tanl), m = 0.1395, beta = p / std::sqrt(p * p + m * m);
  const double t = 0.0104 * std::sqrt(1 + tanl * tanl);
  const double th = 0.0136 / (beta * p) * std::sqrt(t) * (1 + 0.038 * std::log(t));
  const double vphi = th * th * (1 + tanl * tanl);
  EXPECT_NEAR(cov[2], vphi, 1e-3 * vphi);
  EXPECT_NEAR(cov[4], -23.5 * vphi, 1e-3 * 23.5 * vphi);
  EXPECT_NEAR(cov[5], 23.5 * 23.5 * vphi, 1e-3 * 23.5 * 23.5 * vphi);
  EXPECT_NEAR(cov[9], vphi * (1 + tanl * tanl), 1e-3 * vphi);
  EXPECT_EQ(cov[0], 0.f);
  // A negative mask takes the same terms away again.
  QGADMS(par, cov, -4, done);
  EXPECT_NEAR(cov[5], 0, 1e-9);
  EXPECT_NEAR(cov[14], 0, 1e-9);
}

}  // namespace
