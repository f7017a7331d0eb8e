// The b-tagging library's 3-D impact parameter, the per-track impact
// parameters at the event's primary vertices and the tracks of each jet
// compatible with its primary vertex.
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/pid/bt.hpp"

namespace {

using qg::Blk;

// Inverse of a symmetric 3x3 matrix; false when singular.
bool inv3(const double (&a)[3][3], double (&r)[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const int i1 = (k + 1) % 3, i2 = (k + 2) % 3, k1 = (i + 1) % 3, k2 = (i + 2) % 3;
      r[i][k] = a[i1][k1] * a[i2][k2] - a[i1][k2] * a[i2][k1];
    }
  const double det = a[0][0] * r[0][0] + a[0][1] * r[1][0] + a[0][2] * r[2][0];
  if (!(det != 0) || !std::isfinite(det)) return false;
  for (auto& row : r)
    for (double& x : row) x /= det;
  return true;
}

// The list position of track t in a count-first list, 0 when absent.
int position(const int32_t* list, int t) {
  const int n = std::min(std::max(list[0], 0), 200);
  for (int k = 1; k <= n; ++k)
    if (list[k] == t) return k;
  return 0;
}

}  // namespace

void BT3SI2(int ictrk, const float* par, const float* cov, const double* x, const double* v, int ifit, double* d,
            double* e, double& chi2, int& ierr) {
  for (int k = 0; k < 3; ++k) d[k] = e[k] = -999.0;
  chi2 = -999.0;
  ierr = 0;
  double c15[15], m15[15], h[5];
  for (int k = 0; k < 15; ++k) c15[k] = cov[k];
  QWMOVD(par[0], par[1], par[2], par[3], par[4], c15, x[0], x[1], x[2], 1, h[0], h[1], h[2], h[3], h[4], m15);
  const double phi = h[1], d0 = h[2], tl = h[3], z0 = h[4];
  const double cl = 1 / std::sqrt(1 + tl * tl), sl = tl * cl, sp = std::sin(phi), cp = std::cos(phi);
  const double u[3] = {cl * cp, cl * sp, sl};
  const double ka[3] = {sl * cp, sl * sp, -cl}, aa[3] = {-sp, cp, 0};
  // P3 along k and a: W = -z0 cos(lambda), U = d0; their track covariance.
  double w = -z0 * cl, uu = d0;
  const double gw4 = z0 * tl * cl * cl * cl, gw5 = -cl;
  auto m = [&](int i, int j) { return m15[qw::pk(i, j) - 1]; };
  const double tr = gw4 * gw4 * m(4, 4) + 2 * gw4 * gw5 * m(4, 5) + gw5 * gw5 * m(5, 5);
  const double ts = gw4 * m(3, 4) + gw5 * m(3, 5), tq = m(3, 3);
  const int ix[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
  double vm[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) vm[i][k] = v[ix[i][k]];
  if (ifit != 0) {
    // The vertex without this track: its weight along (k, a) taken out of
    // the vertex weight, the vertex moved by the track's pull.
    double vi[3][3];
    if (!inv3(vm, vi)) {
      ierr = -11;
      return;
    }
    const double tdet = tr * tq - ts * ts;
    if (!(tdet > 0)) {
      ierr = -13;
      return;
    }
    const double g[2][2] = {{tq / tdet, -ts / tdet}, {-ts / tdet, tr / tdet}};
    const double* b[2] = {ka, aa};
    double wu[3][3], rhs[3] = {};
    const double r[2] = {w, uu};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        double hk = 0;
        for (int p = 0; p < 2; ++p)
          for (int q = 0; q < 2; ++q) hk += b[p][i] * g[p][q] * b[q][k];
        wu[i][k] = vi[i][k] - hk;
      }
    for (int i = 0; i < 3; ++i)
      for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q) rhs[i] += b[p][i] * g[p][q] * r[q];
    double vu[3][3];
    if (!inv3(wu, vu)) {
      ierr = -13;
      return;
    }
    double dl[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) dl[i] += vu[i][k] * rhs[k];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) vm[i][k] = vu[i][k];
    if (!(vm[0][0] > 0 && vm[1][1] > 0 && vm[2][2] > 0)) {
      ierr = -14;
      return;
    }
    w += ka[0] * dl[0] + ka[1] * dl[1] + ka[2] * dl[2];
    uu += aa[0] * dl[0] + aa[1] * dl[1];
  }
  auto proj = [&](const double* p, const double* q) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) s += p[i] * vm[i][k] * q[k];
    return s;
  };
  const double rr = tr + proj(ka, ka), ss = ts + proj(ka, aa), qq = tq + proj(aa, aa);
  const double det = rr * qq - ss * ss;
  if (!(det > 0)) {
    ierr = -15;
    return;
  }
  chi2 = (qq * w * w - 2 * ss * uu * w + rr * uu * uu) / det;
  if (!(chi2 >= 0)) {
    ierr = -16;
    return;
  }
  // The sign jet along the track direction at the vertex.
  const int njet = std::min(BTJETI.I(btji::kNJets), 15);
  int best = 0;
  double cbest = 0;
  for (int j = 1; j <= njet; ++j) {
    if (BTJETI.I(btji::kNTrk + j) <= 1) continue;
    const double p[3] = {BTJETR.R(5 * j - 4), BTJETR.R(5 * j - 3), BTJETR.R(5 * j - 2)};
    const double pn = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (!(pn != 0)) continue;
    const double c = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) / pn;
    if (c > cbest) cbest = c, best = j;
  }
  const int own0 = ictrk >= 1 && ictrk <= 200 ? BTJETI.I(btji::kJetOfTrack + ictrk) : 0;
  const int own = own0 >= 1 && own0 <= 15 ? own0 : 0;
  const int j = own ? own : best;
  if (own != best) ierr = 1;
  if (j == 0) {
    ierr = 1;
    return;
  }
  const double p[3] = {BTJETR.R(5 * j - 4), BTJETR.R(5 * j - 3), BTJETR.R(5 * j - 2)};
  const double j1 = p[0] * ka[0] + p[1] * ka[1] + p[2] * ka[2], j2 = p[0] * aa[0] + p[1] * aa[1];
  e[0] = qq;
  e[1] = rr;
  const double c1 = w / std::sqrt(rr), c2 = uu / std::sqrt(qq), n = std::sqrt(c1 * c1 + c2 * c2);
  const double e1 = n > 0 ? c1 / n : 0, e2 = n > 0 ? c2 / n : 0;
  e[2] = std::sqrt(rr * e1 * e1 + 2 * ss * e1 * e2 + qq * e2 * e2);
  d[0] = w * j1 < 0 ? -std::fabs(w) : std::fabs(w);
  d[1] = uu * j2 < 0 ? -std::fabs(uu) : std::fabs(uu);
  const double d3 = std::sqrt(w * w + uu * uu);
  d[2] = e1 * j1 + e2 * j2 < 0 ? -d3 : d3;
}

void BT3SIG(int ictrk, const float* x, const float* v, int ifit, float& b, float& sb, int& ierr) {
  b = sb = -999.0f;
  ierr = 0;
  float par[5], cov[15];
  int ifail = 0;
  const int list[1] = {ictrk};
  if (ictrk < 1) ifail = 1;
  else BTUFIL(1, list, par, cov, ifail);
  if (ifail != 0) {
    ierr = 1000 * ifail;
    return;
  }
  double xd[3], vd[6], d[3], e[3], chi2 = 0;
  for (int k = 0; k < 3; ++k) xd[k] = x[k];
  for (int k = 0; k < 6; ++k) vd[k] = v[k];
  BT3SI2(ictrk, par, cov, xd, vd, ifit, d, e, chi2, ierr);
  // Without a sign jet (D left at -999) or a zero distance there is no
  // significance to give.
  if (ierr > 1 || ierr < 0 || d[2] == -999.0 || !(chi2 > 0)) return;
  b = float(d[2]);
  sb = float(std::fabs(d[2]) / std::sqrt(chi2));
}

void BTFPRI() {
  if (BTJETI.I(btji::kNJets) < 1 || BTPRII.I(btpi::kChosenXY) < 0) return;
  struct Ref {
    int pos, cov, d0sq, zsq, xy, z, sig;  // sig: 0 chosen, 1 free, 2 beam
  };
  const Ref refs[3] = {{btpm::kFree, btpm::kFreeCov, btpm::kFreeD0Sq, btpm::kFreeZSq, btpi::kFreeXY, btpi::kFreeZ, 1},
                       {btpm::kBeam, btpm::kBeamCov, btpm::kBeamD0Sq, btpm::kBeamZSq, btpi::kBeamXY, btpi::kBeamZ, 2},
                       {btpm::kChosen, btpm::kChosenCov, btpm::kChosenD0Sq, btpm::kChosenZSq, btpi::kChosenXY,
                        btpi::kChosenZ, 0}};
  const int ngood = std::min(std::max(BTTRAK.I(bttk::kNTracks), 0), 200);
  for (int r = 0; r < 3; ++r) {
    const Ref& f = refs[r];
    int nd = 0, n3 = 0, nz = 0, nz2 = 0;
    for (int k = 1; k <= ngood; ++k) {
      const int t = BTTRAK.I(bttk::kTracks + k);
      if (t < 1 || t > 200) continue;
      int pos = f.pos, pcov = f.cov;
      if (r == 2 && BT2D3D.I(bt23::kSeph) == 1) {
        const int h = BTJETI.I(btji::kHemiOfTrack + t) == 1 ? 1 : 0;
        pos = btpm::kHemi + 3 * h;
        pcov = btpm::kHemiCov + 6 * h;
      }
      const float* x = BTPRIM.rat(pos + 1);
      const float* v = BTPRIM.rat(pcov + 1);
      const int ixy = position(BTPRII.at(f.xy), t), iz = position(BTPRII.at(f.z), t);
      const int sig = 400 * f.sig;
      float b = 0, sb = 0;
      int ierr = 0;
      BTDSIG(t, x, v, ixy, b, sb, ierr);
      if (ierr >= 0 && sb > 0) {
        BTPRIM.R(btpm::kD0Sig + sig + 200 + t) = b;
        BTPRIM.R(btpm::kD0Sig + sig + t) = b / sb;
        BTPRIM.R(f.d0sq + t) = (b / sb) * (b / sb);
      } else {
        ++nd;
      }
      BT3SIG(t, x, v, ixy, b, sb, ierr);
      if (ierr >= 0 && ierr < 1000 && sb > 0) {
        BTPRIM.R(btpm::k3Sig + sig + 200 + t) = b;
        BTPRIM.R(btpm::k3Sig + sig + t) = b / sb;
      } else {
        ++n3;
      }
      BTZSIG(t, x, v, iz, b, sb, ierr);
      if (ierr >= 0 && sb > 0) {
        BTPRIM.R(btpm::kZSig + sig + 200 + t) = b;
        BTPRIM.R(btpm::kZSig + sig + t) = b / sb;
        BTPRIM.R(f.zsq + t) = (b / sb) * (b / sb);
      } else if (ierr == -2) {
        ++nz2;
      } else {
        ++nz;
      }
    }
    const int k4 = 4 * (r + 1);
    auto say = [&](int n, const char* who, int code, Severity s) {
      if (n > 0)
        REPORT("BTFPRI", code, s, fortran::format(who, " failed on", fortran::I(3, n), " tracks"));
    };
    say(nd, "BTDSIG", k4 - 3, Severity::warning);
    say(n3, "BT3SIG", k4 - 2, Severity::warning);
    say(nz, "BTZSIG", k4 - 1, Severity::warning);
    say(nz2, "BTZSIG", k4, Severity::info);
  }
  // The beam spot: results where they succeed, failures not counted.
  const float* x = BTPRIM.rat(btpm::kSpot + 1);
  const float* v = BTPRIM.rat(btpm::kSpotCov + 1);
  for (int k = 1; k <= ngood; ++k) {
    const int t = BTTRAK.I(bttk::kTracks + k);
    if (t < 1 || t > 200) continue;
    float b = 0, sb = 0;
    int ierr = 0;
    BTDSIG(t, x, v, 0, b, sb, ierr);
    if (ierr >= 0 && sb > 0) {
      BTPRIM.R(btpm::kD0Sig + 1200 + 200 + t) = b;
      BTPRIM.R(btpm::kD0Sig + 1200 + t) = b / sb;
    }
    BTZSIG(t, x, v, 0, b, sb, ierr);
    if (ierr >= 0 && sb > 0) {
      BTPRIM.R(btpm::kZSig + 1200 + 200 + t) = b;
      BTPRIM.R(btpm::kZSig + 1200 + t) = b / sb;
    }
    BT3SIG(t, x, v, 0, b, sb, ierr);
    if (ierr >= 0 && ierr < 1000 && sb > 0) {
      BTPRIM.R(btpm::k3Sig + 1200 + 200 + t) = b;
      BTPRIM.R(btpm::k3Sig + 1200 + t) = b / sb;
    }
  }
}

void BTVXTK() {
  const int njet = std::min(BTJETI.I(btji::kNJets), 15);
  const bool three_d = !(BT2D3D.I(bt23::kMode) == 0 || BT2D3D.I(bt23::kMode) == 2);
  auto cut = [](int w) { return BTVXCT.R(w); };
  for (int j = 1; j <= njet; ++j) {
    int& nc = BTJETI.I(btji::kNPvTrk + j);
    nc = 0;
    float xyz[3], cov[6];
    BTHPVX(j, xyz, cov);
    const int ntj = std::min(std::max(BTJETI.I(btji::kNTrk + j), 0), 200);
    for (int k = 1; k <= ntj; ++k) {
      const int t = BTJETI.I(btji::kTrkLong + 200 * (j - 1) + k);
      Blk b;
      if (t < 1 || !b.fetch(qg::kCTRK, t)) continue;
      const float px = b.R(QGCRPA.JCPX), py = b.R(QGCRPA.JCPY), pz = b.R(QGCRPA.JCPZ);
      const float pt = std::sqrt(px * px + py * py), p = std::sqrt(pt * pt + pz * pz);
      if (!(pt >= cut(5)) || !(p <= cut(6)) || !(p >= cut(8))) continue;
      if (!(std::sqrt(b.R(QGCRPA.JCEM33)) <= cut(2))) continue;
      if (three_d && !(b.R(QGCRPA.JCEM55) <= cut(9) * cut(9))) continue;
      if (cut(7) > 0) {
        int nsi = 0;
        for (int pos : {QGCIPA.JCSIH1, QGCIPA.JCSIH2}) nsi += b.I(pos) % 100000 != 0;
        if (nsi < cut(7)) continue;
      }
      const float c0[15] = {};
      float ho[5], co[15];
      QWMOVE(b.R(QGCRPA.JCKAPP) * b.R(QGCRPA.JCQ), b.R(QGCRPA.JCPHI0), b.R(QGCRPA.JCD0), b.R(QGCRPA.JCTLAM),
             b.R(QGCRPA.JCZ0), c0, xyz[0], xyz[1], xyz[2], 0, ho[0], ho[1], ho[2], ho[3], ho[4], co);
      if (!(std::fabs(ho[2]) <= cut(1)) || !(std::fabs(ho[4]) <= cut(4))) continue;
      const float s = std::sin(ho[1]), c = std::cos(ho[1]);
      const float across = s * s * cov[0] + c * c * cov[2] - 2 * s * c * cov[1];
      if (!(std::sqrt(std::max(across, 0.0f)) <= cut(3))) continue;
      if (three_d && !(cov[5] <= cut(10) * cut(10))) continue;
      ++nc;
      BTJETI.I(btji::kPvTrk + j + 15 * (nc - 1)) = t;
      BTJETI.I(btji::kPvTrkLong + 200 * (j - 1) + nc) = t;
    }
  }
}
