// A silicon geometry for tests: two barrels of r-phi ladders with their
// z sides (codes + 100), booked under link 20 of DAC the way the geometry
// builder lays it out, and the SI and CS event banks the lookups read.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

// The silicon package's version in /CRVER/ as its initialisation leaves it,
// for jobs that do not initialise the processors.
inline void si_version() {
  const int g = crver_group("SI");
  if (g > 0 && CRVER.I(4 * (g - 1) + 1) < 1) CRVER.I(4 * (g - 1) + 1) = 215;
}

// The silicon calibration database of a job as its data asks for: real
// data is run with one attached (its directory named, SICALR then falls
// back on the constants that came with the data or the defaults when it
// holds none), simulation without. The silicon improvement ends a job
// that has it the other way round.
inline void si_database_for(int experiment) { RCHTOP[20] = experiment < 1000 ? "SIDB" : "    "; }

struct SiGeometry {
  // Barrel radii, ladders per barrel, detectors per ladder, detector half
  // width and half length, z of the first detector's centre and the step.
  double radius[2] = {6.0, 10.0};
  int ladders[2] = {4, 6};
  int detectors = 3;
  double half_width = 1.0, half_length = 3.0, z0 = -6.0, step = 6.0;
  // First ladder code of each barrel (barrel 2 continues the numbering).
  int first_code(int b) const { return b == 1 ? 1 : ladders[0] + 1; }
  double azimuth(int b, int j) const { return (j + (b == 1 ? 0.5 : 0.0)) * 2 * fortran::pi<double> / ladders[b - 1]; }

  static int bank(int sup, int j, const char* id, int nl, int nd, int div) {
    int32_t l = 0, s = sup;
    MZBOOK(div, l, s, -j, id, nl, nl, nd, 2, 0);
    return l;
  }

  // Books SICT > SIGE > SIBA > SILA > SIDE in the run-constants division.
  // Banks may move at every booking: each is found again from DAC.
  void book() const {
    const int div = ixcons();
    // A test that reset the I/O job before this one leaves no constants tree.
    if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
    if (zebra::bank::ns(RCLINK.I(lk::kDAC)) < 20) RCLINK.I(lk::kDAC) = bank(RCLINK.I(lk::kRCO), 3, "DAC ", 21, 1, div);
    bank(RCLINK.I(lk::kDAC), 20, "SICT", 1, 1, div);
    int l = bank(sict(), 1, "SIGE", 2, 5, div);
    IQ(l + 1) = 2, IQ(l + 2) = 2 * (ladders[0] + ladders[1]), IQ(l + 3) = 0;
    for (int b = 2; b >= 1; --b) {
      l = bank(sige(), 1, "SIBA", 1, 16, div);
      IQ(l + 1) = b, IQ(l + 2) = ladders[b - 1];
      Q(l + 14) = float(radius[b - 1]), Q(l + 16) = float(z0 + step * detectors);
      // Banks booked at the head: the last booked comes first, so book in
      // decreasing code and the chain runs in increasing code.
      for (int side = 1; side >= 0; --side)
        for (int j = ladders[b - 1] - 1; j >= 0; --j) ladder(b, j, side == 1, div);
    }
  }

  int code(int b, int j, bool zside) const { return first_code(b) + j + (zside ? 100 : 0); }

  // Every geometry booked under link 20 of DAC dropped, the whole chain:
  // the next test finds none.
  static void drop() {
    const int dac = RCLINK.I(lk::kDAC);
    if (!zebra::bank::live(dac) || zebra::bank::ns(dac) < 20) return;
    int32_t l = zebra::bank::down(dac, 20);
    if (zebra::bank::live(l)) MZDROP(ixstor(), l, "L");
  }

 private:
  static int sict() { return zebra::bank::down(RCLINK.I(lk::kDAC), 20); }
  static int sige() { return zebra::bank::down(sict(), 1); }
  static int siba() { return zebra::bank::down(sige(), 1); }
  static int sila() { return zebra::bank::down(siba(), 1); }

  void ladder(int b, int j, bool zside, int div) const {
    const double phi = azimuth(b, j), psi = phi * 180 / fortran::pi<double> + (b == 1 ? 180 : 0);
    const double r = radius[b - 1];
    const int l = bank(siba(), 1, "SILA", 1, 40, div);
    IQ(l + 1) = code(b, j, zside), IQ(l + 2) = b, IQ(l + 3) = detectors;
    Q(l + 5) = float(r * std::cos(phi)), Q(l + 6) = float(r * std::sin(phi)), Q(l + 7) = 0;
    const float ang[6] = {90, float(psi - 90), 90, float(psi), 0, 0};
    for (int k = 0; k < 6; ++k) Q(l + 8 + k) = ang[k];
    Q(l + 14) = float(half_width), Q(l + 17) = float(half_width), Q(l + 19) = float(half_length);
    // Active area (X1, Z1, X2, Z2) of each side.
    const int w = zside ? 32 : 24;
    Q(l + w) = float(-half_width), Q(l + w + 1) = float(-half_length);
    Q(l + w + 2) = float(half_width), Q(l + w + 3) = float(half_length);
    for (int k = detectors; k >= 1; --k) {
      const int d = bank(sila(), 1, "SIDE", 0, 35, div);
      IQ(d + 1) = k, IQ(d + 2) = code(b, j, zside), IQ(d + 3) = b;
      Q(d + 5) = float(r * std::cos(phi)), Q(d + 6) = float(r * std::sin(phi));
      Q(d + 7) = float(z0 + (k - 1) * step);
      for (int a = 0; a < 6; ++a) Q(d + 8 + a) = ang[a];
      if (zside) Q(d + 9) += 180, Q(d + 11) += 180;
    }
  }
};

// The event side: CD with its SI hit chain and the CS tree of track fits,
// extrapolation records and association results. Banks are found again from
// /RCLINK/ after every booking.
struct SiEvent {
  static int bank(int sup, int j, const char* id, int nl, int nd) {
    return SiGeometry::bank(sup, j, id, nl, nd, ixevent());
  }
  static int cd() { return RCLINK.I(lk::kCD); }
  static int si() { return RCLINK.I(lk::kSI); }
  static int cs() { return RCLINK.I(lk::kCS); }

  // CD below REV with SI at its link 8 (and CS at 9 when nt >= 0).
  void book(int nt = -1) {
    RCLINK.I(lk::kCD) = bank(RCLINK.I(lk::kREV), 4, "CD  ", 9, 1);
    RCLINK.I(lk::kSI) = bank(cd(), 8, "SI  ", 4, 1);
    if (nt >= 0) tracks(nt);
  }
  void tracks(int nt) {
    const int l = RCLINK.I(lk::kCS) = bank(cd(), 9, "CS  ", 16, 5);
    IQ(l + 1) = nt, IQ(l + 2) = nt;
  }
  // A silicon hit: its code, ladder code, detector, z, phi and z extent.
  void hit(int code, int lcode, int det, float z, float phi, float ext) {
    const int h = bank(si(), 1, "SIHI", 0, 15);
    IQ(h + 1) = code, IQ(h + 2) = lcode, IQ(h + 3) = det;
    Q(h + 6) = z, Q(h + 12) = phi, Q(h + 14) = ext;
  }
  // The CSCT of track t, booked with its first fit on first use.
  static int track(int t) {
    for (int l = LQ(cs() - 3); zebra::bank::live(l); l = LQ(l))
      if (IQ(l + 1) == t) return l;
    IQ(bank(cs(), 3, "CSCT", 4, 25) + 1) = t;
    bank(LQ(cs() - 3), 1, "CSCF", 20, 98);
    return LQ(cs() - 3);
  }
  // An extrapolation record of track t: code, ladder, detector, point,
  // variances in r-phi and z, the two ordering keys.
  void extrapolation(int t, int code, int ladder, int det, float x, float y, float z, float var_rphi = 1e-4f,
                     float var_z = 1e-2f, float key18 = 0, float key19 = 0) {
    track(t);
    const int x1 = bank(LQ(track(t) - 1), 7, "CSXT", 0, 27);
    IQ(x1 + 1) = code, IQ(x1 + 2) = ladder, IQ(x1 + 3) = det;
    Q(x1 + 4) = x, Q(x1 + 5) = y, Q(x1 + 6) = z, Q(x1 + 7) = std::hypot(x, y), Q(x1 + 8) = std::atan2(y, x);
    Q(x1 + 12) = var_rphi, Q(x1 + 15) = var_z, Q(x1 + 18) = key18, Q(x1 + 19) = key19;
  }
  // Association results of algorithm isi: words (row * nt + track), rows
  // (barrel - 1) + nbar * (view - 1).
  void association(int isi, const std::vector<int32_t>& words) {
    if (!zebra::bank::live(LQ(cs() - 8))) bank(cs(), 8, "CSHH", 5, 0);
    const int ha = bank(LQ(cs() - 8), isi, "CSHA", 0, int(words.size()));
    for (int k = 0; k < int(words.size()); ++k) IQ(ha + 1 + k) = words[k];
  }
};

}  // namespace xtavo_test
