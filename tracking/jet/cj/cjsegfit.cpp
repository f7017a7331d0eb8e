// Segment fitting: points recomputed with the full drift-time and z
// calibration along the segment's own helix, helix fits of the chosen type,
// the parameter, end and residual records of type-1 segments refitted in
// place and of type-2 segments built from groups of type-1 segments.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

using cjs::pi;
using cjs::pr;

namespace {

// Size of the per-segment work arrays. CJFXYZ cuts its point count to this, CJSSG1 stays below it
// with 160, and CJSSG2 refuses a group that would exceed it.
constexpr int kMax = 200;

// Zero counts as positive, so a straight segment gets -1 in par[1] of its parameter record.
float signf(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

using cjs::foot;

}  // namespace

// Projects points onto the circle of the given helix. The feet must come first, because the
// directions and arcs are both taken at xf, yf and not at the input points. With n of zero or less
// the outputs stay untouched.
void CJSWIM(float kappa, float phi0, float d0, int n, const float* x, const float* y, float* xf, float* yf, float* s,
            float* dx, float* dy) {
  if (n <= 0) return;
  float A, B, C, D, U;
  QWKABG(kappa, phi0, d0, nullptr, 0, A, B, C, D, U, nullptr);
  // swim_point's steps: the feet four at a time, the directions, the arcs
  // of the feet two at a time.
  cjs::feet(A, B, C, D, x, y, n, true, xf, yf);
  for (int i = 0; i < n; ++i) cjs::direction_at(A, B, C, xf[i], yf[i], dx[i], dy[i]);
  qw::cir2_points(A, B, C, D, U, xf, yf, n, s);
}

// Recomputes the listed points using the helix passed in. The sign of a list entry picks the side:
// positive reads the kXL/kYL banks, negative kXR/kYR. The line fit receives tanl and z0 by
// reference, and the predicted z along the arc uses what it leaves there. The early return writes
// no output at all.
void CJFXYZ(int isect, const int32_t* list, int n, float kappa, float phi0, float d0, float& tanl, float& z0,
            float* x, float* y, float* z, float* psi, float* sig, float* sigz) {
  float A, B, C, D, U;
  QWKABG(kappa, phi0, d0, nullptr, 0, A, B, C, D, U, nullptr);
  CJFDBP(isect);
  CJFPBP(isect);
  const int ds = CJLBKS.I(cjs::kDS);
  const int npts = jc::word(ds, 1);
  if (npts <= 0 || CJLBKS.I(cjs::kXL) <= 0) return;
  // The constants block holds one sector at a time, with its number in word 1, so they are loaded
  // only when the sector changes.
  if (CJCONS.I(1) != isect) {
    int found = 0;
    CJFCON(isect, found);
  }
  n = std::min(n, kMax);
  const float alpha = CJSECT.R(3);
  const cj::PointErrors errors(isect);
  float slope[kMax], s[kMax], sang[kMax], zp[kMax], xs[kMax], ysec[kMax], res[kMax], xfs[kMax], yfs[kMax];
  // The point banks, read once (the loop writes none of their links).
  const int xl = CJLBKS.I(cjs::kXL), xr = CJLBKS.I(cjs::kXR), yl = CJLBKS.I(cjs::kYL), yr = CJLBKS.I(cjs::kYR),
            zd = CJLBKS.I(cjs::kZD);
  // The drift-space points of the hits' sides (held in x and y, which are
  // written anew below) and their feet, four at a time.
  for (int i = 0; i < n; ++i) {
    // The absolute value is the point number, counted from 1, and serves directly as the word
    // offset in each point bank.
    const int p = std::abs(list[i]);
    x[i] = Q((list[i] > 0 ? xl : xr) + p);
    y[i] = Q((list[i] > 0 ? yl : yr) + p);
  }
  cjs::feet(A, B, C, D, x, y, n, false, xfs, yfs);
  for (int i = 0; i < n; ++i) {
    const int p = std::abs(list[i]);
    const int side = list[i] > 0 ? 1 : -1;
    const float xf = xfs[i], yf = yfs[i];
    // The tangent of the circle at the foot has slope (B + 2A·xf) / den. A zero den means a
    // vertical tangent; the angle then falls back to -alpha, which makes ps + alpha and so the
    // slope zero.
    const float den = -(2.0f * A * yf + C);
    const float ps = den != 0.0f ? std::atan((B + 2.0f * A * xf) / den) : -alpha;
    slope[i] = std::tan(ps + alpha);
    // Adding alpha takes the direction into the sector's frame, and the side gives it its sign: ps
    // 0.1 with alpha 0.2 gives +0.3 for a positive entry and -0.3 for a negative one.
    sang[i] = (ps + alpha) * static_cast<float>(side);
    z[i] = Q(zd + p);
    psi[i] = ps;
  }
  qw::cir2_points(A, B, C, D, U, xfs, yfs, n, s);  // the feet's arcs, two at a time
  errors.both(list, psi, n, sig, sigz);
  qw::line(s, z, sigz, n, z0, tanl);
  for (int i = 0; i < n; ++i) zp[i] = s[i] * tanl + z0;
  // The arc of the first foot becomes a time on division by 29.979246: an arc of 60 gives about
  // 2.0.
  const float tof0 = n > 0 ? s[0] / 29.979246f : 0.0f;
  float tof = 0.0f;
  const int dt = CJLBKS.I(cjs::kDT), dn = CJLBKS.I(cjs::kDN), df = CJLBKS.I(cjs::kDF);
  // Starting at 1 sends a sector that lacks any of the three raw banks down the fallback branch
  // below.
  int jerr = 1;
  if (dt > 0 && dn > 0 && df > 0) {
    // The smallest of the four lengths is used, so the conversion is not told of more points than
    // the shortest bank holds.
    const int navail = std::min({npts, jc::nd(dt), jc::nd(dn), jc::nd(df)});
    JCCFTI(isect, navail, &IQ(dt + 1), &IQ(dn + 1), &IQ(df + 1), n, list, zp, slope, tof0, tof, xs, ysec, res, jerr);
  }
  if (jerr != 0) {
    // Without the calibrated conversion the drift-space points stand.
    for (int i = 0; i < n; ++i) {
      const int p = std::abs(list[i]);
      x[i] = list[i] > 0 ? pr(cjs::kXL, p) : pr(cjs::kXR, p);
      y[i] = list[i] > 0 ? pr(cjs::kYL, p) : pr(cjs::kYR, p);
    }
  } else {
    // Turns the converted points back by alpha, the reverse of the angle added for the slope. With
    // alpha at 90 degrees, x becomes ysec and y becomes -xs.
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    for (int i = 0; i < n; ++i) {
      x[i] = xs[i] * ca + ysec[i] * sa;
      y[i] = ysec[i] * ca - xs[i] * sa;
    }
  }
  int zerr = 0;
  // Runs in both branches and after the line fit, so z0 and tanl come from z as read from the
  // bank.
  JCCFSZ(n, list, isect, sang, z, zerr);
}

// Type 3 fits the circle and the z line separately, the line along the arcs of the circle just
// found. Other types go to QWFITS, which returns both projections and the covariance in one call.
void CJTFIT(int n, const float* x, const float* y, const float* z, const float* sig, const float* sigz,
            const float* w, int itype, float* s, float& kappa, float& phi0, float& d0, float& tanl, float& z0,
            float* cov, float& chirp, float& chisz, float* resrp, float* ressz, int& ierr) {
  if (itype == 3) {
    int nn = n;
    float chi2 = 0.0f;
    QWCHEF(x, y, nn, kappa, phi0, d0, chi2, ierr);
    const float r9 = CJCONS.R(jccard::kResDrift);
    // Three circle parameters leave n - 3 degrees of freedom, so below four points the value is
    // set to 0 instead of dividing by zero. With chi2 0.08, r9 0.02 and n = 8 the result is 0.08 /
    // (0.0004 · 5) = 40.
    chirp = n >= 4 && r9 != 0.0f ? chi2 / (r9 * r9 * static_cast<float>(n - 3)) : 0.0f;
    int na = n;
    QWARCL(kappa, phi0, d0, x, y, na, s);
    float out[7] = {0, 0, 0, 0, 0, 0, 0};
    QWLINF(s, z, sigz, n, 1, out, ressz, ierr);
    z0 = out[0];
    tanl = out[1];
    chisz = out[3] != 0.0f ? out[2] / out[3] : 0.0f;
    // No covariance from this fit; the residuals are those to its circle.
    for (int k = 0; k < 15; ++k) cov[k] = 0.0f;
    QWRESR(kappa, phi0, d0, x, y, n, resrp);
    return;
  }
  QWFITS(n, x, y, z, sig, sigz, w, itype, 0.14f, 2753.0f, CJCONS.R(5), kappa, phi0, d0, tanl, z0, cov, ierr, chirp,
         chisz, s, resrp, ressz);
}

// Writes recomputed points back into the working banks. The kCO word accumulates: CJSSG1 passes 0
// and leaves it alone, while CJSSG2 adds the new segment's number. The kUS word grows by 100 on
// each call, so a point refitted once as type 1 and once as type 2 gains 200.
void CJSPTS(int isect, int n, const int32_t* list, int iadd, const float* x, const float* y, const float* z,
            const float* psi) {
  CJFPBP(isect);
  if (CJLBKS.I(cjs::kSW) <= 0 || CJLBKS.I(cjs::kXD) <= 0) {
    REPORT("CJSPTS", 1, Severity::warning, " Sector pat. rec. working bank not present");
    return;
  }
  const int npt = jc::nd(CJLBKS.I(cjs::kXD));
  for (int i = 0; i < n; ++i) {
    const int p = std::abs(list[i]);
    // A number of zero or beyond the bank is skipped, which keeps the writes inside it.
    if (p < 1 || p > npt) continue;
    pr(cjs::kXD, p) = x[i];
    pr(cjs::kYD, p) = y[i];
    pr(cjs::kZD, p) = z[i];
    pr(cjs::kFI, p) = psi[i];
    pi(cjs::kCO, p) += iadd;
    pr(cjs::kUS, p) += 100.0f;
  }
}

// Circle fit without iteration over the points: moments about the mean, one root of a quartic,
// then the circle from that root. The weights only switch points on or off. On ierr 1 (fewer than
// three usable points) kappa, phi0 and d0 are not set; 2 means the root search failed and a
// default root was used; 5 means the input was cut to 300 points.
void CJQQFT(const float* x, const float* y, const float* w, int n, float& kappa, float& phi0, float& d0, float& chi2,
            int& ierr) {
  ierr = 0;
  chi2 = 0.0f;
  if (n > 300) {
    n = 300;
    ierr = 5;
  }
  while (n >= 3) {
    const int m = (n + 1) / 2;
    // Compares the directions from the first point to the middle one and to the last. While they
    // differ by more than 90 degrees the last point is dropped and the middle is taken again: n =
    // 9 tests point 5, n = 8 tests point 4.
    const double dot = (static_cast<double>(x[m - 1]) - x[0]) * (static_cast<double>(x[n - 1]) - x[0]) +
                       (static_cast<double>(y[m - 1]) - y[0]) * (static_cast<double>(y[n - 1]) - y[0]);
    if (dot >= 0.0) break;
    --n;
  }
  if (n < 3) {
    ierr = 1;
    return;
  }
  // When the end points lie further apart in y than in x, the fit works in u = y, v = -x, a turn
  // by -90 degrees, so that the track runs mainly along u. The turn is undone on phi0 at the end.
  const bool rotated = !(std::fabs(y[n - 1] - y[0]) <= std::fabs(x[n - 1] - x[0]));
  auto U = [&](int i) { return static_cast<double>(rotated ? y[i] : x[i]); };
  auto V = [&](int i) { return static_cast<double>(rotated ? -x[i] : y[i]); };
  int nu = 0;
  double um = 0.0, vm = 0.0;
  for (int i = 0; i < n; ++i)
    if (w[i] != 0.0f) {
      ++nu;
      um += U(i);
      vm += V(i);
    }
  if (nu < 3) {
    ierr = 1;
    return;
  }
  // Moments are taken about the mean of the used points, which keeps the sums small next to the
  // coordinates themselves.
  um /= nu;
  vm /= nu;
  double suu = 0, svv = 0, suv = 0, suz = 0, svz = 0, szz = 0;
  int first = -1;
  for (int i = 0; i < n; ++i) {
    if (w[i] == 0.0f) continue;
    if (first < 0) first = i;
    const double du = U(i) - um, dv = V(i) - vm, zz = du * du + dv * dv;
    suu += du * du;
    svv += dv * dv;
    suv += du * dv;
    suz += du * zz;
    svz += dv * zz;
    szz += zz * zz;
  }
  suu /= nu, svv /= nu, suv /= nu, suz /= nu, svz /= nu, szz /= nu;
  const double Ap = 3 * suu + svv, Bp = 3 * svv + suu, Dp = 2 * suv, T = suu + svv;
  double root = 1.0;
  if (T > 0.0) {
    // Dividing by powers of T makes the quartic free of the length unit. For four points at (±1,0)
    // and (0,±1), T = 1, c2 = 3, c1 = 4 and c0 = -4, so P(1) = 0 and the starting value 1 is
    // already the root.
    const double c2 = (Ap * Bp - Dp * Dp - szz) / (T * T);
    const double c1 = ((Ap + Bp) * szz - 2 * (suz * suz + svz * svz)) / (T * T * T);
    const double c0 = (2 * (svz * svz * Ap + suz * suz * Bp) - 4 * suz * svz * Dp + (Dp * Dp - Ap * Bp) * szz) /
                      (T * T * T * T);
    auto P = [&](double t) { return (((t - 4.0) * t + c2) * t + c1) * t + c0; };
    auto dP = [&](double t) { return ((4.0 * t - 12.0) * t + 2.0 * c2) * t + c1; };
    double t = 1.0, pv = P(t);
    bool ok = false;
    if (std::fabs(pv) <= 1.0e30) {
      for (int it = 0; it < 20; ++it) {
        const double d = dP(t);
        if (d == 0.0) break;
        const double tn = t - pv / d;
        const double pn = P(tn);
        // Only a Newton step below 1e-10 counts as converged. If |P| stops falling first, the
        // search ends and the root stays at its default of 1.
        if (std::fabs(tn - t) < 1.0e-10) {
          t = tn;
          ok = true;
          break;
        }
        if (std::fabs(pn) >= std::fabs(pv)) break;
        t = tn;
        pv = pn;
      }
    }
    if (ok) root = t;
    else ierr = 2;
  } else {
    ierr = 2;
  }
  const double wv = T * root;
  const double g1 = suz * (Bp - wv) - svz * Dp, g2 = svz * (Ap - wv) - suz * Dp;
  const double g0 = (Ap - wv) * (Bp - wv) - Dp * Dp;
  const double qd = g0 * g0 * wv + g1 * g1 + g2 * g2;
  // This scale makes b² + c² - 2ad equal to 1, so |a| is the inverse radius. A non-positive qd
  // gives q = 0, and all coefficients vanish, which ends in the straight-line branch.
  const double q = qd > 0.0 ? 1.0 / std::sqrt(qd) : 0.0;
  const double a = g0 * q, b = -(um * g0 + g1) * q, c = -(vm * g0 + g2) * q;
  const double d = (2 * (g2 * vm + g1 * um) + (um * um + vm * vm - wv) * g0) * q / 2.0;
  const double gv = a * vm + c, gu = a * um + b;
  const double u1 = U(first) - um;
  // Orients the circle along the order of the points by comparing the first used point with the
  // mean. With a > 0, a mean above the centre and the first point to its left, the track runs
  // clockwise and kappa comes out negative.
  const double sg = ((u1 < 0 && gv > 0) || (u1 >= 0 && gv < 0)) ? -1.0 : 1.0;
  const double f0 = (a / 2) * (um * um + vm * vm) + b * um + c * vm + d;
  // Sum over the used points of the squared circle function, put together from the moments so that
  // no second pass over the points is needed.
  chi2 = static_cast<float>(nu * (f0 * f0 + 2 * gu * gv * suv + gv * gv * svv + gu * gu * suu +
                                  a * (suz * gu + svz * gv + T * f0) + (a / 2) * (a / 2) * szz));
  double ph;
  if (a != 0.0) {
    const double xc = -b / a, yc = -c / a;
    // kappa is half the signed curvature: a radius of 100 gives 0.005 in size.
    kappa = static_cast<float>(sg * a / 2);
    ph = QWATG2(static_cast<float>(-sg * xc), static_cast<float>(sg * yc));
    // Signed distance of the circle from the origin. A centre 5 away with radius 4 has |a| = 0.25,
    // so (1.25 - 1) / 0.25 = 1 for positive kappa.
    d0 = static_cast<float>((std::sqrt(xc * xc + yc * yc) * std::fabs(a) - 1.0) / (2.0 * kappa));
  } else {
    kappa = 0.0f;
    ph = QWATG2(static_cast<float>(-b), static_cast<float>(c));
    d0 = static_cast<float>(-d);
  }
  // Adds back the 90 degrees taken off by the change to u and v; fmod keeps the angle below a full
  // turn.
  if (rotated) ph = std::fmod(ph + fortran::pi<double> / 2.0, 2.0 * fortran::pi<double>);
  phi0 = static_cast<float>(ph);
}

namespace {

// Parameter record of a fitted segment.
void par_record(float* par, float kappa, float phi0, float d0, float tanl, float z0, const float* cov, int npt,
                float chirp, float chisz) {
  // Clearing first matters because words 26 and 27 are not written below.
  for (int k = 0; k < 30; ++k) par[k] = 0.0f;
  par[0] = 1.0f;
  par[1] = -signf(kappa);
  par[2] = kappa, par[3] = phi0, par[4] = d0, par[5] = tanl, par[6] = z0;
  for (int k = 0; k < 15; ++k) par[7 + k] = cov[k];
  par[22] = static_cast<float>(npt - 3);
  // The fit returns chi-squares per degree of freedom, and the record keeps totals next to their
  // counts: chirp 1.5 with 10 points is stored as 10.5 with 7.
  par[23] = chirp * static_cast<float>(npt - 3);
  par[24] = static_cast<float>(npt - 2);
  par[25] = chisz * static_cast<float>(npt - 2);
  // A straight segment has no centre: the factor is taken as 1.
  const float f = kappa != 0.0f ? (1.0f + 2.0f * kappa * d0) * 0.5f / kappa : (1.0f + 2.0f * kappa * d0);
  // Centre of the circle, at distance f from the origin. For kappa 0.005 and d0 1, f = 1.01 · 0.5
  // / 0.005 = 101, the radius 100 plus d0.
  par[28] = -f * std::sin(phi0);
  par[29] = f * std::cos(phi0);
}

// One half of an end record from the foot of an end point.
void end_half(float* e, float status, float code, float xf, float yf, float s, float dx, float dy, const float* par,
              float w13, float w14, int npt) {
  // Curvature, centre and z line are copied out of par, so par_record must have filled it before
  // this is called.
  e[0] = status;
  e[1] = code;
  e[2] = xf, e[3] = yf;
  e[4] = s * par[5] + par[6];
  e[5] = par[6];
  e[6] = par[2];
  e[7] = par[28], e[8] = par[29];
  e[9] = QWATG2(dy, dx);
  e[10] = par[5];
  e[11] = s;
  e[12] = w13, e[13] = w14;
  e[14] = static_cast<float>(npt);
}

void write_reals(int l, const float* v, int n) {
  if (l <= 0) return;
  // The shorter of record and bank decides, so a small bank takes only the leading words. A
  // missing bank is passed over silently.
  const int m = std::min(n, jc::nd(l));
  for (int i = 0; i < m; ++i) Q(l + 1 + i) = v[i];
}

}  // namespace

namespace cjs {

// Type-1 segment records for a fit: parameter record, end record and the
// residuals; the end flags from the first and the last wire.
void type1_records(int npt, const int32_t* list, const float* x, const float* y, float kappa, float phi0, float d0,
                   float tanl, float z0, const float* cov, float chirp, float chisz, float* par, float* end) {
  par_record(par, kappa, phi0, d0, tanl, z0, cov, npt, chirp, chisz);
  // A single point serves as both ends; npt must be at least 1.
  const int n1 = 0, n2 = npt - 1;
  const float xx[2] = {x[n1], x[n2]}, yy[2] = {y[n1], y[n2]};
  float xf[2], yf[2], s[2], dx[2], dy[2];
  CJSWIM(kappa, phi0, d0, 2, xx, yy, xf, yf, s, dx, dy);
  const int wf = IQ(CJLBKS.I(kDN) + std::abs(list[n1])), wl = IQ(CJLBKS.I(kDN) + std::abs(list[n2]));
  // An end is flagged when the segment stops short of the sector's wire range: 1 if it does not
  // start at wire 1, 2 if it does not finish at the wire number held in CJCONS word 3.
  const float e1 = wf != 1 ? 1.0f : 0.0f, e2 = wl != CJCONS.I(3) ? 2.0f : 0.0f;
  end_half(end, e1, 0.0f, xf[0], yf[0], s[0], dx[0], dy[0], par, phi0, d0, npt);
  end_half(end + 15, e2, 0.0f, xf[1], yf[1], s[1], dx[1], dy[1], par, phi0, d0, npt);
}

// Counterpart of type1_records for the merged segments: the caller supplies the end flags and
// codes, and the last two reals of each half are zero instead of phi0 and d0.
void par_and_end(float* par, float* end, int npt, const float* x, const float* y, float kappa, float phi0, float d0,
                 float tanl, float z0, const float* cov, float chirp, float chisz, float e1, float c1, float e2,
                 float c2) {
  par_record(par, kappa, phi0, d0, tanl, z0, cov, npt, chirp, chisz);
  const float xx[2] = {x[0], x[npt - 1]}, yy[2] = {y[0], y[npt - 1]};
  float xf[2], yf[2], s[2], dx[2], dy[2];
  CJSWIM(kappa, phi0, d0, 2, xx, yy, xf, yf, s, dx, dy);
  end_half(end, e1, c1, xf[0], yf[0], s[0], dx[0], dy[0], par, 0.0f, 0.0f, npt);
  end_half(end + 15, e2, c2, xf[1], yf[1], s[1], dx[1], dy[1], par, 0.0f, 0.0f, npt);
}

}  // namespace cjs

// Refits one type-1 segment and overwrites its records. The stored helix, words 3 to 7 of the
// parameter bank, steers the point calibration, and the fit then replaces it. A segment without a
// parameter bank is left as it is, with ierr 0.
void CJSSG1(int isect, int j, const int32_t* list, int npt, int& ierr) {
  ierr = 0;
  const int s1 = jc::link(CJLBKS.I(cjs::k1S), isect);
  const int h = jc::link(s1, j);
  const int lp = jc::link(h, 2), le = jc::link(h, 3), lu = jc::link(h, 4);
  if (h <= 0 || lp <= 0 || npt < 1) return;
  npt = std::min(npt, 160);
  float kappa = Q(lp + 3), phi0 = Q(lp + 4), d0 = Q(lp + 5), tanl = Q(lp + 6), z0 = Q(lp + 7);
  float x[kMax], y[kMax], z[kMax], psi[kMax], sig[kMax], sigz[kMax], w[kMax] = {}, s[kMax], rr[kMax], rz[kMax];
  CJFXYZ(isect, list, npt, kappa, phi0, d0, tanl, z0, x, y, z, psi, sig, sigz);
  float cov[15] = {}, chirp = 0.0f, chisz = 0.0f;
  int ferr = 0;
  CJTFIT(npt, x, y, z, sig, sigz, w, CJCNTL.I(cjcntl::kFitType1), s, kappa, phi0, d0, tanl, z0, cov, chirp, chisz, rr,
         rz, ferr);
  CJSPTS(isect, npt, list, 0, x, y, z, psi);
  float par[30], end[30];
  cjs::type1_records(npt, list, x, y, kappa, phi0, d0, tanl, z0, cov, chirp, chisz, par, end);
  // The banks may have moved during the calls above.
  const int s1b = jc::link(CJLBKS.I(cjs::k1S), isect);
  const int hb = jc::link(s1b, j);
  write_reals(jc::link(hb, 2), par, 30);
  write_reals(jc::link(hb, 3), end, 30);
  // The bank hanging from the end record is cleared, so no values from before the refit stay
  // beside the new ones.
  const int lr = jc::link(jc::link(hb, 3), 1);
  if (lr > 0)
    for (int i = 1; i <= jc::nd(lr); ++i) Q(lr + i) = 0.0f;
  const int lub = jc::link(hb, 4);
  if (lub > 0) {
    write_reals(lub, rr, npt);
    // The z residuals follow the first npt words only if the bank can hold both sets: for 20
    // points they take words 21 to 40.
    if (jc::nd(lub) >= 2 * npt)
      for (int i = 0; i < npt; ++i) Q(lub + npt + 1 + i) = rz[i];
  }
  (void)le;
  (void)lu;
}

// Refits every type-1 segment of the sector that has a point list, after renewing the segment
// links in the common block from the top bank.
void CJSSP1(int isect, int& ierr) {
  ierr = 0;
  const int cj = cjs::cj_bank();
  CJLBKS.I(cjs::kSM) = jc::link(cj, 3);
  CJLBKS.I(cjs::k1S) = jc::link(CJLBKS.I(cjs::kSM), 1);
  const int s1 = jc::link(CJLBKS.I(cjs::k1S), isect);
  const int count = jc::word(s1, 1);
  for (int j = 1; j <= count; ++j) {
    // Links are followed afresh on each pass, since the refit of the previous segment may have
    // moved the banks. The point list is copied to the stack for the same reason.
    const int h = jc::link(jc::link(CJLBKS.I(cjs::k1S), isect), j);
    const int ll = jc::link(h, 1);
    if (h <= 0 || ll <= 0) continue;
    const int n = std::min(jc::nd(ll), 160);
    int32_t list[160];
    for (int i = 0; i < n; ++i) list[i] = IQ(ll + 1 + i);
    int e = 0;
    CJSSG1(isect, j, list, n, e);
  }
}

// Merges type-1 segments into one type-2 segment: collect the points, keep one per wire, fit a
// starting circle, let CJGAPF extend the list, calibrate and fit, store, and last test the mirror
// image. ierr 1 means that nothing was stored or that booking the banks failed.
void CJSSG2(int isect, int nseg, const int32_t* seglist, int& ierr) {
  ierr = 0;
  const int npar = jc::word(CJLBKS.I(cjs::k1S), 2), nend = jc::word(CJLBKS.I(cjs::k1S), 3);
  const int s1 = jc::link(CJLBKS.I(cjs::k1S), isect);
  const int method = jc::word(s1, 2);
  // The points of the listed segments.
  int32_t pts[kMax], wires[kMax], segn[kMax];
  int n = 0;
  int best = -1, bestn = -1;
  int segcount[64] = {};
  for (int k = 0; k < nseg && k < 64; ++k) {
    const int h = jc::link(s1, seglist[k]);
    const int ll = jc::link(h, 1);
    const int m = jc::nd(ll);
    // Tested before copying, so the arrays cannot overrun: 150 points held plus 60 more gives 210
    // and ends the merge.
    if (n + m > kMax) {
      REPORT("CJSSG2", 2, Severity::error, "dimensions insufficient");
      ierr = 1;
      return;
    }
    segcount[k] = m;
    for (int i = 0; i < m; ++i) {
      pts[n] = IQ(ll + 1 + i);
      wires[n] = IQ(CJLBKS.I(cjs::kDN) + std::abs(pts[n]));
      segn[n] = k;
      ++n;
    }
    // The strict comparison lets the earliest listed segment win among equally long ones.
    if (m > bestn) {
      bestn = m;
      best = k;
    }
  }
  if (n < 1 || best < 0) {
    ierr = 1;
    return;
  }
  {
    const int lp = jc::link(jc::link(s1, seglist[best]), 2);
    // The longest segment's helix is the starting value. The circle fit below may replace the
    // first three words, while tanl and z0 remain from here.
    for (int k = 0; k < 5; ++k) CJGAPT.R(56 + k) = jc::nd(lp) >= 7 ? Q(lp + 3 + k) : 0.0f;
  }
  int order[kMax];
  std::iota(order, order + n, 0);
  // A lone segment's points come in wire order already: nothing to sort.
  auto by_wire = [&](int a, int b) { return wires[a] < wires[b]; };
  // The sort must be stable: points on the same wire stay in the order of the segment list, which
  // settles ties in the choice below.
  if (!std::is_sorted(order, order + n, by_wire)) std::stable_sort(order, order + n, by_wire);
  int32_t list[kMax];
  int nm = 0;
  for (int i = 0; i < n;) {
    int j = i, pick = order[i];
    while (j < n && wires[order[j]] == wires[order[i]]) {
      // Of several points on one wire, the one from the segment with the most points is kept: with
      // segments of 12 and 20 points, the second one's. On a tie the first stays.
      if (segcount[segn[order[j]]] > segcount[segn[pick]]) pick = order[j];
      ++j;
    }
    list[nm++] = pts[pick];
    i = j;
  }
  CJGAPT.I(3) = wires[order[0]];
  CJGAPT.I(4) = wires[order[n - 1]];
  float x[kMax], y[kMax], z[kMax], psi[kMax], sig[kMax], sigz[kMax];
  CJCXYE(isect, list, nm, 1, x, y, z, psi, sig, sigz);
  {
    float kappa, phi0, d0, chi2;
    int qerr = 0;
    // The errors serve as weights here, where only zero or non-zero counts, so a point with zero
    // sig is left out.
    CJQQFT(x, y, sig, nm, kappa, phi0, d0, chi2, qerr);
    // Only code 1 leaves the circle unset; with any other code the parameters are usable as a
    // start.
    if (qerr != 1) {
      CJGAPT.R(56) = kappa;
      CJGAPT.R(57) = phi0;
      CJGAPT.R(58) = d0;
    }
  }
  int nnew = 0;
  int32_t newlist[kMax];
  CJGAPF(isect, nm, list, x, y, z, nnew, newlist);
  // The new list is taken over only if it is longer; otherwise the merged list stands.
  if (nnew > nm) {
    nm = std::min(nnew, kMax);
    for (int i = 0; i < nm; ++i) list[i] = newlist[i];
  }
  float kappa = CJGAPT.R(56), phi0 = CJGAPT.R(57), d0 = CJGAPT.R(58), tanl = CJGAPT.R(59), z0 = CJGAPT.R(60);
  // The calibration is repeated for the final list, since it may have grown and the helix may have
  // changed since the first pass.
  CJFXYZ(isect, list, nm, kappa, phi0, d0, tanl, z0, x, y, z, psi, sig, sigz);
  float w[kMax] = {}, s[kMax], rr[kMax], rz[kMax], cov[15] = {}, chirp = 0.0f, chisz = 0.0f;
  int ferr = 0;
  CJTFIT(nm, x, y, z, sig, sigz, w, CJCNTL.I(cjcntl::kFitType2), s, kappa, phi0, d0, tanl, z0, cov, chirp, chisz, rr,
         rz, ferr);
  // Lets only -1, 0 and 1 through as end codes; other values become 0.
  auto code = [](float c) { return c == -1.0f || c == 0.0f || c == 1.0f ? c : 0.0f; };
  float par[30], end[30];
  cjs::par_and_end(par, end, nm, x, y, kappa, phi0, d0, tanl, z0, cov, chirp, chisz, static_cast<float>(CJGAPT.I(5)),
                   code(static_cast<float>(CJGAPT.I(7))), static_cast<float>(CJGAPT.I(6)),
                   code(static_cast<float>(CJGAPT.I(8))));
  // Registers the track links as a temporary ZEBRA link area, so they follow the banks if the
  // store is rearranged. Word 1 marks the area active and has to be reset to 0 on each way out
  // from here.
  MZLINT(ixstor(), "/CJLTRK/", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
  int berr = 0;
  CJBKSG(isect, nseg, nm, npar, nend, berr);
  if (berr != 0) {
    REPORT("CJSSG2", 1, Severity::error, "could not store segments of sector ");
    ierr = 1;
    CJLTRK.I(1) = 0;
    return;
  }
  const int jnew = IQ(CJLTRK.I(3) + 1);
  IQ(CJLTRK.I(4) + 1) = nm;
  // The first words of this bank hold the point count, and the numbers of the merged segments
  // start at word 4.
  for (int k = 0; k < nseg; ++k) IQ(CJLTRK.I(4) + 4 + k) = seglist[k];
  IQ(CJLTRK.I(3) + 2) = method;
  for (int i = 0; i < nm; ++i) IQ(CJLTRK.I(5) + 1 + i) = list[i];
  write_reals(CJLTRK.I(6), par, 30);
  write_reals(CJLTRK.I(7), end, 30);
  write_reals(CJLTRK.I(9), rr, nm);
  // The z residuals lie directly behind the nm residuals of the circle.
  for (int i = 0; i < nm; ++i) Q(CJLTRK.I(9) + nm + 1 + i) = rz[i];
  CJSPTS(isect, nm, list, jnew, x, y, z, psi);
  // Mirror test of the whole segment.
  float side1, slope1, p1[3], side2, slope2, p2[3], edge, ratio;
  CJINVC(isect, jnew, side1, slope1, p1, side2, slope2, p2, edge, ratio);
  const float alpha = CJSECT.R(3), beta = CJCONS.R(6);
  const float lim = CJCONS.R(493) + 0.0025f;
  const bool b1 = edge > 0.0f || slope1 > lim || slope2 > lim;
  // Offsets 2 and 3 of each 15-word half are the foot's x and y, so 17 and 18 belong to the outer
  // end.
  const float xo = end[17], yo = end[18], xi = end[2], yi = end[3];
  const bool minus_last = list[nm - 1] < 0;
  // The outer end's x is taken in a frame turned by alpha plus or minus beta and compared with a
  // limit; the side of the last point picks both the turn and the limit.
  const bool out_side = minus_last ? xo * std::cos(alpha + beta) - yo * std::sin(alpha + beta) > CJCONS.R(497)
                                   : xo * std::cos(alpha - beta) - yo * std::sin(alpha - beta) > CJCONS.R(495);
  // The zero checks on xi and xo guard the divisions; an end at x = 0 simply does not count as
  // outside.
  const bool b2 = out_side || (xi != 0.0f && yi / xi > lim) || (xo != 0.0f && yo / xo > lim);
  bool invert = ratio > 1.0f;
  // A ratio above 1 inverts on its own. With the switch on, a segment that fails the limits (b2)
  // is also inverted, unless b1 holds: a ratio of 0.8 with b2 true inverts if b1 is false and
  // keeps the segment if it is true.
  if (CJCNTL.I(cjcntl::kFiducial) != 0 && b2 && !b1) invert = true;
  if (invert) {
    float rec[40];
    int iok = 0;
    float r2 = 0.0f;
    CJINVS(isect, jnew, rec, 3, iok, r2);
  }
  // Releases the link area only now, because the mirror calls above still run while its links are
  // in use.
  CJLTRK.I(1) = 0;
}
