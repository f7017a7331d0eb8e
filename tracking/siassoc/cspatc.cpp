// The candidate matches of association algorithm 4: per track and view every
// pair of a barrel-1 and a barrel-2 candidate hit, and every single hit with
// the chance that the track crossed the other barrel in a z gap, a phi gap
// or a dead region.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/reports.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

constexpr float k99 = 99.0f;
// Work links: the second candidate hit of a pair, the track's extrapolation
// into the other barrel, the match being filled.
constexpr int kHitJ = 18, kOther = 19, kMatch = 20;

float wrap(float a) {
  const float pi = fortran::pi<float>;
  if (a > pi) a -= 2 * pi;
  else if (a < -pi) a += 2 * pi;
  return a;
}

// The barrel of a ladder, looked up once per ladder number and call of
// CSPATC (the pairs ask for every combination of candidates).
int known_barrel[100];
int barrel_of(int ladder) {
  int& b = known_barrel[ladder % 100];
  if (b < 0) SILTOB(ladder % 100, b);
  return b;
}

// The radius of barrel b from its SIBA.
float radius(int b) {
  for (int l : zebra::bank::chain(link(SILINK.I(silk::kSige), 1)))
    if (iword(l, 1) == b) return Q(l + 14);
  return 0;
}

// The gap significance of a crossing between lo and hi (in units of the
// extrapolation error sigma): 99 when nothing is known.
float significance(float lo, float hi, float sigma, float limit, float& p) {
  const float tl = std::clamp(lo / sigma, -10.0f, 10.0f), th = std::clamp(hi / sigma, -10.0f, 10.0f);
  p = FREQ(th) - FREQ(tl);
  if (!(p > 0) || !(sigma < limit)) return k99;
  return -GAUSIN(p / 2);
}

// A new CSPM at the head of the match chain, left in the work link.
int book_match() {
  int32_t& m = CSLINC.I(kMatch);
  m = 0;
  MZBOOK(ixevent(), m, RCLINK.I(lk::kCS), -5, "CSPM", 6, 0, 30, CSZBIO.I(cszb::kCspm), 0);
  LQ(m - 5) = CSLINC.I(cslk::kCscf), LQ(m - 6) = CSLINC.I(cslk::kCsct);
  IQ(m + 1) = iword(CSLINC.I(cslk::kCsct), 1);
  return m;
}

struct Counts {
  int pairs[2] = {}, singles[2] = {};
};

// Pairs of the current track: candidate hit i (barrel 1, in the CSHI work
// link) with every barrel-2 hit of the same view.
void pairs(Counts& n) {
  const int i = CSLINC.I(cslk::kCshi);
  const int view = iword(i, 2) / 100;
  int32_t& j = CSLINC.I(kHitJ);
  for (j = link(CSLINC.I(cslk::kCscf), 8); live(j); j = LQ(j)) {
    if (iword(j, 2) / 100 != view || barrel_of(iword(j, 2)) != 2) continue;
    const int hi = CSLINC.I(cslk::kCshi);
    const bool rphi = iword(hi, 2) < 100;
    const int x = LQ(hi - 2), xj = LQ(j - 2);
    const float x1 = Q(hi + (rphi ? 16 : 18)), d = x1 - Q(j + (rphi ? 16 : 18));
    const float sj = Q(j + (rphi ? 13 : 14));
    const float dr = Q(xj + 7) - Q(x + 7);
    const int v = rphi ? 12 : 15;
    const float a = Q(x + v) + sj * sj, b = 2 * sj * sj + dr * dr * Q(x + v + 1), c = std::fabs(dr) * Q(x + v + 2);
    const float det = a * b - c * c;
    if (det == 0) {
      REPORT("CSPATC", 2, Severity::error,
             fortran::format("DET=0 for track", I(4, iword(CSLINC.I(cslk::kCsct), 1)), ":", fortran::E(12, 2, a),
                             fortran::E(12, 2, b), fortran::E(12, 2, c), fortran::E(12, 2, sj)));
      continue;
    }
    const int m = book_match();
    const int h1 = CSLINC.I(cslk::kCshi), h2 = CSLINC.I(kHitJ);
    LQ(m - 1) = LQ(h1 - 1), LQ(m - 2) = LQ(h2 - 1), LQ(m - 3) = LQ(h1 - 2), LQ(m - 4) = LQ(h2 - 2);
    IQ(m + 2) = iword(h1, 1), IQ(m + 3) = iword(h2, 1);
    Q(m + 6) = (a * d * d - 2 * c * d * x1 + b * x1 * x1) / det;
    for (int bb = 0; bb < 2; ++bb) {
      const int xb = LQ(m - 3 - bb);
      Q(m + 17 + bb) = Q(xb + 18), Q(m + 19 + bb) = Q(xb + 19);
    }
    const float r1 = Q(h1 + (rphi ? 16 : 18)), r2 = Q(h2 + (rphi ? 16 : 18));
    const float s1 = Q(h1 + (rphi ? 17 : 19)), s2 = Q(h2 + (rphi ? 17 : 19));
    const int w = rphi ? 4 : 12, ws = rphi ? 9 : 14, wa = rphi ? 21 : 23, wc = rphi ? 11 : 16;
    Q(m + w) = r1, Q(m + w + 1) = r2;
    Q(m + ws) = s1, Q(m + ws + 1) = s2;
    Q(m + wa) = std::fabs(r1), Q(m + wa + 1) = std::fabs(r2);
    Q(m + wc) = std::fabs(d) / std::sqrt(b);
    ++n.pairs[rphi ? 0 : 1];
  }
  j = 0;
}

// The z gap of barrel o nearest to the extrapolation: its edges relative to
// the track's z, false when there is none.
bool z_gap(int o, float z, float& dzl, float& dzh) {
  const int nz = CSGEOM.I(100 + o), nwaf = nz / 2;
  auto edge = [o](int k) { return CSGEOM.R(94 + 10 * o + k); };
  float best = 99999;
  bool found = false;
  for (int k = 1; nwaf >= 2 && k <= nwaf - 1; ++k) {
    const float lo = edge(2 * k) - z, hi = edge(2 * k + 1) - z;
    if (hi <= lo) {
      REPORT("CSPATC", 20, Severity::error, fortran::format("DZL,DZH=", F(8, 4, lo), F(8, 4, hi)));
      continue;
    }
    const float dist = lo * hi < 0 ? 0.0f : std::min(std::fabs(lo), std::fabs(hi));
    if (dist < best) best = dist, dzl = lo, dzh = hi, found = true;
  }
  return found;
}

// The phi gaps and dead regions (the CSCD banks of the run constants) in
// their chain's order, read once per call of CSPATC: barrel, view, edges
// and identifier.
struct Gap {
  int barrel, view;
  float lo, hi;
  int id;
};
std::vector<Gap> gap_table;

// The distances of a track's crossing from the edges of a phi gap or dead
// region (the two CSDSDZ answers), kept for the track's other single-hit
// matches in one call of CSPATC: the track's extrapolation records and the
// geometry do not change meanwhile. Kept only when the making said nothing.
struct GapEdges {
  int itrk, id;
  float dsl, dsh;
  int lad[2], det[2];
  int geometry[3];  // the barrel, ladder and detector links it left
};
std::vector<GapEdges> gap_edges;
constexpr int kGeometryLinks[3] = {silk::kSiba, silk::kSila, silk::kSide};

// The single-hit match of candidate hit h (the CSHI work link) in barrel ib.
void single(int ib, float r1, float r2, Counts& n) {
  const int o = 3 - ib;
  const int itrk = iword(CSLINC.I(cslk::kCsct), 1);
  float xo[27];
  int ist = 0;
  CSGETE(itrk, o, 0, xo, ist);
  CSLINC.I(kOther) = ist == 0 ? IQUEST(1) : 0;
  const int m = book_match();
  const int h = CSLINC.I(cslk::kCshi);
  const bool rphi = iword(h, 2) < 100;
  const int xh = LQ(h - 2);
  LQ(m - ib) = LQ(h - 1), LQ(m - ib - 2) = xh, LQ(m - o - 2) = CSLINC.I(kOther);
  IQ(m + 1 + ib) = iword(h, 1);
  Q(m + 16 + ib) = Q(xh + 18), Q(m + 18 + ib) = Q(xh + 19);
  Q(m + 26 + ib) = Q(xh + 26), Q(m + 28 + ib) = Q(xh + 27);
  Q(m + 26 + o) = Q(m + 28 + o) = k99;
  Q(m + 25) = Q(m + 26) = k99;
  const float ds = Q(h + 16), dz = Q(h + 18);
  if (rphi) {
    Q(m + 3 + ib) = ds, Q(m + 8 + ib) = std::fabs(ds) / std::sqrt(Q(xh + 12)), Q(m + 20 + ib) = std::fabs(ds);
    Q(m + 3 + o) = Q(m + 8 + o) = Q(m + 20 + o) = Q(m + 11) = k99;
  } else {
    Q(m + 11 + ib) = dz, Q(m + 13 + ib) = std::fabs(dz) / std::sqrt(Q(xh + 15)), Q(m + 22 + ib) = std::fabs(dz);
    Q(m + 11 + o) = Q(m + 13 + o) = Q(m + 22 + o) = Q(m + 16) = k99;
  }
  ++n.singles[rphi ? 0 : 1];
  if (ist != 0) return;

  // The z gap in the other barrel.
  float dzl = 0, dzh = 0, p = 0;
  auto no_gap = [&](int code, const char* what) {
    REPORT("CSPATC", code, Severity::error,
           fortran::format("No ", what, " gap found for track", I(4, itrk), " opposite hit", I(8, iword(h, 1))));
  };
  if (!z_gap(o, xo[5], dzl, dzh)) return no_gap(21, "z");
  const float zgap = significance(dzl, dzh, std::sqrt(xo[14]), csff_r(csff::kPatrec, 7), p);
  const float zc = std::clamp(dz, dzl, dzh);

  // The phi gap or dead region of the other barrel nearest in azimuth.
  const float pi = fortran::pi<float>;
  int best_id = 0;
  float best = 99999;
  bool found = false;
  const int view = iword(h, 2) / 100;
  for (const Gap& g : gap_table) {
    if (g.barrel != o || g.view != view) continue;
    const float dl = wrap(g.lo - xo[7]), dh = wrap(g.hi - xo[7]);
    if (std::fabs(dl) > pi / 2 || std::fabs(dh) > pi / 2) continue;
    const float dist = dl * dh < 0 ? 0.0f : std::min(std::fabs(dl), std::fabs(dh));
    if (dist < best) best = dist, best_id = g.id, found = true;
  }
  if (!found) return no_gap(22, "phi");
  float dsl = 0, dsh = 0, sig = 0;
  int lad_l = 0, det_l = 0, lad_h = 0, det_h = 0;
  const bool trace = CRO.I(cro::kDebug) > 2 || CSDBUG.I(10) > 1;
  const auto kept = trace ? gap_edges.end()
                          : std::find_if(gap_edges.begin(), gap_edges.end(),
                                         [&](const GapEdges& g) { return g.itrk == itrk && g.id == best_id; });
  if (kept != gap_edges.end()) {
    dsl = kept->dsl, dsh = kept->dsh;
    lad_l = kept->lad[0], det_l = kept->det[0], lad_h = kept->lad[1], det_h = kept->det[1];
    // What the two CSDSDZ calls leave behind: the save slot and the geometry links.
    for (int k = 0; k < 2; ++k) CSSAVE(7), CSSAVE(-7);
    for (int k = 0; k < 3; ++k) SILINK.I(kGeometryLinks[k]) = kept->geometry[k];
  } else {
    const int64_t said = framework::reports_issued();
    const int c =
        zebra::bank::chain_find(link(RCLINK.I(cs::kCSC), 1), [best_id](int l) { return IQ(l - 5) == best_id; });
    if (!c)
      return REPORT("CSPATC", 23, Severity::error, fortran::format("No CSCD bank found with identifier", I(6, best_id)));
    lad_l = iword(c, 2), det_l = iword(c, 3), lad_h = iword(c, 4), det_h = iword(c, 5);
    float edge_l[3], edge_h[3], loc[3];
    for (int k = 0; k < 3; ++k) edge_l[k] = Q(c + 6 + k), edge_h[k] = Q(c + 9 + k);
    int e1 = 0, e2 = 0;
    SIOTOL(edge_l, o, lad_l, det_l, loc);
    CSDSDZ(itrk, lad_l, 0, loc, dsl, sig, e1);
    SIOTOL(edge_h, o, lad_h, det_h, loc);
    CSDSDZ(itrk, lad_h, 0, loc, dsh, sig, e2);
    if (e1 != 0 || e2 != 0)
      return REPORT("CSPATC", 24, Severity::error,
                    fortran::format("CSDSDZ fails for track", I(4, itrk), ": ILADDL,ILADDH=", I(4, lad_l), I(4, lad_h)));
    if (!trace && framework::reports_issued() == said) {
      GapEdges g{itrk, best_id, dsl, dsh, {lad_l, lad_h}, {det_l, det_h}, {}};
      for (int k = 0; k < 3; ++k) g.geometry[k] = SILINK.I(kGeometryLinks[k]);
      gap_edges.push_back(g);
    }
  }
  float sc = ds;
  if (sc > dsh) sc = dsh;
  if (sc < dsl) sc = dsl;
  const float sigma_s = std::sqrt(xo[11]);
  float phigap = significance(dsl, dsh, sigma_s, csff_r(csff::kPatrec, 6), p);
  if (p < 0)
    REPORT("CSPATC", 25, Severity::warning,
           fortran::format("Track", I(4, itrk), ":  DSL,DSH=", F(8, 4, dsl), F(8, 4, dsh), ",  PGAPX=", F(8, 4, p),
                           ",  L/D low=", I(3, lad_l), I(2, det_l), ",  L/D high=", I(3, lad_h), I(2, det_h)));
  if (p < 0) phigap = k99;

  const int mm = CSLINC.I(kMatch), hh = CSLINC.I(cslk::kCshi);
  const float dr2 = (r2 - r1) * (r2 - r1);
  Q(mm + 25) = phigap, Q(mm + 26) = zgap;
  Q(mm + 26 + o) = xo[25], Q(mm + 28 + o) = xo[26];
  const int xhh = LQ(hh - 2);
  if (rphi) {
    Q(mm + 3 + o) = sc, Q(mm + 8 + o) = std::fabs(sc) / std::sqrt(xo[11]), Q(mm + 20 + o) = std::fabs(sc);
    Q(mm + 11) = std::fabs(ds - sc) / std::sqrt(Q(xhh + 13) * dr2);
  } else {
    Q(mm + 11 + o) = zc, Q(mm + 13 + o) = std::fabs(zc) / std::sqrt(xo[14]), Q(mm + 22 + o) = std::fabs(zc);
    Q(mm + 16) = std::fabs(dz - zc) / std::sqrt(Q(xhh + 16) * dr2);
  }
}

}  // namespace

void CSPATC() {
  const int sige = SILINK.I(silk::kSige);
  if (!live(sige) || iword(sige, 1) != 2 || !live(RCLINK.I(lk::kCS))) return;
  const float r1 = radius(1), r2 = radius(2);
  std::fill(std::begin(known_barrel), std::end(known_barrel), -1);
  if (live(link(RCLINK.I(lk::kCS), 5))) {
    if (cs::association_debug()) REPORT("CSPATC", 9, Severity::info, "Drop existing CSPM banks");
    MZDROP(ixstor(), LQ(RCLINK.I(lk::kCS) - 5), "L");
  }
  Counts n;
  // The matches book their banks only: the geometry stays as it is.
  si::SteadyGeometry geometry;
  // Nothing here writes the run constants.
  gap_table.clear();
  gap_edges.clear();
  for (int c : zebra::bank::chain(link(RCLINK.I(cs::kCSC), 1)))
    gap_table.push_back({iword(c, 1), iword(c, 2) / 100, Q(c + 12), Q(c + 13), IQ(c - 5)});
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  int32_t& hi = CSLINC.I(cslk::kCshi);
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    cf = link(ct, 1);
    if (!live(cf) || !live(link(cf, 8)) || !live(link(cf, 7))) continue;
    for (hi = link(cf, 8); live(hi); hi = LQ(hi))
      if (barrel_of(iword(hi, 2)) == 1) pairs(n);
    for (hi = link(cf, 8); live(hi); hi = LQ(hi)) {
      const int ib = barrel_of(iword(hi, 2));
      if (ib == 1 || ib == 2) single(ib, r1, r2, n);
    }
  }
  ct = cf = hi = 0;
  CSLINC.I(kOther) = CSLINC.I(kMatch) = 0;
  if (cs::association_debug())
    REPORT("CSPATC", 31, Severity::info,
           fortran::format("No. of candidate matches =", I(5, zebra::bank::chain_length(link(RCLINK.I(lk::kCS), 5))),
                           "  (pairs:", I(4, n.pairs[0]), I(4, n.pairs[1]), ", singles:", I(4, n.singles[0]),
                           I(4, n.singles[1]), ")"));
  if (cs::association_debug_more()) CSPSPM(0, 0);
}

namespace {

void dsdz(int itrk, int ladder, int idet, const float* xloc, float& ds, float& dsig, int& ierr) {
  ds = dsig = 999.0f;
  ierr = 1;
  int ibar = 0;
  SILTOB(ladder, ibar);
  if (ibar == 0)
    return REPORT("CSDSDZ", 2, Severity::error,
                  fortran::format("Problem in SILTOB for track", I(3, itrk), ", ladder", I(4, ladder)));
  const float r = radius(ibar);
  float xt[27];
  int ist = 0;
  CSGETE(itrk, 0, ladder * 1000 + idet, xt, ist);
  if (ist != 0) {
    CSGETE(itrk, ibar, 0, xt, ist);
    xt[19] = xt[20] = xt[21] = 0;
  }
  if (ist != 0)
    return REPORT("CSDSDZ", 5, Severity::warning,
                  fortran::format("No extrapolation found for track", I(3, itrk), ", lad", I(4, ladder), " det",
                                  I(2, idet)));
  int det = idet;
  if (idet == 0) {
    int ndet = 0, e = 0;
    float c[12];
    SILTOX(ladder, ndet, c, e);
    if (e != 0)
      return REPORT("CSDSDZ", 7, Severity::error,
                    fortran::format("Problem in SILTOX for track", I(3, itrk), ", ladder", I(4, ladder)));
    det = std::min(int(fortran::nint(xt[2])), ndet);
  }
  const float local[3] = {idet == 0 ? xloc[0] : xt[19], 0.0f, idet == 0 ? xt[21] : xloc[0]};
  float g[3];
  SILTOO(local, ibar, ladder, det, g);
  float var = 0;
  if (idet == 0) {
    ds = wrap(std::atan2(g[1], g[0]) - std::atan2(xt[4], xt[3])) * r;
    var = xt[11];
  } else {
    ds = g[2] - xt[5];
    var = xt[14];
  }
  // A record without a variance gives no significance.
  dsig = var > 0 ? std::fabs(ds) / std::sqrt(var) : 999.0f;
  ierr = 0;
  if (CRO.I(cro::kDebug) > 2 || CSDBUG.I(10) > 1) {
    std::string s =
        fortran::format(" CSDSDZ: ", I(4, itrk), I(4, ladder), I(3, idet), I(3, det), F(9, 4, xloc[0]), "  ");
    for (float v : local) s += fortran::field(F(9, 4, v));
    s += "  ";
    for (float v : g) s += fortran::field(F(9, 4, v));
    s += fortran::format("  ", F(8, 4, ds), F(8, 4, dsig), "  ", F(9, 4, xt[3]), F(9, 4, xt[4]));
    print_line(s);
  }
}

}  // namespace

void CSDSDZ(int itrk, int ladder, int idet, const float* xloc, float& ds, float& dsig, int& ierr) {
  CSSAVE(7);
  dsdz(itrk, ladder, idet, xloc, ds, dsig, ierr);
  CSSAVE(-7);
}
