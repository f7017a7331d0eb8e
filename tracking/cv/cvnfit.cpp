// The 3-D helix fit of the matching: the helix (or straight line) and the
// drift distances and z values of the hits adjusted together, two conditions
// per hit, by the method of Lagrange multipliers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;


// Arc length from the closest approach to the point (s, u) of the helix.
double arc(double kappa, double d0, double s, double u) {
  const double q = 0.5 + kappa * (d0 + u);
  if (std::abs(kappa * s) < 1.0e-5 * std::abs(q)) return s / (2 * q);
  return std::atan(kappa * s / q) / (2 * kappa);
}

// The two conditions of one point for the parameters p (KAPPA, PHI0, D0,
// TANL, Z0 for 5; PHI0, D0, TANL, Z0 for 4).
void conditions(int npar, const double *p, double x, double y, double z, double *f) {
  if (npar == 4) {
    const double c = std::cos(p[0]), s_ = std::sin(p[0]);
    const double s = x * c + y * s_, u = x * s_ - y * c;
    f[0] = u + p[1];
    f[1] = z - p[3] - s * p[2];
    return;
  }
  const double kappa = p[0], c = std::cos(p[1]), sn = std::sin(p[1]), d0 = p[2], tanl = p[3], z0 = p[4];
  const double s = x * c + y * sn, u = x * sn - y * c;
  f[0] = kappa * (s * s + (d0 + u) * (d0 + u)) + (d0 + u);
  double h = z - z0 - arc(kappa, d0, s, u) * tanl;
  if (std::abs(kappa) >= 1.0e-16 * std::abs(tanl)) {
    const double period = std::abs(0.5 * fortran::pi<double> * tanl / kappa);
    if (period > 0 && std::abs(h) > period) h = std::fmod(h, period);
  }
  f[1] = h;
}

}  // namespace

void CVNXYZ(int lhit, const float *dz, float *xyz, float *der) {
  if (lhit <= 0) {
    report("CVNXYZ", 1, Severity::error, "CVHD Link less or equal zero");
    CVKILL(2);
    std::fill(xyz, xyz + 3, 0.0f);
    std::fill(der, der + 6, 0.0f);
    return;
  }
  const int code = IQ(lhit + 3);
  CVHXYZ(code / 10000, (code / 100) % 100, -1, dz, xyz, der);
}

void CVNFIT(const int32_t *lhits, int niter, int n, const float *d, const float *z, const float *sd, const float *sz,
            int npar, float *par, float *cov, float *dfit, float *zfit, float &chi2, float &delchi, float *work) {
  chi2 = 0, delchi = 0;
  if (n <= 0 || (npar != 4 && npar != 5)) return;
  const int np = npar;
  for (int i = 0; i < n; ++i) dfit[i] = d[i], zfit[i] = z[i];
  double p[5];
  for (int k = 0; k < np; ++k) p[k] = par[k];
  const int phi = np == 5 ? 1 : 0;
  const size_t nwork = static_cast<size_t>(4) * n * n + 64 * n + 60;
  std::vector<double> A(2 * n * np), Bm(4 * n), F(2 * n), Wb(4 * n);
  double prev = 0;
  for (int it = 0; it < niter; ++it) {
    if (work) std::fill(work, work + nwork, 0.0f);
    // Linearise the conditions in the parameters and the measurements.
    for (int i = 0; i < n; ++i) {
      float xyz[3], der[6];
      const float dz[2] = {dfit[i], zfit[i]};
      CVNXYZ(lhits[i], dz, xyz, der);
      double f0[2];
      conditions(np, p, xyz[0], xyz[1], xyz[2], f0);
      F[2 * i] = f0[0], F[2 * i + 1] = f0[1];
      for (int k = 0; k < np; ++k) {
        const double h = 1.0e-6 * std::max(1.0, std::abs(p[k])) * (np == 5 && k == 0 ? 1.0e-3 : 1.0);
        double pp[5], pm[5], fp[2], fm[2];
        std::copy(p, p + np, pp), std::copy(p, p + np, pm);
        pp[k] += h, pm[k] -= h;
        conditions(np, pp, xyz[0], xyz[1], xyz[2], fp);
        conditions(np, pm, xyz[0], xyz[1], xyz[2], fm);
        for (int r = 0; r < 2; ++r) A[(2 * i + r) * np + k] = (fp[r] - fm[r]) / (2 * h);
      }
      // Derivatives in the point, then through the wire geometry in d and z.
      double g[2][3];
      for (int a = 0; a < 3; ++a) {
        const double h = 1.0e-6 * std::max(1.0, std::abs(static_cast<double>(xyz[a])));
        double pt[3] = {xyz[0], xyz[1], xyz[2]}, fp[2], fm[2];
        pt[a] += h;
        conditions(np, p, pt[0], pt[1], pt[2], fp);
        pt[a] -= 2 * h;
        conditions(np, p, pt[0], pt[1], pt[2], fm);
        for (int r = 0; r < 2; ++r) g[r][a] = (fp[r] - fm[r]) / (2 * h);
      }
      for (int r = 0; r < 2; ++r) {
        Bm[4 * i + 2 * r] = g[r][0] * der[0] + g[r][1] * der[2] + g[r][2] * der[4];
        Bm[4 * i + 2 * r + 1] = g[r][0] * der[1] + g[r][1] * der[3] + g[r][2] * der[5];
      }
      // The measurements enter as measured - current.
      const double dm[2] = {static_cast<double>(d[i]) - dfit[i], static_cast<double>(z[i]) - zfit[i]};
      for (int r = 0; r < 2; ++r) F[2 * i + r] += Bm[4 * i + 2 * r] * dm[0] + Bm[4 * i + 2 * r + 1] * dm[1];
      // Weight of the conditions: (B V B^T)^-1.
      const double v0 = static_cast<double>(sd[i]) * sd[i], v1 = static_cast<double>(sz[i]) * sz[i];
      const double *b = &Bm[4 * i];
      const double m00 = b[0] * b[0] * v0 + b[1] * b[1] * v1, m01 = b[0] * b[2] * v0 + b[1] * b[3] * v1,
                   m11 = b[2] * b[2] * v0 + b[3] * b[3] * v1;
      double det = m00 * m11 - m01 * m01;
      if (std::abs(det) < 1.0e-16) det = det < 0 ? -1.0e-16 : 1.0e-16;
      Wb[4 * i] = m11 / det, Wb[4 * i + 1] = -m01 / det, Wb[4 * i + 2] = -m01 / det, Wb[4 * i + 3] = m00 / det;
    }
    // Normal equations.
    double C[25] = {}, rhs[5] = {};
    for (int i = 0; i < n; ++i) {
      const double *w = &Wb[4 * i];
      for (int a = 0; a < np; ++a) {
        const double wa0 = w[0] * A[(2 * i) * np + a] + w[2] * A[(2 * i + 1) * np + a];
        const double wa1 = w[1] * A[(2 * i) * np + a] + w[3] * A[(2 * i + 1) * np + a];
        rhs[a] += wa0 * F[2 * i] + wa1 * F[2 * i + 1];
        for (int b = 0; b < np; ++b) C[a * np + b] += wa0 * A[(2 * i) * np + b] + wa1 * A[(2 * i + 1) * np + b];
      }
    }
    int fail = 0;
    DSINV(np, C, np, fail);
    if (fail != 0) break;
    double dp[5] = {};
    for (int a = 0; a < np; ++a)
      for (int b = 0; b < np; ++b) dp[a] -= C[a * np + b] * rhs[b];
    // Multipliers and the adjusted measurements.
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      double r[2];
      for (int k = 0; k < 2; ++k) {
        r[k] = F[2 * i + k];
        for (int a = 0; a < np; ++a) r[k] += A[(2 * i + k) * np + a] * dp[a];
      }
      const double *w = &Wb[4 * i];
      const double lam[2] = {w[0] * r[0] + w[1] * r[1], w[2] * r[0] + w[3] * r[1]};
      const double *b = &Bm[4 * i];
      const double v0 = static_cast<double>(sd[i]) * sd[i], v1 = static_cast<double>(sz[i]) * sz[i];
      const double nd = d[i] - v0 * (b[0] * lam[0] + b[2] * lam[1]);
      const double nz = z[i] - v1 * (b[1] * lam[0] + b[3] * lam[1]);
      dfit[i] = static_cast<float>(nd), zfit[i] = static_cast<float>(nz);
      const double rd = (nd - d[i]) / sd[i], rz = (nz - z[i]) / sz[i];
      sum += rd * rd + rz * rz;
    }
    for (int a = 0; a < np; ++a) p[a] += dp[a];
    p[phi] = std::fmod(p[phi], 2 * fortran::pi<double>);
    if (p[phi] < 0) p[phi] += 2 * fortran::pi<double>;
    for (int j = 0; j < np; ++j)
      for (int i = 0; i <= j; ++i) cov[j * (j + 1) / 2 + i] = static_cast<float>(C[i * np + j]);
    const int ndf = 2 * n - np;
    chi2 = static_cast<float>(ndf > 0 ? sum / ndf : sum);
    delchi = static_cast<float>(prev) - chi2;
    prev = chi2;
  }
  for (int k = 0; k < np; ++k) par[k] = static_cast<float>(p[k]);
}
