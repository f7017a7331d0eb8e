// Conversion-photon preselection: a photon converted in the detector
// material seen as two oppositely charged tracks whose circles touch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/selection/selections.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace selection {

float dphi(float a, float b) { return std::fabs(kPi - std::fabs(std::fabs(a - b) - kPi)); }

float opening(float t1, float p1, float t2, float p2) {
  const float c = std::cos(t1) * std::cos(t2) + std::sin(t1) * std::sin(t2) * std::cos(p1 - p2);
  return std::acos(std::clamp(c, -0.99999f, 0.99999f));
}

bool unconstrained(qg::Blk& b) {
  if (b.I(QGCIPA.JCFTYP) % 32 < 16) return true;
  int32_t iw[qg::Blk::kMaxI];
  float rw[qg::Blk::kMaxR];
  int flag = 1;
  CXUNCZ(b.ni, b.nr, b.iw, b.rw, iw, rw, flag);
  if (flag != 0) return false;
  std::copy(iw, iw + b.ni, b.iw);
  std::copy(rw, rw + b.nr, b.rw);
  return true;
}

float pt(const qg::Blk& b) { return std::hypot(b.R(QGCRPA.JCPX), b.R(QGCRPA.JCPY)); }

}  // namespace selection

void RPHTNG(const float z0s[2], const float tanls[2], const float kap[2], const float bet[2], const float gam[2],
            const float aa[2], float p[6]) {
  const float s = kap[0] < 0 ? -1.0f : 1.0f;
  const float u = s * (kap[0] * bet[1] - bet[0] * kap[1]);
  const float v = s * (kap[0] * gam[1] - kap[1] * gam[0]);
  const float n = std::sqrt(u * u + v * v);
  for (int k = 0; k < 2; ++k) {
    const float x = -((bet[k] - u / n) / 2) / kap[k];
    const float y = -((gam[k] - v / n) / 2) / kap[k];
    const float ak = 2 * std::fabs(kap[k]);
    const float turn = std::atan2((y * bet[k] - x * gam[k]) * ak, aa[k] * aa[k] + (gam[k] * y + bet[k] * x) * 2 * kap[k]);
    p[3 * k] = x;
    p[3 * k + 1] = y;
    p[3 * k + 2] = turn / ak * tanls[k] + z0s[k];
  }
}

namespace {

// A track of the pair search, its constraint removed at first use.
struct Track {
  enum { unseen, bad, skip, ok } state = unseen;
  float kappa = 0, phi0 = 0, d0 = 0, pt = 0, z0 = 0, tanl = 0, r1 = 0;
  int nhcj = 0;
};

bool ready(Track& t, int k, const float beam[2]) {
  if (t.state != Track::unseen) return t.state == Track::ok;
  qg::Blk b;
  b.fetch(qg::kCTRK, k);
  if (b.nr <= 0) {
    t.state = Track::skip;
    return false;
  }
  if (!selection::unconstrained(b)) {
    REPORT("RPHGCV", 1, Severity::warning, " Pbs in CXUNCZ - skip track");
    t.state = Track::bad;
    return false;
  }
  const auto& c = QGCRPA;
  t.kappa = b.R(c.JCKAPP);
  t.phi0 = b.R(c.JCPHI0);
  t.d0 = b.R(c.JCD0) - (std::cos(t.phi0) * beam[1] - std::sin(t.phi0) * beam[0]);
  t.pt = selection::pt(b);
  t.z0 = b.R(c.JCZ0);
  t.tanl = b.R(c.JCTLAM);
  t.r1 = b.R(c.JCR1);
  t.nhcj = b.I(QGCIPA.JCNHCJ);
  t.state = Track::ok;
  return true;
}

}  // namespace

void RPHGCV(int imode, const float beam[2], int& found) {
  RPHCCM.I(1) = 0;
  RPHCCM.R(2) = 999.0f;
  RPHCCM.R(3) = -999.0f;
  RPHCCM.R(4) = 999.0f;
  RPHCCM.R(5) = -999.0f;
  found = 0;
  const int n = qg::count(qg::kCTRK);
  if (n < 2) return;
  std::vector<Track> tracks(size_t(n) + 1);
  for (int i = 1; i < n; ++i) {
    Track& a = tracks[size_t(i)];
    if (!ready(a, i, beam)) continue;
    for (int j = i + 1; j <= n; ++j) {
      Track& b = tracks[size_t(j)];
      if (!ready(b, j, beam)) continue;
      if (a.kappa * b.kappa >= 0) continue;
      const float ptsum = a.pt + b.pt;
      if (ptsum < 0.4f) continue;
      float kap[2], bet[2], gam[2], del[2], aa[2];
      QWKABG(a.kappa, a.phi0, a.d0, nullptr, 0, kap[0], bet[0], gam[0], del[0], aa[0], nullptr);
      QWKABG(b.kappa, b.phi0, b.d0, nullptr, 0, kap[1], bet[1], gam[1], del[1], aa[1], nullptr);
      const float z0s[2] = {a.z0, b.z0}, tanls[2] = {a.tanl, b.tanl};
      float p[6];
      RPHTNG(z0s, tanls, kap, bet, gam, aa, p);
      if (!(std::hypot(p[0], p[1]) <= 200 || std::hypot(p[3], p[4]) <= 200)) continue;
      const float d = std::hypot(p[3] - p[0], p[4] - p[1]);
      if (!(d <= 0.5f) || !(std::fabs(p[2] - p[5]) <= 600)) continue;
      const float rm = std::hypot(0.5f * (p[0] + p[3]) - beam[0], 0.5f * (p[1] + p[4]) - beam[1]);
      if (!(rm - std::min(a.r1, b.r1) <= 200)) continue;
      if (a.r1 > 25 && b.r1 > 25 && std::fabs(a.r1 - b.r1) > 25 && std::min(a.nhcj, b.nhcj) < 20 &&
          std::min(a.nhcj, b.nhcj) < std::max(a.nhcj, b.nhcj) / 5)
        continue;
      found = 1;
      if (++RPHCCM.I(1) == 1) {
        RPHCCM.R(2) = d;
        RPHCCM.R(3) = ptsum;
      }
      RPHCCM.R(4) = std::min(RPHCCM.R(4), d);
      RPHCCM.R(5) = std::max(RPHCCM.R(5), ptsum);
      if (imode == 0) return;
    }
  }
}

void RPHCON(int& gcon) {
  gcon = 0;
  QGFUNS();
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  if (g.I(QGGIPA.JGFITY) & 0x2000000) return;
  const int n = qg::count(qg::kCTRK);
  int n30 = 0, k150 = 0, k50 = 0;
  qg::Blk b;
  for (int k = 1; k <= n; ++k) {
    b.fetch(qg::kCTRK, k);
    float z0 = 0;
    QGUNCZ(k, z0);
    const int nhcj = b.I(QGCIPA.JCNHCJ);
    if (nhcj >= 30) ++n30;
    if (nhcj >= 60) {
      if (std::fabs(z0) > 150) ++k150;
      if (b.I(QGCIPA.JCNHCZ) > 3 && std::fabs(z0) > 50) ++k50;
    }
  }
  if (n30 > 4 || k150 > 2 || k50 > 2 || n < 2) return;
  const float beam[2] = {0, 0};
  RPHGCV(0, beam, gcon);
}
