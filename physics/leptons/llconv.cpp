// Photon conversions in the LL event arrays: e+e- pairs of touching track
// circles become one gamma entry each, and in events of three high-pt
// tracks electron-like single tracks do too; the tracks and clusters a
// gamma absorbs are marked with its number.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/lltau.hpp"

using ll::detail::Circ;
using qg::Blk;

namespace {

constexpr float kPi = fortran::pi<float>;
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }

struct Best {
  float dist = 0.15f;
};
// One record lives across calls, so LLECAS can compare a cluster with the earlier ones of the same
// scan; the scan therefore depends on call order and cannot be interleaved with another.
Best& ecas() {
  static Best b;
  return b;
}

// A pair fills both track numbers, dst1 and dst2 in CTRK and ll1 and ll2 in the LL arrays, where
// an ll of 0 means the track has no LL entry. A single-track gamma leaves dst2, ll2 and dxy at 0.
struct Gamma {
  float p[3] = {0, 0, 0};
  int dst1 = 0, dst2 = 0, ll1 = 0, ll2 = 0;
  float dxy = 0, r = 0;
};

// The LL track index of CTRK track t, 0 when it is none.
int ll_index(int t) {
  for (int a = 1; a <= TI(llt::kNctr); ++a)
    if (TI(llt::kDst + a) == t) return a;
  return 0;
}

// The signed pull of E against P.
float pull(float p, float dp, float e, float de) {
  // This is (E/P - 1) over its propagated error, multiplied through by P squared so that P is not
  // divided by. With P = 10, dP = 0, E = 8 and dE = 0.5, den is 5 and num is -20, giving a pull of
  // -4.
  const double den = std::sqrt(double(p) * p * de * de + double(e) * e * dp * dp);
  const double num = (double(e) - p) * p;
  // Without errors there is no scale, so a difference becomes a huge value of the right sign,
  // which still compares properly with the -6 limit of the callers.
  if (!(den > 0)) return num == 0 ? 0.0f : (num > 0 ? 1e9f : -1e9f);
  return float(num / den);
}

// Writes gamma g as entry k.
void write_gamma(int k, const Gamma& g) {
  const float pt = std::hypot(g.p[0], g.p[1]);
  // The gamma is massless, so its energy is the length of its momentum. The caller must have
  // checked that k does not exceed kLlMax, as nothing here does.
  const float e = std::sqrt(pt * pt + g.p[2] * g.p[2]);
  TR(llt::ptrak(1, k)) = g.p[0];
  TR(llt::ptrak(2, k)) = g.p[1];
  TR(llt::ptrak(3, k)) = g.p[2];
  TR(llt::ptrak(4, k)) = e;
  TR(llt::kPt + k) = pt;
  const float c = e > 0 ? g.p[2] / e : 0.0f;
  TR(llt::kCos + k) = TR(llt::kCosChosen + k) = c;
  float phi = pt > 0 ? std::atan2(g.p[1], g.p[0]) : 0.0f;
  // atan2 gives -pi to pi; the shift brings the stored angle to the range from 0 to 2 pi.
  if (phi < 0) phi += 2 * kPi;
  TR(llt::kPhi + k) = phi;
  // A gamma has no DST block of its own, hence the 0. The words that follow carry other contents
  // for a gamma than their names say: the numbers of its two tracks, their DXY and the radius.
  // Code that reads them must know that the entry is a gamma.
  TI(llt::kDst + k) = 0;
  TI(llt::kCosm + k) = g.dst2;
  TI(llt::kNme + k) = g.ll2;
  TI(llt::kHcLayers + k) = g.dst1;
  TI(llt::kNmb + k) = g.ll1;
  TR(llt::kCone + k) = g.dxy;
  TR(llt::kStrips + k) = g.r;
}

// Marks the cluster entries of ECAL block c with membership m.
void mark_clusters(int c, int m) {
  if (c <= 0) return;
  for (int k = TI(llt::kNctr) + 1; k <= TI(llt::kNtot); ++k) {
    if (TI(llt::kDst + k) != c) continue;
    TI(llt::kConvOf + k) = m;
    // The change from 1 to -2 also guards the counter: a cluster marked a second time, for
    // instance through the other track of the pair, is not subtracted from kNhigh again.
    if (TI(llt::kHipt + k) == 1) {
      TI(llt::kHipt + k) = -2;
      --TI(llt::kNhigh);
    }
  }
}

// A track absorbed by a gamma.
void absorb_track(int a) {
  // As for the clusters, the value -2 keeps a track from being taken off kNhipt twice. Adding 100
  // to kNsplit counts removed tracks in hundreds and leaves the part below 100 as it was.
  if (TI(llt::kHipt + a) == 1) {
    TI(llt::kHipt + a) = -2;
    --TI(llt::kNhipt);
    TI(llt::kNsplit) += 100;
  }
}

struct Pair {
  bool ok = false;
  Gamma g;
};

// The pair geometry of two CTRK tracks about (vx, vy) with the limits of
// the caller: DXY, R - min(R1) and the z-fit chi-square.
Pair pair_of(const Blk& ti, const Blk& tj, int i, int j, float vx, float vy, float dxymax, float drmax,
             float chimax) {
  Pair out;
  const Circ ci = ll::detail::circ_at(ti, vx, vy), cj = ll::detail::circ_at(tj, vx, vy);
  float pt[2][2], s[2];
  if (!ll::detail::touching(ci, cj, pt, s)) return out;
  const float r2i = pt[0][0] * pt[0][0] + pt[0][1] * pt[0][1], r2j = pt[1][0] * pt[1][0] + pt[1][1] * pt[1][1];
  // One point within a radius of 200 is enough: radii of 250 and 150 pass, 250 and 210 do not. The
  // negated comparisons in this function also turn away NaN values.
  if (!(r2i <= 40000 || r2j <= 40000)) return out;
  const float zi = ti.R(QGCRPA.JCZ0) + ti.R(QGCRPA.JCTLAM) * s[0];
  const float zj = tj.R(QGCRPA.JCZ0) + tj.R(QGCRPA.JCTLAM) * s[1];
  const float dxy = std::hypot(pt[0][0] - pt[1][0], pt[0][1] - pt[1][1]);
  if (!(dxy <= dxymax) || !(std::fabs(zi - zj) <= 200)) return out;
  const float mx = 0.5f * (pt[0][0] + pt[1][0]), my = 0.5f * (pt[0][1] + pt[1][1]);
  const float r = std::hypot(mx, my);
  // The pair may lie at most drmax beyond the smaller first radius of the two tracks. With drmax =
  // 23 and first radii of 30 and 35, r may reach 53.
  if (!(r - std::min(ti.R(QGCRPA.JCR1), tj.R(QGCRPA.JCR1)) <= drmax)) return out;
  const float pti = std::hypot(ti.R(QGCRPA.JCPX), ti.R(QGCRPA.JCPY));
  const float ptj = std::hypot(tj.R(QGCRPA.JCPX), tj.R(QGCRPA.JCPY));
  float ui[2], uj[2];
  ll::detail::tangent(ci, pt[0], ui);
  ll::detail::tangent(cj, pt[1], uj);
  const float sx = pti * ui[0] + ptj * uj[0], sy = pti * ui[1] + ptj * uj[1];
  const float den = std::hypot(sx, sy) * r;
  // The summed transverse momentum must run along the line from the origin to the midpoint, within
  // a cosine of 0.9. The absolute value accepts both senses, and a midpoint at the origin or a
  // vanishing sum is rejected because it gives no direction.
  if (!(den > 0) || !(std::fabs((sx * mx + sy * my) / den) >= 0.9f)) return out;
  const float sa[2] = {QWCIRB(ci.k, ci.phi0, ci.d0, pt[0][0], pt[0][1]),
                       QWCIRB(cj.k, cj.phi0, cj.d0, pt[1][0], pt[1][1])};
  const float z0[2] = {ti.R(QGCRPA.JCZ0), tj.R(QGCRPA.JCZ0)};
  const float tl[2] = {ti.R(QGCRPA.JCTLAM), tj.R(QGCRPA.JCTLAM)};
  const float czt[6] = {ti.R(QGCRPA.JCEM55), ti.R(QGCRPA.JCEM54), ti.R(QGCRPA.JCEM44),
                        tj.R(QGCRPA.JCEM55), tj.R(QGCRPA.JCEM54), tj.R(QGCRPA.JCEM44)};
  float zv = 0, tfit[2] = {0, 0}, cv[6], chi2 = 0;
  // The flag starts as failed, so the pair goes on only if QWZVTX sets it to 0.
  int flag = 1;
  QWZVTX(z0, tl, czt, sa, 2, zv, tfit, cv, chi2, flag);
  if (flag != 0 || !(chi2 <= chimax)) return out;
  // Both momenta are taken at the touching points: the transverse part is turned along the
  // circle's tangent there, and the z part uses the slope from the common fit instead of the
  // track's own.
  const float p1[3] = {pti * ui[0], pti * ui[1], pti * tfit[0]};
  const float p2[3] = {ptj * uj[0], ptj * uj[1], ptj * tfit[1]};
  const float a1 = std::sqrt(p1[0] * p1[0] + p1[1] * p1[1] + p1[2] * p1[2]);
  const float a2 = std::sqrt(p2[0] * p2[0] + p2[1] * p2[1] + p2[2] * p2[2]);
  if (!(a1 > 0 && a2 > 0)) return out;
  const float c = (p1[0] * p2[0] + p1[1] * p2[1] + p1[2] * p2[2]) / (a1 * a2);
  // The first limit keeps opening angles below about 18 degrees; the second bounds the squared
  // mass of two massless particles. Two momenta of 10 with 1 - c = 0.04 give 8 and pass, two of 20
  // give 32 and fail.
  if (!(1 - c < 0.05f) || !(std::fabs(2 * a1 * a2 * (1 - c)) <= 25)) return out;
  out.ok = true;
  for (int k = 0; k < 3; ++k) out.g.p[k] = p1[k] + p2[k];
  out.g.dst1 = i;
  out.g.dst2 = j;
  out.g.ll1 = ll_index(i);
  out.g.ll2 = ll_index(j);
  out.g.dxy = dxy;
  out.g.r = r;
  return out;
}

// Gammas sharing a DST track: the larger DXY goes (ties: the later).
void drop_overlaps(std::vector<Gamma>& gs) {
  std::vector<bool> gone(gs.size(), false);
  for (size_t a = 0; a < gs.size(); ++a)
    for (size_t b = a + 1; b < gs.size(); ++b) {
      // A gamma already dropped no longer removes others, and it does not come back. If A shares a
      // track with B, B shares one with C, and DXY falls from A to C, then A goes first, B goes to
      // C, and C alone stays, though A and C have no track in common.
      if (gone[a] || gone[b]) continue;
      const Gamma &x = gs[a], &y = gs[b];
      const bool share = x.dst1 == y.dst1 || x.dst1 == y.dst2 || x.dst2 == y.dst1 || x.dst2 == y.dst2;
      if (share) gone[x.dxy > y.dxy ? a : b] = true;
    }
  std::vector<Gamma> kept;
  for (size_t a = 0; a < gs.size(); ++a)
    if (!gone[a]) kept.push_back(gs[a]);
  gs.swap(kept);
}

// Adds one gamma after the entries; false (with the warning) when it would
// go beyond the arrays.
bool add_gamma(const Gamma& g) {
  // Gammas are stored directly behind entry kLastFd: with kLastFd = 12 and two gammas present, the
  // next one is entry 15. kNconv is raised after the check, so it counts written entries.
  const int k = TI(llt::kLastFd) + TI(llt::kNconv) + 1;
  if (k > kLlMax) {
    REPORT("LLCONV", 2, Severity::warning, " Too many gammas - increase MAXTRK");
    return false;
  }
  ++TI(llt::kNconv);
  write_gamma(k, g);
  return true;
}

// Enters the pair gammas and marks what they absorb; false on overflow.
bool enter_pairs(std::vector<Gamma>& gs) {
  if (gs.size() > 1) drop_overlaps(gs);
  // The gammas go in before any marking. On overflow those already written stay counted, but no
  // track or cluster has been marked for them.
  for (const Gamma& g : gs)
    if (!add_gamma(g)) return false;
  // After drop_overlaps the gammas have no track in common, so no mark written in this loop
  // replaces an earlier one of the loop. A track outside the LL arrays has index 0 and is passed
  // over.
  for (size_t n = 0; n < gs.size(); ++n) {
    for (int a : {gs[n].ll1, gs[n].ll2})
      if (a > 0) TI(llt::kConvOf + a) = int(n) + 1;
  }
  for (int a = 1; a <= TI(llt::kNctr); ++a) {
    const int m = TI(llt::kConvOf + a);
    if (m == 0) continue;
    absorb_track(a);
    Blk t;
    if (TI(llt::kDst + a) > 0 && t.fetch(qg::kCTRK, TI(llt::kDst + a))) mark_clusters(t.I(QGCIPA.JCIECA), m);
  }
  return true;
}

// A single track made a gamma: its momentum scaled by E/P.
bool single_gamma(int a, const Blk& t, float e, int cluster) {
  const float p = t.R(QGCRPA.JCP);
  // The scaling gives the momentum the length e and keeps its direction: (3, 4, 0) with P = 5 and
  // e = 10 becomes (6, 8, 0). A track without a cluster comes with e = 0 and so becomes a gamma of
  // zero momentum.
  const float f = p > 0 ? e / p : 0.0f;
  Gamma g;
  g.p[0] = t.R(QGCRPA.JCPX) * f;
  g.p[1] = t.R(QGCRPA.JCPY) * f;
  g.p[2] = t.R(QGCRPA.JCPZ) * f;
  g.dst1 = TI(llt::kDst + a);
  g.ll1 = a;
  g.r = t.R(QGCRPA.JCR1);
  const int k = TI(llt::kLastFd) + TI(llt::kNconv) + 1;
  // The room is checked before the track is touched, so an overflow leaves its kHipt word and the
  // counters unchanged.
  if (k > kLlMax) {
    REPORT("LLCONV", 2, Severity::warning, " Too many gammas - increase MAXTRK");
    return false;
  }
  if (TI(llt::kHipt + a) == 1 || TI(llt::kHipt + a) > 0) {
    TI(llt::kHipt + a) = -2;
    --TI(llt::kNhipt);
    TI(llt::kNsplit) += 100;
  }
  ++TI(llt::kNconv);
  write_gamma(k, g);
  // The gamma's direction is the track's.
  const float pt = std::hypot(t.R(QGCRPA.JCPX), t.R(QGCRPA.JCPY));
  // write_gamma has just set both angles from the scaled momentum, and for e = 0 that gives phi
  // and cosine 0. They are replaced here from the unscaled track, so this must come after
  // write_gamma.
  const float pp = std::sqrt(pt * pt + t.R(QGCRPA.JCPZ) * t.R(QGCRPA.JCPZ));
  float phi = pt > 0 ? std::atan2(t.R(QGCRPA.JCPY), t.R(QGCRPA.JCPX)) : 0.0f;
  if (phi < 0) phi += 2 * kPi;
  TR(llt::kPhi + k) = phi;
  TR(llt::kCos + k) = TR(llt::kCosChosen + k) = pp > 0 ? t.R(QGCRPA.JCPZ) / pp : 0.0f;
  TI(llt::kConvOf + a) = TI(llt::kNctr);
  if (cluster > 0)
    for (int c = TI(llt::kNctr) + 1; c <= TI(llt::kNtot); ++c)
      if (TI(llt::kDst + c) == cluster) TI(llt::kConvOf + c) = TI(llt::kNctr);
  return true;
}

// The cluster words of ECAL block c.
bool cluster(int c, float& e, float& de) {
  Blk b;
  // The outputs are cleared first, so a caller may ignore the return value and still use e and de
  // as 0.
  e = de = 0;
  if (c <= 0 || !b.fetch(qg::kECAL, c)) return false;
  e = b.R(QGERPA.JEE);
  de = b.R(QGERPA.JEDE);
  return true;
}

// The three-track step of LLCONV with the nearest clusters of the tracks.
bool three_tracks(const std::vector<int>& near) {
  struct Cand {
    int a = 0;
    float pull = 0, p = 0, e = 0;
    int c = 0;
  };
  Cand slot[3];
  int nslot = 0;
  for (int a = 1; a <= TI(llt::kNctr); ++a) {
    const int h = TI(llt::kDst + a);
    Blk t;
    if (h <= 0 || TI(llt::kHipt + a) <= 0 || !t.fetch(qg::kCTRK, h)) continue;
    const float p = t.R(QGCRPA.JCP);
    float pl = 0;
    bool forced = false;
    // A forced track skips the E/P test: the fixed pull of 20.1, or 20.0 below, passes the -6
    // limit and ranks it against the other candidates.
    if (t.R(QGCRPA.JCCHIR) > 10) pl = 20.1f, forced = true;
    const bool none = t.I(QGCIPA.JCIPRE) == 0 && t.I(QGCIPA.JCIECA) == 0 && t.I(QGCIPA.JCITOF) == 0 &&
                      t.I(QGCIPA.JCIHCA) == 0 && t.I(QGCIPA.JCIMUO) == 0;
    if (none) {
      if (p > 35) continue;
      pl = 20.0f;
      forced = true;
    }
    const int c = h < int(near.size()) ? near[h] : 0;
    float e = 0, de = 0;
    if (c <= 0) {
      // Without a near cluster there is no E/P, so such a track goes on only when it is forced,
      // and then with e = 0.
      if (!forced) continue;
    } else {
      cluster(c, e, de);
      if (!forced) pl = pull(p, t.R(QGCRPA.JCDP), e, de);
    }
    if (!(pl >= -6)) continue;
    const Cand x{a, pl, p, e, c};
    if (nslot == 0) {
      slot[0] = x;
      nslot = 1;
    } else if (nslot == 1) {
      const Cand& f = slot[0];
      // Both tracks are kept unless the one of lower pull has P above 17 while the other has P
      // below 5.75; then the one of higher pull stays alone. With f at pull -3, P = 20 and x at
      // pull 1, P = 4, x replaces f; with P = 6 for x both are kept.
      if (x.pull <= f.pull && (x.p <= 17 || f.p >= 5.75f)) slot[1] = x, nslot = 2;
      else if (x.pull > f.pull && (f.p <= 17 || x.p >= 5.75f)) slot[1] = x, nslot = 2;
      else if (x.pull > f.pull) slot[0] = x;
    } else {
      slot[2] = x;
      nslot = 3;
    }
  }
  // The gammas are entered only after the scan, because a later track can still displace the first
  // candidate.
  for (int s = 0; s < nslot; ++s) {
    Blk t;
    t.fetch(qg::kCTRK, TI(llt::kDst + slot[s].a));
    if (!single_gamma(slot[s].a, t, slot[s].e, slot[s].c)) return false;
  }
  return true;
}

}  // namespace

void LLECAS(int /*i*/, int /*l*/, int j, float phic, float thc, float phit, float tht, int& jnear) {
  Best& b = ecas();
  if (j == 1) b.dist = 0.15f;
  const float dphi = std::fabs(phit - phic);
  if (!(dphi <= 0.15f)) return;
  const float dth = std::fabs(tht - thc);
  const float w = (tht <= 0.7853f || tht > 2.3562f) ? std::sin(tht) * std::sin(tht) + 0.001f
                                                    : std::cos(tht) * std::cos(tht);
  if (!(dth <= 0.15f / w)) return;
  // The larger of the two differences is the distance, and as dist starts at 0.15 a match needs
  // both below that. Equal distances keep the earlier cluster. Without a match jnear is not
  // written, so the caller must preset it.
  const float d = std::max(dphi, dth);
  if (d < b.dist) {
    b.dist = d;
    jnear = j;
  }
}

void LLCONV() {
  // The clearing comes before the early returns, so an event that is skipped leaves no gammas or
  // marks of the previous one.
  TI(llt::kNconv) = 0;
  for (int k = 1; k <= std::min(TI(llt::kNtot), kLlMax); ++k) TI(llt::kConvOf + k) = 0;
  QGFUNS();
  const int n = qg::count(qg::kCTRK);
  if (n < 2 || n >= 90 || TI(llt::kNhipt) == 2) return;
  const int necal = qg::count(qg::kECAL);
  // Each block read once: the tracks' and the clusters' words the loops
  // below take again and again.
  std::vector<Blk> tracks(n + 1);
  std::vector<char> has_track(n + 1, 0);
  for (int t = 1; t <= n; ++t) has_track[t] = tracks[t].fetch(qg::kCTRK, t);
  struct Direction {
    bool ok;
    float phi, theta;
  };
  std::vector<Direction> clusters(necal + 1, Direction{false, 0, 0});
  for (int c = 1; c <= necal; ++c) {
    Blk cb;
    if (cb.fetch(qg::kECAL, c)) clusters[c] = {true, cb.R(QGERPA.JEPHI), cb.R(QGERPA.JETHET)};
  }
  // These arrays are indexed by CTRK number, with element 0 unused; a near of 0 means no cluster.
  std::vector<int> near(n + 1, 0);
  std::vector<float> enear(n + 1, 0.0f), denear(n + 1, 0.0f);
  for (int t = 1; t <= n; ++t) {
    if (!has_track[t]) continue;
    const Blk& tb = tracks[t];
    int jn = 0;
    for (int c = 1; c <= necal; ++c) {
      if (!clusters[c].ok) continue;
      LLECAS(t, 0, c, clusters[c].phi, clusters[c].theta, tb.R(QGCRPA.JCPHEC), tb.R(QGCRPA.JCTHEC), jn);
    }
    near[t] = jn;
    cluster(jn, enear[t], denear[t]);
  }
  if (TI(llt::kNctr) == 3 && TI(llt::kNhipt) == 3 && !three_tracks(near)) return;
  // kNhipt is read again because three_tracks lowers it: if one of three tracks became a gamma,
  // two are left and the pair search is skipped.
  if (TI(llt::kNhipt) != 2) {
    Blk g;
    g.fetch(qg::kGNRL, 1);
    const float vx = g.R(QGGRPA.JGVX), vy = g.R(QGGRPA.JGVY);
    const bool etest = JBYT(g.I(QGGIPA.JGDETS), 11, 2) > 1;
    std::vector<Gamma> gs;
    for (int i = 1; i <= n; ++i) {
      const Blk& ti = tracks[i];
      if (!has_track[i] || ti.I(QGCIPA.JCFTYP) < 0) continue;
      for (int j = i + 1; j <= n; ++j) {
        const Blk& tj = tracks[j];
        if (!has_track[j] || tj.I(QGCIPA.JCFTYP) < 0) continue;
        // The curvatures must have opposite signs; a product of zero is refused too.
        if (!(ti.R(QGCRPA.JCKAPP) * tj.R(QGCRPA.JCKAPP) < 0)) continue;
        Pair pr = pair_of(ti, tj, i, j, vx, vy, 0.75f, 23.0f, 3.4e38f);
        if (!pr.ok) continue;
        if (etest) {
          // ecal_match gets copies of the cluster numbers, so near stays as it is for the later
          // pairs and for three_tracks.
          int ieca[2] = {near[i], near[j]};
          const float p[2] = {ti.R(QGCRPA.JCP), tj.R(QGCRPA.JCP)}, dp[2] = {ti.R(QGCRPA.JCDP), tj.R(QGCRPA.JCDP)};
          const float e[2] = {enear[i], enear[j]}, de[2] = {denear[i], denear[j]};
          if (!ll::detail::ecal_match(ieca, p, dp, e, de)) {
            // The dE/dx of both tracks may still make them electrons.
            const int a = pr.g.ll1, b = pr.g.ll2;
            bool ok = ti.I(QGCIPA.JCNHDE) >= 20 && tj.I(QGCIPA.JCNHDE) >= 20 && (a > 0 || b > 0);
            if (ok) {
              const float ea = a > 0 ? TR(4 * a) : 0.0f, eb = b > 0 ? TR(4 * b) : 0.0f;
              // Two tracks with the same nearest cluster have their values halved before the limit
              // of 5: values of 8 and 12 pass when the cluster is shared, since 8 / 2 is 4, and
              // fail when it is not.
              if (a > 0 && b > 0) ok = near[i] == near[j] ? (ea / 2 <= 5 || eb / 2 <= 5) : (ea <= 5 || eb <= 5);
              else if (a > 0) ok = p[1] <= 5 || ea / 2 <= 5;
              else ok = p[0] <= 5 || eb / 2 <= 5;
            }
            auto in_band = [](float d) { return d >= 8.5f && d <= 10.9f; };
            if (!ok || !in_band(ti.R(QGCRPA.JCDEDX)) || !in_band(tj.R(QGCRPA.JCDEDX))) continue;
          }
        }
        const float es = enear[i] + enear[j];
        const float px = ti.R(QGCRPA.JCPX) + tj.R(QGCRPA.JCPX), py = ti.R(QGCRPA.JCPY) + tj.R(QGCRPA.JCPY),
                    pz = ti.R(QGCRPA.JCPZ) + tj.R(QGCRPA.JCPZ);
        // This is the mass from the cluster energies and the track momenta. The absolute value
        // keeps the root real when the momentum is larger; without clusters the limit of 77 falls
        // on the summed momentum itself.
        if (!(std::sqrt(std::fabs(es * es - (px * px + py * py + pz * pz))) <= 77)) continue;
        gs.push_back(pr.g);
      }
    }
    if (!enter_pairs(gs)) return;
    // Pairs may have absorbed some of the tracks, so the single-track step runs only if three
    // high-pt tracks still remain.
    if (TI(llt::kNhipt) == 3) three_tracks(near);
  }
}

// Unlike LLCONV, this takes the cluster that each track's own block names, has no dE/dx
// alternative, and sets no upper limit on the number of tracks. Its single-track step follows the
// pairs and turns down tracks without a readable cluster.
void LLCONZ() {
  TI(llt::kNconv) = 0;
  for (int k = 1; k <= std::min(TI(llt::kNtot), kLlMax); ++k) TI(llt::kConvOf + k) = 0;
  QGFUNS();
  const int n = qg::count(qg::kCTRK);
  if (n < 2) return;
  Blk g;
  g.fetch(qg::kGNRL, 1);
  const float vx = g.R(QGGRPA.JGVX), vy = g.R(QGGRPA.JGVY);
  std::vector<Gamma> gs;
  for (int i = 1; i <= n; ++i) {
    Blk ti;
    if (!ti.fetch(qg::kCTRK, i) || ti.I(QGCIPA.JCFTYP) < 0) continue;
    for (int j = i + 1; j <= n; ++j) {
      Blk tj;
      if (!tj.fetch(qg::kCTRK, j) || tj.I(QGCIPA.JCFTYP) < 0) continue;
      if (!(ti.R(QGCRPA.JCKAPP) * tj.R(QGCRPA.JCKAPP) < 0)) continue;
      Pair pr = pair_of(ti, tj, i, j, vx, vy, 1.5f, 20.0f, 999.0f);
      if (!pr.ok) continue;
      int ieca[2] = {ti.I(QGCIPA.JCIECA), tj.I(QGCIPA.JCIECA)};
      float e[2], de[2];
      // A block that cannot be read counts as no cluster, so ecal_match does not see a number
      // without an energy behind it.
      for (int m = 0; m < 2; ++m)
        if (!cluster(ieca[m], e[m], de[m])) ieca[m] = 0;
      const float p[2] = {ti.R(QGCRPA.JCP), tj.R(QGCRPA.JCP)}, dp[2] = {ti.R(QGCRPA.JCDP), tj.R(QGCRPA.JCDP)};
      if (!ll::detail::ecal_match(ieca, p, dp, e, de)) continue;
      gs.push_back(pr.g);
    }
  }
  if (!enter_pairs(gs)) return;
  if (TI(llt::kNhipt) != 3) return;
  for (int a = 1; a <= TI(llt::kNctr); ++a) {
    const int h = TI(llt::kDst + a);
    Blk t;
    // Tracks absorbed by a pair carry -2 in kHipt and are skipped here. The count of three was
    // tested before the loop and is not tested again, so more than one track may become a gamma.
    if (h <= 0 || TI(llt::kHipt + a) <= 0 || !t.fetch(qg::kCTRK, h)) continue;
    const int c = t.I(QGCIPA.JCIECA);
    float e, de;
    if (!cluster(c, e, de)) continue;
    if (!(pull(t.R(QGCRPA.JCP), t.R(QGCRPA.JCDP), e, de) >= -6)) continue;
    if (!single_gamma(a, t, e, c)) return;
  }
}
