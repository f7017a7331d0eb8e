// The fall-back of the qq l nu likelihood selection: a lepton seen as a
// calorimeter blob, electron-like (an isolated energetic cluster) or
// muon-like (a small deposit with muon-chamber hits), judged by fixed cuts
// on its event variables.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

constexpr int kHistQlv5 = 22;  // /WWHIST/ switch "QLV5"

void fill_all(int base, int c) {
  const int t = TRUELP.I(truelp::kClass);
  for (int j = 1; j <= 29; ++j) wwql::fill(t + base + 10 * j, WWREF.refvar(j, c));
}

float cone(int c, float r) {
  static int32_t it[wwt::kMaxObjects], ic[wwt::kMaxObjects];
  float esum = 0;
  int nt = 0, nc = 0, ierr = 0;
  WWISO("ECAL", c, r, esum, nt, nc, it, ic, ierr);
  return ierr == 0 ? esum : 0.0f;
}

void sprime(int c) {
  float sq = 0, prob = 0;
  int icat = 0, ierr = 0;
  WWSPR(" ", sq, prob, icat, ierr);
  const float lp = prob > 0 ? std::log10(prob) : -10.0f;
  WWREF.refvar(17, c) = lp;
  WWREF.refvar(18, c) = lp > -3 && lp < 0 ? sq : 0.1f;
}

// The largest momentum among the DST tracks pointing to ECAL block c, with
// its track (-999 when none).
void hardest_track(int c, int& itrk, float& pmax) {
  itrk = -999, pmax = 0;
  const int n = qg::count(qg::kCTRK);
  for (int t = 1; t <= n; ++t) {
    qg::Blk b;
    if (b.fetch(qg::kCTRK, t) && b.I(QGCIPA.JCIECA) == c && b.R(QGCRPA.JCP) > pmax) itrk = t, pmax = b.R(QGCRPA.JCP);
  }
}

// Variables 7-13 of the visible system p (px, py, pz, E) against the
// cluster (pc, ec) and a lepton energy el.
void visible(int c, const double* p, const float* pc, float el) {
  const float ecm = EVVARS.R(evvars::kEcm);
  const double pm = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  auto rv = [c](int j) -> float& { return WWREF.refvar(j, c); };
  rv(7) = ecm > 0 ? float(p[3] / ecm) : 0.0f;
  rv(8) = ecm > 0 ? float(pm / ecm) : 0.0f;
  rv(9) = pm > 0 ? float(std::fabs(p[2]) / pm) : 0.0f;
  rv(10) = float(std::hypot(p[0], p[1]));
  rv(11) = pm > 0 && pc[3] > 0 ? float(-((p[0] * pc[0] + p[1] * pc[1] + p[2] * pc[2]) / pc[3]) / pm) : 0.0f;
  const double m2 = 2 * pm * el * (1 - rv(11));
  rv(13) = m2 > 0 ? float(std::sqrt(m2)) : 0.0f;
  if (pc[3] > 0) rv(15) = pc[2] / pc[3];
}

// Two Durham jets of all objects into /WWJETZ/; variables 23, 25, 26.
void jets(int c, const double* p) {
  WWTRKS.I(wwt::kMode) = 1111;
  float ymax = 0, ymin = 0;
  int ierr = 0;
  WWJET(2, "D", ymax, ymin, ierr);
  EVVARS.R(evvars::kY23) = ymin;
  const double pm = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  float best = -2.0f, cz[2] = {0, 0};
  for (int j = 1; j <= 2; ++j) {
    float pj[5] = {};
    WWGCE(2, j, pj, ierr);
    for (int w = 0; w < 5; ++w) WWJETZ.R(5 * j + w) = pj[w];
    if (pm * pj[3] != 0) best = std::max(best, float(-(p[0] * pj[0] + p[1] * pj[1] + p[2] * pj[2]) / pm / pj[3]));
    cz[j - 1] = pj[3] != 0 ? std::fabs(pj[2]) / pj[3] : 0.0f;
  }
  WWREF.refvar(23, c) = best;
  WWREF.refvar(25, c) = std::max(cz[0], cz[1]), WWREF.refvar(26, c) = std::min(cz[0], cz[1]);
}

void visible_flow(double* p) {
  WWTRKS.I(wwt::kMode) = 11111;
  float pv[5] = {};
  int ierr = 0;
  WWGCE(2, 0, pv, ierr);
  for (int w = 0; w < 4; ++w) p[w] = pv[w];
}

bool electron_like(int& isel, int& itrk, int& iclu, bool& ran, float& pmax) {
  const int type = WBLOBS.I(3) ? 3 : WBLOBS.I(6) ? 6 : 0;
  if (type == 0) return false;
  const int c = WBLOBS.I(wblobs::kEcal + type);
  auto rv = [](int j) -> float& { return WWREF.refvar(j, 8); };
  if (type == 3) {
    qg::Blk t;
    rv(21) = t.fetch(qg::kCTRK, WBLOBS.I(wblobs::kTrack + 3)) ? float(t.I(QGCIPA.JCNHCV) % 100) : 0.0f;
  }
  iclu = c >= 1 && c <= 500 ? WWTRKS.I(wwt::kEcOf + c) : 0;
  qg::Blk e;
  if (!e.fetch(qg::kECAL, c) || !(e.R(QGERPA.JEE) > 30.0f) || !(EVVARS.R(evvars::kSmallAngle) < 30.0f) || iclu < 1)
    return false;
  sprime(8);
  using namespace wwlept;
  WWLEPT.I(kCount) = 1, WWLEPT.I(kEcal) = iclu, WWLEPT.I(kNecal) = 1;
  int nt = 0;
  float e16 = 0;
  for (int i = 1; i <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++i) {
    qg::Blk t;
    if (!t.fetch(qg::kCTRK, WWTRKS.I(wwt::kCtDst + i)) || t.I(QGCIPA.JCIECA) != c) continue;
    if (nt < 5) WWLEPT.I(kTracks + nt) = i;
    ++nt;
    e16 += WWTRKS.R(wwt::kCtP + 5 * i + 3);
  }
  WWLEPT.I(kNtracks) = nt;
  rv(16) = e16;
  hardest_track(c, itrk, pmax);
  ran = true;
  WWLEPT.I(kNhcal) = 0;
  double p[4];
  visible_flow(p);
  rv(19) = p[3] > 0 ? float(p[2] / p[3]) : rv(19);
  const float* pc = WWTRKS.rat(wwt::kEcP + 5 * iclu);
  for (int w = 0; w < 4; ++w) p[w] += pc[w];
  rv(1) = pc[3];
  rv(2) = cone(c, 0.2f), rv(14) = cone(c, 0.5f);
  rv(3) = 0;
  for (int j = 4; j <= 6; ++j) rv(j) = WWREF.refvar(j, 1);
  visible(8, p, pc, pc[3]);
  jets(8, p);
  // The fit with the cluster alone as the lepton.
  WWLEPT.I(kCount) = 1, WWLEPT.I(kNtracks) = 0, WWLEPT.I(kNhcal) = 0;
  WWLEPT.I(kEcal) = iclu, WWLEPT.I(kNecal) = 1, WWLEPT.I(kTracks) = 0;
  float lpar[3] = {}, lv[9] = {}, prob = 0, wm[2] = {}, wmerr[4], pmass[4], pfit[12];
  int lerr = 0, ferr = 0;
  WWLPAR(1, "C", 0, lpar, lv, lerr);
  wwql::two_jet_fit(lpar, lv, 0.0005f, 2, 2, 5, wm, ferr, prob, wm, wmerr, pmass, pfit);
  WWLEPT.I(kCount) = 0;
  rv(27) = lerr == 0 && ferr == 0 && prob > 0.01f ? wm[0] : 0.0f;
  const bool hist = WWHIST.I(kHistQlv5) != 0;
  if (hist) fill_all(70000, 8);
  if (rv(4) > 5 && rv(5) > 7 && rv(27) > 60 && (rv(1) < 75 || WBLOBS.I(3)) && rv(23) < 0.9f && rv(9) < 0.95f &&
      rv(14) < 2.5f && (rv(17) > 0 || rv(17) < -3) && rv(7) < 1.0f && rv(8) > 0.1f) {
    isel = 1;
    if (hist) fill_all(60000, 8);
  }
  return true;
}

}  // namespace

void WWNUTS(int& isel, int& itrk, int& iclu) {
  bool ran = false;
  float pmax = 0;
  electron_like(isel, itrk, iclu, ran, pmax);
  if (isel != 0) return;
  int type = 0;
  for (int k : {7, 8, 1, 4, 5})
    if (type == 0 && WBLOBS.I(k)) type = k;
  if (type == 0) return;
  const int c = WBLOBS.I(wblobs::kEcal + type);
  if (c < 1) return;
  const int place = c <= 500 ? WWTRKS.I(wwt::kEcOf + c) : 0;
  if (place < 1) return;
  iclu = place;
  auto rv = [](int j) -> float& { return WWREF.refvar(j, 9); };
  rv(2) = cone(c, 0.2f), rv(14) = cone(c, 0.5f);
  sprime(9);
  const float* pc = WWTRKS.rat(wwt::kEcP + 5 * place);
  rv(16) = pc[3];
  using namespace wwlept;
  WWLEPT.I(kEcal) = place, WWLEPT.I(kCount) = 1, WWLEPT.I(kNecal) = 1, WWLEPT.I(kNtracks) = 0;
  // The lepton energy: the hardest track on the blob's cluster, found here
  // when the electron-like step did not look for it in this event; the
  // blob's own track without one.
  if (!ran) {
    int t = 0;
    hardest_track(c, t, pmax);
    qg::Blk b;
    if (t < 0 && b.fetch(qg::kCTRK, WBLOBS.I(wblobs::kTrack + type))) pmax = b.R(QGCRPA.JCP);
  }
  rv(1) = pmax;
  double p[4];
  visible_flow(p);
  visible(9, p, pc, rv(1));
  rv(19) = p[3] > 0 ? float(p[2] / p[3]) : rv(19);
  jets(9, p);
  const bool hist = WWHIST.I(kHistQlv5) != 0;
  if (rv(8) > 0.1f && rv(11) > -0.8f && rv(7) > 0.3f && rv(7) < 0.7f && rv(2) < 5.0f && rv(10) > 8.0f &&
      rv(18) < 5.0f) {
    isel = 2;
    if (hist) fill_all(80000, 9);
  }
  if (hist) fill_all(90000, 9);
}
