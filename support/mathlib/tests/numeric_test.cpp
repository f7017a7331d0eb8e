#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "fortran/units.hpp"
#include "testing/print.hpp"

namespace {

using xtavo_test::Printout;

TEST(Lorentz, BoostIntoRestFrameAndBack) {
  // Frame: a particle of mass 2 with momentum (1, 2, -0.5).
  float P[4] = {1, 2, -0.5f, 0};
  P[3] = std::sqrt(4 + 1 + 4 + 0.25f);
  float x[4];
  LOREN4(P, P, x);  // the frame's own four-momentum is at rest in it
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], 0, 1e-5);
  EXPECT_NEAR(x[3], 2, 1e-5);
  float a[4] = {0.3f, -0.1f, 0.7f, 0};
  a[3] = std::sqrt(0.09f + 0.01f + 0.49f + 0.0196f);  // pion-like mass 0.14
  LOREN4(P, a, x);
  float inv = x[3] * x[3] - x[0] * x[0] - x[1] * x[1] - x[2] * x[2];
  EXPECT_NEAR(inv, 0.0196, 1e-5);
  float y[4];
  LORENF(2, P, a, y);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(y[k], x[k], 1e-5);
  float back[4];
  LORENB(2, P, y, back);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[k], a[k], 1e-5);
  // A frame at rest: identity (no division by zero).
  float rest[4] = {0, 0, 0, 1.5f};
  LOREN4(rest, a, x);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(x[k], a[k]);
}

TEST(Permu, LexicographicOrderAndEnd) {
  int32_t ia[4] = {0, 0, 0, 0};
  std::vector<std::vector<int>> seen;
  for (PERMU(ia, 4); ia[0] != 0; PERMU(ia, 4)) seen.push_back({ia[0], ia[1], ia[2], ia[3]});
  ASSERT_EQ(seen.size(), 24u);
  std::vector<int> ref = {1, 2, 3, 4};
  for (auto& s : seen) {
    EXPECT_EQ(s, ref);
    std::next_permutation(ref.begin(), ref.end());
  }
  int32_t multi[3] = {1, 1, 2};
  int n = 1;
  while (PERMU(multi, 3), multi[0] != 0) ++n;
  EXPECT_EQ(n, 3);  // 112 121 211
  int32_t one[1] = {0};
  PERMU(one, 1);
  EXPECT_EQ(one[0], 0);
  int32_t ip[4];
  PERMUT(24, 4, ip);
  EXPECT_EQ((std::vector<int>{ip[0], ip[1], ip[2], ip[3]}), (std::vector<int>{4, 3, 2, 1}));
  PERMUT(2, 4, ip);
  EXPECT_EQ((std::vector<int>{ip[0], ip[1], ip[2], ip[3]}), (std::vector<int>{1, 2, 4, 3}));
}

TEST(Minimisers, MinvarAndRminfc) {
  int calls = 0;
  auto f = [&](float x, int) {
    ++calls;
    return (x - 1.3f) * (x - 1.3f) + 0.5f;
  };
  float x = 0, y, r;
  MINVAR(x, y, r, 1e-5f, 0.1f, 500, -10, 10, f);
  EXPECT_NEAR(x, 1.3, 1e-3);
  EXPECT_NEAR(y, 0.5, 1e-6);
  EXPECT_LE(calls, 500);
  // Minimum at the interval edge: the continuation keeps it there.
  x = 0;
  MINVAR(x, y, r, 1e-5f, 0.1f, 500, -1, 0.5f, f);
  EXPECT_NEAR(x, 0.5, 1e-3);
  // Call limit: message, best point so far, no endless loop.
  Printout cap;
  calls = 0;
  x = -8;
  MINVAR(x, y, r, 1e-5f, 0.01f, 10, -10, 10, f);
  EXPECT_LE(calls, 11);
  EXPECT_NE(cap.out.find("D509.1"), std::string::npos);

  float xm, ym;
  bool llm = false;
  RMINFC([](float t) { return std::cos(t); }, 2, 5, 3e-5f, 3e-5f, xm, ym, llm);
  EXPECT_NEAR(xm, fortran::pi<double>, 1e-3);
  EXPECT_NEAR(ym, -1, 1e-6);
  EXPECT_TRUE(llm);
  RMINFC([](float t) { return t; }, 0, 1, 1e-5f, 1e-5f, xm, ym, llm);
  EXPECT_NEAR(xm, 0, 1e-4);
  EXPECT_FALSE(llm);  // at the boundary
  RMINFC([](float t) { return t; }, 2, 2, 1e-5f, 1e-5f, xm, ym, llm);
  EXPECT_EQ(xm, 2);
}

TEST(Dsnleq, ThreeEquationsConvergeInFAndX) {
  // x^2 + y^2 + z^2 = 3, x = y, z = x^3 ; root (1, 1, 1) from (0.5, 0.7, 0.2)
  auto fcn = [](int, const double* x, double* f, int k) {
    if (k == 1) f[0] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] - 3;
    if (k == 2) f[1] = x[0] - x[1];
    if (k == 3) f[2] = x[2] - x[0] * x[0] * x[0];
  };
  double x[3] = {0.5, 0.7, 0.2}, f[3], w[18];
  int info = -1;
  DSNLEQ(3, x, f, 1e-6, 1e-6, 300, 0, info, fcn, w);
  EXPECT_EQ(info, 3);
  for (double v : x) EXPECT_NEAR(v, 1, 1e-6);
  // No solution: x^2 + 1 = 0 gives a non-converged status, never a hang.
  int calls = 0;
  auto none = [&](int, const double* x, double* f, int k) {
    ++calls;
    if (k == 1) f[0] = x[0] * x[0] + 1;
  };
  double x1[1] = {0.3}, f1[1], w1[4];
  DSNLEQ(1, x1, f1, 1e-6, 1e-6, 300, 0, info, none, w1);
  EXPECT_NE(info, 3);
  EXPECT_GT(info, 0);
  EXPECT_LE(calls, 300);
  DSNLEQ(0, x1, f1, 1e-6, 1e-6, 300, 0, info, none, w1);
  EXPECT_EQ(info, 0);
}

TEST(Eigen, Eisrs1AndDsyev) {
  // Symmetric 3x3 with known eigenvalues 1, 2, 4 (rotated diagonal).
  const double c = std::cos(0.4), s = std::sin(0.4);
  double q[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  double lam[3] = {4, 1, 2};
  float a[4 * 3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += q[i][k] * lam[k] * q[j][k];
      a[i + 4 * j] = static_cast<float>(v);
    }
  float wr[3], zr[12], work[3];
  int ierr = 9;
  EISRS1(4, 3, a, wr, zr, ierr, work);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(wr[0], 1, 1e-5);
  EXPECT_NEAR(wr[1], 2, 1e-5);
  EXPECT_NEAR(wr[2], 4, 1e-5);
  // A z = lambda z for each column.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      double az = 0;
      for (int j = 0; j < 3; ++j) az += a[i + 4 * j] * zr[j + 4 * k];
      EXPECT_NEAR(az, wr[k] * zr[i + 4 * k], 1e-5);
    }
  double sd[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5}, w[3], wk[192];
  int info = 9;
  DSYEV("V", "U", 3, sd, 3, w, wk, 192, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(w[0], 1, 1e-14);
  EXPECT_NEAR(w[2], 5, 1e-14);
  Printout cap;
  DSYEV("X", "U", 3, sd, 3, w, wk, 192, info);  // bad argument: message, no stop
  EXPECT_EQ(info, -1);
  DSYEV("V", "U", 3, sd, 3, w, wk, 2, info);
  EXPECT_EQ(info, -8);
  EXPECT_NE(cap.out.find("DSYEV"), std::string::npos);
}

TEST(Lfitw, WeightedLineAndResidualVariance) {
  float x[5] = {0, 1, 2, 3, 4}, y[5], w[5] = {1, 1, 1, 1, 1};
  for (int i = 0; i < 5; ++i) y[i] = 2.5f * x[i] - 1;
  float a, b, var = -1;
  LFITW(x, y, w, 5, 1, a, b, var);
  EXPECT_NEAR(a, 2.5, 1e-6);
  EXPECT_NEAR(b, -1, 1e-6);
  EXPECT_NEAR(var, 0, 1e-10);
  // An outlier with zero weight changes nothing; a heavy point pulls the line.
  y[2] += 10;
  w[2] = 0;
  LFITW(x, y, w, 5, 1, a, b, var);
  EXPECT_NEAR(a, 2.5, 1e-5);
  w[2] = 1;
  LFITW(x, y, w, 5, 1, a, b, var);
  // Unit weights: ordinary least squares; residuals -2,-2,8,-2,-2 of mean shift 2
  EXPECT_NEAR(a, 2.5, 1e-5);
  EXPECT_NEAR(b, 1, 1e-5);
  EXPECT_NEAR(var, (4 + 4 + 64 + 4 + 4) / 3.0, 1e-4);
  // Degenerate abscissae: no division by zero.
  float xs[3] = {1, 1, 1}, ys[3] = {1, 2, 3}, ws[3] = {1, 1, 1};
  LFITW(xs, ys, ws, 3, 1, a, b, var);
  EXPECT_EQ(a, 0);
  EXPECT_NEAR(b, 2, 1e-6);
}

}  // namespace
