// QWKARF takes its points' frame coordinates and weights two at a time:
// every output must keep the bits of the fit taking every point by the
// one-point steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

namespace {

bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

struct Out {
  int n = 0, ierr = 0;
  float f[13] = {}, covk[6] = {}, cov[6] = {};
};

template <typename Fit>
Out run(Fit fit, const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& sig,
        const std::vector<float>& ang) {
  Out o;
  o.n = static_cast<int>(x.size());
  float* f = o.f;
  fit(x.data(), y.data(), sig.data(), ang.data(), o.n, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], o.covk, f[8],
      f[9], f[10], f[11], o.cov, o.ierr);
  return o;
}

void expect_same(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& sig,
                 const std::vector<float>& ang, const char* what) {
  const Out a = run(QWKARF, x, y, sig, ang), b = run(qw::detail::karf_one_by_one, x, y, sig, ang);
  ASSERT_EQ(a.n, b.n) << what;
  ASSERT_EQ(a.ierr, b.ierr) << what << " n " << x.size();
  for (int k = 0; k < 12; ++k) ASSERT_TRUE(same_bits(a.f[k], b.f[k])) << what << " n " << x.size() << " output " << k;
  if (a.ierr != 0) return;
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(same_bits(a.covk[k], b.covk[k])) << what << " covk " << k;
    ASSERT_TRUE(same_bits(a.cov[k], b.cov[k])) << what << " cov " << k;
  }
}

TEST(KarimakiLanes, TracksOfTheChambersKeepTheOnePointBits) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> kap(-0.01, 0.01), ph(0.0, 6.2831853), dd(-3.0, 3.0), r0(10.0, 60.0),
      unit(0.0, 1.0);
  std::normal_distribution<double> off(0.0, 1.0);
  std::vector<float> x, y, sig, ang;
  for (int t = 0; t < 600; ++t) {
    const double k = t % 19 == 0 ? 0.0 : kap(gen), phi = ph(gen), d0 = dd(gen), s0 = r0(gen);
    const int n = 2 + t % 90;
    const double ds = 0.3 + 2.0 * unit(gen);
    x.clear(), y.clear(), sig.clear(), ang.clear();
    for (int i = 0; i < n; ++i) {
      const double s = s0 + ds * i, rad = k != 0 ? 1 / (2 * k) : 0;
      double px, py;
      if (k == 0) {
        px = s * std::cos(phi) + d0 * std::sin(phi), py = s * std::sin(phi) - d0 * std::cos(phi);
      } else {
        px = (d0 - rad) * std::sin(phi) + rad * std::sin(phi + 2 * k * s);
        py = -(d0 - rad) * std::cos(phi) - rad * std::cos(phi + 2 * k * s);
      }
      const double e = 0.02 * off(gen);
      x.push_back(static_cast<float>(px + e * std::sin(phi)));
      y.push_back(static_cast<float>(py - e * std::cos(phi)));
      // Points without an error, tiny errors, and errors of one sector or of each point.
      const double pick = unit(gen);
      sig.push_back(pick < 0.1 ? 0.0f : pick < 0.13 ? 1e-5f : 0.02f);
      ang.push_back(t % 2 == 0 ? 0.3f : static_cast<float>(std::atan2(py, px)));
    }
    if (t % 7 == 0 && n > 4) x[3] = x[2], y[3] = y[2];  // two points at one place: no slope
    if (t % 11 == 0 && n > 6) sig[n - 4] = 0.0f;         // the slope's partner without an error
    if (t % 13 == 0 && n > 5) ang[n / 2] = 0.31f;        // one point of another angle
    expect_same(x, y, sig, ang, "track");
  }
}

TEST(KarimakiLanes, FewAndManyPointsAndOddValuesKeepTheOnePointBits) {
  std::mt19937 gen(22);
  std::uniform_real_distribution<float> any(-100.0f, 100.0f), err(0.0f, 0.05f);
  std::vector<float> x, y, sig, ang;
  for (const int n : {1, 3, 4, 5, 6, 7, 8, 9, 299, 300, 301, 320}) {
    x.clear(), y.clear(), sig.clear(), ang.clear();
    for (int i = 0; i < n; ++i) {
      const double a = 0.01 * i;  // a looper of radius 40 cm
      x.push_back(static_cast<float>(40 * std::sin(a)) + 1e-3f * any(gen));
      y.push_back(static_cast<float>(40 - 40 * std::cos(a)) + 1e-3f * any(gen));
      sig.push_back(0.01f + 0.1f * err(gen));
      ang.push_back(i % 3 == 0 ? 0.5f : 0.7f);
    }
    expect_same(x, y, sig, ang, "count");
    // Random points about a plane: fits that fail or that find any circle.
    for (int i = 0; i < n; ++i) x[i] = any(gen), y[i] = any(gen), sig[i] = i % 4 == 1 ? 0.0f : err(gen);
    expect_same(x, y, sig, ang, "scatter");
  }
  // Points on a line along one axis, and all at one place.
  x.assign(12, 5.0f), y.assign(12, 0.0f), sig.assign(12, 0.01f), ang.assign(12, 0.0f);
  expect_same(x, y, sig, ang, "one place");
  for (int i = 0; i < 12; ++i) x[i] = 10.0f + i;
  expect_same(x, y, sig, ang, "line");
}

}  // namespace
