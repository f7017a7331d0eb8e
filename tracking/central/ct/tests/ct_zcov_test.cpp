// The s-z fit of a central track with separate vertex-chamber and z-chamber
// lines: against one least-squares fit of all points, and the correlation of
// tan lambda and z0 it reports against the spread of simulated fits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tracking/central/ct/ct.hpp"

namespace {

struct Points {
  std::vector<float> s, z, sig;
  int ncv = 0, ncj = 0, ncz = 0;
};

// Vertex-chamber points at s 9-14 cm, jet-chamber points at 26-180 cm with
// charge-division errors, z-chamber points at 190-200 cm.
Points make(int ncv, int ncj, int ncz, double tanl, double z0, std::mt19937_64 &rng) {
  std::normal_distribution<double> g;
  Points p;
  p.ncv = ncv, p.ncj = ncj, p.ncz = ncz;
  auto add = [&](double s, double sig) {
    p.s.push_back(static_cast<float>(s));
    p.sig.push_back(static_cast<float>(sig));
    p.z.push_back(static_cast<float>(z0 + tanl * s + sig * g(rng)));
  };
  for (int i = 0; i < ncv; ++i) add(9 + 5.0 * i / std::max(1, ncv - 1), 0.4);
  for (int i = 0; i < ncj; ++i) add(26 + 154.0 * i / std::max(1, ncj - 1), 2.0);
  for (int i = 0; i < ncz; ++i) add(190 + 10.0 * i / std::max(1, ncz - 1), 0.05);
  return p;
}

struct Fit {
  double tanl, z0, vtt, vtz, vzz;
};

// One weighted least-squares line z = z0 + tanl s through every point.
Fit joint(const Points &p) {
  double a = 0, b = 0, c = 0, y0 = 0, y1 = 0;
  for (size_t i = 0; i < p.s.size(); ++i) {
    const double w = 1 / (double(p.sig[i]) * p.sig[i]), s = p.s[i], z = p.z[i];
    a += w, b += w * s, c += w * s * s, y0 += w * z, y1 += w * s * z;
  }
  const double d = a * c - b * b;
  return {(a * y1 - b * y0) / d, (c * y0 - b * y1) / d, a / d, -b / d, c / d};
}

Fit ctzfit(const Points &p) {
  float tanl = 0, z0 = 0, cov[3] = {}, chi2 = 0;
  std::vector<float> res(p.s.size());
  int ifail = -1;
  CTZFIT(p.s.data(), p.z.data(), p.sig.data(), p.ncv, p.ncj, p.ncz, tanl, z0, cov, res.data(), chi2, ifail);
  EXPECT_EQ(ifail, 0);
  return {tanl, z0, cov[0], cov[1], cov[2]};
}

class CtZcov : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 1; k <= 27; ++k) saved_[k - 1] = CTOCS.R(k), CTOCS.R(k) = 0;
  }
  void TearDown() override {
    for (int k = 1; k <= 27; ++k) CTOCS.R(k) = saved_[k - 1];
  }
  float saved_[27] = {};
};

}  // namespace

TEST_F(CtZcov, SeparateLinesCombineAsOneLeastSquaresFit) {
  struct Case {
    int ncv, ncj, ncz;
  };
  std::mt19937_64 rng(3);
  // Jet chamber alone, with the vertex chamber, with the z chamber, with both,
  // and too few vertex-chamber points for a line of their own.
  for (const Case &c : {Case{0, 60, 0}, Case{4, 60, 0}, Case{0, 60, 4}, Case{6, 120, 5}, Case{2, 40, 0}}) {
    const Points p = make(c.ncv, c.ncj, c.ncz, 0.7, -1.5, rng);
    const Fit a = ctzfit(p), b = joint(p);
    const auto tag = ::testing::Message() << c.ncv << "/" << c.ncj << "/" << c.ncz;
    EXPECT_NEAR(a.tanl, b.tanl, 1e-4 + 1e-3 * std::sqrt(b.vtt)) << tag;
    EXPECT_NEAR(a.z0, b.z0, 1e-3 + 1e-3 * std::sqrt(b.vzz)) << tag;
    EXPECT_NEAR(a.vtt, b.vtt, 1e-3 * b.vtt) << tag;
    EXPECT_NEAR(a.vzz, b.vzz, 1e-3 * b.vzz) << tag;
    EXPECT_NEAR(a.vtz, b.vtz, 1e-3 * std::sqrt(b.vtt * b.vzz)) << tag;
  }
}

TEST_F(CtZcov, TanLambdaAtTheTrueZ0ImprovesByTheReportedCorrelation) {
  // Moving the fitted tan lambda to the true z0 with the fit's own
  // covariance removes the part correlated with z0: its spread falls to
  // sqrt(Vtt - Vtz^2 / Vzz).
  std::mt19937_64 rng(11);
  const double tanl = 0.4, z0 = 2.0;
  double s1 = 0, s2 = 0, want = 0;
  const int n = 400;
  for (int k = 0; k < n; ++k) {
    const Fit f = ctzfit(make(5, 80, 0, tanl, z0, rng));
    const double moved = f.tanl + f.vtz / f.vzz * (z0 - f.z0);
    s1 += (f.tanl - tanl) * (f.tanl - tanl), s2 += (moved - tanl) * (moved - tanl);
    want += f.vtt - f.vtz * f.vtz / f.vzz;
  }
  const double before = std::sqrt(s1 / n), after = std::sqrt(s2 / n);
  EXPECT_LT(after, 0.9 * before);
  EXPECT_NEAR(after, std::sqrt(want / n), 0.1 * after);
}
