// The conversion finder of the tau class: e+e- pairs from touching track
// circles, from the DST's conversion vertices, or from a per-track partner
// search; the candidates kept are those with a normal LL track.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/lltau.hpp"
#include "dst/fixups/qgdx.hpp"
#include "tracking/vertex/cx/cx.hpp"

using fortran::I;
using qg::Blk;

namespace {

constexpr float kPi = fortran::pi<float>;
constexpr float kMe2 = 2.61e-7f;
// GI and GR view the same words of LLGCTP as integer or real, and return references so that they
// serve for writing too. Candidates count from 1: an array's start plus k is candidate k, and the
// arrays of first, second and third tracks lie 100 words apart.
int32_t& GI(int w) { return LLGCTP.I(w); }
float& GR(int w) { return LLGCTP.R(w); }

// The cosine of the polar angle is tlam / sqrt(tlam^2 + 1): a slope of 0 gives pi/2, a slope of 1
// gives pi/4. The root is at least 1, so the division has no zero case.
float theta_of(float tlam) { return std::acos(tlam / std::sqrt(tlam * tlam + 1)); }

// The normalised dE/dx of a track, false when it has none.
bool norm_dedx(const Blk& t, float& x) {
  const int n = t.I(QGCIPA.JCNHDE);
  const float wde = t.R(QGCRPA.JCWDE);
  // The caller's x is left untouched on a false return, so callers set their own default before
  // the call. The lower limit on wde keeps GAUSIN away from a probability of zero.
  if (n <= 0 || n > 159 || !(t.R(QGCRPA.JCDEDX) > 0) || !(std::fabs(wde) > 1e-5f)) return false;
  // The word is a signed two-sided probability: half of its size goes through the inverse normal
  // integral, and the sign is put back afterwards. For example, -0.0455 gives a tail of 0.02275
  // and so x = -2.
  x = std::copysign(std::fabs(GAUSIN(std::fabs(wde) / 2)), wde);
  return true;
}

// Every word of candidate k.
constexpr int kArrays[] = {llg::kTrk1, llg::kTrk2, llg::kTrk3, llg::kClass, llg::kEobj, llg::kRad, llg::kRmin,
                           llg::kQual, llg::kDxy, llg::kDth, llg::kCosop, llg::kMass, llg::kDxp1, llg::kDxp2,
                           llg::kObj1, llg::kObj2, llg::kTru1, llg::kTru2, llg::kTru3};
void move_cand(int from, int to) {
  if (from == to) return;
  // Copying through the integer view moves the bit pattern, so the real-valued arrays arrive
  // unchanged. An array left out of kArrays would stay behind when candidates are moved or
  // cleared.
  for (int a : kArrays) GI(a + to) = GI(a + from);
}
void clear_cand(int k) {
  for (int a : kArrays) GI(a + k) = 0;
}

// Candidates sharing a track: the larger match quality loses (ties: the
// later), its first track negated.
void remove_overlaps(int n, int ntrk) {
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      // Losers and empty slots are passed over, so a candidate that has already lost cannot remove
      // another. With qualities 1, 2, 3 for A, B, C, where A-B and B-C share a track, B loses to A
      // and C survives.
      if (GI(llg::kTrk1 + i) <= 0 || GI(llg::kTrk1 + j) <= 0) continue;
      bool share = false;
      for (int a = 0; a < ntrk && !share; ++a)
        for (int b = 0; b < ntrk && !share; ++b) {
          // Slots are compared in every combination, since a shared track may be the first of one
          // candidate and the second of the other. Zero marks an empty slot and does not count as
          // shared.
          const int ta = std::abs(GI(llg::kTrk1 + 100 * a + i)), tb = std::abs(GI(llg::kTrk1 + 100 * b + j));
          share = ta != 0 && ta == tb;
        }
      if (!share) continue;
      const int loser = GR(llg::kQual + i) > GR(llg::kQual + j) ? i : j;
      GI(llg::kTrk1 + loser) = -GI(llg::kTrk1 + loser);
    }
}
// Closes the gaps left by candidates whose first track is not positive and stores the new count.
// First tracks 4, -7, 0, 9, -2 become 4, 9 with a count of 2, and slots 3 to 5 are cleared.
int compact(int n) {
  int m = 0;
  for (int k = 1; k <= n; ++k) {
    if (GI(llg::kTrk1 + k) <= 0) continue;
    // The target index never passes the source index, so no candidate is overwritten before it has
    // been looked at.
    move_cand(k, ++m);
  }
  for (int k = m + 1; k <= n; ++k) clear_cand(k);
  GI(llg::kNcand) = m;
  return m;
}

}  // namespace

namespace ll::detail {

// Re-expresses a track's circle about (vx, vy). Only the impact parameter is shifted, by the
// projection of the new origin on the track's normal; curvature and direction are kept as they
// are.
Circ circ_at(const qg::Blk& t, float vx, float vy) {
  Circ c;
  c.k = t.R(QGCRPA.JCKAPP);
  c.phi0 = t.R(QGCRPA.JCPHI0);
  c.d0 = t.R(QGCRPA.JCD0) - (vy * std::cos(c.phi0) - vx * std::sin(c.phi0));
  // With these coefficients the circle's centre is (-b/(2k), -g/(2k)) and its radius 1/(2|k|), so
  // k = 0.01 means a radius of 50. The functions touching and tangent rely on this convention.
  c.u = 1 + 2 * c.k * c.d0;
  c.b = c.u * std::sin(c.phi0);
  c.g = -c.u * std::cos(c.phi0);
  return c;
}

// The touching points of two oppositely curved circles on the line of their
// centres, relative to the vertex, and the arc lengths to them.
bool touching(const Circ& ci, const Circ& cj, float pt[2][2], float s[2]) {
  // The sign of ci.k orients the line of centres so that, for opposite curvatures, each point lies
  // on the side facing the other circle. Two circles of radius 50 with centres 101 apart give
  // points 1 apart. Callers must therefore check the signs first.
  const float sg = std::copysign(1.0f, ci.k);
  float ux = (ci.k * cj.b - ci.b * cj.k) * sg, uy = (ci.k * cj.g - ci.g * cj.k) * sg;
  const float l = std::hypot(ux, uy);
  // Concentric circles have no line of centres and a straight track has no centre, so both are
  // refused before the divisions below.
  if (!(l > 0) || ci.k == 0 || cj.k == 0) return false;
  ux /= l;
  uy /= l;
  const Circ* c[2] = {&ci, &cj};
  for (int m = 0; m < 2; ++m) {
    const float x = -(c[m]->b - ux) / (2 * c[m]->k), y = -(c[m]->g - uy) / (2 * c[m]->k);
    pt[m][0] = x;
    pt[m][1] = y;
    const float ak = std::fabs(c[m]->k);
    // The atan2 gives the turning angle from the point of closest approach, and dividing by 2|k|
    // turns it into a signed arc length. A turn of 0.2 with k = 0.01 gives 10. Angles stay within
    // half a turn, so later turns of a curling track are not represented.
    s[m] = std::atan2(2 * ak * (y * c[m]->b - c[m]->g * x),
                      c[m]->u * c[m]->u + 2 * c[m]->k * (c[m]->g * y + c[m]->b * x)) /
           (2 * ak);
  }
  // One sum suffices for the test, since a NaN or an infinity in any coordinate makes it
  // non-finite.
  return std::isfinite(pt[0][0] + pt[0][1] + pt[1][0] + pt[1][1]);
}

// The unit tangent of a circle at a point on it, along the motion.
void tangent(const Circ& c, const float* p, float* t) {
  // The curvature must be non-zero. The point need not lie exactly on the circle, because only its
  // direction from the centre is used.
  const float cx = -c.b / (2 * c.k), cy = -c.g / (2 * c.k);
  const float dx = p[0] - cx, dy = p[1] - cy, r = std::hypot(dx, dy);
  // At the centre itself no direction is defined, so the track's initial direction stands in.
  if (!(r > 0)) {
    t[0] = std::cos(c.phi0);
    t[1] = std::sin(c.phi0);
    return;
  }
  const float sg = std::copysign(1.0f, c.k);
  // The tangent is the radius turned by 90 degrees, anticlockwise for positive curvature and
  // clockwise for negative. With k > 0, a point straight below the centre gives (1, 0).
  t[0] = -sg * dy / r;
  t[1] = sg * dx / r;
}

// The ECAL test of a pair: false when one track is a hadron with a cluster
// (E/P < 0.1 above 2 GeV) or the summed energy does not match the summed
// momentum within 6 standard deviations.
bool ecal_match(const int* ieca, const float* p, const float* dp, const float* e, const float* de) {
  double sp = 0, sdp2 = 0, se = 0, sde2 = 0;
  for (int m = 0; m < 2; ++m) {
    // A track without a cluster takes no part in the test: neither its momentum nor an energy
    // enters the sums.
    if (ieca[m] <= 0) continue;
    if (p[m] > 2 && e[m] / p[m] < 0.1f) return false;
  }
  for (int m = 0; m < 2; ++m) {
    if (ieca[m] <= 0) continue;
    sp += p[m];
    sdp2 += double(dp[m]) * dp[m];
    // When both tracks point to the same cluster its energy is added once, while both momenta
    // count. Momenta of 3 and 2 sharing a cluster of 5 thus compare 5 with 5.
    if (m == 1 && ieca[1] == ieca[0]) continue;
    se += e[m];
    sde2 += double(de[m]) * de[m];
  }
  // A pair with no cluster energy at all fails here, so at least one track needs a cluster.
  if (!(se > 0)) return false;
  // This is the distance of E/P from 1 in units of its propagated error, multiplied out to avoid
  // dividing by P. With P = 5, E = 4 and errors 0.1 and 0.2, the ratio is 5 / 1.08 = 4.6, which
  // passes.
  const double num = std::fabs((se - sp) * sp), den = std::sqrt(sp * sp * sde2 + se * se * sdp2);
  // Without errors there is no scale to divide by, so only exact agreement is accepted.
  if (!(den > 0)) return num == 0;
  return num / den < 6;
}

}  // namespace ll::detail

using ll::detail::Circ;
using ll::detail::tangent;
using ll::detail::touching;

// The match quality of a pair, smaller being better: the xy distance and the polar angle
// difference are divided by widths and added in quadrature. The widths depend on the innermost
// radius and are larger when idata is non-zero. For idata 0 and rmin 20, dxy = 0.18 and dth =
// 0.035 give sqrt(2) = 1.41.
float LLGCO1(int idata, float dxy, float dth, float rmin) {
  float sxy, sth;
  if (idata == 0) {
    // From 27 outwards the angle is ignored and the quality rests on the xy distance alone.
    if (rmin >= 27) return dxy / 0.11f;
    sxy = rmin < 22 ? 0.18f : 0.14f;
    sth = rmin < 22 ? 0.035f : 0.04f;
  } else {
    if (rmin >= 27) return dxy / 0.14f;
    sxy = rmin < 22 ? 0.24f : 0.18f;
    sth = rmin < 22 ? 0.045f : 0.052f;
  }
  return std::sqrt((dxy / sxy) * (dxy / sxy) + (dth / sth) * (dth / sth));
}

// Tries each pair of tracks once, with the cheap geometric cuts ahead of the z fit and the ECAL
// lookup. All passing pairs are stored, even those sharing a track; remove_overlaps then settles
// the conflicts by quality. The search ends early once kMaxCand pairs are stored.
void LLTCNV() {
  QGFUNS();
  GI(llg::kNcand) = 0;
  for (int k = 1; k <= llg::kMaxCand; ++k) GI(llg::kTrk1 + k) = GI(llg::kTrk2 + k) = 0;
  const int n = qg::count(qg::kCTRK);
  const float vx = LLTRAR.R(llt::kBeamSpot), vy = LLTRAR.R(llt::kBeamSpot + 1);
  const int idata = LLNTUP.I(lln::kData);
  int nc = 0;
  for (int i = 1; i <= n && nc < llg::kMaxCand; ++i) {
    Blk ti;
    if (!ti.fetch(qg::kCTRK, i) || ti.I(QGCIPA.JCFTYP) < 0) continue;
    for (int j = i + 1; j <= n && nc < llg::kMaxCand; ++j) {
      Blk tj;
      if (!tj.fetch(qg::kCTRK, j) || tj.I(QGCIPA.JCFTYP) < 0) continue;
      // Opposite curvature is both the charge condition of the pair and the precondition of
      // touching.
      if (!(ti.R(QGCRPA.JCKAPP) * tj.R(QGCRPA.JCKAPP) < 0)) continue;
      const Circ ci = ll::detail::circ_at(ti, vx, vy), cj = ll::detail::circ_at(tj, vx, vy);
      float pt[2][2], s[2];
      if (!touching(ci, cj, pt, s)) continue;
      // Along a helix z grows linearly with the arc length in the xy plane, so the slope times the
      // arc to the touching point gives z there.
      const float zi = ti.R(QGCRPA.JCZ0) + ti.R(QGCRPA.JCTLAM) * s[0];
      const float zj = tj.R(QGCRPA.JCZ0) + tj.R(QGCRPA.JCTLAM) * s[1];
      const float r2i = pt[0][0] * pt[0][0] + pt[0][1] * pt[0][1], r2j = pt[1][0] * pt[1][0] + pt[1][1] * pt[1][1];
      // These limits are on squared radii, about 1.7 to 14.1. A limit fails only if both points
      // miss it, so squared radii of 2 and 4 pass.
      if (!(r2i >= 3 || r2j >= 3) || !(r2i <= 200 || r2j <= 200)) continue;
      const float dxy = std::hypot(pt[0][0] - pt[1][0], pt[0][1] - pt[1][1]);
      // The negated comparisons, here and in the other cuts, also reject a NaN, which a plain
      // "greater than" would let through.
      if (!(dxy <= 0.3f) || !(std::fabs(zi - zj) <= 50)) continue;
      const float mx = 0.5f * (pt[0][0] + pt[1][0]), my = 0.5f * (pt[0][1] + pt[1][1]);
      const float r = std::hypot(mx, my);
      const float rmin = std::min(QGRAD1(i), QGRAD1(j));
      // One-sided on purpose of the test: the point may lie well inside the first radius but at
      // most 20 outside it.
      if (!(r - rmin <= 20)) continue;
      const float pti = std::hypot(ti.R(QGCRPA.JCPX), ti.R(QGCRPA.JCPY));
      const float ptj = std::hypot(tj.R(QGCRPA.JCPX), tj.R(QGCRPA.JCPY));
      float ui[2], uj[2];
      tangent(ci, pt[0], ui);
      tangent(cj, pt[1], uj);
      const float sx = pti * ui[0] + ptj * uj[0], sy = pti * ui[1] + ptj * uj[1];
      const float den = std::hypot(sx, sy) * r;
      // The summed transverse momentum must line up with the direction from the beam spot to the
      // midpoint, to within about 5 degrees. The absolute value accepts the antiparallel case as
      // well. A zero radius or momentum sum leaves no direction and is rejected.
      if (!(den > 0) || !(std::fabs((sx * mx + sy * my) / den) >= 0.996f)) continue;
      const float si = QWCIRB(ci.k, ci.phi0, ci.d0, pt[0][0], pt[0][1]);
      const float sj = QWCIRB(cj.k, cj.phi0, cj.d0, pt[1][0], pt[1][1]);
      const float z0[2] = {ti.R(QGCRPA.JCZ0), tj.R(QGCRPA.JCZ0)};
      const float tl[2] = {ti.R(QGCRPA.JCTLAM), tj.R(QGCRPA.JCTLAM)};
      const float czt[6] = {ti.R(QGCRPA.JCEM55), ti.R(QGCRPA.JCEM54), ti.R(QGCRPA.JCEM44),
                            tj.R(QGCRPA.JCEM55), tj.R(QGCRPA.JCEM54), tj.R(QGCRPA.JCEM44)};
      const float sa[2] = {si, sj};
      float zv = 0, tfit[2] = {0, 0}, cv[6], chi2 = 0;
      int flag = 1;
      QWZVTX(z0, tl, czt, sa, 2, zv, tfit, cv, chi2, flag);
      // The flag starts at 1, so the pair survives only if QWZVTX has set it to 0.
      if (flag != 0 || !(chi2 <= 50)) continue;
      // The transverse parts follow the tangents at the touching points, and the z parts use the
      // slopes from the common z fit instead of the measured ones.
      const float p1[3] = {pti * ui[0], pti * ui[1], pti * tfit[0]};
      const float p2[3] = {ptj * uj[0], ptj * uj[1], ptj * tfit[1]};
      const float a1 = std::sqrt(p1[0] * p1[0] + p1[1] * p1[1] + p1[2] * p1[2]);
      const float a2 = std::sqrt(p2[0] * p2[0] + p2[1] * p2[1] + p2[2] * p2[2]);
      if (!(a1 > 0 && a2 > 0)) continue;
      const float c = (p1[0] * p2[0] + p1[1] * p2[1] + p1[2] * p2[2]) / (a1 * a2);
      // The squared mass with the electron masses neglected. Momenta of 1 and 2 with a cosine of
      // 0.995 give 4 * 0.005 = 0.02, inside the cut. It is this squared value that goes into
      // kMass.
      const float m2 = 2 * a1 * a2 * (1 - c);
      if (!(1 - c < 0.01f) || !(std::fabs(m2) <= 0.04f)) continue;
      // The ECAL: both tracks as electrons.
      int ieca[2] = {ti.I(QGCIPA.JCIECA), tj.I(QGCIPA.JCIECA)};
      float p[2] = {ti.R(QGCRPA.JCP), tj.R(QGCRPA.JCP)}, dp[2] = {ti.R(QGCRPA.JCDP), tj.R(QGCRPA.JCDP)};
      float e[2] = {0, 0}, de[2] = {0, 0};
      for (int m = 0; m < 2; ++m) {
        Blk ec;
        if (ieca[m] > 0 && ec.fetch(qg::kECAL, ieca[m])) {
          e[m] = ec.R(QGERPA.JEE);
          de[m] = ec.R(QGERPA.JEDE);
        } else {
          // A cluster that cannot be fetched is treated like no cluster, which keeps its zero
          // energy out of the E/P test.
          ieca[m] = 0;
        }
      }
      if (!ll::detail::ecal_match(ieca, p, dp, e, de)) continue;
      const float dth = theta_of(tl[0]) - theta_of(tl[1]);
      ++nc;
      GI(llg::kTrk1 + nc) = i;
      GI(llg::kTrk2 + nc) = j;
      GR(llg::kRad + nc) = r;
      GR(llg::kRmin + nc) = rmin;
      GR(llg::kQual + nc) = LLGCO1(idata, dxy, dth, rmin);
      GR(llg::kCosop + nc) = c;
      GR(llg::kDxy + nc) = dxy;
      GR(llg::kMass + nc) = m2;
      GR(llg::kDth + nc) = dth;
    }
  }
  GI(llg::kNcand) = nc;
  // The order matters: remove_overlaps only marks the losers by sign, and compact then drops them
  // and corrects the count.
  remove_overlaps(nc, 2);
  compact(nc);
}

void LLGCNV(int itrk, int ictddx, int& ipart, float& rconv, float& rmin, float& chi, int& iflag, float& dxy,
            float& dth, float& cosop, float& amass) {
  // The value 999 in ipart means that no partner was found. In that case dxy, dth, cosop and amass
  // are not written, so the caller must initialise them.
  ipart = 999;
  rconv = rmin = chi = 999.0f;
  iflag = 0;
  const int n = qg::count(qg::kCTRK);
  if (itrk < 1 || itrk > n) {
    REPORT("IDGCON", 1, Severity::error,
           fortran::format("Track number ", I(5, itrk), " out of range 1 to ", I(5, n)));
    return;
  }
  if (ictddx != 0 && ictddx != 1) {
    REPORT("IDGCON", 2, Severity::error, fortran::format("Value of ICTDDX", I(5, ictddx), " must be 0 or 1 "));
    return;
  }
  Blk ti;
  ti.fetch(qg::kCTRK, itrk);
  if (ictddx == 1) {
    float x = 0;
    // With the cut switched on, an input track without a usable dE/dx is refused. The partner test
    // further down is milder and keeps a track that has none.
    if (!norm_dedx(ti, x) || !(x >= -2.5f)) return;
  }
  REPORT("IDGCON", 1, Severity::info,
         ictddx == 0 ? "Normalized dE/dx cut NOT applied on input track."
                     : "Normalized dE/dx cut  IS applied on input track.");
  float vtx[3] = {0, 0, 0}, vcov[6] = {};
  int istat = 0;
  CXGPRI(vtx, vcov, 6, istat);
  const float ki = ti.R(QGCRPA.JCKAPP);
  if (ki == 0 || !(std::fabs(ti.R(QGCRPA.JCD0)) < 200)) return;
  float kk0, bi, gi, di, ui;
  QWKABG(ki, ti.R(QGCRPA.JCPHI0), ti.R(QGCRPA.JCD0), nullptr, 0, kk0, bi, gi, di, ui, nullptr);
  const float tli = ti.R(QGCRPA.JCTLAM);
  const float pti = std::hypot(ti.R(QGCRPA.JCPX), ti.R(QGCRPA.JCPY));
  for (int m = 1; m <= n; ++m) {
    if (m == itrk) continue;
    Blk tm;
    if (!tm.fetch(qg::kCTRK, m)) continue;
    const float p = tm.R(QGCRPA.JCP), px = tm.R(QGCRPA.JCPX), py = tm.R(QGCRPA.JCPY);
    if (!(p < 100 && px < 100 && py < 100) || p == 0) continue;
    const float r = std::min(QGRAD1(itrk), QGRAD1(m));
    if (!(r > 0)) continue;
    // Wraps the difference into -pi to pi: angles 6.2 and 0.1 differ by 6.1, which becomes -0.18.
    // Without it, neighbours on either side of the phi = 0 line would look far apart.
    const float dphi = std::remainder(ti.R(QGCRPA.JCPHI0) - tm.R(QGCRPA.JCPHI0), 2 * kPi);
    if (!(std::fabs(dphi) <= kPi / 2) && !(p <= 0.5f)) continue;
    float km = tm.R(QGCRPA.JCKAPP);
    const float sgn = ki * km < 0 ? 1.0f : -1.0f;
    // A partner of the same curvature sign is mirrored, so the geometry sees opposite signs from
    // here on; sgn remembers which case it was.
    if (sgn < 0) km = -km;
    float x = 0;
    if (norm_dedx(tm, x) && !(x >= -2.5f)) continue;
    const float tlm = tm.R(QGCRPA.JCTLAM);
    if (km == 0 || tli == 0 || tlm == 0) continue;
    float kkm, bm, gm, dm, um;
    QWKABG(km, tm.R(QGCRPA.JCPHI0), tm.R(QGCRPA.JCD0), nullptr, 0, kkm, bm, gm, dm, um, nullptr);
    const float d_th = theta_of(tli) - theta_of(tlm);
    if (!(std::fabs(d_th) <= 1)) continue;
    if (bm * ki - bi * km == 0 || gm * ki - gi * km == 0) continue;
    // The two crossing points of the circles: not computed in this system,
    // taken as zero, so that no partner is ever accepted.
    const float cross[6] = {0, 0, 0, 0, 0, 0};
    const float d_xy = std::hypot(cross[0] - cross[3], cross[1] - cross[4]);
    if (!(d_xy <= 5)) continue;
    const float mx = 0.5f * (cross[0] + cross[3]), my = 0.5f * (cross[1] + cross[4]);
    float rr = std::hypot(mx, my);
    const float dr = rr - r;
    if (rr <= 27 ? !(std::fabs(dr) <= 30) : !(std::fabs(dr) <= 20)) continue;
    float sxy = 0.14f, sth = 0;
    if (r < 22) sxy = 0.24f, sth = 0.045f;
    else if (r < 27) sxy = 0.18f, sth = 0.052f;
    const float q = sth > 0 ? std::sqrt((d_xy / sxy) * (d_xy / sxy) + (d_th / sth) * (d_th / sth)) : d_xy / sxy;
    if (!(px <= 50 && py <= 50)) continue;
    // Momenta at the midpoint: the tangents of the two circles there.
    const Circ c1{ki, bi, gi, ui, ti.R(QGCRPA.JCPHI0), ti.R(QGCRPA.JCD0)};
    const Circ c2{km, bm, gm, um, tm.R(QGCRPA.JCPHI0), tm.R(QGCRPA.JCD0)};
    const float mid[2] = {mx, my};
    float t1[2], t2[2];
    tangent(c1, mid, t1);
    tangent(c2, mid, t2);
    const float ptm = std::hypot(px, py);
    const float p1[3] = {pti * t1[0], pti * t1[1], pti * tli}, p2[3] = {ptm * t2[0], ptm * t2[1], ptm * tlm};
    const float a1 = std::sqrt(p1[0] * p1[0] + p1[1] * p1[1] + p1[2] * p1[2]);
    const float a2 = std::sqrt(p2[0] * p2[0] + p2[1] * p2[1] + p2[2] * p2[2]);
    const float cop = a1 > 0 && a2 > 0 ? (p1[0] * p2[0] + p1[1] * p2[1] + p1[2] * p2[2]) / (a1 * a2) : -1.0f;
    const float am = CXMASS(kMe2, p1, kMe2, p2);
    if ((mx - vtx[0]) * (p1[0] + p2[0]) + (my - vtx[1]) * (p1[1] + p2[1]) < 0) rr = -rr;
    if (q < std::fabs(chi) && rr >= 2.0f) {
      ipart = m;
      rmin = r;
      rconv = rr;
      chi = sgn * q;
      dxy = d_xy;
      dth = d_th;
      cosop = cop;
      amass = am;
    }
  }
  if (ipart == 999) return;
  const float dr = rconv - rmin;
  if (chi <= 0) {
    iflag = 0;
    return;
  }
  iflag = chi < 2 ? 1 : 0;
  if (!(chi < 1)) return;
  bool ok;
  if (rmin < 10.4f) ok = rconv >= 2 && rconv <= 12;
  else if (rmin < 16) ok = dr >= -8 && dr <= 4;
  else if (rmin < 22) ok = dr >= -15 && dr <= 4;
  else if (rmin < 27) ok = dr >= -14 && dr <= 2;
  else ok = std::fabs(dr) <= 5;
  if (ok) iflag = rmin > 22 && rconv > 16 ? 3 : 2;
}

// Gives the normalised dE/dx and a packed momentum and energy word for two tracks. Signs are
// dropped, since LLGCNC marks unmatched tracks by negative numbers. A missing track leaves -999 or
// 999 for the dE/dx, by position, and 0 for the packed word.
void LLGDXP(int it1, int it2, float& dxp1, float& dxp2, int& iep1, int& iep2) {
  const int n = qg::count(qg::kCTRK);
  const int it[2] = {std::abs(it1), std::abs(it2)};
  float dxp[2] = {-999.0f, 999.0f};
  int iep[2] = {0, 0};
  for (int m = 0; m < 2; ++m) {
    Blk t;
    if (it[m] < 1 || it[m] > n || !t.fetch(qg::kCTRK, it[m])) continue;
    float x = 0;
    if (norm_dedx(t, x)) dxp[m] = x;
    float e = 0;
    int nctr = 0;
    Blk ec;
    const int ieca = t.I(QGCIPA.JCIECA);
    if (ieca > 0 && ec.fetch(qg::kECAL, ieca)) {
      e = ec.R(QGERPA.JEE);
      nctr = ec.I(QGEIPA.JENCTR);
    }
    // Clamping happens before the conversion to int, so large values cannot overflow it. The
    // ceiling of 999 keeps the momentum within the three lower digits of the packed word.
    auto rounded = [](float v) { return std::clamp(std::round(double(v)), -1.0e6, 999.0); };
    // Both quantities are stored in steps of 0.05: a momentum of 2.0 and an energy of 1.5 give 40
    // + 1000 * 30 = 30040. From 49.95 upwards the value stays at 999.
    iep[m] = int(rounded(20 * t.R(QGCRPA.JCP))) + 1000 * int(rounded(20 * e));
    if (nctr >= 2) iep[m] = -iep[m];
  }
  dxp1 = dxp[0];
  dxp2 = dxp[1];
  iep1 = iep[0];
  iep2 = iep[1];
}

// Matches the candidates to the normal LL tracks in three passes: mark all tracks as unmatched,
// restore the sign of those found in the LL list, then keep the candidates with at least one
// match. The energy sums are only added to, so LLGCON must have cleared them before.
void LLGCNC(int idata, float emax) {
  const int nc = GI(llg::kNcand);
  const int ntrk = qg::count(qg::kCTRK), ntree = qg::count("TREE");
  GI(llg::kNmatch) = 0;
  // Both outputs are zeroed first, so a failed lookup still leaves defined values for callers that
  // ignore the result.
  auto truth_of = [&](int t, int* pid, int* sflg) {
    Blk b;
    *pid = *sflg = 0;
    if (!b.fetch(qg::kCTRK, t)) return false;
    const int imct = b.I(QGCIPA.JCIMCT);
    Blk tr;
    if (imct < 1 || imct > ntree || !tr.fetch("TREE", imct)) return false;
    *pid = tr.I(1);
    *sflg = tr.I(9);
    return true;
  };
  for (int k = 1; k <= nc; ++k)
    for (int a = 0; a < 3; ++a) {
      const int t = GI(llg::kTrk1 + 100 * a + k);
      int pid, sflg;
      if (t > 0 && truth_of(t, &pid, &sflg))
        GI(llg::kTru1 + 100 * a + k) = 1000 * std::abs(sflg) + std::abs(pid);
      // The negative sign means unmatched until the next pass proves otherwise. The truth code
      // must be stored before this, as it is taken for positive numbers only. A particle code of
      // -11 with flag 6 is stored as 6011.
      GI(llg::kTrk1 + 100 * a + k) = -std::abs(t);
    }
  for (int i = 1; i <= LLTRAI.I(llt::kNctr); ++i) {
    const int h = LLTRAI.I(llt::kDst + i);
    if (h < 1 || h > ntrk || LLTRAI.I(llt::kNorm + i) <= 0) continue;
    for (int k = 1; k <= nc; ++k)
      for (int a = 0; a < 3; ++a) {
        int32_t& t = GI(llg::kTrk1 + 100 * a + k);
        if (std::abs(t) != h) continue;
        // Writing through the reference makes the stored track number positive again, which is the
        // match mark read by the last pass.
        t = h;
        ++GI(llg::kNmatch);
        // The energy is capped at emax before it enters both the candidate's sum and the total.
        const float v = std::min(LLTRAR.R(4 * i), emax);
        GR(llg::kEobj + k) += v;
        GR(llg::kEmatch) += v;
        if (idata == 0) {
          int pid, sflg;
          truth_of(h, &pid, &sflg);
          // Particle code 11 is the electron of either charge. A track without a truth record has
          // code 0 and is counted under kOther.
          ++GI(std::abs(pid) == 11 && sflg == 6 ? llg::kTrueEl : llg::kOther);
        }
        // A track counts once per candidate, but the outer loop goes on, so it may still match
        // another candidate.
        break;
      }
  }
  int m = 0;
  for (int k = 1; k <= nc; ++k) {
    int pos[3], neg[3], np = 0, nn = 0;
    for (int a = 0; a < 3; ++a) {
      if (GI(llg::kTrk1 + 100 * a + k) > 0) pos[np++] = a;
      else neg[nn++] = a;
    }
    if (np == 0) continue;
    ++m;
    move_cand(k, m);
    int order[3], no = 0;
    // Matched tracks come first and the rest keep their order: -5, 8, -3 becomes 8, -5, -3. The
    // first track of a kept candidate is therefore positive.
    for (int a = 0; a < np; ++a) order[no++] = pos[a];
    for (int a = 0; a < nn; ++a) order[no++] = neg[a];
    int32_t trk[3], tru[3];
    for (int a = 0; a < 3; ++a) {
      // The reordered values are collected in full before being written back, because writing in
      // place would overwrite entries still to be read. The truth codes follow the same order to
      // stay with their tracks.
      trk[a] = GI(llg::kTrk1 + 100 * order[a] + m);
      tru[a] = GI(llg::kTru1 + 100 * order[a] + m);
    }
    for (int a = 0; a < 3; ++a) {
      GI(llg::kTrk1 + 100 * a + m) = trk[a];
      GI(llg::kTru1 + 100 * a + m) = tru[a];
    }
    float d1, d2;
    int e1, e2;
    LLGDXP(trk[0], trk[1], d1, d2, e1, e2);
    GR(llg::kDxp1 + m) = d1;
    GR(llg::kDxp2 + m) = d2;
    GI(llg::kObj1 + m) = e1;
    GI(llg::kObj2 + m) = e2;
  }
  for (int k = m + 1; k <= nc; ++k) clear_cand(k);
  GI(llg::kNcand) = m;
}

// Chooses the finder: 1 tries all track pairs, 2 reads the DST vertices, 3 and 4 search a partner
// per track, 4 with the dE/dx cut. The results are cleared before the switch is checked, so an
// illegal value leaves an empty list.
void LLGCON(int method, float emax) {
  GI(llg::kNmatch) = GI(llg::kNcand) = 0;
  GR(llg::kEmatch) = 0.0f;
  GI(llg::kTrueEl) = GI(llg::kOther) = 0;
  for (int k = 1; k <= llg::kMaxCand; ++k) clear_cand(k);
  if (method < 1 || method > 4) {
    REPORT("LLGCON", 1, Severity::warning, fortran::format("Illegal switch :", I(6, method), "for LLGCON"));
    return;
  }
  const int idata = LLNTUP.I(lln::kData);
  QGFUNS();
  if (method == 1) {
    LLTCNV();
    if (GI(llg::kNcand) > 0) LLGCNC(idata, emax);
    return;
  }
  const int ntrk = qg::count(qg::kCTRK);
  if (method == 2) {
    Blk g;
    g.fetch(qg::kGNRL, 1);
    const int nvtx = g.I(QGGIPA.JGNVTX);
    if (nvtx < 1) return;
    // In this method the vertex number is also the candidate slot, and the track arrays are 100
    // words apart, so a higher number would run into the next array.
    if (nvtx > 100) {
      REPORT("LLGCON", 2, Severity::warning,
             fortran::format("Too many vertices", I(6, nvtx), " in VRTX. skip LLGCON(CX)"));
      return;
    }
    for (int t = 1; t <= ntrk; ++t) {
      Blk tb;
      if (!tb.fetch(qg::kCTRK, t)) continue;
      const int32_t vpat = tb.I(QGCIPA.JCVPAT);
      if (vpat <= 1) continue;
      for (int v = 1; v <= nvtx && v + 1 <= 32; ++v) {
        // Bit v + 1, counted from 1, ties the track to vertex v. A pattern of 6, binary 110, means
        // vertices 1 and 2.
        if (!JBIT(vpat, v + 1)) continue;
        Blk vb;
        if (!vb.fetch(qg::kVRTX, v) || vb.I(QGVIPA.JVTYPE) != 101 || !(vb.R(QGVRPA.JVMEE) <= 0.2f)) continue;
        const float r1 = QGRAD1(t);
        // The first track of a vertex opens the slot and copies the vertex quantities; the second
        // supplies the angle difference and the quality.
        if (GI(llg::kTrk1 + v) == 0) {
          GI(llg::kTrk1 + v) = t;
          GR(llg::kRad + v) = vb.R(QGVRPA.JVFLEN);
          GR(llg::kRmin + v) = r1;
          GR(llg::kDxy + v) = vb.R(QGVRPA.JVDXY);
          GR(llg::kCosop + v) = vb.R(QGVRPA.JVCSVP);
          GR(llg::kMass + v) = vb.R(QGVRPA.JVMEE);
          GR(llg::kDth + v) = -999.0f;
          GR(llg::kQual + v) = 0.0f;
        } else if (GI(llg::kTrk2 + v) == 0) {
          GI(llg::kTrk2 + v) = t;
          GR(llg::kRmin + v) = std::min(GR(llg::kRmin + v), r1);
          Blk t1;
          t1.fetch(qg::kCTRK, GI(llg::kTrk1 + v));
          GR(llg::kDth + v) = theta_of(t1.R(QGCRPA.JCTLAM)) - theta_of(tb.R(QGCRPA.JCTLAM));
          GR(llg::kQual + v) = LLGCO1(idata, GR(llg::kDxy + v), GR(llg::kDth + v), GR(llg::kRmin + v));
        } else if (GI(llg::kTrk3 + v) == 0) {
          GI(llg::kTrk3 + v) = t;
          // A third track changes the quality only by lowering the innermost radius, since the
          // widths in LLGCO1 depend on it.
          if (r1 < GR(llg::kRmin + v)) {
            GR(llg::kRmin + v) = r1;
            GR(llg::kQual + v) = LLGCO1(idata, GR(llg::kDxy + v), GR(llg::kDth + v), r1);
          }
        }
      }
    }
    remove_overlaps(nvtx, 3);
    if (compact(nvtx) > 0) LLGCNC(idata, emax);
    return;
  }
  if (method == 4) {
    int ierr = 0;
    QGDXBT(0, 3, -3, ierr);
  }
  const int ictddx = method == 4 ? 1 : 0;
  bool used[251] = {};
  int nc = 0;
  // The array used is indexed by track number, so kLlMax must not exceed 250.
  const int nmax = std::min(ntrk, kLlMax);
  for (int t = 1; t <= nmax && nc < llg::kMaxCand; ++t) {
    if (used[t]) continue;
    int ipart = 999, iflag = 0;
    float rconv, rmin, chi, dxy = 0, dth = 0, cosop = 0, amass = 0;
    LLGCNV(t, ictddx, ipart, rconv, rmin, chi, iflag, dxy, dth, cosop, amass);
    if (iflag == 0 || ipart == 999 || ipart < 1 || ipart > nmax || rconv == 999.0f) continue;
    ++nc;
    GI(llg::kTrk1 + nc) = t;
    GI(llg::kTrk2 + nc) = ipart;
    GI(llg::kClass + nc) = iflag;
    GR(llg::kRad + nc) = rconv;
    GR(llg::kRmin + nc) = rmin;
    GR(llg::kQual + nc) = chi;
    GR(llg::kDxy + nc) = dxy;
    GR(llg::kDth + nc) = dth;
    GR(llg::kCosop + nc) = cosop;
    GR(llg::kMass + nc) = amass;
    used[t] = used[ipart] = true;
  }
  remove_overlaps(nc, 2);
  if (compact(nc) > 0) LLGCNC(idata, emax);
}
