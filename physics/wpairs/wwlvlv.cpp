// The l nu l nu W-pair selection: the event restricted to lepton-pair
// candidates, narrow cone jets and their contents, forward muons and HCAL
// clusters no jet explains, the MIP-plug veto, the one-, two- or three-jet
// cuts, the lepton-pair class and one ntuple row per event; the generated
// tau decays of the row, the print of the selected objects and the
// production and decay angles of a W pair.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "calib/su/su.hpp"
#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "libs/evtype.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwll.hpp"

namespace {

constexpr float kNear = 0.34907f;  // 20 degrees: an object within this of a jet belongs to it
constexpr int kMaxStored = 100;
constexpr int kMaxJets = 10;

// These start at 0 and remember one event only, so they stop a second fill when the same event is
// processed twice in a row.
int g_last_run = 0, g_last_event = 0;  // IIWWRN, IIWWEV: the last row written

// Columns count from 1, matching the row handed to HFN, which starts at WWLLVC.rat(1).
float& col(int c) { return WWLLVC.R(c); }
void term(const std::string& l) { fortran::uwrite_line(6, l); }
// A real as list-directed output writes it (G15.7 style).
std::string g15(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%15.7G", double(v));
  return b;
}
bool simulated() { return CRO.I(cro::kExperiment) >= 1000; }
// The header word is an integer in thousandths. It may be 0, so the ratios to the beam energy in
// this code test it before dividing.
float ebeam() { return float(CRO.I(cro::header(hword::kEbea))) * 0.001f; }

// The generated fermion k (1-4) into its columns.
void fermion(int k, int code, const float* p) {
  // Index 0 is padding. Fermion 1 takes columns 5 to 8, and the others take 93 to 96, 97 to 100
  // and 101 to 104, each as a code and three momentum components.
  static const int kCol[5] = {0, 5, 93, 97, 101};
  col(kCol[k]) = float(code);
  for (int i = 0; i < 3; ++i) col(kCol[k] + 1 + i) = p[i];
}

// The fermions given by WW4FTY come first, packed without gaps. Free places are then filled in
// list order from TREE entries with codes between -22 and 22 that are not already taken.
void truth_columns(const int32_t* ifl, const int32_t* idx) {
  int entry[4] = {0, 0, 0, 0}, code[4] = {0, 0, 0, 0};
  bool from_tree[4] = {true, true, true, true};
  int found = 0;
  for (int k = 0; k < 4; ++k) {
    if (idx[k] <= 0) continue;
    entry[found] = idx[k];
    code[found] = ifl[k];
    // Quarks are listed by their parton (JETS) entry, leptons by TREE.
    from_tree[found] = std::abs(ifl[k]) > 10;
    ++found;
  }
  const int ntree = qg::count("TREE");
  for (int i = 1; i <= ntree && found < 4; ++i) {
    qg::Blk t;
    if (!t.fetch("TREE", i)) continue;
    const int c = t.I(1);
    if (c < -22 || c > 22) continue;
    bool used = false;
    for (int k = 0; k < found; ++k) used = used || (from_tree[k] && entry[k] == i);
    if (used) continue;
    entry[found] = i, code[found] = c, from_tree[found] = true;
    ++found;
  }
  for (int k = 0; k < found; ++k) {
    qg::Blk b;
    b.fetch(from_tree[k] ? "TREE" : "JETS", entry[k]);
    const float p[3] = {b.R(1), b.R(2), b.R(3)};
    fermion(k + 1, from_tree[k] ? b.I(1) : code[k], p);
    // Column 126+k gets the decay class of a tau; for other particles it keeps the -1 set at the
    // start of WWLVLV.
    if (from_tree[k] && std::abs(b.I(1)) == 15) {
      int idk = 0;
      WWTDKT(entry[k], idk);
      col(126 + k) = float(idk);
    }
  }
}

// Columns 5 and 93 to 100 are shared with truth_columns, so just one of the two may run for an
// event.
void trigger_columns() {
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  col(5) = float(CRO.I(cro::header(hword::kPddf)));
  const int words[4] = {g.I(QGGIPA.JGTRM1), g.I(QGGIPA.JGTRM2), g.I(QGGIPA.JGTRM3), g.I(QGGIPA.JGTRM4)};
  for (int k = 0; k < 4; ++k) {
    int lo = 0, hi = 0;
    // A float holds integers exactly only up to 16777216, so a full trigger word would lose bits
    // in one column. Word 1 uses columns 93 and 94, word 4 uses 99 and 100.
    WWBSPL(words[k], lo, hi);
    col(93 + 2 * k) = float(lo);
    col(94 + 2 * k) = float(hi);
  }
}

// The tracks and ECAL clusters of each jet: counts, charge, the leading
// track's identity and quality words.
void jet_contents(int njet, float eb) {
  for (int j = 1; j <= std::min(njet, kMaxJets); ++j) {
    int n = 0, lead = 0;
    float q = 0.0f, pmax = 0.0f;
    for (int t = 1; t <= WWTRKS.I(wwt::kNct); ++t) {
      if (WWTRKS.I(wwt::kCtJet + t) != j) continue;
      qg::Blk b;
      b.fetch(qg::kCTRK, WWTRKS.I(wwt::kCtDst + t));
      ++n;
      q += b.R(QGCRPA.JCQ);
      // The test on lead accepts the first track even if its momentum is 0, so a jet with tracks
      // has a leading one.
      if (lead == 0 || b.R(QGCRPA.JCP) > pmax) lead = t, pmax = b.R(QGCRPA.JCP);
    }
    int ne = 0;
    float e = 0.0f;
    for (int c = 1; c <= WWTRKS.I(wwt::kNec); ++c) {
      if (WWTRKS.I(wwt::kEcJet + c) != j) continue;
      qg::Blk b;
      b.fetch(qg::kECAL, WWTRKS.I(wwt::kEcDst + c));
      ++ne;
      e += b.R(QGERPA.JEE);
    }
    // There is room for three jets only: a fourth would write its track count into column 35, the
    // muon count, and its charge into 68, the ECAL sum.
    if (j > 3) continue;
    col(32 + j - 1) = float(n);
    col(65 + j - 1) = q;
    col(69 + j - 1) = e;
    col(72 + j - 1) = float(ne);
    // Without a track there is nothing to identify, and the remaining columns of this jet stay
    // cleared.
    if (lead == 0) continue;
    const int k = WWTRKS.I(wwt::kCtDst + lead);
    qg::Blk b;
    b.fetch(qg::kCTRK, k);
    int iel = 0, imu = 0;
    WWELID(k, iel);
    WWMUID(k, imu);
    // With flags of 0 or 1 this gives 1 for an electron, 2 for a muon and 3 when both
    // identifications hold.
    col(29 + j - 1) = float(iel + 2 * imu);
    // Jets 1 and 2 use columns 82 to 85. The next pair would start at 86, the time-of-flight
    // column, so jet 3 goes to 118 and 119.
    const int sih = j == 3 ? 118 : 82 + 2 * (j - 1);
    col(sih) = float(b.I(QGCIPA.JCSIH1));
    col(sih + 1) = float(b.I(QGCIPA.JCSIH2));
    // The momentum in the denominator is capped at the beam energy, so a track measured far too
    // stiff does not get an artificially small relative error.
    const float p = b.R(QGCRPA.JCP), pe = std::min(p, eb), em11 = b.R(QGCRPA.JCEM11);
    const int w = 105 + 4 * (j - 1);
    col(w) = pe > 0.0f ? b.R(QGCRPA.JCDP) / pe : 0.0f;
    col(w + 1) = b.R(QGCRPA.JCCHIR);
    col(w + 2) = float(b.I(QGCIPA.JCNHCV));
    col(w + 3) = em11 > 0.0f ? b.R(QGCRPA.JCKAPP) / std::sqrt(em11) : 0.0f;
    if (j == 1 && b.I(QGCIPA.JCITOF) > 0) {
      qg::Blk t;
      if (t.fetch(qg::kTOF, b.I(QGCIPA.JCITOF))) col(86) = t.R(QGTRPA.JTTOF);
    }
  }
}

void ecal_columns() {
  float sum = 0.0f, emax = 0.0f;
  int best = 0;
  qg::Blk bb;
  for (int c = 1; c <= WWTRKS.I(wwt::kNec); ++c) {
    qg::Blk b;
    b.fetch(qg::kECAL, WWTRKS.I(wwt::kEcDst + c));
    const float e = b.R(QGERPA.JEE);
    sum += e;
    // A copy of the block is kept along with the index, so the angles below belong to the most
    // energetic cluster and not to the last one read.
    if (best == 0 || e > emax) best = c, emax = e, bb = b;
  }
  col(68) = sum;
  // -999 marks an event without clusters, which a cosine or an angle of 0 could not do.
  col(41) = col(42) = col(43) = -999.0f;
  if (best == 0) return;
  col(41) = emax;
  col(42) = std::cos(bb.R(QGERPA.JETHET));
  col(43) = bb.R(QGERPA.JEPHI);
}

// Forward muons (kind 1) or HCAL clusters (kind 2) against the jets: the
// mask of near jets, the veto objects far from every jet.
struct Veto {
  // nveto goes on counting past 100 while stored keeps the first 100 only, so loops over stored
  // must stop at the smaller of the two. In mask, bit j-1 stands for jet j: objects near jets 1
  // and 3 give 1 + 4 = 5.
  int n = 0, mask = 0, nveto = 0, stored[kMaxStored] = {};
};
// Called once per object, adding to v. An object near several jets sets several bits, and with no
// jets at all it counts as far.
void jets_near(int njet, int blk, bool muon, Veto& v) {
  bool far = true;
  for (int j = 1; j <= std::min(njet, kMaxJets); ++j) {
    float a1 = 0, a2 = 0;
    (muon ? WWJEMU : WWJEHA)(blk, j, a1, a2);
    // Both angles must be within kNear; one close match alone does not tie the object to the jet.
    if (std::max(a1, a2) <= kNear) v.mask |= 1 << (j - 1), far = false;
  }
  if (!far) return;
  if (v.nveto < kMaxStored) v.stored[v.nveto] = blk;
  else REPORT("WWLNLN", muon ? 1 : 2, Severity::info, "   More than 100 VEMUs found ! ");
  ++v.nveto;
}

void muon_columns(int njet) {
  Veto v;
  const int nmu = qg::count(qg::kMUON);
  for (int m = 1; m <= nmu; ++m) {
    int iok = 0;
    WWFOMU(m, iok);
    if (iok != 1) continue;
    ++v.n;
    jets_near(njet, m, true, v);
  }
  col(35) = float(v.n);
  col(36) = float(v.mask);
  col(37) = float(v.nveto);
  col(38) = col(39) = col(122) = col(123) = -999.0f;
  // Starting below 0 lets the first stored muon win even at a cosine of 0. After the loop the
  // columns describe the one closest to the beam axis.
  float cmax = -1.0f;
  for (int k = 0; k < std::min(v.nveto, kMaxStored); ++k) {
    qg::Blk b;
    b.fetch(qg::kMUON, v.stored[k]);
    const float x = b.R(QGMRPA.JMX), y = b.R(QGMRPA.JMY), z = b.R(QGMRPA.JMZ);
    const float r = std::sqrt(x * x + y * y + z * z), c = r > 0.0f ? z / r : 0.0f;
    if (!(std::fabs(c) > cmax)) continue;
    cmax = std::fabs(c);
    col(38) = c;
    col(39) = std::atan2(y, x);
    col(122) = b.R(QGMRPA.JMMTHE);
    col(123) = b.R(QGMRPA.JMPHI);
    col(124) = float(b.I(QGMIPA.JMNEXZ));
    col(125) = float(b.I(QGMIPA.JMNEYZ));
  }
}

void hcal_columns(int njet) {
  Veto v;
  const int nh = qg::count(qg::kHCAL);
  for (int h = 1; h <= nh; ++h) {
    int ihot = 0, ierr = 0;
    SUHOTC(2, h, ihot, ierr);
    if (ihot == 1) continue;
    qg::Blk b;
    b.fetch(qg::kHCAL, h);
    // Only clusters of at least 1 in energy, with a nonzero JHNECA and within about 18 degrees of
    // the beam axis count. The comparisons are negated so that a NaN is rejected too.
    if (!(b.R(QGHRPA.JHE) >= 1.0f) || b.I(QGHIPA.JHNECA) == 0 || !(std::fabs(std::cos(b.R(QGHRPA.JHTHET))) > 0.95f))
      continue;
    ++v.n;
    jets_near(njet, h, false, v);
  }
  col(76) = float(v.n);
  col(77) = float(v.mask);
  col(78) = float(v.nveto);
  col(79) = col(80) = col(81) = -999.0f;
  float cmax = -1.0f;
  for (int k = 0; k < std::min(v.nveto, kMaxStored); ++k) {
    qg::Blk b;
    b.fetch(qg::kHCAL, v.stored[k]);
    const float c = std::cos(b.R(QGHRPA.JHTHET));
    if (!(std::fabs(c) > cmax)) continue;
    cmax = std::fabs(c);
    col(79) = c;
    col(80) = b.R(QGHRPA.JHPHI);
    col(81) = b.R(QGHRPA.JHE);
  }
}

void restore(int mode) {
  WWTRKS.I(wwt::kMode) = mode;
  int ierr = 0;
  WWQCUT("RESTORE", ierr);
}

// Codes and counts travel through real arrays, so they are rounded to the nearest integer and not
// truncated.
int rnd(float x) { return int(std::lround(x)); }

}  // namespace

// The row in WWLLVC is filled step by step, and later steps read what earlier ones wrote. iway
// collects failed multiplicity cuts as bits: 1 too few tracks, 2 too many tracks, 4 too many
// tracks plus clusters, 8 too many jets. A value of 12 means the last two. Selection needs iway 0,
// a passed one-, two- or three-jet test and ipres 1.
void WWLVLV(int& isel, int& iway, int& ipres, int32_t* m2j, int& m3j, int32_t* m1j, int& ierr) {
  isel = iway = ierr = ipres = 0;
  WWLLVC.clear();
  const float eb = ebeam();
  // Column 64 is 0 when the jet cuts passed, and 999 when they failed with two or three jets.
  // Otherwise it stays at -1. It is not changed by the later ipres veto.
  col(64) = -1.0f;
  for (int k = 126; k <= 129; ++k) col(k) = -1.0f;
  col(3) = eb;
  col(86) = -999.0f;
  const int mode = WWTRKS.I(wwt::kMode);
  int t = 0, itype = 0;
  float xmas[2], psum[4];
  int32_t idec[2];
  WWINFO(itype, xmas, idec, psum);
  WWTYPE(t);
  int n4f = 0, iclass = 0, iww = 0;
  int32_t ifl[4] = {}, idx[4] = {};
  const bool sim = simulated();
  if (sim) WW4FTY(n4f, ifl, idx, iclass, iww);
  // The type indexes counters 41 to 49 and 51 to 59; a value beyond 8 would run into the totals in
  // words 50 and 60.
  if (t < 0 || t > 8) t = 0;
  WWSTAT.I(50) += 1;
  WWSTAT.I(41 + t) += 1;
  const bool all = WWLLRA.I(wwc::kBxRsa) != 0;
  if (!all && !(REVTYP(4) == 1 && REVTYP(5) == 0)) {
    restore(mode);
    return;
  }
  if (sim) truth_columns(ifl, idx);
  else trigger_columns();
  int e = 0;
  WWQCUT("SAVE", e);
  // The LNLN cuts must be in force before WWSLCT runs, since the track and cluster counts read
  // next depend on its selection.
  WWQCUT("LNLN", e);
  WWSLCT();
  const int nch = WWTRKS.I(wwt::kNct), ncl = WWTRKS.I(wwt::kNec);
  if (nch < WWLLSE.I(1)) iway += 1;
  if (nch > WWLLSE.I(2)) iway += 2;
  if (nch + ncl > WWLLSE.I(3)) iway += 4;
  WWTRKS.I(wwt::kMode) = 11100111;
  // 0.349 is 20 degrees in radians, the same opening as kNear, so jet building and the later
  // matching of muons and HCAL clusters agree.
  float cone = 0.349f, emin = 2.5f;
  int ij = 0;
  WWJET(0, "C ", cone, emin, ij);
  const bool debug = WWLLBG.I(wwc::kLlDebug) != 0;
  if (debug) {
    WWTPRT();
    WWJPRT();
  }
  const int njet = WWJETZ.I(4);
  if (njet > WWLLSE.I(4)) iway += 8;
  // v outlives the loop: with a single jet it still holds that jet's vector when the transverse
  // momentum cut further down reads it.
  float v[5] = {0, 0, 0, 0, 0};
  for (int j = 1; j <= std::min(njet, 3); ++j) {
    int ie = 0;
    WWNSUM(j, v, ie);
    WWCOR(v, eb);
    // A jet whose sum failed leaves its five columns cleared. Jets 1 to 3 own columns 13 to 17, 18
    // to 22 and 23 to 27.
    if (ie != 0) continue;
    for (int k = 0; k < 5; ++k) col(13 + 5 * (j - 1) + k) = v[k];
    if (debug) {
      std::string l = " Jet " + fortran::listed(j) + " 5-vector : ";
      for (float x : v) l += g15(x);
      term(l);
    }
  }
  float elphot = 0.0f;
  int iph = 0;
  WWNEUT(1, elphot, iph);
  col(28) = elphot;
  jet_contents(njet, eb);
  ecal_columns();
  muon_columns(njet);
  hcal_columns(njet);
  int imipve = 0, iend = 0, iphi = 0;
  float qmax4 = 0, q2max4 = 0, qmax5 = 0;
  WWMIPB(WWLLBG.I(wwc::kLlMpDebug) != 0, imipve, qmax4, q2max4, qmax5, iend, iphi);
  col(87) = float(imipve);
  col(88) = qmax5;
  float egc = 0, gcphi = 0, xfwd = 0;
  WWLLGC(egc, gcphi);
  col(89) = egc;
  col(92) = gcphi;
  WWLLFO(xfwd);
  col(90) = xfwd;
  int nsw = 0;
  WWLLSM(nsw);
  col(91) = float(nsw);
  int32_t imip[2] = {0, 0};
  WWMPGE(imip);
  WWMPCO(imip);
  col(120) = float(imip[0]);
  col(121) = float(imip[1]);
  // Column 4 has two meanings: the generated class for simulation and the status from WWMPST for
  // data.
  if (sim) {
    col(4) = float(iclass);
  } else {
    int st = 0;
    WWMPST(st);
    col(4) = float(st);
  }
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const int run = g.I(QGGIPA.JGIRUN), evt = g.I(QGGIPA.JGIEVT);
  col(1) = float(run);
  col(2) = float(evt);
  col(3) = eb;
  col(40) = g.R(QGGRPA.JGOPMX);
  col(9) = float(iway);
  col(10) = float(nch);
  col(11) = float(ncl);
  col(12) = float(njet);
  col(75) = 0.0f;
  for (int k = 58; k <= 63; ++k) col(k) = -1.0f;
  // WWLLNF receives the row as it stands here, so the jet, track and cluster columns have to be
  // filled before this call. Columns 44 to 57, 117 and 130 are written only afterwards.
  WWLLNF(WWLLVC.rat(1));
  if (njet == 1) {
    WWLLD1();
    int isel1 = 0;
    WWLLMJ(isel1, m1j);
    for (int k = 0; k < 3; ++k) col(58 + k) = float(m1j[k]);
    // Nothing is written on failure, so a rejected one-jet event keeps -1 in column 64, unlike the
    // two- and three-jet cases.
    if (iway == 0 && isel1 != 0) col(64) = 0.0f, isel = 1;
  } else if (njet == 2) {
    WWLLD2();
    for (int k = 1; k <= 14; ++k) col(43 + k) = WWLL2D.R(k);
    WWLLDJ(m2j);
    bool any = false;
    // A word of 0 means that set of cuts was passed, and one such word among the six is enough.
    for (int k = 0; k < 6; ++k) col(58 + k) = float(m2j[k]), any = any || m2j[k] == 0;
    if (iway == 0 && any) col(64) = 0.0f, isel = 1;
    else col(64) = 999.0f;
  } else if (njet == 3) {
    int ierr3 = 0;
    WWLLD3(ierr3);
    // If WWLLD3 fails, columns 44 to 57 stay cleared and column 64 stays at -1.
    if (ierr3 == 0) {
      const float a = std::fabs(WWLL3D.R(8)), b = std::fabs(WWLL3D.R(9));
      // The larger value goes first, so these columns do not depend on which jet came first in the
      // block.
      col(44) = std::max(a, b);
      col(45) = std::min(a, b);
      col(46) = std::max(WWLL3D.R(5), WWLL3D.R(6));
      col(47) = std::min(WWLL3D.R(5), WWLL3D.R(6));
      col(48) = WWLL3D.R(10);
      col(49) = WWLL3D.R(11);
      col(50) = WWLL3D.R(7);
      col(51) = WWLL3D.R(2);
      col(52) = WWLL3D.R(15);
      col(53) = WWLL3D.R(16);
      col(54) = WWLL3D.R(14);
      col(55) = WWLL3D.R(13);
      col(56) = WWLL3D.R(12);
      col(57) = WWLL3D.R(1);
      col(59) = float(WWLL3D.I(19));
      int isel3 = 0;
      WWLLTJ(isel3, m3j);
      col(58) = float(m3j);
      if (iway == 0 && isel3 != 0) col(64) = 0.0f, isel = 1;
      else col(64) = 999.0f;
    }
  }
  ipres = 1;
  if (njet == 0) ipres = 0;
  // One jet needs a transverse momentum of at least 5% of the beam energy: at a beam of 100, a
  // value of 4 gives 0.04 and fails. An unknown beam energy counts as ratio 0 and fails as well.
  if (njet == 1 && (eb > 0.0f ? std::sqrt(v[0] * v[0] + v[1] * v[1]) / eb : 0.0f) < 0.05f) ipres = 0;
  // Column 44 above 0.99 rejects by itself. The other two conditions must hold together, the
  // second being column 49 below 5% of twice the beam energy.
  if (njet == 2 && (col(44) > 0.99f || (col(53) < 0.02f && (eb > 0.0f ? col(49) / (2.0f * eb) : 0.0f) < 0.05f)))
    ipres = 0;
  if (ipres == 1) col(130) = 1.0f;
  else isel = 0;
  int kclass = 0, k2 = 0;
  // This comes after WWLLD2, because the two-jet classes use the words of WWLL2D.
  WWLLCL(kclass, k2);
  col(117) = float(kclass);
  // Rows are written for events that pass both the multiplicity cuts and ipres, or for the whole
  // sample when the all switch is on.
  if (WWHIST.I(14) != 0 && ((iway == 0 && ipres == 1) || all) && (run != g_last_run || evt != g_last_event)) {
    g_last_run = run, g_last_event = evt;
    HCDIR("//PAWC/WW/LNLN", " ");
    HFN(2, WWLLVC.rat(1));
    HCDIR("//PAWC", " ");
  }
  // Counted only here, after ipres may have taken the selection back. Word 60 is the total and
  // 51+t the share of the event type.
  if (isel == 1) {
    WWSTAT.I(60) += 1;
    WWSTAT.I(51 + t) += 1;
  }
  restore(mode);
}

// ---------------------------------------------------------------- classes
namespace {
float n2(int w) { return WWLLN2.R(w); }
// Jets are stored five words apart with the energy fourth, hence the offset of 3. A beam energy of
// 0 gives a fraction of 0.
float xfrac(int j) {
  const float eb = n2(wwll::kEbeam);
  return eb > 0.0f ? n2(wwll::kPx1 + 5 * (j - 1) + 3) / eb : 0.0f;
}
float efrac(int j) {
  const float e = n2(wwll::kPx1 + 5 * (j - 1) + 3);
  return e != 0.0f ? n2(wwll::kEcal1 + j - 1) / e : 0.0f;
}
// The counts are reals, so 2.5 separates 2 from 3: a jet with three or more clusters or tracks is
// too full for a single lepton.
bool busy(int j) { return n2(wwll::kNecal1 + j - 1) > 2.5f || n2(wwll::kNctrk1 + j - 1) > 2.5f; }
// A lepton flavour refined by its energy: none below 0.24 of the beam; an
// unidentified one above 0.46 an electron by its ECAL fraction, else a muon.
int refine(int tf, int j) {
  if (xfrac(j) < 0.24f) tf = 0;
  if (tf == 0 && xfrac(j) > 0.46f) tf = efrac(j) > 0.5f ? 1 : 2;
  // Tested last, so a busy jet loses its flavour even if it was identified or has just been
  // assigned by energy.
  if (busy(j)) tf = 0;
  return tf;
}
// ECAL over X Eb of a two-jet lepton: an electron above one half.
int by_ecal(int j, float x) {
  const float eb = n2(wwll::kEbeam);
  return x * eb != 0.0f && n2(wwll::kEcal1 + j - 1) / (x * eb) > 0.5f ? 1 : 2;
}
void clear_busy(int& t1, int& t2) {
  if (busy(1)) t1 = 0;
  if (busy(2)) t2 = 0;
}
}  // namespace

// Handles pairs in which neither jet has a flavour yet. With 1 for an electron and 2 for a muon,
// prod and sum together name the pair: 1 and 2 for two electrons, 2 and 3 for a mixed pair, 4 and
// 4 for two muons.
void WWLLHH(int& t1, int& t2, int& prod, int& sum) {
  const float x[2] = {WWLL2D.R(3), WWLL2D.R(4)};
  if (t1 == 0 && x[0] > 0.545f) t1 = by_ecal(1, x[0]);
  if (t2 == 0 && x[1] > 0.545f) t2 = by_ecal(2, x[1]);
  clear_busy(t1, t2);
  prod = t1 * t2, sum = t1 + t2;
}

void WWLLXL(int& t1, int& t2, int& prod, int& sum) {
  // The lower limit falls as word 8 grows: at 100 it is 0.281 - 0.044 = 0.237. A jet below it
  // loses its flavour.
  const float xl = 0.281f - 0.0004398f * WWLL2D.R(8);
  if (WWLL2D.R(3) < xl) t1 = 0;
  if (WWLL2D.R(4) < xl) t2 = 0;
  prod = t1 * t2, sum = t1 + t2;
}

void WWLLXH(int& t1, int& t2, int& prod, int& sum) {
  // The upper limit falls faster: at 100 it is 0.559 - 0.194 = 0.365. It stays above the limit of
  // WWLLXL as long as word 8 is below about 184.9, so a jet just dropped there is not raised again
  // here.
  const float xh = 0.559f - 0.001943f * WWLL2D.R(8);
  const float x[2] = {WWLL2D.R(3), WWLL2D.R(4)};
  if (t1 == 0 && x[0] > xh) t1 = by_ecal(1, x[0]);
  if (t2 == 0 && x[1] > xh) t2 = by_ecal(2, x[1]);
  clear_busy(t1, t2);
  prod = t1 * t2, sum = t1 + t2;
}

// Reads WWLLN2 and, for two jets, WWLL2D, so both must belong to the current event. Zero jets or
// more than three give class 0.
void WWLLCL(int& kclass, int& k2) {
  k2 = 0;
  kclass = 0;
  const int n = rnd(n2(wwll::kNljet));
  if (n == 2) {
    int t1 = rnd(n2(wwll::kPid1)), t2 = rnd(n2(wwll::kPid1 + 1)), prod = 0, sum = 0;
    if (n2(wwll::kNecal1) > 2.5f || n2(wwll::kNctrk1) > 2.5f) t1 = 0;
    if (n2(wwll::kNecal1 + 1) > 2.5f) t2 = 0;
    if (n2(wwll::kNctrk1 + 1) > 2.5f) {
      t2 = 0, prod = 0, sum = t1;
    } else {
      prod = t1 * t2, sum = t1 + t2;
    }
    // Two flavours go to WWLLAC and none to WWLLHH. With exactly one, WWLLXL may first remove it
    // and WWLLXH may then add a flavour to a jet without one.
    if (prod != 0) {
      WWLLAC(t1, t2, prod, sum);
    } else if (sum == 0) {
      WWLLHH(t1, t2, prod, sum);
    } else {
      WWLLXL(t1, t2, prod, sum);
      WWLLXH(t1, t2, prod, sum);
    }
    WWLLAS(prod, sum, kclass);
  } else if (n == 1) {
    int tf = refine(rnd(n2(wwll::kPid1)), 1);
    // An electron gives 4, a muon 2 and a jet without flavour 6.
    kclass = tf == 1 ? 4 : tf == 2 ? 2 : 6;
  } else if (n == 3) {
    int a = 1, b = 2;
    for (int j = 1; j <= 3; ++j) {
      // The pair leaves out a jet without tracks: if jet 2 has none, jets 1 and 3 are used. With
      // several such jets the last one decides, and with none the pair is jets 1 and 2.
      if (!(n2(wwll::kNctrk1 + j - 1) < 0.5f)) continue;
      if (j == 1) a = 2, b = 3;
      if (j == 2) a = 1, b = 3;
      if (j == 3) a = 1, b = 2;
    }
    const int ta = refine(rnd(n2(wwll::kPid1 + a - 1)), a), tb = refine(rnd(n2(wwll::kPid1 + b - 1)), b);
    WWLLAS(ta * tb, ta + tb, kclass);
  }
}

// ---------------------------------------------------------------- tau decays
namespace {
struct Entry {
  int code = 0, first = 0, n = 0;
};
Entry entry(int k) {
  qg::Blk b;
  Entry e;
  // An entry that cannot be read comes back as zeros, which callers see as a particle without
  // daughters.
  if (!b.fetch("TREE", k)) return e;
  e.code = b.I(1), e.first = b.I(3), e.n = b.I(4);
  return e;
}
void tau_warn(int code, const std::string& text) { REPORT("WWTDKT", code, Severity::warning, text); }
}  // namespace

// Goes down through repeated tau entries, then through a W if one is listed, and finally counts
// the charged products. The result is 1 for an electron, 2 for a muon, 3 for one charged hadron, 4
// for three or more, and 0 if nothing fits.
void WWTDKT(int itau, int& idk) {
  idk = 0;
  if (!simulated()) return;
  const int ntree = qg::count("TREE");
  Entry t = entry(itau);
  if (std::abs(t.code) != 15) {
    tau_warn(1, " WWTDKT: Error, particle " + fortran::listed(itau) + " is not a tau");
    tau_warn(2, "it's PID code is " + fortran::listed(t.code));
    return;
  }
  int cur = itau;
  for (int guard = 0; guard <= ntree; ++guard) {
    // Daughters must stand later in the list than their parent. This also catches a tau with no
    // daughters, and together with the guard it keeps a damaged list from looping.
    if (t.first <= cur || cur > ntree) return;
    int next = 0;
    for (int d = t.first; d < t.first + t.n && d <= ntree; ++d)
      if (std::abs(entry(d).code) == 15) next = d;
    if (next == 0) break;
    cur = next;
    t = entry(cur);
  }
  int first = t.first, n = t.n;
  for (int guard = 0; guard <= ntree; ++guard) {
    int w = 0;
    bool other = false;
    for (int d = first; d < first + n && d <= ntree; ++d) {
      const int c = std::abs(entry(d).code);
      // Beside a W only a tau neutrino (16) and photons (22) are accepted; anything else makes the
      // decay ambiguous.
      if (c == 24) w = d;
      else if (c != 16 && c != 22) other = true;
    }
    if (w == 0) break;
    if (other) {
      tau_warn(3, "Tau decay not classified, decays to W plus forbiddens");
      return;
    }
    const Entry we = entry(w);
    if (we.first <= w) break;
    first = we.first, n = we.n;
  }
  int ne = 0, nmu = 0, npi = 0, res = 0;
  for (int d = first; d < first + n && d >= 1 && d <= ntree; ++d) {
    const int c = std::abs(entry(d).code);
    if (c == 11) ++ne;
    if (c == 13) ++nmu;
    if (c == 211 || c == 321) ++npi;
    // A rho, K* or a1 is not counted itself. Its charged pions and kaons are added below, so a rho
    // going to a charged and a neutral pion gives one hadron and class 3.
    if (c == 213 || c == 323 || c == 20213) res = d;
  }
  if (res > 0) {
    const Entry r = entry(res);
    for (int d = r.first; r.first > res && d < r.first + r.n && d <= ntree; ++d) {
      const int c = std::abs(entry(d).code);
      if (c == 211 || c == 321) ++npi;
    }
  }
  // Extra electrons are tolerated but a muon must be single. Two charged hadrons match no class
  // and lead to the warning.
  if (npi == 0 && nmu == 0 && ne > 0) idk = 1;
  else if (nmu == 1 && npi == 0) idk = 2;
  else if (npi == 1) idk = 3;
  else if (npi >= 3) idk = 4;
  if (idk == 0) tau_warn(4, "Tau decay not classified");
}

// ---------------------------------------------------------------- print
void WWTPRT() {
  using namespace fortran;
  term(" " + std::string(41, '='));
  RCLINE = format(A(" WWTPRT,  Run:Event "), I(6, CRO.I(cro::kRun)), A(":"), I(6, 6, CRO.I(cro::kEvent)));
  RMAIL(0, 0);
  RCLINE = format(X(10), A("QG"), X(6), A("Px"), X(8), A("Py"), X(8), A("Pz"), X(8), A("E"), X(9),
                  A("m   sel jet/lept"));
  RMAIL(0, 0);
  // Holds word offsets into WWTRKS, so one loop can print all three kinds of object.
  struct Kind {
    const char* name;
    const char* lep;
    int n, p, dst, jet, flag;
  };
  const Kind kinds[3] = {
      {" Ctrk", "CTRK", WWTRKS.I(wwt::kNct), wwt::kCtP, wwt::kCtDst, wwt::kCtJet, wwt::kCtFlag},
      {" Ecal", "ECAL", WWTRKS.I(wwt::kNec), wwt::kEcP, wwt::kEcDst, wwt::kEcJet, wwt::kEcFlag},
      {" Hcal", "HCAL", WWTRKS.I(wwt::kNhc), wwt::kHcP, wwt::kHcDst, wwt::kHcJet, wwt::kHcFlag}};
  for (const Kind& k : kinds)
    for (int n = 1; n <= k.n; ++n) {
      const float* v = WWTRKS.rat(k.p + 5 * n);
      // The tag has fixed places, the jet in the first three characters and the lepton in the last
      // three: jet 7 and lepton 2 print as J07 l02. Taking the number modulo 100 keeps each part
      // that wide.
      std::string tag(7, ' ');
      const int j = WWTRKS.I(k.jet + n);
      if (j > 0) {
        char b[8];
        std::snprintf(b, sizeof b, "J%02d", j % 100);
        tag.replace(0, 3, b);
      }
      const int l = WWILEP(k.lep, n);
      if (l > 0) {
        char b[8];
        std::snprintf(b, sizeof b, "l%02d", l % 100);
        tag.replace(4, 3, b);
      }
      RCLINE = format(X(4), A(k.name), I(3, WWTRKS.I(k.dst + n)), F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]),
                      F(10, 4, v[3]), F(10, 4, v[4]), L(2, WWTRKS.I(k.flag + n) != 0), X(1), A(tag));
      RMAIL(0, 0);
    }
  const Kind fwd[3] = {{" GamC", "", WWTRKS.I(wwt::kNgc), wwt::kGcP, wwt::kGcDst, 0, wwt::kGcFlag},
                       {" FDet", "", WWTRKS.I(wwt::kNfd), wwt::kFdP, wwt::kFdDst, 0, wwt::kFdFlag},
                       {" SiW ", "", WWTRKS.I(wwt::kNsw), wwt::kSwP, wwt::kSwDst, 0, wwt::kSwFlag}};
  for (const Kind& k : fwd) {
    // The count can exceed the number of stored objects, so printing stops at kMaxFwd.
    const int n = std::min(k.n, wwt::kMaxFwd);
    if (n <= 0) continue;
    term("");
    for (int i = 1; i <= n; ++i) {
      const float* v = WWTRKS.rat(k.p + 5 * i);
      term(format(A(k.name), I(3, WWTRKS.I(k.dst + i)), F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]),
                  F(10, 4, v[3]), F(10, 4, v[4]), L(2, WWTRKS.I(k.flag + i) != 0)));
    }
  }
}

// ---------------------------------------------------------------- angles
void WWDLN4(const double* d, const double* p, double* ps) {
  const double pd2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Rounding can push the squared mass slightly below 0; the clamp turns that into a massless D
  // and avoids a NaN.
  const double m = std::sqrt(std::max(0.0, d[3] * d[3] - pd2));
  const double dp = d[0] * p[0] + d[1] * p[1] + d[2] * p[2];
  // A massless or resting D has no rest frame to speak of: P unchanged.
  if (!(m > 0.0) || !(pd2 > 0.0)) {
    for (int k = 0; k < 4; ++k) ps[k] = p[k];
    if (m > 0.0) ps[3] = (d[3] * p[3] - dp) / m;
    return;
  }
  ps[3] = (d[3] * p[3] - dp) / m;
  // For D = (0, 0, 3, 5), of mass 4, and P = (0, 0, 1, 2), the energy becomes 1.75, f is -0.4167
  // and the z component -0.25. The mass squared of P stays 3.
  const double f = (d[3] / m - 1.0) * dp / pd2 - p[3] / m;
  for (int k = 0; k < 3; ++k) ps[k] = p[k] + d[k] * f;
}

// P1 and P2 form the first W, P3 and P4 the second; the decay angles are those of P1 and P3 in
// their own W's rest frame. ierr is 1 if a W has no momentum, and 2 or 3 if the first or second W
// lies along z. Angles not reached by then are left untouched.
void WWANGD(const double* p1, const double* p2, const double* p3, const double* p4, double& cw1, double& ct1,
            double& ph1, double& cw2, double& ct2, double& ph2, int& ierr) {
  double w1[4], w2[4];
  for (int k = 0; k < 4; ++k) w1[k] = p1[k] + p2[k], w2[k] = p3[k] + p4[k];
  auto mag = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const double a1 = mag(w1), a2 = mag(w2);
  cw1 = a1 > 0.0 ? w1[2] / a1 : 1.0;
  cw2 = a2 > 0.0 ? w2[2] / a2 : 1.0;
  if (a1 == 0.0 || a2 == 0.0) {
    ierr = 1;
    return;
  }
  ierr = 0;
  const double* ws[2] = {w1, w2};
  const double* ps[2] = {p1, p3};
  double* cts[2] = {&ct1, &ct2};
  double* phs[2] = {&ph1, &ph2};
  for (int i = 0; i < 2; ++i) {
    const double* w = ws[i];
    double st[4];
    WWDLN4(w, ps[i], st);
    const double aw = mag(w), as = mag(st);
    *cts[i] = as > 0.0 ? (w[0] * st[0] + w[1] * st[1] + w[2] * st[2]) / (aw * as) : 1.0;
    // u is the W direction, n is normal to the plane of z and u, and m = n x u lies in that plane.
    // For a W along x, n is y and m is -z, so a decay momentum along y has an azimuth of 90
    // degrees.
    const double u[3] = {w[0] / aw, w[1] / aw, w[2] / aw};
    double n[3] = {-u[1], u[0], 0.0};  // z x u
    const double an = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    // Along z the production plane is undefined and so is the azimuth, but the decay cosine has
    // already been stored.
    if (an == 0.0) {
      ierr = 2 + i;
      return;
    }
    n[0] /= an, n[1] /= an;
    const double m[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const double am = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const double ns = n[0] * st[0] + n[1] * st[1] + n[2] * st[2];
    const double ms = m[0] * st[0] + m[1] * st[1] + m[2] * st[2];
    *phs[i] = as > 0.0 ? std::atan2(ns / as, ms / (as * am)) : 0.0;
  }
}

void WWANGL(const float* p1, const float* p2, const float* p3, const float* p4, float& cw1, float& ct1, float& ph1,
            float& cw2, float& ct2, float& ph2, int& ierr) {
  double d[4][4];
  const float* in[4] = {p1, p2, p3, p4};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) d[i][k] = in[i][k];
  // Starting from zeros gives defined outputs when WWANGD stops early, so the caller has to check
  // ierr to tell such a 0 from a real angle.
  double a[6] = {0, 0, 0, 0, 0, 0};
  WWANGD(d[0], d[1], d[2], d[3], a[0], a[1], a[2], a[3], a[4], a[5], ierr);
  cw1 = float(a[0]), ct1 = float(a[1]), ph1 = float(a[2]);
  cw2 = float(a[3]), ct2 = float(a[4]), ph2 = float(a[5]);
}
