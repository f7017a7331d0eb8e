// Lepton candidates outside the object selection (blobs), the check of a
// single-W-like event, the class probabilities against each reference
// sample, and the HCAL block matching a track.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

// Finds isolated lepton candidates that the object selection left out, and rates events against
// reference samples. WWBLOB clears WBLOBS, fills types 1 to 8 in passes over tracks, muons and
// ECAL objects, then derives the summary flags from them. Its passes share pmax and emax, so the
// muon pass competes with what the track pass stored. WWOBLO marks single-W-like events from two
// jets, while WWCATL turns reference densities into pairwise probabilities and WWHCTW finds the
// HCAL block nearest a track.
constexpr float kPi = 3.14159265f;
constexpr int kHistQlv8 = 25;  // /WWHIST/ switch "QLV8"

// Relative error above one half, tested only above 5: p = 20 with dp = 12 is bad, p = 4 never is.
bool bad_momentum(float p, float dp) { return p > 5.0f && dp / p > 0.5f; }

// List place of DST block k of a kind in /WWTRKS/, 0 when not selected.
int place(int of, int k) { return k >= 1 && k <= 500 ? WWTRKS.I(of + k) : 0; }

// On an error nclu and first stay untouched, so callers that read them must preset them. The 1e30
// fails every upper limit on the isolation energy.
float iso(const char* type, int index, float cone, int* nclu = nullptr, int32_t* first = nullptr) {
  float esum = 0;
  int nt = 0, nc = 0, ierr = 0;
  static int32_t it[wwt::kMaxObjects], ic[wwt::kMaxObjects];
  WWISO(type, index, cone, esum, nt, nc, it, ic, ierr);
  if (ierr != 0) return 1e30f;  // no measurement: not isolated
  if (nclu) *nclu = nc;
  if (first) *first = nc > 0 ? ic[0] : 0;
  return esum;
}

// With trk = 0 the track entry and pmax keep their former values; only the flag, ECAL entry and
// emax change.
void store(int type, int trk, int ecal, float p, float e, float* pmax, float* emax) {
  WBLOBS.I(type) = 1;
  if (trk > 0) WBLOBS.I(wblobs::kTrack + type) = trk;
  WBLOBS.I(wblobs::kEcal + type) = ecal;
  if (trk > 0) pmax[type] = p;
  emax[type] = e;
}

// JBIT counts bits from 1, so bit 19 has weight 262144. A mask of 1835008 has bits 19, 20 and 21
// set and gives 3.
int bits_19_31(int32_t w) {
  int n = 0;
  for (int b = 19; b <= 31; ++b) n += JBIT(w, b);
  return n;
}

}  // namespace

void WWBLOB() {
  WBLOBS.clear();
  float pmax[11] = {}, emax[11] = {};
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const int nctr = g.I(QGGIPA.JGNCTR), nmuo = g.I(QGGIPA.JGNMUO);

  for (int t = 1; t <= nctr; ++t) {
    qg::Blk c;
    if (!c.fetch(qg::kCTRK, t)) continue;
    const int s = place(wwt::kCtOf, t);
    const float p = c.R(QGCRPA.JCP), dp = c.R(QGCRPA.JCDP);
    const bool bad = bad_momentum(p, dp);
    // A selected, flagged track is already a lepton and is passed over, unless its momentum is
    // bad.
    if (s > 0 && WWTRKS.I(wwt::kCtFlag + s) != 0 && !bad) continue;
    const int ieca = c.I(QGCIPA.JCIECA);
    if (ieca <= 0 || place(wwt::kEcOf, ieca) <= 0) continue;
    qg::Blk e;
    e.fetch(qg::kECAL, ieca);
    const float ecl = e.R(QGERPA.JEE);
    const float e02 = iso("CTRK", t, 0.2f), e05 = iso("CTRK", t, 0.5f);
    if (!(e02 < 2.0f && e05 < 5.0f)) continue;
    // The threshold climbs with each accepted track: after 15 is stored, 12 is refused and 18
    // replaces it.
    if (ecl > std::max(emax[3], 10.0f) && e05 < 2.0f && !bad) {
      store(3, t, ieca, ecl, ecl, pmax, emax);
    }
    const int32_t mmsk = c.I(QGCIPA.JCMMSK);
    if (ecl > 0.2f && ecl < 10.0f && mmsk > 262143 && bits_19_31(mmsk) >= 3 && p > std::max(pmax[1], 1.0f))
      store(bad ? 8 : 1, t, ieca, p, ecl, pmax, emax);
    // Type 2 needs no muon mask, so the track just stored as type 1 must be kept from filling
    // both.
    if (t != WBLOBS.I(wblobs::kTrack + 1) && ecl > 0.2f && ecl < 2.0f && !bad && p > std::max(pmax[2], 10.0f))
      store(2, t, ieca, p, ecl, pmax, emax);
  }

  for (int m = 1; m <= nmuo; ++m) {
    qg::Blk mu;
    if (!mu.fetch(qg::kMUON, m)) continue;
    const int ic = mu.I(QGMIPA.JMIECA), kode = mu.I(QGMIPA.JMKODE), ntr = mu.I(QGMIPA.JMNCTR);
    // Decimal digits of the code: 2020 gives tens 2 and thousands 2, 2000 gives tens 0 and
    // thousands 2.
    const int tens = std::abs(kode) / 10 % 10, thousands = std::abs(kode) / 1000 % 10;
    if (ic > 0) {
      // A muon with a well-measured track belongs to the track pass; here only trackless or badly
      // measured ones count.
      bool use = ntr == 0;
      if (!use) {
        qg::Blk c;
        use = c.fetch(qg::kCTRK, ntr) && bad_momentum(c.R(QGCRPA.JCP), c.R(QGCRPA.JCDP));
      }
      qg::Blk e;
      if (!use || std::fabs(std::cos(mu.R(QGMRPA.JMMTHE))) <= 0.9f || !e.fetch(qg::kECAL, ic)) continue;
      const float ecl = e.R(QGERPA.JEE);
      if (!(ecl > 0.2f) || place(wwt::kEcOf, ic) <= 0 || tens + thousands == 0) continue;
      if (!(iso("ECAL", ic, 0.5f) < 5.0f && iso("ECAL", ic, 0.2f) < 2.0f)) continue;
      const int type = tens == 0 ? 5 : 4;
      bool pointed = false;
      for (int t = 1; t <= nctr; ++t) {
        qg::Blk c;
        if (!c.fetch(qg::kCTRK, t) || c.I(QGCIPA.JCIECA) != ic) continue;
        // Set before the momentum test, so even a slow track on this ECAL object rules out types 4
        // and 5.
        pointed = true;
        const float p = c.R(QGCRPA.JCP);
        if (p <= pmax[1]) continue;
        if (bad_momentum(p, c.R(QGCRPA.JCDP))) store(8, t, ic, p, ecl, pmax, emax);
        else if (place(wwt::kCtOf, t) <= 0) store(1, t, ic, p, ecl, pmax, emax);
      }
      if (!pointed) store(type, 0, ic, 0, ecl, pmax, emax);
    } else if (kode == 20 || kode == 2000 || kode == 2020) {
      const float x = mu.R(QGMRPA.JMX), y = mu.R(QGMRPA.JMY), z = mu.R(QGMRPA.JMZ);
      // The z test comes first and avoids dividing by zero when the whole position is zero.
      if (z == 0 || std::fabs(z) / std::sqrt(x * x + y * y + z * z) <= 0.9f) continue;
      int nclu = 0;
      int32_t first = 0;
      // Called for the count and first list place only; after an error nclu is still 0 and the
      // muon is dropped.
      iso("MUON", m, 0.1f, &nclu, &first);
      if (nclu != 1 || ntr != 0) continue;
      qg::Blk e;
      // first is a place in the selected list, which has to be translated to a DST block number
      // before the fetch.
      const int blk = first >= 1 && first <= wwt::kMaxEc ? WWTRKS.I(wwt::kEcDst + first) : 0;
      if (!e.fetch(qg::kECAL, blk) || !(e.R(QGERPA.JEE) < 2.0f)) continue;
      // Type 7 sets its flag alone, with no track or ECAL entry for a reader to use.
      if (iso("MUON", m, 0.5f) < 2.0f) WBLOBS.I(7) = 1;
    }
  }

  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc); ++n) {
    const int e = WWTRKS.I(wwt::kEcDst + n);
    qg::Blk b;
    if (!b.fetch(qg::kECAL, e)) continue;
    if (std::fabs(std::cos(b.R(QGERPA.JETHET))) <= 0.9f || b.I(QGEIPA.JENCTR) >= 1) continue;
    const float en = b.R(QGERPA.JEE);
    if (iso("ECAL", e, 0.5f) < 2.0f && en > std::max(emax[6], 20.0f)) {
      WBLOBS.I(6) = 1, WBLOBS.I(wblobs::kEcal + 6) = e;
      emax[6] = en;
    }
  }

  for (int k = 1; k <= 10; ++k)
    if (WBLOBS.I(k)) WBLOBS.I(wblobs::kAny) = 1;
  for (int k : {1, 4, 5, 7, 8})
    if (WBLOBS.I(k)) WBLOBS.I(wblobs::kMuon) = 1;
  if (WBLOBS.I(3) || WBLOBS.I(6)) WBLOBS.I(wblobs::kElectron) = 1;
  // The last match wins, so priority rises along the list: 1 and 7 together give 1, and 8 beats
  // all others.
  if (WBLOBS.I(wblobs::kMuon))
    for (int k : {7, 5, 4, 1, 8})
      if (WBLOBS.I(k)) WBLOBS.I(wblobs::kMuonType) = k;
  if (WBLOBS.I(wblobs::kElectron)) WBLOBS.I(wblobs::kElectronType) = WBLOBS.I(3) ? 3 : 6;
}

namespace wwql {
// Gives 0 for back-to-back transverse directions, 90 for perpendicular and 180 for parallel ones
// or a vanishing transverse momentum. A vector without positive energy gives -1. Handling c at or
// beyond ±1 first keeps rounding from reaching acos.
float acoplanarity(const float* p1, const float* p2) {
  if (!(p1[3] > 0 && p2[3] > 0)) return -1.0f;
  const double t1 = std::hypot(double(p1[0]), double(p1[1])), t2 = std::hypot(double(p2[0]), double(p2[1]));
  const double c = t1 > 0 && t2 > 0 ? (double(p1[0]) * p2[0] + double(p1[1]) * p2[1]) / (t1 * t2) : 1.0;
  if (c >= 1) return 180.0f;
  if (c <= -1) return 0.0f;
  return float(180.0 - std::acos(c) * 57.29578);
}
}  // namespace wwql

void WWOBLO() {
  WWTRKS.I(wwt::kMode) = 11100111;
  float ymax = 0, ymin = 0;
  int ierr = 0;
  WWJET(2, "D", ymax, ymin, ierr);
  EVVARS.R(evvars::kY23) = ymin;
  float pj[2][5] = {};
  for (int j = 1; j <= 2; ++j) WWGCE(2, j, pj[j - 1], ierr);
  const float acop = wwql::acoplanarity(pj[0], pj[1]);
  const float efwd = EVVARS.R(evvars::kSmallAngle);
  // The class is set before the histogram switch is read, so filling histograms cannot change the
  // selection.
  if (!(pj[0][3] > 0 && pj[1][3] > 0) || acop < 10.0f || efwd > 5.0f) WWQQLV.I(wwqqlv::kClass) = 11;
  if (WWHIST.I(kHistQlv8) == 0) return;
  const int t = TRUELP.I(truelp::kClass), st = WWQQLV.I(wwqqlv::kStatus);
  // Status 2 with true class 3 fills 510223 and 510213; statuses other than 2 and 4 fill nothing.
  const int base = st == 2 ? 510000 : st == 4 ? 530000 : 0;
  if (base == 0) return;
  HF1(base + 220 + t, acop, 1.0f);
  HF1(base + 210 + t, efwd, 1.0f);
}

void WWCATL(int k) {
  static const int kSamples[6] = {1, 2, 3, 4, 6, 7};
  if (k < 1 || k > 7 || k == 5) return;
  double prod[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (int j = 1; j <= 29; ++j) {
    if (WWREF.refus2(j, k) == 0) continue;
    const int h = wwql::lk_bin(j, WWREF.refvar(j, k));
    for (int m : kSamples) {
      const float v = WWREF.refpd2(j, k, m, h);
      // One empty bin makes the sample's whole product zero.
      prod[m] *= v > 0 ? v : 0;
    }
  }
  for (int m : kSamples) prod[m] *= WWREF.refnev(k, m);
  for (int m : kSamples) {
    const double d = prod[k] + prod[m];
    // Products 0.03 and 0.01 give 0.75, and m = k gives 0.5. The value -999 marks a pair where
    // both products vanish.
    WWREF.catprb(k, m) = d > 0 ? float(prod[k] / d) : -999.0f;
  }
}

void WWHCTW(int itrk, int& ihcal) {
  ihcal = 0;
  qg::Blk c;
  if (!c.fetch(qg::kCTRK, itrk)) return;
  const float th = c.R(QGCRPA.JCTHHC), ph = c.R(QGCRPA.JCPHHC);
  float best = 999.0f;
  const int n = qg::count(qg::kHCAL);
  for (int h = 1; h <= n; ++h) {
    qg::Blk b;
    if (!b.fetch(qg::kHCAL, h) || b.I(QGHIPA.JHNTOW) == 0) continue;
    const float dth = th - b.R(QGHRPA.JHTHET);
    float dph = ph - b.R(QGHRPA.JHPHI);
    // Wraps across the phi boundary: 6.2 becomes about 0.083. The sign may flip, but only the size
    // is used below.
    if (dph > kPi) dph = 2 * kPi - dph;
    else if (dph < -kPi) dph = -2 * kPi - dph;
    if (std::fabs(dth) > 0.15f || std::fabs(dph) > 0.1f) continue;
    const float d = std::sqrt(dph * dph + dth * dth);
    // Strictly smaller, so on a tie the lower block number stays; ihcal remains 0 when nothing
    // lies in the window.
    if (d < best) best = d, ihcal = h;
  }
}
