// One DST block of the current event read whole, its words addressed by
// their current positions (the J... members of the position tables).
#pragma once
#include <cstdint>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"

namespace qg {

struct Blk {
  static constexpr int kMaxI = 64, kMaxR = 128;
  int32_t iw[kMaxI];
  float rw[kMaxR];
  int ni = 0, nr = 0;

  // False when the event has no such block.
  bool fetch(const char* name, int n) {
    fetch_block(name, n, kMaxI, iw, ni, kMaxR, rw, nr);
    return ni + nr > 0;
  }
  // The same by type index (kCTRK, ...).
  bool fetch(int type, int n) {
    fetch_block(type, n, kMaxI, iw, ni, kMaxR, rw, nr);
    return ni + nr > 0;
  }
  // A word the version lacks (or the block does not hold) reads as dflt.
  int I(int pos, int dflt = 0) const { return pos >= 1 && pos <= ni ? iw[pos - 1] : dflt; }
  float R(int pos, float dflt = 0.0f) const { return pos >= 1 && pos <= nr ? rw[pos - 1] : dflt; }
  bool has_r(int pos) const { return pos >= 1 && pos <= nr; }
};

// The number of blocks of a type in the event.
inline int count(const char* name) {
  int n = 0;
  QGNBLK(name, n);
  return n;
}
inline int count(int type) { return block_count(type); }

}  // namespace qg
