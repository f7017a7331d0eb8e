// TOF, HCAL and MUON blocks: one per barrel time-of-flight hit, per merged
// hadron-calorimeter cluster and per matched muon candidate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"
#include "framework/event_banks.hpp"

namespace {

using namespace zebra::bank;



template <int NI, int NR>
using Words = qg::BlockWords<NI, NR>;

// Real word k of a merged cluster bank: after the N1 integer words.
float cluster_real(int l, int k) {
  long long w = 1LL + iword(l, 1) + k;
  return w >= 1 && w <= nd(l) ? Q(l + static_cast<int>(w)) : 0.0f;
}


// Bank k (1-based) of the chain from head. Chains are walked again from
// their head after each block is stored: storing may move banks.
int nth(int head, int k) {
  int l = head;
  for (int j = 1; j < k && l > 0; ++j) l = LQ(l);
  return l;
}

}  // namespace

void QGTOF() {
  int len = chain_length(down(RCLINK.I(lk::kTB), 1));
  for (int n = 1; n <= len; ++n) {
    int h = nth(down(RCLINK.I(lk::kTB), 1), n);
    if (h <= 0) break;
    Words<1, 8> w;
    w.I(QGTIPA.JTFLAG, iword(h, tofhit::kFlag));
    w.R(QGTRPA.JTMULT, rword(h, tofhit::kMult));
    w.R(QGTRPA.JTDMUL, rword(h, tofhit::kMultError));
    w.R(QGTRPA.JTTHET, rword(h, tofhit::kTheta));
    w.R(QGTRPA.JTDTHE, rword(h, tofhit::kThetaError));
    w.R(QGTRPA.JTPHI, rword(h, tofhit::kPhi));
    w.R(QGTRPA.JTTOF, rword(h, tofhit::kTime) * 0.001f);
    w.R(QGTRPA.JTDTOF, rword(h, tofhit::kTimeError) * 0.001f);
    w.R(QGTRPA.JTDTHT, rword(h, tofhit::kDThetaFav));
    w.store("TOF ", n, QGTIPA.NTI, QGTRPA.NTR);
  }
}

void QGTQUA(int32_t flag) {
  auto bit = [&](int v) { return (flag & v) != 0; };
  QGQTOF.I(1) = !bit(4) && !bit(16) ? 1 : 0;
  QGQTOF.I(2) = !bit(8) && !bit(32) ? 1 : 0;
  QGQTOF.I(3) = QGQTOF.I(1) == 1 && QGQTOF.I(2) == 1 ? 1 : 0;
  QGQTOF.I(4) = bit(256) ? 1 : 0;
  QGQTOF.I(5) = bit(512) ? 1 : 0;
  QGQTOF.I(6) = bit(1024) ? 1 : 0;
}

void QGHCAL() {
  int lhm = RCLINK.I(lk::kHM);
  if (lhm <= 0) return;
  for (int i = 1; i <= IQ(lhm - 2); ++i) {
    lhm = RCLINK.I(lk::kHM);
    int l = LQ(lhm - i);
    if (l <= 0) continue;
    QGLINT.I(4) = l;
    Words<10, 16> w;
    w.I(QGHIPA.JHSOUR, iword(l, 6));
    w.I(QGHIPA.JHNTOW, iword(l, 7));
    w.I(QGHIPA.JHNL14, iword(l, 8));
    w.I(QGHIPA.JHNL58, iword(l, 9));
    w.I(QGHIPA.JHNL90, iword(l, 10));
    w.I(QGHIPA.JHNSTR, iword(l, 11));
    w.I(QGHIPA.JHTWBT, iword(l, 12));
    const int r[16] = {QGHRPA.JHE,    QGHRPA.JHDE,   QGHRPA.JHTHET, QGHRPA.JHDTHE, QGHRPA.JHPHI,  QGHRPA.JHDPHI,
                       QGHRPA.JHTHE1, QGHRPA.JHTHE2, QGHRPA.JHPHI1, QGHRPA.JHPHI2, QGHRPA.JHFIN1, QGHRPA.JHET,
                       QGHRPA.JHES,   QGHRPA.JHEUNC, QGHRPA.JHDYSC, QGHRPA.JHDXSC};
    for (int k = 0; k < 16; ++k) w.R(r[k], cluster_real(l, k + 1));
    w.store("HCAL", i, QGHIPA.NHI, QGHRPA.NHR);
  }
}

void QGMUON() {
  int len = chain_length(down(RCLINK.I(lk::kMM), 1));
  for (int n = 1; n <= len; ++n) {
    int m = nth(down(RCLINK.I(lk::kMM), 1), n);
    if (m <= 0) break;
    QGLINT.I(4) = m;
    Words<18, 19> w;
    if (RCLINK.I(lk::kMC) > 0) {
      int imct = 0, kase = 0;
      QGMMMC(m, imct, kase);
      w.I(QGMIPA.JMIMCT, imct);
      w.I(QGMIPA.JMCASE, kase);
      m = QGLINT.I(4);
    }
    w.I(QGMIPA.JMSOUR, 24576);
    w.I(QGMIPA.JMKODE, iword(m, 1));
    w.I(QGMIPA.JMNMBH, iword(m, 2));
    w.I(QGMIPA.JMFITZ, iword(m, 3));
    w.I(QGMIPA.JMNEXZ, iword(m, 5));
    w.I(QGMIPA.JMNEYZ, iword(m, 6));
    w.I(QGMIPA.JMNHST, iword(m, 7));
    w.I(QGMIPA.JMNDOF, iword(m, 10));
    w.R(QGMRPA.JMCHMB, rword(m, 11));
    w.R(QGMRPA.JMCIXZ, rword(m, 12));
    w.R(QGMRPA.JMCIYZ, rword(m, 13));
    w.R(QGMRPA.JMX, rword(m, 14));
    w.R(QGMRPA.JMY, rword(m, 15));
    w.R(QGMRPA.JMZ, rword(m, 16));
    w.R(QGMRPA.JMDX, rword(m, 20));
    w.R(QGMRPA.JMDY, rword(m, 21));
    w.R(QGMRPA.JMDZ, rword(m, 22));
    float phi = rword(m, 26);
    w.R(QGMRPA.JMPHI, phi < 0.0f ? phi + 2 * fortran::pi<float> : phi);
    w.R(QGMRPA.JMDPHI, rword(m, 27));
    w.R(QGMRPA.JMMTHE, rword(m, 28));
    w.R(QGMRPA.JMDCOT, rword(m, 29));
    w.R(QGMRPA.JMCOXY, rword(m, 30));
    for (int j : {4, 6}) {
      int la = link(m, j), lc = link(la, 1);
      if (lc <= 0) continue;
      w.I(QGMIPA.JMIHCA, IQ(lc - 5));
      w.I(QGMIPA.JMHNBY, int_part(rword(la, 11)));
      w.R(QGMRPA.JMCHHB, rword(la, 10));
    }
    int la = link(m, 5);
    int lhm = RCLINK.I(lk::kHM);
    if (link(la, 1) > 0 && lhm > 0)
      for (int i = 1; i <= IQ(lhm - 2); ++i) {
        int l = LQ(lhm - i);
        if (l <= 0 || iword(l, 6) != 2048 || cluster_real(l, 1) <= 0.001f) continue;
        if (std::fabs(rword(la, 1) - static_cast<float>(iword(l, 11))) < 0.001f &&
            std::fabs(rword(la, 4) - cluster_real(l, 3)) < 0.001f && std::fabs(rword(la, 6) - cluster_real(l, 5)) < 0.001f) {
          w.R(QGMRPA.JMCHHB, rword(la, 10));
          w.I(QGMIPA.JMIHCA, IQ(l - 5));
        }
      }
    w.store("MUON", n, QGMIPA.NMI, QGMRPA.NMR);
  }
}

namespace {

// Simulation particle code to PDG code; the first pair with the code wins.
constexpr int kSimPdg[][2] = {
    {1, 22},     {2, -11},    {3, 11},     {4, 12},     {4, -12},   {5, -13},   {6, 13},     {4, 14},
    {4, -14},    {4, 16},     {4, -16},    {8, 211},    {9, -211},  {11, 321},  {12, -321},  {16, 310},
    {10, 130},   {14, 2212},  {15, -2212}, {13, 2112},  {25, -2112}, {19, 3222}, {27, -3222}, {21, 3112},
    {29, -3112}, {22, 3322},  {30, -3322}, {23, 3312},  {31, -3312}, {18, 3122}, {26, -3122}, {24, 3334},
    {32, -3334}, {34, 15},    {33, -15},   {20, 3212},  {28, -3212}, {17, 221},  {17, -221},  {7, 111},
    {7, -111}};

int pdg_of(int c) {
  for (const auto& e : kSimPdg)
    if (e[0] == c) return e[1];
  return 2112;
}

constexpr int kMaxTruth = 1000, kMaxHits = 8;

}  // namespace

// Monte-Carlo truth of a muon candidate: each of its first hits is matched to
// the nearest muon-chamber truth entry; the entry's particle, traced back to
// the one that left the event vertex region, gives the class digit of the
// hit, and the particle matched most often (first repeat) becomes IMCT.
void QGMMMC(int lcand, int& imct, int& kase) {
  imct = 0;
  kase = 0;
  if (RCLINK.I(lk::kEX) > 0) RCLINK.I(lk::kMC) = down(RCLINK.I(lk::kEX), 2);
  int lmc = RCLINK.I(lk::kMC);
  int lhit = down(lmc, 4);
  if (lhit <= 0 || lcand <= 0) return;
  int t = iword(lcand, 1) % 100;
  if (t == 0) return;
  bool barrel = t < 20 || t == 22;
  int ltru = down(lhit, barrel ? 12 : 13);
  int lgene = down(lmc, 1), ltree = down(lgene, 1);
  if (ltru <= 0 || ltree <= 0) return;
  int np = iword(lgene, 1), w5 = iword(lgene, 5);
  if (w5 < 22) return;
  np = std::min(np, nd(ltree) / w5);
  if (np < 1) return;
  auto pw = [&](int i, int k) { return ltree + (i - 1) * w5 + k; };

  int nmbh = iword(lcand, 2);
  long long nh = barrel ? nmbh : static_cast<long long>(iword(lcand, 5)) + iword(lcand, 6);
  int ns = std::min((nd(ltru) - 2) / 10, kMaxTruth);
  if (ns < 0) ns = 0;
  const float vx = Q(pw(1, 17)), vy = Q(pw(1, 18)), vz = Q(pw(1, 19));

  std::vector<int> cls(ns + 1, 5), tid(ns + 1, 0);
  for (int j = 1; j <= ns; ++j) {
    int e = ltru + 2 + (j - 1) * 10;
    float code = Q(e + 8);
    if (!(code >= 1.0f && code < 49.0f)) {
      set_rcrep("Unknown particle code");
      REPORT("QGMMMC", 1, Severity::warning);
      return;
    }
    int l = pdg_of(static_cast<int>(code));
    int ip = np;
    for (int i = 1; i <= np; ++i)
      if (static_cast<float>(IQ(pw(i, 7))) == Q(e + 9)) {
        ip = i;
        break;
      }
    tid[j] = ip;
    // Back to the particle that came from within 5 cm of the event vertex.
    for (int step = 0; step < np; ++step) {
      float dx = Q(pw(ip, 17)) - vx, dy = Q(pw(ip, 18)) - vy, dz = Q(pw(ip, 19)) - vz;
      int mother = IQ(pw(ip, 2));
      if (dx * dx + dy * dy + dz * dz < 25.0f || mother < 1 || mother > np) break;
      ip = mother;
    }
    auto norm = [](float a, float b, float c3) { return std::sqrt(a * a + b * b + c3 * c3); };
    float rhit = norm(Q(e + 1), Q(e + 2), Q(e + 3));
    float rend = norm(Q(pw(ip, 20)), Q(pw(ip, 21)), Q(pw(ip, 22)));
    float d = Q(pw(ip, 11)) * Q(e + 4) + Q(pw(ip, 12)) * Q(e + 5) + Q(pw(ip, 13)) * Q(e + 6);
    int eflg = IQ(pw(ip, 10));
    bool electron = std::abs(l) == 11;
    auto lost = [&] { return eflg == -12 ? 2 : eflg == -5 ? 3 : 5; };
    int k = 5;
    if (eflg < 0 && rhit >= rend) {
      if (electron) k = 4;
      else if (rhit > rend) k = lost();
    } else if (d > 0.0f) {
      k = IQ(pw(ip, 1)) == l ? 1 : electron ? 4 : 5;
    } else if (d == 0.0f) {
      k = electron ? 4 : 5;
    } else {
      k = electron ? 4 : lost();
    }
    cls[j] = k;
  }

  // End-cap records follow the barrel ones; the first NEXZ of them are x hits.
  // A record outside the record area of the candidate (a hit count that is
  // no count) ends the matching.
  long long off = barrel ? 0 : 4LL * nmbh;
  int nexz = iword(lcand, 5);
  std::vector<int> matched;
  int scale = 1;
  for (int h = 1; h <= std::min<long long>(nh, kMaxHits); ++h) {
    long long rec = 27 + 4 * h + off;
    if (rec < 31 || rec + 2 > nd(lcand)) break;
    int at = lcand + static_cast<int>(rec);
    float r1 = Q(at), r2 = Q(at + 1), r3 = Q(at + 2);
    float best = 1.0e20f;
    int kbest = 0;
    for (int j = 1; j <= ns; ++j) {
      int e = ltru + 2 + (j - 1) * 10;
      float x = Q(e + 1), y = Q(e + 2), z = Q(e + 3), dist;
      if (barrel) {
        float dr = std::sqrt(x * x + y * y) - r1, dphi = std::atan2(y, x) - r2;
        dist = dr * dr + dphi * dphi;
      } else {
        float dc = h <= nexz ? r1 - x : r2 - y;
        dist = (r3 - z) * (r3 - z) + dc * dc;
      }
      if (dist < best) {
        best = dist;
        kbest = j;
      }
    }
    if (kbest == 0) continue;
    kase += cls[kbest] * scale;
    scale *= 10;
    imct = tid[kbest];
    matched.push_back(tid[kbest]);
  }
  for (std::size_t a = 0; a < matched.size(); ++a)
    if (std::count(matched.begin(), matched.end(), matched[a]) >= 2) {
      imct = matched[a];
      break;
    }
}
