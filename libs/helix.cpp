// Helix convention: algebraic circle form, arc lengths, reference-point moves.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

using qw::pk;

float QWATG2(float y, float x) {
  float a = qw::atan2f_bits(y, x);
  if (a < 0) a += 2 * fortran::pi<float>;
  return a;
}

namespace {

// COV4 = J C3 J^T over (KAPPA, BETA, GAMMA, DELTA), accumulated in double.
template <class T>
void kab_cov(double k, double d0, double s, double c, double u, const T* cov3, T* cov4) {
  double j[4][3] = {{1, 0, 0},
                    {2 * d0 * s, u * c, 2 * k * s},
                    {-2 * d0 * c, u * s, -2 * k * c},
                    {d0 * d0, 0, u}};
  double cm[3][3];
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) cm[a - 1][b - 1] = cov3[pk(a, b) - 1];
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) {
      double sum = 0;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) sum += j[a][p] * cm[p][q] * j[b][q];
      cov4[pk(a + 1, b + 1) - 1] = static_cast<T>(sum);
    }
}

}  // namespace

void QWKABG(float kappa, float phi0, float d0, const float* cov3, int ierrf, float& kappa_o,
            float& beta, float& gamma, float& delta, float& u, float* cov4) {
  float s, c;
  qw::sin_cos(phi0, s, c);
  float uu = 2 * kappa * d0 + 1;
  float k = kappa;
  kappa_o = k;
  beta = s * uu;
  gamma = -c * uu;
  delta = (k * d0 + 1) * d0;
  u = uu;
  if (ierrf == 0) return;
  kab_cov<float>(k, d0, s, c, uu, cov3, cov4);
}

void QWKABD(double kappa, double phi0, double d0, const double* cov3, int ierrf,
            double& kappa_o, double& beta, double& gamma, double& delta, double& u,
            double* cov4) {
  double s, c;
  qw::sin_cos(phi0, s, c);
  double uu = 2 * kappa * d0 + 1;
  double k = kappa;
  kappa_o = k;
  beta = s * uu;
  gamma = -c * uu;
  delta = (k * d0 + 1) * d0;
  u = uu;
  if (ierrf == 0) return;
  kab_cov<double>(k, d0, s, c, uu, cov3, cov4);
}

namespace qw {

void project(double k, double b, double g, double d, double x, double y, double& eps,
             double& xc, double& yc) {
  project_point(k, b, g, d, x, y, eps, xc, yc);
}

double arc(double k, double b, double g, double d, double u, double x, double y, bool wrap,
           bool single_atan) {
  return arc_point(k, b, g, d, u, x, y, wrap, single_atan);
}

}  // namespace qw

namespace {
float round_arc(double s) {
  float r = static_cast<float>(s);
  return std::fabs(r) < 1e-10f ? 0.0f : r;
}
}  // namespace

float QWCIR1(float kappa, float beta, float gamma, float delta, float u, float x, float y) {
  return round_arc(qw::arc_point(kappa, beta, gamma, delta, u, x, y, true, false));
}

float QWCIR2(float kappa, float beta, float gamma, float delta, float u, float x, float y) {
  return qw::cir2(kappa, beta, gamma, delta, u, x, y);
}

double QWC1DP(double kappa, double beta, double gamma, double delta, double u, double x,
              double y) {
  double s = qw::arc(kappa, beta, gamma, delta, u, x, y, true, false);
  return std::fabs(s) < 1e-10 ? 0.0 : s;
}

float QWCIRA(float kappa, float phi0, float d0, float x, float y) {
  double k, b, g, d, u;
  QWKABD(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  return round_arc(qw::arc(k, b, g, d, u, x, y, true, false));
}

float QWCIRB(float kappa, float phi0, float d0, float x, float y) {
  double k = kappa, p = phi0, d0d = d0;
  double u = 1 + 2 * k * d0d;
  double sp, cp;
  qw::sin_cos(p, sp, cp);
  double b = sp * u, g = -cp * u, d = d0d * (1 + k * d0d);
  return round_arc(qw::arc(k, b, g, d, u, x, y, false, false));
}

namespace {

// Derivatives of the moved helix (KAPPA, PHI0, D0, TANL, Z0) by the old one, the new
// reference point (x, y) fixed. In the frame of the old closest approach the point
// is at xi along the direction and eta to its left; with r = 2 KAPPA the move turns
// by atan2(A, B), A = r xi, B = 1 - r eta, and 1 + r D0' = G = |(A, B)|. All forms
// stay finite for r -> 0, so one Jacobian serves curved and straight tracks.
void move_jacobian(double k, double sp, double cp, double d0, double tanl, double x, double y,
                   double jac[5][5]) {
  const double xi = x * cp + y * sp, eta = -x * sp + y * cp - d0;
  const double r = 2 * k, a = r * xi, b = 1 - r * eta;
  double g2 = a * a + b * b;
  if (g2 < 1e-24) g2 = 1e-24;  // the point at the centre of the circle
  const double g = std::sqrt(g2);
  const double rr = xi * xi + eta * eta;
  const double eps = (r * rr - 2 * eta) / (g + 1);  // new D0, cancellation-free
  const double th = std::atan2(a, b);     // turning angle of the move
  const double s = r != 0 ? th / r : xi;  // arc of the move
  // (sin th - th) / r^2 without cancellation for short arcs.
  double sm;
  if (std::fabs(th) < 0.1) {
    const double t2 = th * th;
    sm = -r * s * s * s / 6 * (1 - t2 / 20 * (1 - t2 / 42 * (1 - t2 / 72)));
  } else {
    sm = (std::sin(th) - th) / (r * r);
  }
  // By (r, xi, eta).
  const double th_r = xi / g2, th_xi = r * b / g2, th_eta = r * a / g2;
  const double g_r = (r * rr - eta) / g;
  const double e_r = rr / (g + 1) - eps * g_r / (g + 1), e_xi = a / g, e_eta = -b / g;
  const double s_r = (sm - s * eps) / g, s_xi = b / g2, s_eta = a / g2;
  // xi and eta by (PHI0, D0); r by KAPPA.
  const double xi_p = eta + d0, eta_p = -xi;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) jac[i][j] = 0;
  jac[0][0] = 1;
  jac[1][0] = 2 * th_r;
  jac[1][1] = 1 + th_xi * xi_p + th_eta * eta_p;
  jac[1][2] = -th_eta;
  jac[2][0] = 2 * e_r;
  jac[2][1] = e_xi * xi_p + e_eta * eta_p;
  jac[2][2] = -e_eta;
  jac[3][3] = 1;
  jac[4][0] = tanl * 2 * s_r;
  jac[4][1] = tanl * (s_xi * xi_p + s_eta * eta_p);
  jac[4][2] = -tanl * s_eta;
  jac[4][3] = s;
  jac[4][4] = 1;
}

template <class T>
void move_helix(double kappa, double phi0, double d0, double tanl, double z0, const T* cov,
                double x, double y, double z, int ierrf, T& kappa_o, T& phi0_o, T& d0_o,
                T& tanl_o, T& z0_o, T* cov_o, double twopi, double pi) {
  // The algebraic form as QWKABD gives it, keeping the sine and cosine.
  double sp, cp;
  qw::sin_cos(phi0, sp, cp);
  const double k = kappa;
  const double u = 2 * k * d0 + 1, b = sp * u, g = -cp * u, d = (k * d0 + 1) * d0;
  double eps, xc, yc;
  qw::project(k, b, g, d, x, y, eps, xc, yc);
  double phin = std::atan2(b + 2 * k * xc, -2 * k * yc - g);
  if (phin < 0) phin += twopi;
  double dphi = std::fmod(phin - phi0, twopi);
  if (std::fabs(dphi) > pi) dphi += dphi > 0 ? -twopi : twopi;
  double s;
  if (std::fabs(k) > 1e-6)
    s = dphi / (2 * k);
  else
    s = xc * std::cos(phin) + yc * std::sin(phin);
  if (std::fabs(s) < 1e-8) s = 0;
  // Read everything before the outputs are written: they may alias the inputs.
  double v[16];
  if (ierrf != 0)
    for (int i = 1; i <= 15; ++i) v[i] = cov[i - 1];
  kappa_o = static_cast<T>(k);
  tanl_o = static_cast<T>(tanl);
  d0_o = static_cast<T>(eps);
  phi0_o = static_cast<T>(phin);
  z0_o = static_cast<T>(s * tanl + z0 - z);
  if (ierrf == 0) return;
  double jac[5][5];
  move_jacobian(k, sp, cp, d0, tanl, x, y, jac);
  double c[5][5];
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 5; ++q) c[p][q] = v[pk(p + 1, q + 1)];
  double jc[5][5];
  for (int a = 0; a < 5; ++a)
    for (int q = 0; q < 5; ++q) {
      double sum = 0;
      for (int p = 0; p < 5; ++p) sum += jac[a][p] * c[p][q];
      jc[a][q] = sum;
    }
  double o[16];
  for (int a = 0; a < 5; ++a)
    for (int bb = a; bb < 5; ++bb) {
      double sum = 0;
      for (int q = 0; q < 5; ++q) sum += jc[a][q] * jac[bb][q];
      o[pk(a + 1, bb + 1)] = sum;
    }
  for (int i = 1; i <= 15; ++i) cov_o[i - 1] = static_cast<T>(o[i]);
}

}  // namespace

void QWMOVE(float kappa, float phi0, float d0, float tanl, float z0, const float* cov, float x,
            float y, float z, int ierrf, float& kappa_o, float& phi0_o, float& d0_o,
            float& tanl_o, float& z0_o, float* cov_o) {
  move_helix<float>(kappa, phi0, d0, tanl, z0, cov, x, y, z, ierrf, kappa_o, phi0_o, d0_o,
                    tanl_o, z0_o, cov_o, 2 * fortran::pi<double>, fortran::pi<double>);
}

void QWMOVD(double kappa, double phi0, double d0, double tanl, double z0, const double* cov,
            double x, double y, double z, int ierrf, double& kappa_o, double& phi0_o,
            double& d0_o, double& tanl_o, double& z0_o, double* cov_o) {
  move_helix<double>(kappa, phi0, d0, tanl, z0, cov, x, y, z, ierrf, kappa_o, phi0_o, d0_o,
                     tanl_o, z0_o, cov_o, 6.2831853, 3.14159265);
}
