// The photon-conversion finder: an oppositely charged partner whose circle
// touches the track's circle in x-y near the pair's first measured points,
// graded by the touching distance and the opening in polar angle.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/finders.hpp"
#include "physics/pid/pid.hpp"
#include "tracking/vertex/cx/cx.hpp"

using fortran::I;
using id::detail::Blk;
using id::detail::count;

namespace {

// Searches the other tracks for the best conversion partner of a given track. IDGCON drops
// partners by inexpensive tests first, then has IDPHG find the facing points of the two circles,
// and keeps the pair with the smallest quality value. That pair is finally graded from 0 to 3 by
// its quality and by where it converts relative to the first measured radius. IDPHG also has a
// second entry that computes errors from the circles saved by the first, so the two entries must
// be called in that order.
constexpr float kPi = std::numbers::pi_v<float>;

// The electron dE/dx test: false when the track's dE/dx lies more than 2.5
// standard deviations below the electron expectation.
template <class B>
bool electron_dedx(const B& t) {
  const int n = t.I(QGCIPA.JCNHDE);
  const float wde = t.R(QGCRPA.JCWDE);
  // A track without usable dE/dx information passes, so the test rejects only on a real
  // measurement.
  if (n <= 0 || n > 159 || t.R(QGCRPA.JCDEDX) <= 0 || std::fabs(wde) <= 1e-5f) return true;
  // Half of |wde| is taken as a one-sided normal probability and turned into standard deviations,
  // with the sign of wde giving the side. For wde = -0.01, GAUSIN(0.005) gives about 2.58, so the
  // deviation is -2.58 and the track fails; +0.01 passes.
  const float dev = std::copysign(std::fabs(GAUSIN(std::fabs(wde) / 2)), wde);
  return dev >= -2.5f;
}

// A track's circle in x-y, with centre (-b/2a, -c/2a) and radius 1/(2|a|). For kappa 0.01 with
// phi0 and d0 zero, a = 0.01, b = 0, c = -1 and g = 1: centre (0, 50), radius 50.
struct Circle {
  float a, b, c, g;
};
template <class B>
Circle circle(const B& t) {
  const float k = t.R(QGCRPA.JCKAPP), phi0 = t.R(QGCRPA.JCPHI0), d0 = t.R(QGCRPA.JCD0);
  const float g = 1 + 2 * k * d0;
  return {k, g * std::sin(phi0), -g * std::cos(phi0), g};
}

struct Last {
  int entry = 0;
  int trk[2] = {0, 0};
  float kap[2], bet[2], gam[2], g[2];
  float point[6];
};
Last& last() {
  static Last l;
  return l;
}

// The touching points of two circles on the line of their centres.
void touching(const float* kap, const float* bet, const float* gam, const float* g, const int* trk, float* point,
              float* s_out) {
  // The sign of the first curvature orients the unit vector (ux, uy) so that, for opposite
  // curvatures, each point lies on the side of its circle that faces the other centre. With equal
  // signs the points would not face each other.
  const float s = std::copysign(1.0f, kap[0]);
  const float a = (kap[0] * bet[1] - bet[0] * kap[1]) * s, b = (kap[0] * gam[1] - kap[1] * gam[0]) * s;
  const float l = std::hypot(a, b);
  // Coincident centres define no direction, so the x axis is used instead of dividing by zero.
  const float ux = l > 0 ? a / l : 1.0f, uy = l > 0 ? b / l : 0.0f;
  for (int m = 0; m < 2; ++m) {
    const float x = -(bet[m] - ux) / (2 * kap[m]), y = -(gam[m] - uy) / (2 * kap[m]);
    const float ak = std::fabs(kap[m]);
    // The turning angle divided by twice the curvature is the signed transverse path from closest
    // approach, limited to half a turn either way. It gives z below as path times JCTLAM plus
    // JCZ0.
    const float sm = std::atan2(2 * ak * (y * bet[m] - gam[m] * x), g[m] * g[m] + 2 * kap[m] * (gam[m] * y + bet[m] * x)) /
                     (2 * ak);
    Blk t;
    t.fetch(qg::kCTRK, trk[m]);
    point[3 * m] = x;
    point[3 * m + 1] = y;
    point[3 * m + 2] = sm * t.R(QGCRPA.JCTLAM) + t.R(QGCRPA.JCZ0);
    if (s_out) s_out[m] = sm;
  }
}

}  // namespace

void IDPHG(int ientry, int itrk1, int itrk2, const float* kap, const float* bet, const float* gam, const float* g,
           float* point, float* dxdp, float* dydp, float* cov, float& sxy, float& sz) {
  auto& l = last();
  if (ientry != 1 && ientry != 2) {
    REPORT("IDPHG", 1, Severity::warning, fortran::format(" IENTRY =", I(8, ientry), " only 1,2 allowed"));
    return;
  }
  // Entry 2 is accepted only straight after an entry 1, whose circles it reuses in place of its
  // own arguments. A second entry 2 in a row is refused too, and a refused call leaves the outputs
  // untouched.
  if (ientry == 2 && l.entry != 1) {
    REPORT("IDPHG", 2, Severity::warning,
           fortran::format(" IENTRY =", I(8, ientry), " invalid after ", I(8, l.entry), " on last call"));
    l.entry = 2;
    return;
  }
  if (ientry == 1) {
    l.entry = 1;
    l.trk[0] = itrk1;
    l.trk[1] = itrk2;
    for (int m = 0; m < 2; ++m) {
      l.kap[m] = kap[m];
      l.bet[m] = bet[m];
      l.gam[m] = gam[m];
      l.g[m] = g[m];
    }
    touching(kap, bet, gam, g, l.trk, point, nullptr);
    std::copy(point, point + 6, l.point);
    return;
  }
  // Errors of the midpoint: derivatives by small steps of each track's
  // KAPPA, PHI0 and D0, propagated with the tracks' covariances.
  l.entry = 2;
  float s[2];
  float base[6];
  touching(l.kap, l.bet, l.gam, l.g, l.trk, base, s);
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  for (int m = 0; m < 2; ++m) {
    Blk t;
    t.fetch(qg::kCTRK, l.trk[m]);
    float par[3] = {t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0)};
    // The kappa step scales with kappa but has a floor, so the division by the step below stays
    // finite even for zero curvature. Kappa 0.01 gives a step of 1e-5.
    const float step[3] = {1e-3f * std::max(std::fabs(par[0]), 1e-6f), 1e-5f, 1e-4f};
    for (int j = 0; j < 3; ++j) {
      float p[3] = {par[0], par[1], par[2]};
      p[j] += step[j];
      float kap2[2] = {l.kap[0], l.kap[1]}, bet2[2] = {l.bet[0], l.bet[1]}, gam2[2] = {l.gam[0], l.gam[1]},
            g2[2] = {l.g[0], l.g[1]};
      // All the circle's terms are rebuilt from the shifted parameters, because kappa and d0 both
      // enter g, and g scales the other two terms. Only track m moves; the other keeps its saved
      // circle.
      const float gg = 1 + 2 * p[0] * p[2];
      kap2[m] = p[0];
      bet2[m] = gg * std::sin(p[1]);
      gam2[m] = -gg * std::cos(p[1]);
      g2[m] = gg;
      float moved[6];
      touching(kap2, bet2, gam2, g2, l.trk, moved, nullptr);
      // Slot 3m + j holds the derivative for parameter j of track m, so slot 4 belongs to PHI0 of
      // the second track.
      dxdp[3 * m + j] = 0.5f * ((moved[0] + moved[3]) - (base[0] + base[3])) / step[j];
      dydp[3 * m + j] = 0.5f * ((moved[1] + moved[4]) - (base[1] + base[4])) / step[j];
    }
    const float c[3][3] = {{t.R(QGCRPA.JCEM11), t.R(QGCRPA.JCEM21), t.R(QGCRPA.JCEM31)},
                           {t.R(QGCRPA.JCEM21), t.R(QGCRPA.JCEM22), t.R(QGCRPA.JCEM32)},
                           {t.R(QGCRPA.JCEM31), t.R(QGCRPA.JCEM32), t.R(QGCRPA.JCEM33)}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Words 0, 1 and 2 are the xx, xy and yy terms of the midpoint. The two tracks are simply
        // added, that is, taken as uncorrelated.
        cov[0] += dxdp[3 * m + i] * c[i][j] * dxdp[3 * m + j];
        cov[1] += dxdp[3 * m + i] * c[i][j] * dydp[3 * m + j];
        cov[2] += dydp[3 * m + i] * c[i][j] * dydp[3 * m + j];
      }
    // Error propagation of z = z0 + s * tan(lambda) at fixed path. Summed over both tracks it is
    // the variance of their z difference, which is how sz uses it.
    cov[5] += t.R(QGCRPA.JCEM55) + 2 * s[m] * t.R(QGCRPA.JCEM54) + s[m] * s[m] * t.R(QGCRPA.JCEM44);
  }
  const float dx = base[0] - base[3], dy = base[1] - base[4];
  const float d2 = dx * dx + dy * dy, v = dx * dx * cov[0] + 2 * dx * dy * cov[1] + dy * dy * cov[2];
  // Equals gap squared over twice the midpoint's variance along the gap; it is 0 when that
  // variance is not positive.
  sxy = v > 0 ? d2 * d2 / (2 * v) : 0.0f;
  sz = cov[5] > 0 ? (base[2] - base[5]) * (base[2] - base[5]) / (2 * cov[5]) : 0.0f;
}

void IDGCON(int ictrk, int ictddx, int& ipart, float& rconv, float& rfirst, float& qual, int& iconv) {
  // These values also mean that no partner was found: the early returns below leave 999 in place
  // and iconv at 0.
  ipart = 999;
  rconv = rfirst = qual = 999.0f;
  iconv = 0;
  const int n = count(qg::kCTRK);
  if (ictrk < 1 || ictrk > n) {
    REPORT("IDGCON", 1, Severity::error,
           fortran::format("Track number ", I(5, ictrk), " out of range 1 to ", I(5, n)));
    return;
  }
  if (ictddx != 0 && ictddx != 1) {
    REPORT("IDGCON", 2, Severity::error, fortran::format("Value of ICTDDX", I(5, ictddx), " must be 0 or 1 "));
    return;
  }
  Blk ti;
  ti.fetch(qg::kCTRK, ictrk);
  // The flag governs the input track only; partners always face the dE/dx test.
  if (ictddx == 1 && !electron_dedx(ti)) return;
  REPORT("IDGCON", 1, Severity::info,
         ictddx == 0 ? "Normalized dE/dx cut NOT applied on input track." : "Normalized dE/dx cut  IS applied on input track.");
  float vtx[3] = {0, 0, 0}, vcov[6];
  int istat = 0;
  CXGPRI(vtx, vcov, 6, istat);
  const float ki = ti.R(QGCRPA.JCKAPP);
  if (ki == 0 || std::fabs(ti.R(QGCRPA.JCD0)) >= 200) return;
  const float pti = std::hypot(ti.R(QGCRPA.JCPX), ti.R(QGCRPA.JCPY));
  const Circle ci = circle(ti);
  const float tli = ti.R(QGCRPA.JCTLAM);
  const float thi = std::acos(tli / std::sqrt(tli * tli + 1));
  float best_dr = 0;
  // With every track number inside the addressing table the first radii
  // cannot report: the input track's is taken once, a partner's only for
  // pairs that pass the azimuth and charge tests.
  const bool quiet = ictrk <= QGSFUN.I(18) && n <= QGSFUN.I(18);
  const float r_in = quiet ? QGRAD1(ictrk) : 0.0f;
  // The partner's words read below: its block up to the last of them.
  const auto& cr = QGCRPA;
  // Only this much of the partner's block is asked for, so any further real word read from tk must
  // be added to this list.
  const int rroom = std::max({cr.JCP, cr.JCPX, cr.JCPY, cr.JCPHI0, cr.JCKAPP, cr.JCD0, cr.JCTLAM, cr.JCWDE, cr.JCDEDX});
  for (int k = 1; k <= n; ++k) {
    if (k == ictrk) continue;
    id::detail::Head tk;
    if (!tk.fetch(qg::kCTRK, k, QGCIPA.JCNHDE, rroom)) continue;
    const float p = tk.R(QGCRPA.JCP), px = tk.R(QGCRPA.JCPX), py = tk.R(QGCRPA.JCPY);
    // Written as a negated condition so that a NaN momentum is skipped as well.
    if (!(p < 100 && px < 100 && py < 100) || p == 0) continue;
    float rmin = 0;
    if (!quiet) {
      rmin = std::min(QGRAD1(ictrk), QGRAD1(k));
      if (!(rmin > 0)) continue;
    }
    // Brings the difference into -pi to pi: 3.0 against -3.0 gives about -0.28 rather than 6.
    // Partners with momentum up to 0.5 are exempt from this azimuth test.
    const float dphi = std::remainder(ti.R(QGCRPA.JCPHI0) - tk.R(QGCRPA.JCPHI0), 2 * kPi);
    if (!(p <= 0.5f || std::fabs(dphi) <= kPi / 2)) continue;
    const float kk = tk.R(QGCRPA.JCKAPP);
    if (!(ki * kk < 0)) continue;
    if (quiet) {
      rmin = std::min(r_in, QGRAD1(k));
      if (!(rmin > 0)) continue;
    }
    if (!electron_dedx(tk)) continue;
    if (kk == 0 || std::fabs(tk.R(QGCRPA.JCD0)) >= 200) continue;
    const float tlk = tk.R(QGCRPA.JCTLAM);
    if (tli == 0 || tlk == 0) continue;
    const float dth = thi - std::acos(tlk / std::sqrt(tlk * tlk + 1));
    if (std::fabs(dth) > 1) continue;
    const Circle ck = circle(tk);
    if (ck.b * ci.a - ci.b * ck.a == 0 || ck.c * ci.a - ci.c * ck.a == 0 || ci.a == 0 || ck.a == 0) continue;
    const float kap[2] = {ci.a, ck.a}, bet[2] = {ci.b, ck.b}, gam[2] = {ci.c, ck.c}, g[2] = {ci.g, ck.g};
    float pt[6], unused[6], cov[6], sxy = 0, sz = 0;
    IDPHG(1, ictrk, k, kap, bet, gam, g, pt, unused, unused, cov, sxy, sz);
    const float dist = std::hypot(pt[0] - pt[3], pt[1] - pt[4]);
    if (dist > 5) continue;
    const float mx = 0.5f * (pt[0] + pt[3]), my = 0.5f * (pt[1] + pt[4]);
    float rc = std::hypot(mx, my);
    const float dr = rc - rmin;
    if (std::fabs(dr) > (rc <= 27 ? 30.0f : 20.0f)) continue;
    float q;
    // Opening angle and distance are each scaled by a width and added in quadrature. For rmin =
    // 15, an angle of 0.047 and a distance of 0.3 give 1.41. From radius 27 outwards the angle is
    // left out.
    if (rmin < 22) q = std::sqrt(std::pow(dth / 0.047f, 2.0f) + std::pow(dist / 0.3f, 2.0f));
    else if (rmin < 27) q = std::sqrt(std::pow(dth / 0.052f, 2.0f) + std::pow(dist / 0.3f, 2.0f));
    else q = dist / 0.13f;
    if (px > 50 || py > 50) continue;
    const float ptk = std::hypot(px, py);
    // The circle's gradient turned by 90 degrees has unit length on the circle, so multiplying by
    // the transverse momentum gives the momentum components at that point.
    auto mom = [](const Circle& c, float ptm, float x, float y, float* out) {
      out[0] = ptm * -(2 * c.a * y + c.c);
      out[1] = ptm * (2 * c.a * x + c.b);
    };
    float p1[2], p2[2];
    mom(ci, pti, pt[0], pt[1], p1);
    mom(ck, ptk, pt[3], pt[4], p2);
    // A midpoint lying behind the vertex, against the pair's summed momentum, gets a negative
    // radius. The cut at 2 below then keeps it from being chosen.
    if ((mx - vtx[0]) * (p1[0] + p2[0]) + (my - vtx[1]) * (p1[1] + p2[1]) < 0) rc = -rc;
    // A strict comparison, so of two partners with equal quality the earlier one stays.
    if (q < std::fabs(qual) && rc >= 2.0f) {
      ipart = k;
      rconv = rc;
      rfirst = rmin;
      qual = q;
      best_dr = dr;
    }
  }
  // A pair of exactly touching circles has quality 0: the best conversion,
  // not none.
  if (qual < 0) return;
  if (qual < 2) iconv = 1;
  if (qual >= 1) return;
  // Inside 10.4 the conversion radius itself is tested; further out it is its offset from the
  // first measured radius. For rfirst = 24 and rconv = 20 the offset -4 lies within -14 to 2, and
  // both radii pass the last line's limits, giving 3. A pair outside its window keeps grade 1.
  const float r = rfirst, dr = best_dr;
  bool ok;
  if (r < 10.4f) ok = rconv >= 2 && rconv <= 12;
  else if (r < 16) ok = dr >= -8 && dr <= 4;
  else if (r < 22) ok = dr >= -15 && dr <= 4;
  else if (r < 27) ok = dr >= -14 && dr <= 2;
  else ok = std::fabs(dr) <= 5;
  if (ok) iconv = r > 22 && rconv > 16 ? 3 : 2;
}
