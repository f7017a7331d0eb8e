// What the shower and track finders share: the usable-tower flags, the
// towers with data, layer depths and weights, and the width and beginning
// of a shower in one tower.
#pragma once
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/sw.hpp"

namespace sw {

// Words of a shower or track record in SWGC.
constexpr int kShowerWords = 140;

// The usable-tower flag of tower t, end e: 1 while no shower holds it.
inline int& usable(int t, int e) { return SWCLUT.I(t + 32 * (e - 1)); }
inline bool has_data(int t, int e) { return SWFLAG.I(swf::tower(t, e)) != 0; }

// Depth of layer l in radiation lengths and its weight in energy sums;
// layers 16-19 are twice as thick.
inline float layer_depth(int l) { return l <= 15 ? static_cast<float>(l - 1) : static_cast<float>(2 * l - 16); }
inline float layer_weight(int l) { return l <= 15 ? 1.0f : 2.0f; }

// The full width (cm) at a tenth of the pad p of row r in layer l of tower
// t: the distances to the first rows below a tenth on either side, a side
// that runs off the rows taking the other's distance.
inline float shower_width(int e, int l, int t, int r, float p) {
  int lo = -1, hi = -1;
  for (int k = 1; k <= 32 && (lo < 0 || hi < 0); ++k) {
    if (lo < 0) {
      if (k >= r) lo = std::max(hi, 0) + 1;
      else if (sww::PCOR(r - k, l, t, e) < 0.1f * p) lo = k;
    }
    if (hi < 0) {
      if (r + k > 31) hi = std::max(lo, 0);
      else if (sww::PCOR(r + k, l, t, e) < 0.1f * p) hi = k;
    }
  }
  return (std::max(lo, 0) + std::max(hi, 0)) * 0.125f;
}

// The layer before the first of the shower (0-18): going back from layer
// lmax while the seven rows around r of tower t hold more than cut.
inline int shower_begin(int e, int lmax, int t, int r, float cut) {
  int b = lmax - 1;
  for (int l = lmax; l >= 1; --l) {
    float s = 0;
    for (int k = std::max(1, r - 3); k <= std::min(32, r + 3); ++k) s += sww::PCOR(k, l, t, e);
    if (!(s > cut)) break;
    b = l - 1;
  }
  return b;
}

// A real as list-directed output writes it.
inline std::string listed(float v) { return fortran::format(fortran::X(1), fortran::G(15, 7, v)); }

}  // namespace sw
