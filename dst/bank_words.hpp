// Bounds-checked reads of the banks the DST routines take apart: a link or a
// word that a bank does not have reads as 0, never past the bank.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "dst.hpp"
#include "zebra.hpp"

namespace qg::bank {

inline int nl(int l) { return l > 0 ? IQ(l - 3) : 0; }
inline int ns(int l) { return l > 0 ? IQ(l - 2) : 0; }
inline int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }
// Structural down-link j.
inline int down(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 2) ? LQ(l - j) : 0; }
// Link j, structural or reference.
inline int link(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 3) ? LQ(l - j) : 0; }
inline int32_t iword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? IQ(l + k) : 0; }
inline float rword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? Q(l + k) : 0.0f; }

// Integer part of a real word: 0 for a word that is no number, the nearest
// limit for one beyond the integer range.
inline int32_t int_part(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}

// Number of banks of the linear chain from head, each counted once: a next
// link that leads back into the chain ends it.
inline int chain_length(int head) {
  std::unordered_set<int> seen;
  for (int l = head; l > 0 && seen.insert(l).second;) l = LQ(l);
  return static_cast<int>(seen.size());
}

}  // namespace qg::bank

namespace qg {

// The words of one block under construction, set by their current positions
// (a word the version at hand does not have, position 0 or below, is skipped).
template <int NI, int NR>
struct BlockWords {
  int32_t iw[NI] = {};
  float rw[NR] = {};
  void I(int pos, int32_t v) {
    if (pos >= 1 && pos <= NI) iw[pos - 1] = v;
  }
  void R(int pos, float v) {
    if (pos >= 1 && pos <= NR) rw[pos - 1] = v;
  }
  void store(const char* type, int n, int ni, int nr, int& niout, int& nrout) {
    QGSBLK(type, n, ni, iw, niout, nr, rw, nrout);
  }
  void store(const char* type, int n, int ni, int nr) {
    int a, b;
    store(type, n, ni, nr, a, b);
  }
};

}  // namespace qg
