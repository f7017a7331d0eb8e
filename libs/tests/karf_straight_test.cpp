// The Karimaki circle fit on nearly straight tracks: exact points of a
// helix of known D0 give it back, whatever tiny curvature the fit finds.
#include <gtest/gtest.h>

#include <cmath>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/tests/helix_point.hpp"

namespace {


TEST(KarimakiStraight, ExactPointsGiveTheirD0) {
  // Twelve points between 10 and 16 cm, as on the wires of one cell; the
  // D0 extrapolated to the origin has an error of about 0.17 cm at 0.01 cm
  // per point.
  const double kappas[] = {0, 2e-8, 1e-7, 1e-6, 1e-5, -1e-5, 1e-3};
  const double phis[] = {0.3, 2.0, 4.0, 5.9};
  const double d0s[] = {0.2, -1.5};
  for (double k : kappas)
    for (double phi : phis)
      for (double d0 : d0s) {
        float x[12], y[12], sig[12], ang[12];
        for (int i = 0; i < 12; ++i) {
          double px, py;
          libs_test::point_at<double>(k, phi, d0, 10.3 + 0.53 * i, px, py);
          x[i] = static_cast<float>(px), y[i] = static_cast<float>(py);
          sig[i] = 0.01f;
          ang[i] = static_cast<float>(std::atan2(py, px));
        }
        float xr, yr, cr, sr, rho, ph, dk, sg, ck[6], chi2, kappa, phi0, d0f, cov[6];
        int ierr = -1, n = 12;
        QWKARF(x, y, sig, ang, n, xr, yr, cr, sr, rho, ph, dk, sg, ck, chi2, kappa, phi0, d0f, cov, ierr);
        SCOPED_TRACE(::testing::Message() << "kappa " << k << " phi " << phi << " d0 " << d0);
        ASSERT_EQ(ierr, 0);
        EXPECT_NEAR(d0f, d0, 2e-4);
        EXPECT_NEAR(std::remainder(phi0 - phi, 2 * fortran::pi<double>), 0, 1e-5);
        EXPECT_NEAR(kappa, k, 1e-6);
        if (std::fabs(k) >= 1e-6) {
          EXPECT_NEAR(std::sqrt(cov[5]), 0.168, 0.01);
        }
      }
}

}  // namespace
