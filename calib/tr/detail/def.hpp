// Bounded reading of a definition block: word k (from 1) or 0 outside.
#pragma once
#include <cstdint>
#include <span>

namespace tr::detail {

struct Def {
  std::span<const int32_t> w;
  int size() const { return static_cast<int>(w.size()); }
  // Words k..k+n-1 all inside the block.
  bool inside(int64_t k, int64_t n = 1) const { return k >= 1 && n >= 0 && k + n - 1 <= size(); }
  int32_t at(int64_t k) const { return inside(k) ? w[static_cast<size_t>(k - 1)] : 0; }
};

// A pre-trigger word from two 16-bit halves: a OR (b shifted left by 16).
inline int32_t halves(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a) & 0xFFFFu) | (static_cast<uint32_t>(b) << 16));
}

// Walk the condition records of a block: f(position of the record, its
// length, its code) for each record that lies inside the block, the records
// counted from the word at the block's word 14. Stops at a record that does
// not fit or has a length below 2.
template <class F>
void walk_records(const Def& d, F&& f) {
  const int64_t k = d.at(14);
  if (!d.inside(k)) return;
  const int32_t nrec = d.at(k);
  int64_t p = k + 1;
  for (int32_t r = 0; r < nrec; ++r) {
    if (!d.inside(p, 2)) return;
    const int32_t len = d.at(p);
    if (len < 2 || !d.inside(p, len)) return;
    if (!f(p, len, d.at(p + 1))) return;
    p += len;
  }
}

}  // namespace tr::detail
