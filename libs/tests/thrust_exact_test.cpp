// The exhaustive thrust against searches written out in the test: over every
// split of a planar event by a line of its plane, and over every sign pattern of
// a small event in space. The fast thrust's frame when nothing lies across the
// thrust axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/px.hpp"

namespace {


struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(V a) { return std::sqrt(dot(a, a)); }

using Event = std::vector<float>;  // 4 words a particle

V mom(const Event& p, int i) { return {p[4 * i], p[4 * i + 1], p[4 * i + 2]}; }
int count(const Event& p) { return int(p.size() / 4); }

double sum_length(const Event& p) {
  double s = 0;
  for (int i = 0; i < count(p); ++i) s += norm(mom(p, i));
  return s;
}

// max |sum s_k p_k| over the splits of a planar event by a line through the
// origin: the split is constant between the directions at right angles to the
// particles, so one axis inside each such interval covers all of them.
double planar_thrust(const Event& p, V e1, V e2) {
  const int n = count(p);
  std::vector<double> cut;
  for (int i = 0; i < n; ++i) {
    V q = mom(p, i);
    if (norm(q) == 0) continue;
    double phi = std::atan2(dot(q, e2), dot(q, e1)) + fortran::pi<double> / 2;
    cut.push_back(std::fmod(std::fmod(phi, fortran::pi<double>) + fortran::pi<double>, fortran::pi<double>));
  }
  std::sort(cut.begin(), cut.end());
  if (cut.empty()) return 0;
  cut.push_back(cut.front() + fortran::pi<double>);
  double best = 0;
  for (size_t c = 0; c + 1 < cut.size(); ++c) {
    if (cut[c + 1] - cut[c] < 1e-9 && cut.size() > 2) continue;
    double th = 0.5 * (cut[c] + cut[c + 1]);
    if (cut.size() == 2) th = cut[0] + fortran::pi<double> / 2;
    V a = std::cos(th) * e1 + std::sin(th) * e2, s{0, 0, 0};
    for (int i = 0; i < n; ++i) s = s + (dot(a, mom(p, i)) >= 0 ? 1.0 : -1.0) * mom(p, i);
    best = std::max(best, norm(s));
  }
  return best / sum_length(p);
}

// max |sum s_k p_k| over all sign patterns.
double pattern_thrust(const Event& p) {
  const int n = count(p);
  double best = 0;
  for (unsigned bits = 0; bits < (1u << (n - 1)); ++bits) {
    V s = mom(p, n - 1);
    for (int i = 0; i < n - 1; ++i) s = s + ((bits >> i) & 1 ? -1.0 : 1.0) * mom(p, i);
    best = std::max(best, norm(s));
  }
  return best / sum_length(p);
}

// n momenta in the plane spanned by e1, e2; copies and back-to-back partners
// mixed in when asked.
Event planar(int n, V e1, V e2, std::mt19937& rng, bool repeats) {
  std::uniform_real_distribution<double> ang(0, 2 * fortran::pi<double>), len(0.1, 3);
  Event p(4 * n);
  for (int i = 0; i < n; ++i) {
    double a = ang(rng), l = len(rng);
    V q = l * std::cos(a) * e1 + l * std::sin(a) * e2;
    if (repeats && i >= 2 && i % 3 == 0) q = mom(p, i - 2);
    if (repeats && i >= 1 && i % 5 == 1) q = -0.5 * mom(p, i - 1);
    p[4 * i] = float(q.x), p[4 * i + 1] = float(q.y), p[4 * i + 2] = float(q.z);
    p[4 * i + 3] = float(norm(q));
  }
  return p;
}

// An orthonormal pair spanning a randomly tilted plane.
void tilted(std::mt19937& rng, V& e1, V& e2) {
  std::normal_distribution<double> g;
  V a{g(rng), g(rng), g(rng)}, b{g(rng), g(rng), g(rng)};
  e1 = (1 / norm(a)) * a;
  b = b + (-dot(b, e1)) * e1;
  e2 = (1 / norm(b)) * b;
}

void expect_exact(const Event& p, double want, const std::string& what) {
  float t = -1, ax[3];
  int ierr = 99;
  PXTTH3(count(p), 4, p.data(), t, ax, ierr);
  SCOPED_TRACE(what);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(t, want, 2e-5);
  double along = 0;  // the axis reproduces its own value
  for (int i = 0; i < count(p); ++i) along += std::fabs(dot({ax[0], ax[1], ax[2]}, mom(p, i)));
  EXPECT_NEAR(along / sum_length(p), want, 2e-5);
}

TEST(ExactThrust, PlanarEventsTakeTheBestSplitByALine) {
  std::mt19937 rng(11);
  const V ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
  const struct {
    const char* name;
    bool tilt, repeats;
  } kinds[] = {{"xy plane", false, false}, {"yz plane", false, false}, {"tilted", true, false},
               {"xy with copies", false, true}, {"tilted with copies", true, true}};
  for (const auto& k : kinds)
    for (int n = 3; n <= 40; ++n) {
      V e1 = ex, e2 = ey;
      if (std::string(k.name) == "yz plane") e1 = ey, e2 = ez;
      if (k.tilt) tilted(rng, e1, e2);
      Event p = planar(n, e1, e2, rng, k.repeats);
      expect_exact(p, planar_thrust(p, e1, e2), std::string(k.name) + " n=" + std::to_string(n));
    }
}

TEST(ExactThrust, SpaceEventsTakeTheBestSignPattern) {
  std::mt19937 rng(5);
  std::normal_distribution<double> g;
  for (int e = 0; e < 60; ++e) {
    const int n = 2 + e % 13;
    Event p(4 * n);
    for (int i = 0; i < n; ++i) {
      V q{g(rng), g(rng), g(rng)};
      if (e % 4 == 3 && i == 2) q = {0, 0, 0};                    // one at rest
      if (e % 4 == 2 && i >= 3) q = mom(p, i % 3);                 // three coplanar directions
      p[4 * i] = float(q.x), p[4 * i + 1] = float(q.y), p[4 * i + 2] = float(q.z);
      p[4 * i + 3] = float(norm(q));
    }
    expect_exact(p, pattern_thrust(p), "event " + std::to_string(e) + " n=" + std::to_string(n));
  }
}

// Everything along one line, or nearly: the major and minor axes still form
// a right-handed or left-handed orthonormal frame with the thrust axis.
TEST(FastThrust, FrameWhenNothingLiesAcrossTheAxis) {
  const struct {
    const char* name;
    std::vector<float> p;
  } cases[] = {
      {"back to back along x", {1, 0, 0, 1, -1, 0, 0, 1}},
      {"back to back along z", {0, 0, 2, 2, 0, 0, -2, 2}},
      {"collinear, tilted, unequal", {1, 2, 2, 3, -2, -4, -4, 6, 0.5f, 1, 1, 1.5f}},
      {"almost collinear", {0, 0, 3, 3, 1e-6f, 0, -3, 3, 0, -1e-6f, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float t[3], ax[9];
    int ierr = 99;
    PXLTH4(int(c.p.size() / 4), 4, c.p.data(), t, ax, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(t[2], 1, 1e-5);
    EXPECT_LE(t[0], 1e-4);
    EXPECT_LE(t[1], 1e-4);
    V a[3];
    for (int k = 0; k < 3; ++k) a[k] = {ax[3 * k], ax[3 * k + 1], ax[3 * k + 2]};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(norm(a[k]), 1, 1e-5) << "axis " << k;
      for (int l = k + 1; l < 3; ++l) EXPECT_NEAR(dot(a[k], a[l]), 0, 1e-5) << "axes " << k << l;
    }
  }
}

}  // namespace
