// Comparison of two extrapolated states: a log-likelihood-like quality from
// the differences in point azimuth, direction azimuth, z and dip.
#include <cmath>
#include <cstring>
#include <numbers>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"

namespace f = fortran;

namespace {


// Word (1-based) of element (i, j) of a packed symmetric matrix.
int pk(int i, int j) { return i <= j ? j * (j - 1) / 2 + i : i * (i - 1) / 2 + j; }

double azimuth(double y, double x) {
  const double a = std::atan2(y, x);
  return a < 0 ? a + 2 * fortran::pi<double> : a;
}

// The comparison state (PHI, PSI, z, T) of an extrapolated state.
void comparison(const float* x, double v[4]) {
  v[0] = azimuth(x[1], x[0]);
  v[1] = azimuth(x[4], x[3]);
  v[2] = x[2];
  const double uz = x[5];
  v[3] = uz / std::sqrt(std::max(1e-12, 1 - uz * uz));
}

double wrap(double a, double b) {
  double d = a - b;
  if (a < fortran::pi<double> / 2 && b > 3 * fortran::pi<double> / 2) d += 2 * fortran::pi<double>;
  if (b < fortran::pi<double> / 2 && a > 3 * fortran::pi<double> / 2) d -= 2 * fortran::pi<double>;
  return d;
}

// The comparison state and its covariance of the last first state: the
// matching compares one CJ track's state with many CV tracks' in a row.
struct Kept {
  bool set = false;
  float x[27];
  double v[4];
  float e[10];
};
Kept kept_first;

// Differences and summed covariance of two states.
void common(const float* a, const float* b, double d[4], double c[10]) {
  Kept& k = kept_first;
  if (!k.set || std::memcmp(k.x, a, sizeof k.x) != 0) {
    std::memcpy(k.x, a, sizeof k.x);
    comparison(a, k.v);
    CTEM64(a, a + 6, k.e);
    k.set = true;
  }
  const double* va = k.v;
  double vb[4];
  comparison(b, vb);
  d[0] = wrap(va[0], vb[0]);
  d[1] = wrap(va[1], vb[1]);
  d[2] = va[2] - vb[2];
  d[3] = va[3] - vb[3];
  const float* ea = k.e;
  float eb[10];
  CTEM64(b, b + 6, eb);
  for (int k = 0; k < 10; ++k) c[k] = double(ea[k]) + eb[k];
}

double chi2_2(double c11, double c12, double c22, double d1, double d2, double& det) {
  det = c11 * c22 - c12 * c12;
  return (c22 * d1 * d1 - 2 * c12 * d1 * d2 + c11 * d2 * d2) / det;
}

}  // namespace

void CTEM64(const float* x, const float* e6, float* e4) {
  const double X = x[0], Y = x[1], ux = x[3], uy = x[4], uz = x[5];
  const double r2 = X * X + Y * Y, p2 = ux * ux + uy * uy, p = std::sqrt(p2), p3 = p2 * p;
  double J[4][6] = {};
  if (r2 > 0) J[0][0] = -Y / r2, J[0][1] = X / r2;
  if (p2 > 0) {
    J[1][3] = -uy / p2, J[1][4] = ux / p2;
    J[3][3] = -ux * uz / p3, J[3][4] = -uy * uz / p3, J[3][5] = 1 / p;
  }
  J[2][2] = 1;
  // With finite numbers the terms of J's fixed zeros are signed zeros, and
  // a sum begun at +0 is never -0: they are left out, in the same order of
  // the others. Non-finite numbers take every term.
  static constexpr int kCols[4][3] = {{0, 1}, {3, 4}, {2}, {3, 4, 5}};
  static constexpr int kNcols[4] = {2, 2, 1, 3};
  bool finite = std::isfinite(X) && std::isfinite(Y) && std::isfinite(ux) && std::isfinite(uy) && std::isfinite(uz);
  for (int k = 0; k < 21 && finite; ++k) finite = std::isfinite(e6[k]);
  for (int i = 1; i <= 4; ++i) {
    for (int j = i; j <= 4; ++j) {
      double s = 0;
      if (finite) {
        for (int a = 0; a < kNcols[i - 1]; ++a)
          for (int b = 0; b < kNcols[j - 1]; ++b) {
            const int k = kCols[i - 1][a] + 1, l = kCols[j - 1][b] + 1;
            s += J[i - 1][k - 1] * e6[pk(k, l) - 1] * J[j - 1][l - 1];
          }
      } else {
        for (int k = 1; k <= 6; ++k)
          for (int l = 1; l <= 6; ++l) s += J[i - 1][k - 1] * e6[pk(k, l) - 1] * J[j - 1][l - 1];
      }
      e4[pk(i, j) - 1] = static_cast<float>(s);
    }
  }
}

void CTMCYL(const float* a, const float* b, float& chi, float& chixy, float& chiz) {
  chixy = chiz = 0;
  double d[4], c[10];
  common(a, b, d, c);
  // x-y block (PHI, PSI) and z block (z, T).
  double blk[2][3] = {{c[0], c[1], c[2]}, {c[5], c[8], c[9]}};
  double det[2];
  static const char* kName[2] = {"DET1", "DET2"};
  for (int k = 0; k < 2; ++k) {
    det[k] = blk[k][0] * blk[k][2] - blk[k][1] * blk[k][1];
    while (det[k] > 0 && det[k] < 1.0e-16) {
      blk[k][0] *= 1.1, blk[k][2] *= 1.1;
      det[k] = blk[k][0] * blk[k][2] - blk[k][1] * blk[k][1];
    }
    if (!(det[k] > 0)) {
      REPORT("CTMCYL", 1, Severity::warning, f::format(f::X(1), "Determinant ", f::A(4, kName[k]), " = ", f::E(12, 4, det[k])));
      chi = 1.0e20f;
      return;
    }
  }
  double dd;
  const double cxy = chi2_2(blk[0][0], blk[0][1], blk[0][2], d[0], d[1], dd);
  const double cz = chi2_2(blk[1][0], blk[1][1], blk[1][2], d[2], d[3], dd);
  if (cxy + cz > 1000) {
    chi = 1.0e20f;
    return;
  }
  // A quarter of each chi-square plus the logarithm of its block's
  // determinant against the block's scale: a better measured agreement
  // gives a smaller quality.
  chixy = static_cast<float>((cxy - std::log(1.0e-12 / det[0])) / 4);
  chiz = static_cast<float>((cz - std::log(10 / det[1])) / 4);
  chi = (chixy + chiz) / 2;
}

void CTMERG(const float* a, const float* b, float& chi, float& chipos, float& chidir) {
  chi = chipos = chidir = 1.0e20f;
  double d[4], c[10];
  common(a, b, d, c);
  double dpos, ddir;
  const double cp = chi2_2(c[0], c[3], c[5], d[0], d[2], dpos);
  chipos = static_cast<float>(cp);
  if (!(dpos > 0) || cp > 1000) {
    chi = 1.0e20f;
    return;
  }
  const double cd = chi2_2(c[2], c[7], c[9], d[1], d[3], ddir);
  chidir = static_cast<float>(cd);
  if (!(ddir > 0) || cd > 1000) {
    chi = 1.0e20f;
    return;
  }
  // Full 4 x 4 inverse by Gauss-Jordan.
  double m[4][8] = {};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = c[pk(i + 1, j + 1) - 1];
    m[i][4 + i] = 1;
  }
  for (int col = 0; col < 4; ++col) {
    int piv = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(m[r][col]) > std::abs(m[piv][col])) piv = r;
    if (m[piv][col] == 0) {
      chi = 1.0e20f;
      return;
    }
    for (int k = 0; k < 8; ++k) std::swap(m[col][k], m[piv][k]);
    const double p = m[col][col];
    for (int k = 0; k < 8; ++k) m[col][k] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double q = m[r][col];
      for (int k = 0; k < 8; ++k) m[r][k] -= q * m[col][k];
    }
  }
  double chi2 = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) chi2 += d[i] * m[i][4 + j] * d[j];
  if (chi2 > 1000) {
    chi = 1.0e20f;
    return;
  }
  const double l1 = std::log(4.0e-4 / dpos), l2 = std::log(1.0e-4 / ddir);
  chipos = static_cast<float>((cp - l1) / 4);
  chidir = static_cast<float>((cd - l2) / 4);
  chi = static_cast<float>((chi2 - l1 - l2) / 8);
}
