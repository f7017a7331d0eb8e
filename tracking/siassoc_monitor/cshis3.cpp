// Set 3: the silicon hits and clusters the association works with: counts,
// positions, local coordinates against the transforms, errors, hit
// separations on a ladder, cluster contents, the cluster size of z hits
// given to tracks, adjacent clusters; on simulated events the cheat hits
// and those whose other side is missing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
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
using zebra::bank::nl;
using zebra::bank::rword;

void h1(int id, const char* t, int nx, float lo, float hi) { book1(id, t, nx, lo, hi); }

// The fill functions work out histogram numbers from barrel, view and z bin, so the numbers,
// offsets and loop strides here must change together with the arithmetic there. Booking runs once,
// from the first call of CSHIS3.
void book() {
  h1(101, "Number of xy hits, barrel 1", 100, 0, 100);
  h1(102, "Number of xy hits, barrel 2", 100, 0, 100);
  h1(104, "Number of z hits, barrel 1", 100, 0, 100);
  h1(105, "Number of z hits, barrel 2", 100, 0, 100);
  book2(106, "Number of (xy,z) hits, barrel 1", 50, 0, 50, 50, 0, 50, 36);
  book2(107, "Number of (xy,z) hits, barrel 2", 50, 0, 50, 50, 0, 50, 36);
  h1(111, "Radius, xy hits", 50, 5, 10);
  h1(121, "Radius, z hits", 50, 5, 10);
  book2(112, "(x,y), xy hits", 100, -10, 10, 100, -10, 10);
  book2(122, "(x,y), z hits", 100, -10, 10, 100, -10, 10);
  book2(113, "(x,y), xy hits", 100, -1.5f, 1.5f, 100, 5, 8);
  h1(114, "z, xy hits", 100, -20, 20);
  h1(116, "x(local), xy hits", 100, -2.5f, 2.5f);
  h1(117, "x(local), xy hits, low edge", 100, -1.7f, -1.2f);
  h1(118, "x(local), xy hits, high edge", 100, 1.2f, 1.7f);
  h1(119, "xloc diff, SI(x) hits", 100, -0.005f, 0.005f);
  h1(129, "zloc diff, SI(z) hits", 100, -0.005f, 0.005f);
  h1(123, "z, z hits, detector 1", 100, -20, 20);
  h1(124, "z, z hits, detector 2", 100, -20, 20);
  h1(125, "z, z hits, detector 3", 100, -20, 20);
  h1(126, "z(local), z hits", 100, -5, 5);
  h1(127, "z(local), z hits, low edge", 100, -3.2f, -2.2f);
  h1(128, "z(local), z hits, high edge", 100, 2.2f, 3.2f);
  h1(131, "y(local), xy hits", 100, -0.005f, 0.005f);
  h1(132, "y(local), z hits", 100, -0.005f, 0.005f);
  h1(135, "y(local), xy hits", 100, -0.005f, 0.005f);
  h1(136, "y(local), z hits", 100, -0.005f, 0.005f);
  h1(133, "y(local) to z plane, xy hits", 100, -0.05f, 0.05f);
  h1(134, "y(local) to xy plane, z hits", 100, -0.05f, 0.05f);
  book2(141, "(phi,ladder number), xy hits", 36, -180, 180, 60, 0, 60);
  h1(142, "phi, xy hits, brl 1", 360, -180, 180);
  h1(143, "phi, xy hits, brl 2", 360, -180, 180);
  h1(144, "phi, xy hits, brl 1", 100, 85, 95);
  h1(145, "phi, xy hits, brl 2", 100, 85, 95);
  h1(146, "phi, xy hits, brl 1", 100, -95, -85);
  h1(147, "phi, xy hits, brl 2", 100, -95, -85);
  // Four windows 0.4 cm wide, each booked for both barrels: k / 2 picks the window and k % 2 the
  // barrel. k = 3 books 154, barrel 2, from -3.2 to -2.8, which hits() reaches as 150 + 2 * 1 + 2.
  static const float zwin[4] = {-9.2f, -3.2f, 2.8f, 8.8f};
  for (int k = 0; k < 8; ++k)
    h1(151 + k, k % 2 ? "z, z hits, brl 2" : "z, z hits, brl 1", 100, zwin[k / 2], zwin[k / 2] + 0.4f);
  h1(161, "Radius, xy hits, brl 1", 100, 5.9f, 6.4f);
  h1(162, "Radius, xy hits, brl 2", 100, 7.4f, 7.9f);
  h1(163, "Radius, z hits, brl 1", 100, 5.9f, 6.4f);
  h1(164, "Radius, z hits, brl 2", 100, 7.4f, 7.9f);
  h1(171, "xy hit error", 100, 0, 100);
  h1(172, "z hit error", 100, 0, 100);
  book2(173, "(cos_theta, z hit error)", 50, -1, 1, 50, 0, 100);
  book2(191, "(z,ladder number), z hits", 50, -20, 20, 60, 100, 160);
  // The z view repeats the r-phi numbers 30 higher, so 201 to 216 become 231 to 246; separations()
  // adds the same offset.
  for (const char* v : {"xy", "z"}) {
    const int o = v[0] == 'x' ? 0 : 30;
    const std::string n = std::string("No of ") + v + " hits in ladder, SI", big = std::string("Biggest no ") + v +
                                                                                   " hits in ladder, SI";
    h1(201 + o, (n + "1").c_str(), 50, 0, 50);
    h1(202 + o, (n + "2").c_str(), 50, 0, 50);
    h1(204 + o, (big + "1").c_str(), 50, 0, 50);
    h1(205 + o, (big + "2").c_str(), 50, 0, 50);
    const std::string s = std::string("Hit sepn, d") + (o ? "z" : "s") + ", SI";
    const float wide = o ? 10 : 5, narrow = o ? 0.25f : 0.1f;
    h1(211 + o, (s + "1").c_str(), 100, -wide, wide);
    h1(212 + o, (s + "2").c_str(), 100, -wide, wide);
    h1(213 + o, (s + "1").c_str(), 100, 0, narrow);
    h1(214 + o, (s + "2").c_str(), 100, 0, narrow);
    h1(215 + o, (s + "1, excl edges").c_str(), 100, 0, narrow);
    h1(216 + o, (s + "2, excl edges").c_str(), 100, 0, narrow);
  }
  // Here the two views lie 10 apart: clusters() uses 311 to 318 for ladder codes up to 99 and 321
  // to 328 for higher ones.
  for (const char* v : {"x", "z"}) {
    const int o = v[0] == 'x' ? 0 : 10;
    const std::string si = std::string("SI(") + v + ")";
    h1(311 + o, ("Pulse height, " + si + " clusters").c_str(), 100, 0, 10);
    h1(312 + o, ("Width, " + si + " clusters").c_str(), 100, 0, 2);
    h1(313 + o, ("Noise, " + si + " clusters").c_str(), 50, 0, 0.2f);
    h1(314 + o, ("Ph/noise, " + si + " clusters").c_str(), 100, 0, 100);
    h1(315 + o, ("No of channels, " + si + " clusters").c_str(), 10, 0, 10);
    h1(316 + o, ("Channel ph, " + si + " clusters").c_str(), 100, -1, 4);
    h1(317 + o, ("Channel num, " + si + ", low edge").c_str(), 100, 0, 100);
    h1(318 + o, ("Channel num, " + si + ", high edge").c_str(), 100, 550, 650);
  }
  static const char* const zbins[8] = {"0-2cm", "2-4cm", "4-6cm", "6-8cm", "8-10cm", "10-12cm", "12-14cm", ">14cm"};
  for (int k = 0; k < 8; ++k)
    h1(341 + k, (std::string("nchan, assd SI(z) clus, z") + (k < 7 ? "=" : "") + zbins[k]).c_str(), 10, 0, 10);
  book2(391, "(nchan1,nchan2), contiguous SI(x) clusters", 6, 0, 6, 6, 0, 6);
  book2(392, "(nchan1,nchan2), contiguous SI(z) clusters", 6, 0, 6, 6, 0, 6);
  for (const char* v : {"x", "z"}) {
    const int o = v[0] == 'x' ? 0 : 10;
    const std::string si = std::string("SI(") + v + ")";
    h1(401 + o, ("Radius, " + si + " cheat hits").c_str(), 50, 5, 10);
    book2(402 + o, "(x,y), " + si + " cheat hits", 100, -10, 10, 100, -10, 10, 30);
    h1(403 + o, ("z, " + si + " cheat hits, brl 1").c_str(), 100, -20, 20);
    h1(404 + o, ("z, " + si + " cheat hits, brl 2").c_str(), 100, -20, 20);
    h1(405 + o, ("No of channels, " + si + " cheat").c_str(), 10, 0, 10);
    h1(406 + o, ("Pulse height, " + si + " cheat").c_str(), 100, 0, 5);
  }
  static const char* const lc[3] = {"x", "y", "z"};
  static const float lr[3] = {2.5f, 0.01f, 5};
  // s is the side of the silicon and k the coordinate: s = 1, k = 2 gives 446, the local z of the
  // z hits, within 5 cm either way.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 3; ++k)
      h1(441 + 3 * s + k, (std::string(lc[k]) + "(local), SI(" + (s ? "z" : "x") + ") cheat hits").c_str(), 100,
         -lr[k], lr[k]);
  h1(451, "xloc, SI(x) cheat, low edge", 100, -1.7f, -1.2f);
  h1(452, "xloc, SI(x) cheat, high edge", 100, 1.2f, 1.7f);
  h1(461, "zloc, SI(z) cheat, low edge", 100, -3.2f, -2.2f);
  h1(462, "zloc, SI(z) cheat, high edge", 100, 2.2f, 3.2f);
  h1(471, "xloc diff, SI(x) cheat", 100, -0.005f, 0.005f);
  h1(472, "zloc diff, SI(z) cheat", 100, -0.005f, 0.005f);
  h1(473, "y(local) SIOTOL, SI(x) cheat", 100, -0.1f, 0.1f);
  h1(474, "y(local) SIOTOL, SI(z) cheat", 100, -0.1f, 0.1f);
  book2(481, "(xloc,pulseheight), SI(x) cheat", 50, -1.7f, -1.2f, 50, 0, 5);
  book2(482, "(zloc,pulseheight), SI(z) cheat", 50, -3.2f, -2.2f, 50, 0, 5);
  for (int k = 0; k < 4; ++k)
    book2(491 + k,
          std::string("(phi,z), ") + (k < 2 ? "x cheat hit but no z cheat hit" : "z cheat hit but no x cheat hit") +
              ", SI" + std::to_string(k % 2 + 1),
          90, -180, 180, 50, -10, 10);
  h1(501, "ds, tru-rec, SI hits (um)", 100, -50, 50);
  h1(502, "dz, tru-rec, SI hits (um)", 100, -100, 100);
  h1(503, "theta, SI(z) hits", 90, 0, 180);
  h1(504, "cos_theta, SI(z) hits", 100, -1, 1);
  book2(505, "(theta, dz true-reconstructed)", 60, 0, 180, 50, -100, 100);
  book2(506, "(cos_theta, dz true-reconstructed)", 50, -1, 1, 50, -100, 100);
  book2(507, "(theta, nominal z resolution)", 60, 0, 180, 50, 0, 100);
  book2(508, "(cos_theta, nominal z resolution)", 50, -1, 1, 50, 0, 100);
  static const char* const zt[8] = {"z=0-2cm", "z=2-4cm", "z=4-6cm", "z=6-8cm", "z=8-10cm", "z=10-12cm", "z=12-14cm", "z>14cm"};
  // The five bins below 10 cm span 100 microns either side of zero, the three beyond it 500.
  for (int k = 0; k < 8; ++k) h1(511 + k, (std::string("dz, tru-rec, ") + zt[k]).c_str(), 100, k < 5 ? -100 : -500, k < 5 ? 100 : 500);
  for (int k = 0; k < 8; ++k) h1(521 + k, (std::string("dz(tru-rec)/error, ") + zt[k]).c_str(), 100, -20, 20);
  static const char* const nc[4] = {"1", "2", "3", ">3"};
  for (int k = 0; k < 4; ++k)
    h1(531 + k, (std::string("ds, tru-rec, SI hits, nchan") + (k < 3 ? "=" : "") + nc[k]).c_str(), 100, -50, 50);
  for (int s = 0; s < 2; ++s) {
    const std::string same = s ? "same NTMULT" : "same track";
    // The energy plots sit two above the angle plots. For barrel 2 that is 602 and 604 for pairs
    // of one track, and 612 and 614 when the NTMULT values agree too.
    for (int b = 1; b <= 2; ++b) {
      const std::string tail = ", two hits, " + same + ", barrel " + std::to_string(b);
      book2(600 + 10 * s + b, "(phi1,phi2)" + tail, 90, -180, 180, 90, -180, 180);
    }
    for (int b = 1; b <= 2; ++b) {
      const std::string tail = ", two hits, " + same + ", barrel " + std::to_string(b);
      book2(602 + 10 * s + b, "(E1,E2)" + tail, 100, 0, 50, 100, 0, 50);
    }
  }
  HIDOPT(391, "TABL");
  HIDOPT(392, "TABL");
}

// b starts at 0, which is no barrel. Test the result for 1 or 2 before using it as an array index
// or adding it to a histogram number, since another value would land in a different plot.
int barrel(int lad) {
  int b = 0;
  SILTOB(lad, b);
  return b;
}

// Two passes over the same list: the first counts, giving one entry per event, and the second
// fills one set of plots per hit.
void hits(int si) {
  // Slot 0 stays unused so that the barrel number can be the index.
  int nxy[3] = {}, nz[3] = {};
  for (int h = link(si, 1); live(h); h = LQ(h)) {
    const int lad = iword(h, 2), b = barrel(lad);
    if (b < 1 || b > 2) continue;
    // z hits count from detector 2 alone, the same choice as in separations().
    if (lad <= 99) ++nxy[b];
    else if (lad > 100 && iword(h, 3) == 2) ++nz[b];
  }
  fill(101, float(nxy[1])), fill(102, float(nxy[2]));
  fill(104, float(nz[1])), fill(105, float(nz[2]));
  fill(106, float(nxy[1]), float(nz[1])), fill(107, float(nxy[2]), float(nz[2]));
  for (int h = link(si, 1); live(h); h = LQ(h)) {
    // A detector word of 0 is treated as detector 2 from here on, both in the transforms and in
    // the plots split by detector. The counts above look at the stored word instead.
    const int lad = iword(h, 2), b = barrel(lad), det = iword(h, 3) == 0 ? 2 : iword(h, 3);
    const int hx = csmon::find(link(si, 4), iword(h, 1));
    // A hit without its local copy has no local coordinates to show, one
    // of a ladder code outside both barrels no barrel to go to.
    if (!hx || b < 1 || b > 2) continue;
    const float g[3] = {rword(h, 4), rword(h, 5), rword(h, 6)};
    const float r = rword(h, 11), phid = rword(h, 12) * GCONST.RADDEG, z = g[2];
    const float cosz = z / std::sqrt(r * r + z * z);
    float xl[3], xp[3];
    SIOTOL(g, b, lad, det, xl);
    // The same point seen from the partner ladder, 100 codes away: 7 against 107. Its local y is
    // then the distance from the plane of the other view, plotted in 133 and 134.
    SIOTOL(g, b, lad <= 99 ? lad + 100 : lad - 100, det, xp);
    const float lx = rword(hx, 4), ly = rword(hx, 5), lz = rword(hx, 6);
    if (lad <= 99) {
      fill(111, r), fill(112, g[0], g[1]), fill(113, g[0], g[1]), fill(114, z);
      // One local x goes to the full range and to the two edge close-ups. 119 checks SIOTOL
      // against the stored local copy, so entries away from zero mean that the two disagree.
      fill(116, lx), fill(117, lx), fill(118, lx), fill(119, xl[0] - lx);
      fill(131, ly), fill(133, xp[1]), fill(135, xl[1]);
      fill(141, phid, float(lad));
      // The angle goes to the full circle and to close-ups around +90 and -90 degrees; for barrel
      // 2 these are 143, 145 and 147.
      fill(141 + b, phid), fill(143 + b, phid), fill(145 + b, phid);
      // Lengths are in cm, so the factor 10000 gives the error in microns.
      fill(160 + b, r), fill(171, 10000 * rword(h, 13));
    } else {
      fill(121, r), fill(122, g[0], g[1]);
      if (det >= 1 && det <= 3) fill(122 + det, z);
      if (det == 2) fill(126, lz), fill(127, lz), fill(128, lz), fill(129, xl[2] - lz);
      fill(132, ly), fill(134, xp[1]), fill(136, xl[1]);
      // z is offered to the four windows of its barrel; they do not overlap, so at most one has it
      // in range.
      for (int k = 0; k < 4; ++k) fill(150 + 2 * k + b, z);
      fill(162 + b, r), fill(172, 10000 * rword(h, 14)), fill(173, cosz, 10000 * rword(h, 14));
      fill(191, z, float(lad));
    }
  }
}

// Neighbouring hits along a ladder: view 0 r-phi (SIHX local x), 1 z (the
// local z of the SIHX of each z hit of detector 2, hits in global z).
void separations(int si, int sige, int view) {
  const int ix = ixstor();
  // The sorts relink the lists themselves, so the new order stays for later code. View 0 sorts and
  // subtracts the same word, which keeps its separations from going negative. View 1 sorts in
  // global z but subtracts local z, so there the sign follows the direction of the local axis.
  if (view == 0) ZSORT(ix, LQ(si - 4), 4);
  else ZSORT(ix, LQ(si - 1), 6);
  const int o = view == 0 ? 0 : 30;
  // Limits in local x and local z for the plots that exclude edges; both hits of a pair have to
  // lie inside.
  const float edge = view == 0 ? 1.5f : 2.8f;
  for (int siba = down(sige, 1); live(siba); siba = LQ(siba)) {
    const int b = iword(siba, 1);
    int most = 0;
    for (int sila = down(siba, 1); live(sila); sila = LQ(sila)) {
      const int code = iword(sila, 1);
      if (view == 0 ? code > 100 : code <= 99) continue;
      // 99 means that no hit has been seen yet, a value far outside the local ranges booked above.
      // It is set again for each ladder, so that no separation is taken between hits of two
      // ladders.
      float prev = 99.0f;
      int count = 0;
      for (int h = link(si, view == 0 ? 4 : 1); live(h); h = LQ(h)) {
        if (iword(h, 2) != code || (view == 1 && iword(h, 3) != 2)) continue;
        float x = 0;
        if (view == 0) x = rword(h, 4);
        else {
          const int hx = csmon::find(link(si, 4), iword(h, 1));
          // A z hit without a local copy is neither counted nor remembered, so the next separation
          // is taken from the hit before it.
          if (!hx) continue;
          x = rword(hx, 6);
        }
        // Local x of -1.00, -0.96 and 1.60 in barrel 1 give separations of 0.04 and 2.56. Both go
        // to 211 and 213, where the second is out of range of 213, and just the first goes to 215
        // because 1.60 is beyond the edge limit.
        if (prev != 99.0f) {
          fill(210 + o + b, x - prev), fill(212 + o + b, x - prev);
          if (std::abs(x) < edge && std::abs(prev) < edge) fill(214 + o + b, x - prev);
        }
        prev = x;
        ++count;
      }
      // Filled also for a ladder with no hits, which enters at 0.
      fill(200 + o + b, float(count));
      most = std::max(most, count);
    }
    // The maximum is taken over the ladders of one barrel and one view, so it can be filled only
    // after the ladder loop.
    fill(203 + o + b, float(most));
  }
}

void clusters(int si) {
  for (int c = link(si, 2); live(c); c = LQ(c)) {
    const int base = iword(c, 2) <= 99 ? 311 : 321;
    const float ph = rword(c, 6), noise = rword(c, 8), n = rword(c, 9);
    fill(base, ph), fill(base + 1, rword(c, 7)), fill(base + 2, noise), fill(base + 3, ph / noise), fill(base + 4, n);
    // The channel pairs the bank holds.
    const int nch = std::min(int(std::lround(n)), (zebra::bank::nd(c) - 9) / 2);
    // Pairs of channel number and pulse height start at word 10. A bank of 15 data words holds (15
    // - 9) / 2 = 3 of them, so a cluster claiming 5 channels stops after 3 instead of reading
    // beyond its bank.
    for (int i = 0; i < nch; ++i) {
      fill(base + 5, rword(c, 11 + 2 * i));
      // The channel number goes to both edge plots, and their ranges sort out which end of the
      // detector it belongs to.
      fill(base + 6, rword(c, 10 + 2 * i)), fill(base + 7, rword(c, 10 + 2 * i));
    }
  }
}

// Word 15 of a hit holds its cluster number as a float, so it is rounded before the search. The
// caller takes a result of 0 as no cluster.
int cluster_of(int si, int h) { return csmon::find(link(si, 2), int(std::lround(rword(h, 15)))); }

void associated_z_clusters(int si) {
  for (int h = link(si, 1); live(h); h = LQ(h)) {
    if (iword(h, 2) <= 100) continue;
    // The hit number goes in and the track number comes back in itrk; a value still at 0 means
    // that the hit is not given to a track. The error message reads the number from the bank
    // again, since ihit was handed to CSGASS as a variable.
    int itrk = 0, ihit = iword(h, 1), ierr = 0;
    CSGASS(0, 0, itrk, ihit, 2, 2, ierr);
    if (ierr < 0) {
      REPORT("CSHIS3", 5, Severity::error,
             fortran::format("CSGASS returns IERR=", fortran::I(3, ierr), " for hit", fortran::I(7, iword(h, 1))));
      continue;
    }
    const int c = cluster_of(si, h);
    if (itrk > 0 && c) {
      // Bins of 2 cm in |z|, counted from 1, with the last one open. z = -5.3 gives int(2.65) + 1
      // = 3, so 343 for 4-6 cm, while z = 17 gives 9 and is held at 8.
      const int k = std::min(int(std::abs(rword(h, 6)) / 2) + 1, 8);
      fill(340 + k, float(std::lround(rword(c, 9))));
    }
  }
}

void adjacent_clusters(int si) {
  const int ix = ixstor();
  // First by channel, then by ladder: the second sort has to leave clusters of one ladder in
  // channel order. Swapped, the sorts would mix the ladders and neighbours in the list would no
  // longer be neighbours on the silicon.
  ZSORT(ix, LQ(si - 2), 10);
  ZSORTI(ix, LQ(si - 2), 2);
  for (int m = link(si, 2); live(m) && live(LQ(m)); m = LQ(m)) {
    const int n = LQ(m);
    if (iword(m, 2) != iword(n, 2)) continue;
    const int n1 = int(std::lround(rword(m, 9)));
    // The last of n1 pairs has its channel number in word 10 + 2 * (n1 - 1), so in word 14 for
    // three channels.
    const int last = int(std::lround(rword(m, 8 + 2 * n1)));
    // A cluster on channels 40 to 42 and the next starting at 43 are contiguous; a start at 44
    // leaves a gap and is not plotted.
    if (int(std::lround(rword(n, 10))) - last == 1)
      fill(iword(m, 2) <= 99 ? 391 : 392, float(n1), float(std::lround(rword(n, 9))));
  }
}

// The cheat hits of a simulated event and those without their other side.
void cheat_hits(int simc) {
  for (int c = link(simc, 1); live(c); c = LQ(c)) {
    // The local copy carries in word 14 the number that the cheat hit has in word 15. Both are
    // floats and are compared as stored, without rounding.
    const int cx = zebra::bank::chain_find(link(simc, 2), [&](int l) { return rword(l, 14) == rword(c, 15); });
    if (!cx) break;
    const int lad = iword(c, 2), b = barrel(lad);
    if (b < 1 || b > 2) continue;
    const float g[3] = {rword(c, 4), rword(c, 5), rword(c, 6)};
    const float r = std::hypot(g[0], g[1]);
    const int n = int(std::lround(rword(c, 17)));
    float ph = 0;
    // Pulse heights are in words 19, 21, 23 and so on. The test against the bank length ends the
    // sum early when word 17 claims more channels than the bank holds.
    for (int i = 0; i < n && 19 + 2 * i <= zebra::bank::nd(c); ++i) ph += rword(c, 19 + 2 * i);
    float xl[3];
    // The transform is done again from the global position, so that 471 and 472 show its
    // difference from the stored local coordinates.
    SIOTOL(g, b, lad, iword(c, 3), xl);
    const float l[3] = {rword(cx, 4), rword(cx, 5), rword(cx, 6)};
    if (lad < 100) {
      fill(401, r), fill(402, g[0], g[1]), fill(402 + b, g[2]), fill(405, float(n)), fill(406, ph);
      fill(441, l[0]), fill(442, l[1]), fill(443, l[2]);
      fill(451, l[0]), fill(452, l[0]), fill(471, xl[0] - l[0]), fill(473, xl[1]), fill(481, l[0], ph);
      continue;
    }
    if (lad > 100) fill(411, r), fill(412, g[0], g[1]), fill(412 + b, g[2]), fill(415, float(n)), fill(416, ph);
    fill(444, l[0]), fill(445, l[1]), fill(446, l[2]);
    fill(461, l[2]), fill(462, l[2]), fill(472, xl[2] - l[2]), fill(474, xl[1]), fill(482, l[2], ph);
  }
  // A second pass from the head of the list, for hits that have no partner on the other side.
  for (int c = link(simc, 1); live(c); c = LQ(c)) {
    // Word 11 is the quantity plotted as E1 and E2 in true_pairs(). Written as a negation, the cut
    // also drops a value that is not a number.
    if (!(rword(c, 11) >= 0.1f)) continue;
    const int lad = iword(c, 2);
    // Words 1 and 2 must match together: the same number in word 1 and the ladder 100 codes away.
    // For a hit on ladder 107 the search is for ladder 7, and a bank found means that both sides
    // exist.
    const int32_t key[2] = {iword(c, 1), lad < 100 ? lad + 100 : lad - 100};
    if (LZLONG(ixstor(), link(simc, 1), 2, key, 1)) continue;
    const int b = barrel(lad);
    if (b >= 1 && b <= 2) fill((lad <= 99 ? 490 : 492) + b, std::atan2(rword(c, 5), rword(c, 4)) * GCONST.RADDEG, rword(c, 6));
  }
}

// Gives 0 when no bank carries this number, which both callers check before reading any word.
int cheat_bank(int simc, int icheat) {
  return zebra::bank::chain_find(link(simc, 1), [icheat](int l) { return rword(l, 15) == float(icheat); });
}

// The truth of one silicon hit from CSTTRU.
struct HitTruth {
  // icheat leads to the cheat bank, equal kine makes two hits a pair, and a status of 1 makes both
  // users pass over the hit.
  int code, ladder, barrel, icheat, kine, itrk, status;
};
// Each hit gets an entry, even one outside both barrels, so that entry k belongs to the k-th hit
// of the list. Leaving hits out here would shift the truth of those that follow.
std::vector<HitTruth> hit_truth(int si) {
  std::vector<HitTruth> v;
  for (int h = link(si, 1); live(h); h = LQ(h)) {
    HitTruth t{iword(h, 1), iword(h, 2), 0, 0, 0, 0, 0};
    t.barrel = barrel(t.ladder);
    CSTTRU(t.code, t.icheat, t.kine, t.itrk, t.status);
    v.push_back(t);
  }
  return v;
}

// True minus reconstructed positions of the barrel-1 hits.
void true_minus_reconstructed(int si, int simc, const std::vector<HitTruth>& truth) {
  // k moves in the loop header together with h, so a continue keeps the two in step. The hit list
  // must not be sorted between hit_truth() and this loop.
  size_t k = 0;
  for (int h = link(si, 1); live(h) && k < truth.size(); h = LQ(h), ++k) {
    const HitTruth& t = truth[k];
    if (t.barrel != 1 || t.status == 1) continue;
    const int cl = csmon::find(link(si, 2), int(std::lround(rword(h, 15))));
    // Without a cluster n is 0, and the hit then enters 501 but none of the plots by channel
    // count.
    const int n = cl ? int(std::lround(rword(cl, 9))) : 0;
    const int c = cheat_bank(simc, t.icheat);
    if (!c) {
      REPORT("CSHIS3", 1, Severity::error, fortran::format("No SICH bank found for ICHEA=", fortran::I(9, t.icheat)));
      continue;
    }
    const float xt = rword(c, 4), yt = rword(c, 5), zt = rword(c, 6);
    if (t.ladder <= 99) {
      float da = std::atan2(yt, xt) - std::atan2(rword(h, 5), rword(h, 4));
      // Both angles lie between -pi and pi, so two close points on either side of that cut differ
      // by nearly a full turn. 3.13 against -3.14 gives 6.27, which becomes -0.013.
      if (da > GCONST.PI) da -= GCONST.TWOPI;
      if (da < -GCONST.PI) da += GCONST.TWOPI;
      const float ds = 10000 * rword(h, 11) * da;
      fill(501, ds);
      // Clusters of four or more channels share 534.
      if (n >= 1) fill(530 + std::min(n, 4), ds);
      continue;
    }
    const float dz = zt - rword(h, 6), err = rword(h, 14);
    const float cth = zt / std::sqrt(xt * xt + yt * yt + zt * zt), th = std::acos(cth) * GCONST.RADDEG;
    // The bin follows the true z, whereas associated_z_clusters() uses the reconstructed one.
    const int kz = std::min(int(std::abs(zt) / 2) + 1, 8);
    fill(502, 10000 * dz), fill(503, th), fill(504, cth), fill(505, th, 10000 * dz), fill(506, cth, 10000 * dz);
    // 510 + kz holds the difference in microns, 520 + kz the same difference in units of the hit's
    // own error.
    fill(507, th, 10000 * err), fill(508, cth, 10000 * err), fill(510 + kz, 10000 * dz), fill(520 + kz, dz / err);
  }
}

// Pairs of r-phi hits of one barrel made by one simulated track.
void true_pairs(int simc, const std::vector<HitTruth>& truth) {
  const bool trace = CRO.I(cro::kDebug) > 1 || CSDBUG.I(7) > 0;
  // Starting j at i + 1 takes each pair once and never a hit with itself; which hit comes first
  // follows the order of the hit list.
  for (size_t i = 0; i < truth.size(); ++i)
    for (size_t j = i + 1; j < truth.size(); ++j) {
      const HitTruth &a = truth[i], &b = truth[j];
      // Two hits on the same ladder make no pair.
      if (a.ladder > 99 || b.ladder > 99 || a.ladder == b.ladder || a.barrel != b.barrel) continue;
      if (a.barrel < 1 || a.barrel > 2 || a.status == 1 || b.status == 1 || a.kine != b.kine) continue;
      const int c1 = cheat_bank(simc, a.icheat), c2 = cheat_bank(simc, b.icheat);
      if (!c1 || !c2) continue;
      const float p1 = std::atan2(rword(c1, 5), rword(c1, 4)), p2 = std::atan2(rword(c2, 5), rword(c2, 4));
      const float e1 = rword(c1, 11), e2 = rword(c2, 11);
      const int t1 = int(std::lround(rword(c1, 13))), t2 = int(std::lround(rword(c2, 13)));
      const int bb = a.barrel;
      fill(600 + bb, p1 * GCONST.RADDEG, p2 * GCONST.RADDEG), fill(602 + bb, e1, e2);
      // The stricter sample: the same simulated track and also equal word 13, so its entries are a
      // subset of those in 601 to 604.
      if (t1 == t2) fill(610 + bb, p1 * GCONST.RADDEG, p2 * GCONST.RADDEG), fill(612 + bb, e1, e2);
      using fortran::F;
      using fortran::I;
      using fortran::X;
      if (trace)
        print_line(fortran::format(X(1), "CSHIS3:", I(7, a.code), I(7, b.code), X(2), I(4, a.icheat), I(4, b.icheat), X(2),
                                   I(4, a.kine), I(4, b.kine), X(2), I(7, t1), I(7, t2), X(2), I(4, a.itrk),
                                   I(4, b.itrk), X(2), F(9, 4, p1), F(9, 4, p2)));
    }
}

}  // namespace

void CSHIS3() {
  // The histograms must exist before the first fill, hence the booking ahead of the checks on the
  // event: even a first event without silicon hits books them.
  if (csmon::count_call(csmon::k3) == 1) {
    csmon::make_directory(csmon::k3);
    book();
    csmon::finish_directory();
  }
  csmon::enter(csmon::k3);
  const int si = RCLINK.I(lk::kSI), sige = SILINK.I(silk::kSige);
  // Needs hits and a geometry with exactly two barrels, because the numbering here has room for
  // two. Leaving early also goes back up from the directory entered above, as the normal end does.
  if (!live(si) || !live(link(si, 1)) || !live(sige) || iword(sige, 1) != 2) return HCDIR("\\", " ");
  ZSORT(ixstor(), LQ(sige - 1), 14);
  hits(si);
  separations(si, sige, 0);
  separations(si, sige, 1);
  clusters(si);
  associated_z_clusters(si);
  adjacent_clusters(si);
  // The detector truth below the simulation header.
  const int head = RCLINK.I(lk::kREV);
  const int truth = link(link(link(head, 1), 2), 4);
  // The count of links is checked before link 20 is used, and without the simulation bank the
  // event keeps its plots of reconstructed hits.
  if (live(truth) && nl(truth) > 19 && live(link(truth, 20))) {
    cheat_hits(link(truth, 20));
    // Taken after the last sort of the hit list and shared by both functions below, so CSTTRU is
    // asked once per hit.
    const std::vector<HitTruth> t = hit_truth(si);
    true_minus_reconstructed(si, link(truth, 20), t);
    true_pairs(link(truth, 20), t);
  }
  HCDIR("\\", " ");
}
