// The straight-line geometry of the matching: plane and cylinder crossings
// with their errors, and the join chi-square of a barrel and an end-cap
// track.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "mathlib/mathlib.hpp"
#include "muon/mm/tests/mm_fixture.hpp"

using namespace mmtest;

namespace {
using V3 = std::array<float, 3>;
struct Case {
  V3 p, d;
  int k;
  float value;
};
constexpr V3 kEP = {0.3f, 0.4f, 2.0f}, kED = {0.01f, 0.02f, 0.015f};

// Linear propagation by central differences: each input moved by its error
// alone, the squared changes of output i summed.
double propagated(const std::function<double(const V3&, const V3&)>& f, V3 p, V3 d) {
  double s = 0;
  for (int which = 0; which < 2; ++which)
    for (int j = 0; j < 3; ++j) {
      V3 a = p, b = d;
      const double h = (which == 0 ? kEP : kED)[static_cast<size_t>(j)] * 1e-3;
      V3& x = which == 0 ? a : b;
      x[static_cast<size_t>(j)] += static_cast<float>(h);
      const double up = f(a, b);
      x[static_cast<size_t>(j)] -= static_cast<float>(2 * h);
      const double dn = f(a, b);
      const double g = (up - dn) / (2 * h) * (which == 0 ? kEP : kED)[static_cast<size_t>(j)];
      s += g * g;
    }
  return std::sqrt(s);
}
}  // namespace

TEST(MmGeometry, PlaneCrossingAndItsErrors) {
  const Case cases[] = {{{100, 200, 30}, {0.3f, 0.4f, 0.866f}, 3, 581},
                        {{-50, 420, -10}, {-0.2f, 0.9f, -0.38f}, 3, -581},
                        {{10, 20, 30}, {0.8f, 0.1f, 0.59f}, 1, 400},
                        {{10, 20, 30}, {0.1f, -0.7f, 0.7f}, 2, -300}};
  for (const Case& c : cases) {
    const int a = c.k - 1;
    float out[3], eout[3];
    EXTOPL(c.p.data(), kEP.data(), c.d.data(), kED.data(), c.value, out, eout, c.k);
    const double t = (c.value - c.p[static_cast<size_t>(a)]) / c.d[static_cast<size_t>(a)];
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], c.p[static_cast<size_t>(i)] + t * c.d[static_cast<size_t>(i)], 1e-3) << c.k << i;
      if (i == a) continue;
      auto f = [&](const V3& p, const V3& d) {
        return p[static_cast<size_t>(i)] + (c.value - p[static_cast<size_t>(a)]) / d[static_cast<size_t>(a)] *
                                               d[static_cast<size_t>(i)];
      };
      EXPECT_NEAR(eout[i], propagated(f, c.p, c.d), 2e-3 * eout[i]) << c.k << i;
    }
  }
  // A line in the plane's own direction: the far-away answer.
  const V3 p{1, 2, 3}, d{1, 0, 0};
  float out[3], eout[3];
  EXTOPL(p.data(), kEP.data(), d.data(), kED.data(), 581, out, eout, 3);
  EXPECT_EQ(out[2], 581.0f);
  EXPECT_EQ(out[0], 1.0E6f);
  EXPECT_EQ(eout[2], 1.0E6f);
}

TEST(MmGeometry, CylinderCrossingAndItsErrors) {
  // Lines about the z axis (k = 3), the x axis (k = 1), and one with no x
  // component, which is followed along y.
  const Case cases[] = {{{100, 50, 30}, {0.6f, 0.7f, 0.39f}, 3, 450},
                        {{-200, 10, -80}, {-0.9f, 0.3f, -0.3f}, 3, 520},
                        {{10, 100, 30}, {0.5f, 0.5f, 0.707f}, 1, 300},
                        {{40, 60, 30}, {0.0f, 0.95f, 0.31f}, 3, 450}};
  for (const Case& c : cases) {
    const int a = c.k - 1, u = c.k % 3, v = (c.k + 1) % 3;
    float o1[3], e1[3], o2[3], e2[3];
    EXTOCY(c.p.data(), kEP.data(), c.d.data(), kED.data(), c.value, o1, e1, o2, e2, c.k);
    for (const float* o : {o1, o2}) {
      EXPECT_NEAR(std::hypot(o[u], o[v]), c.value, 1e-3) << c.k;
      // On the line: the offset from P is parallel to D.
      double cr = 0;
      const double w[3] = {o[0] - c.p[0], o[1] - c.p[1], o[2] - c.p[2]};
      cr += std::pow(w[1] * c.d[2] - w[2] * c.d[1], 2) + std::pow(w[2] * c.d[0] - w[0] * c.d[2], 2) +
            std::pow(w[0] * c.d[1] - w[1] * c.d[0], 2);
      EXPECT_LT(std::sqrt(cr), 0.05) << c.k;
    }
    EXPECT_GT(std::fabs(o1[a] - o2[a]) + std::fabs(o1[u] - o2[u]), 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(e1[i]) && std::isfinite(e2[i])) << c.k << i;
    if (c.d[static_cast<size_t>(u)] == 0) continue;
    // The error across: propagated through the slope m and the offset c of
    // the transverse line, taken as independent.
    const double m = c.d[static_cast<size_t>(v)] / c.d[static_cast<size_t>(u)];
    const double cc = c.p[static_cast<size_t>(v)] - m * c.p[static_cast<size_t>(u)];
    const double du = c.d[static_cast<size_t>(u)], dv = c.d[static_cast<size_t>(v)];
    const double sm = std::fabs(m) * std::hypot(kED[static_cast<size_t>(u)] / du, kED[static_cast<size_t>(v)] / dv);
    const double sc = std::sqrt(std::pow(c.p[static_cast<size_t>(u)] * sm, 2) +
                                std::pow(kEP[static_cast<size_t>(v)], 2) + std::pow(m * kEP[static_cast<size_t>(u)], 2));
    const double R = c.value;
    for (int s = 0; s < 2; ++s) {
      auto root = [&](double mm, double c0) {
        const double q = std::sqrt((1 + mm * mm) * R * R - c0 * c0);
        return ((s == 0 ? q : -q) - c0 * mm) / (1 + mm * mm);
      };
      const double gm = (root(m + 1e-6, cc) - root(m - 1e-6, cc)) / 2e-6;
      const double gc = (root(m, cc + 1e-3) - root(m, cc - 1e-3)) / 2e-3;
      const double want = std::hypot(gm * sm, gc * sc);
      EXPECT_NEAR((s == 0 ? e1 : e2)[u], want, 1e-3 * want + 1e-4) << c.k << s;
    }
  }
  // Missing the cylinder, and a line along its axis: all six outputs 0.
  for (const Case& c : {Case{{600, 0, 0}, {0, 1, 0}, 3, 450}, Case{{10, 10, 0}, {0, 0, 1}, 3, 450}}) {
    float o1[3] = {9, 9, 9}, e1[3] = {9, 9, 9}, o2[3] = {9, 9, 9}, e2[3] = {9, 9, 9};
    EXTOCY(c.p.data(), kEP.data(), c.d.data(), kED.data(), c.value, o1, e1, o2, e2, c.k);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(o1[i] == 0 && e1[i] == 0 && o2[i] == 0 && e2[i] == 0);
  }
}

TEST_F(MmTest, JoinChiSquareIsTheResidualsAgainstTheirCovariance) {
  Line b{{300, 400, 200}, {0.5, 0.6, 0.62}};
  b.ep[0] = 0.2, b.ep[1] = 0.25, b.ep[2] = 3;
  Line e{{352, 455, 539.55}, {0.52, 0.59, 0.63}};
  const int lb = barrel_track(b);
  endcap_tracks({e});
  const int le = metp(1);
  Q(lb + 27) = 4e-4f, Q(lb + 29) = 6e-4f, Q(lb + 30) = 0.01f;
  Q(le + 27) = 3e-4f, Q(le + 29) = 2e-4f;
  float prob = -1, chi2 = -1;
  int ierr = 7;
  MMJPRO(lb, le, prob, chi2, ierr);
  ASSERT_EQ(ierr, 0);
  // The same in the test's own terms.
  auto w = [](int l, int k) { return static_cast<double>(Q(l + k)); };
  double P1[3], P2[3], D1[3], D2[3];
  for (int i = 0; i < 3; ++i) P1[i] = w(lb, 14 + i), P2[i] = w(le, 14 + i), D1[i] = w(lb, 17 + i), D2[i] = w(le, 17 + i);
  const double s = ((P1[0] - P2[0]) * D2[0] + (P1[1] - P2[1]) * D2[1] + (P1[2] - P2[2]) * D2[2]) /
                   (D1[0] * D2[0] + D1[1] * D2[1] + D1[2] * D2[2]);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = P2[i] + s * D1[i] - P1[i];
  const double h = std::hypot(D2[0], D2[1]);
  const double U[3] = {D2[1] / h, -D2[0] / h, 0};
  const double V[3] = {U[1] * D2[2], -U[0] * D2[2], U[0] * D2[1] - U[1] * D2[0]};
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  const double r[4] = {dot(q, V), dot(D1, V), dot(q, U), dot(D1, U)};
  double c11 = 2 * w(lb, 30) * V[0] * V[1] + w(le, 29) * s * s, c33 = 2 * w(lb, 30) * U[0] * U[1] + w(le, 27) * s * s;
  for (int i = 0; i < 3; ++i)
    c11 += (w(lb, 20 + i) + w(le, 20 + i)) * V[i] * V[i], c33 += (w(lb, 20 + i) + w(le, 20 + i)) * U[i] * U[i];
  const double c12 = w(le, 29) * s, c22 = w(le, 29) + std::pow(1 - D1[2] * D1[2], 2) * w(lb, 29);
  const double c34 = w(le, 27) * s, c44 = w(lb, 27) + w(le, 27);
  // Two independent 2 x 2 blocks.
  auto block = [](double a, double b, double d, double x, double y) {
    return (d * x * x - 2 * b * x * y + a * y * y) / (a * d - b * b);
  };
  const double want = block(c11, c12, c22, r[0], r[1]) + block(c33, c34, c44, r[2], r[3]);
  EXPECT_NEAR(chi2, want, 1e-4 * want);
  EXPECT_NEAR(prob, PROB(static_cast<float>(want), 4), 1e-6);

  // No errors at all: the covariance cannot be inverted.
  for (int k = 20; k <= 30; ++k) Q(lb + k) = Q(le + k) = 0;
  MMJPRO(lb, le, prob, chi2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(prob, 0.0f);
  EXPECT_EQ(chi2, 0.0f);
  MMJOIN();
  EXPECT_EQ(count_lines("Could not invert matrix in MMJPRO"), 1);
  EXPECT_EQ(IQ(lb + 1), 0);
}
