// Internals shared by OP's routines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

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

// Items 1..n chained by decreasing key(i) (word (i - 1) stride of key):
// head the first, next(i) its successor, 0 at the end; equal keys keep the
// lower item first.
template <class T>
void chain_decreasing(int n, const T* key, int stride, int& head, int32_t* next) {
  head = 0;
  if (n < 1) return;
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.end(),
                   [key, stride](int a, int b) { return key[(a - 1) * stride] > key[(b - 1) * stride]; });
  head = order[0];
  for (int i = 0; i < n; ++i) next[order[i] - 1] = i + 1 < n ? order[i + 1] : 0;
}

}  // namespace op
