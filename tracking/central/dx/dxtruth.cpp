// The simulated tracks behind the jet-chamber digits of a track: the cheat
// word of each digit (the generating track, per sector below the cheat
// tree of the Monte-Carlo header) and that track's momentum, mass and charge
// from the generator's particle table.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "tracking/central/dx/detail/store.hpp"
#include "tracking/central/dx/dx.hpp"

using namespace dx::detail;

namespace {

// The Monte-Carlo header (link 2 of EX), written back into /RCLINK/.
int mc_header() {
  const int rev = RCLINK.I(lk::kREV);
  const int mc = lq(lq(rev, 1), 2);
  if (mc > 0) RCLINK.I(lk::kMC) = mc;
  return mc;
}

bool named(int l, const char* name) { return l > 0 && IQ(l - 4) == fortran::hollerith(name); }

// The sector cheat holder CJCE: link 3 of CJCH, link 2 of CHEA, link 4 of
// the header.
int cheat_holder(int mc) { return lq(lq(lq(mc, 4), 2), 3); }

// The generator's particle table: TREE at link 1 of GENE at link 1 of the
// header; words per particle and particle count from GENE.
struct Table {
  int tree = 0, w = 0, n = 0;
};
Table table(int mc) {
  Table t;
  const int gene = lq(mc, 1);
  t.tree = lq(gene, 1);
  if (t.tree <= 0 || nd(gene) < 5) return {};
  t.w = IQ(gene + 5);
  if (t.w < 16) return {};
  t.n = std::min(IQ(gene + 1), nd(t.tree) / t.w);
  return t;
}

int sector_of(int32_t code) { return ((code < 0 ? -code : code) % 1000000) / 10000; }
int hit_of(int32_t code) { return (code < 0 ? -code : code) % 10000; }

// The cheat word of a digit, the simulated track that made it (below 1 for
// none); false when the sector's cheat words cannot be read (missing, or
// still packed because the unpacking of the jet-chamber data has not run).
// Over a list of hits, the sector's cheat bank is found once for each run
// of hits of one sector (the lists read nothing they write).
class Cheats {
 public:
  explicit Cheats(int holder) : holder_(holder) {}
  bool operator()(int32_t code, int32_t& track) {
    track = 0;
    const int s = sector_of(code), h = hit_of(code);
    if (s < 1 || s > 24) return false;
    if (s != s_) {
      s_ = s;
      const int sec = lq(holder_, s);
      lc_ = lq(sec, 2);
      ok_ = !(lc_ <= 0 || named(lc_, "CJCP") || nd(sec) < 1);
      nh_ = ok_ ? std::min(IQ(sec + 1), nd(lc_)) : 0;
    }
    if (!ok_ || h < 1 || h > nh_) return false;
    track = IQ(lc_ + h);
    return true;
  }

 private:
  int holder_, s_ = -1, lc_ = 0, nh_ = 0;
  bool ok_ = false;
};

}  // namespace

void DXGDCH(const int32_t* codes, std::vector<int32_t>& map, float* p, float* mass, float* charge, int n,
            int& ierr) {
  ierr = 1;
  const int mc = mc_header();
  const int holder = cheat_holder(mc);
  const Table t = table(mc);
  if (holder <= 0 || t.n <= 0) return;
  // Simulated track number (KINE, word 7) to particle entry.
  int top = 0;
  for (int i = 0; i < t.n; ++i) top = std::max(top, IQ(t.tree + i * t.w + 7));
  top = std::min(top, 1 << 20);
  map.assign(static_cast<size_t>(top) + 1, 0);
  for (int i = 0; i < t.n; ++i) {
    const int k = IQ(t.tree + i * t.w + 7);
    if (k >= 1 && k <= top && map[static_cast<size_t>(k)] == 0) map[static_cast<size_t>(k)] = i + 1;
  }
  for (int j = 0; j < n; ++j) p[j] = mass[j] = charge[j] = 0.0f;
  Cheats cheat(holder);
  for (int j = 0; j < n; ++j) {
    int32_t k = 0;
    if (!cheat(codes[j], k)) return;
    if (k < 1 || k > top || map[static_cast<size_t>(k)] == 0) continue;
    const int b = t.tree + (map[static_cast<size_t>(k)] - 1) * t.w;
    const double px = Q(b + 11), py = Q(b + 12), pz = Q(b + 13);
    const double pp = std::sqrt(px * px + py * py + pz * pz);
    if (!std::isfinite(pp) || !std::isfinite(Q(b + 15)) || !std::isfinite(Q(b + 16))) continue;
    p[j] = static_cast<float>(pp);
    mass[j] = Q(b + 15);
    charge[j] = Q(b + 16);
  }
  ierr = 0;
}

void DXGDT(const int32_t* codes, int32_t* out, int n) {
  const int mc = mc_header();
  const int holder = cheat_holder(mc);
  std::map<int32_t, int> count;
  Cheats cheat(holder);
  for (int j = 0; j < n; ++j) {
    int32_t k = 0;
    out[j] = holder > 0 && cheat(codes[j], k) ? std::max(0, k) : 0;
    if (out[j] > 0) ++count[out[j]];
  }
  int32_t best = 0;
  int most = 0;
  for (const auto& [k, c] : count)
    if (c > most) best = k, most = c;
  out[n] = best;
  out[n + 1] = most;
}

int dx_sim_particle(int32_t track) {
  const Table t = table(mc_header());
  for (int i = 0; i < t.n; ++i)
    if (IQ(t.tree + i * t.w + 7) == track) return IQ(t.tree + i * t.w + 1);
  return 0;
}
