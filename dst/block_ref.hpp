// One DST block of the current event read in place, for a routine that
// reads several words of the same block with nothing written in between.
#pragma once
#include <cstdint>

#include "zebra/zebra.hpp"

namespace qg {

struct BlockRef {
  int ni = 0, nr = 0;
  int ibase = 0, rbase = 0;  // IQ(ibase + j) is integer word j, Q(rbase + j) real word j

  // Word w as qg::fetch_word reads it: 0 where the block or the word is absent.
  int32_t I(int w) const { return w >= 1 && w <= ni ? IQ(ibase + w) : 0; }
  float R(int w) const { return w >= 1 && w <= nr ? Q(rbase + w) : 0.0f; }
};

// Block n of type t (1-13; GNRL is always block 1); a block with no words
// where the event has no such block.
BlockRef block_ref(int t, int n);

// QGNBLK for a type index (1-13, and 14-16 for the views).
int block_count(int t);

}  // namespace qg
