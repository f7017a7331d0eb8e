// The identification's block reads: the DST model's whole-block helper.
#pragma once
#include <algorithm>

#include "dst/blk.hpp"

namespace id::detail {
using qg::Blk;
using qg::count;

// The first words of a block only, for loops over many blocks that read a
// few words of each: a word at or below the room asked for reads as Blk
// reads it (the block's presence too); words beyond the room read as absent.
struct Head {
  int32_t iw[Blk::kMaxI];
  float rw[Blk::kMaxR];
  int ni = 0, nr = 0;

  bool fetch(const char* name, int n, int ints, int reals) {
    qg::fetch_block(name, n, std::clamp(ints, 1, Blk::kMaxI), iw, ni, std::clamp(reals, 1, Blk::kMaxR), rw, nr);
    return ni + nr > 0;
  }
  bool fetch(int type, int n, int ints, int reals) {
    qg::fetch_block(type, n, std::clamp(ints, 1, Blk::kMaxI), iw, ni, std::clamp(reals, 1, Blk::kMaxR), rw, nr);
    return ni + nr > 0;
  }
  int I(int pos, int dflt = 0) const { return pos >= 1 && pos <= ni ? iw[pos - 1] : dflt; }
  float R(int pos, float dflt = 0.0f) const { return pos >= 1 && pos <= nr ? rw[pos - 1] : dflt; }
};

}  // namespace id::detail
