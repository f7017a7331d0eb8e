// The track kink search: each central track whose hits are better described
// by two circle segments meeting at a point gets two vertices, the parent
// segment (type 301, track -K) and the daughter (type 302, track +K).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"

namespace {

using namespace cx::detail;
namespace zb = zebra::bank;

constexpr int kMaxHits = 300;

using fortran::nint;

// A segment turned by the angle whose cosine and sine are (c, s).
void rotate(float* par, double c, double s) {
  const double x = par[0], y = par[1], dc = par[2], ds = par[3];
  par[0] = static_cast<float>(x * c - y * s), par[1] = static_cast<float>(x * s + y * c);
  par[2] = static_cast<float>(dc * c - ds * s), par[3] = static_cast<float>(dc * s + ds * c);
}
// The segment run the other way: direction and curvature change sign.
void reverse(float* par, float* err) {
  par[2] = -par[2], par[3] = -par[3], par[4] = -par[4];
  err[2] = -err[2], err[4] = -err[4];
}

// Distance of a hit from the nearest 15-degree line through the axis.
float sector_distance(float x, float y) {
  if (std::fabs(x) < 1e-12f || std::fabs(y) < 1e-12f) return 1000;
  const double deg15 = fortran::pi<double> / 12, phi = std::fabs(std::atan2(y, x)), r = std::hypot(x, y);
  const double n = std::round(phi / deg15);
  return static_cast<float>(std::fabs(std::sin(std::fabs(n * deg15 - phi)) * r));
}

// The s-z line of a segment through its points: arc lengths from the
// segment's reference point, points without a usable z left out.
bool sz_fit(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, std::vector<float>& ez,
            std::vector<int32_t>& use, const float* par, float* out) {
  const int n = static_cast<int>(x.size());
  std::vector<float> s(n, 1e9f), res(n);
  int code = 0;
  ZELMEN(x.data(), y.data(), n, use.data(), par, s.data(), code);
  if (code > 1) return false;
  for (int i = 0; i < n; ++i) {
    if (z[i] == 0) z[i] = 250, ez[i] = 0;
    if (use[i] <= 0 || s[i] > 100000 || s[i] == 0 || std::fabs(z[i]) > 240) ez[i] = 0;
  }
  int ierr = 0;
  QWLINF(s.data(), z.data(), ez.data(), n, 0, out, res.data(), ierr);
  return ierr == 0;
}

// The CV axial track list (link 2 of the CV track header).
int cv_axial() { return zb::down(zb::down(cd_top(lk::kCV, 1), 2), 2); }

// Helix and packed covariance of a segment with its s-z line.
bool helix_of(const float* par, const float* cov, const float* zl, float* hel, float* hc) {
  const double cl = 1 / std::sqrt(1 + double(zl[1]) * zl[1]);
  const float zp[3] = {zl[0], static_cast<float>(cl), static_cast<float>(zl[1] * cl)};
  const float ze[3] = {zl[4], zl[5], zl[6]};
  int code = 8;
  OPSORI(par, zp, cov, ze, hel, hc, code);
  return code <= 1;
}

// The CV axial track that continues the parent inwards: the parent helix
// and every CV axial track moved to the point (x, y, z); the one nearest in
// PHI0 within 0.05 and pulls of PHI0, D0 and KAPPA within 3.5, with |D0| at
// most 1 cm and not attached to a CT track. 0 when none.
int cv_partner(const float* hel, const float* hc, float x, float y, float z, int nct) {
  const int list = cv_axial();
  if (list <= 0) return 0;
  float h[5], c[15];
  QWMOVE(hel[0], hel[1], hel[2], hel[3], hel[4], hc, x, y, z, 1, h[0], h[1], h[2], h[3], h[4], c);
  const int n = std::min(zb::iword(list, 1), zb::ns(list));
  int best = 0;
  double dbest = 1e30;
  float bm[5] = {}, bmc[15] = {}, bd0 = 0;
  for (int j = 1; j <= n; ++j) {
    const int lv = zb::down(list, j);
    if (lv <= 0 || zb::nd(lv) < 30) continue;
    float v[5], vc[15], m[5], mc[15];
    for (int k = 0; k < 5; ++k) v[k] = finite(Q(lv + 11 + k));
    for (int k = 0; k < 15; ++k) vc[k] = finite(Q(lv + 16 + k));
    QWMOVE(v[0], v[1], v[2], v[3], v[4], vc, x, y, z, 1, m[0], m[1], m[2], m[3], m[4], mc);
    const double dphi = std::fabs(std::remainder(double(m[1]) - h[1], 2 * fortran::pi<double>));
    if (!(dphi < dbest)) continue;
    dbest = dphi, best = j, bd0 = v[2];
    std::copy(m, m + 5, bm);
    std::copy(mc, mc + 15, bmc);
  }
  if (best == 0 || dbest > 0.05 || std::fabs(bd0) > 1) return 0;
  static constexpr int kDiag[3] = {0, 2, 5};  // KAPPA, PHI0, D0
  const double d[3] = {double(bm[0]) - h[0], std::remainder(double(bm[1]) - h[1], 2 * fortran::pi<double>), double(bm[2]) - h[2]};
  for (int k = 0; k < 3; ++k) {
    const double var = double(bmc[kDiag[k]]) + c[kDiag[k]];
    if (!(var > 0) || std::fabs(d[k]) / std::sqrt(var) > 3.5) return 0;
  }
  for (int t = 1; t <= nct; ++t) {
    const int lt = ct_summary(t);
    if (lt > 0 && zb::iword(lt, 2) % 100 == best) return 0;
  }
  return best;
}

}  // namespace

void CXTK() {
  const int lcx = cx::top();
  const int lct = ct_top();
  if (lcx <= 0 || lct <= 0 || zb::iword(lct, 1) < 1) return;
  const int dac = RCLINK.I(lk::kDAC);
  if (zb::ns(dac) < 19) return;
  const int lmagf = zb::down(zb::down(dac, 19), 1);
  if (lmagf <= 0) return;
  const float bfield = zb::rword(lmagf, 1);
  if (!(bfield >= 1)) return;
  int lp = 0;
  for (int i = 1; i <= IQ(lcx + 1) && lp == 0; ++i) {
    const int lv = zb::down(lcx, i);
    if (lv > 0 && IQ(lv + 1) == 1) {
      lp = zb::down(lv, 1);
      if (lp <= 0) return;
    }
  }
  if (lp <= 0) return;
  const float xp = Q(lp + 1), yp = Q(lp + 2), zp = Q(lp + 3);
  const float vxx = Q(lp + 4), vxy = Q(lp + 5), vyy = Q(lp + 6), vzz = Q(lp + 9);
  if (!(std::fabs(vxx) >= 1e-12f && std::fabs(vyy) >= 1e-12f && std::fabs(vxy) >= 1e-12f && vzz > 1e-12f)) return;
  float c[13];
  for (int k = 1; k <= 12; ++k) c[k] = cx::cut(cx::cTkpar + k - 1);

  const int ntrk = std::min(zb::iword(lct, 1), zb::ns(lct));
  std::vector<float> xyz(3 * kMaxHits), err(9 * kMaxHits), rx(kMaxHits), ry(kMaxHits), rz(kMaxHits),
      ezh(kMaxHits), exy(kMaxHits), res(kMaxHits);
  std::vector<int32_t> codes(kMaxHits), use(kMaxHits);
  for (int k = 1; k <= ntrk; ++k) {
    // 1. Selection.
    const int lt = ct_summary(k);
    if (lt <= 0) continue;
    const int nh = zb::iword(lt, 4);
    if (nh < nint(c[9]) || nh > nint(c[10]) || nh < 1) continue;
    if (nh > static_cast<int>(rx.size())) {
      // Room for a track longer than the usual work arrays.
      xyz.resize(3 * nh), err.resize(9 * nh);
      for (auto* v : {&rx, &ry, &rz, &ezh, &exy, &res}) v->resize(nh);
      codes.resize(nh), use.resize(nh);
    }
    if (!(zb::rword(lt, 38) >= c[8])) continue;
    const float pt = zb::rword(lt, 39);
    if (pt == 0) continue;
    const float d0p = zb::rword(lt, 13) + (xp * zb::rword(lt, 35) - yp * zb::rword(lt, 34)) / pt;
    if (!(std::fabs(d0p) > c[1])) continue;
    const int lth = zb::down(lt, 1);
    if (lth <= 0 || zb::down(lth, 1) <= 0 || zb::down(lth, 2) <= 0 || zb::down(lth, 3) <= 0) continue;
    if (zb::nd(lth) < nh) continue;
    // 2. The hits.
    for (int i = 0; i < nh; ++i) codes[i] = IQ(lth + 1 + i);
    int iok = 0;
    CTGETH(nh, codes.data(), 2, xyz.data(), err.data(), iok);
    if (iok == 0) continue;
    auto X = [&](int i) { return xyz[3 * (i - 1)]; };
    auto Y = [&](int i) { return xyz[3 * (i - 1) + 1]; };
    auto Z = [&](int i) { return xyz[3 * (i - 1) + 2]; };
    if (X(1) * X(1) + Y(1) * Y(1) > 2500) continue;
    // 3. A frame with the track's end along x.
    double phi = 0;
    bool found = false;
    for (int i = nh - 10; i >= 21 && !found; --i) {
      if (std::fabs(Y(i)) < 1e-12f && std::fabs(X(i)) < 1e-12f) continue;
      phi = std::atan2(Y(i), X(i));
      found = true;
    }
    if (!found) continue;
    const double cp = std::cos(phi), sp = std::sin(phi);
    // 4. Hit errors and use.
    double sum = 0;
    int nused = 0;
    for (int i = 1; i <= nh; ++i) {
      rx[i - 1] = static_cast<float>(X(i) * cp + Y(i) * sp);
      ry[i - 1] = static_cast<float>(Y(i) * cp - X(i) * sp);
      rz[i - 1] = Z(i);
      const float* e = &err[9 * (i - 1)];
      ezh[i - 1] = std::sqrt(std::max(0.0f, e[8]));
      exy[i - 1] = e[0] + e[4];
      const bool bad = exy[i - 1] > 0.0025f || std::fabs(exy[i - 1]) < 1e-12f || std::fabs(rx[i - 1]) < 1e-12f ||
                       std::fabs(ry[i - 1]) < 1e-12f;
      use[i - 1] = bad ? 0 : 1;
      if (!bad) sum += exy[i - 1], ++nused;
    }
    if (nused == 0) continue;
    const float sig2 = static_cast<float>(sum / nused);
    // 5. One circle through all hits.
    float para[5], chia = 0;
    double w[20];
    int na = 0, code = 0;
    OPSFIT(rx.data(), ry.data(), nh, use.data(), para, w, code);
    if (code > 3) continue;
    OPSMSR(rx.data(), ry.data(), nh, use.data(), para, chia, na, res.data(), code);
    if (code > 3) continue;
    // 6. The break-point scan.
    float par1[5], par2[5], cov1[6], cov2[6], chi1 = 0, chi2 = 0, dchi = 0;
    int ndf1 = 0, ndf2 = 0, kink = 0, k1 = 0, k2 = 0;
    const int clear = nint(c[11]);
    std::vector<int32_t> use1(use.begin(), use.begin() + nh);
    CXKFND(rx.data(), ry.data(), nh, use1.data(), clear, nh - clear, sig2, par1, chi1, ndf1, cov1, par2, chi2, ndf2,
           cov2, kink, k1, k2, dchi, res.data(), code);
    if (code > 1 || kink < 2 || kink > nh) continue;
    // 7. Kink position and 8. jet-chamber sector boundaries.
    if (std::hypot(X(kink), Y(kink)) > c[2]) continue;
    if (std::min(sector_distance(X(kink - 1), Y(kink - 1)), sector_distance(X(kink), Y(kink))) < c[4]) continue;
    // 9. Parent refinement.
    int u1 = ndf1, u2 = ndf2;
    if (chi1 >= 1e-12f) {
      for (int round = 0; round < 3; ++round) {
        const float lim = std::min(0.1f, 2 * std::sqrt(chi1));
        for (int i = 1; i < kink; ++i)
          if (use1[i - 1] > 0 && std::fabs(res[i - 1]) > lim) use1[i - 1] = 0;
        float q[5], qr[5], qc[6], qchi = 0;
        int qn = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
        OPSFIT(rx.data(), ry.data(), kink - 1, use1.data(), q, w, c1);
        if (c1 > 3) break;
        OPSMSR(rx.data(), ry.data(), kink - 1, use1.data(), q, qchi, qn, res.data(), c2);
        if (c2 > 3) break;
        OPSREF(par1[0], par1[1], q, qr, c3);
        if (c3 > 3) break;
        OPSERR(rx.data(), ry.data(), kink - 1, use1.data(), qr, sig2, qc, c4);
        if (c4 > 3) break;
        const bool same = qn == u1;
        for (int j = 0; j < 5; ++j) par1[j] = qr[j];
        for (int j = 0; j < 6; ++j) cov1[j] = qc[j];
        chi1 = qchi, u1 = qn;
        if (same) break;
      }
    }
    // 10. The improvement of two segments over one.
    if (u1 + u2 - 5 <= 0) continue;
    const float chis = ((u1 - 3) * chi1 + (u2 - 3) * chi2) / sig2 / (u1 + u2 - 5);
    const float delta = (na - 3) * chia / sig2 - (u1 + u2 - 5) * chis;
    if (delta < c[7]) continue;
    // 11. Back into the detector frame; the primary vertex joins the parent.
    rotate(par1, cp, sp);
    rotate(par2, cp, sp);
    {
      const float sigp[3] = {vxx, vyy, vxy};
      float q[5], qc[6], chi = 0;
      int ce = 0;
      CXADPC(xp, yp, sigp, par1, cov1, q, qc, chi, ce);
      if (ce <= 3) {
        for (int j = 0; j < 5; ++j) par1[j] = q[j];
        for (int j = 0; j < 6; ++j) cov1[j] = qc[j];
      }
    }
    // 12. Orientation: the parent runs from the vertex to the kink, the
    // daughter onwards.
    if ((X(kink) - xp) * par1[2] + (Y(kink) - yp) * par1[3] < 0) reverse(par1, cov1);
    if (par1[2] * par2[2] + par1[3] * par2[3] < 0) reverse(par2, cov2);
    // 13. Parent s-z line: the primary vertex and the hits before the kink.
    std::vector<float> px{xp}, py{yp}, pz{zp}, pe{std::sqrt(vzz)};
    std::vector<int32_t> pu{1};
    for (int i = 1; i < kink; ++i) {
      px.push_back(X(i)), py.push_back(Y(i)), pz.push_back(Z(i)), pe.push_back(ezh[i - 1]);
      pu.push_back(use[i - 1]);
      const float r = std::hypot(X(i), Y(i));
      if (i <= 18 && r > 17.5f && r < 22 && X(i) != 0 && Y(i) != 0 && Z(i) != 0 && ezh[i - 1] > 0 &&
          ezh[i - 1] <= 50)
        pu.back() = 1, pe.back() = 0.5f;
    }
    float zl1[7];
    {
      std::vector<float> sx = px, sy = py, sz = pz, se = pe;
      std::vector<int32_t> su = pu;
      if (!sz_fit(sx, sy, sz, se, su, par1, zl1)) continue;
    }
    // 14. CV help: the CV axial track that continues the parent inwards
    // joins its transverse fit.
    int ncvadd = 0;
    int jin = 0;
    for (int i = 1; i <= std::min(50, nh); ++i) {
      const float r = std::hypot(X(i), Y(i));
      if (r >= 17.5f) {
        jin = i;
        break;
      }
      if (X(i) != 0 && Y(i) != 0) break;
    }
    float hel0[5], hc0[15];
    const int jcv = jin > 0 && helix_of(par1, cov1, zl1, hel0, hc0)
                        ? cv_partner(hel0, hc0, X(jin), Y(jin), Z(jin), ntrk)
                        : 0;
    int iref = 0;
    for (int i = kink - 1; i >= 4 && jcv > 0 && iref == 0; --i)
      if (X(i) != 0 || Y(i) != 0) iref = i;
    const int lcv = jcv > 0 ? zb::down(cv_axial(), jcv) : 0;
    const int lch = lcv > 0 ? zb::down(lcv, 1) : 0;
    if (iref > 0 && lch > 0) {
      const double fa = std::atan2(Y(iref), X(iref)), fc = std::cos(fa), fs = std::sin(fa);
      std::vector<float> jx, jy;
      std::vector<int32_t> ju;
      const int ncvh = std::min(zb::iword(lcv, 5), zb::ns(lch));
      for (int h = 1; h <= ncvh; ++h) {
        const int lhit = zb::down(lch, h);
        if (lhit <= 0 || zb::nd(lhit) < 11) continue;
        const float x = finite(Q(lhit + 6)), y = finite(Q(lhit + 7)), w9 = finite(Q(lhit + 9)),
                    w11 = finite(Q(lhit + 11));
        jx.push_back(static_cast<float>(x * fc + y * fs)), jy.push_back(static_cast<float>(y * fc - x * fs));
        ju.push_back(jx.back() != 0 && jy.back() != 0 && w9 != 0 && w11 != 0 && std::fabs(w9) <= 0.001f &&
                             std::fabs(w11) <= 0.001f
                         ? 1
                         : 0);
      }
      const int ncvj = static_cast<int>(jx.size());
      for (int i = 1; i < kink; ++i) {
        const float x = X(i), y = Y(i), r = std::hypot(x, y);
        jx.push_back(static_cast<float>(x * fc + y * fs)), jy.push_back(static_cast<float>(y * fc - x * fs));
        ju.push_back(use[i - 1] > 0 && !(r > 17.5f && r < 22) ? 1 : 0);
      }
      const int nj = static_cast<int>(jx.size());
      const float xk = 0.5f * (X(kink - 1) + X(kink)), yk = 0.5f * (Y(kink - 1) + Y(kink));
      const float xkr = static_cast<float>(xk * fc + yk * fs), ykr = static_cast<float>(yk * fc - xk * fs);
      std::vector<float> jres(nj);
      float q[5], qr[5], qc[6], qchi = 0;
      int qn = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
      OPSFIT(jx.data(), jy.data(), nj, ju.data(), q, w, c1);
      if (c1 <= 3) OPSMSR(jx.data(), jy.data(), nj, ju.data(), q, qchi, qn, jres.data(), c2);
      if (c1 <= 3 && c2 <= 3) OPSREF(xkr, ykr, q, qr, c3);
      if (c1 <= 3 && c2 <= 3 && c3 <= 3) OPSERR(jx.data(), jy.data(), nj, ju.data(), qr, sig2, qc, c4);
      bool good = c1 <= 3 && c2 <= 3 && c3 <= 3 && c4 <= 3;
      for (int round = 0; round < 3 && good; ++round) {
        if (qchi < 1e-12f) {
          good = false;
          break;
        }
        const float lim = std::min(0.1f, 2 * std::sqrt(qchi));
        for (int i = 0; i < nj; ++i)
          if (ju[i] > 0 && std::fabs(jres[i]) > lim) ju[i] = 0;
        float t[5], tr[5], tc[6], tchi = 0;
        int tn = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0;
        OPSFIT(jx.data(), jy.data(), nj, ju.data(), t, w, e1);
        if (e1 > 3) break;
        OPSMSR(jx.data(), jy.data(), nj, ju.data(), t, tchi, tn, jres.data(), e2);
        if (e2 > 3) break;
        OPSREF(qr[0], qr[1], t, tr, e3);
        if (e3 > 3) break;
        OPSERR(jx.data(), jy.data(), nj, ju.data(), tr, sig2, tc, e4);
        if (e4 > 3) break;
        const bool same = tn == qn;
        for (int j = 0; j < 5; ++j) qr[j] = tr[j];
        for (int j = 0; j < 6; ++j) qc[j] = tc[j];
        qchi = tchi, qn = tn;
        if (same) break;
      }
      if (good) {
        rotate(qr, fc, fs);
        if ((X(kink) - xp) * qr[2] + (Y(kink) - yp) * qr[3] < 0) reverse(qr, qc);
        const float sigp[3] = {vxx, vyy, vxy};
        float a[5], ac[6], chi = 0;
        int ce = 0;
        CXADPC(xp, yp, sigp, qr, qc, a, ac, chi, ce);
        if (ce <= 3) {
          for (int j = 0; j < 5; ++j) qr[j] = a[j];
          for (int j = 0; j < 6; ++j) qc[j] = ac[j];
        }
        for (int j = 0; j < 5; ++j) par1[j] = qr[j];
        for (int j = 0; j < 6; ++j) cov1[j] = qc[j];
        chi1 = qchi;
        for (int i = 0; i < ncvj; ++i) ncvadd += ju[i] > 0;
        float zl[7];
        if (sz_fit(px, py, pz, pe, pu, par1, zl))
          for (int j = 0; j < 7; ++j) zl1[j] = zl[j];
      }
    }
    // 15. Both segments must turn the same way.
    if (par1[4] * par2[4] < 0) continue;
    // 16. Daughter s-z line: the hits from the kink and the exit point.
    std::vector<float> dx, dy, dz, de;
    std::vector<int32_t> du;
    for (int i = kink; i <= nh; ++i)
      dx.push_back(X(i)), dy.push_back(Y(i)), dz.push_back(Z(i)), de.push_back(ezh[i - 1]), du.push_back(use[i - 1]);
    const int ltx = zb::down(lt, 3);
    if (ltx > 0 && zb::iword(ltx, 2) == -1) {
      dx.push_back(zb::rword(ltx, 10)), dy.push_back(zb::rword(ltx, 11)), dz.push_back(zb::rword(ltx, 12));
      de.push_back(std::sqrt(std::fabs(zb::rword(zb::down(ltx, 1), 27))));
      du.push_back(1);
    }
    const float first_dz_err = de.empty() ? 0.0f : de[0];
    float zl2[7];
    if (!sz_fit(dx, dy, dz, de, du, par2, zl2)) continue;
    // 17. A common z at the kink.
    const float a[2] = {zl1[0], zl1[1]}, b[2] = {zl2[0], zl2[1]};
    const float ca[3] = {zl1[4], zl1[5], zl1[6]}, cb[3] = {zl2[4], zl2[5], zl2[6]};
    float ao[2], bo[2], czchi = 0;
    int cz = 0;
    CXZ0C(a, b, ca, cb, ao, bo, czchi, cz);
    if (cz > 1 || std::fabs(ao[0]) > 200 || std::fabs(bo[0]) > 200 || std::fabs(ao[1]) > 1e12f ||
        std::fabs(bo[1]) > 1e12f)
      continue;
    // 18. Momenta.
    float ptp = 0, pp = 0, pvp[3], ptd = 0, pd = 0, pvd[3];
    CXMOM(par1[2], par1[3], par1[4], ao[1], bfield, ptp, pp, pvp);
    CXMOM(par2[2], par2[3], par2[4], bo[1], bfield, ptd, pd, pvd);
    if (pp < c[3] || pp > 1000) continue;
    // 19. The two vertices.
    const int32_t parent = -k, daughter = k;
    int iv1 = 0, iv2 = 0;
    CXLOAD(301, 1, &parent, iv1);
    CXLOAD(302, 1, &daughter, iv2);
    // 20. Hit counts of the segments.
    const int w5 = zb::iword(lt, 5), ncv = w5 % 100 + w5 / 100 + ncvadd, ncz = zb::iword(lt, 7);
    const int h1 = kink - 1 + ncvadd, h2 = nh - kink + 1;
    const int cv1 = std::min(h1, ncv), cv2 = ncv - cv1, cz2 = std::min(h2, ncz), cz1 = ncz - cz2;
    const int32_t nh1[4] = {h1, cv1, h1 - cv1 - cz1, cz1}, nh2[4] = {h2, cv2, h2 - cv2 - cz2, cz2};
    // 21. The kink point's covariance.
    const double g = double(k2 - kink) * (k2 - kink), c1 = par1[2], s1 = par1[3];
    const float vcov[6] = {static_cast<float>(g * c1 * c1 + chi1 * s1 * s1),
                           static_cast<float>((g - chi1) * c1 * s1),
                           static_cast<float>(g * s1 * s1 + chi1 * c1 * c1),
                           0,
                           0,
                           first_dz_err * first_dz_err};
    // 22. The helices at the kink.
    const double cl1 = 1 / std::sqrt(1 + double(ao[1]) * ao[1]), cl2 = 1 / std::sqrt(1 + double(bo[1]) * bo[1]);
    const float zp1[3] = {ao[0], static_cast<float>(cl1), static_cast<float>(ao[1] * cl1)};
    const float zp2[3] = {bo[0], static_cast<float>(cl2), static_cast<float>(bo[1] * cl2)};
    const float ze1[3] = {zl1[4], zl1[5], zl1[6]}, ze2[3] = {zl2[4], zl2[5], zl2[6]};
    float hel1[5], hc1[15], hel2[5], hc2[15];
    int o1 = 8, o2 = 8;
    OPSORI(par1, zp1, cov1, ze1, hel1, hc1, o1);
    OPSORI(par2, zp2, cov2, ze2, hel2, hc2, o2);
    if (o1 > 1 || o2 > 1) continue;
    const float xv1[3] = {X(kink - 1), Y(kink - 1), Z(kink - 1)}, xv2[3] = {X(kink), Y(kink), Z(kink)};
    CXKFIL(301, k, iv1, chia / sig2, delta, nh1, pvp, hel1, xv1, hc1, vcov);
    CXKFIL(302, k, iv2, chis, dchi, nh2, pvd, hel2, xv2, hc2, vcov);
  }
}
