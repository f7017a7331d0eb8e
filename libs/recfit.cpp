// Recursive (progressive) circle fit with multiple scattering between the points.
//
// The fit works in a local frame about a reference point: u along a chord, v
// across it; the state is (DIST, SPSI, CURV) = (v of the track, sine of its angle
// to the u axis, full signed curvature), carried with its information matrix W.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "libs/detail/qw_internal.hpp"

using qw::pk;

namespace {

constexpr int kMaxPoints = 300;

// Inverse of a packed symmetric 3x3 matrix by cofactors; returns the determinant.
[[gnu::always_inline]] inline double inv3(const double* a, double* r) {
  double a11 = a[0], a12 = a[1], a22 = a[2], a13 = a[3], a23 = a[4], a33 = a[5];
  double c11 = a22 * a33 - a23 * a23, c12 = a13 * a23 - a12 * a33, c13 = a12 * a23 - a22 * a13;
  double det = a11 * c11 + a12 * c12 + a13 * c13;
  if (det == 0) return 0;
  r[0] = c11 / det;
  r[1] = c12 / det;
  r[2] = (a11 * a33 - a13 * a13) / det;
  r[3] = c13 / det;
  r[4] = (a12 * a13 - a11 * a23) / det;
  r[5] = (a11 * a22 - a12 * a12) / det;
  return det;
}

// The packed words of a symmetric 3x3 matrix: (1,1) (1,2) (2,2) (1,3) (2,3) (3,3).
void unpack3(const double* w, double m[3][3]) {
  m[0][0] = w[0], m[0][1] = w[1], m[0][2] = w[3];
  m[1][0] = w[1], m[1][1] = w[2], m[1][2] = w[4];
  m[2][0] = w[3], m[2][1] = w[4], m[2][2] = w[5];
}

void pack3(const double m[3][3], double* w) {
  w[0] = m[0][0], w[1] = m[0][1], w[2] = m[1][1], w[3] = m[0][2], w[4] = m[1][2], w[5] = m[2][2];
}

// Scattering angle for a step through `material` radiation lengths.
double scattering(double material, double curv, float mass, float bfield) {
  if (curv == 0 || material <= 0) return 0;
  double p = 0.0003 * bfield / std::fabs(curv);
  double pbeta = p / std::sqrt(1 + (static_cast<double>(mass) * mass) / (p * p));
  return 0.015 * std::sqrt(material) / pbeta;
}

struct Local {
  double u, v, sina, cosa;
};

// The state of a fit walking over the points, with its running chi-square.
struct Walk {
  const float* sig;
  const float* radstep;
  float mass, bfield;
  double dist, spsi, curv, w[6];
  double chi2 = 0;
};

}  // namespace

namespace {

// One step of the fit, written into the fits' loops (QWBILH the same steps).
// Without kArc the step's arc is not formed (arc is left alone); the step
// is refused on the same terms.
template <bool kArc = true>
[[gnu::always_inline]] inline void step(double vmeas, double sig, double cosa, double sina, double thms,
                                        double du, double& dist, double& spsi, double& curv, double* w,
                                        double& resid, double& arc, double& dchi2, int& ierr) {
  ierr = 0;
  double sp = spsi - curv * du;
  if (sp * sp > 1 || spsi * spsi > 1) {
    ierr = 2;
    return;
  }
  double cp = std::sqrt(1 - sp * sp), tp = sp / cp;
  double sigp = (sina * tp + cosa) * sig;
  if (sigp == 0) {
    ierr = 4;
    return;
  }
  double c = std::sqrt(1 - spsi * spsi);
  // Change of v along the step, (c' - c)/CURV written so that CURV = 0 is fine.
  double dv = du * (spsi + sp) / (c + cp);
  double a, b;
  if (std::fabs(curv * du) > 1e-6) {
    a = (spsi / c - tp) / curv;
    b = (du * spsi / c - dv) / curv;
  } else {
    a = du / (c * c * c);
    b = du * du / (2 * c * c * c);
  }
  double m[3][3];
  unpack3(w, m);
  // Scattering: variance thms^2 added to SPSI.
  if (thms != 0) {
    double t2 = thms * thms;
    double f = t2 / (m[1][1] * t2 + 1);
    double we[3] = {m[0][1], m[1][1], m[2][1]};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
      for (int j = 0; j < 3; ++j) m[i][j] -= f * we[i] * we[j];
  }
  // Carry: W' = J^T W J with J the derivatives of the old state by the new one.
  double t[3][3], wn[3][3];
  // A sum that is finite has no infinite or undefined term (one that
  // overflows sends the numbers to the general product, which is right too).
  double sum = a + b + du;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) sum += m[i][j];
  if (std::isfinite(sum)) {
    // J's fixed zeros and ones left out: with finite numbers each left-out
    // term is a signed zero added to a sum begun at +0, which changes no bit.
    for (int i = 0; i < 3; ++i) {
      t[i][0] = 0.0 + m[i][0];
      t[i][1] = (0.0 + m[i][0] * a) + m[i][1];
      t[i][2] = ((0.0 + m[i][0] * b) + m[i][1] * du) + m[i][2];
    }
    for (int j = 0; j < 3; ++j) {
      wn[0][j] = 0.0 + t[0][j];
      wn[1][j] = (0.0 + a * t[0][j]) + t[1][j];
      wn[2][j] = ((0.0 + b * t[0][j]) + du * t[1][j]) + t[2][j];
    }
  } else {
    const double jac[3][3] = {{1, a, b}, {0, 1, du}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        t[i][j] = 0;
        for (int k = 0; k < 3; ++k) t[i][j] += m[i][k] * jac[k][j];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        wn[i][j] = 0;
        for (int k = 0; k < 3; ++k) wn[i][j] += jac[k][i] * t[k][j];
      }
  }
  const double wpred00 = wn[0][0];  // the predicted information is wn with this (1,1)
  wn[0][0] += 1 / (sigp * sigp);
  double wp[6], cov[6];
  pack3(wn, wp);
  double det = inv3(wp, cov);
  if (det == 0 || std::fabs(det) > 1e36 || !std::isfinite(det)) {
    ierr = 3;
    return;
  }
  double dpred = dist - dv;
  double g = (vmeas - dpred) / (sigp * sigp);
  double delta[3] = {cov[0] * g, cov[1] * g, cov[3] * g};
  double dist_n = dpred + delta[0], spsi_n = sp + delta[1], curv_n = curv + delta[2];
  double q = 0;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) q += delta[i] * (i == 0 && j == 0 ? wpred00 : wn[i][j]) * delta[j];
  double r = vmeas - dist_n;
  double dc = q + r * r / (sigp * sigp);
  if (dc < 0) dc = 1e-20;
  double sgn = (r < 0 ? -1.0 : 1.0) * (curv_n < 0 ? -1.0 : 1.0);
  resid = sgn * std::fabs(sigp) * std::sqrt(dc);
  dchi2 = dc;
  // Arc of the step.
  const double chord2 = (dist - dist_n) * (dist - dist_n) + du * du;
  if constexpr (!kArc) {
    // The step is refused when |chord CURV| >= 1, or when SPSI leaves
    // [-1, 1] unless |chord CURV| < 0.001. With SPSI inside and chord^2
    // CURV^2 clearly below 1 (0.81 less its few roundings) neither can hold:
    // the chord and its arc are not needed. Otherwise the test as written.
    if (!(spsi_n * spsi_n <= 1 && chord2 < 1e200 && chord2 * (curv_n * curv_n) < 0.81)) {
      const double x = std::sqrt(chord2) * curv_n;
      if (!(std::fabs(x) < 0.001) && (std::fabs(x) >= 1 || spsi_n * spsi_n > 1)) {
        ierr = 2;
        return;
      }
    }
  } else {
  double chord = std::sqrt(chord2);
  double x = chord * curv_n;
  if (std::fabs(x) < 0.001) {
    arc = (1 + (x / 2) * (x / 2) * 0.1667) * chord;
  } else if (std::fabs(x) >= 1 || spsi_n * spsi_n > 1) {
    ierr = 2;
    return;
  } else {
    arc = std::asin(x / 2) / (curv_n / 2);
  }
  }
  dist = dist_n;
  spsi = spsi_n;
  curv = curv_n;
  pack3(wn, w);
}

}  // namespace

void QWBILH(double vmeas, double sig, double cosa, double sina, double thms, double du,
            double& dist, double& spsi, double& curv, double* w, double& resid, double& arc,
            double& dchi2, int& ierr) {
  step(vmeas, sig, cosa, sina, thms, du, dist, spsi, curv, w, resid, arc, dchi2, ierr);
}

void QWBTOO(float xref, float yref, float cosref, float sinref, float dist, float spsi,
            float curv, const float* covb, float& kappa, float& phi0, float& d0, float* cov) {
  double th = std::atan2(static_cast<double>(sinref), static_cast<double>(cosref));
  if (th < 0) th += 2 * fortran::pi<double>;
  double psi = std::asin(static_cast<double>(spsi));
  double cp = std::cos(psi);
  double kl = curv / 2.0, pl = th + psi, dl = dist * cp;
  // Covariance of (KAPPA, PHI0, D0) from (DIST, SPSI, CURV).
  const double j[3][3] = {{0, 0, 0.5}, {0, 1 / cp, 0}, {cp, -dist * std::tan(psi), 0}};
  double cb[3][3];
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) cb[i - 1][k - 1] = covb[pk(i, k) - 1];
  double c15[15] = {};
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      double s = 0;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) s += j[a][p] * cb[p][q] * j[b][q];
      c15[pk(a + 1, b + 1) - 1] = s;
    }
  double ko, po, dout, to, zo, co[15];
  QWMOVD(kl, pl, dl, 0, 0, c15, -static_cast<double>(xref), -static_cast<double>(yref), 0, 1, ko,
         po, dout, to, zo, co);
  kappa = static_cast<float>(ko);
  phi0 = static_cast<float>(po);
  d0 = static_cast<float>(dout);
  for (int i = 0; i < 6; ++i) cov[i] = static_cast<float>(co[i]);
}

void QWOTOB(float xref, float yref, float cosref, float sinref, float& dist, float& spsi,
            float& curv, float* covb, float kappa, float phi0, float d0, const float* cov) {
  double c15[15] = {};
  for (int i = 0; i < 6; ++i) c15[i] = cov[i];
  double k, p, d, t, z, v[15];
  QWMOVD(kappa, phi0, d0, 0, 0, c15, xref, yref, 0, 1, k, p, d, t, z, v);
  double th = std::atan2(static_cast<double>(sinref), static_cast<double>(cosref));
  double sp = std::sin(p - th);
  if (std::fabs(sp) > 0.98) sp -= (sp > 0 ? 1 : -1) * 0.02;
  double cp = std::sqrt(1 - sp * sp);
  curv = static_cast<float>(2 * k);
  spsi = static_cast<float>(sp);
  dist = static_cast<float>(d / cp);
  double e = 1 / cp, c = d * sp / (cp * cp);
  double v11 = v[0], v12 = v[1], v22 = v[2], v13 = v[3], v23 = v[4], v33 = v[5];
  covb[0] = static_cast<float>(c * c * v22 + e * e * v33 + 2 * e * c * v23);
  covb[1] = static_cast<float>(v23 + cp * c * v22);
  covb[2] = static_cast<float>(cp * cp * v22);
  covb[3] = static_cast<float>(2 * (c * v12 + e * v13));
  covb[4] = static_cast<float>(2 * cp * v12);
  covb[5] = static_cast<float>(4 * v11);
}

double QWCADP(float kappa, float phi0, float d0, float x, float y) {
  double k, b, g, d, u;
  QWKABD(kappa, phi0, d0, nullptr, 0, k, b, g, d, u, nullptr);
  double s = qw::arc(k, b, g, d, u, x, y, true, false);
  return std::fabs(s) < 1e-10 ? 0.0 : s;
}

namespace {

// Process the used points in `seq` (indices, 0-based) starting from state at u0.
// arcs[k] receives the arc of the step that starts at point k (or at the start
// state when from < 0). Returns 0 or the step error.
template <bool kArc = true>
int run_steps(Walk& wk, const Local* loc, const int* seq, int nseq, double u0, int from,
              float* res, double* arcs, double& start_arc, double material_first) {
  double uprev = u0;
  int prev = from;
  for (int n = 0; n < nseq; ++n) {
    int i = seq[n];
    double material = 0;
    if (prev >= 0) {
      int lo = std::min(prev, i), hi = std::max(prev, i);
      for (int k = lo; k < hi; ++k) material += wk.radstep[k];
    } else {
      material = material_first;
    }
    double thms = scattering(material, wk.curv, wk.mass, wk.bfield);
    double resid, arc, dchi2;
    int ierr = 0;
    step<kArc>(loc[i].v, wk.sig[i], loc[i].cosa, loc[i].sina, thms, uprev - loc[i].u, wk.dist,
               wk.spsi, wk.curv, wk.w, resid, arc, dchi2, ierr);
    if (ierr != 0) return ierr;
    res[i] = static_cast<float>(resid);
    if constexpr (kArc) {
      if (prev >= 0)
        arcs[prev] = arc;
      else
        start_arc = arc;
    }
    if (dchi2 > 1e-20) wk.chi2 += dchi2;
    uprev = loc[i].u;
    prev = i;
  }
  return 0;
}

void local_frame(const float* x, const float* y, const float* ang, int n, double x0, double y0,
                 double th, Local* loc) {
  double c = std::cos(th), s = std::sin(th);
  // Points of one sector share their angle: sin_cos keeps the last one's.
  for (int i = 0; i < n; ++i) {
    double dx = x[i] - x0, dy = y[i] - y0;
    loc[i].u = c * dx + s * dy;
    loc[i].v = c * dy - s * dx;
    qw::sin_cos(ang[i] - th, loc[i].sina, loc[i].cosa);
  }
}

}  // namespace

namespace {

// QWBILF, with the arc lengths (kArc) or without them (s is only cleared).
template <bool kArc>
void bilf(const float* x, const float* y, const float* sig, const float* ang,
          const float* radstep, int& n, int dirf, float mass, float bfield, float& xref,
          float& yref, float& cosref, float& sinref, float& dist, float& spsi, float& curv,
          float* covb, float& kappa, float& phi0, float& d0, float* cov, float& chi2,
          float* res, float* s, int& ierr) {
  ierr = 0;
  if (n > kMaxPoints) {
    ierr = 5;
    n = kMaxPoints;
  }
  for (int i = 0; i < n; ++i) res[i] = s[i] = 0;
  int g = -1, l = -1, used = 0;
  for (int i = 0; i < n; ++i)
    if (sig[i] != 0) {
      if (g < 0) g = i;
      l = i;
      ++used;
    }
  if (g < 0 || l - g < 3 || used <= 3) {
    ierr = 1;
    return;
  }
  float th = std::atan2(y[l] - y[g], x[l] - x[g]);
  Local loc[kMaxPoints];
  local_frame(x, y, ang, l + 1, x[g], y[g], th, loc);
  const double ul = loc[l].u;
  if (!(ul > 0)) {  // first and last point at the same place: no chord
    ierr = 1;
    return;
  }
  int mid = -1;
  for (int i = g + 1; i <= l; ++i)
    if (sig[i] != 0 && loc[i].u > ul / 2) {
      mid = i;
      break;
    }
  if (mid < 0) {
    ierr = 1;
    return;
  }
  if (dirf != -1) dirf = 1;
  const int start = dirf == 1 ? l : g;
  Walk wk{sig, radstep, mass, bfield, 0, 0, 0, {}};
  double vm = loc[mid].v;
  wk.curv = -8 * vm / (ul * ul + 4 * vm * vm);
  wk.spsi = dirf * ul * wk.curv / 2;
  if (std::fabs(wk.spsi) >= 1) wk.spsi = wk.spsi > 0 ? 0.999999 : -0.999999;
  wk.dist = loc[start].v;
  const double s0 = sig[start];
  const double w0[6] = {1 / (s0 * s0), 0, 0, 1, 0, ul * ul};
  for (int i = 0; i < 6; ++i) wk.w[i] = w0[i];
  int seq[kMaxPoints], nseq = 0;
  if (dirf == 1) {
    for (int i = l - 1; i >= g; --i)
      if (sig[i] != 0) seq[nseq++] = i;
  } else {
    for (int i = g + 1; i <= l; ++i)
      if (sig[i] != 0) seq[nseq++] = i;
  }
  double arcs[kArc ? kMaxPoints : 1] = {};
  double dummy = 0;
  int e = run_steps<kArc>(wk, loc, seq, nseq, loc[start].u, start, res, arcs, dummy, 0);
  chi2 = static_cast<float>(wk.chi2 / (used - 3));
  if constexpr (kArc)
    for (int i = 0; i < n; ++i) s[i] = static_cast<float>(arcs[i]);
  if (e != 0) {
    ierr = e;
    return;
  }
  cosref = std::cos(th);
  sinref = std::sin(th);
  const int ref = dirf == 1 ? g : l;
  xref = x[ref];
  yref = y[ref];
  dist = static_cast<float>(wk.dist);
  spsi = static_cast<float>(wk.spsi);
  curv = static_cast<float>(wk.curv);
  double cb[6];
  inv3(wk.w, cb);
  for (int i = 0; i < 6; ++i) covb[i] = static_cast<float>(cb[i]);
  QWBTOO(xref, yref, cosref, sinref, dist, spsi, curv, covb, kappa, phi0, d0, cov);
  if constexpr (kArc) {
    arcs[ref] += QWCADP(kappa, phi0, d0, xref, yref);
    if (dirf == 1) {
      for (int k = g + 1; k <= l; ++k) arcs[k] += arcs[k - 1];
    } else {
      for (int k = l - 1; k >= g; --k) arcs[k] = arcs[k + 1] - arcs[k];
    }
    for (int i = 0; i < n; ++i) s[i] = static_cast<float>(arcs[i]);
  }
  ierr = 0;
}

}  // namespace

void QWBILF(const float* x, const float* y, const float* sig, const float* ang,
            const float* radstep, int& n, int dirf, float mass, float bfield, float& xref,
            float& yref, float& cosref, float& sinref, float& dist, float& spsi, float& curv,
            float* covb, float& kappa, float& phi0, float& d0, float* cov, float& chi2,
            float* res, float* s, int& ierr) {
  bilf<true>(x, y, sig, ang, radstep, n, dirf, mass, bfield, xref, yref, cosref, sinref, dist, spsi,
             curv, covb, kappa, phi0, d0, cov, chi2, res, s, ierr);
}

void qw::bilf_no_arcs(const float* x, const float* y, const float* sig, const float* ang,
                      const float* radstep, int& n, int dirf, float mass, float bfield,
                      float& xref, float& yref, float& cosref, float& sinref, float& dist,
                      float& spsi, float& curv, float* covb, float& kappa, float& phi0,
                      float& d0, float* cov, float& chi2, float* res, float* s, int& ierr) {
  bilf<false>(x, y, sig, ang, radstep, n, dirf, mass, bfield, xref, yref, cosref, sinref, dist,
              spsi, curv, covb, kappa, phi0, d0, cov, chi2, res, s, ierr);
}

void QWBADD(const float* x, const float* y, const float* sig, const float* ang,
            const float* radstep, int n, int dirf, float mass, float bfield, float& xref,
            float& yref, float& cosref, float& sinref, float& dist, float& spsi, float& curv,
            float* covb, float& kappa, float& phi0, float& d0, float* cov, float& chi2,
            float* res, float* s, int& ierr) {
  if (n > kMaxPoints) {
    ierr = 5;
    n = kMaxPoints;
  }
  for (int i = 0; i < n; ++i) res[i] = s[i] = 0;
  int p = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (sig[i] != 0) {
      if (p < 0) p = i;
      last = i;
    }
  if (p < 0) {
    chi2 = 1e-37f;
    return;
  }
  float th = std::atan2(yref - y[p], xref - x[p]);
  cosref = std::cos(th);
  sinref = std::sin(th);
  Local loc[kMaxPoints];
  local_frame(x, y, ang, last + 1, x[p], y[p], th, loc);
  const double uref = std::cos(th) * (xref - x[p]) + std::sin(th) * (yref - y[p]);
  float cb[6];
  QWOTOB(xref, yref, cosref, sinref, dist, spsi, curv, cb, kappa, phi0, d0, cov);
  for (int i = 0; i < 6; ++i) covb[i] = cb[i];
  ierr = 0;
  Walk wk{sig, radstep, mass, bfield, dist, spsi, curv, {}};
  double c6[6] = {cb[0], cb[1], cb[2], cb[3], cb[4], cb[5]};
  if (inv3(c6, wk.w) == 0) {
    ierr = 3;
    return;
  }
  if (dirf != -1) dirf = 1;
  int seq[kMaxPoints], nseq = 0;
  if (dirf == 1) {
    for (int i = last; i >= p; --i)
      if (sig[i] != 0) seq[nseq++] = i;
  } else {
    for (int i = p; i <= last; ++i)
      if (sig[i] != 0) seq[nseq++] = i;
  }
  // Material between the existing state and the first new point.
  double first_material = 0;
  if (dirf == 1)
    for (int k = last; k < n; ++k) first_material += radstep[k];
  else
    for (int k = 0; k < p; ++k) first_material += radstep[k];
  double arcs[kMaxPoints] = {};
  double start_arc = 0;
  int e = run_steps(wk, loc, seq, nseq, uref, -1, res, arcs, start_arc, first_material);
  chi2 = static_cast<float>(wk.chi2 > 1e-37 ? wk.chi2 : 1e-37);
  if (e != 0) {
    ierr = e;
    return;
  }
  if (dirf == 1) {
    xref = x[p];
    yref = y[p];
  }
  dist = static_cast<float>(wk.dist);
  spsi = static_cast<float>(wk.spsi);
  curv = static_cast<float>(wk.curv);
  double cbn[6];
  inv3(wk.w, cbn);
  for (int i = 0; i < 6; ++i) covb[i] = static_cast<float>(cbn[i]);
  if (dirf == 1) {
    QWBTOO(xref, yref, cosref, sinref, dist, spsi, curv, covb, kappa, phi0, d0, cov);
    arcs[p] += QWCADP(kappa, phi0, d0, x[p], y[p]);
    for (int k = p + 1; k <= last; ++k) arcs[k] += arcs[k - 1];
    for (int i = 0; i < n; ++i) s[i] = static_cast<float>(arcs[i]);
  } else {
    // The state refers to the u of the last point added, on the u axis.
    float xl = static_cast<float>(x[p] + cosref * loc[last].u);
    float yl = static_cast<float>(y[p] + sinref * loc[last].u);
    QWBTOO(xl, yl, cosref, sinref, dist, spsi, curv, covb, kappa, phi0, d0, cov);
    for (int i = p; i <= last; ++i) s[i] = static_cast<float>(QWCADP(kappa, phi0, d0, x[i], y[i]));
  }
}
