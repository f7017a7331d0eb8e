// Circle and line fits, circle geometry and parameter transport, checked
// against exact circles, closed forms and brute-force references.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/op/op_fit.hpp"

namespace {


// Drives the circle and line fits with synthetic point lists whose true parameters are known, and
// compares the results with closed forms or with sums worked out here. On the circle side, a list
// goes through OPSFIT, whose five-word record then feeds OPSMSR for residuals, OPSREF to move the
// reference point, and OPSERR or OPSACC for the error matrix. On the line side, OPZFIT fills a
// work array that OPZERR and OPZUPD need afterwards, so the fit has to come first. The routines
// report through an integer code, and several tests prefill the outputs to show what a failing
// call leaves alone. The packed inverses are checked separately against a dense elimination.
struct Points {
  std::vector<float> x, y;
  // Holds one flag per point, 1 for used and 0 for skipped. It must stay as long as x and y,
  // because n() looks at x alone and is passed along with the raw pointers.
  std::vector<int32_t> use;
  int n() const { return static_cast<int>(x.size()); }
};

// n points on the circle of centre (cx, cy) and radius r, counter-clockwise
// from angle a0 in steps da (clockwise when da < 0), smeared radially.
Points on_circle(double cx, double cy, double r, double a0, double da, int n, double sigma = 0,
                 unsigned seed = 1) {
  // A fixed seed makes a list repeatable from run to run; callers that need independent smearings
  // must pass different seeds.
  std::mt19937 gen(seed);
  std::normal_distribution<double> g(0, 1);
  Points p;
  for (int i = 0; i < n; ++i) {
    // With sigma = 0 the random term vanishes and the points are exact up to the rounding to
    // float.
    const double a = a0 + i * da, rr = r + sigma * g(gen);
    p.x.push_back(static_cast<float>(cx + rr * std::cos(a)));
    p.y.push_back(static_cast<float>(cy + rr * std::sin(a)));
    p.use.push_back(1);
  }
  return p;
}

// Centre and radius of a fitted record.
void centre_of(const float* par, double& cx, double& cy, double& r) {
  // The record is a reference point, a unit direction and 1/(2R). The centre lies one radius to
  // the left of the direction, along (-par[3], par[2]). A negative par[4] puts it on the right and
  // makes r negative; a straight record with par[4] = 0 has no centre and must not be passed in.
  cx = par[0] - par[3] / (2.0 * par[4]);
  cy = par[1] + par[2] / (2.0 * par[4]);
  r = 1 / (2.0 * par[4]);
}

struct CircleCase {
  double cx, cy, r, a0, da;
  int n;
  int code;  // expected fit code: 1 conformal, 0 plane
};

TEST(CjFitCircle, ExactCirclesComeBackInEitherPointOrder) {
  // In the last row the 50 points cover 49 * 1e-5 * 1e5 = 49 units of arc, with a sagitta of about
  // 49 * 49 / (8 * 1e5) = 0.003, so the curvature is barely visible in the points.
  const CircleCase cases[] = {
      {-40, 70, 80, -1.2, 0.02, 40, 1},     // a quarter turn
      {300, -500, 600, 2.1, -0.003, 100, 1}, // turning right, seen in order
      {10, 5, 25, 0.3, 0.12, 20, 1},        // a tight arc of 130 degrees
      {0, 1e5, 1e5, -fortran::pi<double> / 2, 1e-5, 50, 0}, // nearly straight: the plane mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R " << c.r << " da " << c.da);
    // Reversing the list swaps the apparent sense of rotation. The same expectations hold both
    // times, so the sign of the fitted curvature may not depend on the point order.
    for (bool reversed : {false, true}) {
      Points p = on_circle(c.cx, c.cy, c.r, c.a0, c.da, c.n);
      if (reversed) {
        std::reverse(p.x.begin(), p.x.end());
        std::reverse(p.y.begin(), p.y.end());
      }
      float par[5] = {};
      double w[12] = {};
      int code = -1;
      OPSFIT(p.x.data(), p.y.data(), p.n(), p.use.data(), par, w, code);
      ASSERT_EQ(code, c.code);
      EXPECT_NEAR(par[2] * par[2] + par[3] * par[3], 1.0, 1e-5);
      EXPECT_GE(par[4], 0);
      // The tolerance is relative, 2e-4 of the curvature, since the radii run from 25 to 1e5.
      EXPECT_NEAR(par[4], 1 / (2 * c.r), 2e-4 / (2 * c.r));
      double cx, cy, r;
      centre_of(par, cx, cy, r);
      EXPECT_NEAR(cx, c.cx, 2e-4 * c.r);
      EXPECT_NEAR(cy, c.cy, 2e-4 * c.r);
      // The first work word is the number of used points.
      EXPECT_EQ(w[0], c.n);
      if (c.code == 0) {
        EXPECT_EQ(w[10], kOpNoValue);
      }
      // The direction of motion turns left: it is counter-clockwise about the centre.
      const double cross = (par[0] - cx) * par[3] - (par[1] - cy) * par[2];
      EXPECT_GT(cross, 0);
      float var = -1;
      std::vector<float> res(c.n);
      int nused = 0, mc = -1;
      OPSMSR(p.x.data(), p.y.data(), p.n(), p.use.data(), par, var, nused, res.data(), mc);
      EXPECT_EQ(mc, 0);
      EXPECT_EQ(nused, c.n);
      // The points are exact, so what remains is rounding, which grows with the size of the
      // circle; hence a bound in proportion to R.
      EXPECT_LT(std::sqrt(var), 2e-5 * c.r);
    }
  }
}

TEST(CjFitCircle, ThreePointsNinetyDegreeChordsAndShortLists) {
  // Three used points of four: code 2; in the plane mode a straight line.
  Points bent = on_circle(0, 0, 50, 0, 0.3, 4);
  // Dropping the third point leaves 0, 0.3 and 0.9 rad, still on the circle of radius 50, so the
  // expected curvature word is 1 / (2 * 50) = 0.01.
  bent.use[2] = 0;
  float par[5] = {};
  double w[12] = {};
  int code = -1;
  OPSFIT(bent.x.data(), bent.y.data(), 4, bent.use.data(), par, w, code);
  EXPECT_EQ(code, 2);
  EXPECT_NEAR(par[4], 0.01, 1e-4);

  Points line = {{0, 1, 2, 3}, {0, 1, 0, 3}, {1, 1, 0, 1}};
  // Replaces the y values given above. The used points (0, 0), (1, 0.1) and (3, 0.3) are collinear
  // with slope 0.1, while the unused (2, 0) lies off the line and would bend the result if its
  // flag were ignored.
  line.y = {0, 0.1f, 0, 0.3f};
  OPSFIT(line.x.data(), line.y.data(), 4, line.use.data(), par, w, code);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(par[4], 0);
  EXPECT_NEAR(par[3] / par[2], 0.1, 1e-5);

  // Chords turning by 90 degrees or more: code 4, the record untouched.
  const float keep[5] = {1, 2, 3, 4, 5};
  // The chords from the first to the middle point and from the middle to the last differ in
  // direction by 2 da. For da = 0.8 that is 1.6 rad, just above the 1.571 of a right angle; for
  // pi/3 it is 120 degrees.
  for (double da : {0.8, fortran::pi<double> / 3}) {
    Points p = on_circle(0, 0, 10, 0, da, 5);
    float q[5] = {1, 2, 3, 4, 5};
    OPSFIT(p.x.data(), p.y.data(), 5, p.use.data(), q, w, code);
    EXPECT_EQ(code, 4) << da;
    EXPECT_TRUE(std::equal(q, q + 5, keep));
  }
  // Too few points in range.
  Points few = on_circle(0, 0, 10, 0, 0.1, 6);
  // Three points are used here, as in the bent list above that gave code 2, yet the expected code
  // is 8. The number of used points alone therefore does not decide between the two.
  few.use = {0, 1, 1, 1, 0, 0};
  float q[5] = {1, 2, 3, 4, 5};
  OPSFIT(few.x.data(), few.y.data(), 6, few.use.data(), q, w, code);
  EXPECT_EQ(code, 8);
  EXPECT_TRUE(std::equal(q, q + 5, keep));
}

TEST(CjFitCircle, ResidualVarianceAndTheFarPoint) {
  const double sigma = 0.02;
  Points p = on_circle(20, -300, 400, 1.3, 0.002, 120, sigma, 7);
  float par[5];
  double w[12];
  int code;
  OPSFIT(p.x.data(), p.y.data(), p.n(), p.use.data(), par, w, code);
  ASSERT_EQ(code, 1);
  // The variance against the distances from the fitted circle.
  double cx, cy, r;
  centre_of(par, cx, cy, r);
  double sum = 0;
  for (int i = 0; i < p.n(); ++i) {
    const double d = std::hypot(p.x[i] - cx, p.y[i] - cy) - r;
    sum += d * d;
  }
  // Has room for the 120 points and the far one appended below.
  float var, res[121];
  int nused;
  OPSMSR(p.x.data(), p.y.data(), p.n(), p.use.data(), par, var, nused, res, code);
  EXPECT_EQ(code, 0);
  // Three fitted parameters leave n - 3 = 117 degrees of freedom.
  EXPECT_NEAR(var, sum / (p.n() - 3), 0.01 * sum / (p.n() - 3));
  EXPECT_NEAR(std::sqrt(var), sigma, 0.2 * sigma);

  // A point 0.3 R outside keeps its residual but leaves the count and the sum;
  // an unused point gets the no-value marker.
  p.x.push_back(static_cast<float>(cx + 1.3 * r));
  p.y.push_back(static_cast<float>(cy));
  p.use.push_back(1);
  p.use[5] = 0;
  float var2;
  OPSMSR(p.x.data(), p.y.data(), p.n(), p.use.data(), par, var2, nused, res, code);
  EXPECT_EQ(code, 2);
  // Of 121 points, one is switched off and one is too far out, which leaves 119.
  EXPECT_EQ(nused, 119);
  EXPECT_NE(res[120], kOpNoValue);
  EXPECT_EQ(res[5], kOpNoValue);
  // The record is not refitted, so the variance moves just by the loss of point 5 from the sum and
  // the count.
  EXPECT_NEAR(var2, var, 0.05 * var);

  // Three used points leave no degrees of freedom, so no variance can be formed: code 8 and a
  // variance of zero.
  p.use.assign(p.n(), 0);
  p.use[0] = p.use[10] = p.use[20] = 1;
  OPSMSR(p.x.data(), p.y.data(), p.n(), p.use.data(), par, var2, nused, res, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(var2, 0);
}

// The error matrix against the scatter of many smeared fits, all compared at
// the true middle point of the arc.
TEST(CjFitCircle, ErrorMatrixMatchesTheScatterOfFits) {
  const double R = 150, sigma = 0.05, a0 = 0.2, da = 0.006;
  const int n = 50, trials = 400;
  const double am = a0 + da * (n - 1) / 2;
  const float xm = static_cast<float>(R * std::cos(am)), ym = static_cast<float>(R * std::sin(am));
  // Direction of counter-clockwise motion at the middle point, a quarter turn ahead of its
  // azimuth.
  const double phit = am + fortran::pi<double> / 2;
  double s[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
  float err[6] = {}, acc[6] = {};
  for (int t = 0; t < trials; ++t) {
    Points p = on_circle(0, 0, R, a0, da, n, sigma, 100 + t);
    float par[5], ref[5], var, res[n];
    double w[12];
    int code, nused;
    OPSFIT(p.x.data(), p.y.data(), n, p.use.data(), par, w, code);
    ASSERT_LE(code, 1);
    OPSMSR(p.x.data(), p.y.data(), n, p.use.data(), par, var, nused, res, code);
    // Each fit has its own reference point. Moving it to the point of the fitted circle closest to
    // (xm, ym) makes the parameters of different trials comparable.
    OPSREF(xm, ym, par, ref, code);
    ASSERT_LE(code, 1);
    if (t == 0) {
      // At the true point variance, so that one trial's estimate does not count.
      const float v = static_cast<float>(sigma * sigma);
      OPSERR(p.x.data(), p.y.data(), n, p.use.data(), ref, v, err, code);
      ASSERT_EQ(code, 0);
      OPSACC(p.x.data(), p.y.data(), n, p.use.data(), ref, v, acc, code);
      ASSERT_EQ(code, 0);
      EXPECT_NEAR(var, v, 0.5 * v);
    }
    // delta: displacement to the right of the direction.
    const double delta = (ref[0] - xm) * std::sin(phit) - (ref[1] - ym) * std::cos(phit);
    // The remainder brings the angle difference into -pi to pi; without it a jump of 2 pi from
    // atan2 would swamp the scatter.
    const double v[3] = {delta, std::remainder(std::atan2(ref[3], ref[2]) - phit, 2 * fortran::pi<double>), ref[4] - 1 / (2 * R)};
    for (int k = 0; k < 3; ++k) {
      s[k] += v[k];
      s2[k] += v[k] * v[k];
    }
  }
  // Positions of the three diagonal words in the packed matrix, whose order is 11, 22, 12, 33, 23,
  // 13.
  const int word[3] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    const double mean = s[k] / trials, rms2 = s2[k] / trials - mean * mean;
    SCOPED_TRACE(k);
    // A variance estimated from 400 trials has a relative spread of about sqrt(2 / 400) = 7
    // percent, so 20 percent leaves room for chance. The approximate matrix gets a wider margin.
    EXPECT_NEAR(rms2, err[word[k]], 0.2 * err[word[k]]);
    EXPECT_NEAR(acc[word[k]], err[word[k]], 0.35 * err[word[k]]);
    // The mean should vanish within four of its standard errors, which tests for a bias of the
    // fit.
    EXPECT_LT(std::fabs(mean), 4 * std::sqrt(rms2 / trials) + 1e-9);
  }
}

TEST(CjFitCircle, ErrorMatrixPointCountsAndTheEndReference) {
  Points p = on_circle(0, 0, 100, 0, 0.01, 6);
  float par[5];
  double w[12];
  int code;
  OPSFIT(p.x.data(), p.y.data(), 6, p.use.data(), par, w, code);
  float err[6] = {9, 9, 9, 9, 9, 9};
  p.use = {1, 0, 1, 1, 0, 1};  // four used points: solvable
  OPSERR(p.x.data(), p.y.data(), 6, p.use.data(), par, 1e-4f, err, code);
  EXPECT_EQ(code, 0);
  p.use = {1, 0, 1, 0, 0, 1};
  OPSERR(p.x.data(), p.y.data(), 6, p.use.data(), par, 1e-4f, err, code);
  EXPECT_EQ(code, 8);
  // The reference point at one end: the approximate matrix warns but writes.
  p.use.assign(6, 1);
  float end[5];
  OPSREF(p.x[0], p.y[0], par, end, code);
  // Starts at zero so that a positive first word proves the matrix was written in spite of the
  // warning code.
  float acc[6] = {};
  OPSACC(p.x.data(), p.y.data(), 6, p.use.data(), end, 1e-4f, acc, code);
  EXPECT_EQ(code, 4);
  EXPECT_GT(acc[0], 0);
}

// Brute-force Gauss-Jordan inverse of a dense matrix.
std::vector<double> brute_inverse(std::vector<double> a, int n) {
  // Starts as the unit matrix and receives the same row operations as a, ending as the inverse
  // when a has become the unit matrix. The input is taken by value, so the caller's copy is
  // unchanged; it must not be singular.
  std::vector<double> b(n * n, 0);
  for (int i = 0; i < n; ++i) b[i * n + i] = 1;
  for (int c = 0; c < n; ++c) {
    // Choosing the largest remaining element of the column as pivot avoids dividing by a small or
    // zero diagonal element.
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[piv * n + c])) piv = r;
    for (int k = 0; k < n; ++k) {
      std::swap(a[c * n + k], a[piv * n + k]);
      std::swap(b[c * n + k], b[piv * n + k]);
    }
    // Copied first, because the loop overwrites this element at k = c; the factor f below is
    // copied for the same reason.
    const double d = a[c * n + c];
    for (int k = 0; k < n; ++k) {
      a[c * n + k] /= d;
      b[c * n + k] /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r * n + c];
      for (int k = 0; k < n; ++k) {
        a[r * n + k] -= f * a[c * n + k];
        b[r * n + k] -= f * b[c * n + k];
      }
    }
  }
  return b;
}

TEST(CjFitInverse, PackedInversesAgainstBruteForce) {
  // Row and column of each packed word. The first three words are the upper left 2x2 block, which
  // is why they can be handed to OPINV2 unchanged further down.
  const int pr[6][2] = {{0, 0}, {1, 1}, {0, 1}, {2, 2}, {1, 2}, {0, 2}};
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int t = 0; t < 20; ++t) {
    // A random positive-definite matrix B Bt + diag, of mixed scales.
    double b[9], m[9] = {};
    for (double& v : b) v = u(gen);
    const double scale[3] = {1e-2, 1.0, 1e3};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) m[i * 3 + j] += b[i * 3 + k] * b[j * 3 + k];
        // Keeps the eigenvalues at 0.1 or more before scaling, so no random draw comes out nearly
        // singular.
        if (i == j) m[i * 3 + j] += 0.1;
      }
    // Multiplying by scale[i] * scale[j] keeps the matrix symmetric and positive definite while
    // its diagonal factors range from 1e-4 to 1e6.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i * 3 + j] *= scale[i] * scale[j];
    float a[6], ai[6];
    for (int k = 0; k < 6; ++k) a[k] = static_cast<float>(m[pr[k][0] * 3 + pr[k][1]]);
    std::vector<double> dense(9);
    // The reference is built from the rounded float words, not from m, so that both methods invert
    // the same matrix.
    for (int k = 0; k < 6; ++k) dense[pr[k][0] * 3 + pr[k][1]] = dense[pr[k][1] * 3 + pr[k][0]] = a[k];
    const auto inv = brute_inverse(dense, 3);
    int code = -1;
    OPINV3(a, ai, code);
    ASSERT_EQ(code, 0);
    for (int k = 0; k < 6; ++k) {
      const double ref = inv[pr[k][0] * 3 + pr[k][1]];
      // Index 4 i is the diagonal element (i, i) of a 3x3 matrix. The geometric mean of the two
      // diagonals sets the scale, since an off-diagonal element may be close to zero and give no
      // usable relative tolerance.
      const double tol = 1e-3 * std::sqrt(std::fabs(inv[pr[k][0] * 4] * inv[pr[k][1] * 4]));
      EXPECT_NEAR(ai[k], ref, tol) << t << " word " << k + 1;
    }
    float a2[3] = {a[0], a[1], a[2]}, a2i[3];
    OPINV2(a2, a2i, code);
    ASSERT_EQ(code, 0);
    // Unpacks the words 11, 22, 12 into rows, so inv2[3] compares with the second output word and
    // inv2[1] with the third.
    const auto inv2 = brute_inverse({a[0], a[2], a[2], a[1]}, 2);
    EXPECT_NEAR(a2i[0], inv2[0], 1e-4 * std::fabs(inv2[0]));
    EXPECT_NEAR(a2i[1], inv2[3], 1e-4 * std::fabs(inv2[3]));
    EXPECT_NEAR(a2i[2], inv2[1], 1e-4 * std::sqrt(std::fabs(inv2[0] * inv2[3])));
  }
  // Diagonal: reciprocals; singular: 8 and the output untouched.
  const float diag[6] = {2, 4, 0, 8, 0, 0};
  float di[6];
  int code;
  OPINV3(diag, di, code);
  EXPECT_EQ(code, 0);
  EXPECT_FLOAT_EQ(di[0], 0.5f);
  EXPECT_FLOAT_EQ(di[1], 0.25f);
  EXPECT_FLOAT_EQ(di[3], 0.125f);
  const float sing[6] = {1, 1, 1, 1, 1, 1};
  float out[6] = {7, 7, 7, 7, 7, 7};
  OPINV3(sing, out, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(out[0], 7);
  // The determinant is 2 * 8 - 4 * 4 = 0.
  const float sing2[3] = {2, 8, 4};
  float out2[3] = {7, 7, 7};
  OPINV2(sing2, out2, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(out2[0], 7);
}

TEST(CjFitLine, LineFitVarianceAndErrors) {
  std::mt19937 gen(11);
  std::normal_distribution<double> g(0, 0.5);
  const int n = 80;
  std::vector<float> s(n), z(n), res(n, -1);
  std::vector<int32_t> use(n, 1);
  for (int i = 0; i < n; ++i) {
    s[i] = static_cast<float>(5 + 2.0 * i);
    z[i] = static_cast<float>(-12 + 0.75 * s[i] + g(gen));
  }
  use[3] = 0;
  // A marker value, to show later that OPZMSZ does not write the word of an unused point. OPSMSR
  // differs: it stores the no-value marker there.
  res[3] = 42;
  float zp[3], var, ze[3];
  double wz[6];
  int code, nused;
  OPZFIT(s.data(), z.data(), n, use.data(), zp, wz, code);
  ASSERT_EQ(code, 0);
  // Independent least squares.
  double ss = 0, sz = 0, sss = 0, ssz = 0, m = 0;
  for (int i = 0; i < n; ++i)
    if (use[i] > 0) {
      m += 1, ss += s[i], sz += z[i], sss += double(s[i]) * s[i], ssz += double(s[i]) * z[i];
    }
  // Solves the normal equations for slope b and intercept a. The fit gives the intercept in zp[0]
  // and the slope as a unit direction, zp[2] / zp[1].
  const double d = m * sss - ss * ss, b = (m * ssz - ss * sz) / d, a = (sss * sz - ss * ssz) / d;
  EXPECT_NEAR(zp[0], a, 1e-3);
  EXPECT_NEAR(zp[2] / zp[1], b, 1e-6);
  EXPECT_NEAR(zp[1] * zp[1] + zp[2] * zp[2], 1, 1e-6);
  double sum = 0;
  for (int i = 0; i < n; ++i)
    if (use[i] > 0) sum += std::pow(z[i] - a - b * s[i], 2);
  OPZMSZ(s.data(), z.data(), n, use.data(), zp, var, nused, res.data(), code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(nused, n - 1);
  EXPECT_EQ(res[3], 42);  // an unused point keeps its word
  // There are n - 1 used points and two line parameters, hence n - 3 = 77 degrees of freedom.
  EXPECT_NEAR(var, sum / (n - 3), 1e-3 * var);
  OPZERR(wz, var, ze, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(ze[1], var * m / d, 1e-4 * ze[1]);
  EXPECT_NEAR(ze[0], var * sss / d, 1e-4 * ze[0]);

  // Removing and adding points equals a refit with changed flags.
  const int32_t list[3] = {-10, -20, 4};
  float zu[3];
  double wu[6];
  OPZUPD(s.data(), z.data(), n, wz, 3, list, zu, wu, code);
  EXPECT_EQ(code, 0);
  use[9] = use[19] = 0;
  use[3] = 1;
  float zr[3];
  double wr[6];
  OPZFIT(s.data(), z.data(), n, use.data(), zr, wr, code);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(zu[k], zr[k], 1e-4);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(wu[k], wr[k], 1e-6 * std::fabs(wr[k]));
  // Valid numbers run from 1 to n, so these are the nearest ones outside. A valid entry stands
  // before the bad one, and the update must still fail as a whole.
  for (int bad : {0, n + 1}) {
    const int32_t l2[2] = {5, bad};
    OPZUPD(s.data(), z.data(), n, wz, 2, l2, zu, wu, code);
    EXPECT_EQ(code, 8);
    // A zero in the last work word marks the sums as unusable, and OPZERR answers it with code 8.
    EXPECT_EQ(wu[5], 0);
    OPZERR(wu, var, ze, code);
    EXPECT_EQ(code, 8);
  }
}

TEST(CjFitLine, DegenerateLines) {
  struct Case {
    std::vector<float> s, z;
    // Expected codes of OPZFIT and OPZMSZ. The -1 in the row with a failing fit is never compared,
    // because the loop moves on before the variance call.
    int fit, msz;
    // Expected sine of the slope angle: the first row has slope 2, hence 2 / sqrt(5) = 0.894.
    float sinl;
  } cases[] = {
      {{1, 3}, {2, 6}, 0, 8, static_cast<float>(2 / std::sqrt(5.0))},  // two points: through both
      {{4, 4, 4}, {1, 2, 3}, 8, -1, 0},                                // one s
      {{1, 2, 3, 4}, {7, 7, 7, 7}, 0, 0, 0},                           // horizontal
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.s.size());
    std::vector<int32_t> use(n, 1);
    float zp[3] = {-5, -5, -5}, var = -1, res[4];
    double wz[6] = {1, 1, 1, 1, 1, 1};
    int code, nused;
    OPZFIT(c.s.data(), c.z.data(), n, use.data(), zp, wz, code);
    EXPECT_EQ(code, c.fit);
    if (c.fit == 8) {
      // With a single s value the slope is undetermined; the parameters keep their prefilled
      // values, while the last work word is cleared.
      EXPECT_EQ(zp[0], -5);
      EXPECT_EQ(wz[5], 0);
      continue;
    }
    EXPECT_NEAR(zp[2], c.sinl, 1e-6);
    // Evaluates the line at the first point, which lies on it exactly in both rows that get this
    // far.
    EXPECT_NEAR(zp[0] + c.s[0] * zp[2] / zp[1], c.z[0], 1e-5);
    OPZMSZ(c.s.data(), c.z.data(), n, use.data(), zp, var, nused, res, code);
    EXPECT_EQ(code, c.msz);
    // The variance is zero in both rows for different reasons: two points leave no degrees of
    // freedom (code 8), and the four level points have no residuals (code 0).
    EXPECT_EQ(var, 0);
  }
}

}  // namespace
