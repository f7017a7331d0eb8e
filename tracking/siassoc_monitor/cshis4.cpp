// Set 4: how the selected central tracks reach the silicon: their hit
// content, the extrapolations to the barrel cylinders and detector planes
// with local coordinates, edge distances and errors, the gap significances
// of the single-hit candidates of the gap algorithm, and extrapolations
// into a barrel without a hit where the other barrel has one.
#include <array>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

void book() {
  book2(151, "(CV axial hits,CV stereo hits)", 7, 0, 14, 7, 0, 7, 999);
  book1(152, "Number of CJ hits", 100, 0, 200);
  book2(153, "(CV hits,CZ hits)", 10, 0, 20, 7, 0, 7, 999);
  book2(172, "(NCJ1,NCJ2) for split GEANT tracks", 50, 0, 200, 50, 0, 200);
  book1(181, "radius, true track origin", 100, 0, 10);
  book1(182, "radius, true track origin", 100, 0, 200);
  static const char* const kinds[3] = {"cylinders", "xy detectors", "z detectors"};
  for (int k = 0; k < 3; ++k)
    book2(201 + k, std::string("(x,y) extraps to ") + kinds[k], 100, -10, 10, 100, -10, 10);
  for (int k = 0; k < 3; ++k) book2(204 + k, std::string("(z,r) extraps to ") + kinds[k], 100, -20, 20, 100, 5, 10);
  // k % 2 is the barrel and k / 2 the view, matching 210 + 2 * k + type in extrapolations(): 213
  // is the z view of SI1.
  for (int k = 0; k < 4; ++k)
    book2(211 + k,
          std::string("(phi-zelm,x-local), ") + (k < 2 ? "xy" : "z") + " detec extrap, SI" + std::to_string(k % 2 + 1),
          90, 0, 360, 80, -4, 4);
  book1(221, "y-local (microns)", 100, -100, 100);
  book2(222, "(y-local,dist out of plane)", 40, -100, 100, 40, -100, 100, 36);
  book2(223, "(z-zelm,z-local) for track extrapolations", 100, -20, 20, 50, -10, 10);
  for (int b = 1; b <= 2; ++b)
    book2(230 + b, "(phi,signed ds to detector edge), barrel " + std::to_string(b), 90, 0, 90, 50, -2, 2);
  struct Edge { const char* what; float lo, hi; };
  static const Edge edges[3] = {{"detector", -4, 4}, {"ladder", -10, 5}, {"barrel", -20, 5}};
  for (int e = 0; e < 3; ++e)
    for (int b = 1; b <= 2; ++b)
      book2(240 + 2 * e + b,
            std::string("(z,signed dz to ") + edges[e].what + " edge), barrel " + std::to_string(b), 100, -20, 20, 50,
            edges[e].lo, edges[e].hi);
  book1(301, "error on extrap (microns), SI1", 100, 0, 1000);
  book1(302, "error on extrap (microns), SI2", 100, 0, 1000);
  struct Err { const char* what; int ny; float lo, hi; };
  // The ranges are powers of ten, as log_error() delivers them: 1 to 5 covers 10 to 100000
  // microns.
  static const Err errs[4] = {{"ds (um)", 40, 1, 5},
                              {"dphi (um/cm)", 50, -0.5f, 4.5f},
                              {"dz (um)", 40, 2, 6},
                              {"dtheta (um/cm)", 50, 0, 5}};
  for (int k = 0; k < 4; ++k)
    book2(311 + k, std::string("(log p,log extrap error ") + errs[k].what + "), SI1", 60, -1, 2, errs[k].ny, errs[k].lo,
          errs[k].hi);
  for (int k = 0; k < 4; ++k)
    book2(321 + k, std::string("(costh,log extrap error ") + errs[k].what + "), SI1", 50, 0, 1, errs[k].ny,
          errs[k].lo, errs[k].hi);
  // The fifth entry is a close-up of the first, from 260 to 280 degrees and 2 to 4 cm, which
  // candidates() fills a second time as 505 and 515.
  static const char* const cands[5] = {"barrel 1, xy", "barrel 2, xy", "barrel 1, z", "barrel 2, z", "barrel 1, xy"};
  for (int k = 0; k < 5; ++k)
    book2(501 + k, std::string("(phi,Nsig phi gap), ") + cands[k] + " single cands", 50 + (k < 4 ? 40 : 0),
          k < 4 ? 0.0f : 260.0f, k < 4 ? 360.0f : 280.0f, 40, 0, 10);
  for (int k = 0; k < 5; ++k)
    book2(511 + k, std::string("(z,Nsig z gap), ") + cands[k] + " single cands", 50, k < 4 ? -20.0f : 2.0f,
          k < 4 ? 20.0f : 4.0f, 40, 0, 10);
  for (const char* view : {"xy", "z"}) {
    const int o = view[0] == 'x' ? 800 : 810;
    const std::string v = view;
    const char* const t[8] = {"Phi1 extrap, ", "Phi2 extrap, ", "z1 extrap, ", "z2 extrap, ",
                              "Phi1 extrap, ", "Phi2 extrap, ", "z1 xtp, ",    "z2 xtp, "};
    const std::string tail[8] = {v + " assn=01", v + " assn=10", v + " assn=01", v + " assn=10",
                                 v + "=01, avoid z-gap", v + "=10, avoid z-gap", v + "=01, avoid phi-gap",
                                 v + "=10, avoid phi-gap"};
    for (int k = 0; k < 8; ++k) {
      // Entries 0, 1, 4 and 5 are angles and the others z positions; one_barrel() counts on this
      // order when it adds 1, 3, 5 and 7.
      const bool phi = k == 0 || k == 1 || k == 4 || k == 5;
      book1(o + 1 + k, t[k] + tail[k], phi ? 360 : 100, phi ? 0.0f : -20.0f, phi ? 360.0f : 20.0f);
    }
  }
  HIDOPT(151, "TABL");
  HIDOPT(153, "TABL");
}

// An azimuth in degrees, 0 to 360.
float degrees(float phi) {
  // atan2-like angles come out right after one shift: -30 degrees becomes 330.
  const float d = phi * GCONST.RADDEG;
  return d < 0 ? d + 360 : d;
}
// A variance in cm squared gives the log of the error in microns: 0.0001 is 0.01 cm, or 100
// microns, so 2.
float log_error(float variance) { return std::log10(10000 * std::sqrt(variance)); }

void extrapolations(int f, int nbar) {
  // The small addition keeps the logarithm finite at zero momentum, where it gives -3.
  const float logp = std::log10(rword(f, 39) + 0.001f);
  for (int x = link(f, 7); live(x); x = LQ(x)) {
    const int type = iword(x, 1), lad = iword(x, 2), det = iword(x, 3);
    const float phi = degrees(rword(x, 8)), z = rword(x, 6);
    // A negative type is an extrapolation to a barrel cylinder, with the barrel number as its
    // size; 1 and 2 are detector planes of that barrel.
    if (type < 0) {
      fill(201, rword(x, 4), rword(x, 5)), fill(204, z, rword(x, 7));
      continue;
    }
    if (type == 0 || type > 2) continue;
    // Stays at this value when there is no ladder or detector to measure from, which puts the
    // entry out of range in 222.
    float dist = 99999;
    if (lad * det > 0) {
      // SIDTOX fills the array, and its first nine numbers go to CSPPLA as three vectors
      // describing the plane.
      float c[12];
      int ierr = 0;
      SIDTOX(lad, det, c, ierr);
      const float p[3] = {rword(x, 4), rword(x, 5), z};
      CSPPLA(c, c + 3, c + 6, p, dist);
    }
    // The first set of plots is for r-phi ladders, the second for z ladders.
    const int k = lad < 100 ? 0 : 1;
    fill(202 + k, rword(x, 4), rword(x, 5)), fill(205 + k, z, rword(x, 7));
    fill(210 + 2 * k + type, phi, rword(x, 20));
    fill(221, 10000 * rword(x, 21)), fill(222, 10000 * rword(x, 21), 10000 * dist);
    fill(223, z, rword(x, 22));
    fill(230 + type, phi, rword(x, 18)), fill(240 + type, z, rword(x, 19));
    fill(242 + type, z, rword(x, 26)), fill(244 + type, z, rword(x, 27));
  }
  const int c1 = csmon::find(link(f, 7), -1);
  for (int b = 1; b <= nbar; ++b) {
    const int c = csmon::find(link(f, 7), -b);
    if (!c) continue;
    fill(300 + b, 10000 * std::sqrt(rword(c, 12)));
    if (b != 1) continue;
    // For b = 1 this bank came from the same search as c, which was just found to exist, so c1 can
    // be read here.
    const float px = rword(c1, 9), py = rword(c1, 10), pz = rword(c1, 11);
    const float costh = std::abs(pz) / std::sqrt(px * px + py * py + pz * pz);
    const float e[4] = {log_error(rword(c, 12)), log_error(rword(c, 13)), log_error(rword(c, 15)),
                        log_error(rword(c, 16))};
    for (int k = 0; k < 4; ++k) fill(311 + k, logp, e[k]), fill(321 + k, costh, e[k]);
  }
}

void tracks(int cs, int nbar) {
  // 201 places let track numbers 1 to 200 index directly; 0 means that no piece of that track has
  // been seen.
  std::array<int, 201> first_ncj{};
  // The loop variable is the shared CSLINC link itself, so routines called on the way see the
  // current track. It is set back to 0 after the loop so as not to leave a stale link.
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    const int cv = iword(ct, 4), ncj = iword(ct, 5), k = iword(ct, 7);
    // The word packs two counts: 306 is 6 axial and 3 stereo hits.
    fill(151, float(cv % 100), float(cv / 100)), fill(152, float(ncj));
    fill(153, float(cv % 100 + cv / 100), float(iword(ct, 6)));
    if (k >= 1 && k <= 200) {
      // The list comes sorted with the longest piece first, so each later piece of a simulated
      // track is plotted against its longest one.
      if (first_ncj[size_t(k)] > 0) fill(172, float(first_ncj[size_t(k)]), float(ncj));
      else first_ncj[size_t(k)] = ncj;
    }
    if (k > 0) {
      int itree = 0, code = 0;
      QGFTYP(k, itree, code);
      if (itree > 0) {
        int ival = 0, oki = 0, okr = 0;
        float x0 = 0, y0 = 0;
        QGFWRD("TREE", itree, 0, ival, oki, 7, x0, okr);
        QGFWRD("TREE", itree, 0, ival, oki, 8, y0, okr);
        // One radius in two ranges, up to 10 and up to 200.
        fill(181, std::hypot(x0, y0)), fill(182, std::hypot(x0, y0));
      }
    }
    if (live(link(ct, 1))) extrapolations(link(ct, 1), nbar);
  }
  ct = 0;
}

void candidates(int cs) {
  for (int pm = link(cs, 5); live(pm); pm = LQ(pm)) {
    const int h1 = iword(pm, 2), h2 = iword(pm, 3);
    int b = 0, lad = 0;
    // b follows the empty one of the two hit words, and the ladder comes from the filled one by
    // dropping the last three digits: 107012 gives 107. Candidates with two hits or none are
    // passed over.
    if (h1 == 0 && h2 > 0) b = 1, lad = h2 / 1000;
    else if (h1 > 0 && h2 == 0) b = 2, lad = h1 / 1000;
    else continue;
    const int x = link(pm, 2 + b);
    if (!live(x)) continue;
    const float phi = degrees(rword(x, 8)), z = rword(x, 6), np = rword(pm, 25), nz = rword(pm, 26);
    if (lad < 100) {
      fill(500 + b, phi, np), fill(510 + b, z, nz);
      if (b == 1) fill(505, phi, np), fill(515, z, nz);
    } else if (lad > 100) {
      fill(502 + b, phi, np), fill(512 + b, z, nz);
    }
  }
}

// Extrapolations into the barrel without a hit of a view when the other
// barrel has one.
void one_barrel(int cs, int nbar) {
  for (int ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    if (iword(ct, 10) != 0) continue;
    const int itrk = iword(ct, 1);
    float x1[27], x2[27];
    int s1 = 0, s2 = 0;
    CSGETE(itrk, 1, 0, x1, s1);
    CSGETE(itrk, 2, 0, x2, s2);
    if (s1 != 0 || s2 != 0) continue;
    // degrees() lifts negative angles, and this also takes off one turn beyond 360: 6.5 radians is
    // 372.4 degrees and becomes 12.4.
    auto wrap = [](float phi) {
      const float d = degrees(phi);
      return d > 360 ? d - 360 : d;
    };
    // These arrays count from 0, so index 7 is word 8 and index 5 is word 6 of the extrapolation
    // banks read above.
    const float phi[2] = {wrap(x1[7]), wrap(x2[7])}, z[2] = {x1[5], x2[5]};
    const float* rec[2] = {x1, x2};
    int hit[2][2] = {};
    for (int b = 1; b <= std::min(nbar, 2); ++b)
      for (int v = 1; v <= 2; ++v) {
        // A fresh copy of the track number for each call, since CSGASS takes it as a variable and
        // itrk is needed again.
        int t = itrk, ierr = 0;
        CSGASS(0, b, t, hit[v - 1][b - 1], v, 1, ierr);
      }
    for (int v = 0; v < 2; ++v) {
      const int base = v == 0 ? 800 : 810;
      // b becomes the index of the barrel without a hit, or stays -1 when both or neither have
      // one. An r-phi hit in barrel 2 alone gives b = 0 and fills 801 and 803, the plots marked
      // 01.
      int b = -1;
      if (hit[v][0] == 0 && hit[v][1] > 0) b = 0;
      else if (hit[v][0] > 0 && hit[v][1] == 0) b = 1;
      if (b < 0) continue;
      fill(base + 1 + b, phi[b]), fill(base + 3 + b, z[b]);
      // Index 18 is the signed z distance to the detector edge and index 17 the one in r-phi. The
      // angle is plotted again only well away from the z gap, and z only away from the phi gap, so
      // that one gap does not blur the other.
      if (rec[b][18] < -1.0f) fill(base + 5 + b, phi[b]);
      if (rec[b][17] < -0.2f) fill(base + 7 + b, z[b]);
    }
  }
}

}  // namespace

void CSHIS4() {
  if (csmon::count_call(csmon::k4) == 1) {
    csmon::make_directory(csmon::k4);
    book();
    csmon::finish_directory();
  }
  csmon::enter(csmon::k4);
  int32_t& sige = SILINK.I(silk::kSige);
  // Written into the shared link that CSHIS3 reads as its geometry, not into a local copy.
  sige = down(SILINK.I(silk::kSict), 1);
  if (!live(sige)) return;
  ZSORT(ixstor(), LQ(sige - 1), 14);
  const int nbar = iword(sige, 1);
  const int cs = RCLINK.I(lk::kCS);
  if (zebra::bank::nl(cs) < 5) return;
  // Longest pieces first: the CJ count of a split track's first piece.
  ZSORTI(ixstor(), LQ(cs - 3), 5);
  // ZSORTI sorts upwards, so the list is turned round to have the largest CJ count first, as
  // tracks() needs.
  ZTOPSY(ixstor(), LQ(cs - 3));
  tracks(cs, nbar);
  candidates(cs);
  one_barrel(cs, nbar);
}
