// The two V0 finders: the CX finder, which keeps the better of the two
// circle crossings by a pseudo chi-square, and the KELD finder, which takes
// the first acceptable crossing and judges pointing by an angle.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"

namespace {

using namespace cx::detail;

struct Track {
  int32_t iw[10] = {};
  float rw[47] = {};
  float kappa() const { return rw[10]; }
  float phi0() const { return rw[11]; }
  float d0() const { return rw[12]; }
  // Signed impact parameter with respect to (xp, yp).
  float ip(float xp, float yp) const { return d0() + xp * std::sin(phi0()) - yp * std::cos(phi0()); }
};

bool read(int i, Track& t) {
  int st = -1;
  CXTFIL(i, t.iw, t.rw, st);
  return st >= 0;
}
bool usable(int i, Track& t) {
  bool ok = false;
  CXTRCT(i, ok);
  return ok && read(i, t);
}

// Momentum of a track at a point of its circle; pz from the record.
void momentum_at(const Track& t, float x, float y, float* p) {
  float k, b, g, d, xi;
  QWKABG(t.kappa(), t.phi0(), t.d0(), nullptr, 0, k, b, g, d, xi, nullptr);
  const float pt = t.rw[38];
  p[0] = -(2 * k * y + g) * pt;
  p[1] = (2 * k * x + b) * pt;
  p[2] = t.rw[35];
}

// The weighted vertex z of the two tracks at transverse distance r.
void weighted_z(const Track& a, const Track& b, float r, float& z, float& var) {
  const double wa = 1 / (double(a.rw[24]) * r * r + a.rw[29]), wb = 1 / (double(b.rw[24]) * r * r + b.rw[29]);
  z = static_cast<float>((wa * (a.rw[14] + r * a.rw[13]) + wb * (b.rw[14] + r * b.rw[13])) / (wa + wb));
  var = static_cast<float>(1 / (wa + wb));
}

// The z refit of the pair at XV: 1 common vertex, 2 each track to the
// primary z at s - R. Returns false when the refit refuses the crossing;
// fills the refitted z, pz of both tracks and the chi-square.
enum class Refit { Done, Failed, None };
Refit z_refit(int mode, const Track& a, const Track& b, const float* xv, float r, float zp, float zvar, float chimax,
              float& zv, float* pz, float& chi) {
  const Track* t[2] = {&a, &b};
  if (mode == 1) {
    float z0[2], tl[2], czt[6], s[2];
    for (int k = 0; k < 2; ++k) {
      z0[k] = t[k]->rw[14];
      tl[k] = t[k]->rw[13];
      czt[3 * k] = t[k]->rw[29];
      czt[3 * k + 1] = t[k]->rw[28];
      czt[3 * k + 2] = t[k]->rw[24];
      s[k] = QWCIRB(t[k]->kappa(), t[k]->phi0(), t[k]->d0(), xv[0], xv[1]);
    }
    float tf[2] = {}, cv[6] = {}, c2 = 0;
    int fl = 1;
    QWZVTX(z0, tl, czt, s, 2, zv, tf, cv, c2, fl);
    if (fl != 0 || !(c2 <= chimax)) return Refit::Failed;
    for (int k = 0; k < 2; ++k) pz[k] = t[k]->rw[38] * tf[k];
    chi = c2;
    return Refit::Done;
  }
  if (mode == 2) {
    float tl[2], z0[2];
    for (int k = 0; k < 2; ++k) {
      const float sz[2] = {t[k]->rw[13], t[k]->rw[14]};
      const float csz[3] = {t[k]->rw[24], t[k]->rw[28], t[k]->rw[29]};
      const float s = QWCIRB(t[k]->kappa(), t[k]->phi0(), t[k]->d0(), xv[0], xv[1]);
      float szo[2], cszo[3], dchi = 0;
      int fl = 1;
      QWTCSZ(sz, csz, s - r, zp, zvar, szo, cszo, dchi, fl);
      if (fl != 0 || !(dchi <= chimax)) return Refit::Failed;
      tl[k] = szo[0];
      z0[k] = szo[1];
      chi = dchi;
    }
    zv = ((z0[0] + r * tl[0]) + (z0[1] + r * tl[1])) / 2;
    for (int k = 0; k < 2; ++k) pz[k] = t[k]->rw[38] * tl[k];
    return Refit::Done;
  }
  return Refit::None;
}

using fortran::nint;

double norm3(const float* p) { return std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]); }
double cos3(const float* a, const float* b) {
  const double n = norm3(a) * norm3(b);
  return n > 0 ? (double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]) / n : 0.0;
}

}  // namespace

void CXV0() {
  if (cx::cxc() <= 0) {
    REPORT("CXV0", 1, Severity::warning, "CX constants N.A. - CXV0 aborts");
    return;
  }
  float v[16];
  for (int k = 1; k <= 15; ++k) v[k] = cx::cut(cx::cV0par + k - 1);
  const int mode = nint(v[14]);
  float pv[3], pvc[6];
  int pst = 0;
  CXGPRI(pv, pvc, 6, pst);
  const float xp = pv[0], yp = pv[1], zp = pv[2];
  int n = 0;
  CXNTRK(n);
  if (n < 2) return;
  Track ti, tj;
  for (int i = 1; i <= n - 1; ++i) {
    if (!usable(i, ti)) continue;
    for (int j = i + 1; j <= n; ++j) {
      if (!usable(j, tj)) continue;
      if (!(ti.kappa() * tj.kappa() < 0)) continue;
      const float sum = std::fabs(ti.ip(xp, yp)) + std::fabs(tj.ip(xp, yp));
      if (!(sum >= v[9])) continue;
      float alpha[2] = {}, xv[3] = {}, dz = 0, cov[6] = {}, chi = 0, dxda[6] = {}, dxdb[6] = {};
      int ierr = 1;
      CXINT(1, i, j, alpha, ierr, 0, xv, dz, 0, cov, chi, dxda, dxdb);
      if (ierr != 0) continue;
      // The kept candidate.
      struct Cand {
        int isol = 0;
        float dz = 0, cos = 0, b = 0, r = 0, zchi = 0, xv[3] = {}, pi[3] = {}, pj[3] = {}, p[3] = {};
      } best;
      float bestchi = v[12] + 1;
      bool primary = false;
      for (int isol = 1; isol <= 2 && !primary; ++isol) {
        CXINT(2, i, j, alpha, ierr, alpha[isol - 1], xv, dz, 0, cov, chi, dxda, dxdb);
        if (std::fabs(dz) > v[1]) continue;
        const float dx = xv[0] - xp, dy = xv[1] - yp;
        const float r2 = dx * dx + dy * dy;
        if (r2 < v[2] * v[2] && std::fabs(dz) < v[3] && std::fabs(xv[2] - zp) < v[3]) {
          primary = true;
          break;
        }
        if (!(v[4] * v[4] <= r2 && r2 <= v[5] * v[5])) continue;
        const float r = std::sqrt(r2);
        float rmin = 0;
        CXVCHK(i, j, rmin);
        if (!(r - rmin <= v[13])) continue;
        float pi[3], pj[3];
        momentum_at(ti, xv[0], xv[1], pi);
        momentum_at(tj, xv[0], xv[1], pj);
        const double ptx = double(pi[0]) + pj[0], pty = double(pi[1]) + pj[1];
        const double ptn = std::sqrt(ptx * ptx + pty * pty), dn = std::sqrt(double(dx) * dx + double(dy) * dy);
        if (ptn <= 0 || dn <= 0) continue;
        const float b = static_cast<float>(std::fabs(ptx * dy - pty * dx) / ptn);
        const float cs = static_cast<float>((dx * ptx + dy * pty) / (dn * ptn));
        if (cs < 0) continue;
        const float c2 = (dz / v[10]) * (dz / v[10]) + ((b / r) / v[11]) * ((b / r) / v[11]);
        if (!(c2 <= v[12])) continue;
        float zv = xv[2], pz[2] = {pi[2], pj[2]}, zchi = 0;
        const Refit rf = z_refit(mode, ti, tj, xv, r, zp, pvc[5], v[15], zv, pz, zchi);
        if (rf == Refit::Failed) continue;
        if (rf == Refit::Done) {
          xv[2] = zv;
          pi[2] = pz[0];
          pj[2] = pz[1];
        }
        if (c2 <= bestchi) {
          bestchi = c2;
          best.isol = isol;
          best.dz = dz, best.cos = cs, best.b = b, best.r = r, best.zchi = zchi;
          for (int k = 0; k < 3; ++k)
            best.xv[k] = xv[k], best.pi[k] = pi[k], best.pj[k] = pj[k], best.p[k] = pi[k] + pj[k];
        }
      }
      if (primary || best.isol == 0) continue;
      const float mee = CXMASS(cx::kMe2, best.pi, cx::kMe2, best.pj);
      const float mpipi = CXMASS(cx::kMpi2, best.pi, cx::kMpi2, best.pj);
      const bool ipos = ti.kappa() <= 0;
      const float* ppos = ipos ? best.pi : best.pj;
      const float* pneg = ipos ? best.pj : best.pi;
      const float mppi = CXMASS(cx::kMp2, ppos, cx::kMpi2, pneg);
      const float mpbpi = CXMASS(cx::kMp2, pneg, cx::kMpi2, ppos);
      const float open = static_cast<float>(cos3(ppos, pneg));
      int bits = 0;
      if (std::fabs(mpipi - cx::kMK0) < v[7]) bits += 2;
      if (std::fabs(mppi - cx::kMLambda) < v[8]) bits += 4;
      if (std::fabs(mpbpi - cx::kMLambda) < v[8]) bits += 8;
      const int type = 100 + bits;
      float vcov[6] = {};
      CXINT(3, i, j, alpha, ierr, 0, best.xv, dz, best.isol, vcov, chi, dxda, dxdb);
      const int32_t trk[2] = {i, j};
      int iv = 0;
      CXLOAD(type, 2, trk, iv);
      float zvar = 0;
      weighted_z(ti, tj, best.r, best.xv[2], zvar);
      float phi0 = 0, d0 = 0, tanl = 0, z0 = 0, ncov[15] = {};
      CXATRK(i, j, best.xv, zvar, phi0, d0, tanl, z0, ncov);
      const float mass = bits == 4 ? mppi : bits == 8 ? mpbpi : mpipi;
      CXAFIL(type, 2, trk, iv, bestchi, best.zchi, best.p, phi0, d0, tanl, z0, mass, best.xv, ncov, vcov);
      CXVFIL(iv, best.cos, best.b, best.r, sum, open, 0, best.dz, bestchi, mee, mpipi, mppi, mpbpi);
    }
  }
}

void CXVKL() {
  if (cx::cxc() <= 0) {
    REPORT("CXVKL", 1, Severity::warning, "CX constants N.A. - CXVKL aborts");
    return;
  }
  float kc[13];
  for (int k = 1; k <= 12; ++k) kc[k] = cx::cut(cx::cVklpar + k - 1);
  const int mode = nint(kc[10]);
  float pv[3], pvc[6];
  int pst = 0;
  CXGPRI(pv, pvc, 6, pst);
  const float xp = pv[0], yp = pv[1], zp = pv[2];
  int n = 0;
  CXNTRK(n);
  if (n < 2) return;
  const double raddeg = 360.0 / (2 * fortran::pi<double>);
  Track ti, tj;
  for (int i = 1; i <= n - 1; ++i) {
    if (!usable(i, ti) || !(std::fabs(ti.ip(xp, yp)) >= kc[6])) continue;
    for (int j = i + 1; j <= n; ++j) {
      if (!usable(j, tj) || !(std::fabs(tj.ip(xp, yp)) >= kc[6])) continue;
      if (!(ti.kappa() * tj.kappa() < 0)) continue;
      float alpha[2] = {}, xv[3] = {}, dz = 0, cov[6] = {}, chi = 0, dxda[6] = {}, dxdb[6] = {};
      int ierr = 1;
      CXINT(1, i, j, alpha, ierr, 0, xv, dz, 0, cov, chi, dxda, dxdb);
      if (ierr != 0) continue;
      const int order[2] = {alpha[0] < alpha[1] ? 1 : 2, alpha[0] < alpha[1] ? 2 : 1};
      for (int isol : order) {
        CXINT(2, i, j, alpha, ierr, alpha[isol - 1], xv, dz, 0, cov, chi, dxda, dxdb);
        if (std::fabs(dz) > kc[1]) continue;
        const float dx = xv[0] - xp, dy = xv[1] - yp;
        const float r2 = dx * dx + dy * dy, r = std::sqrt(r2);
        float rmin = 0;
        CXVCHK(i, j, rmin);
        if (!(kc[2] * kc[2] <= r2 && r2 <= kc[3] * kc[3] && r - rmin <= kc[9])) continue;
        float pi[3], pj[3];
        momentum_at(ti, xv[0], xv[1], pi);
        momentum_at(tj, xv[0], xv[1], pj);
        float p[3] = {pi[0] + pj[0], pi[1] + pj[1], pi[2] + pj[2]};
        const double ptn = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1]), dn = r;
        double cs = ptn > 0 && dn > 0 ? (dx * double(p[0]) + dy * double(p[1])) / (dn * ptn) : 0.0;
        if (std::fabs(cs) > 1) {
          REPORT("CXVKL", 2, Severity::warning, "COSV outside allowed range");
          cs = cs > 0 ? 1 : -1;
        }
        if (std::acos(cs) * raddeg > kc[8]) continue;
        float zv = xv[2], pz[2] = {pi[2], pj[2]}, zchi = 0;
        const Refit rf = z_refit(mode, ti, tj, xv, r, zp, pvc[5], kc[11], zv, pz, zchi);
        if (rf == Refit::Failed && mode == 2) continue;
        if (rf == Refit::Done) {
          xv[2] = zv;
          pi[2] = pz[0];
          pj[2] = pz[1];
          p[2] = pi[2] + pj[2];
        } else {
          zchi = 0;
        }
        const float mee = CXMASS(cx::kMe2, pi, cx::kMe2, pj);
        float mpipi = CXMASS(cx::kMpi2, pi, cx::kMpi2, pj);
        if (mee < kc[12]) continue;
        const double qi = norm3(pi) * norm3(pi), qj = norm3(pj) * norm3(pj);
        const bool jproton = qi <= qj;
        const Track& tp = jproton ? tj : ti;
        const Track& tpi = jproton ? ti : tj;
        const float* pp = jproton ? pj : pi;
        const float* ppi = jproton ? pi : pj;
        const float ml = CXMASS(cx::kMp2, pp, cx::kMpi2, ppi);
        const float q = tp.kappa() > 0 ? -1.0f : tp.kappa() < 0 ? 1.0f : -1.0f;
        const float dp = tp.ip(xp, yp), dpi = tpi.ip(xp, yp);
        const float open = static_cast<float>(cos3(pi, pj));
        float vcov[6] = {};
        CXINT(3, i, j, alpha, ierr, 0, xv, dz, isol, vcov, chi, dxda, dxdb);
        if (std::fabs(dpi) > kc[7]) {
          int bits = 0;
          float mass = ml;
          if (std::fabs(ml - cx::kMLambda) < kc[5]) bits = q <= 0 ? 8 : 4;
          if (std::fabs(dp) <= kc[7]) {
            mpipi = 0;
          } else {
            mass = mpipi;
            if (std::fabs(mpipi - cx::kMK0) < kc[4]) bits += 2;
          }
          const int32_t trk[2] = {i, j};
          int iv = 0;
          CXLOAD(200 + bits, 2, trk, iv);
          float zvar = 0;
          weighted_z(ti, tj, r, xv[2], zvar);
          float phi0 = 0, d0 = 0, tanl = 0, z0 = 0, ncov[15] = {};
          CXATRK(i, j, xv, zvar, phi0, d0, tanl, z0, ncov);
          CXAFIL(200 + bits, 2, trk, iv, 0, zchi, p, phi0, d0, tanl, z0, mass, xv, ncov, vcov);
          const float mppi = q < 0 ? 0.0f : ml, mpbpi = q < 0 ? ml : 0.0f;
          CXVKFL(iv, static_cast<float>(cs), r, dp, dpi, open, dz, mee, mpipi, mppi, mpbpi);
        }
        break;
      }
    }
  }
}
