// The cut-based qq l nu selections: the traditional one (one energetic,
// isolated electron or muon, missing momentum into the detector, three
// Durham jets, no isolated photon) with its Z -> l l rejection, and the
// TGC-style one (the most energetic track as an identified or merely
// isolated lepton); the qq l nu set-ups and the likelihood's stand-in.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/px.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Centre of the window in WWZF: a pair counts as a Z when its mass is less than 10 GeV away, so
// between about 81.19 and 101.19 GeV.
constexpr float kZMass = 91.1887f;

// The momentum, z momentum, ECAL block and cluster energy of DST track k.
struct Track {
  float p = 0, pz = 0, ecl = 0;
  int ieca = 0;
};
// A track that cannot be fetched comes back with every field zero, so callers need no separate
// error path: zero momentum never beats the running best of either selection.
Track dst_track(int k) {
  Track t;
  qg::Blk b;
  if (!b.fetch(qg::kCTRK, k)) return t;
  t.p = b.R(QGCRPA.JCP), t.pz = b.R(QGCRPA.JCPZ), t.ieca = b.I(QGCIPA.JCIECA);
  qg::Blk g, e;
  g.fetch(qg::kGNRL, 1);
  // The cluster number is checked against the event's ECAL count before the fetch; a track without
  // a valid cluster keeps ecl at 0 and can then pass no positive energy cut.
  if (t.ieca >= 1 && t.ieca <= g.I(QGGIPA.JGNECA) && e.fetch(qg::kECAL, t.ieca)) t.ecl = e.R(QGERPA.JEE);
  return t;
}

// The beam energy in GeV, exact for whole MeV (82000 MeV is 82 GeV).
float beam_energy() { return float(CRO.I(cro::header(hword::kEbea))) / 1000.0f; }

// The lepton's place among the selected ECAL and HCAL clusters, and its
// type: the /WWLEPT/ words of candidate 1, none left from an earlier,
// softer candidate.
void record_lepton(int i, int dst, int ieca, int type) {
  WWLEPT.I(wwlept::kEcal) = WWLEPT.I(wwlept::kNecal) = 0;
  WWLEPT.I(wwlept::kHcal) = WWLEPT.I(wwlept::kNhcal) = 0;
  WWLEPT.I(wwlept::kNtracks) = 1;
  WWLEPT.I(wwlept::kTracks) = i;
  if (ieca > 0) {
    // IUCOMP gives the 1-based place of the DST number in the selected list, or 0 when it is not
    // there. A zero leaves kNecal at 0 and sends add_lepton back to the track.
    const int m = IUCOMP(ieca, WWTRKS.at(wwt::kEcDst + 1), WWTRKS.I(wwt::kNec));
    WWLEPT.I(wwlept::kEcal) = m;
    if (m > 0) WWLEPT.I(wwlept::kNecal) = 1;
  }
  int ihca = 0;
  WWHCTW(dst, ihca);
  if (ihca > 0) {
    const int m = IUCOMP(ihca, WWTRKS.at(wwt::kHcDst + 1), WWTRKS.I(wwt::kNhc));
    WWLEPT.I(wwlept::kHcal) = m;
    if (m > 0) WWLEPT.I(wwlept::kNhcal) = 1;
  }
  WWLEPT.I(1) = type;
}

// The lepton's four-momentum for the visible system: its ECAL cluster for
// an electron (the track when the cluster is not among the selected), its
// track otherwise.
void add_lepton(int type, float* p) {
  const int ec = WWLEPT.I(wwlept::kEcal);
  const int base = type == 1 && ec > 0 ? wwt::kEcP + 5 * ec : wwt::kCtP + 5 * WWLEPT.I(wwlept::kTracks);
  for (int c = 0; c < 4; ++c) p[c] += WWTRKS.R(base + c);
}

// The visible system: the energy flow of the objects of the mode word with
// the lepton candidates' own objects left out (ten-thousands digit 1), the
// lepton then added once as its type measures it. The mode word is the
// caller's again on return.
void visible_system(int type, float* p, int& ierr) {
  std::fill(p, p + 5, 0.0f);
  const int word = WWTRKS.I(wwt::kMode);
  // Replaces just the ten-thousands digit: 20011 becomes 20011 - 20000 + 10000 = 10011.
  WWTRKS.I(wwt::kMode) = word - (word / 10000 % 10) * 10000 + 10000;
  WWGCE(2, 0, p, ierr);
  WWTRKS.I(wwt::kMode) = word;
  if (ierr == 0) add_lepton(type, p);
}

void count_selected(int t) {
  WWSTAT.I(40) += 1;
  WWSTAT.I(31 + t) += 1;
}

}  // namespace

// Pairs the lepton with every other selected track and keeps the pair mass nearest the Z; of equal
// distances the first wins. With no partner ibest stays 0 and zmass 999, which is outside the
// window, so iz is 0.
void WWZF(int ilep, int& ibest, float& zmass, int& iz) {
  ibest = 0;
  zmass = 999.0f;
  float dist = 999.0f;
  for (int j = 1; j <= WWTRKS.I(wwt::kNct); ++j) {
    if (j == ilep) continue;
    float pair[5];
    PXADD5(WWTRKS.rat(wwt::kCtP + 5 * ilep), WWTRKS.rat(wwt::kCtP + 5 * j), pair);
    if (std::fabs(pair[4] - kZMass) < dist) dist = std::fabs(pair[4] - kZMass), zmass = pair[4], ibest = j;
  }
  iz = std::fabs(zmass - kZMass) < 10.0f ? 1 : 0;
}

void WWQQEM(int& isel, int& ierr) {
  isel = 0, ierr = 0;
  int t = 0, idec[2] = {0, 0};
  float xmas[2], psum[4];
  WWINFO(t, xmas, idec, psum);
  // Types outside 0 to 8 are counted as 0, which keeps 21 + t within words 21 to 29 and 31 + t
  // within 31 to 39, clear of the totals in 30 and 40.
  if (t > 8 || t < 0) t = 0;
  WWSTAT.I(30) += 1;
  WWSTAT.I(21 + t) += 1;
  WWLEPT.clear();
  const bool tuple = WWHIST.I(16) != 0;
  float x[20];
  // Columns still at -2 in the ntuple belong to steps the event never reached.
  std::fill(x, x + 20, -2.0f);
  int status = 0;
  WWQCUT("SAVE", status);
  WWQCUT(" ", status);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  const int n = WWTRKS.I(wwt::kNct), nec = WWTRKS.I(wwt::kNec);
  x[0] = float(CRO.I(cro::kRun)), x[1] = float(CRO.I(cro::kEvent));
  // Packs the type with the smaller decay code, floored at 0: type 3 with codes 5 and 2 gives 302.
  x[2] = float(100 * t + std::max(0, std::min(idec[0], idec[1])));
  x[3] = float(n), x[4] = float(nec);
  // The cuts run in a lambda so that a failed cut leaves only the lambda; the ntuple fill and the
  // RESTORE below still happen for rejected events.
  [&] {
    if (n < WWQLSE.I(2) || nec < WWQLSE.I(3)) return;
    const float eb = beam_energy(), rs = 2 * eb;
    // Momentum scale for the lepton thresholds, which are fractions of it. At a beam energy of 100
    // GeV it is (100 - sqrt(10000 - 6400)) / 2 = 20 GeV. Up to 82 GeV the beam energy itself is
    // used, which also keeps the root's argument positive.
    const float pmin = eb > 82.0f ? (eb - std::sqrt(eb * eb - 6400.0f)) / 2 : eb;
    const float pmu = pmin * WWQMSE.R(1), pel = pmin * WWQESE.R(1), emin = pmin * WWQESE.R(10);
    const bool ident = WWQLSE.I(4) != 0;
    float best = 0;
    int nlept = 0;
    for (int i = 1; i <= n; ++i) {
      const int dst = WWTRKS.I(wwt::kCtDst + i);
      const Track tr = dst_track(dst);
      // Loose preselection ahead of the isolation and identification calls: the softer of the two
      // momentum thresholds, or enough cluster energy when that cut is on.
      if (!(tr.p >= std::min(pmu, pel) || (emin > 0 && tr.ecl >= emin))) continue;
      float pcone = 0;
      int ntk = 0, ncl = 0, e = 0;
      WWISO("CTRK", dst, 0.2f, pcone, ntk, ncl, nullptr, nullptr, e);
      const float ct = tr.p != 0 ? tr.pz / tr.p : 0.0f;
      int iel = 0, imu = 0, type = 8;
      bool cand;
      // Without identification the muon cuts apply to any track and the type stays 8, so the later
      // cuts also take their muon values.
      if (!ident) {
        cand = pcone <= WWQMSE.R(2) && std::fabs(ct) <= WWQMSE.R(9) && tr.p >= pmu;
      } else {
        WWELID(dst, iel);
        // Beyond the polar angle limit in word 13 an electron must also have a track momentum of
        // at least emin, not just the cluster energy.
        if (iel != 0 && !(pcone <= WWQESE.R(2) && std::fabs(ct) <= WWQESE.R(9) && tr.p >= pel && tr.ecl >= emin &&
                          (std::fabs(ct) <= WWQESE.R(13) || tr.p >= emin)))
          iel = 0;
        WWMUID(dst, imu);
        if (imu != 0 && !(pcone <= WWQMSE.R(2) && std::fabs(ct) <= WWQMSE.R(9) && tr.p >= pmu)) imu = 0;
        cand = iel != 0 || imu != 0;
        // The type is a sum of flags: 1 electron, 2 muon, 3 both.
        type = (iel != 0 ? 1 : 0) + (imu != 0 ? 2 : 0);
      }
      if (!cand) continue;
      ++nlept;
      // All candidates are counted in nlept, but only the hardest is recorded; on equal momenta
      // the earlier one stays.
      if (tr.p > best) {
        record_lepton(i, dst, tr.ieca, type);
        x[6] = float(type), x[7] = tr.p, x[8] = tr.ecl, x[9] = pcone, x[10] = ct;
        best = tr.p;
      }
    }
    x[5] = float(nlept);
    if (nlept == 0) return;
    WWLEPT.I(wwlept::kCount) = 1;
    const int type = WWLEPT.I(1);
    const bool el = type == 1;
    // Picks a threshold by lepton type; the two arguments differ where the electron and muon
    // tables keep the same cut in different words.
    auto cut = [&](int we, int wm) { return el ? WWQESE.R(we) : WWQMSE.R(wm); };
    if ((el ? WWQESE.I(6) : WWQMSE.I(6)) > 0) {
      int ibest = 0, iz = 0;
      float zmass = 0;
      WWZF(WWLEPT.I(wwlept::kTracks), ibest, zmass, iz);
      x[11] = iz == 1 ? 1.0f : 0.0f;
      if (iz == 1) return;
    }
    float p[5];
    int gerr = 0;
    visible_system(type, p, gerr);
    const float pp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The missing momentum balances the visible one, so it has the same size and the opposite
    // direction. For a visible (3, 4, 12) the size is 13, ctmis is -12/13 and pt is 5.
    const float rmis = pp / rs, rvis = p[3] / rs, ctmis = pp > 0 ? -p[2] / pp : 0.0f;
    const float pt = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    x[12] = rmis, x[13] = rvis, x[14] = ctmis, x[15] = pt;
    if (rmis < cut(4, 4) || rvis > cut(3, 3) || rvis < cut(14, 12) || std::fabs(ctmis) > cut(5, 5) ||
        pt < cut(8, 8))
      return;
    WWTRKS.I(wwt::kMode) = 11;
    float y23 = 0, y34 = 0;
    int jerr = 0;
    WWJET(3, "D", y23, y34, jerr);
    // The caller's mode word goes back before the jet error is tested, so that the early return
    // cannot leave 11 behind.
    WWTRKS.I(wwt::kMode) = mode;
    if (jerr != 0) return;
    int njmin = 99999;
    for (int j = 1; j <= WWJETZ.I(4); ++j) {
      int m = 0;
      // Counts the tracks assigned to jet j; the cut uses the poorest jet, so jets of 5, 1 and 4
      // tracks give njmin 1.
      for (int k = 1; k <= n; ++k)
        if (WWTRKS.I(wwt::kCtJet + k) == j) ++m;
      njmin = std::min(njmin, m);
    }
    x[16] = y23, x[18] = float(njmin);
    if (y23 < cut(7, 7) || njmin < (el ? WWQESE.I(12) : WWQMSE.I(11))) return;
    float egam = 0;
    for (int k = 1; k <= nec; ++k) {
      const int dst = WWTRKS.I(wwt::kEcDst + k);
      qg::Blk b;
      const float e = b.fetch(qg::kECAL, dst) ? b.R(QGERPA.JEE) : 0.0f;
      // Clusters no harder than the best photon so far are skipped before the isolation call. A
      // photon must also be isolated and have no selected track pointing to its cluster.
      if (e <= egam) continue;
      float cone = 0;
      int ntk = 0, ncl = 0, ie = 0;
      WWISO("ECAL", dst, 0.2f, cone, ntk, ncl, nullptr, nullptr, ie);
      if (cone >= WWQESE.R(2)) continue;
      bool tracked = false;
      for (int i = 1; i <= n && !tracked; ++i) tracked = dst_track(WWTRKS.I(wwt::kCtDst + i)).ieca == dst;
      if (!tracked) egam = e;
    }
    // Energy of a photon recoiling against a system of squared mass 8317.439: at rs = 200 it is
    // (40000 - 8317.439) / 400, about 79.2 GeV. The photon cut is on the fraction of this energy.
    const float ez = (rs * rs - 8317.439f) / (2 * rs);
    const float rgam = ez != 0 ? egam / ez : 0.0f;
    x[19] = rgam;
    if (rgam > cut(11, 10)) return;
    isel = 1;
    count_selected(t);
  }();
  if (tuple) {
    x[17] = float(isel);
    HCDIR("//PAWC/WW/QQLN", " ");
    HFN(1, x);
  }
  WWQCUT("RESTORE", status);
}

void WWQLTV(int& isel, int& ierr) {
  int t = 0;
  WWTYPE(t);
  if (t > 8 || t < 0) t = 0;
  WWSTAT.I(30) += 1;
  WWSTAT.I(21 + t) += 1;
  isel = 0, ierr = 0;
  WWLEPT.clear();
  int status = 0;
  WWQCUT("SAVE", status);
  WWQCUT(" ", status);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  [&] {
    const int n = WWTRKS.I(wwt::kNct);
    if (n < WWQLTC.I(1) || WWTRKS.I(wwt::kNec) < WWQLTC.I(2) || n <= 0) return;
    float best = 0;
    int ilep = 0, type = 0;
    for (int i = 1; i <= n; ++i) {
      const int dst = WWTRKS.I(wwt::kCtDst + i);
      const float p = dst_track(dst).p;
      int iel = 0, imu = 0;
      WWELID(dst, iel);
      WWMUID(dst, imu);
      // The hardest track is chosen whatever its identification, and its type is kept with it; a
      // softer identified lepton does not replace it.
      if (p > best) best = p, ilep = i, type = (iel != 0 ? 1 : 0) + 2 * (imu != 0 ? 1 : 0);
    }
    if (ilep == 0) return;
    const int dst = WWTRKS.I(wwt::kCtDst + ilep);
    float pcone = 0;
    int ntk = 0, ncl = 0, e = 0;
    WWISO("CTRK", dst, 0.2f, pcone, ntk, ncl, nullptr, nullptr, e);
    int cls = 0;
    // An identified track that fails the class 1 cuts may still pass as class 2 if that class is
    // enabled, and it keeps its type.
    if (type >= 1 && pcone < WWQLTC.R(6) && best > WWQLTC.R(8)) cls = 1;
    else if (WWQLTC.I(3) != 0 && pcone < WWQLTC.R(7) && best > WWQLTC.R(9)) cls = 2;
    if (cls == 0) return;
    WWLEPT.I(wwlept::kCount) = 1;
    record_lepton(ilep, dst, dst_track(dst).ieca, type);
    const float mass = type == 1 ? 0.000511f : type >= 2 ? 0.106f : 0.0f;
    // Word 4 of each five-word entry is the mass. It is set on the track and on its selected
    // clusters before visible_system reads them.
    WWTRKS.R(wwt::kCtP + 5 * ilep + 4) = mass;
    if (WWLEPT.I(wwlept::kEcal) > 0) WWTRKS.R(wwt::kEcP + 5 * WWLEPT.I(wwlept::kEcal) + 4) = mass;
    if (WWLEPT.I(wwlept::kHcal) > 0) WWTRKS.R(wwt::kHcP + 5 * WWLEPT.I(wwlept::kHcal) + 4) = mass;
    float m[5] = {0, 0, 0, 0, 0}, p[5];
    int gerr = 0;
    visible_system(type, p, gerr);
    const float rs = 2 * beam_energy();
    if (gerr == 0) {
      double norm = 0;
      for (int c = 0; c < 5; ++c) norm += double(p[c]) * p[c];
      if (std::sqrt(norm) > 1e-9) {
        // The missing momentum is minus the visible one. When the energy flow fails or is empty, m
        // stays zero and the visible energy is set to 0 for the cuts below.
        for (int c = 0; c < 3; ++c) m[c] = -p[c];
        m[3] = rs - p[3];
      } else {
        p[3] = 0;
      }
    } else {
      p[3] = 0;
    }
    const float mm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const bool c1 = cls == 1;
    // The test on rs comes first so that neither ratio divides by zero.
    if (rs <= 0 || mm / rs < WWQLTC.R(4) || p[3] / rs > WWQLTC.R(5)) return;
    if (std::sqrt(m[0] * m[0] + m[1] * m[1]) <= WWQLTC.R(c1 ? 12 : 13)) return;
    if ((mm > 0 ? std::fabs(m[2] / mm) : 0.0f) > WWQLTC.R(c1 ? 10 : 11)) return;
    isel = 1;
    count_selected(t);
  }();
  WWQCUT("RESTORE", status);
  WWTRKS.I(wwt::kMode) = mode;
}
