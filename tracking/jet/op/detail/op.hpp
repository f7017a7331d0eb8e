// Internals shared by OP's routines.
#pragma once
#include <cstdint>

#include "tracking/jet/op/op.hpp"

namespace op {

// The drift-frame wire tables of /OPSUXX/.
inline float wire_x(int w) { return OPSUXX.R(1920 + w); }
inline float wire_y(int w) { return OPSUXX.R(2080 + w); }
inline float drift_scale() { return OPSUXX.R(2241); }

// Bit n (from 1 at the lowest) of a word.
inline bool bit(int32_t w, int n) { return (static_cast<uint32_t>(w) >> (n - 1)) & 1u; }
inline int32_t with_bit(int32_t w, int n, bool on) {
  const uint32_t m = 1u << (n - 1);
  return static_cast<int32_t>(on ? (static_cast<uint32_t>(w) | m) : (static_cast<uint32_t>(w) & ~m));
}

}  // namespace op
