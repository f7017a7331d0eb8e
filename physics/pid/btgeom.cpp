// The b-tagging library's lifetime observables: signed impact parameters of
// a track at a point in x-y and z, signed decay lengths along a jet, and
// the counts built on them.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btvx.hpp"

namespace {

using qg::Blk;
constexpr double kPi = 3.14159265358979323846;

// The sign jet of track t for the direction u (unit or not): the track's
// own jet, else the jet of more than one track it points to best. status 1
// when the own jet is not the best one, -1 when there is neither.
int sign_jet(int t, const double* u, int& status) {
  const int njet = BTJETI.I(btji::kNJets);
  int best = 0;
  double cbest = 0;
  const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int j = 1; j <= std::min(njet, 15); ++j) {
    if (BTJETI.I(btji::kNTrk + j) <= 1) continue;
    const double p[3] = {BTJETR.R(5 * (j - 1) + 1), BTJETR.R(5 * (j - 1) + 2), BTJETR.R(5 * (j - 1) + 3)};
    const double pn = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (!(pn * un != 0)) continue;
    const double c = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) / (pn * un);
    if (c > cbest) {
      cbest = c;
      best = j;
    }
  }
  const int own = t >= 1 && t <= 200 ? BTJETI.I(btji::kJetOfTrack + t) : 0;
  const int own_ok = own >= 1 && own <= 15 ? own : 0;
  if (own_ok != best) status = 1;
  if (own_ok == 0 && best == 0) status = -1;
  return own_ok ? own_ok : best;
}

bool track(int ictrk, Blk& t) { return ictrk >= 1 && t.fetch(qg::kCTRK, ictrk); }

void dst_helix(const Blk& t, float* h, float* c) {
  h[0] = t.R(QGCRPA.JCKAPP);
  h[1] = t.R(QGCRPA.JCPHI0);
  h[2] = t.R(QGCRPA.JCD0);
  h[3] = t.R(QGCRPA.JCTLAM);
  h[4] = t.R(QGCRPA.JCZ0);
  const int e[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                     QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                     QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
  for (int k = 0; k < 15; ++k) c[k] = t.R(e[k]);
}

void jet_p(int j, double* p) {
  for (int k = 0; k < 3; ++k) p[k] = BTJETR.R(5 * (j - 1) + 1 + k);
}

}  // namespace

void BTDSIG(int ictrk, const float* x, const float* v, int ifit, float& b, float& sb, int& ierr) {
  b = sb = -999.0f;
  ierr = 0;
  Blk t;
  if (!track(ictrk, t)) {
    ierr = -1;
    return;
  }
  float h[5], c[15], ho[5], co[15];
  dst_helix(t, h, c);
  QWMOVE(h[0], h[1], h[2], h[3], h[4], c, x[0], x[1], x[2], 1, ho[0], ho[1], ho[2], ho[3], ho[4], co);
  double d0 = ho[2];
  const double phi = ho[1], s2 = co[5];
  if (d0 == 0 || !std::isfinite(d0)) {
    ierr = -1;
    return;
  }
  const double sn = std::sin(phi), cs = std::cos(phi);
  double m = v[0] * sn * sn - 2 * v[1] * sn * cs + v[2] * cs * cs;
  if (ifit != 0) {
    if (!(m > 0) || !(s2 > 0) || !(1 / m - 1 / s2 > 0)) {
      ierr = -1;
      return;
    }
    const double mu = 1 / (1 / m - 1 / s2);
    d0 += d0 * mu / s2;
    m = mu;
  }
  const double var = m + s2;
  if (!(var >= 0)) {
    ierr = -1;
    return;
  }
  sb = float(std::sqrt(var));
  b = float(std::fabs(d0));
  const double pmag = t.R(QGCRPA.JCP);
  const double u[3] = {t.R(QGCRPA.JCPX) / pmag, t.R(QGCRPA.JCPY) / pmag, t.R(QGCRPA.JCPZ) / pmag};
  int status = 0;
  const int j = sign_jet(ictrk, u, status);
  ierr = status;
  if (j == 0) return;
  double p[3];
  jet_p(j, p);
  const double dir = phi + (d0 > 0 ? 1 : -1) * kPi / 2;
  double a = std::fmod(2 * kPi + dir - std::atan2(p[1], p[0]), 2 * kPi);
  if (a < 0) a += 2 * kPi;
  if (a > kPi) a = 2 * kPi - a;
  if (a > kPi / 2) b = -std::fabs(b);
}

void BTZSIG(int ictrk, const float* x, const float* v, int ifit, float& bz, float& sbz, int& ierr) {
  sbz = -999.0f;
  ierr = 0;
  Blk t;
  if (!track(ictrk, t) || ictrk > 200) {
    ierr = -1;
    return;
  }
  const double v44 = BTTRAC.R(bttc::v44(ictrk)), v54 = BTTRAC.R(bttc::v54(ictrk)),
               v55 = BTTRAC.R(bttc::v55(ictrk));
  if (!(v55 > 0)) {
    ierr = -2;
    return;
  }
  const double tl = BTTRAC.R(bttc::kTanl + ictrk), z0 = BTTRAC.R(bttc::kZ0 + ictrk);
  const double s = QWCIRB(t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), x[0], x[1]);
  double z = s * tl + z0 - x[2];
  const double t2 = v55 + 2 * s * v54 + s * s * v44;
  // det of the packed xx xy yy xz yz zz.
  const double det = v[0] * (v[2] * v[5] - v[4] * v[4]) - v[1] * (v[1] * v[5] - v[4] * v[3]) +
                     v[3] * (v[1] * v[4] - v[2] * v[3]);
  const double dxy = v[0] * v[2] - v[1] * v[1];
  if (!(det > 0) || !(dxy != 0)) {
    ierr = -1;
    return;
  }
  double a = det / dxy;
  if (ifit != 0) {
    if (!(a > 0) || !(1 / a - 1 / t2 > 0)) {
      ierr = -1;
      return;
    }
    a = 1 / (1 / a - 1 / t2);
    z += z * a / t2;
  }
  const double var = t2 + a;
  if (!(var >= 0)) {
    ierr = -1;
    return;
  }
  sbz = float(std::sqrt(var));
  bz = float(z);
  const double pmag = t.R(QGCRPA.JCP);
  const double u[3] = {t.R(QGCRPA.JCPX) / pmag, t.R(QGCRPA.JCPY) / pmag, t.R(QGCRPA.JCPZ) / pmag};
  int status = 0;
  const int j = sign_jet(ictrk, u, status);
  ierr = status;
  if (j == 0) return;
  double p[3];
  jet_p(j, p);
  const double sgn = (p[2] / std::hypot(p[0], p[1]) - tl) * z;
  bz = float(sgn < 0 ? -std::fabs(z) : std::fabs(z));
}

void BTDECL(const float* xp, const float* xs, const float* vp, const float* vs, const float* axis, float& dl,
            float& dlerr, float& chioff, int& ierr) {
  ierr = 0;
  const double cxx = vp[0] + vs[0], cxy = vp[1] + vs[1], cyy = vp[2] + vs[2];
  const double det = cxx * cyy - cxy * cxy;
  if (!(det > 0)) {
    ierr = 1;
    REPORT("BTDECL", 1, Severity::warning, " Combined vertex covariance determinant is negative ");
    return;
  }
  const double an = std::hypot(axis[0], axis[1]);
  const double jx = an > 0 ? axis[0] / an : 0, jy = an > 0 ? axis[1] / an : 0;
  const double dx = xs[0] - xp[0], dy = xs[1] - xp[1];
  const double m = jx * jx * cyy + jy * jy * cxx - 2 * jx * jy * cxy;
  if (!(det / m >= 0)) {
    ierr = 2;
    REPORT("BTDECL", 2, Severity::warning, " Negative variance for decay length ");
    return;
  }
  chioff = float((jy * dx - jx * dy) * (jy * dx - jx * dy) / m);
  dl = float((jx * cyy * dx + jy * cxx * dy - cxy * (jy * dx + jx * dy)) / m);
  dlerr = float(std::sqrt(det / m));
}

void BTDEC3(const float* xp, const float* xs, const float* vp, const float* vs, const float* axis, float& dl,
            float& dlerr, float& chioff, int& ierr) {
  ierr = 0;
  double c[3][3];
  const int idx[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = double(vp[idx[i][k]]) + vs[idx[i][k]];
  double adj[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const int i1 = (k + 1) % 3, i2 = (k + 2) % 3, k1 = (i + 1) % 3, k2 = (i + 2) % 3;
      adj[i][k] = c[i1][k1] * c[i2][k2] - c[i1][k2] * c[i2][k1];
    }
  const double det = c[0][0] * adj[0][0] + c[0][1] * adj[1][0] + c[0][2] * adj[2][0];
  if (!(det > 0)) {
    ierr = 1;
    REPORT("BTDEC3", 1, Severity::warning, " Combined vertex covariance determinant is negative ");
    return;
  }
  const double an = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
  double j[3], d[3];
  for (int k = 0; k < 3; ++k) {
    j[k] = an > 0 ? axis[k] / an : 0;
    d[k] = double(xs[k]) - xp[k];
  }
  double jaj = 0, jad = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      jaj += j[i] * adj[i][k] * j[k];
      jad += j[i] * adj[i][k] * d[k];
    }
  if (!(det / jaj >= 0)) {
    ierr = 2;
    REPORT("BTDEC3", 2, Severity::warning, " Negative variance for decay length ");
    return;
  }
  const double jd = j[0] * d[0] + j[1] * d[1] + j[2] * d[2];
  double p[3], pp = 0, pcp = 0;
  for (int k = 0; k < 3; ++k) {
    p[k] = d[k] - jd * j[k];
    pp += p[k] * p[k];
  }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) pcp += p[i] * c[i][k] * p[k];
  chioff = float(pcp > 0 ? pp * pp / pcp : 0.0);
  dl = float(jad / jaj);
  dlerr = float(std::sqrt(det / jaj));
}

void BTDLEN(const float* xp, const float* xd, const float* vp, const float* vd, const float* dir, float& dl,
            float& dlerr, float& phi, float& phierr, int& ierr) {
  ierr = 0;
  dl = dlerr = phi = phierr = -999.0f;
  const double cxx = vp[0] + vd[0], cxy = vp[1] + vd[1], cyy = vp[2] + vd[2];
  auto fail = [&](int code, const char* text) {
    ierr = code;
    REPORT("BTDLEN", code, Severity::warning, text);
  };
  if (!(cxx * cyy - cxy * cxy > 0)) return fail(1, " Combined vertex covariance determinant is negative ");
  const double dx = xd[0] - xp[0], dy = xd[1] - xp[1];
  const double t = cxx * dx * dx + cyy * dy * dy + 2 * cxy * dx * dy;
  if (!(t >= 0)) return fail(2, " Negative variance for decay length ");
  const double l2 = dx * dx + dy * dy;
  if (!(l2 > 0)) return fail(3, " Production and decay points are the same ");
  const double p = cyy * dx * dx + cxx * dy * dy - 2 * cxy * dx * dy;
  if (!(p >= 0)) return fail(4, " Negative variance for phi direction ");
  double ph = std::atan2(dy, dx);
  if (ph < 0) ph += 2 * kPi;
  dl = float(std::sqrt(l2));
  dlerr = float(std::sqrt(t / l2));
  phi = float(ph);
  phierr = float(std::sqrt(p) / l2);
  if (std::cos(ph) * dir[0] + std::sin(ph) * dir[1] < 0) dl = -dl;
}

namespace {
bool in_chosen_xy(int t) {
  const int n = std::min(BTPRII.I(btpi::kChosenXY), 200);
  for (int k = 1; k <= n; ++k)
    if (BTPRII.I(btpi::kChosenXY + k) == t) return true;
  return false;
}
}  // namespace

float BTCSD0(int ictrk, int& ierr) {
  float b = -999.0f, sb = -999.0f;
  BTDSIG(ictrk, BTPRIM.rat(btpm::kChosen + 1), BTPRIM.rat(btpm::kChosenCov + 1), in_chosen_xy(ictrk) ? 1 : 0, b, sb,
         ierr);
  return b;
}

void BTFMUL(const float* x, const float* v, int nexcl, const int* iexcl, int& npos, int& nneg) {
  npos = nneg = 0;
  if (x[0] != BTPRIM.R(btpm::kChosen + 1) || v[0] != BTPRIM.R(btpm::kChosenCov + 1)) {
    REPORT("BTFMUL", 1, Severity::info, " primary vertex on input different from XYZBT");
    REPORT("BTFMUL", 2, Severity::info, " Information in XYZBT (BTPRIM sequence) will");
    REPORT("BTFMUL", 3, Severity::info, " be used in calculating forward multiplicity.");
  }
  const int n = std::min(BTTRAK.I(bttk::kNTracks), 200);
  for (int k = 1; k <= n; ++k) {
    const int t = BTTRAK.I(bttk::kTracks + k);
    bool excluded = false;
    for (int e = 0; e < nexcl && !excluded; ++e) excluded = iexcl[e] == t;
    if (excluded) continue;
    float b = -999.0f, sb = -999.0f;
    int ierr = 0;
    BTDSIG(t, BTPRIM.rat(btpm::kChosen + 1), BTPRIM.rat(btpm::kChosenCov + 1), in_chosen_xy(t) ? 1 : 0, b, sb, ierr);
    if (sb > BTFMUR.R(btc::kFmult) || !(sb > 0)) continue;
    const float s = b / sb;
    if (s > BTFMUR.R(btc::kFmult + 1) && std::fabs(b) < BTFMUR.R(btc::kFmult + 2)) ++npos;
    if (s < -BTFMUR.R(btc::kFmult + 1) && std::fabs(b) < BTFMUR.R(btc::kFmult + 2)) ++nneg;
  }
}

void BTDPFD(float& dist, int& ierr) {
  using namespace bt::vx;
  ierr = 1;
  dist = -99.0f;
  if (njets() <= 1 || nvxjet(1) <= 0 || nvxjet(2) <= 0) return;
  const int v1 = ifvxjt(1), v2 = ifvxjt(2);
  if (v1 < 1 || v1 > kMaxVx || v2 < 1 || v2 > kMaxVx) return;
  const float dx = xvx(v1)[0] - xvx(v2)[0], dy = xvx(v1)[1] - xvx(v2)[1];
  const float d = std::sqrt(dx * dx + dy * dy);
  const float* j1 = jetp(1);
  const float* j2 = jetp(2);
  const float f = std::cos(std::atan2(j1[1], j1[0]) - std::atan2(dy, dx));
  const float g = std::cos(std::atan2(j2[1], j2[0]) - std::atan2(-dy, -dx));
  // Coincident vertices or a jet without transverse momentum: no direction.
  const float pt1 = std::sqrt(j1[0] * j1[0] + j1[1] * j1[1]);
  const float c = d > 0 && pt1 > 0 ? (j1[0] * dx + j1[1] * dy) / (pt1 * d) : 0.0f;
  if (!(f * g > 0)) return;
  dist = (f < 0 && g < 0 ? -d : d) * std::fabs(c);
  if (dist != -99.0f) ierr = 0;
}
