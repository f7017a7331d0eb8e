// The semileptonic kinematic fit set-up and the rejections of the qq l nu
// likelihood selection: a second lepton of opposite charge (qq l l, ZZ),
// a muon-like blob along the missing momentum, and an electron event
// incompatible with W-pair production.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

constexpr int kHistQlv1 = 18, kHistQlv8 = 25;  // /WWHIST/ switches "QLV1", "QLV8"

using wwql::fill;
using wwql::fill2;

const float* track_five(int i) { return WWTRKS.rat(wwt::kCtP + 5 * i); }
int dst_of_track(int i) { return i >= 1 && i <= wwt::kMaxCt ? WWTRKS.I(wwt::kCtDst + i) : 0; }
float charge(int i) {
  qg::Blk c;
  return c.fetch(qg::kCTRK, dst_of_track(i)) ? c.R(QGCRPA.JCQ) : 0.0f;
}
bool opposite(int i1, int i2) { return charge(i1) * charge(i2) < 0; }
using wwql::like;
int truth() { return TRUELP.I(truelp::kClass); }

// The electron pair of the two-lepton test after its isolation step, at
// base: the second candidate's log-likelihood w3 and 0.5 rad cone energy
// w5, the pair mass, the second track's energy, the pair's log-likelihood
// l, both energies, the first candidate's 0.2 rad cone energy e02, the
// dijet against the pair mass and the charge product.
void pair_hists(int base, float w3, float w5, int i1, int i2, float l, float e02, float mjj, float mll) {
  const float e1 = track_five(i1)[3], e2 = track_five(i2)[3];
  fill(base, w3), fill(base + 10, mll), fill(base + 30, w5), fill(base + 40, e2), fill(base + 50, l);
  fill2(base + 60, e1, e2), fill(base + 80, e02), fill2(base + 100, mjj, mll);
  fill(base + 110, charge(i1) * charge(i2));
}

// Two Durham jets without the lepton objects; y23 into /EVVARS/.
void two_jets(int mode, float* j1, float* j2, int& ierr) {
  WWTRKS.I(wwt::kMode) = mode;
  float ymax = 0, ymin = 0;
  WWJET(2, "D", ymax, ymin, ierr);
  EVVARS.R(evvars::kY23) = ymin;
  int e = 0;
  WWGCE(2, 1, j1, e);
  WWGCE(2, 2, j2, e);
}

}  // namespace

namespace wwql {
int lepton_code(int type, bool track, bool mip) { return type > 2 || (type == 2 && !track) || mip ? 112 : 2; }
float lepton_mass(int type) { return type == 1 ? 0.0005f : type == 2 ? 0.106f : 1.777f; }
}  // namespace wwql

void WWQLFT(int itype, int& ierr, float& prob, float* wmass, float* wmerr, float* pmass, float* pfit) {
  const int t = WWLEPT.I(1);
  const bool track = WWLEPT.I(wwlept::kCount) >= 1 && WWLEPT.I(wwlept::kNtracks) >= 1;
  const bool mip = MIPBAG.I(1) != 0;
  float lpar[3] = {}, lv[9] = {};
  int lerr = 0;
  if (mip) {
    lpar[0] = 45.0f, lpar[1] = MIPBAG.R(2), lpar[2] = MIPBAG.R(3);
    lv[0] = 62500, lv[4] = 0.125f * MIPBAG.R(2), lv[8] = 0.785f;
  } else if (track) {
    if (t == 1) WWLPAR(1, "C", 0, lpar, lv, lerr);
    else if (t == 2) WWLPAR(1, "T", 0, lpar, lv, lerr);
    else WWLPAR(1, " ", 5, lpar, lv, lerr), lv[0] = 62500;
  } else if (t == 1) {
    WWLPAR(1, "C", 0, lpar, lv, lerr);
  } else if (t == 2) {
    WWLPAR(1, "C", 5, lpar, lv, lerr);
    lpar[0] = 45.0f, lv[0] = 62500;
  } else {
    // A tau-like lepton without a track: its cluster in the tau set-up.
    WWLPAR(1, " ", 5, lpar, lv, lerr), lv[0] = 62500;
  }
  int ferr = 0;
  wwql::two_jet_fit(lpar, lv, wwql::lepton_mass(t), wwql::lepton_code(t, track, mip), 102, itype, wmass, ferr, prob,
                    wmass, wmerr, pmass, pfit);
  // A lepton without parameters fails the fit whatever the fit says.
  ierr = ferr != 0 ? ferr : lerr;
}

namespace wwql {
void two_jet_fit(const float* lpar, const float* lv, float lmass, int lcode, int nucode, int itype,
                 const float* wmass_in, int& ierr, float& prob, float* wmass, float* wmerr, float* pmass, float* pfit) {
  float j1[5] = {}, j2[5] = {};
  int jerr = 0;
  two_jets(11111, j1, j2, jerr);
  float par[12] = {}, err[144] = {}, am[4] = {};
  for (int j = 0; j < 2; ++j) {
    float p[3], v[9] = {};
    WWJECP(j == 0 ? j1 : j2, p, v);
    for (int k = 0; k < 3; ++k) {
      par[3 * j + k] = p[k];
      err[(3 * j + k) * 13] = v[4 * k];
    }
    am[j] = (j == 0 ? j1 : j2)[4];
  }
  for (int r = 0; r < 3; ++r) {
    par[6 + r] = lpar[r];
    for (int c = 0; c < 3; ++c) err[(6 + r) + 12 * (6 + c)] = lv[r + 3 * c];
  }
  am[2] = lmass;
  const int32_t kcode[4] = {1, 1, lcode, nucode};
  const float wmf[2] = {itype == 6 ? wmass_in[0] : 0.0f, itype == 6 ? wmass_in[1] : 0.0f};
  wmass[0] = wmass[1] = 0;
  for (int k = 0; k < 4; ++k) wmerr[k] = 0, pmass[k] = am[k];
  float errf[144];
  prob = 0;
  ierr = 0;
  WWFIT(4, 1, par, err, 12, am, kcode, itype, wmf, " ", pfit, errf, wmass, wmerr, prob, ierr);
}
}  // namespace wwql

void WWFILL(int i1, int i2, int t1, int t2, int iso, float& mjj, float& mll, float& mrec) {
  using namespace wwlept;
  WWLEPT.I(kCount) = 2;
  WWLEPT.I(kTracks) = i1, WWLEPT.I(kNtracks) = 1, WWLEPT.I(1) = t1;
  WWLEPT.I(kTracks + 20) = i2, WWLEPT.I(kNtracks + 1) = 1, WWLEPT.I(2) = t2;
  WWLEPT.I(kNecal) = WWLEPT.I(kNecal + 1) = WWLEPT.I(kNhcal) = WWLEPT.I(kNhcal + 1) = 0;
  const int tr[2] = {i1, i2}, ty[2] = {t1, t2};
  double p[2][4] = {};
  for (int n = 0; n < 2; ++n) {
    qg::Blk c;
    const int d = dst_of_track(tr[n]);
    const int ieca = c.fetch(qg::kCTRK, d) ? c.I(QGCIPA.JCIECA) : 0;
    int ne = 0;
    if (ieca > 0) {
      const int at = IUCOMP(ieca, WWTRKS.at(wwt::kEcDst + 1), WWTRKS.I(wwt::kNec));
      if (at > 0) WWLEPT.I(kEcal + 20 * n) = at, ne = 1;
    }
    int ih = 0;
    WWHCTW(d, ih);
    if (ih > 0) {
      const int at = IUCOMP(ih, WWTRKS.at(wwt::kHcDst + 1), WWTRKS.I(wwt::kNhc));
      if (at > 0) WWLEPT.I(kHcal + 20 * n) = at, WWLEPT.I(kNhcal + n) = 1;
    }
    if (iso != 0) {
      static int32_t it[wwt::kMaxObjects], ic[wwt::kMaxObjects];
      float esum = 0;
      int nt = 0, nc = 0, ierr = 0;
      WWISO("CTRK", d, 0.2f, esum, nt, nc, it, ic, ierr);
      if (ierr == 0 && nt == 0 && nc == 1) WWLEPT.I(kEcal + 20 * n + ne++) = ic[0];
    }
    WWLEPT.I(kNecal + n) = ne;
    const float* v = ty[n] == 1 && ne > 0 && WWLEPT.I(kEcal + 20 * n) > 0
                         ? WWTRKS.rat(wwt::kEcP + 5 * WWLEPT.I(kEcal + 20 * n))
                         : track_five(tr[n]);
    for (int w = 0; w < 4; ++w) p[n][w] = v[w];
  }
  const double ll = 2 * (p[0][3] * p[1][3] - p[0][0] * p[1][0] - p[0][1] * p[1][1] - p[0][2] * p[1][2]);
  mll = float(ll > 0 ? std::sqrt(ll) : ll);
  const double er = EVVARS.R(evvars::kEcm) - p[0][3] - p[1][3];
  const double sx = p[0][0] + p[1][0], sy = p[0][1] + p[1][1], sz = p[0][2] + p[1][2];
  const double rec = er * er - sx * sx - sy * sy - sz * sz;
  mrec = float(rec > 0 ? std::sqrt(rec) : rec);
  float j1[5] = {}, j2[5] = {};
  int ierr = 0;
  two_jets(11111, j1, j2, ierr);
  double s[4];
  for (int w = 0; w < 4; ++w) s[w] = double(j1[w]) + j2[w];
  const double jj = s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2];
  mjj = float(jj > 0 ? std::sqrt(jj) : jj);
}

void WWQQLL() {
  if (WWQQLV.I(wwqqlv::kClass) != 0 || WWTRKS.I(wwt::kNec) <= 8 || WWTRKS.I(wwt::kNct) <= 6) return;
  const bool hist = WWHIST.I(kHistQlv8) != 0;
  const int t = truth();
  float mjj = 0, mll = 0, mrec = 0;
  if (SECBES.R(3) > -12) {
    WWFILL(BESTE.I(4), BESTE.I(3), 1, 1, 0, mjj, mll, mrec);
    const float l = BESTE.R(25 + BESTE.I(1)) + SECBES.R(3);
    const float e2 = track_five(BESTE.I(3))[3];
    if (hist) {
      fill(t + 300000, SECBES.R(3)), fill(t + 300010, mll), fill(t + 300020, SECBES.R(7));
      fill(t + 300030, SECBES.R(5)), fill(t + 300040, e2), fill(t + 300050, l);
      fill2(t + 300060, track_five(BESTE.I(4))[3], e2);
    }
    const bool pair = l > -14 && mll > 5;
    if (hist && pair) fill(t + 301000, SECBES.R(3)), fill(t + 301010, mll);
    const bool near = pair && (SECBES.R(7) < 5 || mll > 50);
    if (hist && near) fill(t + 301020, SECBES.R(7));
    if (near && (SECBES.R(5) < 5 || e2 > 10)) {
      const float qq = charge(BESTE.I(4)) * charge(BESTE.I(3));
      if (hist) {
        fill(t + 301030, SECBES.R(5)), fill(t + 301040, e2);
        fill(t + 301050, l), fill2(t + 301060, track_five(BESTE.I(4))[3], e2);
        fill(t + 301070, float(std::min(WWTRKS.I(wwt::kNct), WWTRKS.I(wwt::kNec)))), fill(t + 301080, BESTE.R(539));
        fill2(t + 301100, mjj, mll), fill(t + 301110, qq);
      }
      if (qq < 0) WWQQLV.I(wwqqlv::kClass) = 8, WWQQLV.I(wwqqlv::kStatus) = 4;
    }
  }
  if (WWQQLV.I(wwqqlv::kClass) == 0 && SECBES.R(4) > -12) {
    WWFILL(BESTM.I(4), BESTM.I(3), 2, 2, 0, mjj, mll, mrec);
    const float l = BESTM.R(24 + BESTM.I(1)) + SECBES.R(4);
    const float e2 = track_five(BESTM.I(3))[3];
    if (hist) {
      fill(t + 310000, SECBES.R(4)), fill(t + 310010, mll), fill(t + 310020, SECBES.R(8));
      fill(t + 310030, SECBES.R(6)), fill(t + 310040, e2), fill(t + 310050, l);
      fill2(t + 310060, track_five(BESTM.I(4))[3], e2);
    }
    const bool pair = l > -12 && mll > 5;
    if (hist && pair) fill(t + 311050, l), fill(t + 311010, mll);
    if (pair && (SECBES.R(6) < 5 || mll > 50)) {
      const float qq = charge(BESTM.I(4)) * charge(BESTM.I(3));
      if (hist) {
        fill(t + 311020, SECBES.R(8)), fill(t + 311030, SECBES.R(6));
        fill(t + 311000, SECBES.R(4)), fill(t + 311040, e2), fill2(t + 311060, track_five(BESTM.I(4))[3], e2);
        fill(t + 311070, float(std::min(WWTRKS.I(wwt::kNct), WWTRKS.I(wwt::kNec)))), fill(t + 311080, BESTM.R(537));
        fill2(t + 311100, mjj, mll), fill(t + 311110, qq);
      }
      if (qq < 0) WWQQLV.I(wwqqlv::kClass) = 9, WWQQLV.I(wwqqlv::kStatus) = 4;
    }
  }
}

void WWZZRJ() {
  const bool hist = WWHIST.I(kHistQlv8) != 0;
  const int t = truth();
  const float ecm = EVVARS.R(evvars::kEcm);
  float mjj = 0, mll = 0, mrec = 0, prob = 0, wm[2] = {}, wmerr[4], pmass[4], pfit[12];
  int ierr = 0;
  if (WWREF.refcut(1) < like(1) && WWREF.preok(1) && SECBES.R(3) > -50 && WWREF.refvar(7, 1) > 0.6f) {
    if (hist) {
      fill(t + 200000, SECBES.R(3)), fill(t + 200020, SECBES.R(7)), fill(t + 200030, SECBES.R(5));
      fill(t + 200040, track_five(BESTE.I(3))[3]);
    }
    if (SECBES.R(3) > -8) {
      // The electron pair as tracks.
      WWFILL(BESTE.I(4), BESTE.I(3), 2, 2, 0, mjj, mll, mrec);
      fill(t + 200010, mll);
      if (hist && !(SECBES.R(5) < 5) && mll > 70) fill(t + 201020, SECBES.R(7));
      const bool isolated = SECBES.R(5) < 5 || (mll > 70 && SECBES.R(7) < 5);
      if (hist && isolated) pair_hists(t + 201000, SECBES.R(3), SECBES.R(5), BESTE.I(4), BESTE.I(3),
                                       BESTE.R(25 + BESTE.I(1)) + SECBES.R(3), BESTE.R(539), mjj, mll);
      if (isolated && opposite(BESTE.I(4), BESTE.I(3))) {
        WWLEPT.I(wwlept::kCount) = 1;
        WWQLFT(5, ierr, prob, wm, wmerr, pmass, pfit);
        if (ierr == 0 && prob > 0.01f && std::fabs(wm[0] - 80) <= 4) {
          fill(t + 201120, wm[0]);
        } else {
          WWQQLV.I(wwqqlv::kClass) = 8;
          WWLEPT.I(wwlept::kCount) = 2;
        }
      }
    }
  }
  const int k = WWQQLV.I(wwqqlv::kStatus) == 2 && WWQQLV.I(wwqqlv::kClass) == 4 ? 4 : 2;
  if (WWREF.refcut(k) < like(k) && WWREF.preok(k) && SECBES.R(4) > -50 && WWREF.refvar(7, k) > 0.6f) {
    WWFILL(BESTM.I(4), BESTM.I(3), 2, 2, 0, mjj, mll, mrec);
    const float e2 = track_five(BESTM.I(3))[3];
    if (hist) {
      fill(t + 210000, SECBES.R(4)), fill(t + 210010, mll), fill(t + 210020, SECBES.R(8));
      fill(t + 210030, SECBES.R(6)), fill(t + 210040, e2);
    }
    if (SECBES.R(4) > -8) {
      const float lp = WWREF.refvar(17, k);
      const bool good = lp > -3 && lp < 0 && WWREF.refvar(18, k) > ecm - 4 && SECBES.R(4) > -6;
      if (hist && !(SECBES.R(6) < 5) && mll > 70) fill(t + 211020, SECBES.R(8));
      const bool isolated = SECBES.R(6) < 5 || (mll > 70 && SECBES.R(8) < 5) || good;
      if (hist && isolated) fill(t + 211000, SECBES.R(4)), fill(t + 211040, e2);
      if (isolated && opposite(BESTM.I(4), BESTM.I(3))) {
        WWLEPT.I(wwlept::kCount) = 1;
        WWQLFT(5, ierr, prob, wm, wmerr, pmass, pfit);
        if (mll < 60 && ierr == 0 && prob > 0.01f && std::fabs(wm[0] - 80) <= 5) {
          fill(t + 211120, wm[0]);
        } else {
          WWQQLV.I(wwqqlv::kClass) = 9;
          WWLEPT.I(wwlept::kCount) = 2;
          if (hist) {
            fill(t + 211010, mll), fill(t + 211030, SECBES.R(6));
            fill(t + 211050, BESTM.R(24 + BESTM.I(1)) + SECBES.R(4));
            fill2(t + 211060, track_five(BESTM.I(4))[3], e2), fill(t + 211080, BESTM.R(537));
            fill2(t + 211100, mjj, mll), fill(t + 211110, charge(BESTM.I(4)) * charge(BESTM.I(3)));
          }
        }
      }
    }
  }
  const int st = WWQQLV.I(wwqqlv::kStatus);
  const int type = WBLOBS.I(wblobs::kMuonType);
  if ((st == 1 || st == 2) && WWREF.refcut(k) < like(k) && WWREF.preok(k) && WWREF.refvar(7, k) > 0.5f &&
      WBLOBS.I(wblobs::kMuon) != 0 && type > 0) {
    WWTRKS.I(wwt::kMode) = 1111;
    float pv[5] = {};
    WWGCE(2, 0, pv, ierr);
    qg::Blk e;
    const bool has = type <= 10 && e.fetch(qg::kECAL, WBLOBS.I(wblobs::kEcal + type));
    const float en = has ? e.R(QGERPA.JEE) : 0.0f;
    const double pm = std::sqrt(double(pv[0]) * pv[0] + double(pv[1]) * pv[1] + double(pv[2]) * pv[2]);
    double c = -999.0;
    if (en > 0 && std::fabs(pv[2]) > 0.1f && pm > 0) {
      const double th = e.R(QGERPA.JETHET), ph = e.R(QGERPA.JEPHI);
      c = -(pv[0] * std::sin(th) * std::cos(ph) + pv[1] * std::sin(th) * std::sin(ph) + pv[2] * std::cos(th)) / pm;
    }
    if (hist) fill(t + 211090, float(c));
    if (c > 0.8) WWQQLV.I(wwqqlv::kClass) = 9, WWQQLV.I(wwqqlv::kStatus) = 2;
  }
}

void WWZEER() {
  const float lp = WWREF.refvar(17, 1);
  if (WWQQLV.I(wwqqlv::kClass) != 1 || !(lp > -3 && lp < 0)) return;
  float prob = 0, wm[2] = {}, wmerr[4], pmass[4], pfit[12];
  int ierr = 0;
  WWQLFT(5, ierr, prob, wm, wmerr, pmass, pfit);
  // A failed fit is no W pair.
  const float p = ierr == 0 ? prob : 0.0f;
  if (WWHIST.I(kHistQlv1) != 0) {
    const int t = truth();
    fill(t + 50900, p);
    fill(t + 50920, p <= 1e-10f || ierr != 0 ? -15.0f : std::log10(p));
    if (p <= 0.001f) {
      fill(t + 50910, WWREF.refvar(18, 1));
      for (int j = 1; j <= 29; ++j) fill(t + 59000 + 10 * j, WWREF.refvar(j, 1));
    }
  }
  if (p < 0.001f) WWQQLV.I(wwqqlv::kClass) = 13;
}
