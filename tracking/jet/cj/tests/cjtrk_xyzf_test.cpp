// The final fit's coordinate update: the points of a track's hits
// recomputed along its helix, with the flight time from the interaction
// point on real data.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

class CjXyzf : public cjt::CjSegTest {};

TEST_F(CjXyzf, RealDataPointsMoveTowardsTheWireByTheFlightTime) {
  for (int side : {1, -1}) {
    SCOPED_TRACE(side);
    next_event();
    cjt::Helix h;
    h.side = side;
    if (side < 0) h.kappa = 0.0003, h.phi0 = -0.43;
    const std::vector<cjt::Digit> d = digits(h);
    ASSERT_GT(d.size(), 100u);
    book_tree();
    book_sector(kSector, d);
    points(kSector);
    const int n = 150;
    std::vector<int32_t> list(n);
    for (int i = 0; i < n; ++i) list[i] = side * (i + 1);

    // The helix in the common frame, and on real data.
    const double rot = std::atan2(CJSECT.R(18 + 2 * (kSector - 1)), CJSECT.R(66 + 2 * (kSector - 1)));
    CRO.I(cro::kExperiment) = 500;
    std::vector<float> x(n), y(n), z(n), work(n);
    CJXYZF(kSector, list.data(), n, static_cast<float>(h.kappa), static_cast<float>(h.phi0 + rot),
           static_cast<float>(h.d0), static_cast<float>(h.tanl), static_cast<float>(h.z0), x.data(), y.data(),
           z.data(), work.data());

    // The same hits converted with the track's z and slope but no flight
    // time to the first hit.
    const float alpha = CJSECT.R(3), ca = std::cos(alpha), sa = std::sin(alpha);
    std::vector<float> zt(n), slope(n), xs(n), ys(n), zo(n);
    double s1 = 0;
    for (int i = 0; i < n; ++i) {
      const double xw = cjs::pr(side > 0 ? cjs::kXL : cjs::kXR, i + 1);
      const double arc = std::hypot(xw, y_at(h, xw));
      if (i == 0) s1 = arc;
      zt[i] = static_cast<float>(h.z0 + h.tanl * arc);
      const double sl = (y_at(h, xw + 0.01) - y_at(h, xw - 0.01)) / 0.02;
      slope[i] = static_cast<float>(std::tan(std::atan(sl) + alpha));
    }
    float tof = 0;
    int ierr = 1;
    const int dt = CJLBKS.I(9), dn = CJLBKS.I(8), df = CJLBKS.I(12);
    JCCFTI(kSector, n, &IQ(dt + 1), &IQ(dn + 1), &IQ(df + 1), n, list.data(), zt.data(), slope.data(), 0.0f, tof,
           xs.data(), ys.data(), zo.data(), ierr);
    ASSERT_EQ(ierr, 0);
    const double v = CJDPAR.R(177) * 1.0e-9;  // cm/ns
    const double shift = v * s1 / 29.979246;  // about 4 um
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const double xr = xs[i] * ca + ys[i] * sa, yr = ys[i] * ca - xs[i] * sa;
      // Along the drift line (y of the drift frame), towards the wire, by
      // the drift velocity times the flight time; the track-angle factor
      // adds at most 1 / cos(alpha) near the wire.
      EXPECT_NEAR(-side * (y[i] - yr), shift, 0.07 * shift);
      EXPECT_NEAR(x[i], xr, 0.05 * shift);
      EXPECT_TRUE(std::isfinite(work[i]));
    }

    // Simulated data: no flight time, the points those of the conversion.
    CRO.I(cro::kExperiment) = 1500;
    CJXYZF(kSector, list.data(), n, static_cast<float>(h.kappa), static_cast<float>(h.phi0 + rot),
           static_cast<float>(h.d0), static_cast<float>(h.tanl), static_cast<float>(h.z0), x.data(), y.data(),
           z.data(), work.data());
    JCCFTI(kSector, n, &IQ(dt + 1), &IQ(dn + 1), &IQ(df + 1), n, list.data(), zt.data(), slope.data(), 0.0f, tof,
           xs.data(), ys.data(), zo.data(), ierr);
    for (int i = 0; i < n; ++i) {
      const double xr = xs[i] * ca + ys[i] * sa, yr = ys[i] * ca - xs[i] * sa;
      EXPECT_NEAR(y[i], yr, 2e-4) << i;
      EXPECT_NEAR(x[i], xr, 2e-4) << i;
    }
  }
}

TEST_F(CjXyzf, SectorWithoutDigitsKeepsTheGivenPoints) {
  book_tree();
  std::vector<int32_t> list = {1, 2, 3};
  std::vector<float> x = {30, 31, 32}, y = {1, 2, 3}, z = {4, 5, 6}, work(3, 0);
  CJXYZF(7, list.data(), 3, -0.0003f, 1.0f, 0, 0.1f, 0, x.data(), y.data(), z.data(), work.data());
  EXPECT_EQ(x, (std::vector<float>{30, 31, 32}));
  EXPECT_EQ(y, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(z, (std::vector<float>{4, 5, 6}));
}

}  // namespace
