// The loops over points that take two or four points at a time (QWARCL,
// qw::cir2_points, QWRESR, QWLINF's residuals) must keep the bits of their
// one-point forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

namespace {

// The arcs point by point, as QWARCL took them before it paired the points.
void arcs_one_by_one(float kappa, float phi0, float d0, const float* x, const float* y, int n, float* s) {
  if (n > 300) n = 300;
  double k, b, g, d, u;
  QWKABD(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  const double turn = k != 0 ? 2 * fortran::pi<double> / std::fabs(2 * k) : 0;
  double prev = 0;
  for (int i = 0; i < n; ++i) {
    double a = qw::arc_point(k, b, g, d, u, x[i], y[i], false, false);
    if (i > 0 && turn > 0 && !(std::fabs(prev - a) < 0.25 * turn && a != 0 && turn < HUGE_VAL))
      a += turn * std::round((prev - a) / turn);
    s[i] = static_cast<float>(a);
    prev = a;
  }
}

bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// QWARCL against the one-point form on every prefix length of the points
// (odd and even counts, the last point alone).
void expect_same(float kappa, float phi0, float d0, const std::vector<float>& x, const std::vector<float>& y,
                 const char* what) {
  const int n = static_cast<int>(x.size());
  std::vector<float> got(n + 1), want(n + 1);
  for (int m = 1; m <= n; ++m) {
    int mm = m;
    QWARCL(kappa, phi0, d0, x.data(), y.data(), mm, got.data());
    arcs_one_by_one(kappa, phi0, d0, x.data(), y.data(), m, want.data());
    ASSERT_EQ(mm, std::min(m, 300));
    for (int i = 0; i < mm; ++i)
      ASSERT_TRUE(same_bits(got[i], want[i])) << what << ": kappa " << kappa << " phi0 " << phi0 << " d0 " << d0
                                              << " n " << m << " point " << i << " (" << x[i] << ", " << y[i]
                                              << "): " << got[i] << " vs " << want[i];
  }
}

// Points along the helix, with a scatter off it.
void along(float kappa, float phi0, float d0, int n, double s0, double ds, double scatter, std::mt19937& gen,
           std::vector<float>& x, std::vector<float>& y) {
  std::normal_distribution<double> off(0.0, 1.0);
  x.clear();
  y.clear();
  for (int i = 0; i < n; ++i) {
    const double s = s0 + ds * i, r = scatter * off(gen);
    double px, py;
    if (kappa == 0) {
      px = s * std::cos(phi0) + d0 * std::sin(phi0);
      py = s * std::sin(phi0) - d0 * std::cos(phi0);
    } else {
      const double rad = 1 / (2.0 * kappa), a = phi0 + 2.0 * kappa * s;
      px = (d0 - rad) * std::sin(phi0) + rad * std::sin(a);
      py = -(d0 - rad) * std::cos(phi0) - rad * std::cos(a);
    }
    x.push_back(static_cast<float>(px + r * std::cos(phi0)));
    y.push_back(static_cast<float>(py + r * std::sin(phi0)));
  }
}

TEST(ArcLanes, TracksOfTheChambersKeepTheOnePointBits) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> kap(-0.01f, 0.01f), ph(0.0f, 6.2831853f), dd(-5.0f, 5.0f),
      start(-50.0f, 20.0f);
  std::vector<float> x, y;
  for (int t = 0; t < 400; ++t) {
    const float kappa = t % 17 == 0 ? 0.0f : kap(gen), phi0 = ph(gen), d0 = dd(gen);
    // Steps from a millimetre to tens of centimetres; scatter from none to centimetres.
    const double ds = 0.1 * std::pow(300.0, t % 7 / 6.0), scatter = t % 3 == 0 ? 0.0 : 0.02 * (t % 5);
    along(kappa, phi0, d0, 3 + t % 70, start(gen), ds, scatter, gen, x, y);
    expect_same(kappa, phi0, d0, x, y, "track");
  }
}

TEST(ArcLanes, TurningTracksAndBackwardPointsKeepTheOnePointBits) {
  std::mt19937 gen(12);
  std::vector<float> x, y;
  // Loopers past half and whole turns, points behind the closest approach,
  // points in reverse order, and a nearly straight track.
  const float cases[][5] = {{0.01f, 0.4f, 0.1f, -10.0f, 7.0f},    {0.05f, 2.0f, -1.0f, -5.0f, 3.0f},
                            {-0.05f, 5.0f, 2.0f, 0.0f, 4.0f},      {0.02f, 1.0f, 0.0f, -200.0f, 11.0f},
                            {0.01f, 0.0f, 0.0f, 300.0f, -9.0f},    {1e-7f, 3.0f, 0.5f, -80.0f, 2.0f},
                            {-0.2f, 0.3f, 0.0f, 0.0f, 1.5f},       {0.003f, 4.0f, -20.0f, -40.0f, 1.0f}};
  for (const auto& c : cases)
    for (const double scatter : {0.0, 0.05, 1.0}) {
      along(c[0], c[1], c[2], 70, c[3], c[4], scatter, gen, x, y);
      expect_same(c[0], c[1], c[2], x, y, "turning");
    }
}

TEST(ArcLanes, PointsFarOffNearTheCentreAndOddValuesKeepTheOnePointBits) {
  std::mt19937 gen(13);
  std::uniform_real_distribution<float> any(-200.0f, 200.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Circle of radius 2 about (0, 2): points about its centre, on it, far off
  // it (the square-root projection), and points that are no numbers.
  const float kappa = 0.25f, phi0 = 0.0f, d0 = 0.0f;
  std::vector<float> x, y;
  float yc = 2.0f;
  for (int i = 0; i < 40; ++i, yc = std::nextafter(yc, 3.0f)) x.push_back(0.0f), y.push_back(yc);
  yc = 2.0f;
  for (int i = 0; i < 40; ++i, yc = std::nextafter(yc, 1.0f)) x.push_back(1e-30f * i), y.push_back(yc);
  const float odd[][2] = {{0, 0},     {2, 2},      {-2, 2},      {0, 4},     {0.0f, -0.0f}, {1e30f, 1e30f},
                          {-1e30f, 3}, {inf, 0},   {0, -inf},    {nan, 1},   {1, nan},      {1e-40f, 2},
                          {3, 2},     {100, -100}, {-0.01f, 2.0f}, {2, 1.999f}};
  for (const auto& p : odd) x.push_back(p[0]), y.push_back(p[1]);
  for (int i = 0; i < 60; ++i) x.push_back(any(gen)), y.push_back(any(gen));
  expect_same(kappa, phi0, d0, x, y, "odd points");
  // The same points about circles of other sizes, a straight line, and a
  // reference point at the centre (u = 0: every arc is zero).
  for (const float k : {-0.25f, 1e-3f, -0.05f, 0.0f, 3.0f}) expect_same(k, 1.0f, 0.5f, x, y, "odd points");
  expect_same(0.25f, 1.0f, -2.0f, x, y, "centre reference");
  expect_same(nan, 1.0f, 0.5f, x, y, "no curvature");
  expect_same(inf, 1.0f, 0.5f, x, y, "infinite curvature");
}

TEST(ArcLanes, MoreThanThreeHundredPointsAreCutAsBefore) {
  std::mt19937 gen(14);
  std::vector<float> x, y;
  along(0.004f, 1.2f, 0.3f, 305, -30.0, 0.6, 0.01, gen, x, y);
  int n = 305;
  std::vector<float> got(305), want(305);
  QWARCL(0.004f, 1.2f, 0.3f, x.data(), y.data(), n, got.data());
  EXPECT_EQ(n, 300);
  arcs_one_by_one(0.004f, 1.2f, 0.3f, x.data(), y.data(), 305, want.data());
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(same_bits(got[i], want[i])) << i;
}

// QWRESR against qw::circle_residual point by point, for every count (the
// points left over by the lanes) and circles small, large and straight.
TEST(ResidualLanes, EveryPointKeepsTheOnePointBits) {
  std::mt19937 gen(15);
  std::uniform_real_distribution<float> kap(-0.02f, 0.02f), ph(0.0f, 6.2831853f), dd(-5.0f, 5.0f),
      any(-150.0f, 150.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> x, y;
  for (int t = 0; t < 300; ++t) {
    const float kappa = t % 13 == 0 ? 0.0f : t % 29 == 0 ? -0.0f : kap(gen), phi0 = ph(gen), d0 = dd(gen);
    if (t % 3 == 0) {
      x.clear(), y.clear();
      for (int i = 0; i < 1 + t % 23; ++i) x.push_back(any(gen)), y.push_back(any(gen));
    } else {
      along(kappa, phi0, d0, 1 + t % 67, -40.0, 1.1, 0.05, gen, x, y);
    }
    if (t % 11 == 0) x[0] = nan, y.back() = inf;
    const int n = static_cast<int>(x.size());
    std::vector<float> got(n, -1.0f), want(n);
    QWRESR(kappa, phi0, d0, x.data(), y.data(), n, got.data());
    float k, b, g, d, u;
    QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
    const float sigma = std::signbit(kappa) ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
      want[i] = qw::circle_residual(k, b, g, d, sigma, x[i], y[i]);
      ASSERT_TRUE(same_bits(got[i], want[i])) << "kappa " << kappa << " n " << n << " point " << i << ": "
                                              << got[i] << " vs " << want[i];
    }
  }
}

// QWLINF against its one-point form: lines in s-z with and without
// residuals, points without an error, odd counts, and values that are no
// numbers.
TEST(LineLanes, FitsAndResidualsKeepTheOnePointBits) {
  std::mt19937 gen(16);
  std::uniform_real_distribution<float> s(-100.0f, 300.0f), slope(-3.0f, 3.0f), unit(0.0f, 1.0f);
  std::normal_distribution<float> off(0.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int t = 0; t < 2000; ++t) {
    const int n = t % 41;
    const float tl = slope(gen), z0 = 10.0f * off(gen);
    std::vector<float> x(n), y(n), e(n);
    for (int i = 0; i < n; ++i) {
      x[i] = s(gen);
      e[i] = unit(gen) < 0.15f ? 0.0f : t % 5 == 0 ? 1e-20f : 0.5f + unit(gen);
      y[i] = z0 + tl * x[i] + e[i] * off(gen);
    }
    if (t % 17 == 0 && n > 2) x[1] = nan;
    if (t % 19 == 0 && n > 3) y[2] = -inf;
    if (t % 23 == 0 && n > 3) e[n - 1] = -e[n - 1];
    for (const int ires : {0, 1}) {
      float pa[7], pb[7];
      std::vector<float> ra(n + 1, 7.0f), rb(n + 1, 7.0f);
      int ea = -1, eb = -1;
      QWLINF(x.data(), y.data(), e.data(), n, ires, pa, ra.data(), ea);
      qw::detail::linf_one_by_one(x.data(), y.data(), e.data(), n, ires, pb, rb.data(), eb);
      ASSERT_EQ(ea, eb) << t;
      for (int k = 0; k < 7; ++k) ASSERT_TRUE(same_bits(pa[k], pb[k])) << "fit " << t << " par " << k;
      for (int i = 0; i <= n; ++i) ASSERT_TRUE(same_bits(ra[i], rb[i])) << "fit " << t << " residual " << i;
    }
  }
}

// qw::cir2_points against qw::cir2 point by point: the feet of tracks of the
// chambers, loopers, points far off and odd values, every count.
TEST(Cir2Lanes, EveryPointKeepsTheOnePointBits) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> kap(-0.05f, 0.05f), ph(0.0f, 6.2831853f), dd(-5.0f, 5.0f),
      any(-200.0f, 200.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> x, y;
  for (int t = 0; t < 500; ++t) {
    float kappa = t % 13 == 0 ? 0.0f : kap(gen), phi0 = ph(gen), d0 = dd(gen);
    if (t % 47 == 0) kappa = 0.25f, d0 = -2.0f;  // the reference point at the centre
    if (t % 4 == 0) {
      x.clear(), y.clear();
      for (int i = 0; i < 1 + t % 31; ++i) x.push_back(any(gen)), y.push_back(any(gen));
    } else {
      along(kappa, phi0, d0, 1 + t % 75, -60.0 + t % 9, 0.2 + 0.1 * (t % 30), 0.01 * (t % 4), gen, x, y);
    }
    if (t % 17 == 0) x[0] = nan, y.back() = -inf;
    if (t % 19 == 0) x.back() = 0.0f, y.back() = -0.0f;
    float k, b, g, d, u;
    QWKABG(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
    const int n = static_cast<int>(x.size());
    std::vector<float> got(n + 1, 7.0f);
    qw::cir2_points(k, b, g, d, u, x.data(), y.data(), n, got.data());
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(same_bits(got[i], qw::cir2(k, b, g, d, u, x[i], y[i])))
          << "kappa " << kappa << " n " << n << " point " << i << " (" << x[i] << ", " << y[i] << ")";
    EXPECT_EQ(got[n], 7.0f);
  }
}

}  // namespace
