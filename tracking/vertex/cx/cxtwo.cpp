// The two-track vertex toolkit: circle intersection with error propagation,
// invariant masses, the first-point radius of a pair, the neutral track of
// a vertex and the writers of the CXA and CXV banks.
#include <cmath>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;
using namespace cx::detail;
namespace zb = zebra::bank;

// Circle coefficients of a track and their derivatives with respect to
// (KAPPA, PHI0, D0).
struct Circle {
  double k = 0, b = 0, g = 0, d = 0, xi = 0;
  double dk[3] = {1, 0, 0}, db[3] = {}, dg[3] = {}, dd[3] = {};
  void set(double kappa, double phi0, double d0) {
    const double s = std::sin(phi0), c = std::cos(phi0);
    k = kappa;
    xi = 1 + 2 * kappa * d0;
    b = xi * s;
    g = -xi * c;
    d = d0 * (1 + kappa * d0);
    db[0] = 2 * d0 * s, db[1] = xi * c, db[2] = 2 * kappa * s;
    dg[0] = -2 * d0 * c, dg[1] = xi * s, dg[2] = -2 * kappa * c;
    dd[0] = d0 * d0, dd[1] = 0, dd[2] = 1 + 2 * kappa * d0;
  }
  // d F / d p of the circle function at (x, y).
  double df(int p, double x, double y) const { return (x * x + y * y) * dk[p] + x * db[p] + y * dg[p] + dd[p]; }
};

struct IntState {
  float rw[2][47] = {};
  Circle c[2];
  double c0 = 0, c1 = 0, c2 = 0, disc = 0;
  float alpha[2] = {};
  double x0 = 0, y0 = 0, xt = 0, yt = 0;
  int ilast = 0;
};
IntState& st() {
  static IntState s;
  return s;
}

// The 3x3 covariance of (KAPPA, PHI0, D0) from record words 16-21.
void cov3(const float* rw, double c[3][3]) {
  c[0][0] = rw[15], c[0][1] = c[1][0] = rw[16], c[1][1] = rw[17];
  c[0][2] = c[2][0] = rw[18], c[1][2] = c[2][1] = rw[19], c[2][2] = rw[20];
}
double sandwich(const float* a, const double c[3][3], const float* b) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += a[i] * c[i][j] * b[j];
  return s;
}

// z of a track at the circle point nearest (x, y), and its arc length.
float z_at(const float* rw, float x, float y, float& s) {
  s = QWCIRB(rw[10], rw[11], rw[12], x, y);
  return rw[14] + s * rw[13];
}

int io_cxa() {
  static int32_t io = 0;
  if (io == 0) MZFORM("CXA ", "10I-F", io);
  return io;
}

// The supporting vertex bank of vertex iv, made current in /CXLTMP/.
bool vertex_bank(int iv) {
  const int lv = zb::down(cx::top(), iv);
  CXLTMP.I(cx::tCXN) = lv;
  return lv > 0;
}

float nonneg_chi(float c) {
  if (c < 0) {
    REPORT("CXAFIL", 1, Severity::warning, "Negative chi2");
    return 1e20f;
  }
  return c;
}

}  // namespace

void cx_reset_cxint() { st() = IntState{}; }
XTAVO_JOB_RESET(cx_reset_cxint, kProcessor)

void CXINT(int ientry, int i, int j, float* alpha, int& ierr, float t, float* xv, float& dz, int isol, float* cov,
           float& chi, float* dxda, float* dxdb) {
  IntState& s = st();
  if (ientry < 1 || ientry > 3) {
    REPORT("CXINT", 1, Severity::warning, fortran::format("IENTRY =", I(8, ientry), " only 1,2,3 allowed"));
    return;
  }
  if ((ientry == 2 && s.ilast == 3) || (ientry == 3 && s.ilast != 2)) {
    REPORT("CXINT", 2, Severity::warning,
           fortran::format("IENTRY =", I(8, ientry), " invalid after ", I(8, s.ilast), " on last call"));
    return;
  }
  if (ientry == 1) {
    ierr = 1;
    s.ilast = 1;
    int32_t iw[10];
    int st1 = -1, st2 = -1;
    CXTFIL(i, iw, s.rw[0], st1);
    if (st1 < 0) return;
    CXTFIL(j, iw, s.rw[1], st2);
    if (st2 < 0) return;
    for (int k = 0; k < 2; ++k) s.c[k].set(s.rw[k][10], s.rw[k][11], s.rw[k][12]);
    const Circle &a = s.c[0], &b = s.c[1];
    const double a11 = a.b * a.b + a.g * a.g, a22 = b.b * b.b + b.g * b.g, a12 = a.b * b.b + a.g * b.g;
    const double det = a.b * b.g - a.g * b.b;
    s.c0 = b.k * b.k * a11 - 2 * a12 * a.k * b.k + a.k * a.k * a22;
    s.c2 = b.d * b.d * a11 - 2 * a12 * a.d * b.d + a.d * a.d * a22;
    s.c1 = a12 * a12 - (a11 + a22) / 2 - 2 * a12 * (a.k * b.d + b.k * a.d);
    s.disc = s.c1 * s.c1 - 4 * s.c0 * s.c2;
    if (!(s.disc > 0) || s.c0 == 0 || !(s.c1 / s.c0 < 0) || !(s.c2 / s.c0 > 0) || !(std::fabs(det) >= 1e-10))
      return;
    const double r1 = (-s.c1 - std::sqrt(s.disc)) / (2 * s.c0), r2 = (-s.c1 + std::sqrt(s.disc)) / (2 * s.c0);
    if (!(r1 > 0) || !(r2 > 0)) return;
    s.alpha[0] = alpha[0] = static_cast<float>(r1);
    s.alpha[1] = alpha[1] = static_cast<float>(r2);
    s.x0 = -(b.g * a.d - a.g * b.d) / det;
    s.y0 = (b.b * a.d - b.d * a.b) / det;
    s.xt = -(b.g * a.k - a.g * b.k) / det;
    s.yt = (b.b * a.k - b.k * a.b) / det;
    ierr = 0;
    return;
  }
  if (ientry == 2) {
    s.ilast = 2;
    xv[0] = static_cast<float>(s.xt * t + s.x0);
    xv[1] = static_cast<float>(s.yt * t + s.y0);
    float s1, s2;
    const float z1 = z_at(s.rw[0], xv[0], xv[1], s1), z2 = z_at(s.rw[1], xv[0], xv[1], s2);
    dz = z1 - z2;
    xv[2] = (z1 + z2) / 2;
    return;
  }
  s.ilast = 3;
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  if ((isol != 1 && isol != 2) || !(s.alpha[isol - 1] > 0)) return;
  // The crossing point satisfies both circle equations; its derivatives
  // follow from the implicit-function theorem at that point.
  const double x = xv[0], y = xv[1];
  const Circle &a = s.c[0], &b = s.c[1];
  const double j11 = 2 * a.k * x + a.b, j12 = 2 * a.k * y + a.g;
  const double j21 = 2 * b.k * x + b.b, j22 = 2 * b.k * y + b.g;
  const double det = j11 * j22 - j12 * j21;
  if (det == 0) return;
  for (int p = 0; p < 3; ++p) {
    const double f1 = a.df(p, x, y), f2 = b.df(p, x, y);
    dxda[p] = static_cast<float>(-j22 * f1 / det);
    dxdb[p] = static_cast<float>(j21 * f1 / det);
    dxda[3 + p] = static_cast<float>(j12 * f2 / det);
    dxdb[3 + p] = static_cast<float>(-j11 * f2 / det);
  }
  double cxx = 0, cxy = 0, cyy = 0, czz = 0;
  float zk[2];
  for (int k = 0; k < 2; ++k) {
    double c[3][3];
    cov3(s.rw[k], c);
    cxx += sandwich(dxda + 3 * k, c, dxda + 3 * k);
    cxy += sandwich(dxda + 3 * k, c, dxdb + 3 * k);
    cyy += sandwich(dxdb + 3 * k, c, dxdb + 3 * k);
    float sk;
    zk[k] = z_at(s.rw[k], xv[0], xv[1], sk);
    czz += s.rw[k][29] + double(sk) * sk * s.rw[k][24] + 2.0 * sk * s.rw[k][28];
  }
  cov[0] = static_cast<float>(cxx);
  cov[1] = static_cast<float>(cxy);
  cov[2] = static_cast<float>(cyy);
  cov[5] = static_cast<float>(czz);
  chi = czz != 0 ? static_cast<float>(2 * (zk[0] - xv[2]) * (zk[0] - xv[2]) / czz) : 0.0f;
}

float CXMASS(float m1sq, const float* p1, float m2sq, const float* p2) {
  double q1 = 0, q2 = 0, dot = 0;
  for (int k = 0; k < 3; ++k) q1 += double(p1[k]) * p1[k], q2 += double(p2[k]) * p2[k], dot += double(p1[k]) * p2[k];
  const double e1 = std::sqrt(std::max(0.0, m1sq + q1)), e2 = std::sqrt(std::max(0.0, m2sq + q2));
  const double m2 = double(m1sq) + m2sq + 2 * (e1 * e2 - dot);
  return m2 > 0 ? static_cast<float>(std::sqrt(m2)) : 0.0f;
}

void CXVCHK(int i, int j, float& rmin) {
  rmin = 0;
  if (i < 1 || j < 1) return;
  const int src = cx::icxuse();
  float r[2] = {};
  if (src == 0 || src == 4) {
    for (int k = 0; k < 2; ++k) {
      int32_t iw[22];
      float rw[79];
      int ni = 0, nr = 0;
      QGFBLK("CTRK", k == 0 ? i : j, 22, iw, ni, 79, rw, nr);
      if (nr <= 0) return;
      r[k] = rword(rw, nr, QGCRPA.JCR1);
    }
  } else if (src == 1 || src == 5) {
    for (int k = 0; k < 2; ++k) {
      const int lh = zb::down(ct_summary(k == 0 ? i : j), 1);
      const int lx = zb::down(lh, 1), ly = zb::down(lh, 2);
      if (lx <= 0 || ly <= 0) return;
      const float x = zb::rword(lx, 1), y = zb::rword(ly, 1);
      r[k] = std::sqrt(x * x + y * y);
    }
  } else {
    return;
  }
  rmin = std::min(r[0], r[1]);
}

void CXATRK(int i, int j, const float* xv, float sz2, float& phi0, float& d0, float& tanl, float& z0, float* cov) {
  float hel[10], hc[30], rw[47];
  int32_t iw[10];
  float b = 0;
  for (int k = 0; k < 2; ++k) {
    int stt = -1;
    CXTFIL(k == 0 ? i : j, iw, rw, stt);
    if (stt < 0) return;
    for (int m = 0; m < 5; ++m) hel[5 * k + m] = rw[10 + m];
    for (int m = 0; m < 15; ++m) hc[15 * k + m] = rw[15 + m];
    if (k == 0) b = std::fabs(rw[10] * rw[38]) / 0.00015f;
  }
  float res[5] = {}, cn[15] = {};
  QWATRK(xv, sz2, b, hel, hc, res, cn);
  phi0 = res[1];
  d0 = res[2];
  tanl = res[3];
  z0 = res[4];
  for (int m = 0; m < 15; ++m) cov[m] = cn[m];
}

void CXAFIL(int itype, int ntrk, const int32_t* itrk, int iv, float chi2, float chi2z, const float* p, float phi0,
            float d0, float tanl, float z0, float amass, const float* xv, const float* cov, const float* vcov) {
  if (ntrk <= 1 || itype < 100) return;
  if (!vertex_bank(iv)) return;
  int32_t l = 0;
  MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -2, "CXA ", 0, 0, 49, io_cxa(), 0);
  CXLTMP.I(cx::tCXA) = l;
  for (int t = 0; t < ntrk; ++t) {
    int32_t iw[10];
    float rw[47];
    int stt = -1;
    CXTFIL(itrk[t], iw, rw, stt);
    if (stt < 0) continue;
    l = CXLTMP.I(cx::tCXA);
    for (int k : {1, 2, 4, 5, 6, 7}) IQ(l + k) += iw[k - 1];
    Q(l + 40) += rw[39];
  }
  l = CXLTMP.I(cx::tCXA);
  IQ(l + 3) = 0;
  IQ(l + 8) = itype;
  IQ(l + 9) = 0;
  IQ(l + 10) = 5;
  Q(l + 11) = 0.0f;
  Q(l + 12) = phi0;
  Q(l + 13) = d0;
  Q(l + 14) = tanl;
  Q(l + 15) = z0;
  for (int k = 0; k < 15; ++k) Q(l + 16 + k) = cov[k];
  chi2 = nonneg_chi(chi2);
  chi2z = nonneg_chi(chi2z);
  Q(l + 31) = chi2;
  Q(l + 32) = chi2z;
  Q(l + 33) = chi2 + chi2z;
  for (int k = 0; k < 3; ++k) Q(l + 34 + k) = p[k];
  const float pp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  Q(l + 38) = pp;
  Q(l + 37) = std::sqrt(pp * pp + amass * amass);
  Q(l + 39) = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  for (int k = 0; k < 3; ++k) Q(l + 41 + k) = xv[k];
  for (int k = 0; k < 6; ++k) Q(l + 44 + k) = vcov[k];
}

void CXVFIL(int iv, float w1, float w2, float w3, float w4, float w5, float w6, float w7, float w8, float w9,
            float w10, float w11, float w12) {
  if (!vertex_bank(iv)) return;
  int32_t l = 0;
  MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -3, "CXV ", 0, 0, 12, 3, 0);
  CXLTMP.I(cx::tCXV) = l;
  const float w[12] = {w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12};
  for (int k = 0; k < 12; ++k) Q(l + 1 + k) = w[k];
}

void CXVKFL(int iv, float cosp, float rfl, float dp, float dpi, float coso, float dz, float mee, float mpipi,
            float mppi, float mpbpi) {
  CXVFIL(iv, cosp, dp, rfl, dpi, coso, 0, dz, 0, mee, mpipi, mppi, mpbpi);
}

// The interactive vertex fit of the command menu: not offered.
void CXVFIT() { fortran::uwrite_line(CRO.I(cro::kPrintUnit), " This routine is currently dummied - sorry"); }
