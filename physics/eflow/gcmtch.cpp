// Track-cluster matching and grouping: which clusters each track and each
// ECAL cluster match (by the DST links or by the package's own geometric
// test), and the groups of tracks and clusters with their summed
// four-vectors and the calorimeter energy the tracks should leave.
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"

using fortran::I;
namespace gc = gccom;
namespace fn = gcefn1;
namespace mc = gcmcom;

namespace {

// The item of DST block b of class c, 0 when it was not accepted.
int item_of(int c, int b) { return b >= 1 && b <= fn::kMax ? GCEFN1.I(fn::index(c, b)) : 0; }

// Goes from the item number back to its DST block, since the user's flags are kept by block. A
// block number outside 1 to 500 counts as not selected.
bool selected(int c, int item) {
  const int b = GCEFN1.I(fn::item_block(c, item));
  return b >= 1 && b <= 500 && GCECOM.I(gcecom::flag(c, b)) != 0;
}

// Only method 2 passes, because the geometric test is what the three routines below carry out; the
// DST links of method 1 are followed in tables() instead.
bool method_ok(int method, const char* routine) {
  if (method < 2) {
    REPORT(routine, 1, Severity::error, "You should not call this routine with METHOD<2");
    return false;
  }
  if (method > 2) {
    REPORT(routine, 2, Severity::error, fortran::format("Nothing foreseen so far for matching method", I(5, method)));
    return false;
  }
  return true;
}

// Edges in theta (t1, t2) and phi (p1, p2), in radians. A p1 above p2 stands for a box across phi
// = 0, which GCINSI unfolds.
struct Box {
  float t1, t2, p1, p2;
};

// A box stretched by a around its centre (a = 1: unchanged).
Box stretched(Box b, float a) {
  if (a == 1.0f) return b;
  // With a = 2, the edges 1 and 3 become 0 and 4: the centre stays at 2 and the width doubles.
  // Only the first two fields of the returned Box are used, as a pair.
  auto edge = [a](float lo, float hi) { return Box{((1 + a) * lo + (1 - a) * hi) / 2, ((1 + a) * hi + (1 - a) * lo) / 2, 0, 0}; };
  const Box t = edge(b.t1, b.t2), p = edge(b.p1, b.p2);
  return {t.t1, t.t2, p.t1, p.t2};
}

// The first letter of the type picks the word offsets: E for the ECAL layout, otherwise the HCAL
// one. n is the DST block number, not the item number.
Box cluster_box(const char* type, int n) {
  qg::Blk b;
  b.fetch(type, n);
  if (type[0] == 'E') return {b.R(QGERPA.JETHE1), b.R(QGERPA.JETHE2), b.R(QGERPA.JEPHI1), b.R(QGERPA.JEPHI2)};
  return {b.R(QGHRPA.JHTHE1), b.R(QGHRPA.JHTHE2), b.R(QGHRPA.JHPHI1), b.R(QGHRPA.JHPHI2)};
}

// The boxes are taken by value because GCINSI may shift the lower phi edges it is given; the
// caller's boxes, which tables() uses again and again, stay unchanged.
bool overlap(Box a, Box b) { return GCINSI(a.t1, a.t2, a.p1, a.p2, b.t1, b.t2, b.p1, b.p2); }

// Four-vector of energy e along (theta, phi) added to the 4 words from w.
void add_cluster(int w, float e, float th, float ph) {
  // The cluster is treated as massless, so momentum equals energy: 10 GeV at theta = pi/2 and phi
  // = 0 adds (10, 0, 0, 10).
  auto& m = GCMCOM;
  m.R(w) += e * std::sin(th) * std::cos(ph);
  m.R(w + 1) += e * std::sin(th) * std::sin(ph);
  m.R(w + 2) += e * std::cos(th);
  m.R(w + 3) += e;
}

void add_scaled(int w, const float* v, float s) {
  for (int k = 0; k < 4; ++k) GCMCOM.R(w + k) += v[k] * s;
}

// A track's windows at the ECAL and the HCAL, stretched by GCEXCE and GCEXCH.
struct Windows {
  Box ec, hc;
};
Windows windows(int ict) {
  qg::Blk b;
  b.fetch(qg::kCTRK, ict);
  const auto& cr = QGCRPA;
  const float we = GCCOM.R(gc::kExce), wh = GCCOM.R(gc::kExch);
  // The half-width is scaled, not the position: theta 1.0 with error 0.02 and a factor of 1.5
  // gives 0.97 to 1.03.
  auto window = [](float th, float dth, float ph, float dph) { return Box{th - dth, th + dth, ph - dph, ph + dph}; };
  return {window(b.R(cr.JCTHEC), we * b.R(cr.JCDTHE), b.R(cr.JCPHEC), we * b.R(cr.JCDPHE)),
          window(b.R(cr.JCTHHC), wh * b.R(cr.JCDTHH), b.R(cr.JCPHHC), wh * b.R(cr.JCDPHH))};
}

// The cluster boxes of the EC and HC items (from 1), as read and stretched.
struct Boxes {
  std::vector<Box> ec, hc, ec_stretched, hc_stretched;
};

// Fills the three link tables with item numbers, 0 meaning no match. A track or ECAL item keeps at
// most one link per table. Method 1 translates the DST links, method 2 compares boxes.
void tables(int method) {
  auto& m = GCMCOM;
  const auto& f = GCEFN1;
  // One loop clears the three tables, so they must lie one after the other in the block, from
  // ct_ec to ec_hc.
  for (int k = mc::ct_ec(1); k <= mc::ec_hc(500); ++k) m.I(k) = 0;
  const int nct = f.I(fn::items(1)), nec = f.I(fn::items(2)), nhc = f.I(fn::items(3));
  Boxes boxes;
  if (method == 2) {
    boxes.ec.resize(size_t(nec) + 1), boxes.ec_stretched.resize(size_t(nec) + 1);
    boxes.hc.resize(size_t(nhc) + 1), boxes.hc_stretched.resize(size_t(nhc) + 1);
    for (int j = 1; j <= nec; ++j) {
      boxes.ec[j] = cluster_box("ECAL", f.I(fn::item_block(2, j)));
      boxes.ec_stretched[j] = stretched(boxes.ec[j], GCCOM.R(gc::kEang));
    }
    for (int k = 1; k <= nhc; ++k) {
      boxes.hc[k] = cluster_box("HCAL", f.I(fn::item_block(3, k)));
      boxes.hc_stretched[k] = stretched(boxes.hc[k], GCCOM.R(gc::kHang));
    }
  }
  qg::Blk b;
  for (int i = 1; i <= nct; ++i) {
    const int t = f.I(fn::item_block(1, i));
    if (method == 1) {
      b.fetch(qg::kCTRK, t);
      // The DST link is a block number; item_of turns it into an item number, or 0 when the linked
      // cluster failed the cuts.
      m.I(mc::ct_ec(i)) = item_of(2, b.I(QGCIPA.JCIECA));
      m.I(mc::ct_hc(i)) = item_of(3, b.I(QGCIPA.JCIHCA));
    } else {
      // The tests of GCMACE and GCMACH, with the cluster boxes read once.
      const Windows w = windows(t);
      // The loop ends at the first overlap, so the cluster with the lowest item number wins even
      // if a later one overlaps more.
      for (int j = 1; j <= nec && m.I(mc::ct_ec(i)) == 0; ++j)
        if (overlap(w.ec, boxes.ec_stretched[j])) m.I(mc::ct_ec(i)) = j;
      for (int k = 1; k <= nhc && m.I(mc::ct_hc(i)) == 0; ++k)
        if (overlap(w.hc, boxes.hc_stretched[k])) m.I(mc::ct_hc(i)) = k;
    }
  }
  for (int j = 1; j <= nec; ++j) {
    const int e = f.I(fn::item_block(2, j));
    if (method == 1) {
      b.fetch(qg::kECAL, e);
      m.I(mc::ec_hc(j)) = item_of(3, b.I(QGEIPA.JEIHCA));
    } else {
      // The boxes are compared as read here; the stretched ones are for the track tests only.
      for (int k = 1; k <= nhc && m.I(mc::ec_hc(j)) == 0; ++k)  // as GCMAEH
        if (overlap(boxes.ec[j], boxes.hc[k])) m.I(mc::ec_hc(j)) = k;
    }
  }
  // GCMTCH compares this word with its method and builds the tables again only when they differ.
  GCCOM.I(gc::kTableMethod) = method;
  if (GCCOM.I(gc::kDebug) >= 3) {
    auto table = [](const char* from, const char* to, int n, int (*word)(int)) {
      print_line(fortran::format(" Matching table:", from, " -> ", to), 1);
      fortran::Line l;
      for (int i = 1; i <= n; ++i) {
        l << "  " << I(2, i) << "->" << I(2, GCMCOM.I(word(i)));
        if (i % 10 == 0 || i == n) print_line(l.take());
      }
    };
    table("CT", "EC", nct, mc::ct_ec);
    table("CT", "HC", nct, mc::ct_hc);
    table("EC", "HC", nec, mc::ec_hc);
  }
}

void member(const char* what, int n, const char* kind, int g) {
  if (GCCOM.I(gc::kDebug) >= 3)
    print_line(fortran::format(" ", what, I(4, n), " belongs to ", kind, " matching group #", I(3, g)));
}

}  // namespace

bool GCINSI(float t1, float t2, float& p1, float p2, float c1, float c2, float& d1, float d2) {
  constexpr float kTwoPi = 6.2831855f;
  if (p1 > p2) p1 -= kTwoPi;
  if (d1 > d2) d1 -= kTwoPi;
  return t2 >= c1 && c2 >= t1 && p2 >= d1 && d2 >= p1;
}

// Takes DST block numbers and fetches both blocks on every call, which is why tables() repeats the
// test with boxes read once.
bool GCMACE(int ict, int iec, int method) {
  if (!method_ok(method, "GCMACE")) return false;
  return overlap(windows(ict).ec, stretched(cluster_box("ECAL", iec), GCCOM.R(gc::kEang)));
}

bool GCMACH(int ict, int ihc, int method) {
  if (!method_ok(method, "GCMACH")) return false;
  return overlap(windows(ict).hc, stretched(cluster_box("HCAL", ihc), GCCOM.R(gc::kHang)));
}

bool GCMAEH(int iec, int ihc, int method) {
  if (!method_ok(method, "GCMAEH")) return false;
  return overlap(cluster_box("ECAL", iec), cluster_box("HCAL", ihc));
}

// Builds two groupings side by side in GCMCOM: the hc words with the HCAL and the ec words without
// it. With u set, only items selected by the user take part; h makes broken links to the HCAL
// count as inconsistent too. HCAL clusters go first, then ECAL clusters, then tracks, since a
// track may need the group its cluster was given.
void GCMTCH(int u, int h) {
  auto& c = GCCOM;
  auto& f = GCEFN1;
  auto& m = GCMCOM;
  if (c.I(gc::kDebug) >= 1) print_line(" --> Enter GCMTCH");
  if (c.I(gc::kBuilt) == 0) {
    REPORT("GCMTCH", 1, Severity::info, "Need to reprocess quality cuts");
    GCDEFI();
  }
  // A failed build leaves no items to group (more than the group tables hold).
  if (f.I(fn::kStatus) != 0) return;
  const int method = c.I(gc::kMethod);
  if (method != c.I(gc::kTableMethod) && (method == 1 || method == 2)) tables(method);
  // Set again only at the end of a call without user selection, so an early exit or a selected
  // grouping does not pass for the plain one.
  c.I(gc::kGroupPlain) = 0;
  f.I(fn::kInconsistent) = 0;
  const int nct = f.I(fn::items(1)), nec = f.I(fn::items(2)), nhc = f.I(fn::items(3));
  for (int k = 1; k <= 1502; ++k) m.I(k) = 0;
  for (int k = mc::hc_ct(1, 1); k <= mc::ec_nec(500); ++k) m.I(k) = 0;
  // Groups 1 to nhc (or nec) belong to the clusters with those item numbers, and extra groups are
  // numbered after them: with three ECAL items, the first track without one opens ECAL group 4. An
  // unselected cluster leaves its number in place with an empty group.
  int necg = nec, nhcg = nhc;
  bool bad = false;
  qg::Blk b;
  for (int k = 1; k <= nhc; ++k) {
    if (u && !selected(3, k)) continue;
    b.fetch(qg::kHCAL, f.I(fn::item_block(3, k)));
    add_cluster(mc::hc_hc(k, 1), f.R(fn::hc_energy(k)), b.R(QGHRPA.JHTHET), b.R(QGHRPA.JHPHI));
    ++m.I(mc::hc_nhc(k));
  }
  for (int j = 1; j <= nec; ++j) {
    int k = m.I(mc::ec_hc(j));
    if (u) {
      if (!selected(2, j)) {
        if (h && k >= 1 && selected(3, k)) bad = true;
        continue;
      }
      // The link is cut for this call only, in the local k; the table keeps it for later calls.
      if (k >= 1 && !selected(3, k)) {
        k = 0;
        if (h) bad = true;
      }
    }
    int g = k;
    // With this flag on, an ECAL cluster that no participating track points at is taken out of its
    // HCAL group and gets one of its own.
    if (k >= 1 && c.I(gc::kEiso) > 0) {
      bool pointed = false;
      for (int i = 1; i <= nct && !pointed; ++i) pointed = m.I(mc::ct_ec(i)) == j && (!u || selected(1, i));
      if (!pointed) g = 0;
    }
    if (g == 0) g = ++nhcg;
    // Kept for the tracks: one with an ECAL match but no HCAL match joins the group its cluster
    // went to.
    m.I(mc::hc_group_of_ec(j)) = g;
    b.fetch(qg::kECAL, f.I(fn::item_block(2, j)));
    const float e = f.R(fn::ec_energy(j)), th = b.R(QGERPA.JETHET), ph = b.R(QGERPA.JEPHI);
    add_cluster(mc::hc_ec(g, 1), e, th, ph);
    add_cluster(mc::ec_ec(j, 1), e, th, ph);
    ++m.I(mc::hc_nec(g));
    ++m.I(mc::ec_nec(j));
    member("Ec", j, "Hcal", g);
  }
  const auto& cr = QGCRPA;
  for (int i = 1; i <= nct; ++i) {
    int e = m.I(mc::ct_ec(i)), hh = m.I(mc::ct_hc(i));
    if (u) {
      if (!selected(1, i)) {
        if ((e >= 1 && selected(2, e)) || (h && hh >= 1 && selected(3, hh))) bad = true;
        continue;
      }
      if (e >= 1 && !selected(2, e)) e = 0, bad = true;
      if (hh >= 1 && !selected(3, hh)) {
        hh = 0;
        if (h) bad = true;
      }
    }
    int gh, ge;
    // A track with no match opens a new group in both groupings. With only an ECAL match it
    // follows that cluster; with an HCAL match it joins that HCAL item, even if its ECAL cluster
    // sits in another HCAL group.
    if (hh == 0 && e == 0) gh = ++nhcg, ge = ++necg;
    else if (hh == 0) gh = m.I(mc::hc_group_of_ec(e)), ge = e;
    else gh = hh, ge = e >= 1 ? e : ++necg;
    m.I(mc::hc_group(i)) = gh;
    m.I(mc::ec_group(i)) = ge;
    member("Ct", i, "Hcal", gh);
    member("Ct", i, "Ecal", ge);
    b.fetch(qg::kCTRK, f.I(fn::item_block(1, i)));
    const float p = b.R(cr.JCP);
    const int type = f.I(fn::id_type(i));
    float v[4] = {b.R(cr.JCPX), b.R(cr.JCPY), b.R(cr.JCPZ), 0};
    // Type 2 is taken as massless; the others add the square of 0.106 (type 1) or 0.14 GeV to p
    // squared. At p = 1 the last case gives about 1.0098.
    v[3] = type == 2 ? p : std::sqrt(p * p + (type == 1 ? 0.011236f : 0.0196f));
    // With the flag on, a type 2 track enters the sums only if the flag is 2 and its cluster
    // energy lies within 20 percent of p. It is then scaled to the cluster: p = 10 and 11 GeV give
    // r = 1.1 and an expected deposit of 11. A track left out here keeps its group numbers but is
    // not counted, so a group opened for it can stay empty.
    if (type == 2 && c.I(gc::kNoel) > 0) {
      if (c.I(gc::kNoel) != 2 || e < 1) continue;
      qg::Blk ec;
      ec.fetch(qg::kECAL, f.I(fn::item_block(2, e)));
      // Zero momentum gives r = 0, which fails the next test, so the track is left out.
      const float r = p != 0 ? ec.R(QGERPA.JEE) / p : 0.0f;
      if (!(std::fabs(r - 1) < 0.2f)) continue;
      for (float& x : v) x *= r;
      f.R(fn::expected_eh(i)) = v[3];
      f.R(fn::expected_e(i)) = v[3];
    }
    add_scaled(mc::hc_ct(gh, 1), v, 1);
    add_scaled(mc::ec_ct(ge, 1), v, 1);
    // The scale is expected deposit over track energy, so the added vector keeps the track's
    // direction and its fourth word equals the deposit. The test avoids a division by zero for a
    // massless track with p = 0.
    if (v[3] != 0) {
      add_scaled(mc::hc_exp(gh, 1), v, f.R(fn::expected_eh(i)) / v[3]);
      add_scaled(mc::ec_exp(ge, 1), v, f.R(fn::expected_e(i)) / v[3]);
    }
    ++m.I(mc::hc_nct(gh));
    ++m.I(mc::ec_nct(ge));
  }
  // The counts include empty groups, so loops over groups must allow for zero sums.
  m.I(mc::kEcGroups) = necg;
  m.I(mc::kHcGroups) = nhcg;
  if (!u) {
    c.I(gc::kGroupPlain) = 1;
  } else if (bad) {
    f.I(fn::kInconsistent) = 1;
    REPORT("GCMTCH", 5, Severity::warning, "Inconsistency User SELection / GCE Matching");
    REPORT("GCMTCH", 6, Severity::info, "I hope you know what you are doing");
  }
  if (c.I(gc::kDebug) >= 1) {
    using fortran::F;
    print_line(fortran::format(" Matching without Hcal:", I(4, necg), " blocks"), 2, 1);
    for (int g = 1; g <= necg && c.I(gc::kDebug) >= 2; ++g)
      print_line(fortran::format(" Group", I(4, g), "  Ec", F(8, 2, m.R(mc::ec_ec(g, 4))), "  Ct",
                                 F(8, 2, m.R(mc::ec_ct(g, 4))), "  Expected", F(8, 2, m.R(mc::ec_exp(g, 4)))));
    print_line(fortran::format(" Matching with Hcal:", I(4, nhcg), " blocks"), 2, 1);
    for (int g = 1; g <= nhcg && c.I(gc::kDebug) >= 2; ++g)
      print_line(fortran::format(" Group", I(4, g), "  Hc", F(8, 2, m.R(mc::hc_hc(g, 4))), "  Ec",
                                 F(8, 2, m.R(mc::hc_ec(g, 4))), "  Ct", F(8, 2, m.R(mc::hc_ct(g, 4))), "  Expected",
                                 F(8, 2, m.R(mc::hc_exp(g, 4)))));
  }
}
