// The monitoring histograms of the qq l nu likelihood selection: the true
// lepton followed through the stages of the selection, the selected
// category against the true class, the preselection quantities, the
// likelihood inputs and outputs, and the variable-optimisation counts.
// Every identifier below is booked by WWLVSR; an identifier that was not
// booked is filled into nothing.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

// /WWHIST/ switches.
constexpr int kQqlv = 17, kQlv1 = 18, kQlv2 = 19, kQlv3 = 20, kQlv4 = 21, kQlv6 = 23;

using wwql::key;
using wwql::like;
using wwql::passes;
float cut(int c) { return WWREF.refcut(c); }
int truth() { return TRUELP.I(truelp::kClass); }

// The lepton classes of the likelihoods in the order of their histogram
// sets (one step of 1000 per class).
constexpr int kClasses[6] = {1, 2, 3, 4, 6, 7};

// The place of DST track dst among the selected tracks, 0 when not selected.
int selected_place(int dst) {
  if (dst <= 0) return 0;
  const int n = std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt);
  return n > 0 ? IUCOMP(dst, WWTRKS.at(wwt::kCtDst + 1), n) : 0;
}
// The DST track of selected track i, 0 when i is no selected track.
int dst_of(int i) { return i >= 1 && i <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt) ? WWTRKS.I(wwt::kCtDst + i) : 0; }

// The highest stage (0-5) the true lepton of class c reaches, and whether
// it reaches stage 6.
struct Stages {
  int last = 0;
  bool six = false;
};
Stages stages(int c) {
  Stages s;
  const int cls = WWQQLV.I(wwqqlv::kClass);
  const int dst = TRUELP.I(truelp::kTrack);
  if (c <= 2) s.six = cls == c && WWQQLV.I(wwqqlv::kStatus) > 1;
  // 1: the true lepton has its DST track(s).
  int prong[3] = {BESTT.I(1626), BESTT.I(1627), BESTT.I(1628)};
  if (c == 7) {
    if (prong[0] <= 0 || prong[1] <= 0 || prong[2] <= 0) return s;
  } else if (dst <= 0 || (c >= 3 && !(PPREF.PPQLIN > 0))) {
    return s;
  }
  s.last = 1;
  // 2: those tracks are selected.
  int place[3] = {0, 0, 0};
  if (c == 7) {
    for (int k = 0; k < 3; ++k)
      if ((place[k] = selected_place(prong[k])) == 0) return s;
  } else if ((place[0] = selected_place(dst)) == 0) {
    return s;
  }
  s.last = 2;
  // 3: the class's best candidate is the true lepton.
  if (c == 7) {
    for (int k = 0; k < 3; ++k)
      if (BESTT.I(10 + k) != place[k]) return s;
  } else {
    const int best = c == 1 ? BESTE.I(4) : c == 2 ? BESTM.I(4) : wwql::tau_track(c);
    if (dst_of(best) != dst) return s;
  }
  s.last = 3;
  // 4 and 5: the preselection and the likelihood cut; a tau class also
  // when the event got that class.
  const bool chosen = c >= 3 && cls == c;
  if (!(WWREF.preok(c) != 0 || chosen)) return s;
  s.last = 4;
  if (!(like(c) > cut(c) || chosen)) return s;
  s.last = 5;
  return s;
}

}  // namespace

void WWSMON() {
  if (!key(kQlv1)) return;
  const int c = truth();
  const int h = c >= 1 && c <= 4 ? c : c == 6 ? 5 : c == 7 ? 6 : 0;
  const float e = TRUELP.R(truelp::kP4 + 3);
  if (h == 0 || !(e > 0)) return;
  const float cost = std::fabs(TRUELP.R(truelp::kP4 + 2)) / e;
  const auto stage = [&](int s) {
    HF1(100 * h + 10 + s, e, 1.0f);
    HF1(100 * h + 20 + s, cost, 1.0f);
  };
  const Stages s = stages(c);
  for (int k = 0; k <= s.last; ++k) stage(k);
  if (s.six) stage(6);
}

void WWOPTO() {
  const int t = truth();
  const auto counts = [t](int c, int id) {
    if (WWREF.preok(c) == 0) {
      HF1(t + id, -1.0f, 1.0f);
      return;
    }
    if (like(c) > cut(c)) HF1(t + id, 0.0f, 1.0f);
    for (int i = 1; i <= wwref::kNvar; ++i)
      if (OPTO.R(c + 10 * (i - 1)) > cut(c)) HF1(t + id, float(i), 1.0f);
  };
  counts(1, 10);
  counts(2, 20);
  if (passes(1) || passes(2)) return;
  counts(3, 30);
  counts(4, 40);
  counts(6, 50);
  counts(7, 60);
}

void WWLVHS(int iflag) {
  if (key(kQqlv)) HCDIR("//PAWC/WW/QQLV", " ");
  if (key(kQlv6)) WWOPTO();
  const int t = truth();
  const int status = WWQQLV.I(wwqqlv::kStatus), cat = WWQQLV.I(wwqqlv::kClass);
  // The tau classes as one.
  const auto tau = [](int v) { return v >= 3 && v <= 7 && v != 5 ? 3 : v; };
  for (int l = 0; l < 4; ++l) {
    if (status < 2 + l) {
      HF2(50000 + 100 * l, float(t), float(cat), 1.0f);
      HF2(50500 + 100 * l, float(tau(t)), float(tau(cat)), 1.0f);
    }
  }
  // The levels the status passed get the event as not selected, so that
  // every level holds each event once.
  for (int k = 1; k <= std::min(status - 1, 4); ++k) {
    HF2(50000 + 100 * (k - 1), float(t), 0.0f, 1.0f);
    HF2(50500 + 100 * (k - 1), float(tau(t)), 0.0f, 1.0f);
  }

  for (int n = 0; n < 6; ++n) {
    const int c = kClasses[n], o = 1000 * (n + 1) + t;
    if (key(kQlv3)) {
      for (int k = 1; k <= 25; ++k) {
        const float v = WWREF.preval(k, c);
        if (like(c) > cut(c)) {
          const int np = WWREF.prenps(c);
          if (np == 25 || (np == 24 && WWREF.precut(k, c) == 0)) HF1(o + 20000 + 10 * k, v, 1.0f);
        }
        if (WWREF.preok(c) != 0) HF1(o + 30000 + 10 * k, v, 1.0f);
      }
    }
    if (key(kQlv1) && WWREF.preok(c) != 0) {
      HF1(o + 900, like(c), 1.0f);
      HF1(o + 990, like(c), 1.0f);
      for (int i = 1; i <= wwref::kNvar; ++i) HF1(o + 10 * i, WWREF.refvar(i, c), 1.0f);
    }
    if (key(kQlv2) && passes(c)) {
      for (int i = 1; i <= wwref::kNvar; ++i) HF1(o + 10000 + 10 * i, WWREF.refvar(i, c), 1.0f);
      HF1(o + 10500, EVVARS.R(evvars::kAngles), 1.0f);
    }
  }

  // The class of the largest passing likelihood (the first of equals).
  int best = 0;
  for (int c : kClasses)
    if (passes(c) && (best == 0 || like(c) > like(best))) best = c;
  if (best != 0) {
    for (int i = 1; i <= wwref::kNvar; ++i) HF1(t + 7000 + 10 * i, WWREF.refvar(i, best), 1.0f);
    HF1(t + 7900, like(best), 1.0f);
    HF1(t + 7990, like(best), 1.0f);
  }

  // The variables of the selected class: an electron or muon likelihood
  // that passed comes first for the tau categories, whose class may have
  // been reached from it.
  if (key(kQlv4) && iflag == 1) {
    int c = 0;
    if (cat == 1 || cat == 2) c = cat;
    else if (passes(1)) c = 1;
    else if (passes(2)) c = 2;
    else if (cat == 3 || cat == 4 || cat == 6 || cat == 7) c = cat;
    const int base = cat == 1 ? 41000 : cat == 2 ? 42000 : 43000;
    if (c != 0)
      for (int i = 1; i <= wwref::kNvar; ++i) HF1(base + t + 10 * i, WWREF.refvar(i, c), 1.0f);
  }
}
