// Resolution of matching ambiguities: after it the first match bank of each
// CJ track's chain is its chosen candidate, and no candidate is the first
// choice of two tracks. Both methods work only by dropping match banks.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

constexpr int kMaxTracks = 200, kMaxClusters = 75, kMaxMembers = 12, kMaxExact = 6;

int list() { return CTLTMP.I(ct::kLIST); }
int head(int i) { return lq(list(), i); }
int candidate(int l) { return IQ(l + 1); }
float quality(int l) { return Q(l + 3); }

void drop(int l) {
  int32_t m = l;
  MZDROP(ixstor(), m, " ");
}

// The banks of track i's chain, in order.
std::vector<int> chain(int i) {
  std::vector<int> v;
  for (int l = head(i); l > 0; l = LQ(l)) v.push_back(l);
  return v;
}

void warn(int type, int code, const std::string& text) {
  REPORT("CTAMGL", code, Severity::warning, f::format("Choice ", f::I(2, type), f::A(text)));
}

}  // namespace

void CTAMBM(int /*itype*/) {
  for (bool conflict = true; conflict;) {
    conflict = false;
    const int n = ns(list());
    for (int i = 1; i <= n && !conflict; ++i) {
      for (int j = 1; j <= n && !conflict; ++j) {
        if (i == j) continue;
        const int a = head(i), b = head(j);
        if (a <= 0 || b <= 0 || candidate(a) != candidate(b)) continue;
        drop(quality(a) > quality(b) ? a : b);
        conflict = true;
      }
    }
  }
}

void CTAMGL(int itype) {
  const float cut = 1.5f * CTMCUT.R(itype == 1 ? 7 : itype == 2 ? 10 : 13);
  int n = ns(list());
  if (n > kMaxTracks) {
    REPORT("CTAMGL", 8, Severity::warning,
           f::format("Choice ", f::I(2, itype), f::A(" Too many CJ = "), f::I(4, n), f::A(" CJ tracks >"),
                     f::I(4, kMaxTracks), f::A(" ignored ")));
    n = kMaxTracks;
  }
  bool warned6 = false, warned7 = false, warned3 = false, warned4 = false;
  struct Cluster {
    std::vector<int> members;
    uint64_t mask = 0;
  };
  for (;;) {
    std::vector<uint64_t> mask(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      for (int l : chain(i)) {
        const int c = candidate(l);
        if (c >= 1 && c <= 64) {
          mask[i] |= uint64_t{1} << (c - 1);
        } else if (!warned6) {
          warn(itype, 6, " Too many segments, some ignored");
          warned6 = true;
        }
      }
    }
    std::vector<char> clustered(n + 1, 0);
    std::vector<Cluster> clusters;
    for (int seed = 1; seed <= n; ++seed) {
      if (mask[seed] == 0 || clustered[seed]) continue;
      if (static_cast<int>(clusters.size()) == kMaxClusters) {
        if (!warned7) warn(itype, 7, " Too many clusters some ignored");
        warned7 = true;
        break;
      }
      Cluster cl;
      cl.members.push_back(seed);
      cl.mask = mask[seed];
      clustered[seed] = 1;
      for (int k = seed + 1; k <= n; ++k) {
        if (clustered[k] || mask[k] == 0 || (mask[k] & cl.mask) == 0) continue;
        cl.mask |= mask[k];
        clustered[k] = 1;
        if (static_cast<int>(cl.members.size()) == kMaxMembers) {
          if (!warned3) warn(itype, 3, " Too many cluster members - some ignored ");
          warned3 = true;
          break;
        }
        cl.members.push_back(k);
        k = seed;
      }
      clusters.push_back(cl);
    }
    bool cut_any = false;
    for (const Cluster& cl : clusters) {
      if (static_cast<int>(cl.members.size()) <= kMaxExact && std::popcount(cl.mask) <= kMaxExact) continue;
      int worst = 0, kmax = -1;
      for (int m : cl.members) {
        const int k = std::popcount(mask[m]);
        if (k > kmax) kmax = k, worst = m;
      }
      const std::vector<int> ch = chain(worst);
      if (kmax >= 1 && kmax <= static_cast<int>(ch.size())) {
        drop(ch[kmax - 1]);
        cut_any = true;
      }
    }
    if (cut_any) continue;

    for (const Cluster& cl : clusters) {
      const int m = static_cast<int>(cl.members.size());
      if (m <= 1) continue;
      std::vector<int> cands;
      for (int c = 1; c <= 64; ++c)
        if (cl.mask >> (c - 1) & 1) cands.push_back(c);
      const int c = static_cast<int>(cands.size());
      if (c == 1) {
        float best = 1.0e6f;
        int keep = 0;
        for (int mem : cl.members) {
          const int h = head(mem);
          if (h > 0 && quality(h) < best) best = quality(h), keep = mem;
        }
        for (int mem : cl.members)
          if (mem != keep && head(mem) > 0) drop(head(mem));
        continue;
      }
      int nn = std::max(m, c);
      if (nn > kMaxExact) {
        if (!warned4) warn(itype, 4, " Too many cluster members - some ignored ");
        warned4 = true;
        nn = kMaxExact;
      }
      // cost[row][slot]; the first bank of the member for the candidate.
      std::vector<std::vector<float>> cost(nn, std::vector<float>(nn, cut));
      for (int r = 0; r < std::min(m, nn); ++r) {
        for (int s = 0; s < std::min(c, nn); ++s) {
          for (int l : chain(cl.members[r])) {
            if (candidate(l) == cands[s]) {
              cost[r][s] = quality(l);
              break;
            }
          }
        }
      }
      std::vector<int> perm(nn), best_perm;
      std::iota(perm.begin(), perm.end(), 0);
      float best = 1.0e6f;
      do {
        float tot = 0;
        for (int r = 0; r < nn; ++r) tot += cost[r][perm[r]];
        if (tot < best) best = tot, best_perm = perm;
      } while (std::next_permutation(perm.begin(), perm.end()));
      for (int r = 0; r < m; ++r) {
        const int mem = cl.members[r];
        const int s = r < nn && !best_perm.empty() ? best_perm[r] : nn;
        const int want = s < std::min(c, nn) ? cands[s] : 0;
        bool has = false;
        for (int l : chain(mem)) has = has || (want != 0 && candidate(l) == want);
        if (!has) {
          for (int l : chain(mem)) drop(l);
          continue;
        }
        while (head(mem) > 0 && candidate(head(mem)) != want) drop(head(mem));
      }
    }
    return;
  }
}

void CTAMBR(int itype) {
  if (itype < 1 || itype > 3) return;
  CTLTMP.I(ct::kLIST) = CTLTMP.I(ct::kJVML + itype - 1);
  if (CTLTMP.I(ct::kLIST) <= 0) return;
  if (CTLMAC.I(3 + itype) % 4 == 2) {
    CTAMBM(itype);
  } else {
    CTAMGL(itype);
  }
  CTLTMP.I(ct::kLIST) = 0;
}
