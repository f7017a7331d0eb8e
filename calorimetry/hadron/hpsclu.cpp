// Pole-tip coarse strip clusters: struck strips of one endcap whose strip
// numbers, counted across sector borders, lie within a gap of each other,
// whatever their layer; one HPSC summary with its HPCS strip list each.
#include <cmath>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;
constexpr int kMaxStrips = 2000;
constexpr float kStripEnergy = 0.313f;

using hp::lift;

// A strip address unpacked (the layer plays no part in the clustering).
struct Strip {
  int addr, side, sector, strip;
};
Strip unpack(int addr) {
  Strip p{addr, 0, 0, 0};
  int layer;
  HPUNPS(addr, p.side, p.sector, layer, p.strip);
  return p;
}

// Two strips of one endcap within the gap of each other, counted across
// the border of neighbouring sectors.
bool strips_touch(const Strip& p, const Strip& q) {
  if (p.addr == q.addr || p.side != q.side) return false;
  const int d = q.sector - p.sector;
  int gap = 0;
  if (d == 0) gap = std::abs(q.strip - p.strip);
  else if (d == 1 || d == -7) gap = q.strip + 64 - p.strip;
  else if (d == -1 || d == 7) gap = p.strip + 64 - q.strip;
  else return false;
  return gap <= HPMSTR.I(hp::kMaxGap);
}

}  // namespace

int HPSCON(int a1, int a2) { return strips_touch(unpack(a1), unpack(a2)) ? 1 : 0; }

void HPSPOS(int addr, float& phi, float& dphi, float& phmax, float& phmin) {
  int e, s, l, n;
  HPUNPS(addr, e, s, l, n);
  dphi = HPMEAS.R(4) * 0.5f * kPi / 180.0f;
  float deg = (static_cast<float>(n) - 0.5f) * HPMEAS.R(3) - HPMEAS.R(2) + 2.0f * static_cast<float>(s - 1) * HPMEAS.R(2) +
              HPMEAS.R(8) * 180.0f / kPi;
  if (deg < 0) deg += 360.0f;
  phi = deg * kPi / 180.0f;
  phmax = phi + dphi;
  if (phmax > kTwoPi) phmax -= kTwoPi;
  phmin = phi - dphi;
  if (phmin < 0) phmin += kTwoPi;
}

void HPSCLU() {
  const int top = RCLINK.I(lk::kHP);
  HPTLIN.I(hp::kHpca) = live(top) && live(link(top, 1)) ? link(top, 1) : 0;
  const int ca = HPTLIN.I(hp::kHpca);
  if (ca == 0) return;
  int hpcl = HPTLIN.I(hp::kHpcl) != 0 ? link(top, 2) : 0;
  if (!live(hpcl)) hpcl = lift(top, 2, "HPCL", 6, 21, nullptr);
  HPTLIN.I(hp::kHpcl) = hpcl;
  const int nd = zebra::bank::nd(ca);
  const int n = zebra::bank::int_part(zebra::bank::rword(ca, 1));
  if (n < 0 || 2 * n + 2 > nd) return;
  int m = zebra::bank::int_part(Q(ca + 2 * n + 2));
  m = std::min(m, nd - 2 * n - 2);
  if (m <= 0) return;
  if (m > kMaxStrips) {
    REPORT("HPSCLU", 1, Severity::warning, "More than 2000 HP strips: the rest ignored");
    m = kMaxStrips;
  }
  std::vector<int> a(static_cast<size_t>(m)), group;
  for (int k = 0; k < m; ++k) a[static_cast<size_t>(k)] = zebra::bank::int_part(Q(ca + 2 * n + 3 + k));
  // The strips unpacked once for the pairwise test.
  std::vector<Strip> u(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) u[static_cast<size_t>(k)] = unpack(a[static_cast<size_t>(k)]);
  const int ngroups = hp::flood_groups(
      m, [&](int x, int y) { return strips_touch(u[static_cast<size_t>(x)], u[static_cast<size_t>(y)]); }, group);
  int kept = 0;
  float energy = 0;
  for (int c = 1; c <= ngroups; ++c) {
    int k = 0;
    for (int j = 0; j < m; ++j) k += group[static_cast<size_t>(j)] == c;
    if (k < HPMSTR.I(hp::kMinStr)) continue;
    HPTLIN.I(hp::kClusters + 2) = lift(HPTLIN.I(hp::kHpcl), 2, "HPSC", 1, 11, "7F -I");
    HPTLIN.I(hp::kClusters + 3) = lift(HPTLIN.I(hp::kClusters + 2), 1, "HPCS", 0, k, nullptr);
    const int cs = HPTLIN.I(hp::kClusters + 3);
    double sphi = 0, sphis = 0;
    float pmax = -1e6f, pmin = 1e6f, pmaxs = -1e6f, pmins = 1e6f;
    int64_t layers[10] = {};
    int w = 0;
    for (int j = 0; j < m; ++j) {
      if (group[static_cast<size_t>(j)] != c) continue;
      Q(cs + 1 + w++) = static_cast<float>(a[static_cast<size_t>(j)]);
      float phi, dphi, hi, lo;
      HPSPOS(a[static_cast<size_t>(j)], phi, dphi, hi, lo);
      if (hi < lo) std::swap(hi, lo);
      auto shift = [](float v) { return v > kPi ? v - kTwoPi : v; };
      float his = shift(hi), los = shift(lo);
      if (his < los) std::swap(his, los);
      sphi += phi, sphis += shift(phi);
      pmax = std::max(pmax, hi), pmin = std::min(pmin, lo);
      pmaxs = std::max(pmaxs, his), pmins = std::min(pmins, los);
      int e, s, l, st;
      HPUNPS(a[static_cast<size_t>(j)], e, s, l, st);
      if (l >= 1 && l <= 10) ++layers[l - 1];
    }
    float phi, hi, lo, extent;
    if (std::fabs(pmaxs - pmins) < std::fabs(pmax - pmin)) {
      auto wrap = [](float v) { return v < 0 ? v + kTwoPi : v; };
      phi = wrap(static_cast<float>(sphis / k)), hi = wrap(pmaxs), lo = wrap(pmins), extent = pmaxs - pmins;
    } else {
      phi = static_cast<float>(sphi / k), hi = pmax, lo = pmin, extent = pmax - pmin;
    }
    const int sc = HPTLIN.I(hp::kClusters + 2);
    Q(sc + 1) = static_cast<float>(k);
    Q(sc + 2) = kStripEnergy * static_cast<float>(k);
    Q(sc + 3) = kStripEnergy * std::sqrt(static_cast<float>(k));
    Q(sc + 4) = phi, Q(sc + 5) = std::fabs(extent) / 2, Q(sc + 6) = hi, Q(sc + 7) = lo;
    IQ(sc + 8) = 0;
    auto pack = [&](int from, int count) {
      int64_t v = 0, f = 1;
      for (int i = 0; i < count; ++i, f *= 256) v += layers[from + i] * f;
      return static_cast<int32_t>(static_cast<uint32_t>(v));
    };
    IQ(sc + 9) = pack(0, 4), IQ(sc + 10) = pack(4, 4), IQ(sc + 11) = pack(8, 2);
    ++kept;
    energy += kStripEnergy * static_cast<float>(k);
  }
  if (ngroups > 0) {
    Q(HPTLIN.I(hp::kHpcl) + 3) = static_cast<float>(kept);
    Q(HPTLIN.I(hp::kHpcl) + 4) = energy;
  }
}
