// Set B: per association algorithm, the silicon hits rather than the
// tracks: how many there are per barrel and view, how many were given to a
// track, to two or more or to none; azimuth, z and ladder by association
// status; ladder occupancy against the hits associated, truly associated,
// missed, wrong and right by the simulation truth; the azimuth and z/r
// differences of barrel-1 and barrel-2 hit pairs.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/detail/residuals.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::fill;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;
using zebra::bank::rword;

// Sizes the per-ladder counters and bounds the ladder number in fill_algorithm, which keeps the
// array index l - 1 within range.
constexpr int kLadders = 25;

// Ids add up from view, barrel and quantity, and fill_algorithm rebuilds them from its own bases.
// For instance v = 1, b = 2, k = 1 is 132, the associated z hits of barrel 2.
void book(int) {
  const char* const view[2] = {"x", "z"};
  const char* const what[4] = {"hits", "assd", "unassd", "assd to 2 trks"};
  for (int v = 0; v < 2; ++v)
    for (int b = 1; b <= 2; ++b)
      for (int k = 0; k < 4; ++k)
        book1(100 + 20 * v + 10 * (b - 1) + k + 1,
              std::string("N SI(") + view[v] + ") " + what[k] + ", brl " + std::to_string(b), 100, 0, 100);
  // Entry 0 is unused because the title for all hits is composed separately. The other three
  // follow the association status 0, 1, 2 shifted by one.
  const char* const status[4] = {"", "unassociated hits", "assd single hit", "assd hit pair"};
  for (int v = 0; v < 2; ++v)
    for (int b = 1; b <= 2; ++b)
      for (int k = 0; k < 4; ++k) {
        const std::string q = std::string(v == 0 ? "phi" : "z") + std::to_string(b) + ", ";
        const std::string t = k == 0 ? q + "all SI barrel " + std::to_string(b) + " hits" : q + status[k];
        if (v == 0) book1(300 + 10 * (b - 1) + k + 1, t, 360, 0, 360);
        else book1(320 + 10 * (b - 1) + k + 1, t, 100, -20, 20);
      }
  const char* const ladder[5] = {"all", "unass", "ass sngl", "ass pair", "ass"};
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < 5; ++k)
      book1(351 + 10 * v + k, std::string("ladder no, ") + ladder[k] + " SI(" + view[v] + ") hits", 54, 1, 55);
  for (int v = 0; v < 2; ++v)
    for (int b = 0; b < 2; ++b)
      csmon::book2(371 + 2 * v + b,
                   std::string("(all,assd) SI(") + view[v] + ") hits, " + (b == 0 ? "inner" : "outer") + " barrel ladders",
                   25, 0, 25, 25, 0, 25);
  // The occupancy rows: the full word "barrel" in the first two, "brl" after.
  const char* const occ[6] = {"hits", "assd", "tru assd", "missed", "error", "assd OK"};
  // With k = 3, v = 1, b = 2 the id is 534, the missed z hits of barrel 2. The order of occ must
  // match the array w in fill_algorithm.
  for (int k = 0; k < 6; ++k)
    for (int v = 0; v < 2; ++v)
      for (int b = 1; b <= 2; ++b)
        book1(501 + 10 * k + 2 * v + (b - 1),
              std::string("N SI(") + view[v] + ") " + occ[k] + " v lad occ, " + (k < 2 ? "barrel " : "brl ") +
                  std::to_string(b),
              25, 0, 25);
  book1(601, "phi1-phi2, all SI hit pairs", 100, -25, 25);
  book1(602, "phi1-phi2, all assd hit pairs", 100, -25, 25);
  book1(603, "phi1-phi2, all unass hit pairs", 100, -25, 25);
  book1(611, "z1/r1-z2/r2, all SI hit pairs", 100, -0.1f, 0.1f);
  book1(612, "z1/r1-z2/r2, all assd hit prs", 100, -0.1f, 0.1f);
  book1(613, "z1/r1-z2/r2, all unass hit prs", 100, -0.1f, 0.1f);
  book1(614, "phi1-phi2, all assd z hit prs", 100, -50, 50);
}

// One hit as the pair step needs it.
struct Hit {
  // Barrel is 1 or 2, lcode keeps the 100 that marks a z ladder, and track is 0 for an
  // unassociated hit.
  int barrel, lcode, track;
  float phi, z;
};

// The counters of one view: per barrel all, associated, shared; per ladder
// all, associated, true, missed, wrong, right.
struct Counts {
  int all[2] = {}, ass[2] = {}, mult[2] = {};
  std::array<int, kLadders> lall{}, lass{}, ltrue{}, lmiss{}, lwrong{}, lok{};
};

// One pass over the hits classifies them, fills the per-hit histograms and collects counters and a
// hit list. The counters are entered after it, and the list is then searched for pairs between the
// barrels.
void fill_algorithm(int isi, float r1, float r2) {
  const int si = RCLINK.I(lk::kSI);
  if (!live(si)) return;
  Counts c[2];  // r-phi, z
  std::vector<Hit> hits;
  for (int h = link(si, 1); live(h); h = LQ(h)) {
    int code = iword(h, 1), lcode = iword(h, 2);
    const int wafer = iword(h, 3);
    // Ladder codes from 100 up are z: 118 becomes view 1, ladder 18.
    const int z = lcode >= 100 ? 1 : 0;
    const int l = lcode - 100 * z;
    int b = 0;
    SILTOB(lcode, b);
    // A hit of no barrel or no per-ladder counter is not counted.
    if (b < 1 || b > 2 || l < 1 || l > kLadders) continue;
    int t = 0, nt = 0, unused = 0;
    CSGASS(isi, b, t, code, 0, 2, nt);
    // Association status: 0 for none, 1 if the track has no hit of this view in the other barrel,
    // 2 if it has one. It serves as an offset into the histogram ids below.
    int s = 0;
    if (t > 0) {
      int other = 0, e = 0;
      // 3 - b is the opposite barrel, 2 for 1 and 1 for 2.
      CSGASS(isi, 3 - b, t, other, 1, 1, e);
      s = other > 0 ? 2 : 1;
    }
    // Both start at -1, a state that counts as neither right, missed nor wrong.
    int tt = -1, f = -1;
    CSTTRU(code, unused, unused, tt, f);
    // With f = 0, track 4 against truth 4 is right, track 4 against truth 7 is wrong, and no track
    // against truth 7 is missed. An associated hit may be neither right nor wrong, for example
    // when tt is negative and f is not 1, so the two need not add up to the associated hits.
    const bool ok = t > 0 && t == tt && f == 0;
    const bool missed = t == 0 && tt > 0 && f == 0;
    const bool wrong = t > 0 && (f == 1 || (tt >= 0 && t != tt));
    Counts& n = c[z];
    // The z strips of all wafers read out together: wafer 2 stands for the hit.
    const bool counted = z == 0 || wafer == 2;
    if (counted) ++n.all[b - 1], ++n.lall[size_t(l - 1)];
    if (s > 0) ++n.ass[b - 1], ++n.lass[size_t(l - 1)];
    if (nt > 1) ++n.mult[b - 1];
    if (tt > 0 && (z == 0 || f == 0)) ++n.ltrue[size_t(l - 1)];
    if (missed) ++n.lmiss[size_t(l - 1)];
    if (wrong) ++n.lwrong[size_t(l - 1)];
    if (ok) ++n.lok[size_t(l - 1)];
    const float phi = rword(h, 12);
    if (z == 0) {
      float d = phi * GCONST.RADDEG;
      // Shifts the azimuth onto the 0 to 360 axis: -30 becomes 330.
      if (d < 0) d += 360;
      if (d > 360) d -= 360;
      const int base = b == 1 ? 300 : 310;
      // Status 0, 1, 2 selects 302, 303, 304 in barrel 1, and ten higher in barrel 2.
      fill(base + 1, d), fill(base + 2 + s, d);
      fill(351, float(lcode)), fill(352 + s, float(lcode));
      // 355 sums the single and paired hits that 353 and 354 show apart.
      if (s > 0) fill(355, float(lcode));
    } else {
      const int base = b == 1 ? 320 : 330;
      fill(base + 1, rword(h, 6)), fill(base + 2 + s, rword(h, 6));
      if (wafer == 2) fill(361, float(l));
      fill(362 + s, float(l));
      if (s > 0) fill(365, float(l));
    }
    // Both views share one list; the pair step separates them again by lcode.
    hits.push_back({b, lcode, t, phi, rword(h, 6)});
  }
  for (int z = 0; z < 2; ++z)
    for (int b = 0; b < 2; ++b) {
      const int base = 101 + 20 * z + 10 * b;
      fill(base, float(c[z].all[b])), fill(base + 1, float(c[z].ass[b]));
      fill(base + 2, float(c[z].all[b] - c[z].ass[b])), fill(base + 3, float(c[z].mult[b]));
    }
  for (int l = 1; l <= kLadders; ++l)
    for (int z = 0; z < 2; ++z) {
      const Counts& n = c[z];
      const size_t j = size_t(l - 1);
      // Ladders with no counted hit have no occupancy to plot against.
      if (n.lall[j] <= 0) continue;
      int b = 0;
      SILTOB(l, b);
      if (b < 1 || b > 2) continue;
      const float x = float(n.lall[j]);
      // b runs from 1 here and from 0 in book, hence 370 instead of 371.
      fill(370 + 2 * z + b, x, float(n.lass[j]));
      const int* w[6] = {&n.lall[j], &n.lass[j], &n.ltrue[j], &n.lmiss[j], &n.lwrong[j], &n.lok[j]};
      // Each count is entered as a weight at the ladder's occupancy. A barrel-1 r-phi ladder with
      // 5 hits, 3 of them associated, adds 5 to 501 and 3 to 511 at x = 5, so the ratio of two
      // rows is a fraction per hit.
      for (int k = 0; k < 6; ++k) fill(500 + 10 * k + 2 * z + b, x, 0, float(*w[k]));
    }
  for (const Hit& h1 : hits) {
    if (h1.barrel != 1) continue;
    for (const Hit& h2 : hits) {
      // Equal hundreds mean the same view, 0 for r-phi and 1 for z.
      if (h2.barrel != 2 || h1.lcode / 100 != h2.lcode / 100) continue;
      float d = (h1.phi - h2.phi) * GCONST.RADDEG;
      // Brings the difference across the cut at 180 degrees back into range: 175 against -175
      // gives 350 and then -10.
      if (d < -180) d += 360;
      if (d > 180) d -= 360;
      // A pair with only one associated hit, or with hits on different tracks, is neither and
      // enters just the histogram of all pairs.
      const bool same = h1.track > 0 && h1.track == h2.track, none = h1.track <= 0 && h2.track <= 0;
      if (h1.lcode < 100) {
        fill(601, d);
        if (same) fill(602, d);
        if (none) fill(603, d);
        continue;
      }
      // A straight line from the origin has the same z/r at both radii, so pairs from such a track
      // lie near 0.
      const float dz = h1.z / r1 - h2.z / r2;
      // The z/r difference is taken only for pairs within 30 degrees, while 614 receives the
      // azimuth difference of same-track pairs without this cut.
      if (std::abs(d) < 30) {
        fill(611, dz);
        if (same) fill(612, dz);
        if (none) fill(613, dz);
      }
      if (same) fill(614, d);
    }
  }
}

}  // namespace

// Uses the same start as the other sets, but loops over the algorithms itself because
// fill_algorithm walks hits and not tracks.
void CSHISB() {
  const int calls = csmon::count_call(csmon::kB);
  float r1 = 0, r2 = 0;
  if (!csmon::barrel_radii(r1, r2)) return;
  if (calls == 1) {
    csmon::make_directory(csmon::kB);
    csmon::book_per_algorithm(csmon::kB, book);
    csmon::finish_directory();
  }
  if (!csmon::enter(csmon::kB)) return;
  const int hh = link(RCLINK.I(lk::kCS), 8);
  if (!live(RCLINK.I(lk::kCS)) || !live(hh)) return;
  // Algorithms without a live bank are passed over, and enter_algorithm has to accept the number
  // before anything is filled.
  for (int isi = 1; isi <= nl(hh); ++isi)
    if (live(link(hh, isi)) && csmon::enter_algorithm(csmon::kB, isi)) fill_algorithm(isi, r1, r2);
}
