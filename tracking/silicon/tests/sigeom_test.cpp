// Silicon geometry lookups on a booked two-barrel geometry: barrels of
// ladder sides, detector corners in order, ladder outlines, frame turns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "testing/si_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

class SiGeom : public xtavo_test::SiGeometryTest {};

TEST_F(SiGeom, BarrelOfLadderSides) {
  struct Case {
    int ladder, barrel;
  } cases[] = {{1, 1}, {4, 1}, {5, 2}, {10, 2}, {101, 1}, {110, 2}};
  for (const Case& c : cases) {
    int b = -1;
    SILTOB(c.ladder, b);
    EXPECT_EQ(b, c.barrel) << c.ladder;
    EXPECT_EQ(zebra::bank::iword(SILINK.I(silk::kSila), 1), c.ladder);
  }
  EXPECT_TRUE(out.empty()) << out;
  int b = -1;
  SILTOB(60, b);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(printed("No geometry information found for ladder number  60")) << out;
}

TEST_F(SiGeom, NoGeometryGivesNoBarrelSilently) {
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(RCLINK.I(lk::kDAC) - 20), " ");
  int b = -1;
  SILTOB(1, b);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(SiGeom, DetectorCornersLieOnTheWaferInPhiAndZOrder) {
  // Corners 1 and 4 on the low-phi edge, 2 and 3 on the high one; 1 and 3
  // at the lower z end, 2 and 4 at the upper one.
  for (int ladder : {2, 7, 102, 107}) {
    const int b = ladder % 100 <= 4 ? 1 : 2;
    const int j = ladder % 100 - g.first_code(b);
    for (int det = 1; det <= 3; ++det) {
      float c[12];
      int ierr = 1;
      SIDTOX(ladder, det, c, ierr);
      ASSERT_EQ(ierr, 0) << ladder;
      const double phi0 = g.azimuth(b, j), zc = g.z0 + (det - 1) * g.step;
      auto phi = [&](int k) { return std::remainder(std::atan2(c[3 * k - 2], c[3 * k - 3]) - phi0, 2 * fortran::pi<double>); };
      for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(std::hypot(c[3 * k - 3], c[3 * k - 2]), std::hypot(g.radius[b - 1], g.half_width), 1e-4);
        EXPECT_NEAR(std::fabs(c[3 * k - 1] - zc), g.half_length, 1e-4);
      }
      EXPECT_LT(phi(1), 0);
      EXPECT_LT(phi(4), 0);
      EXPECT_GT(phi(2), 0);
      EXPECT_GT(phi(3), 0);
      EXPECT_GT(c[3 * 4 - 1], c[3 * 1 - 1]) << "z4 above z1";
      EXPECT_GT(c[3 * 2 - 1], c[3 * 3 - 1]) << "z2 above z3";
    }
  }
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(SiGeom, MissingDetectorGivesZerosAndOneMessage) {
  float c[12];
  int ierr = 0;
  SIDTOX(3, 4, c, ierr);
  EXPECT_EQ(ierr, 1);
  for (float v : c) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(count_lines("Error for ladder      3 detector  4"), 1) << out;
}

TEST_F(SiGeom, FastCornersFromTheCentre) {
  const int sige = zebra::bank::down(zebra::bank::down(RCLINK.I(lk::kDAC), 20), 1);
  IQ(sige + 4) = 1;
  float c[12];
  int ierr = 1;
  SIDTOX(1, 2, c, ierr);
  ASSERT_EQ(ierr, 0);
  const double r = g.radius[0], phi = g.azimuth(1, 0);
  // X1 = -half width: a = phi + hw/r, b = phi - hw/r; Z1 = -half length.
  const double a = phi + g.half_width / r, b = phi - g.half_width / r;
  const double want[12] = {r * std::cos(a), r * std::sin(a), 0 + g.half_length, r * std::cos(b), r * std::sin(b),
                           0 - g.half_length, r * std::cos(b), r * std::sin(b), 0 + g.half_length,
                           r * std::cos(a), r * std::sin(a), 0 - g.half_length};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(c[k], want[k], 1e-4) << k;
}

TEST_F(SiGeom, CornersFollowADetectorMovedInPlace) {
  float a[12], again[12], moved[12], fast[12];
  int ierr = 1;
  SIDTOX(2, 1, a, ierr);
  ASSERT_EQ(ierr, 0);
  SIDTOX(2, 1, again, ierr);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(again[k], a[k]) << k;
  // The detector's centre moved 1 cm along z in its bank, as an alignment
  // writes it: no bank is booked or dropped.
  Q(SILINK.I(silk::kSide) + 7) += 1.0f;
  SIDTOX(2, 1, moved, ierr);
  ASSERT_EQ(ierr, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(moved[3 * k], a[3 * k], 1e-5) << k;
    EXPECT_NEAR(moved[3 * k + 1], a[3 * k + 1], 1e-5) << k;
    EXPECT_NEAR(moved[3 * k + 2], a[3 * k + 2] + 1, 1e-5) << k;
  }
  // The geometry's generation word turned: the corners from the centre.
  IQ(zebra::bank::down(zebra::bank::down(RCLINK.I(lk::kDAC), 20), 1) + 4) = 1;
  SIDTOX(2, 1, fast, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NE(std::hypot(fast[0], fast[1]), std::hypot(moved[0], moved[1]));
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(SiGeom, SteadyGeometryGivesTheSameCornersAndLinks) {
  const int links[5] = {silk::kSict, silk::kSige, silk::kSiba, silk::kSila, silk::kSide};
  auto saved_links = [&] {
    std::array<int, 5> v{};
    for (int k = 0; k < 5; ++k) v[k] = SILINK.I(links[k]);
    return v;
  };
  float side[12], ladder[12];
  int ndet = 0, ierr = 1;
  SIDTOX(3, 2, side, ierr);
  ASSERT_EQ(ierr, 0);
  const auto side_links = saved_links();
  SILTOX(6, ndet, ladder, ierr);
  ASSERT_EQ(ierr, 0);
  const auto ladder_links = saved_links();
  {
    si::SteadyGeometry steady;
    for (int pass = 0; pass < 2; ++pass) {
      float c[12];
      for (int k = 0; k < 5; ++k) SILINK.I(links[k]) = 0;
      SIDTOX(3, 2, c, ierr);
      ASSERT_EQ(ierr, 0);
      for (int k = 0; k < 12; ++k) EXPECT_EQ(c[k], side[k]) << pass << " " << k;
      EXPECT_EQ(saved_links(), side_links) << pass;
      int n = 0;
      for (int k = 0; k < 5; ++k) SILINK.I(links[k]) = 0;
      SILTOX(6, n, c, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_EQ(n, ndet);
      for (int k = 0; k < 12; ++k) EXPECT_EQ(c[k], ladder[k]) << pass << " " << k;
      EXPECT_EQ(saved_links(), ladder_links) << pass;
      // A ladder the geometry lacks is said to be missing every time.
      SILTOX(77, n, c, ierr);
      EXPECT_EQ(ierr, 1);
    }
  }
  size_t said = 0;
  for (size_t at = out.find("Error for ladder  77"); at != std::string::npos; at = out.find("Error for ladder  77", at + 1))
    ++said;
  EXPECT_EQ(said, 2u) << out;
  // Outside the run a detector moved in place is seen again.
  SIDTOX(3, 2, side, ierr);
  Q(SILINK.I(silk::kSide) + 7) += 1.0f;
  float moved[12];
  SIDTOX(3, 2, moved, ierr);
  ASSERT_EQ(ierr, 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(moved[3 * k + 2], side[3 * k + 2] + 1, 1e-5) << k;
}

TEST_F(SiGeom, LadderOutlineJoinsFirstAndLastDetector) {
  int ndet = 0, ierr = 1;
  float c[12];
  SILTOX(6, ndet, c, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(ndet, 3);
  const double lo = g.z0 - g.half_length, hi = g.z0 + 2 * g.step + g.half_length;
  // Corners 1 and 3 at the lower z end of the ladder, 2 and 4 at the upper.
  EXPECT_NEAR(c[2], lo, 1e-4);
  EXPECT_NEAR(c[8], lo, 1e-4);
  EXPECT_NEAR(c[5], hi, 1e-4);
  EXPECT_NEAR(c[11], hi, 1e-4);
  SILTOX(77, ndet, c, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ndet, 0);
  EXPECT_TRUE(printed("Error for ladder  77")) << out;
}

TEST_F(SiGeom, FrameTurnsBackAndForth) {
  const float ang[6] = {90, 30, 90, 120, 0, 0}, cen[3] = {1, 2, 3}, loc[3] = {0.5f, -0.25f, 2};
  float glob[3], back[3];
  SITRLV(loc, ang, cen, glob);
  EXPECT_NEAR(glob[0], 1 + 0.5 * std::cos(fortran::pi<double> / 6) + 0.25 * std::sin(fortran::pi<double> / 6), 1e-5);
  EXPECT_NEAR(glob[1], 2 + 0.5 * std::sin(fortran::pi<double> / 6) - 0.25 * std::cos(fortran::pi<double> / 6), 1e-5);
  EXPECT_NEAR(glob[2], 5, 1e-6);
  SITROV(glob, ang, cen, back);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], loc[k], 1e-5);
  int b = 0;
  SILTOB(1, b);
  float x[3];
  SILTOO(loc, 1, 1, 9, x);
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_TRUE(printed("Unknown detector number     9")) << out;
}

}  // namespace
