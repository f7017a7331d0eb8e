// Swimming: the helix of the system's track convention in the uniform
// field, the Highland width at a layer and along the jet chamber's gas,
// curlers cut.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"

using namespace rawsim;

namespace {
}

TEST(SimSwim, TheUniformFieldGivesTheTrackConventionsHelix) {
  SwimConfig c;
  c.scatter = false;
  c.rmax = 30;
  struct Case {
    Vec3 x0, p;
    double q;
  };
  for (Case k : {Case{{0.01, -0.002, 0.5}, {0.3, 0.4, 0.2}, 1}, Case{{0, 0, -2}, {-0.15, 0.12, -0.3}, -1},
                 Case{{0.02, 0.01, 0}, {5, -2, 1}, 1}, Case{{2, -3, 4}, {-0.2, -0.25, 0.05}, 1}}) {
    Trajectory t = swim_one(k.x0, k.p, k.q, 1e30, c);
    // The helix of the particle, and its point at arc length S from the
    // point of closest approach.
    truth::Helix h = truth::helix_of(k.x0, k.p, k.q, 4.35);
    double K = h.kappa, f = h.phi0;
    auto at = [&](double S) {
      return Vec3{-h.d0 * std::sin(f) + (std::sin(f + 2 * K * S) - std::sin(f)) / (2 * K),
                  h.d0 * std::cos(f) - (std::cos(f + 2 * K * S) - std::cos(f)) / (2 * K), h.z0 + S * h.tanl};
    };
    double pt = std::hypot(k.p.x, k.p.y);
    double S0 = std::remainder(std::atan2(k.p.y, k.p.x) - f, 2 * fortran::pi<double>) / (2 * K);
    Vec3 start = at(S0);
    EXPECT_NEAR(start.x, k.x0.x, 1e-6);
    EXPECT_NEAR(start.y, k.x0.y, 1e-6);
    EXPECT_NEAR(start.z, k.x0.z, 1e-6);
    int checked = 0;
    for (double a = 0; a < t.length(); a += 0.37) {
      Vec3 X = t.at(a);
      double r = std::hypot(X.x, X.y);
      if (r < 9 || r > 23) continue;
      ++checked;
      Vec3 H = at(S0 + a * pt / std::sqrt(pt * pt + k.p.z * k.p.z));
      EXPECT_NEAR(X.x, H.x, 1e-4);
      EXPECT_NEAR(X.y, H.y, 1e-4);
      EXPECT_NEAR(X.z, H.z, 1e-4);
    }
    EXPECT_GT(checked, 10);
  }
}

TEST(SimSwim, TheAngleAtALayerHasTheHighlandWidth) {
  SwimConfig c;
  c.rmax = 24;
  RMARIN(99, 0, 0);
  double sum2 = 0;
  int n = 0;
  const double p = 1.0, mass = 0.13957;
  for (int i = 0; i < 4000; ++i) {
    double phi = 2 * fortran::pi<double> * i / 4000.0;
    Trajectory t = swim_one_mass({0, 0, 0}, {p * std::cos(phi), p * std::sin(phi), 0}, 1, mass, 1e30, c);
    // The direction before and after the last layer (23.5 cm, 1.04 %).
    for (size_t k = 1; k < t.seg.size(); ++k) {
      const Segment &g = t.seg[k];
      if (std::fabs(std::hypot(g.x.x, g.x.y) - 23.5) > 1e-6) continue;
      const Segment &b = t.seg[k - 1];
      Vec3 xo, to;
      helix_step(b.x, b.t, b.omega, b.len, xo, to);
      double da = std::atan2(g.t.y, g.t.x) - std::atan2(to.y, to.x);
      sum2 += std::remainder(da, 2 * fortran::pi<double>) * std::remainder(da, 2 * fortran::pi<double>);
      ++n;
    }
  }
  ASSERT_GT(n, 3900);
  double xr = 0.0104, beta = p / std::sqrt(p * p + mass * mass);
  double th0 = 0.0136 / (beta * p) * std::sqrt(xr) * (1 + 0.038 * std::log(xr));
  EXPECT_NEAR(std::sqrt(sum2 / n), th0, 0.05 * th0);
}

// The jet chamber's gas scatters along the path: from 30 to 180 cm its
// share of the gas's Highland width, in each projection.
TEST(SimSwim, TheJetChambersGasScattersAlongThePath) {
  SwimConfig c;
  c.bz = 0;
  RMARIN(77, 0, 0);
  double sum2 = 0;
  const int n = 2000;
  const double p = 1.0, mass = 0.13957;
  for (int i = 0; i < n; ++i) {
    const double phi = 2 * fortran::pi<double> * i / n;
    const Trajectory t = swim_one_mass({0, 0, 0}, {p * std::cos(phi), p * std::sin(phi), 0}, 1, mass, 1e30, c);
    const Vec3 a = t.dir(30), b = t.dir(180);
    const double da = std::remainder(std::atan2(b.y, b.x) - std::atan2(a.y, a.x), 2 * fortran::pi<double>);
    sum2 += da * da;
  }
  const JcGas g;
  const double beta = p / std::sqrt(p * p + mass * mass);
  const double th0 = 0.0136 / (beta * p) * std::sqrt(g.x0) * (1 + 0.038 * std::log(g.x0)) * std::sqrt(150 / g.over);
  EXPECT_NEAR(std::sqrt(sum2 / n), th0, 0.06 * th0);
}

TEST(SimSwim, CurlersAreCutNotSwumForever) {
  SwimConfig c;
  c.scatter = false;
  c.max_path = 800;
  c.max_turns = 100;
  Trajectory t = swim_one({0, 0, 0}, {0.02, 0.0, 0.0001}, 1, 1e30, c);
  EXPECT_TRUE(t.capped);
  EXPECT_NEAR(t.length(), 800, 1e-6);
  // By default two turns: a circle of 15 cm radius, about 190 cm of path.
  c = SwimConfig{};
  c.scatter = false;
  Trajectory u = swim_one({0, 0, 0}, {0.02, 0.0, 0.0001}, 1, 1e30, c);
  EXPECT_TRUE(u.capped);
  EXPECT_NEAR(u.length(), 2 * 2 * fortran::pi<double> * 0.02 / (2 * samples::kFieldConstant * 4.35), 1.5);
}

TEST(SimSwim, TheFieldMapsSolenoidAndGrkutaFollowIt) {
  double x[3] = {0, 0, 0}, f[3];
  solenoid_field(x, f);
  EXPECT_NEAR(f[2], 4.33, 0.03);
  EXPECT_EQ(f[0], 0.0);
  SwimConfig c;
  c.field = FieldKind::Map;
  c.scatter = false;
  c.rmax = 30;
  Trajectory t = swim_one({0, 0, 0}, {0.5, 0.2, 0.1}, -1, 1e30, c);
  c.field = FieldKind::Uniform;
  c.bz = 4.33;
  Trajectory u = swim_one({0, 0, 0}, {0.5, 0.2, 0.1}, -1, 1e30, c);
  Vec3 a = t.at(20), b = u.at(20);
  EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 0.01);
}

TEST(SimSwim, ACosmicRayComesInStraightToTheVolume) {
  SwimConfig c;
  c.scatter = false;
  Trajectory t = swim_one({-600, 10, 3}, {3, 0, 0.15}, 1, 1200, c);
  ASSERT_GE(t.seg.size(), 2u);
  EXPECT_EQ(t.seg[0].omega, 0.0);
  Vec3 e = t.at(t.seg[0].len);
  EXPECT_NEAR(std::hypot(e.x, e.y), c.rmax, 1e-4);
  EXPECT_NEAR(e.y, 10, 1e-9);
  // Inside it bends: it leaves the volume on the other side, below y = 10.
  Vec3 out = t.at(t.length());
  EXPECT_GT(out.x, 0);
  EXPECT_LT(out.y, 10 - 1);
}

// The material inside the jet chamber is the detector of the experiment:
// without field a track turns only where it crosses a layer (thickness in
// radiation lengths beside the radius).
TEST(SimSwim, TheInnerMaterialIsThatOfTheExperimentsDetector) {
  const std::vector<std::pair<double, double>> outer = {
      {8.8, 0.0030}, {13.25, 0.0029}, {17.5, 0.0035}, {20.25, 0.0020}, {23.5, 0.0104}};
  struct Case {
    int experiment;
    std::vector<std::pair<double, double>> inner;
  };
  const Case cases[] = {
      {1001, {{8.0, 0.0088}}},
      {1003, {{5.4, 0.0031}, {6.2, 0.0046}, {7.7, 0.0046}, {8.2, 0.0108}}},
      {1006, {{5.4, 0.0031}, {8.2, 0.0108}}},
      {1008, {{5.4, 0.0031}, {6.3, 0.0071}, {6.96, 0.0006}, {7.6, 0.0071}, {8.2, 0.0108}}},
      {4, {{5.4, 0.0031}, {6.3, 0.0071}, {6.96, 0.0006}, {7.6, 0.0071}, {8.2, 0.0108}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.experiment);
    std::vector<std::pair<double, double>> want = k.inner;
    want.insert(want.end(), outer.begin(), outer.end());
    const std::vector<Layer> got = inner_layers(k.experiment);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].r, want[i].first);
      EXPECT_DOUBLE_EQ(got[i].x0, want[i].second);
    }
    SwimConfig c;
    c.rmax = 23.9, c.bz = 0, c.experiment = k.experiment;
    const Trajectory t = swim_one({0, 0, 0}, {0.06, 0.08, 0.01}, 1, 1e30, c);
    std::vector<double> radii;
    for (size_t i = 1; i < t.seg.size(); ++i) {
      const Segment &a = t.seg[i - 1], &g = t.seg[i];
      Vec3 xo, to;
      helix_step(a.x, a.t, a.omega, a.len, xo, to);
      if (std::hypot(g.t.x - to.x, g.t.y - to.y, g.t.z - to.z) > 1e-9) radii.push_back(std::hypot(g.x.x, g.x.y));
    }
    ASSERT_EQ(radii.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(radii[i], want[i].first, 1e-6);
  }
}

// The halving that decides midpoints from the line through the values
// taken gives the ends of plain halving, to the bit: along curling,
// scattered, mapped-field and cosmic paths (pieces joined with turns and,
// in the map, with small jumps), for linear forms and for the radius.
TEST(SimSwim, HalvingByTheLineGivesThePlainHalvingsEnds) {
  struct Case {
    Vec3 x0, p;
    double q;
    FieldKind field;
  } cases[] = {{{0, 0, 0}, {0.12, 0.05, 0.03}, 1, FieldKind::Uniform},
               {{0, 0, 0}, {2.0, -1.0, 0.8}, -1, FieldKind::Uniform},
               {{0, 0, 0}, {0.5, 0.2, 0.1}, -1, FieldKind::Map},
               {{-600, 10, 3}, {3, 0, 0.15}, 1, FieldKind::Uniform}};
  RMARIN(4711, 0, 0);
  long taken = 0, plain = 0;
  int intervals = 0;
  for (const Case &k : cases) {
    SwimConfig c;
    c.field = k.field;
    const Trajectory t = swim_one(k.x0, k.p, k.q, 1200, c);
    ASSERT_FALSE(t.seg.empty());
    for (double s0 = 0; s0 + 0.5 <= t.length(); s0 += 0.37) {
      const double s1 = s0 + 0.5, sm = s0 + 0.5 * std::sin(7 * s0) * std::sin(7 * s0);
      const Vec3 pm = t.at(sm);
      const double a = 3 * s0, ca = std::cos(a), sa = std::sin(a), R = std::hypot(pm.x, pm.y);
      const std::function<double(double)> forms[] = {
          [&](double s) {
            const Vec3 x = t.at(s);
            return ca * x.x + sa * x.y - (ca * pm.x + sa * pm.y);
          },
          [&](double s) {
            const Vec3 x = t.at(s);
            return std::hypot(x.x, x.y) - R;
          }};
      for (int f = 0; f < 2; ++f) {
        const double f0 = forms[f](s0), f1 = forms[f](s1);
        if (f0 == 0 || f0 * f1 > 0 || (f == 1 && R < 3)) continue;
        double lo = s0, hi = s1;
        for (int it = 0; it < 50; ++it, ++plain) {
          const double m = 0.5 * (lo + hi);
          (forms[f](m) * f0 > 0 ? lo : hi) = m;
        }
        double glo, ghi;
        const double bend = f == 1 ? 1.01 / (R - 1) : 0.0;
        halve(t, s0, s1, f0, f1, 50, 0.0, bend, [&](double m) { return ++taken, forms[f](m); }, glo, ghi);
        EXPECT_EQ(glo, lo) << "case " << &k - cases << " s0 " << s0 << " form " << f;
        EXPECT_EQ(ghi, hi) << "case " << &k - cases << " s0 " << s0 << " form " << f;
        ++intervals;
      }
    }
  }
  EXPECT_GT(intervals, 100);
  // The line decides most midpoints.
  EXPECT_LT(taken, plain / 2);
}
