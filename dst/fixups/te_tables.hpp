// The TE timing constants of the 1997 and 1998 data: mean offsets per
// channel (TDC counts) and the 1998 runs with their own times.
#pragma once

namespace qgte {

// Rings 3 and 2 by end (1-2) and sector (1-24); the MIP plug by counter
// (1-8) and sector (1-8), 0 where there is no counter.
extern const float kTe3Mea[2][24];
extern const float kTe2Mea[2][24];
extern const float kMipMea[8][8];
// A 1998 run and its times of ring 3, ring 2 and the MIP plug (0: none of
// its own).
struct TeRun {
  int run;
  float ring3, ring2, mip;
};
extern const TeRun kTern98[487];

}  // namespace qgte
