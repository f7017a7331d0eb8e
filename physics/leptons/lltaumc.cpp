// The generated lepton pair of a simulated event for the tau-pair ntuple:
// the two leptons, the leading primary photons, the visible decay of each
// tau with its decay class, and the true conversions among the LL tracks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/lltau.hpp"

using fortran::A;
using fortran::I;
using qg::Blk;

namespace {

// Column n of the ntuple sits in word n + 1 of LLNCTP, so the column numbers used below are one
// less than the word numbers.
float& col(int n) { return LLNCTP.R(n + 1); }

struct Part {
  int pid = 0, ipar = 0, sflg = 0;
  float p[4] = {0, 0, 0, 0};
  float q = 0;
};
// A TREE entry that cannot be fetched comes back with pid 0. No selection here accepts that pid,
// so the entry drops out while the vector index still matches the TREE number.
Part tree(int n) {
  Blk b;
  Part x;
  if (!b.fetch("TREE", n)) return x;
  x.pid = b.I(1);
  x.ipar = b.I(2);
  x.sflg = b.I(9);
  for (int k = 0; k < 4; ++k) x.p[k] = b.R(1 + k);
  x.q = b.R(6);
  return x;
}

void warn(int code, const std::string& text) { REPORT("LLMCTP", code, Severity::warning, text); }

constexpr int kClassTable[7] = {11, 13, 211, 321, 323, 213, 20213};

// The visible decay of the tau at TREE index it: its sum into vis, the
// decay class and the charged-pion count.
void tau_decay(int it, const std::vector<Part>& t, const char* sign, float* vis, int& cls, int& npi) {
  // The class stays 0 on every early return below, while vis keeps the sum over all visible
  // daughters found.
  cls = npi = 0;
  for (int k = 0; k < 4; ++k) vis[k] = 0;
  int parent = it, pids[10], idx[10], n = 0;
  float q = 0;
  // One forward pass follows the decay. When a daughter with pid 24 turns up, parent moves to it,
  // and from then on only entries pointing to it count. This relies on daughters standing after
  // their parent in TREE.
  for (int i = 1; i <= int(t.size()); ++i) {
    const Part& x = t[i - 1];
    if (x.sflg != 2 || x.ipar != parent) continue;
    const int a = std::abs(x.pid);
    if (a == 24) {
      parent = i;
      continue;
    }
    // Neutrinos and photons enter neither the visible sum nor the daughter count, so a tau to pion
    // and neutrino has n = 1.
    if (a == 12 || a == 14 || a == 16 || a == 22) continue;
    for (int k = 0; k < 4; ++k) vis[k] += x.p[k];
    q += x.q;
    // Daughters past the tenth still add to vis and q; only the list used for the class is capped,
    // which keeps pids and idx within bounds.
    if (n < 10) {
      pids[n] = x.pid;
      idx[n] = i;
      ++n;
    } else {
      warn(1, std::string("Too many Nr. of decay from tau") + sign);
    }
  }
  const int iq = int(std::lround(q));
  if (n == 1) {
    const int a = std::abs(pids[0]);
    int j = 0;
    // The class is the table position counted from 1, signed by the summed charge: a single
    // daughter of pid -211 with charge -1 gives j = 3 and class -3.
    for (int k = 0; k < 7; ++k)
      if (kClassTable[k] == a) j = k + 1;
    if (j == 0) {
      warn(2, fortran::format("Undefined decay ", I(6, a), " from tau", A(sign)));
      return;
    }
    cls = j * iq;
    npi = 1;
    // This daughter decays further, so its charged pions are counted from the entries that name it
    // as parent.
    if (a == 20213) {
      npi = 0;
      for (const Part& x : t)
        if (std::abs(x.pid) == 211 && x.ipar == idx[0]) ++npi;
    }
    return;
  }
  if (n == 0) {
    warn(3, fortran::format(std::string("Illeg. Ndecay from tau") + sign + ":", I(6, n)));
    return;
  }
  int nc = 0, nn = 0;
  for (int k = 0; k < n; ++k) {
    const int a = std::abs(pids[k]);
    if (a == 211) ++nc;
    if (a == 111) ++nn;
  }
  npi = nc;
  // A daughter that is neither a charged nor a neutral pion leaves the class at 0, but npi is
  // already set.
  if (nc + nn != n) {
    warn(5, fortran::format(std::string("Multipi from tau") + sign + ":", I(6, nc + nn), A("<>"), I(6, n)));
    return;
  }
  // Classes 8 to 11 continue the single-daughter table: three charged and one neutral pion with
  // total charge +1 give class 9.
  int j = 0;
  if (nc == 1 && nn == 3) j = 8;
  else if (nc == 3 && nn == 1) j = 9;
  else if (nc == 5 && nn == 0) j = 10;
  else if (nc == 5 && nn == 1) j = 11;
  if (j == 0) {
    warn(4, fortran::format(std::string("Undef Multipi from tau") + sign + ":", I(6, nc), I(6, nn), I(6, n)));
    return;
  }
  cls = j * iq;
}

}  // namespace

void LLMCTP() {
  // Cleared before the early returns, so an event without TREE entries or without a full pair
  // reads 0 in these columns.
  for (int c = 81; c <= 85; ++c) col(c) = 0;
  const int ntree = qg::count("TREE");
  if (ntree < 1) return;
  std::vector<Part> t(ntree);
  for (int i = 1; i <= ntree; ++i) t[i - 1] = tree(i);
  int nmctau = 0, code = 0, slot[2] = {0, 0};
  float lep[2][4] = {};
  const int run = CLGLOB.I(clg::kRun);
  // In these run ranges the pair comes from the first two JETS banks. The slots stay 0, so
  // tau_decay is not called for such events whatever the code is.
  if ((run >= 1001 && run <= 1299) || (run >= 2001 && run <= 2299)) {
    if (qg::count("JETS") >= 2) {
      for (int s = 0; s < 2; ++s) {
        Blk j;
        j.fetch("JETS", s + 1);
        for (int k = 0; k < 4; ++k) lep[s][k] = j.R(1 + k);
        if (s == 0) code = std::abs(j.I(1));
      }
      nmctau = 2;
    }
  } else {
    for (int c : {15, 13, 11}) {
      for (int i = 1; i <= ntree && !(slot[0] && slot[1]); ++i) {
        const Part& x = t[i - 1];
        if (x.sflg > 1 || std::abs(x.pid) != c) continue;
        // Positive lepton pids are the negative leptons, so slot 0 holds the negative and slot 1
        // the positive one. The first entry found for a sign keeps the slot.
        const int s = x.pid > 0 ? 0 : 1;
        if (slot[s] != 0) continue;
        slot[s] = i;
        ++nmctau;
        for (int k = 0; k < 4; ++k) lep[s][k] = x.p[k];
      }
      if (slot[0] && slot[1]) {
        code = c;
        break;
      }
    }
  }
  if (nmctau < 2) return;
  // The two most energetic primary photons.
  int ng = 0, ngat = 0;
  float gam[2][4] = {};
  for (const Part& x : t) {
    if (x.sflg > 1 || x.pid != 22) continue;
    if (x.p[3] < 1e-20f) {
      warn(11, fortran::format("Too small EGAM=", fortran::E(10, 5, x.p[3])));
      continue;
    }
    ++ngat;
    // A new leader pushes the old one to second place. Energies 5, 9, 7 give 5, then 9 and 5, then
    // 9 and 7, with ng = 2 and ngat = 3.
    if (ng == 0 || x.p[3] > gam[0][3]) {
      std::copy(gam[0], gam[0] + 4, gam[1]);
      std::copy(x.p, x.p + 4, gam[0]);
      ng = std::min(2, ng + 1);
    } else if (ng == 1 || x.p[3] > gam[1][3]) {
      std::copy(x.p, x.p + 4, gam[1]);
      ng = 2;
    }
  }
  for (int k = 0; k < 4; ++k) {
    col(104 + k) = gam[0][k];
    col(108 + k) = gam[1][k];
    col(96 + k) = lep[0][k];
    col(100 + k) = lep[1][k];
  }
  int cls[2] = {0, 0}, npi[2] = {0, 0};
  if (code == 15 && slot[0] && slot[1]) {
    float vis[4];
    tau_decay(slot[0], t, "-", vis, cls[0], npi[0]);
    for (int k = 0; k < 4; ++k) col(112 + k) = vis[k];
    tau_decay(slot[1], t, "+", vis, cls[1], npi[1]);
    for (int k = 0; k < 4; ++k) col(116 + k) = vis[k];
  }
  // True conversions: pair-production electrons of one parent.
  const int ntrk = qg::count(qg::kCTRK);
  // The track's JCIMCT word serves as TREE index and is range-checked before it indexes t. A track
  // without a valid index returns false with itree 0.
  auto electron_of = [&](int trk, int& itree) {
    Blk b;
    itree = 0;
    if (!b.fetch(qg::kCTRK, trk)) return false;
    const int m = b.I(QGCIPA.JCIMCT);
    if (m < 1 || m > ntree) return false;
    itree = m;
    return std::abs(t[m - 1].pid) == 11 && t[m - 1].sflg == 6;
  };
  int nconv = 0;
  std::vector<int> conv_of(ntrk + 1, 0);
  // The limit of ten keeps the conversion numbers within the seen array below. A conversion takes
  // at most three tracks, and one electron alone also counts as one.
  for (int trk = 1; trk <= ntrk && nconv < 10; ++trk) {
    int m = 0;
    if (conv_of[trk] != 0 || !electron_of(trk, m)) continue;
    conv_of[trk] = nconv + 1;
    int nin = 1;
    for (int o = trk + 1; o <= ntrk && nin < 3; ++o) {
      int mo = 0;
      if (conv_of[o] != 0 || !electron_of(o, mo) || t[mo - 1].ipar != t[m - 1].ipar) continue;
      ++nin;
      conv_of[o] = nconv + 1;
    }
    ++nconv;
  }
  int ntm = 0, nvtx = 0;
  float ptm = 0;
  bool seen[10] = {};
  for (int a = 1; a <= LLTRAI.I(llt::kNctr); ++a) {
    const int h = LLTRAI.I(llt::kDst + a);
    if (LLTRAI.I(llt::kNorm + a) <= 0 || h < 1 || h > ntrk || conv_of[h] == 0) continue;
    // Tracks in conv_of passed electron_of before, so this call serves to get the TREE index
    // again.
    int m = 0;
    electron_of(h, m);
    ++ntm;
    ptm += t[m - 1].p[3];
    if (!seen[conv_of[h] - 1]) {
      seen[conv_of[h] - 1] = true;
      ++nvtx;
    }
  }
  col(81) = float(nmctau);
  col(82) = float(ng);
  col(83) = float(ngat);
  col(84) = float(npi[0]);
  col(85) = float(npi[1]);
  col(86) = float(cls[0]);
  col(87) = float(cls[1]);
  col(90) = float(ntm);
  col(91) = float(nvtx);
  col(92) = ptm;
}

void LLMCTA(float p1x, float p1y, float p1z, float p2x, float p2y, float p2z, float& cos1, float& cos2,
            float& cosax, float& acol) {
  constexpr float kLim = 1e-30f;
  const float d1 = std::sqrt(p1x * p1x + p1y * p1y + p1z * p1z);
  const float d2 = std::sqrt(p2x * p2x + p2y * p2y + p2z * p2z);
  // The second direction is reversed, so an exactly back-to-back pair gives cos1 equal to cos2. A
  // vanishing momentum gives 1 instead of a division by zero.
  cos2 = d2 < kLim ? 1.0f : -p2z / d2;
  cos1 = d1 < kLim ? 1.0f : p1z / d1;
  if (d1 > kLim && d2 > kLim) {
    // The axis is the difference of the unit vectors, so both tracks weigh equally whatever their
    // momenta. It vanishes for parallel tracks, where cosax gets magnitude 1.
    const float ax = p1x / d1 - p2x / d2, ay = p1y / d1 - p2y / d2, az = p1z / d1 - p2z / d2;
    const float a = std::sqrt(ax * ax + ay * ay + az * az);
    cosax = a < kLim ? 1.0f : std::fabs(az) / a;
    // The axis takes the sign of cos2, unless the two signs disagree and the first is steeper: 0.8
    // and -0.1 give a positive cosax.
    const bool first = cos1 * cos2 < 0 && std::fabs(cos1) > std::fabs(cos2);
    cosax = std::copysign(cosax, first ? cos1 : cos2);
    // Rounding can push the cosine just beyond 1, where acos returns NaN.
    const float x = std::clamp((p1x * p2x + p1y * p2y + p1z * p2z) / (d1 * d2), -1.0f, 1.0f);
    // In degrees: back-to-back tracks have x = -1 and give 0, parallel ones give 180.
    acol = (1 - std::acos(x) / 3.1415927f) * 180;
    return;
  }
  // With one usable momentum the axis is that track's own direction, and acol = -100 marks the
  // angle as undefined.
  cosax = d1 > kLim ? cos1 : (d2 > kLim ? -p2z / d2 : 1.0f);
  acol = -100.0f;
}
