// Photon conversions: e+e- pairs whose circles touch. The nearest points of
// the two circles on the line of their centres stand for the conversion
// point; the photon is the neutral track through their midpoint.
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;
using namespace cx::detail;

struct PhgState {
  float rw[2][47] = {};
  // Circle coefficients as given, and the helix parameters behind them.
  double k[2] = {}, b[2] = {}, g[2] = {}, xi[2] = {}, phi[2] = {}, d[2] = {};
  double ux = 0, uy = 0, va = 0, vb = 0, vn = 0;
  float s[2] = {};
  float xp[6] = {};
  int ilast = 0;
};
PhgState& phg() {
  static PhgState s;
  return s;
}

void cov3(const float* rw, double c[3][3]) {
  c[0][0] = rw[15], c[0][1] = c[1][0] = rw[16], c[1][1] = rw[17];
  c[0][2] = c[2][0] = rw[18], c[1][2] = c[2][1] = rw[19], c[2][2] = rw[20];
}

// Derivatives of (K, B, G) of a circle with respect to (KAPPA, PHI0, D0).
void circle_derivatives(double kappa, double phi, double d, double dk[3], double db[3], double dg[3]) {
  const double s = std::sin(phi), c = std::cos(phi), xi = 1 + 2 * kappa * d;
  dk[0] = 1, dk[1] = 0, dk[2] = 0;
  db[0] = 2 * d * s, db[1] = xi * c, db[2] = 2 * kappa * s;
  dg[0] = -2 * d * c, dg[1] = xi * s, dg[2] = -2 * kappa * c;
}

}  // namespace

void cx_reset_cxphg() { phg() = PhgState{}; }
XTAVO_JOB_RESET(cx_reset_cxphg, kProcessor)

void CXPHG(int ientry, int i, int j, const float* kap, const float* bet, const float* gam, const float* xi,
           float* xp, float* dxda, float* dxdb, float* cov, float& chixy, float& chiz) {
  PhgState& s = phg();
  if (ientry != 1 && ientry != 2) {
    REPORT("CXPHG", 1, Severity::warning, fortran::format("IENTRY =", I(8, ientry), " only 1,2 allowed"));
    return;
  }
  if (ientry == 2 && s.ilast != 1) {
    REPORT("CXPHG", 2, Severity::warning,
           fortran::format("IENTRY =", I(8, ientry), " invalid after ", I(8, s.ilast), " on last call"));
    return;
  }
  if (ientry == 1) {
    s.ilast = 1;
    int32_t iw[10];
    int st1 = -1, st2 = -1;
    CXTFIL(i, iw, s.rw[0], st1);
    if (st1 < 0) return;
    CXTFIL(j, iw, s.rw[1], st2);
    if (st2 < 0) return;
    for (int k = 0; k < 2; ++k) {
      s.k[k] = kap[k], s.b[k] = bet[k], s.g[k] = gam[k], s.xi[k] = xi[k];
      s.phi[k] = std::atan2(s.b[k] / s.xi[k], -s.g[k] / s.xi[k]);
      s.d[k] = s.k[k] != 0 ? (s.xi[k] - 1) / (2 * s.k[k]) : 0.0;
    }
    const double sg = s.k[0] < 0 ? -1 : 1;
    s.va = sg * (s.k[0] * s.b[1] - s.b[0] * s.k[1]);
    s.vb = sg * (s.k[0] * s.g[1] - s.k[1] * s.g[0]);
    s.vn = std::sqrt(s.va * s.va + s.vb * s.vb);
    if (s.vn == 0 || s.k[0] == 0 || s.k[1] == 0) return;
    s.ux = s.va / s.vn;
    s.uy = s.vb / s.vn;
    for (int k = 0; k < 2; ++k) {
      const double x = -(s.b[k] - s.ux) / (2 * s.k[k]), y = -(s.g[k] - s.uy) / (2 * s.k[k]);
      const double ak = 2 * std::fabs(s.k[k]);
      s.s[k] = static_cast<float>(
          std::atan2((s.b[k] * y - x * s.g[k]) * ak, s.xi[k] * s.xi[k] + 2 * s.k[k] * (s.g[k] * y + s.b[k] * x)) /
          ak);
      xp[3 * k] = static_cast<float>(x);
      xp[3 * k + 1] = static_cast<float>(y);
      xp[3 * k + 2] = s.rw[k][14] + s.s[k] * s.rw[k][13];
    }
    for (int k = 0; k < 6; ++k) s.xp[k] = xp[k];
    return;
  }
  s.ilast = 2;
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  if (s.vn == 0) return;
  // The midpoint: P_k = (u - (B_k, G_k)) / (2 K_k), u the unit vector of
  // v = s (K1 B2 - B1 K2, K1 G2 - K2 G1).
  const double sg = s.k[0] < 0 ? -1 : 1;
  for (int m = 0; m < 2; ++m) {
    double dk[3], db[3], dg[3];
    circle_derivatives(s.k[m], s.phi[m], s.d[m], dk, db, dg);
    for (int q = 0; q < 3; ++q) {
      double dva, dvb;
      if (m == 0) {
        dva = sg * (dk[q] * s.b[1] - db[q] * s.k[1]);
        dvb = sg * (dk[q] * s.g[1] - dg[q] * s.k[1]);
      } else {
        dva = sg * (s.k[0] * db[q] - s.b[0] * dk[q]);
        dvb = sg * (s.k[0] * dg[q] - dk[q] * s.g[0]);
      }
      const double proj = s.ux * dva + s.uy * dvb;
      const double dux = (dva - s.ux * proj) / s.vn, duy = (dvb - s.uy * proj) / s.vn;
      double mx = 0, my = 0;
      for (int k = 0; k < 2; ++k) {
        const double own = k == m ? 1 : 0;
        const double kk = s.k[k];
        mx += (dux - own * db[q]) / (2 * kk) - own * (s.ux - s.b[k]) * dk[q] / (2 * kk * kk);
        my += (duy - own * dg[q]) / (2 * kk) - own * (s.uy - s.g[k]) * dk[q] / (2 * kk * kk);
      }
      dxda[3 * m + q] = static_cast<float>(mx / 2);
      dxdb[3 * m + q] = static_cast<float>(my / 2);
    }
  }
  double cxx = 0, cxy = 0, cyy = 0, czz = 0;
  for (int m = 0; m < 2; ++m) {
    double c[3][3];
    cov3(s.rw[m], c);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        cxx += dxda[3 * m + a] * c[a][b] * dxda[3 * m + b];
        cxy += dxda[3 * m + a] * c[a][b] * dxdb[3 * m + b];
        cyy += dxdb[3 * m + a] * c[a][b] * dxdb[3 * m + b];
      }
    const double sk = s.s[m];
    czz += s.rw[m][29] + sk * sk * s.rw[m][24] + 2 * sk * s.rw[m][28];
  }
  cov[0] = static_cast<float>(cxx);
  cov[1] = static_cast<float>(cxy);
  cov[2] = static_cast<float>(cyy);
  cov[5] = static_cast<float>(czz);
  const double dx = double(s.xp[0]) - s.xp[3], dy = double(s.xp[1]) - s.xp[4], dd = dx * dx + dy * dy;
  const double dcd = dx * dx * cxx + 2 * dx * dy * cxy + dy * dy * cyy;
  chixy = dcd > 0 ? static_cast<float>(0.5 * dd * dd / dcd) : 0.0f;
  const double dz = double(s.xp[2]) - s.xp[5];
  chiz = czz > 0 ? static_cast<float>(0.5 * dz * dz / czz) : 0.0f;
}

void CXAOPA(int i, int j, const float* xp, const float* dxda, const float* dxdb, float& phi0, float& d0,
            float& tanl, float& z0, float* cov) {
  float rw[2][47];
  int32_t iw[10];
  for (int k = 0; k < 2; ++k) {
    int stt = -1;
    CXTFIL(k == 0 ? i : j, iw, rw[k], stt);
    if (stt < 0) return;
  }
  for (int k = 0; k < 15; ++k) cov[k] = 0;
  const double c = std::fabs(double(rw[0][10]) * rw[0][38]);
  // The photon as a function of both tracks' (KAPPA, PHI0, D0, TANL, Z0):
  // the points move with the midpoint derivatives, z with TANL and Z0.
  const PhgState& ps = phg();
  auto photon = [&](const double* dq, double out[4]) {
    double px = 0, py = 0, pz = 0, mx = 0, my = 0, mz = 0;
    for (int k = 0; k < 2; ++k) {
      const double kappa = rw[k][10] + dq[5 * k], phi = rw[k][11] + dq[5 * k + 1], d = rw[k][12] + dq[5 * k + 2];
      const double tl = rw[k][13] + dq[5 * k + 3], zz0 = rw[k][14] + dq[5 * k + 4];
      double x = xp[3 * k], y = xp[3 * k + 1];
      for (int m = 0; m < 2; ++m)
        for (int q = 0; q < 3; ++q) x += dxda[3 * m + q] * dq[5 * m + q], y += dxdb[3 * m + q] * dq[5 * m + q];
      const double xi = 1 + 2 * kappa * d, b = xi * std::sin(phi), g = -xi * std::cos(phi);
      const double f = kappa != 0 ? c / std::fabs(kappa) : 0.0;
      px += f * (-(2 * kappa * y + g));
      py += f * (2 * kappa * x + b);
      pz += f * tl;
      mx += x / 2, my += y / 2;
      mz += (zz0 + ps.s[k] * tl) / 2;
    }
    const double pt = std::sqrt(px * px + py * py), rm = std::sqrt(mx * mx + my * my);
    if (pt == 0) return false;
    out[0] = std::atan2(py, px);
    if (out[0] < 0) out[0] += 2 * fortran::pi<double>;
    out[1] = (px * my - py * mx) / pt;
    out[2] = pz / pt;
    out[3] = mz - out[2] * rm;
    return true;
  };
  double dq[10] = {}, f0[4];
  if (!photon(dq, f0)) return;
  phi0 = static_cast<float>(f0[0]);
  d0 = static_cast<float>(f0[1]);
  tanl = static_cast<float>(f0[2]);
  z0 = static_cast<float>(f0[3]);
  // Numerical first-order propagation, central differences.
  double jac[4][10] = {};
  for (int p = 0; p < 10; ++p) {
    const int k = p / 5, q = p % 5;
    const double var = rw[k][15 + qw::pk(q + 1, q + 1) - 1];
    const double h = var > 0 ? 1e-3 * std::sqrt(var) : 1e-7;
    double up[4], dn[4];
    dq[p] = h;
    const bool a = photon(dq, up);
    dq[p] = -h;
    const bool b = photon(dq, dn);
    dq[p] = 0;
    if (!a || !b) continue;
    for (int o = 0; o < 4; ++o) {
      double diff = up[o] - dn[o];
      if (o == 0) diff = std::remainder(diff, 2 * fortran::pi<double>);
      jac[o][p] = diff / (2 * h);
    }
  }
  auto covar = [&](int o1, int o2) {
    double sum = 0;
    for (int k = 0; k < 2; ++k)
      for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
          sum += jac[o1][5 * k + a] * rw[k][15 + qw::pk(a + 1, b + 1) - 1] * jac[o2][5 * k + b];
    return static_cast<float>(sum);
  };
  // (PHI0, D0) and (TANL, Z0) blocks only, helix indices 2-3 and 4-5.
  cov[qw::pk(2, 2) - 1] = covar(0, 0);
  cov[qw::pk(2, 3) - 1] = covar(0, 1);
  cov[qw::pk(3, 3) - 1] = covar(1, 1);
  cov[qw::pk(4, 4) - 1] = covar(2, 2);
  cov[qw::pk(4, 5) - 1] = covar(2, 3);
  cov[qw::pk(5, 5) - 1] = covar(3, 3);
}

void CXPHOT() {
  if (cx::cxc() <= 0) {
    REPORT("CXPHOT", 1, Severity::warning, "CX constants N.A. - CXPHOT aborts");
    return;
  }
  float pc[18];
  for (int k = 1; k <= 17; ++k) pc[k] = cx::cut(cx::cPhpar + k - 1);
  float pv[3], pvc[6];
  int pst = 0;
  CXGPRI(pv, pvc, 6, pst);
  const float xp = pv[0], yp = pv[1];
  int n = 0;
  CXNTRK(n);
  if (n < 2) return;
  struct Trk {
    int32_t iw[10] = {};
    float rw[47] = {};
    float dprime = 0, k = 0, b = 0, g = 0, d = 0, xi = 0;
  };
  auto take = [&](int i, Trk& t) {
    int st = -1;
    CXTFIL(i, t.iw, t.rw, st);
    if (st != 0 || t.iw[2] < 0 || !(pc[16] <= t.rw[40] && t.rw[40] <= pc[17])) return false;
    t.dprime = t.rw[12] + xp * std::sin(t.rw[11]) - yp * std::cos(t.rw[11]);
    QWKABG(t.rw[10], t.rw[11], t.dprime, nullptr, 0, t.k, t.b, t.g, t.d, t.xi, nullptr);
    return true;
  };
  Trk a, b;
  for (int i = 1; i <= n - 1; ++i) {
    if (!take(i, a)) continue;
    for (int j = i + 1; j <= n; ++j) {
      int32_t iw[10];
      float rw[47];
      int st = -1;
      CXTFIL(j, iw, rw, st);
      if (st != 0 || !(a.rw[10] * rw[10] < 0)) continue;
      if (!take(j, b)) continue;
      const float kap[2] = {a.k, b.k}, bet[2] = {a.b, b.b}, gam[2] = {a.g, b.g}, xis[2] = {a.xi, b.xi};
      float pts[6] = {}, dxda[6] = {}, dxdb[6] = {}, cov[6] = {}, chixy = 0, chiz = 0;
      CXPHG(1, i, j, kap, bet, gam, xis, pts, dxda, dxdb, cov, chixy, chiz);
      const float x1 = pts[0], y1 = pts[1], z1 = pts[2], x2 = pts[3], y2 = pts[4], z2 = pts[5];
      const float r1 = x1 * x1 + y1 * y1, r2 = x2 * x2 + y2 * y2;
      if (!((r1 >= pc[1] * pc[1] || r2 >= pc[1] * pc[1]) && (r1 <= pc[2] * pc[2] || r2 <= pc[2] * pc[2])))
        continue;
      const float dxy = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)), dz = std::fabs(z1 - z2);
      if (!(dxy <= pc[4] && dz <= pc[10])) continue;
      // The points are already relative to the primary vertex.
      const float mx = (x1 + x2) / 2, my = (y1 + y2) / 2, r = std::sqrt(mx * mx + my * my);
      const float sum = std::fabs(a.dprime) + std::fabs(b.dprime);
      float rmin = 0;
      CXVCHK(i, j, rmin);
      if (!(r - rmin <= pc[13])) continue;
      float p1[3], p2[3];
      p1[0] = std::fabs(a.rw[38]) * -(2 * a.k * y1 + a.g);
      p1[1] = std::fabs(a.rw[38]) * (2 * a.k * x1 + a.b);
      p2[0] = std::fabs(b.rw[38]) * -(2 * b.k * y2 + b.g);
      p2[1] = std::fabs(b.rw[38]) * (2 * b.k * x2 + b.b);
      const double px = double(p1[0]) + p2[0], py = double(p1[1]) + p2[1];
      const double pn = std::sqrt(px * px + py * py) * r;
      if (!(pn > 0)) continue;
      const float cs = static_cast<float>((px * mx + py * my) / pn);
      if (!(std::fabs(cs) >= pc[3])) continue;
      const float miss = 1 - cs * cs > 0 ? r * std::sqrt(1 - cs * cs) : 0.0f;
      float z0s[2] = {a.rw[14], b.rw[14]}, tls[2] = {a.rw[13], b.rw[13]};
      float czt[6] = {a.rw[29], a.rw[28], a.rw[24], b.rw[29], b.rw[28], b.rw[24]};
      float sk[2] = {QWCIRB(a.rw[10], a.rw[11], a.dprime, x1, y1), QWCIRB(b.rw[10], b.rw[11], b.dprime, x2, y2)};
      float zv = 0, tf[2] = {}, cv[6] = {}, c2 = 0;
      int fl = 1;
      QWZVTX(z0s, tls, czt, sk, 2, zv, tf, cv, c2, fl);
      if (fl != 0 || !(c2 <= pc[15])) continue;
      p1[2] = a.rw[38] * tf[0];
      p2[2] = b.rw[38] * tf[1];
      const float psum[3] = {static_cast<float>(px), static_cast<float>(py), p1[2] + p2[2]};
      const double n1 = std::sqrt(double(p1[0]) * p1[0] + double(p1[1]) * p1[1] + double(p1[2]) * p1[2]);
      const double n2 = std::sqrt(double(p2[0]) * p2[0] + double(p2[1]) * p2[1] + double(p2[2]) * p2[2]);
      if (!(n1 > 0 && n2 > 0)) continue;
      const float open =
          static_cast<float>((double(p1[0]) * p2[0] + double(p1[1]) * p2[1] + double(p1[2]) * p2[2]) / (n1 * n2));
      if (!(1 - open < pc[5])) continue;
      const float mee = CXMASS(cx::kMe2, p1, cx::kMe2, p2);
      if (!(std::fabs(mee) <= pc[7])) continue;
      CXPHG(2, i, j, kap, bet, gam, xis, pts, dxda, dxdb, cov, chixy, chiz);
      const int32_t trk[2] = {i, j};
      int iv = 0;
      CXLOAD(101, 2, trk, iv);
      float phi0 = 0, d0 = 0, tanl = 0, z0 = 0, ncov[15] = {};
      CXAOPA(i, j, pts, dxda, dxdb, phi0, d0, tanl, z0, ncov);
      CXAFIL(101, 2, trk, iv, 0, chiz, psum, phi0, d0, tanl, z0, mee, pts, ncov, cov);
      CXVFIL(iv, cs, miss, r, sum, open, dxy, dz, 0, mee, 0, 0, 0);
    }
  }
}
