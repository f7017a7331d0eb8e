// Single-photon selections: one good electromagnetic cluster without muon or
// beam-wall activity, the single-photon trigger, electromagnetic energy with
// time of flight and tracks, one energetic cluster.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/selection/selections.hpp"

using selection::dphi;

namespace {

constexpr int kSlots = 40;        // selected tracks, accepted clusters
constexpr int32_t kBarrel = 0x80, kEndcap = 0x100;
constexpr float kTofRadius = 7.88f;  // flight time to the counters, ns

// A slot for the next entry of a list of at most kSlots: after that the
// last slot is reused.
template <class T>
T& slot(std::vector<T>& v) {
  if (v.size() < size_t(kSlots)) v.emplace_back();
  else v.back() = T{};
  return v.back();
}

// The largest number of hadron-calorimeter layers 2-9 hit in one azimuthal
// bin of 45 degrees, three binnings shifted by 15 degrees.
int layer_score() {
  struct Hcal {
    std::array<bool, 9> hit{};
    float phi = 0;
  };
  std::vector<Hcal> kept;
  qg::Blk b;
  const auto& h = QGHIPA;
  for (int k = 1, n = qg::count(qg::kHCAL); k <= n; ++k) {
    if (!b.fetch(qg::kHCAL, k) || b.I(h.JHNSTR) <= 0 || b.I(h.JHSOUR) == 2048) continue;
    Hcal& c = slot(kept);
    for (int l = 0; l < 4; ++l) {
      c.hit[size_t(l)] = (uint32_t(b.I(h.JHNL14)) >> (8 * l) & 0xFF) != 0;
      c.hit[size_t(l + 4)] = (uint32_t(b.I(h.JHNL58)) >> (8 * l) & 0xFF) != 0;
    }
    c.hit[8] = b.I(h.JHNL90) != 0;
    c.phi = b.R(QGHRPA.JHPHI);
  }
  bool map[9][3][8] = {};
  for (const Hcal& c : kept)
    for (int l = 0; l < 9; ++l) {
      if (!c.hit[size_t(l)] || !(std::fabs(c.phi) < 100.0f)) continue;  // no azimuth, no sector
      for (int j = 0; j < 3; ++j) {
        const int bin = int((c.phi * 180.0f / selection::kPi + 15.0f * j + 360.0f) / 45.0f) % 8;
        map[l][j][(bin + 8) % 8] = true;
      }
    }
  int best = 0;
  for (int j = 0; j < 3; ++j)
    for (int bin = 0; bin < 8; ++bin) {
      int n = 0;
      for (int l = 1; l < 9; ++l) n += map[l][j][bin];
      best = std::max(best, n);
    }
  return best;
}

// 1, 2, 4, 8, 16 for a digit 2 in the first five digits of a muon code,
// counted from the most significant.
int muon_flags() {
  int flags = 0;
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kMUON); k <= n; ++k) {
    if (!b.fetch(qg::kMUON, k)) continue;
    const int kode = b.I(QGMIPA.JMKODE);
    if (kode <= 0) continue;
    const std::string d = std::to_string(kode);
    for (size_t p = 0; p < 5 && p < d.size(); ++p)
      if (d[p] == '2') flags |= 1 << p;
  }
  return flags;
}

}  // namespace

void RGAM(int& gam, int& gcon, int& gvmu, int& gvbw) {
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  int nsel = 0, ngood = 0;
  float ptmax = 0;
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kCTRK); k <= n; ++k) {
    if (!b.fetch(qg::kCTRK, k)) continue;
    bool good = false, selected = false;
    if (!selection::unconstrained(b)) {
      REPORT("RGAM", 1, Severity::warning, " Pbs in CXUNCZ - count it as good");
      selected = good = b.I(ci.JCNHCJ) >= 30;
    } else if (b.I(ci.JCNHCJ) >= 30) {
      selected = true;
      good = std::fabs(b.R(cr.JCD0)) <= 1.0f && std::fabs(b.R(cr.JCZ0)) <= 20.0f;
    }
    if (selected) nsel = std::min(nsel + 1, kSlots);
    if (good) {
      ++ngood;
      ptmax = std::max(ptmax, selection::pt(b));
    }
  }
  const auto& ei = QGEIPA;
  const auto& er = QGERPA;
  bool found = false;
  for (int k = 1, n = qg::count(qg::kECAL); k <= n && !found; ++k) {
    if (!b.fetch(qg::kECAL, k)) continue;
    const int32_t sour = b.I(ei.JESOUR);
    const float eraw = b.R(er.JEERAW);
    found = ((sour & kBarrel) && eraw >= 1.5f && std::fabs(b.R(er.JETHE1) - b.R(er.JETHE2)) <= 0.4f &&
             dphi(b.R(er.JEPHI1), b.R(er.JEPHI2)) <= 0.4f) ||
            ((sour & kEndcap) && eraw >= 2.5f && eraw * b.R(er.JEFSMX) > 0.05f && b.I(ei.JENBLO) > 1 &&
             b.R(er.JEFRMX) <= 0.99f);
  }
  const int score = layer_score(), mu = muon_flags();
  gvmu = score > 2 || mu != 0;
  gvbw = nsel - ngood > 3;
  gam = found && !gvmu && !gvbw;
  RGAMCM.I(1) = nsel;
  RGAMCM.I(2) = ngood;
  RGAMCM.R(3) = ptmax;
  RGAMCM.I(6) = score;
  RGAMCM.I(7) = mu;
  RGAMCM.R(8) = RGAMCM.R(9) = 999.0f;
  RGAMCM.R(10) = RGAMCM.R(11) = 0.0f;
  if (found) {
    const float eraw = b.R(er.JEERAW), th = b.R(er.JETHET);
    RGAMCM.R(4) = eraw;
    RGAMCM.R(5) = eraw * std::sin(th);
    RGAMCM.R(8) = th;
    RGAMCM.R(9) = b.R(er.JEPHI);
    RGAMCM.R(10) = (b.I(ei.JESOUR) & kBarrel) ? 1.0f : 0.0f;
    RGAMCM.R(11) = (b.I(ei.JESOUR) & kEndcap) ? 1.0f : 0.0f;
  }
  RPHCON(gcon);
}

void RSPTRG(int& gstr, int gvmu) {
  gstr = 0;
  const int x = CRO.I(cro::kExperiment);
  if (x % 1000 > 6) return;
  if (x < 1000 && CRO.I(cro::kRun) <= 1916) return;
  const int tofmul = selection::trigger(18), j1h = selection::trigger(8);
  if (tofmul == -1) REPORT("RSPTRG", 1, Severity::error, "TOFMUL trigger bit undefined. Has TRCALR been called?");
  if (j1h == -1) REPORT("RSPTRG", 2, Severity::error, "J1H trigger bit undefined. Has TRCALR been called?");
  gstr = (CRO.I(selection::kFilterWord) & 2) && tofmul == 1 && j1h == 0 && !gvmu;
}

namespace {

struct Cluster {
  float eraw = 0, thet = 0, phi = 0;
  bool barrel = false, endcap = false, energetic = false;
};

struct Tof {
  float tof = 0, thet = 0, phi = 0;
};

// The TOF counters good on both ends.
std::vector<Tof> good_counters() {
  std::vector<Tof> v;
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kTOF); k <= n; ++k) {
    if (!b.fetch(qg::kTOF, k)) continue;
    QGTQUA(b.I(QGTIPA.JTFLAG));
    if (QGQTOF.I(3) != 1) continue;
    v.push_back({b.R(QGTRPA.JTTOF), b.R(QGTRPA.JTTHET), b.R(QGTRPA.JTPHI)});
  }
  return v;
}

// An in-time counter, unless the first two good counters are a cosmic
// ray's crossing at its flight time.
bool in_time(const std::vector<Tof>& tof) {
  bool t0 = false;
  size_t k = 0;
  for (; k < tof.size(); ++k) {
    if (t0 && k >= 2) return true;
    const float dt = tof[k].tof - kTofRadius / std::sin(tof[k].thet);
    if (-5 < dt && dt < 5) t0 = true;
  }
  if (!t0 || tof.size() != 2) return t0;
  const Tof &a = tof[0], &b = tof[1];
  const float dxy2 = std::pow(std::cos(a.phi) - std::cos(b.phi), 2) + std::pow(std::sin(a.phi) - std::sin(b.phi), 2);
  const float dz = 1 / std::tan(a.thet) - 1 / std::tan(b.thet);
  const float l = kTofRadius * std::sqrt(dxy2 + dz * dz);
  const bool first_upper = std::sin(a.phi) >= std::sin(b.phi);
  const float lower_minus_upper = first_upper ? b.tof - a.tof : a.tof - b.tof;
  const float x = lower_minus_upper - l;
  return !(l > 7.5f && kTofRadius * std::sqrt(dxy2) > 5 && -2.5f < x && x < 5);
}

}  // namespace

void RGTOEM(int& gtoe, int& ggt0, int& ggtr) {
  gtoe = ggt0 = ggtr = 0;
  const int ne = qg::count(qg::kECAL);
  if (ne == 0) return;
  const auto& ei = QGEIPA;
  const auto& er = QGERPA;
  std::vector<Cluster> acc;
  int isb = -1, ise = -1;
  float sb = 0, se = 0;
  bool energetic = false;
  qg::Blk b;
  for (int k = 1; k <= ne; ++k) {
    if (!b.fetch(qg::kECAL, k)) continue;
    const int32_t sour = b.I(ei.JESOUR);
    const float eraw = b.R(er.JEERAW), th = b.R(er.JETHET);
    const bool good_barrel = (sour & kBarrel) && eraw >= 0.1f &&
                             std::fabs(b.R(er.JETHE1) - b.R(er.JETHE2)) <= 0.4f &&
                             dphi(b.R(er.JEPHI1), b.R(er.JEPHI2)) <= 0.4f;
    const bool good_endcap = (sour & kEndcap) && eraw >= 0.5f && b.I(ei.JENBLO) >= 2 && b.R(er.JEFRMX) <= 0.99f &&
                             std::fabs(std::cos(th)) <= 0.9f;
    if (!good_barrel && !good_endcap) continue;
    Cluster& c = slot(acc);
    const int i = int(acc.size()) - 1;
    c = {eraw, th, b.R(er.JEPHI), (sour & kBarrel) != 0, (sour & kEndcap) != 0, false};
    c.energetic = (c.barrel && eraw > 0.5f) || (c.endcap && eraw * std::sin(th) > 0.5f);
    energetic = energetic || c.energetic;
    if (c.barrel && (isb < 0 || eraw > sb)) isb = i, sb = eraw;
    if (c.endcap && (ise < 0 || eraw * std::sin(th) > se)) ise = i, se = eraw * std::sin(th);
  }
  auto near = [&](int m, int i) {
    return i != m && selection::opening(acc[size_t(m)].thet, acc[size_t(m)].phi, acc[size_t(i)].thet,
                                        acc[size_t(i)].phi) < 0.3f;
  };
  if (isb >= 0) sb = acc[size_t(isb)].eraw;
  if (ise >= 0) se = acc[size_t(ise)].eraw * std::sin(acc[size_t(ise)].thet);
  for (int i = 0; i < int(acc.size()); ++i) {
    if (isb >= 0 && near(isb, i)) sb += acc[size_t(i)].eraw;
    if (ise >= 0 && near(ise, i)) se += acc[size_t(i)].eraw * std::sin(acc[size_t(i)].thet);
  }
  if (!(sb > 0.5f || se > 0.5f || energetic)) return;
  const std::vector<Tof> tof = good_counters();
  ggt0 = in_time(tof);

  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  int nt = 0, na = 0;
  bool match = false;
  for (int k = 1, n = qg::count(qg::kCTRK); k <= n; ++k) {
    if (!b.fetch(qg::kCTRK, k)) continue;
    const float pt = selection::pt(b);
    if (!(pt > 0.1f) || b.I(ci.JCNHCJ) < 20) continue;
    ++nt;
    float z0 = 0;
    QGUNCZ(k, z0);
    const float r1 = b.R(cr.JCR1);
    if (std::fabs(z0) / r1 > 1 && std::fabs(b.R(cr.JCD0)) < 10) ++na;
    if (match || !(std::fabs(b.R(cr.JCPZ) / b.R(cr.JCP)) < 0.9f) || !(pt > 1.0f) || !(std::fabs(z0) / r1 < 1))
      continue;
    for (const Cluster& c : acc) match = match || dphi(b.R(cr.JCPHEC), c.phi) <= 0.2f;
  }
  ggtr = match && !(na > 2 && nt < 3 * na);

  auto tof_at = [&](float phi) {
    return std::any_of(tof.begin(), tof.end(), [&](const Tof& t) { return dphi(t.phi, phi) <= 0.2f; });
  };
  if ((sb > 0.5f && tof_at(acc[size_t(isb)].phi)) || (se > 0.5f && tof_at(acc[size_t(ise)].phi))) {
    gtoe = 1;
    return;
  }
  for (const Cluster& c : acc)
    if (c.energetic && tof_at(c.phi)) {
      gtoe = 1;
      return;
    }
}

void RGEM(int& gem) {
  gem = 0;
  RGEMCM.R(1) = 0.0f;
  const auto& er = QGERPA;
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kECAL); k <= n; ++k) {
    if (!b.fetch(qg::kECAL, k)) continue;
    const float eraw = b.R(er.JEERAW), frmx = b.R(er.JEFRMX);
    if (eraw >= 5.0f && b.I(QGEIPA.JENBLO) > 1 && 0.25f < frmx && frmx < 0.99f && eraw * b.R(er.JEFSMX) > 0.1f) {
      gem = 1;
      RGEMCM.R(1) = std::max(RGEMCM.R(1), eraw);
    }
  }
}

bool QVPHOT() {
  const float eb = float(CRO.I(selection::kBeamEnergy)) * 0.001f;
  const auto& er = QGERPA;
  int nj = 0, ne = 0;
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kECAL); k <= n; ++k) {
    if (!b.fetch(qg::kECAL, k) || b.I(QGEIPA.JENBLO) <= 1 || !(b.R(er.JEFRMX) < 0.99f)) continue;
    const float c = std::fabs(std::cos(b.R(er.JETHET))), f = b.R(er.JEE) / eb;
    if ((c <= 0.82f && f >= 0.025f) || (c > 0.82f && f >= 0.05f)) ++nj;
    if (b.R(er.JEERAW) >= 1.0f) ++ne;
  }
  return ne > 1 || nj > 0;
}
