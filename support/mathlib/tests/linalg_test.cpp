#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mathlib/mathlib.hpp"
#include "fortran/units.hpp"
#include "testing/print.hpp"

extern "C" {
void dpotrf_(const char*, const int*, double*, const int*, int*, std::size_t);
void dpotri_(const char*, const int*, double*, const int*, int*, std::size_t);
}

namespace {

// Symmetric positive definite n x n in a column-major array with leading dimension ld.
std::vector<double> spd(int n, int ld, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> b(n * n), a(ld * n, -999.0);
  for (auto& x : b) x = u(g);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? n : 0;
      for (int k = 0; k < n; ++k) s += b[i + k * n] * b[j + k * n];
      a[i + j * ld] = s;
    }
  return a;
}

std::vector<double> general(int n, int ld, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(ld * n, -999.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[i + j * ld] = u(g);
  return a;
}

// max |A B - I| over n x n
template <typename T>
double identity_error(int n, const std::vector<T>& a, int lda, const std::vector<T>& b, int ldb) {
  double e = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += double(a[i + k * lda]) * b[k + j * ldb];
      e = std::max(e, std::fabs(s - (i == j)));
    }
  return e;
}

using xtavo_test::Printout;

TEST(SymmetricInverse, MatchesLapackAndFillsBothTriangles) {
  for (int n : {1, 3, 5, 15}) {
    const int ld = n + 3;
    auto a = spd(n, ld, 7 + n);
    auto orig = a;
    // Only the lower triangle is read: spoil the upper one.
    for (int j = 1; j < n; ++j)
      for (int i = 0; i < j; ++i) a[i + j * ld] = 1e30;
    int ifail = 99;
    DSINV(n, a.data(), ld, ifail);
    ASSERT_EQ(ifail, 0) << n;
    EXPECT_LT(identity_error(n, orig, ld, a, ld), 1e-12) << n;
    auto ref = orig;
    int info = 0;
    dpotrf_("L", &n, ref.data(), &ld, &info, 1);
    dpotri_("L", &n, ref.data(), &ld, &info, 1);
    for (int j = 0; j < n; ++j)
      for (int i = j; i < n; ++i) {
        EXPECT_NEAR(a[i + j * ld], ref[i + j * ld], 1e-12 * std::fabs(ref[i + j * ld]) + 1e-14);
        EXPECT_EQ(a[i + j * ld], a[j + i * ld]);
      }
    for (int j = 0; j < n; ++j)  // rows beyond N untouched
      for (int i = n; i < ld; ++i) EXPECT_EQ(a[i + j * ld], -999.0);
    // Single precision version.
    std::vector<float> r(orig.begin(), orig.end());
    RSINV(n, r.data(), ld, ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_LT(identity_error(n, orig, ld, std::vector<double>(r.begin(), r.end()), ld), 1e-4);
  }
}

TEST(SymmetricInverse, NotPositiveDefiniteOrNaNFails) {
  struct Case { std::vector<double> a; } cases[] = {
      {{1, 2, 2, 1}},             // indefinite
      {{0, 0, 0, 1}},             // zero pivot
      {{-1, 0, 0, 1}},            // negative pivot
      {{1, 1, 1, 1}},             // singular semi-definite
      {{NAN, 0, 0, 1}},           // NaN input
  };
  for (auto& c : cases) {
    auto a = c.a;
    int ifail = 0;
    DSINV(2, a.data(), 2, ifail);
    EXPECT_EQ(ifail, -1);
    std::vector<float> r(c.a.begin(), c.a.end());
    RSINV(2, r.data(), 2, ifail);
    EXPECT_EQ(ifail, -1);
  }
}

TEST(SymmetricInverse, ArgumentErrorsPrintAndReturn) {
  Printout cap;
  int before = mathlib::error_count();
  double a[4] = {1, 0, 0, 1};
  int ifail = 0;
  DSINV(0, a, 2, ifail);
  EXPECT_EQ(ifail, 1);
  DSINV(3, a, 2, ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(mathlib::error_count(), before + 2);
  EXPECT_NE(cap.out.find("DSINV"), std::string::npos);
  EXPECT_EQ(a[0], 1);
}

TEST(SymmetricFactor, DeterminantAndFlags) {
  struct Case { float d1, d2, d3; int ifail, jfail; double det; } cases[] = {
      {2, 3, 4, 0, 0, 24},
      {1e-10f, 1e-10f, 1e-10f, 0, -1, 0},   // running product underflows
      {1e10f, 1e10f, 1e10f, 0, 1, 0},       // overflows
      {1, -2, 1, -1, -2, 0},                // not positive definite
  };
  for (auto& c : cases) {
    float a[50 * 3] = {};
    a[0] = c.d1;
    a[51] = c.d2;
    a[102] = c.d3;
    int ifail = 9, jfail = 9;
    float det = -1;
    RSFACT(3, a, 50, ifail, det, jfail);
    EXPECT_EQ(ifail, c.ifail);
    EXPECT_EQ(jfail, c.jfail);
    EXPECT_FLOAT_EQ(det, c.det);
  }
  // A dense case: det against the product of LAPACK's Cholesky diagonal.
  int n = 5, ld = 50;
  auto a = spd(n, ld, 3);
  auto ref = a;
  int info = 0;
  dpotrf_("L", &n, ref.data(), &ld, &info, 1);
  double det = 1;
  for (int i = 0; i < n; ++i) det *= ref[i + i * ld] * ref[i + i * ld];
  int ifail, jfail;
  double d;
  auto f = a;
  DSFACT(n, f.data(), ld, ifail, d, jfail);
  EXPECT_EQ(ifail, 0);
  EXPECT_NEAR(d, det, 1e-10 * det);
  DSFINV(n, f.data(), ld);
  EXPECT_LT(identity_error(n, a, ld, f, ld), 1e-12);
}

TEST(SymmetricEquations, SolveAndFailureKeepsB) {
  int n = 4, ld = 8;
  auto a = spd(n, ld, 11);
  std::vector<double> x = {1, -2, 3, 0.5, 2, 2, 2, 2}, b(ld * 2, 0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += a[i + k * ld] * x[k + c * n];
      b[i + c * ld] = s;
    }
  auto f = a;
  int ifail = 9;
  DSEQN(n, f.data(), ld, ifail, 2, b.data());
  ASSERT_EQ(ifail, 0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i + c * ld], x[i + c * n], 1e-12);
  // Re-use the factorisation.
  std::vector<double> b2(ld, 0);
  for (int i = 0; i < n; ++i) b2[i] = a[i + 0 * ld];  // first column of A -> e1
  DSFEQN(n, f.data(), ld, 1, b2.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b2[i], i == 0, 1e-12);
  // K = 0: factorise only.
  auto g = a;
  DSEQN(n, g.data(), ld, ifail, 0, nullptr);
  EXPECT_EQ(ifail, 0);
  // Not positive definite: B unchanged.
  double bad[4] = {1, 3, 3, 1}, rhs[2] = {5, 6};
  DSEQN(2, bad, 2, ifail, 1, rhs);
  EXPECT_EQ(ifail, -1);
  EXPECT_EQ(rhs[0], 5);
  EXPECT_EQ(rhs[1], 6);
}

TEST(GeneralInverse, OrdersOneToSixteen) {
  for (int n : {1, 2, 3, 4, 7, 16}) {
    int ld = n + 2;
    auto a = general(n, ld, 100 + n);
    auto inv = a;
    std::vector<int32_t> ir(n);
    int ifail = 9;
    DINV(n, inv.data(), ld, ir.data(), ifail);
    ASSERT_EQ(ifail, 0) << n;
    EXPECT_LT(identity_error(n, a, ld, inv, ld), 1e-10) << n;
    std::vector<float> r(a.begin(), a.end());
    RINV(n, r.data(), ld, ir.data(), ifail);
    ASSERT_EQ(ifail, 0) << n;
    EXPECT_LT(identity_error(n, a, ld, std::vector<double>(r.begin(), r.end()), ld), 2e-4) << n;
  }
}

TEST(GeneralInverse, SingularAndPivoting) {
  int32_t ir[5];
  int ifail = 0;
  // Exactly singular at each size, including the cofactor path.
  double s1[1] = {0};
  DINV(1, s1, 1, ir, ifail);
  EXPECT_EQ(ifail, -1);
  double s2[4] = {1, 2, 2, 4};
  DINV(2, s2, 2, ir, ifail);
  EXPECT_EQ(ifail, -1);
  double s3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  DINV(3, s3, 3, ir, ifail);
  EXPECT_EQ(ifail, -1);
  double s4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1};  // third column dependent
  DINV(4, s4, 4, ir, ifail);
  EXPECT_EQ(ifail, -1);
  // Zero leading element needs a row interchange.
  double p[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4};
  double orig[16];
  std::copy(p, p + 16, orig);
  DINV(4, p, 4, ir, ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(ir[3], 1);  // one interchange
  EXPECT_NEAR(p[1], 1, 1e-15);
  EXPECT_NEAR(p[10], 0.5, 1e-15);
  EXPECT_NEAR(p[15], 0.25, 1e-15);
  // Argument errors.
  Printout cap;
  DINV(5, p, 4, ir, ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_NE(cap.out.find("DINV"), std::string::npos);
}

TEST(GeneralEquations, SolveSingularAndDeterminant) {
  int n = 7, ld = 7;
  auto a = general(n, ld, 5);
  std::vector<double> x(n), b(n);
  for (int i = 0; i < n; ++i) x[i] = i - 3;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += a[i + k * ld] * x[k];
    b[i] = s;
  }
  auto f = a;
  int32_t ir[7];
  int ifail = 9;
  DEQN(n, f.data(), ld, ir, ifail, 1, b.data());
  ASSERT_EQ(ifail, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-12);
  // REAL 3x3 and 4x4, and a singular system that keeps B.
  float r3[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, b3[3] = {3, 5, 5};
  REQN(3, r3, 3, ir, ifail, 1, b3);
  ASSERT_EQ(ifail, 0);
  for (float v : b3) EXPECT_NEAR(v, 1, 1e-6);
  float sing[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 1, 1, 0}, bs[4] = {1, 2, 3, 4};
  REQN(4, sing, 4, ir, ifail, 1, bs);
  EXPECT_EQ(ifail, -1);
  EXPECT_EQ(bs[3], 4);
  // DFACT determinant of a permuted diagonal: sign from the interchange.
  double d4[16] = {0, 3, 0, 0, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7};
  double det = 0;
  int jfail = 9;
  DFACT(4, d4, 4, ir, ifail, det, jfail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(jfail, 0);
  EXPECT_DOUBLE_EQ(det, -210);
}

TEST(StridedProducts, ColumnMajorTransposeAndOverlap) {
  // X is 2x3 column-major: x11 x21 x12 x22 x13 x23
  double x[6] = {1, 4, 2, 5, 3, 6}, y[3] = {1, 0, -1}, z[2];
  DMMPY(2, 3, x, 2, 1, y, 1, z, 1);
  EXPECT_EQ(z[0], -2);
  EXPECT_EQ(z[1], -2);
  DMMPA(2, 3, x, 2, 1, y, 1, z, 1);
  EXPECT_EQ(z[0], -4);
  DMMNA(2, 3, x, 2, 1, y, 1, z, 1);
  EXPECT_EQ(z[0], -2);
  // Transpose: (3x2) X^T times (1, 1)
  double y2[2] = {1, 1}, z3[3];
  DMMPY(3, 2, x, 1, 2, y2, 1, z3, 1);
  EXPECT_EQ(z3[0], 5);
  EXPECT_EQ(z3[2], 9);
  // Vector with stride 2 and REAL version.
  float xf[4] = {1, 2, 3, 4}, yf[4] = {1, 99, 2, 99}, zf[2];
  RMMPY(2, 2, xf, 2, 1, yf, 2, zf, 1);
  EXPECT_EQ(zf[0], 7);
  EXPECT_EQ(zf[1], 10);
  EXPECT_EQ(DVMPY(2, x, 2, y, 2), -1);  // x11*y1 + x12*y3
  double c[4] = {2, 1, 1, 3}, d[2] = {1, 2};
  EXPECT_EQ(DMBIL(2, d, 1, c, 2, 1, d, 1), 2 + 2 + 2 + 12);
  float cf[4] = {2, 1, 1, 3}, df[2] = {1, 2};
  EXPECT_EQ(RMBIL(2, df, 1, cf, 2, 1, df, 1), 18);
  // Z = X Y in place of X (2x2).
  double a[4] = {1, 3, 2, 4}, b[4] = {0, 1, 1, 0}, w[2];
  DMMLT(2, 2, 2, a, 2, 1, b, 2, 1, a, 2, 1, w);
  EXPECT_EQ(a[0], 2);  // columns swapped
  EXPECT_EQ(a[2], 1);
  double s[4];
  DMSUB(2, 2, a, 2, 1, a, 1, 2, s, 2, 1);  // A - A^T
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[2], -s[1]);
  // No action for empty dimensions.
  z[0] = 42;
  DMMPY(0, 3, x, 2, 1, y, 1, z, 1);
  EXPECT_EQ(z[0], 42);
  EXPECT_EQ(DVMPY(0, x, 1, y, 1), 0);
}

TEST(PackedSymmetric, InverseAndSimilarity) {
  // 4x4 SPD into packed form.
  int n = 4;
  auto a = spd(n, n, 21);
  std::vector<float> p, full(a.begin(), a.end());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) p.push_back(static_cast<float>(a[i + j * n]));
  std::vector<float> r(p.size());
  TRSINV(p.data(), r.data(), n);
  int ifail;
  RSINV(n, full.data(), n, ifail);
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++k) EXPECT_NEAR(r[k], full[i + j * n], 1e-5);
  // In place.
  auto q = p;
  TRSINV(q.data(), q.data(), n);
  for (size_t m = 0; m < q.size(); ++m) EXPECT_FLOAT_EQ(q[m], r[m]);
  // Zero pivot: zero row and column, no NaN.
  float z[3] = {0, 0, 2}, zr[3];
  TRSINV(z, zr, 2);
  EXPECT_EQ(zr[0], 0);
  EXPECT_EQ(zr[1], 0);
  EXPECT_FLOAT_EQ(zr[2], 0.5f);
  // R = A S A^T with A 2x3 row-wise, S = diag(1, 2, 3).
  float am[6] = {1, 0, 1, 0, 1, 1}, s[6] = {1, 0, 2, 0, 0, 3}, rr[3];
  TRASAT(am, s, rr, 2, 3);
  EXPECT_FLOAT_EQ(rr[0], 4);  // 1 + 3
  EXPECT_FLOAT_EQ(rr[1], 3);
  EXPECT_FLOAT_EQ(rr[2], 5);  // 2 + 3
  float rt[6];
  TRATSA(am, rr, rt, 2, 3);  // A^T R A, 3x3
  EXPECT_FLOAT_EQ(rt[0], 4);
  EXPECT_FLOAT_EQ(rt[5], 4 + 3 + 3 + 5);
}

}  // namespace

namespace {

TEST(RealVersions, SymmetricAndGeneralSolvesAndFactorisedForms) {
  // A = [[4,1,0],[1,3,1],[0,1,2]], x = (1,2,3)
  float a[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2}, b[3] = {6, 10, 8};
  float f[9];
  std::copy(a, a + 9, f);
  int ifail = 9;
  RSEQN(3, f, 3, ifail, 1, b);
  ASSERT_EQ(ifail, 0);
  EXPECT_NEAR(b[0], 1, 1e-6);
  EXPECT_NEAR(b[1], 2, 1e-6);
  EXPECT_NEAR(b[2], 3, 1e-6);
  float b2[3] = {4, 1, 0};  // first column -> e1
  RSFEQN(3, f, 3, 1, b2);
  EXPECT_NEAR(b2[0], 1, 1e-6);
  EXPECT_NEAR(b2[1], 0, 1e-6);
  RSFINV(3, f, 3);
  float inv[9];
  std::copy(a, a + 9, inv);
  RSINV(3, inv, 3, ifail);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(f[k], inv[k], 1e-6);
  // General factorisation, solve and inverse (order 5, needs pivoting).
  float g[25], g0[25];
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) g[i + 5 * j] = (i == j) ? 0.1f : static_cast<float>((i * 7 + j * 3) % 5);
  std::copy(g, g + 25, g0);
  int32_t ir[5];
  float det = 0;
  int jfail = 9;
  RFACT(5, g, 5, ir, ifail, det, jfail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(jfail, 0);
  float rhs[5], x[5] = {1, -1, 2, 0.5f, 3};
  for (int i = 0; i < 5; ++i) {
    double s = 0;
    for (int k = 0; k < 5; ++k) s += g0[i + 5 * k] * x[k];
    rhs[i] = static_cast<float>(s);
  }
  RFEQN(5, g, 5, ir, 1, rhs);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(rhs[i], x[i], 1e-4);
  RFINV(5, g, 5, ir);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      double s = 0;
      for (int k = 0; k < 5; ++k) s += double(g0[i + 5 * k]) * g[k + 5 * j];
      EXPECT_NEAR(s, i == j, 1e-4);
    }
  // The determinant agrees with LAPACK-free cofactor expansion via DINV's path.
  double d0[25];
  for (int k = 0; k < 25; ++k) d0[k] = g0[k];
  double ddet = 0;
  DFACT(5, d0, 5, ir, ifail, ddet, jfail);
  EXPECT_NEAR(det, ddet, 1e-4 * std::fabs(ddet));
}

TEST(RealVersions, ProductsOverlappingTheirInputs) {
  // Y = X Y with Z sharing Y's storage, and a REAL difference.
  double x[4] = {1, 3, 2, 4}, y[4] = {1, 0, 0, 1}, w[2];
  DMMLT(2, 2, 2, x, 2, 1, y, 2, 1, y, 2, 1, w);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(y[k], x[k]);
  float a[4] = {1, 2, 3, 4}, b[4] = {4, 3, 2, 1}, c[4];
  RMSUB(2, 2, a, 2, 1, b, 2, 1, c, 2, 1);
  EXPECT_EQ(c[0], -3);
  EXPECT_EQ(c[3], 3);
  float v[2] = {1, 2}, m[4] = {1, 0, 0, 1}, z[2];
  RMMPY(2, 2, m, 2, 1, v, 1, z, 1);
  RMMPA(2, 2, m, 2, 1, v, 1, z, 1);
  EXPECT_EQ(z[1], 4);
  RMMNA(2, 2, m, 2, 1, v, 1, z, 1);
  EXPECT_EQ(z[1], 2);
  EXPECT_EQ(RVMPY(2, v, 1, v, 1), 5);
  float r[4];
  RMMLT(2, 2, 2, a, 2, 1, b, 2, 1, r, 2, 1, nullptr);
  EXPECT_EQ(r[0], 1 * 4 + 3 * 3);
}

}  // namespace
