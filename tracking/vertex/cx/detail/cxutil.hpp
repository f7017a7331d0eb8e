// Helpers shared by the CX routines: printing, the store, DST words by
// position and the banks of the track sources.
#pragma once
#include <cstdint>
#include <string>

#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace cx::detail {

// Word at position pos (1-based) of a fetched block of n words; 0 when the
// DST version lacks the word.
inline int32_t iword(const int32_t* w, int n, int pos) { return pos >= 1 && pos <= n ? w[pos - 1] : 0; }
inline float rword(const float* w, int n, int pos) { return pos >= 1 && pos <= n ? w[pos - 1] : 0.0f; }
inline void set_rword(float* w, int n, int pos, float v) {
  if (pos >= 1 && pos <= n) w[pos - 1] = v;
}
inline void set_iword(int32_t* w, int n, int pos, int32_t v) {
  if (pos >= 1 && pos <= n) w[pos - 1] = v;
}

// A top bank of the central detector: its /RCLINK/ word, else the CD link.
inline int cd_top(int word, int cdlink) {
  const int l = RCLINK.I(word);
  if (zebra::bank::live(l)) return l;
  return zebra::bank::down(RCLINK.I(lk::kCD), cdlink);
}
inline int ct_top() { return cd_top(lk::kCT, 4); }
// The CTTS bank of CT track i (0 when absent).
inline int ct_summary(int i) { return i >= 1 ? zebra::bank::down(ct_top(), i) : 0; }
// The CJ track bank of CJ track i.
inline int cjtk(int i) { return i >= 1 ? zebra::bank::down(zebra::bank::down(cd_top(lk::kCJ, 2), 4), i) : 0; }
// The CV track bank of CV track i (the list of all tracks).
inline int cvtk(int i) {
  return i >= 1 ? zebra::bank::down(zebra::bank::down(zebra::bank::down(cd_top(lk::kCV, 1), 2), 1), i) : 0;
}
// The CS fit of track i, else the CTTS bank of track i; 0 when neither.
int cs_or_ct(int i);

// A finite float, else 0: words read from outside must not carry NaN on.
inline float finite(float x) { return x - x == 0 ? x : 0.0f; }

}  // namespace cx::detail
