// Activity in a cone around a track, a cluster, a muon or a jet of the
// W-pair objects, and the photon-like ECAL clusters: the most energetic one
// and the list of hard ones.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Highest block number that the place tables in WWTRKS are asked for; the two lookups below return
// 0 beyond it.
constexpr int kMaxDstBlock = 499;

// A unit vector once set or angles has returned true. On false the members keep their former
// values, so callers must test the result before using the direction.
struct Dir {
  double x = 0, y = 0, z = 0;
  bool set(double px, double py, double pz) {
    const double p = std::sqrt(px * px + py * py + pz * pz);
    // Refuses a zero vector, which has no direction, and also components that are infinite or no
    // number.
    if (!(p > 0) || !std::isfinite(p)) return false;
    x = px / p, y = py / p, z = pz / p;
    return true;
  }
  bool angles(double th, double ph) {
    return set(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
  }
};

// Whether the angle between two directions is below a half-angle: a cosine
// clearly above or below the cone's own (by 1e-9, far beyond the rounding of
// either) decides without the arc cosine, which decides the rest.
struct Cone {
  double half, c;
  bool quick;
  // The shortcut is limited to half-angles where the cosine can stand in for the angle. Near 0 and
  // pi it is so flat that 1e-9 is no longer a narrow margin, and outside 0 to pi it misleads: a
  // half-angle of 4 must accept every direction, yet cos(4) is about -0.65 and would turn some
  // away.
  explicit Cone(double h) : half(h), c(std::cos(h)), quick(h > 1e-3 && h < 3.14) {}
  bool inside(const Dir& a, const Dir& b) const {
    // Rounding can carry the product of two unit vectors just past 1, where acos gives no number.
    const double d = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0);
    if (quick) {
      if (d > c + 1e-9) return true;
      if (d < c - 1e-9) return false;
    }
    return std::acos(d) < half;
  }
};

std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  while (!u.empty() && u.back() == ' ') u.pop_back();
  return u;
}

// List places start at 1, so the 0 for an unknown block matches no entry and nothing is left out
// as the reference itself.
int ct_place(int dst) { return dst >= 1 && dst <= kMaxDstBlock ? WWTRKS.I(wwt::kCtOf + dst) : 0; }
int ec_place(int dst) { return dst >= 1 && dst <= kMaxDstBlock ? WWTRKS.I(wwt::kEcOf + dst) : 0; }

}  // namespace

// Tests the bits of weight 128 and 256. Both give 2, the 256 bit alone 3, neither 1; the 128 bit
// alone gives 0 where |cos theta| is below 0.7 and 1 elsewhere. photon_like uses the class as an
// index, so it must stay within 0 to 3.
int wwobj::photon_class(int sour, float theta) {
  const bool b7 = (sour & 128) != 0, b8 = (sour & 256) != 0;
  if (b7 && b8) return 2;
  if (b8) return 3;
  if (b7) return std::fabs(std::cos(theta)) < 0.7f ? 0 : 1;
  return 1;
}

void WWISO(const std::string& chtype, int index, float cone, float& esum, int& ntrk, int& nclu, int32_t* itrk,
           int32_t* iclu, int& ierr) {
  // Failure is assumed from the start and cleared on the last line only, so every early return
  // reports an error with zero sums and counts.
  ierr = 1;
  esum = 0;
  ntrk = nclu = 0;
  const std::string kind = upper(chtype);
  enum { kCtrk, kEcal, kMuon, kJet } k;
  if (kind == "CTRK") k = kCtrk;
  else if (kind == "ECAL") k = kEcal;
  else if (kind == "MUON") k = kMuon;
  else if (kind == "AJET") k = kJet;
  else {
    REPORT("WWISO", 3, Severity::error, "Unknown track/cluster type");
    return;
  }
  auto missing = [&](const char* block) {
    REPORT("WWISO", 4, Severity::error,
           fortran::format("No ", fortran::A(std::string(block)), " block", fortran::I(5, index)));
  };
  Dir ref;
  int self = 0, skip_ecal = 0;  // the reference's own list place, the ECAL block to leave out
  qg::Blk b;
  switch (k) {
    case kCtrk:
      if (!b.fetch(qg::kCTRK, index)) return missing("CTRK");
      if (!ref.set(b.R(QGCRPA.JCPX), b.R(QGCRPA.JCPY), b.R(QGCRPA.JCPZ))) return missing("CTRK");
      // A track reference leaves itself out by list place and its linked ECAL cluster by block
      // number; a link of 0 leaves out none.
      self = ct_place(index), skip_ecal = b.I(QGCIPA.JCIECA);
      break;
    case kEcal:
      if (!b.fetch(qg::kECAL, index)) return missing("ECAL");
      if (!(b.R(QGERPA.JEE) > 0)) {
        REPORT("WWISO", 1, Severity::error, "Cluster with zero energy");
        return;
      }
      if (!ref.angles(b.R(QGERPA.JETHET), b.R(QGERPA.JEPHI))) return missing("ECAL");
      self = ec_place(index);
      break;
    case kMuon: {
      if (!b.fetch(qg::kMUON, index)) return missing("MUON");
      const double x = b.R(QGMRPA.JMX), y = b.R(QGMRPA.JMY), z = b.R(QGMRPA.JMZ);
      // The muon direction is that of its position seen from the origin, not of a momentum.
      const double r = std::sqrt(x * x + y * y + z * z);
      if (!(r > 0) || !ref.angles(std::acos(std::clamp(z / r, -1.0, 1.0)), std::atan2(y, x))) return missing("MUON");
      skip_ecal = b.I(QGMIPA.JMIECA);
      break;
    }
    case kJet: {
      const int nj = WWJETZ.I(4);
      if (index < 1 || index > nj) {
        REPORT("WWISO", 2, Severity::error,
               fortran::format("Input jet number, ", fortran::I(3, index), ", > # jets in /WWJETS/, ", fortran::I(2, nj)));
        return;
      }
      const int w = 5 * index;
      // Jet n has its momentum in words 5n to 5n + 2, so the first one starts right behind the jet
      // count in word 4. Nothing is excluded for a jet: its own tracks and clusters count when
      // they lie in the cone.
      if (!ref.set(WWJETZ.R(w), WWJETZ.R(w + 1), WWJETZ.R(w + 2))) {
        REPORT("WWISO", 5, Severity::error, fortran::format("Jet", fortran::I(3, index), " has no momentum"));
        return;
      }
      break;
    }
  }
  const Cone in_cone(cone);
  const int nct = std::clamp(WWTRKS.I(wwt::kNct), 0, wwt::kMaxCt);
  // The cone test first: the block reads below only decide for what lies
  // inside it.
  for (int n = 1; n <= nct; ++n) {
    if (k == kCtrk && n == self) continue;
    // Clusters and muons are compared with the kCtFace direction of the track, four words per
    // track, while tracks and jets use its momentum direction, five words per track.
    const float* v = (k == kEcal || k == kMuon) ? WWTRKS.rat(wwt::kCtFace + 4 * n) : WWTRKS.rat(wwt::kCtP + 5 * n);
    Dir d;
    if (!d.set(v[0], v[1], v[2]) || !in_cone.inside(ref, d)) continue;
    if (k == kEcal || k == kMuon) {
      qg::Blk t;
      // A track whose block links it to the reference cluster or muon is not counted as activity
      // around it. If the block cannot be read, the track is counted.
      if (t.fetch(qg::kCTRK, WWTRKS.I(wwt::kCtDst + n)) &&
          (k == kEcal ? t.I(QGCIPA.JCIECA) : t.I(QGCIPA.JCIMUO)) == index)
        continue;
    }
    // The sum takes the momentum even where the cone test used the other direction.
    const float* q = WWTRKS.rat(wwt::kCtP + 5 * n);
    esum += std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (itrk) itrk[ntrk] = n;  // a caller may want the counts alone
    ++ntrk;
  }
  const int nec = std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc);
  for (int n = 1; n <= nec; ++n) {
    const int dst = WWTRKS.I(wwt::kEcDst + n);
    if ((k == kEcal && n == self) || ((k == kCtrk || k == kMuon) && skip_ecal > 0 && dst == skip_ecal)) continue;
    const float* v = WWTRKS.rat(wwt::kEcP + 5 * n);
    Dir d;
    if (!d.set(v[0], v[1], v[2]) || !in_cone.inside(ref, d)) continue;
    qg::Blk c;
    // The direction came from the list, but the energy is that of the DST block. A cluster without
    // a block or without positive energy is neither summed nor listed.
    if (!c.fetch(qg::kECAL, dst) || !(c.R(QGERPA.JEE) > 0)) continue;
    esum += c.R(QGERPA.JEE);
    if (iclu) iclu[nclu] = n;
    ++nclu;
  }
  ierr = 0;
}

// The error code is dropped here; a failed call shows only as a sum of 0, the same as an empty
// cone.
void WWISOL(const std::string& chtype, int index, float cone, float& esum) {
  REPORT("WWISOL", 1, Severity::info, "Please consider using calling sequence WWISO(...,IERR)");
  static int32_t itrk[wwt::kMaxCt], iclu[wwt::kMaxEc];
  int ntrk = 0, nclu = 0, ierr = 0;
  WWISO(chtype, index, cone, esum, ntrk, nclu, itrk, iclu, ierr);
}

namespace {

// The photon cuts of an ECAL block: block counts of its class and, with
// iso, the energy around it.
bool photon_like(const qg::Blk& b, int dst, bool iso) {
  const int c = wwobj::photon_class(b.I(QGEIPA.JESOUR), b.R(QGERPA.JETHET));
  // Class c picks one limit from words 1 to 4 and one from words 5 to 8. With the defaults, class
  // 2 allows up to 35 in JENBLO and 5 in JENB90.
  if (b.I(QGEIPA.JENBLO) > WWPHOO.I(c + 1) || b.I(QGEIPA.JENB90) > WWPHOO.I(c + 5)) return false;
  if (!iso) return true;
  static int32_t itrk[wwt::kMaxCt], iclu[wwt::kMaxEc];
  float esum = 0;
  int nt = 0, nc = 0, ierr = 0;
  // Word 10 is the cone half-angle and word 9 the largest energy allowed in it, 0.2 and 1.0 by
  // default. If the isolation cannot be computed, the cluster is refused.
  WWISO("ECAL", dst, WWPHOO.R(10), esum, nt, nc, itrk, iclu, ierr);
  return ierr == 0 && esum <= WWPHOO.R(9);
}

}  // namespace

// Considers flagged clusters with JENCTR below 1. ibest returns the DST block number, not the
// place in the list, and stays 0 when nothing passes.
void WWNEUT(int iso, float& emax, int& ibest) {
  emax = 0;
  ibest = 0;
  const int nec = std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc);
  for (int n = 1; n <= nec; ++n) {
    if (WWTRKS.I(wwt::kEcFlag + n) == 0) continue;
    const int dst = WWTRKS.I(wwt::kEcDst + n);
    qg::Blk b;
    if (!b.fetch(qg::kECAL, dst) || b.I(QGEIPA.JENCTR) >= 1) continue;
    const float e = b.R(QGERPA.JEE);
    // The cheap energy comparison goes first, so the cone sum is run only for a cluster that could
    // become the best. Of two equal energies the later one wins.
    if (!(e >= emax) || !photon_like(b, dst, iso == 1)) continue;
    emax = e;
    ibest = dst;
  }
}

// The units digit of iopt asks for isolation when it is 1, and a non-zero tens digit turns on the
// electron veto: 11 does both, 10 the veto alone.
void WWPHOT(int iopt, float& emax, int& ibest) {
  WWPHO.I(1) = 0;
  emax = 0;
  ibest = 0;
  const bool iso = iopt % 10 == 1, veto = (iopt / 10) % 10 != 0;
  bool full = false;
  const int nec = std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc);
  for (int n = 1; n <= nec; ++n) {
    if (WWTRKS.I(wwt::kEcFlag + n) == 0) continue;
    const int dst = WWTRKS.I(wwt::kEcDst + n);
    qg::Blk b;
    if (!b.fetch(qg::kECAL, dst) || !photon_like(b, dst, iso)) continue;
    const float e = b.R(QGERPA.JEE);
    const int ihca = b.I(QGEIPA.JEIHCA);
    // The HCAL energy behind the cluster is tested only below the |cos theta| limit of word 12, by
    // default 0.955. Above 4.0, the default of word 11, the cluster is dropped; a missing HCAL
    // block does not count against it.
    if (ihca != 0 && std::fabs(std::cos(b.R(QGERPA.JETHET))) < WWPHOO.R(12)) {
      qg::Blk h;
      if (h.fetch(qg::kHCAL, ihca) && h.R(QGHRPA.JHE) > WWPHOO.R(11)) continue;
    }
    if (veto) {
      bool electron = false;
      // Only flagged tracks linked to this very cluster are given to WWELID, and the loop ends at
      // the first one identified.
      for (int t = 1; t <= std::clamp(WWTRKS.I(wwt::kNct), 0, wwt::kMaxCt) && !electron; ++t) {
        if (WWTRKS.I(wwt::kCtFlag + t) == 0) continue;
        const int ct = WWTRKS.I(wwt::kCtDst + t);
        qg::Blk c;
        if (!c.fetch(qg::kCTRK, ct) || c.I(QGCIPA.JCIECA) != dst) continue;
        int iel = 0;
        WWELID(ct, iel);
        electron = iel != 0;
      }
      if (electron) continue;
    }
    if (e > 10.0f) {
      const int m = WWPHO.I(1);
      if (m < kWwPhoMax) {
        WWPHO.I(1) = m + 1;
        // Word 1 is the count and the first candidate goes to word 2. The list holds places n in
        // the ECAL list, whereas ibest is a block number.
        WWPHO.I(m + 2) = n;
      } else if (!full) {
        full = true;
        REPORT("WWPHOT", 1, Severity::warning, "More than 20 hard photon candidates, the others are not listed");
      }
    }
    // The 10.0 threshold and the length of the list do not apply here, so ibest may name a cluster
    // that is not listed.
    if (e >= emax) {
      emax = e;
      ibest = dst;
    }
  }
}
