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
#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/pid.hpp"

using namespace mt;
using fortran::I;

namespace {

constexpr float kPi = std::numbers::pi_v<float>, kTwoPi = 2 * kPi;
constexpr int kListMax = 50;
// Windows: ECAL 00, HCAL 00, ECAL 01, HCAL 01, ECAL 90, ECAL 95, HCAL 90, HCAL 95.
enum Win { E00, H00, E01, H01, E90, E95, H90, H95, kWins };

float MTCLPH(float d) {   // into [-pi, pi]
  if (!std::isfinite(d)) return d;
  d = std::fmod(d, kTwoPi);
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  return d;
}

struct Trk {
  float rec[6];                 // px, py, pz, E, mass, p
  float the, phe, dthe, dphe;   // at the ECAL
  float thh, phh, dthh, dphh;   // at the HCAL
  float w90[4], w95[4];         // half-widths (EC th, EC ph, HC th, HC ph)
  std::vector<int> list[kWins];
  float mean = 0, rms = 0, expect = 0, tol = 0;
  int status = 0, id = 0, maxec = 0, maxhc = 0, nec = 0, nhc = 0;
  std::vector<std::pair<int, float>> taken;   // +-k ECAL, +-10000 k HCAL
};
struct Clu {
  float th, ph, hth, hph, e;
  int code = 0;
  bool used = false;
};

struct Road {
  std::vector<Trk> t;
  std::vector<Clu> ec, hc;
  std::vector<int> ecorder;   // ECAL clusters (0-based) by decreasing energy
};

// The five-vectors of the last execution: all, tracks, ECAL, HCAL.
struct Sums {
  float v[4][5] = {};
};
Sums& sums() {
  static Sums s;
  return s;
}

void too_many(int code, const char* what, int n, int most) {
  REPORT("MT300S", code, Severity::error,
         fortran::format("BUFFER EXCEED FOR ", what, I(8, n), I(8, most)));
}

Clu cluster(float th, float ph, float t1, float t2, float p1, float p2, float e) {
  Clu c;
  c.th = th;
  c.ph = ph;
  c.hth = std::fmax(0.0f, 0.5f * (t2 - t1));
  if (p1 > p2) p2 += kTwoPi;
  c.hph = std::fmax(0.0f, 0.5f * (p2 - p1));
  c.e = e;
  return c;
}

void MTPUT3(Road& r, const Counts& c) {
  r.t.assign(size_t(c.nct), Trk{});
  for (int i = 1; i <= c.nct; ++i) {
    Trk& t = r.t[size_t(i - 1)];
    const float p = MTTRAK.R(ct(P, i));
    t.rec[0] = MTTRAK.R(ct(PX, i));
    t.rec[1] = MTTRAK.R(ct(PY, i));
    t.rec[2] = MTTRAK.R(ct(PZ, i));
    t.rec[3] = std::sqrt(p * p + 0.019488158f);
    t.rec[4] = 0.1396f;
    t.rec[5] = p;
    t.the = MTTRAK.R(ct(THEC, i));
    t.phe = MTTRAK.R(ct(PHEC, i));
    t.dthe = MTTRAK.R(ct(DTHE, i));
    t.dphe = MTTRAK.R(ct(DPHE, i));
    t.thh = MTTRAK.R(ct(THHC, i));
    t.phh = MTTRAK.R(ct(PHHC, i));
    t.dthh = MTTRAK.R(ct(DTHH, i));
    t.dphh = MTTRAK.R(ct(DPHH, i));
    // No HCAL impact point: the ECAL one.
    if (std::fabs(std::fabs(std::cos(t.thh)) - 1.0f) < 1e-7f && std::fabs(t.phh) < 1e-7f) {
      t.thh = t.the, t.phh = t.phe, t.dthh = t.dthe, t.dphh = t.dphe;
    }
    const char* det[4] = {"EC", "EC", "HC", "HC"};
    const char* ang[4] = {"TH", "PH", "TH", "PH"};
    for (int k = 0; k < 4; ++k) {
      const float th = k < 2 ? t.the : t.thh;
      t.w90[k] = MTDTPH(det[k], ang[k], 1, p, th);
      t.w95[k] = MTDTPH(det[k], ang[k], 2, p, th);
    }
  }
  r.ec.clear();
  for (int k = 1; k <= c.nec; ++k)
    r.ec.push_back(cluster(MTTRAK.R(ec(ETHET, k)), MTTRAK.R(ec(EPHI, k)), MTTRAK.R(ec(ETHE1, k)),
                           MTTRAK.R(ec(ETHE2, k)), MTTRAK.R(ec(EPHI1, k)), MTTRAK.R(ec(EPHI2, k)),
                           MTTRAK.R(ec(EE, k))));
  r.hc.clear();
  const bool mc = MTTRAK.I(kIexp) >= 1000;
  for (int k = 1; k <= c.nhc; ++k) {
    const int sour = MTTRAK.I(hc(HSOUR, k));
    float f = 1.0f;
    if (mc) f = sour & 0x200 ? MTPRM.R(kSmhb) : sour & 0x400 ? MTPRM.R(kSmhe) : sour & 0x800 ? MTPRM.R(kSmhp) : 1.0f;
    r.hc.push_back(cluster(MTTRAK.R(hc(HTHET, k)), MTTRAK.R(hc(HPHI, k)), MTTRAK.R(hc(HTHE1, k)),
                           MTTRAK.R(hc(HTHE2, k)), MTTRAK.R(hc(HPHI1, k)), MTTRAK.R(hc(HPHI2, k)),
                           f * MTTRAK.R(hc(HET, k))));
  }
}

float key(float d) { return std::isnan(d) ? 1e10f : d; }

// The candidate lists of one calorimeter: windows w00, w01, w90, w95.
void MTFIND(Trk& t, const std::vector<Clu>& cl, bool hcal) {
  const float th = hcal ? t.thh : t.the, ph = hcal ? t.phh : t.phe;
  const float et = std::fabs(hcal ? t.dthh : t.dthe), ep = std::fabs(hcal ? t.dphh : t.dphe);
  const float* w90 = hcal ? t.w90 + 2 : t.w90;
  const float* w95 = hcal ? t.w95 + 2 : t.w95;
  const Win wins[4] = {hcal ? H00 : E00, hcal ? H01 : E01, hcal ? H90 : E90, hcal ? H95 : E95};
  std::vector<float> dist[4];
  for (size_t k = 0; k < cl.size(); ++k) {
    const float dt = std::fabs(th - cl[k].th), dp = std::fabs(MTCLPH(ph - cl[k].ph));
    const float a = dt - cl[k].hth, b = dp - cl[k].hph;
    const bool in[4] = {a <= 0 && b <= 0, a - et <= 0 && b - ep <= 0, a <= w90[0] && b <= w90[1],
                        a <= w95[0] && b <= w95[1]};
    const float d = std::sqrt(dt * dt + dp * dp);
    for (int w = 0; w < 4; ++w)
      if (in[w]) {
        t.list[wins[w]].push_back(int(k) + 1);
        dist[w].push_back(key(d));
      }
  }
  for (int w = 0; w < 4; ++w) {
    std::vector<int>& l = t.list[wins[w]];
    std::vector<size_t> o(l.size());
    std::iota(o.begin(), o.end(), 0);
    std::stable_sort(o.begin(), o.end(), [&](size_t x, size_t y) { return dist[w][x] < dist[w][y]; });
    std::vector<int> s;
    for (size_t i = 0; i < o.size() && int(i) < kListMax; ++i) s.push_back(l[o[i]]);
    l = s;
  }
}

// The track's identification code from the road's PID mode.
// The identification words of a track (MTPIDU): the muon and electron cut
// groups passed (group g as bit value 2^g), the electron network outputs of
// versions 7 and 5 and the lepton-pair package's muon word.
struct Pid {
  int mu = 0, el = 0, llmu = 0;
  float nn7 = 0, nn5 = 0;
};
Pid MTPIDU(int block, int itrk) {
  Pid w;
  int flag = 0;
  IDMUFL(block);
  for (int g = 0; g < 12; ++g) {
    IDMUCU(1 << g, flag);
    if (flag) w.mu |= 1 << g;
  }
  IDELFL(block);
  for (int g = 0; g < 10; ++g) {
    IDELCU(1 << g, flag);
    if (flag) w.el |= 1 << g;
  }
  // The electron filling keeps the network outputs of versions 5 and 7.
  w.nn5 = IDELVR.R(50);
  w.nn7 = IDELVR.R(54);
  if (mt::llfill) mt::llfill();
  // The lepton-pair arrays hold the charged tracks they kept, each with its
  // DST block number.
  w.llmu = 0;
  const int nll = std::clamp(LLTRAI.I(llt::kNctr), 0, kLlMax);
  for (int i = 1; i <= nll; ++i)
    if (LLTRAI.I(llt::kDst + i) == itrk) {
      w.llmu = LLTRAI.I(llt::kMuBits + i);
      break;
    }
  return w;
}

// The energy of the clusters in a track's "01" windows, ECAL and HCAL (on
// the HCAL scale of the sharing, nothing when HCAL is not used).
float ratio_class(const Road& r, const Trk& t) {
  float eec = 0, ehc = 0;
  for (int k : t.list[E01]) eec += r.ec[size_t(k - 1)].e;
  if (MTCNTL.I(kHuse) != 0)
    for (int k : t.list[H01]) ehc += MTHCR5(r.hc[size_t(k - 1)].e, 0.0f);
  return MTRDID(t.rec[5], eec, ehc);
}

int MTPID1(const Road& r, int it, int block) {
  if (MT300C.I(2) == 2) return it <= 300 ? MTUPID.I(it) : 0;
  if (MT300C.I(2) == 1) {
    const Pid w = MTPIDU(block, it);
    return MTID01(MTTRAK.R(ct(P, it)), ratio_class(r, r.t[size_t(it - 1)]), w.mu, w.llmu, w.nn7, w.nn5,
                  MT300C.I(4) != 0);
  }
  return 0;
}

// The largest numbers of ECAL and HCAL clusters a track may take (kind 1:
// the road's step functions of the momentum; no HCAL below 2.2 GeV).
void MTMDEF(Trk& t) {
  const float p = t.rec[5];
  t.maxec = p < 1.6f ? 1 : p < 4.5f ? 2 : p < 12.0f ? 3 : 4;
  t.maxhc = p >= 28.0f ? 4 : p >= 15.0f ? 3 : p >= 6.0f ? 2 : p >= 2.2f ? 1 : 0;
}

// One sharing step: the tracks by increasing momentum take from the free
// clusters of one window list until their expectation is used up.
void share(Road& r, const std::vector<int>& order, Win w, bool hcal, int finished) {
  std::vector<Clu>& cl = hcal ? r.hc : r.ec;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Trk& t = r.t[size_t(*it - 1)];
    const int most = hcal ? t.maxhc : t.maxec;
    if (t.status != 0 || most <= 0 || t.list[w].empty()) continue;
    for (int k : t.list[w]) {
      Clu& c = cl[size_t(k - 1)];
      if (c.used) continue;
      int& n = hcal ? t.nhc : t.nec;
      if (++n > most) break;
      const int entry = hcal ? 10000 * k : k;
      if (c.e - t.expect >= t.tol) {
        t.taken.push_back({-entry, t.expect});
        c.e -= t.expect;
        c.code = finished;
        t.expect = 0;
        t.status = finished;
        break;
      }
      t.taken.push_back({entry, c.e});
      t.expect -= c.e;
      c.e = 0;
      c.code = -finished;
      c.used = true;
      if (!(t.expect > 0)) {
        t.status = finished;
        break;
      }
    }
  }
}

// A fixed expectation taken from the first free candidate of a list.
void take_fixed(Trk& t, std::vector<Clu>& cl, Win w, bool hcal, float x, float tol, int part) {
  for (int k : t.list[w]) {
    Clu& c = cl[size_t(k - 1)];
    if (c.used) continue;
    const int entry = hcal ? 10000 * k : k;
    if (c.e - x >= tol) {
      t.taken.push_back({-entry, x});
      c.e -= x;
      c.code = part;
    } else {
      t.taken.push_back({entry, c.e});
      c.e = 0;
      c.code = -8;
      c.used = true;
    }
    return;
  }
}

void MTDERM(Road& r) {
  // A cluster that is the "01" candidate of one or two open tracks whose
  // momenta account for it is theirs whole.
  for (int hcal = 0; hcal < 2; ++hcal) {
    std::vector<Clu>& cl = hcal ? r.hc : r.ec;
    for (size_t n = 0; n < cl.size(); ++n) {
      const size_t k = hcal ? n : size_t(r.ecorder[n]);
      Clu& c = cl[k];
      if (c.used || c.code != 0) continue;
      std::vector<int> owners;
      for (size_t i = 0; i < r.t.size(); ++i) {
        const auto& l = r.t[i].list[hcal ? H01 : E01];
        if (r.t[i].status == 0 && std::find(l.begin(), l.end(), int(k) + 1) != l.end()) owners.push_back(int(i));
      }
      if (owners.empty() || owners.size() > 2) continue;
      float psum = 0, oth_e = 0, oth_h = 0;
      for (int i : owners) {
        psum += r.t[size_t(i)].rec[5];
        for (int w : {E01, H01})
          for (int m : r.t[size_t(i)].list[w])
            if (!(w == (hcal ? H01 : E01) && m == int(k) + 1)) (w == E01 ? oth_e : oth_h) += (w == E01 ? r.ec : r.hc)[size_t(m - 1)].e;
      }
      if (!(psum > 1e-5f)) {
        REPORT("MTDERM", 2, Severity::info, "PSUM almost 0/ skip loop");
        continue;
      }
      if (!(c.e / psum > 0.7f && oth_h <= 0.05f * psum && oth_e <= 0.005f * psum)) continue;
      const int entry = hcal ? 10000 * (int(k) + 1) : int(k) + 1;
      for (int i : owners) {
        Trk& t = r.t[size_t(i)];
        t.taken.push_back({entry, c.e / float(owners.size())});
        t.status = 5;
        t.expect = 0;
      }
      c.e = 0;
      c.code = -5;
      c.used = true;
    }
  }
}

// The ECAL clusters by decreasing energy, the HCAL energies on the
// sharing's scale (every HCAL cluster used up when HCAL is not used).
void MTVINT(Road& r, bool huse) {
  r.ecorder.resize(r.ec.size());
  std::iota(r.ecorder.begin(), r.ecorder.end(), 0);
  std::stable_sort(r.ecorder.begin(), r.ecorder.end(), [&](int a, int b) {
    const float ea = r.ec[size_t(a)].e, eb = r.ec[size_t(b)].e;
    return (std::isnan(ea) ? -1e30f : ea) > (std::isnan(eb) ? -1e30f : eb);
  });
  for (Clu& c : r.hc) {
    c.e = huse ? MTHCR5(c.e, 0.0f) : 0.0f;
    c.used = !huse;
    c.code = huse ? 0 : -1;
  }
}

// Clusters that are no track's candidate, and tracks without candidates
// (or without an ECAL "01" one below 0.5 GeV), are isolated.
void MTISLY(Road& r, bool huse) {
  auto isolated = [&](std::vector<Clu>& cl, std::initializer_list<Win> ws) {
    for (size_t k = 0; k < cl.size(); ++k) {
      bool cand = false;
      for (const Trk& t : r.t)
        for (Win w : ws) cand = cand || std::find(t.list[w].begin(), t.list[w].end(), int(k) + 1) != t.list[w].end();
      if (!cand && !cl[k].used) cl[k].code = 9;
    }
  };
  isolated(r.ec, {E00, E01, E90, E95});
  if (huse) isolated(r.hc, {H00, H01, H90, H95});
  for (Trk& t : r.t) {
    bool any = false;
    for (const auto& l : t.list) any = any || !l.empty();
    if (!any || (t.list[E01].empty() && t.rec[5] < 0.5f)) t.status = 9;
  }
}

// Electrons take their momentum from their free ECAL "01" candidates.
void MTELRM(Road& r) {
  for (Trk& t : r.t) {
    if (t.id != 1 || t.status == 9) continue;
    t.status = 200;
    float x = t.rec[5];
    for (int k : t.list[E01]) {
      Clu& c = r.ec[size_t(k - 1)];
      if (c.used || !(x > 0)) continue;
      if (c.e - x >= 0) {
        t.taken.push_back({-k, x});
        c.e -= x;
        c.code = 7;
        x = 0;
      } else {
        t.taken.push_back({k, c.e});
        x -= c.e;
        c.e = 0;
        c.code = -8;
        c.used = true;
      }
    }
    t.expect = 0;
  }
}

// The sharing family, one window each.
void MTHK00(Road& r, const std::vector<int>& o) { share(r, o, H00, true, 2); }
void MTHK01(Road& r, const std::vector<int>& o) { share(r, o, H01, true, 2); }
void MTHK90(Road& r, const std::vector<int>& o) { share(r, o, H90, true, 2); }
void MTHK95(Road& r, const std::vector<int>& o) { share(r, o, H95, true, 2); }
void MTEK00(Road& r, const std::vector<int>& o) { share(r, o, E00, false, 3); }
void MTEK01(Road& r, const std::vector<int>& o) { share(r, o, E01, false, 3); }
void MTEK90(Road& r, const std::vector<int>& o) { share(r, o, E90, false, 3); }

// Muons leave a minimum-ionising deposit in the ECAL and the HCAL.
void MTEM01(Road& r) {
  for (Trk& t : r.t) {
    if (t.status != 100) continue;
    const bool fwd = std::fabs(std::cos(t.the)) >= 0.81f;
    take_fixed(t, r.ec, E01, false, fwd ? 0.51f : 0.41f, fwd ? 0.3f : 0.2f, 6);
  }
}
void MTHM01(Road& r) {
  for (Trk& t : r.t)
    if (t.status == 100) take_fixed(t, r.hc, H01, true, 1.6f, 0.4f, 6);
}

void MTEXEC(Road& r, const int32_t* ict) {
  REPORT("MTEXEC", 1, Severity::info, "MTEXEC CALLED / MT300");
  const bool huse = MTCNTL.I(kHuse) != 0;
  for (size_t i = 0; i < r.t.size(); ++i) r.t[i].id = MTPID1(r, int(i) + 1, ict[i]);
  MTVINT(r, huse);
  for (Trk& t : r.t) MTMDEF(t);
  MTISLY(r, huse);
  MTELRM(r);
  MTDERM(r);
  // Expectations of the open tracks.
  for (Trk& t : r.t) {
    if (t.status != 0) continue;
    t.expect = (huse ? 1.04f : 0.59f) * t.mean;
    if (t.expect < 0) t.status = 6;
    t.tol = 2.5f * t.rms + 0.2f * t.expect;
  }
  for (Clu& c : r.ec)
    if (c.code == 0 && !c.used) c.e = MTECR3(c.e, 0.0f);
  for (Trk& t : r.t)
    if (t.id == 2 && t.status == 0) t.status = 100;
  // The tracks by decreasing momentum.
  std::vector<int> order(r.t.size());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const float pa = r.t[size_t(a - 1)].rec[5], pb = r.t[size_t(b - 1)].rec[5];
    return (std::isnan(pa) ? -1e30f : pa) > (std::isnan(pb) ? -1e30f : pb);
  });
  if (huse) {
    MTHK00(r, order);
    MTHK01(r, order);
    MTHK90(r, order);
    MTHK95(r, order);
  }
  MTEK00(r, order);
  MTEK01(r, order);
  MTEK90(r, order);
  MTEM01(r);
  if (huse) MTHM01(r);
  // The summed five-vectors: tracks, and the clusters left along their
  // directions.
  Sums& s = sums();
  s = {};
  auto add = [](float* to, float px, float py, float pz, float e) {
    to[0] += px, to[1] += py, to[2] += pz, to[3] += e;
  };
  for (const Trk& t : r.t) add(s.v[1], t.rec[0], t.rec[1], t.rec[2], t.rec[3]);
  for (int hcal = 0; hcal < 2; ++hcal)
    for (const Clu& c : hcal ? r.hc : r.ec) {
      if (c.used || c.code < 0) continue;
      add(s.v[2 + hcal], c.e * std::sin(c.th) * std::cos(c.ph), c.e * std::sin(c.th) * std::sin(c.ph),
          c.e * std::cos(c.th), c.e);
    }
  for (int k = 1; k <= 3; ++k) add(s.v[0], s.v[k][0], s.v[k][1], s.v[k][2], s.v[k][3]);
  for (float* v : s.v) v[4] = std::sqrt(std::fmax(v[3] * v[3] - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.0f));
  REPORT("MTEXEC", 10, Severity::info, "All over MT300/12");
}

// The result status of a cluster: 0 untouched, 1 part taken, 2 used up.
int cluster_status(const Clu& c) { return c.code == 0 || c.code == 9 ? 0 : c.code < 0 || c.used ? 2 : 1; }

}  // namespace

void MT300S(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
            std::span<int32_t> iout, int& ierr, std::vector<std::string>& codes) {
  ierr = 1;
  nout = 0;
  if (nct > kMaxCt) return too_many(1, "CT", nct, kMaxCt);
  if (nec > kMaxEc) return too_many(2, "EC", nec, kMaxEc);
  if (nhc > kMaxHc) return too_many(3, "HC", nhc, kMaxHc);
  MTGTTR(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw);
  const Counts c = staged();
  Road r;
  MTPUT3(r, c);
  for (Trk& t : r.t) {
    MTFIND(t, r.ec, false);
    MTFIND(t, r.hc, true);
    const float cost = std::cos(t.the), p = t.rec[5];
    t.mean = MTENEW(1, 6, 1, 1, cost, p);
    t.rms = MTENEW(1, 7, 1, 1, cost, p);
  }
  MTEXEC(r, ict);
  REPORT("MTGO", 8, Severity::info, "MTGO over");
  if (!mt::detail::mt300_counts_agree(c.nct, c.nec, c.nhc, int(r.t.size()), int(r.ec.size()), int(r.hc.size())))
    return;
  // Back into the default road's record, for later readers.
  for (size_t i = 0; i < r.t.size(); ++i) {
    const int t = int(i) + 1;
    const Trk& k = r.t[i];
    MTCTCL.I(nec_can(t)) = std::min<int>(kMaxCan, int(k.list[E01].size()));
    for (int j = 1; j <= MTCTCL.I(nec_can(t)); ++j) MTCTCL.I(ec_can(j, t)) = k.list[E01][size_t(j - 1)];
    MTCTCL.I(nhc_can(t)) = std::min<int>(kMaxCan, int(k.list[H01].size()));
    for (int j = 1; j <= MTCTCL.I(nhc_can(t)); ++j) MTCTCL.I(hc_can(j, t)) = k.list[H01][size_t(j - 1)];
    int n = 0;
    for (const auto& [e, x] : k.taken) {
      if (n >= kMaxCan) break;
      ++n;
      const int a = std::abs(e);
      const int entry = a >= 10000 ? a / 10000 + 10000 : a;
      MTCTCL.I(ct_asg(n, t)) = e < 0 ? -entry : entry;
      MTCTCL.R(ct_asg_e(n, t)) = x;
    }
    MTCTCL.I(nct_asg(t)) = n;
  }
  for (size_t k = 0; k < r.ec.size(); ++k) {
    MTCTCL.R(ec_rem(int(k) + 1)) = r.ec[k].e;
    MTCTCL.I(ec_stat(int(k) + 1)) = cluster_status(r.ec[k]);
  }
  for (size_t k = 0; k < r.hc.size(); ++k) {
    MTCTCL.R(hc_rem(int(k) + 1)) = r.hc[k].e;
    MTCTCL.I(hc_stat(int(k) + 1)) = cluster_status(r.hc[k]);
  }
  // The output: changed tracks (identified electrons and muons) as code 2.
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
  auto along = [](float e, float th, float ph, float* v) {
    v[0] = e * std::sin(th) * std::cos(ph), v[1] = e * std::sin(th) * std::sin(ph), v[2] = e * std::cos(th);
    v[3] = e, v[4] = 0;
  };
  codes.assign(r.t.size(), "PI");
  for (size_t i = 0; i < r.t.size(); ++i) {
    const bool changed = r.t[i].status == 100 || r.t[i].status == 200;
    if (r.t[i].id == 1) codes[i] = "EL";
    add(r.t[i].rec, changed ? 2 : 1, int(i) + 1);
  }
  float v[5];
  for (const int n : r.ecorder) {
    const size_t k = size_t(n);
    const int s = cluster_status(r.ec[k]);
    if (s == 2) continue;
    along(r.ec[k].e, r.ec[k].th, r.ec[k].ph, v);
    add(v, s == 0 ? 3 : 4, int(k) + 1);
  }
  for (size_t k = 0; k < r.hc.size(); ++k) {
    const int s = cluster_status(r.hc[k]);
    if (s == 2) continue;
    along(r.hc[k].e, r.hc[k].th, r.hc[k].ph, v);
    add(v, s == 0 ? 5 : 6, int(k) + 1);
  }
  const bool feus = MTCNTL.I(kFeus) == 1, fkus = MTCNTL.I(kFkus) == 1;
  if (MTCNTL.I(kFeus) != 0 || MTCNTL.I(kFkus) != 0)
    for (int k = 1; k <= c.nfd; ++k) {
      const int sour = MTTRAK.I(fd(FSOUR, k));
      const bool odd = (sour & 1) != 0;
      if (!((odd && feus) || ((sour & 16) && fkus))) continue;
      along(MTTRAK.R(fd(FE, k)), MTTRAK.R(fd(FTHET, k)), MTTRAK.R(fd(FPHI, k)), v);
      add(v, odd ? 7 : 9, k);
    }
  if (MTCNTL.I(kSwus) != 0)
    for (int k = 1; k <= c.nsw; ++k) {
      along(MTTRAK.R(sw(SE, k)), MTTRAK.R(sw(STHET, k)), MTTRAK.R(sw(SPHI, k)), v);
      add(v, 11, k);
    }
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
  for (int k = 0; k < 4; ++k)
    for (int w = 0; w < 5; ++w) to[k][w] = sums().v[k][w];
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
