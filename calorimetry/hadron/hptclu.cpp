// Pole-tip coarse tower clusters: touching towers grouped, groups with
// several energy maxima split, one HPPC summary with its HPCP tower list per
// cluster under the event's HPCL; the tower adjacency and geometry.
#include <cmath>
#include <functional>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr float kTwoPi = 6.2831853f, kPi = 3.14159265f;
constexpr int kMaxTowers = 1000;
constexpr float kSplitMin = 0.04f;

// Touching towers: same sector, the next sector (8 followed by 1) and the
// previous one; rows by tower number, 0 ends a row.
constexpr int kSame[21][8] = {
    {2, 9, 10},           {1, 3, 8, 9, 10, 11},      {2, 4, 6, 8},           {3, 5, 6, 7, 8},
    {4, 6, 7},            {3, 4, 5, 7, 8, 11, 12, 13}, {4, 5, 6, 12, 13},    {2, 3, 4, 6, 10, 11, 12},
    {1, 2, 10, 14, 15},   {1, 2, 8, 9, 11, 14, 15, 21}, {2, 6, 8, 10, 12, 15, 19, 21},
    {6, 7, 8, 11, 13, 19, 20, 21}, {6, 7, 12, 19, 20}, {9, 10, 15},          {9, 10, 11, 14, 16, 21},
    {15, 17, 19, 21},     {16, 18, 19, 20, 21},      {17, 19, 20},           {11, 12, 13, 16, 17, 18, 20, 21},
    {12, 13, 17, 18, 19}, {10, 11, 12, 15, 16, 17, 19}};
constexpr int kLeft[21][3] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                              {1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5}, {}, {}, {}};
constexpr int kRight[21][3] = {{14, 15}, {14, 15, 16}, {15, 16, 17}, {16, 17, 18}, {17, 18}, {}, {}, {},
                               {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

template <size_t N>
bool in_row(const int (&row)[N], int t) {
  for (int v : row)
    if (v == t) return true;
  return false;
}

struct Tower {
  int addr;
  float e;
};

using hp::lift;

}  // namespace

int HPTCON(int a1, int a2) {
  if (a1 == a2) return 1;
  int e1 = 0, s1 = 0, t1 = 0, e2 = 0, s2 = 0, t2 = 0;
  HPUNPT(a1, e1, s1, t1);
  HPUNPT(a2, e2, s2, t2);
  if (e1 != e2 || t1 < 1 || t1 > 21 || t2 < 1 || t2 > 21) return 0;
  if (s1 == s2) return in_row(kSame[t1 - 1], t2);
  if (s2 == s1 % 8 + 1) return in_row(kLeft[t1 - 1], t2);
  if (s1 == s2 % 8 + 1) return in_row(kRight[t1 - 1], t2);
  return 0;
}

void HPTPOS(int addr, float& theta, float& phi, float& dtheta, float& dphi, float& thmax, float& thmin,
            float& phmax, float& phmin, float& z) {
  int e = 0, s = 0, t = 0;
  HPUNPT(addr, e, s, t);
  if (t < 1 || t > 21) t = 1;
  z = e == 1 ? -HPMEAS.R(5) : HPMEAS.R(5);
  const float a = static_cast<float>(s - 1) * HPMEAS.R(7);
  const float xt = HPMEAS.R(8 + t), yt = HPMEAS.R(29 + t);
  const float x = xt * std::cos(a) - yt * std::sin(a), y = xt * std::sin(a) + yt * std::cos(a);
  theta = z != 0 ? std::atan(std::sqrt(x * x + y * y) / z) : kPi / 2;
  if (theta < 0) theta += kPi;
  phi = std::atan2(y, x);
  if (phi < 0) phi += kTwoPi;
  dtheta = HPMEAS.R(50 + t), dphi = HPMEAS.R(71 + t);
  thmax = theta + dtheta, thmin = theta - dtheta;
  phmax = phi + dphi;
  if (phmax > kTwoPi) phmax -= kTwoPi;
  phmin = phi - dphi;
  if (phmin < 0) phmin += kTwoPi;
}

void HPORD(float* pairs, int n) {
  for (int i = 0; i < n; ++i) {
    int best = i;
    float emax = -99999.0f;
    for (int j = i; j < n; ++j)
      if (pairs[2 * j + 1] > emax) emax = pairs[2 * j + 1], best = j;
    std::swap(pairs[2 * i], pairs[2 * best]);
    std::swap(pairs[2 * i + 1], pairs[2 * best + 1]);
  }
}

void HPTCLU() {
  const int ca = HPTLIN.I(hp::kHpca);
  const int top = RCLINK.I(lk::kHP);
  if (ca == 0 || !live(ca) || !live(top)) return;
  int n = zebra::bank::int_part(Q(ca + 1));
  if (n > (zebra::bank::nd(ca) - 2) / 2) n = (zebra::bank::nd(ca) - 2) / 2;
  // A fresh summary: clusters of an earlier pass must not be found again.
  if (int32_t old = link(top, 2); live(old)) MZDROP(ixstor(), old, " ");
  HPTLIN.I(hp::kHpcl) = lift(RCLINK.I(lk::kHP), 2, "HPCL", 6, 21);
  if (n <= 0) return;
  if (n > kMaxTowers) {
    REPORT("HPTCLU", 2, Severity::warning, "More than 1000 HP towers: the rest ignored");
    n = kMaxTowers;
  }
  std::vector<Tower> t(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    t[static_cast<size_t>(k)] = {zebra::bank::int_part(Q(ca + 2 + 2 * k)), Q(ca + 3 + 2 * k)};

  std::vector<int> group;
  const int ngroups = hp::flood_groups(
      n, [&](int a, int b) { return HPTCON(t[static_cast<size_t>(a)].addr, t[static_cast<size_t>(b)].addr) != 0; },
      group);

  // Splitting at local maxima.
  int total = ngroups;
  for (int g = 1; g <= ngroups; ++g) {
    std::vector<int> m;
    for (int k = 0; k < n; ++k)
      if (group[static_cast<size_t>(k)] == g) m.push_back(k);
    if (m.size() < 2) continue;
    for (size_t i = 0; i + 1 < m.size(); ++i)
      for (size_t j = i + 1; j < m.size(); ++j)
        if (t[static_cast<size_t>(m[j])].e > t[static_cast<size_t>(m[i])].e) std::swap(m[i], m[j]);
    std::vector<int> sub(m.size(), 0);
    int nsub = 0;
    for (;;) {
      size_t i = 0;
      while (i < m.size() && sub[i] != 0) ++i;
      if (i == m.size() || t[static_cast<size_t>(m[i])].e < kSplitMin) break;
      const Tower& me = t[static_cast<size_t>(m[i])];
      std::vector<size_t> nb;
      size_t best = m.size();
      float ebest = 0;
      for (size_t j = 0; j < m.size(); ++j) {
        if (j == i || !HPTCON(me.addr, t[static_cast<size_t>(m[j])].addr)) continue;
        nb.push_back(j);
        if (t[static_cast<size_t>(m[j])].e > ebest) ebest = t[static_cast<size_t>(m[j])].e, best = j;
      }
      if (best == m.size() || sub[best] == 0 || !(ebest > me.e)) sub[i] = ++nsub;
      else sub[i] = sub[best];
      for (size_t j : nb)
        if (sub[j] == 0) sub[j] = sub[i];
    }
    if (nsub > 1) {
      for (size_t i = 0; i < m.size(); ++i)
        if (sub[i] >= 2) group[static_cast<size_t>(m[i])] = total + sub[i] - 1;
      total += nsub - 1;
    }
  }

  // Booking.
  const int hpcl = HPTLIN.I(hp::kHpcl);
  double etot = 0, sth = 0, sph = 0;
  int best = 0;
  float ebest = 0;
  for (int c = 1; c <= total; ++c) {
    int nc = 0;
    for (int k = 0; k < n; ++k) nc += group[static_cast<size_t>(k)] == c;
    HPTLIN.I(hp::kClusters) = lift(HPTLIN.I(hp::kHpcl), 1, "HPPC", 1, 12);
    HPTLIN.I(hp::kClusters + 1) = lift(HPTLIN.I(hp::kClusters), 1, "HPCP", 0, 2 * nc);
    const int cp = HPTLIN.I(hp::kClusters + 1);
    double e = 0, ste = 0, sphe = 0, sphs = 0, wth = 0, wph = 0;
    float thmax = -1e6f, thmin = 1e6f, phmax = -1e6f, phmin = 1e6f, pmaxs = -1e6f, pmins = 1e6f, emax = 0;
    int amax = 0, w = 0;
    for (int k = 0; k < n; ++k) {
      if (group[static_cast<size_t>(k)] != c) continue;
      const Tower& x = t[static_cast<size_t>(k)];
      Q(cp + 1 + 2 * w) = static_cast<float>(x.addr), Q(cp + 2 + 2 * w) = x.e;
      ++w;
      float th, ph, dth, dph, tmax, tmin, pmax, pmin, z;
      HPTPOS(x.addr, th, ph, dth, dph, tmax, tmin, pmax, pmin, z);
      if (pmax < pmin) std::swap(pmax, pmin);
      auto shift = [](float v) { return v > kPi ? v - kTwoPi : v; };
      const float phs = shift(ph);
      float pmaxp = shift(pmax), pminp = shift(pmin);
      if (pmaxp < pminp) std::swap(pmaxp, pminp);
      e += x.e, ste += x.e * th, sphe += x.e * ph, sphs += x.e * phs;
      if (dth > 0) wth += 1.0 / (dth * dth);
      if (dph > 0) wph += 1.0 / (dph * dph);
      thmax = std::max(thmax, tmax), thmin = std::min(thmin, tmin);
      phmax = std::max({phmax, pmax, pmin}), phmin = std::min({phmin, pmax, pmin});
      pmaxs = std::max(pmaxs, pmaxp), pmins = std::min(pmins, pminp);
      if (x.e > emax) emax = x.e, amax = x.addr;
    }
    if (e <= 1e-6) {
      REPORT("HPTCLU", 1, Severity::warning, "ETOT too small, less than E-6!");
      return;
    }
    const int pc = HPTLIN.I(hp::kClusters);
    float phi = 0, pmx = phmax, pmn = phmin;
    if (std::fabs(pmaxs - pmins) < std::fabs(phmax - phmin)) {
      auto wrap = [](float v) { return v < 0 ? v + kTwoPi : v; };
      phi = wrap(static_cast<float>(sphs / e)), pmx = wrap(pmaxs), pmn = wrap(pmins);
    } else {
      phi = static_cast<float>(sphe / e);
    }
    const float words[12] = {static_cast<float>(nc), static_cast<float>(e), static_cast<float>(ste / e),
                             wth > 0 ? static_cast<float>(1.0 / std::sqrt(wth)) : 0.0f, phi,
                             wph > 0 ? static_cast<float>(1.0 / std::sqrt(wph)) : 0.0f, static_cast<float>(amax),
                             emax, thmax, thmin, pmx, pmn};
    for (int k = 0; k < 12; ++k) Q(pc + 1 + k) = words[k];
    HPORD(&Q(cp + 1), nc);
    etot += e, sth += ste, sph += sphe;
    if (e > ebest) ebest = static_cast<float>(e), best = c;
  }
  const int l = HPTLIN.I(hp::kHpcl);
  (void)hpcl;
  Q(l + 1) = static_cast<float>(total);
  Q(l + 2) = static_cast<float>(etot);
  Q(l + 11) = static_cast<float>(sth / etot);
  Q(l + 12) = static_cast<float>(sph / etot);
  Q(l + 13) = static_cast<float>(best);
  Q(l + 14) = ebest;
}
