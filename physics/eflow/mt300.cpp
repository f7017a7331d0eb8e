// The MT300 road: the objects staged, every track's eight candidate lists
// (ECAL and HCAL windows "00", "01", "90", "95") sorted by angular
// distance, the expected pion energies of the parametrisation tables, the
// identification of electrons and muons (the package's own or the user's),
// the sharing of the cluster energies among the tracks, and the result in
// the kernel's output layout.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"
#include "physics/eflow/detail/mt300.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/pid.hpp"

using namespace mt;
using namespace mt300;
using fortran::I;

namespace {

constexpr float kPi = std::numbers::pi_v<float>, kTwoPi = 2 * kPi;
// The squared pion mass of the track records.
constexpr float kPionMass = 0.1396f, kPionMass2 = 0.019488158f;
// The key of a taken entry in MTSRT1, and of a distance that is no number.
constexpr float kTakenKey = 1.0e10f, kNoNumberKey = 1.0e9f;

void too_many(int code, const char* what, int n, int most) {
  REPORT("MT300S", code, Severity::error,
         fortran::format("BUFFER EXCEED FOR ", what, I(8, n), I(8, most)));
}

// One assignment of a track: cluster entry and energy taken.
void take(int t, int entry, float e) {
  int& n = MTPOI3.n[t];
  if (n >= kTaken) return;
  MTPOI3.cluster[t][n] = entry;
  MTPOI3.e[t][n] = e;
  ++n;
}

float taken_energy(int t) {
  float s = 0;
  for (int j = 0; j < MTPOI3.n[t]; ++j) s += MTPOI3.e[t][j];
  return s;
}

bool listed(int w, int t, int k) {
  const int32_t* l = MTLSC2.list[w][t];
  return std::find(l, l + MTLSC2.count[w][t], k) != l + MTLSC2.count[w][t];
}

}  // namespace

// ---------------------------------------------------------------- staging

void MTPUT(float px, float py, float pz, float e, float mass, float p, float* rec) {
  rec[0] = px, rec[1] = py, rec[2] = pz, rec[3] = e, rec[4] = mass, rec[5] = p;
}

// The tracks of /MTTRAK/ (DST blocks ict): records with the pion mass,
// charges, blocks and impact angles.
void MT000C(const int32_t* ict) {
  const Counts c = staged();
  MTCTSY.n = c.nct;
  for (int i = 1; i <= c.nct; ++i) {
    const int t = i - 1;
    const float p = MTTRAK.R(ct(P, i));
    MTPUT(MTTRAK.R(ct(PX, i)), MTTRAK.R(ct(PY, i)), MTTRAK.R(ct(PZ, i)), std::sqrt(p * p + kPionMass2), kPionMass,
          p, MTCTSY.rec[t]);
    MTCTSY.q[t] = MTTRAK.R(ct(Q, i));
    MTCTSY.block[t] = ict[t];
    const Track e[4] = {THEC, PHEC, DTHE, DPHE}, h[4] = {THHC, PHHC, DTHH, DPHH};
    for (int a = 0; a < 4; ++a) {
      MTCTSY.ec[t][a] = MTTRAK.R(ct(e[a], i));
      MTCTSY.hc[t][a] = MTTRAK.R(ct(h[a], i));
    }
  }
}

void MT000E() {
  const Counts c = staged();
  MtEcsy& s = MTECSY;
  s.n = c.nec;
  for (int k = 1; k <= c.nec; ++k) {
    const int i = k - 1;
    s.sour[i] = MTTRAK.I(ec(ESOUR, k));
    s.th[i] = MTTRAK.R(ec(ETHET, k));
    s.ph[i] = MTTRAK.R(ec(EPHI, k));
    s.e[i] = MTTRAK.R(ec(EE, k));
    s.de[i] = MTTRAK.R(ec(EDE, k));
    s.th1[i] = MTTRAK.R(ec(ETHE1, k));
    s.th2[i] = MTTRAK.R(ec(ETHE2, k));
    s.ph1[i] = MTTRAK.R(ec(EPHI1, k));
    s.ph2[i] = MTTRAK.R(ec(EPHI2, k));
  }
}

// The HCAL clusters, their ET scaled for simulated events by the factor of
// their part.
void MT000H() {
  const Counts c = staged();
  MtHcsy& s = MTHCSY;
  s.n = c.nhc;
  const bool mc = MTTRAK.I(kIexp) >= 1000;
  for (int k = 1; k <= c.nhc; ++k) {
    const int i = k - 1;
    const int sour = MTTRAK.I(hc(HSOUR, k));
    float f = 1.0f;
    if (mc) f = sour & 0x200 ? MTPRM.R(kSmhb) : sour & 0x400 ? MTPRM.R(kSmhe) : sour & 0x800 ? MTPRM.R(kSmhp) : 1.0f;
    s.sour[i] = sour;
    s.ntow[i] = MTTRAK.I(hc(HNTOW, k));
    s.th[i] = MTTRAK.R(hc(HTHET, k));
    s.ph[i] = MTTRAK.R(hc(HPHI, k));
    s.e[i] = f * MTTRAK.R(hc(HET, k));
    s.th1[i] = MTTRAK.R(hc(HTHE1, k));
    s.th2[i] = MTTRAK.R(hc(HTHE2, k));
    s.ph1[i] = MTTRAK.R(hc(HPHI1, k));
    s.ph2[i] = MTTRAK.R(hc(HPHI2, k));
  }
}

void MT00FW() {
  const Counts c = staged();
  MtFwsy& s = MTFWSY;
  auto record = [](float e, float th, float ph, float* rec) {
    MTPUT(e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th), e, 0.0f, e, rec);
  };
  s.nfd = std::min(c.nfd, kFw);
  for (int k = 1; k <= s.nfd; ++k) {
    s.sour[k - 1] = MTTRAK.I(fd(FSOUR, k));
    record(MTTRAK.R(fd(FE, k)), MTTRAK.R(fd(FTHET, k)), MTTRAK.R(fd(FPHI, k)), s.fd[k - 1]);
  }
  s.nsw = std::min(c.nsw, kFw);
  for (int k = 1; k <= s.nsw; ++k)
    record(MTTRAK.R(sw(SE, k)), MTTRAK.R(sw(STHET, k)), MTTRAK.R(sw(SPHI, k)), s.sw[k - 1]);
}

// The identification words of every staged track from the identification
// package, and the lepton-pair package's muon word (its arrays filled once).
void MTPIDU() {
  const int n = MTCTSY.n;
  for (int t = 0; t < n; ++t) {
    const int block = MTCTSY.block[t];
    int flag = 0, mu = 0, el = 0;
    IDMUFL(block);
    for (int g = 0; g < 12; ++g) {
      IDMUCU(1 << g, flag);
      if (flag) mu |= 1 << g;
    }
    IDELFL(block);
    for (int g = 0; g < 10; ++g) {
      IDELCU(1 << g, flag);
      if (flag) el |= 1 << g;
    }
    MTTRAC.mu[t] = mu;
    MTTRAC.el[t] = el;
    // The electron filling keeps the network outputs of versions 5 and 7.
    MTTRAC.nn5[t] = IDELVR.R(50);
    MTTRAC.nn7[t] = IDELVR.R(54);
  }
  if (mt::llfill) mt::llfill();
  // The lepton-pair arrays hold the charged tracks they kept, each with its
  // DST block number.
  const int nll = std::clamp(LLTRAI.I(llt::kNctr), 0, kLlMax);
  for (int t = 0; t < n; ++t) {
    MTTRAC.llmu[t] = 0;
    for (int i = 1; i <= nll; ++i)
      if (LLTRAI.I(llt::kDst + i) == MTCTSY.block[t]) {
        MTTRAC.llmu[t] = LLTRAI.I(llt::kMuBits + i);
        break;
      }
  }
}

// The identification inputs of the tracks; they are asked of the
// identification package only when the road's own identification uses them.
void MTGTTS() {
  for (int t = 0; t < MTCTSY.n; ++t) {
    MTTRAC.mu[t] = MTTRAC.el[t] = MTTRAC.llmu[t] = 0;
    MTTRAC.nn5[t] = MTTRAC.nn7[t] = 0;
  }
  if (MT300C.I(mt::kPid) == 1) MTPIDU();
}

// Everything the road works on: the caller's objects into /MTTRAK/, then
// into the road's own blocks.
void MTPUT3(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw) {
  MTGTTR(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw);
  MT000C(ict);
  MT000E();
  MT000H();
  MT00FW();
  MTGTTS();
}

void MTGFDS(int& nfd, int32_t* sour, float (*fdrec)[kRec], int& nsw, float (*swrec)[kRec]) {
  nfd = MTFWSY.nfd;
  nsw = MTFWSY.nsw;
  for (int k = 0; k < nfd; ++k) {
    sour[k] = MTFWSY.sour[k];
    std::copy(MTFWSY.fd[k], MTFWSY.fd[k] + kRec, fdrec[k]);
  }
  for (int k = 0; k < nsw; ++k) std::copy(MTFWSY.sw[k], MTFWSY.sw[k] + kRec, swrec[k]);
}

// ------------------------------------------------- tracks and clusters

// A track's impact at a reference surface (1 the ECAL, 2 the HCAL):
// theta, phi and their errors. The surfaces are those of the DST's impact
// words, which the reconstruction's extrapolation fills; a track without an
// HCAL impact point takes its ECAL one.
void MTCTEX(int t, int surface, float* angles) {
  const float* e = MTCTSY.ec[t];
  const float* h = MTCTSY.hc[t];
  const bool no_hcal = std::fabs(std::fabs(std::cos(h[0])) - 1.0f) < 1e-7f && std::fabs(h[1]) < 1e-7f;
  const float* from = surface == 2 && !no_hcal ? h : e;
  std::copy(from, from + 4, angles);
}

// A track's curvature (charge over transverse momentum) and azimuth, its
// angles at both surfaces and its containment half-widths there.
void MTCTRK(int t) {
  const float* r = MTCTSY.rec[t];
  const float pt = std::hypot(r[0], r[1]);
  MTCTKS.curv[t] = pt > 0 ? MTCTSY.q[t] / pt : 0.0f;
  MTCTKS.azim[t] = std::atan2(r[1], r[0]);
  MTCTEX(t, 1, MTCTKS.ec[t]);
  MTCTEX(t, 2, MTCTKS.hc[t]);
  const char* det[4] = {"EC", "EC", "HC", "HC"};
  const char* ang[4] = {"TH", "PH", "TH", "PH"};
  for (int k = 0; k < 4; ++k) {
    const float th = k < 2 ? MTCTKS.ec[t][0] : MTCTKS.hc[t][0];
    MTCTKS.w90[t][k] = MTDTPH(det[k], ang[k], 1, r[5], th);
    MTCTKS.w95[t][k] = MTDTPH(det[k], ang[k], 2, r[5], th);
  }
}

// Half-widths in theta and phi of a cluster's extent; an extent in phi that
// crosses zero is opened up past 2 pi.
void MTDISX(float t1, float t2, float p1, float p2, float& hth, float& hph) {
  hth = std::fmax(0.0f, 0.5f * (t2 - t1));
  if (p1 > p2) p2 += kTwoPi;
  hph = std::fmax(0.0f, 0.5f * (p2 - p1));
}

void MTECAL(int k) {
  const MtEcsy& s = MTECSY;
  MTECLS.th[k] = s.th[k];
  MTECLS.ph[k] = s.ph[k];
  MTDISX(s.th1[k], s.th2[k], s.ph1[k], s.ph2[k], MTECLS.hth[k], MTECLS.hph[k]);
}

void MTHCAL(int k) {
  const MtHcsy& s = MTHCSY;
  MTHCLS.th[k] = s.th[k];
  MTHCLS.ph[k] = s.ph[k];
  MTDISX(s.th1[k], s.th2[k], s.ph1[k], s.ph2[k], MTHCLS.hth[k], MTHCLS.hph[k]);
}

void MTCTFL() {
  for (int t = 0; t < MTCTSY.n; ++t) MTCTRK(t);
}
void MTECFL() {
  for (int k = 0; k < MTECSY.n; ++k) MTECAL(k);
}
void MTHCFL() {
  for (int k = 0; k < MTHCSY.n; ++k) MTHCAL(k);
}
void MT0001() {
  MTCTFL();
  MTECFL();
  MTHCFL();
}

// ------------------------------------------------------ candidate lists

float MTCLPH(float d) {  // into [-pi, pi]
  if (!std::isfinite(d)) return d;
  d = std::fmod(d, kTwoPi);
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  return d;
}

// The candidate lists of track t in both calorimeters' four windows, in
// cluster order.
void MTFIND(int t) {
  for (int hcal = 0; hcal < 2; ++hcal) {
    const MtCls& cl = hcal ? MTHCLS : MTECLS;
    const int ncl = hcal ? MTHCSY.n : MTECSY.n;
    const float* a = hcal ? MTCTKS.hc[t] : MTCTKS.ec[t];
    const float th = a[0], ph = a[1], et = std::fabs(a[2]), ep = std::fabs(a[3]);
    const float* w90 = MTCTKS.w90[t] + 2 * hcal;
    const float* w95 = MTCTKS.w95[t] + 2 * hcal;
    const Win* wins = hcal ? kHcWins : kEcWins;
    for (int k = 0; k < ncl; ++k) {
      const float dt = std::fabs(th - cl.th[k]), dp = std::fabs(MTCLPH(ph - cl.ph[k]));
      const float x = dt - cl.hth[k], y = dp - cl.hph[k];
      const bool in[4] = {x <= 0 && y <= 0, x - et <= 0 && y - ep <= 0, x <= w90[0] && y <= w90[1],
                          x <= w95[0] && y <= w95[1]};
      for (int w = 0; w < 4; ++w) {
        if (!in[w]) continue;
        int& n = MTLSC2.count[wins[w]][t];
        if (n < kList) MTLSC2.list[wins[w]][t][n++] = k + 1;
      }
    }
  }
}

// Every track's lists, at most 50 entries each.
void MTLIST() {
  MTLSC2.n = MTCTSY.n;
  for (int w = 0; w < kWins; ++w)
    for (int t = 0; t < MTCTSY.n; ++t) MTLSC2.count[w][t] = 0;
  for (int t = 0; t < MTCTSY.n; ++t) MTFIND(t);
}

// The angular distance of track t to ECAL cluster k (from 0) and to HCAL
// cluster k.
float MTDSET(int t, int k) {
  const float dt = MTCTKS.ec[t][0] - MTECLS.th[k], dp = MTCLPH(MTCTKS.ec[t][1] - MTECLS.ph[k]);
  return std::sqrt(dt * dt + dp * dp);
}
float MTDSHT(int t, int k) {
  const float dt = MTCTKS.hc[t][0] - MTHCLS.th[k], dp = MTCLPH(MTCTKS.hc[t][1] - MTHCLS.ph[k]);
  return std::sqrt(dt * dt + dp * dp);
}

// A list of n entries by increasing key: the smallest key is taken (the
// first of equal ones) and replaced by 1e10 until all are taken. A key that
// is no finite number sorts after the numbers.
void MTSRT1(int n, int32_t* list, float* key) {
  std::vector<float> k(key, key + n);
  for (float& x : k)
    if (!std::isfinite(x) || x >= kNoNumberKey) x = kNoNumberKey;
  std::vector<int32_t> l(list, list + n);
  for (int i = 0; i < n; ++i) {
    const int m = LVMIN(k.data(), n) - 1;
    list[i] = l[size_t(m)];
    key[i] = k[size_t(m)];
    k[size_t(m)] = kTakenKey;
  }
}

// The distances of every list, each list sorted by them, and the inverse
// lists of the clusters.
void MTLIS2() {
  const int n = MTCTSY.n;
  for (int w = 0; w < kWins; ++w) {
    const bool hcal = w == H00 || w == H01 || w == H90 || w == H95;
    for (int t = 0; t < n; ++t) {
      const int c = MTLSC2.count[w][t];
      for (int j = 0; j < c; ++j) {
        const int k = MTLSC2.list[w][t][j] - 1;
        MTLSC2.dist[w][t][j] = hcal ? MTDSHT(t, k) : MTDSET(t, k);
      }
      MTSRT1(c, MTLSC2.list[w][t], MTLSC2.dist[w][t]);
    }
  }
  for (int hcal = 0; hcal < 2; ++hcal) {
    MtLsx2& inv = hcal ? MTLSH2 : MTLSE2;
    const int ncl = hcal ? MTHCSY.n : MTECSY.n;
    const Win* wins = hcal ? kHcWins : kEcWins;
    for (int k = 0; k < ncl; ++k)
      for (int v = 0; v < 4; ++v) {
        std::vector<int32_t> tracks;
        std::vector<float> keys;
        for (int t = 0; t < n; ++t) {
          const int32_t* l = MTLSC2.list[wins[v]][t];
          const int c = MTLSC2.count[wins[v]][t];
          for (int j = 0; j < c; ++j)
            if (l[j] == k + 1) {
              tracks.push_back(t + 1);
              keys.push_back(MTLSC2.dist[wins[v]][t][j]);
            }
        }
        const int m = std::min(int(tracks.size()), kList);
        MTSRT1(int(tracks.size()), tracks.data(), keys.data());
        inv.count[k][v] = m;
        std::copy(tracks.begin(), tracks.begin() + m, inv.list[k][v]);
      }
  }
}

// The expected energies of every track: both sets, all kinds and
// quantities, at the track's momentum and its dip at the ECAL.
void MTENEC() {
  for (int t = 0; t < MTCTSY.n; ++t) {
    const float cost = std::cos(MTCTKS.ec[t][0]), p = MTCTSY.rec[t][5];
    for (int kind = 1; kind <= 4; ++kind) {
      const int a = kind <= 2 ? 1 : 2, b = kind % 2 == 1 ? 1 : 2;
      for (int which = 1; which <= 7; ++which) {
        MTCE00.e[t][kind - 1][which - 1] = MTENEW(1, which, a, b, cost, p);
        MTCE01.e[t][kind - 1][which - 1] = MTENEW(2, which, a, b, cost, p);
      }
    }
  }
}

// ------------------------------------------------------- identification

namespace {

// The energy of the clusters in a track's "01" windows, ECAL and HCAL (on
// the HCAL scale of the sharing, nothing when HCAL is not used).
float ratio_class(int t) {
  float eec = 0, ehc = 0;
  for (int j = 0; j < MTLSC2.count[E01][t]; ++j) eec += MTECSY.e[MTLSC2.list[E01][t][j] - 1];
  if (MTCNTL.I(kHuse) != 0)
    for (int j = 0; j < MTLSC2.count[H01][t]; ++j) ehc += MTHCR5(MTHCSY.e[MTLSC2.list[H01][t][j] - 1], 0.0f);
  return MTRDID(MTCTSY.rec[t][5], eec, ehc);
}

}  // namespace

// The road's own identification code of track itrk (from 1).
int MTPID1(int itrk, int nn5) {
  const int t = itrk - 1;
  return MTID01(MTCTSY.rec[t][5], ratio_class(t), MTTRAC.mu[t], MTTRAC.llmu[t], MTTRAC.nn7[t], MTTRAC.nn5[t],
                nn5 != 0);
}

float MTRDID(float p, float eec, float ehc) {
  if (!(p > 0) || !std::isfinite(p) || !std::isfinite(eec) || !std::isfinite(ehc)) return -1.0f;
  const float e = std::fmax(0.0f, eec) + std::fmax(0.0f, ehc);
  if (!(e > 0)) return 0.0f;
  const float x = e / p;
  return x < 0.15f ? 1.0f : x < 0.5f ? 2.0f : x < 1.5f ? 3.0f : x < 3.0f ? 4.0f : 5.0f;
}

int MTID01(float p, float r, int mu, int llmu, float nn7, float nn5, bool usenn5) {
  if (p < 1.0f) return -9;
  if (p < 2.0f) return -7;
  if (p < 5.0f) return -5;
  if (p > 12.0f) {
    if (r > 4.5f && r < 5.5f) return 5;
    if (r > 3.5f && r < 4.5f) return 4;
    if (std::fabs(r) < 0.01f) return 6;
  }
  if ((usenn5 ? nn5 : nn7) > 0.9f) return 1;
  // Cut bits numbered from 1 (bit n is group n - 1).
  auto bit = [&](int n) { return (mu >> (n - 1) & 1) != 0; };
  if ((bit(1) || bit(2)) && bit(4) && llmu != 0) return 2;
  if ((bit(4) && bit(11) && bit(12) && bit(5)) || (bit(10) && bit(12) && bit(5))) return 2;
  if (r > 2.5f && r < 3.5f) return 3;
  return -1;
}

// -------------------------------------------------------------- sharing

// The largest numbers of ECAL and HCAL clusters a track of momentum p may
// take. Kind 1 is the road's: ECAL 1 below 1.6 GeV, 2 below 4.5, 3 below
// 12, else 4; HCAL 1 from 2.2 GeV, 2 from 6, 3 from 15, 4 from 28 (below
// 2.2 GeV nhc is left as given). Other kinds leave both as given.
void MTMDEF(int kind, float p, int& nec, int& nhc) {
  if (kind != 1) return;
  nec = p < 1.6f ? 1 : p < 4.5f ? 2 : p < 12.0f ? 3 : 4;
  if (p >= 2.2f) nhc = p >= 28.0f ? 4 : p >= 15.0f ? 3 : p >= 6.0f ? 2 : 1;
}

// The ECAL clusters by decreasing energy, every state reset, the HCAL
// energies on the sharing's scale (every HCAL cluster used up when HCAL is
// not used).
void MTVINT() {
  MtIntn& s = MTINTN;
  const bool huse = MTCNTL.I(kHuse) != 0;
  const int nec = MTECSY.n;
  std::vector<int> order(static_cast<size_t>(nec));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const float ea = MTECSY.e[a], eb = MTECSY.e[b];
    return (std::isnan(ea) ? -1e30f : ea) > (std::isnan(eb) ? -1e30f : eb);
  });
  for (int k = 0; k < nec; ++k) {
    s.ecorder[k] = order[size_t(k)];
    s.eccode[k] = 0;
    s.ecused[k] = 0;
    s.ece[k] = MTECSY.e[k];
  }
  for (int k = 0; k < MTHCSY.n; ++k) {
    s.hce[k] = huse ? MTHCR5(MTHCSY.e[k], 0.0f) : 0.0f;
    s.hcused[k] = !huse;
    s.hccode[k] = huse ? 0 : -1;
  }
  for (int t = 0; t < MTCTSY.n; ++t) {
    s.status[t] = 0;
    s.expect[t] = s.tol[t] = 0;
    s.nec[t] = s.nhc[t] = s.maxec[t] = s.maxhc[t] = 0;
    MTPOI3.n[t] = 0;
  }
}

// Clusters that are no track's candidate, and tracks without candidates
// (or without an ECAL "01" one below 0.5 GeV), are isolated.
void MTISLY() {
  MtIntn& s = MTINTN;
  auto isolated = [](const MtLsx2& inv, int k) {
    for (int v = 0; v < 4; ++v)
      if (inv.count[k][v] > 0) return false;
    return true;
  };
  for (int k = 0; k < MTECSY.n; ++k)
    if (isolated(MTLSE2, k) && !s.ecused[k]) s.eccode[k] = 9;
  if (MTCNTL.I(kHuse) != 0)
    for (int k = 0; k < MTHCSY.n; ++k)
      if (isolated(MTLSH2, k) && !s.hcused[k]) s.hccode[k] = 9;
  for (int t = 0; t < MTCTSY.n; ++t) {
    bool any = false;
    for (int w = 0; w < kWins; ++w) any = any || MTLSC2.count[w][t] > 0;
    if (!any || (MTLSC2.count[E01][t] == 0 && MTCTSY.rec[t][5] < 0.5f)) s.status[t] = 9;
  }
}

// Electrons take their momentum from their free ECAL "01" candidates.
void MTELRM() {
  MtIntn& s = MTINTN;
  for (int t = 0; t < MTCTSY.n; ++t) {
    if (s.id[t] != 1 || s.status[t] == 9) continue;
    s.status[t] = 200;
    float x = MTCTSY.rec[t][5];
    for (int j = 0; j < MTLSC2.count[E01][t]; ++j) {
      const int k = MTLSC2.list[E01][t][j];
      const int c = k - 1;
      if (s.ecused[c] || !(x > 0)) continue;
      if (s.ece[c] - x >= 0) {
        take(t, -k, x);
        s.ece[c] -= x;
        s.eccode[c] = 7;
        x = 0;
      } else {
        take(t, k, s.ece[c]);
        x -= s.ece[c];
        s.ece[c] = 0;
        s.eccode[c] = -8;
        s.ecused[c] = 1;
      }
    }
    s.expect[t] = 0;
  }
}

// A cluster that is the "01" candidate of one or two open tracks whose
// momenta account for it is theirs whole.
void MTDERM() {
  MtIntn& s = MTINTN;
  for (int hcal = 0; hcal < 2; ++hcal) {
    const int ncl = hcal ? MTHCSY.n : MTECSY.n;
    const Win own = hcal ? H01 : E01;
    for (int n = 0; n < ncl; ++n) {
      const int k = hcal ? n : s.ecorder[n];
      int32_t& used = hcal ? s.hcused[k] : s.ecused[k];
      int32_t& code = hcal ? s.hccode[k] : s.eccode[k];
      float& e = hcal ? s.hce[k] : s.ece[k];
      if (used || code != 0) continue;
      std::vector<int> owners;
      for (int t = 0; t < MTCTSY.n; ++t)
        if (s.status[t] == 0 && listed(own, t, k + 1)) owners.push_back(t);
      if (owners.empty() || owners.size() > 2) continue;
      float psum = 0, oth_e = 0, oth_h = 0;
      for (int t : owners) {
        psum += MTCTSY.rec[t][5];
        for (const Win w : {E01, H01})
          for (int j = 0; j < MTLSC2.count[w][t]; ++j) {
            const int m = MTLSC2.list[w][t][j];
            if (w == own && m == k + 1) continue;
            (w == E01 ? oth_e : oth_h) += w == E01 ? s.ece[m - 1] : s.hce[m - 1];
          }
      }
      if (!(psum > 1e-5f)) {
        REPORT("MTDERM", 2, Severity::info, "PSUM almost 0/ skip loop");
        continue;
      }
      if (!(e / psum > 0.7f && oth_h <= 0.05f * psum && oth_e <= 0.005f * psum)) continue;
      const int entry = hcal ? 10000 * (k + 1) : k + 1;
      for (int t : owners) {
        take(t, entry, e / float(owners.size()));
        s.status[t] = 5;
        s.expect[t] = 0;
      }
      e = 0;
      code = -5;
      used = 1;
    }
  }
}

namespace {

// The tracks by decreasing momentum.
std::vector<int> by_momentum() {
  std::vector<int> order(size_t(MTCTSY.n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    const float pa = MTCTSY.rec[a][5], pb = MTCTSY.rec[b][5];
    return (std::isnan(pa) ? -1e30f : pa) > (std::isnan(pb) ? -1e30f : pb);
  });
  return order;
}

// One sharing step: the tracks by increasing momentum take from the free
// clusters of one window list until their expectation is used up.
void share(Win w, int finished) {
  MtIntn& s = MTINTN;
  const bool hcal = w == H00 || w == H01 || w == H90 || w == H95;
  const std::vector<int> order = by_momentum();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int t = *it;
    const int most = hcal ? s.maxhc[t] : s.maxec[t];
    if (s.status[t] != 0 || most <= 0 || MTLSC2.count[w][t] == 0) continue;
    for (int j = 0; j < MTLSC2.count[w][t]; ++j) {
      const int k = MTLSC2.list[w][t][j], c = k - 1;
      int32_t& used = hcal ? s.hcused[c] : s.ecused[c];
      int32_t& code = hcal ? s.hccode[c] : s.eccode[c];
      float& e = hcal ? s.hce[c] : s.ece[c];
      if (used) continue;
      int32_t& n = hcal ? s.nhc[t] : s.nec[t];
      if (++n > most) break;
      const int entry = hcal ? 10000 * k : k;
      if (e - s.expect[t] >= s.tol[t]) {
        take(t, -entry, s.expect[t]);
        e -= s.expect[t];
        code = finished;
        s.expect[t] = 0;
        s.status[t] = finished;
        break;
      }
      take(t, entry, e);
      s.expect[t] -= e;
      e = 0;
      code = -finished;
      used = 1;
      if (!(s.expect[t] > 0)) {
        s.status[t] = finished;
        break;
      }
    }
  }
}

// A fixed expectation x with tolerance tol taken from the first free
// candidate of a list (code part when part of it is taken).
void take_fixed(int t, Win w, float x, float tol, int part) {
  MtIntn& s = MTINTN;
  const bool hcal = w == H01;
  for (int j = 0; j < MTLSC2.count[w][t]; ++j) {
    const int k = MTLSC2.list[w][t][j], c = k - 1;
    int32_t& used = hcal ? s.hcused[c] : s.ecused[c];
    int32_t& code = hcal ? s.hccode[c] : s.eccode[c];
    float& e = hcal ? s.hce[c] : s.ece[c];
    if (used) continue;
    const int entry = hcal ? 10000 * k : k;
    if (e - x >= tol) {
      take(t, -entry, x);
      e -= x;
      code = part;
    } else {
      take(t, entry, e);
      e = 0;
      code = -8;
      used = 1;
    }
    return;
  }
}

// The minimum-ionising deposit of a muon: 0.51 GeV (tolerance 0.3) at
// |cos theta| from 0.81, else 0.41 GeV (tolerance 0.2).
void minimum_ionising(Win w) {
  for (int t = 0; t < MTCTSY.n; ++t) {
    if (MTINTN.status[t] != 100) continue;
    const float th = w == H01 ? MTCTKS.hc[t][0] : MTCTKS.ec[t][0];
    const bool fwd = std::fabs(std::cos(th)) >= 0.81f;
    take_fixed(t, w, fwd ? 0.51f : 0.41f, fwd ? 0.3f : 0.2f, 6);
  }
}

}  // namespace

// The sharing family, one window each.
void MTHK00() { share(H00, 2); }
void MTHK01() { share(H01, 2); }
void MTHK90() { share(H90, 2); }
void MTHK95() { share(H95, 2); }
void MTEK00() { share(E00, 3); }
void MTEK01() { share(E01, 3); }
void MTEK90() { share(E90, 3); }

// Muons leave a minimum-ionising deposit in the ECAL and the HCAL.
void MTEM01() { minimum_ionising(E01); }
void MTHM01() { minimum_ionising(H01); }

void MTEXEC(float* ptot, float* pct, float* pec, float* phc) {
  REPORT("MTEXEC", 1, Severity::info, "MTEXEC CALLED / MT300");
  MtIntn& s = MTINTN;
  const bool huse = MTCNTL.I(kHuse) != 0;
  const int n = MTCTSY.n;
  for (int t = 0; t < n; ++t)
    s.id[t] = MT300C.I(mt::kPid) == 1   ? MTPID1(t + 1, MT300C.I(mt::kUsnn5))
              : MT300C.I(mt::kPid) == 2 ? MTUPID.I(t + 1)
                                        : 0;
  MTVINT();
  for (int t = 0; t < n; ++t) MTMDEF(1, MTCTSY.rec[t][5], s.maxec[t], s.maxhc[t]);
  MTISLY();
  MTELRM();
  MTDERM();
  // Expectations of the open tracks: the mean of the tables (set C, kind 1)
  // less what they have.
  for (int t = 0; t < n; ++t) {
    if (s.status[t] != 0) continue;
    s.expect[t] = (huse ? 1.04f : 0.59f) * MTCE00.e[t][0][5] - taken_energy(t);
    if (s.expect[t] < 0) s.status[t] = 6;
    s.tol[t] = 2.5f * MTCE00.e[t][0][6] + 0.2f * s.expect[t];
  }
  for (int k = 0; k < MTECSY.n; ++k)
    if (s.eccode[k] == 0 && !s.ecused[k]) s.ece[k] = MTECR3(s.ece[k], 0.0f);
  for (int t = 0; t < n; ++t)
    if (s.id[t] == 2 && s.status[t] == 0) s.status[t] = 100;
  if (huse) {
    MTHK00();
    MTHK01();
    MTHK90();
    MTHK95();
  }
  MTEK00();
  MTEK01();
  MTEK90();
  MTEM01();
  if (huse) MTHM01();
  // The summed five-vectors: tracks, and the clusters left along their
  // directions.
  float v[4][5] = {};
  auto add = [](float* to, float px, float py, float pz, float e) {
    to[0] += px, to[1] += py, to[2] += pz, to[3] += e;
  };
  for (int t = 0; t < n; ++t) add(v[1], MTCTSY.rec[t][0], MTCTSY.rec[t][1], MTCTSY.rec[t][2], MTCTSY.rec[t][3]);
  for (int k = 0; k < MTECSY.n; ++k) {
    if (s.ecused[k] || s.eccode[k] < 0) continue;
    const float e = s.ece[k], th = MTECSY.th[k], ph = MTECSY.ph[k];
    add(v[2], e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th), e);
  }
  for (int k = 0; k < MTHCSY.n; ++k) {
    if (s.hcused[k] || s.hccode[k] < 0) continue;
    const float e = s.hce[k], th = MTHCSY.th[k], ph = MTHCSY.ph[k];
    add(v[3], e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th), e);
  }
  for (int k = 1; k <= 3; ++k) add(v[0], v[k][0], v[k][1], v[k][2], v[k][3]);
  for (float* x : v) x[4] = std::sqrt(std::fmax(x[3] * x[3] - (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 0.0f));
  float* to[4] = {ptot, pct, pec, phc};
  for (int k = 0; k < 4; ++k) std::copy(v[k], v[k] + 5, to[k]);
  REPORT("MTEXEC", 10, Severity::info, "All over MT300/12");
}

// ---------------------------------------------------------------- result

namespace {

// The result status of a cluster: 0 untouched, 1 part taken, 2 used up.
int cluster_status(int code, int used) { return code == 0 || code == 9 ? 0 : code < 0 || used ? 2 : 1; }

void along(float e, float th, float ph, float* v) {
  v[0] = e * std::sin(th) * std::cos(ph), v[1] = e * std::sin(th) * std::sin(ph), v[2] = e * std::cos(th);
  v[3] = e, v[4] = 0;
}

}  // namespace

// The result: tracks with status 1 when identified (electron or muon), 0
// otherwise; the clusters with their energies left.
void MTGETS() {
  const MtIntn& s = MTINTN;
  MtGous& g = MTGOUS;
  g.nct = MTCTSY.n;
  for (int t = 0; t < g.nct; ++t) {
    g.ctstat[t] = s.status[t] == 100 || s.status[t] == 200 ? 1 : 0;
    std::copy(MTCTSY.rec[t], MTCTSY.rec[t] + 5, g.ct[t]);
  }
  g.nec = MTECSY.n;
  for (int n = 0; n < g.nec; ++n) {
    const int k = s.ecorder[n];
    g.ecindex[n] = k + 1;
    g.ecstat[n] = cluster_status(s.eccode[k], s.ecused[k]);
    along(s.ece[k], MTECSY.th[k], MTECSY.ph[k], g.ec[n]);
  }
  g.nhc = MTHCSY.n;
  for (int k = 0; k < g.nhc; ++k) {
    g.hcstat[k] = cluster_status(s.hccode[k], s.hcused[k]);
    along(s.hce[k], MTHCSY.th[k], MTHCSY.ph[k], g.hc[k]);
  }
}

// Back into the default road's record, for later readers.
void MTARRG() {
  const MtIntn& s = MTINTN;
  for (int i = 0; i < MTCTSY.n; ++i) {
    const int t = i + 1;
    MTCTCL.I(nec_can(t)) = std::min<int>(kMaxCan, MTLSC2.count[E01][i]);
    for (int j = 1; j <= MTCTCL.I(nec_can(t)); ++j) MTCTCL.I(ec_can(j, t)) = MTLSC2.list[E01][i][j - 1];
    MTCTCL.I(nhc_can(t)) = std::min<int>(kMaxCan, MTLSC2.count[H01][i]);
    for (int j = 1; j <= MTCTCL.I(nhc_can(t)); ++j) MTCTCL.I(hc_can(j, t)) = MTLSC2.list[H01][i][j - 1];
    const int n = std::min(MTPOI3.n[i], kMaxCan);
    for (int j = 0; j < n; ++j) {
      const int e = MTPOI3.cluster[i][j], a = std::abs(e);
      const int entry = a >= 10000 ? a / 10000 + 10000 : a;
      MTCTCL.I(ct_asg(j + 1, t)) = e < 0 ? -entry : entry;
      MTCTCL.R(ct_asg_e(j + 1, t)) = MTPOI3.e[i][j];
    }
    MTCTCL.I(nct_asg(t)) = n;
  }
  for (int k = 0; k < MTECSY.n; ++k) {
    MTCTCL.R(ec_rem(k + 1)) = s.ece[k];
    MTCTCL.I(ec_stat(k + 1)) = cluster_status(s.eccode[k], s.ecused[k]);
  }
  for (int k = 0; k < MTHCSY.n; ++k) {
    MTCTCL.R(hc_rem(k + 1)) = s.hce[k];
    MTCTCL.I(hc_stat(k + 1)) = cluster_status(s.hccode[k], s.hcused[k]);
  }
}

void MTGO() {
  MT0001();
  MTLIST();
  MTLIS2();
  MTENEC();
  MTEXEC(MTGOUS.sums[0], MTGOUS.sums[1], MTGOUS.sums[2], MTGOUS.sums[3]);
  MTGETS();
  MTARRG();
  REPORT("MTGO", 8, Severity::info, "MTGO over");
}

void MT300S(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
            std::span<int32_t> iout, int& ierr, std::vector<std::string>& codes) {
  ierr = 1;
  nout = 0;
  if (nct > kMaxCt) return too_many(1, "CT", nct, kMaxCt);
  if (nec > kMaxEc) return too_many(2, "EC", nec, kMaxEc);
  if (nhc > kMaxHc) return too_many(3, "HC", nhc, kMaxHc);
  MTPUT3(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw);
  const int sct = MTCTSY.n, sec = MTECSY.n, shc = MTHCSY.n;
  MTGO();
  if (!mt::detail::mt300_counts_agree(sct, sec, shc, MTGOUS.nct, MTGOUS.nec, MTGOUS.nhc)) return;
  // The output: tracks with status 0 as code 1 and 1 as code 2, the
  // clusters by their status.
  const int room = int(std::min(pout.size() / 5, iout.size() / 2));
  int wanted = 0;
  auto add = [&](const float* v, int kind, int index) {
    ++wanted;
    if (nout >= room) return;
    for (int w = 0; w < 5; ++w) pout[size_t(5 * nout + w)] = v[w];
    iout[size_t(2 * nout)] = kind;
    iout[size_t(2 * nout + 1)] = index;
    ++nout;
  };
  const MtGous& g = MTGOUS;
  codes.assign(size_t(g.nct), "PI");
  for (int t = 0; t < g.nct; ++t) {
    if (MTINTN.id[t] == 1) codes[size_t(t)] = "EL";
    if (g.ctstat[t] == 0 || g.ctstat[t] == 1) add(g.ct[t], g.ctstat[t] == 0 ? 1 : 2, t + 1);
  }
  for (int n = 0; n < g.nec; ++n)
    if (g.ecstat[n] == 0 || g.ecstat[n] == 1) add(g.ec[n], g.ecstat[n] == 0 ? 3 : 4, g.ecindex[n]);
  for (int k = 0; k < g.nhc; ++k)
    if (g.hcstat[k] == 0 || g.hcstat[k] == 1) add(g.hc[k], g.hcstat[k] == 0 ? 5 : 6, k + 1);
  int nf = 0, ns = 0;
  int32_t sour[kFw];
  float fdrec[kFw][kRec], swrec[kFw][kRec];
  MTGFDS(nf, sour, fdrec, ns, swrec);
  const bool feus = MTCNTL.I(kFeus) == 1, fkus = MTCNTL.I(kFkus) == 1;
  if (MTCNTL.I(kFeus) != 0 || MTCNTL.I(kFkus) != 0)
    for (int k = 0; k < nf; ++k) {
      const bool odd = (sour[k] & 1) != 0;
      if (!((odd && feus) || ((sour[k] & 16) && fkus))) continue;
      add(fdrec[k], odd ? 7 : 9, k + 1);
    }
  if (MTCNTL.I(kSwus) != 0)
    for (int k = 0; k < ns; ++k) add(swrec[k], 11, k + 1);
  if (wanted > nout)
    REPORT("MT300S", 11, Severity::warning,
           fortran::format("Output objects exceed the caller's room:", I(6, wanted), " given", I(6, nout)));
  ierr = 0;
}

bool mt::detail::mt300_counts_agree(int nct, int nec, int nhc, int rct, int rec, int rhc) {
  const struct {
    const char* what;
    int staged, result, code;
  } counts[3] = {{"CT", nct, rct, 4}, {"EC", nec, rec, 5}, {"HC", nhc, rhc, 6}};
  for (const auto& n : counts)
    if (n.staged != n.result) {
      REPORT("MT300S", n.code, Severity::error,
             fortran::format(n.what, " COUNT INCONSISTENT -- CALL EXPERT", I(8, n.staged), I(8, n.result)));
      return false;
    }
  return true;
}

void mt::mt300_sums(float* ptot, float* pct, float* pec, float* phc) {
  float* to[4] = {ptot, pct, pec, phc};
  for (int k = 0; k < 4; ++k) std::copy(MTGOUS.sums[k], MTGOUS.sums[k] + 5, to[k]);
}
