// The block list of a lead-glass cluster (EBBL of an EBCL, EEBL of an
// EECL): per block its code as a real and its energy, two words a block, or
// three when the list holds three times (word 2 + word 4) words.
#pragma once
#include <cstdint>
#include <algorithm>

#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace em::detail {

struct Blocks {
  int bank = 0, n = 0, stride = 2;
  int code(int k) const { return zebra::bank::int_part(Q(bank + stride * k + 1)); }
  float energy(int k) const { return Q(bank + stride * k + 2); }
};

// The list of cluster lcl; live_only: its first (word 2 - word 3) blocks.
// Never more blocks than the list holds.
inline Blocks blocks_of(int lcl, bool live_only) {
  Blocks b;
  b.bank = zebra::bank::down(lcl, 2);
  if (!zebra::bank::live(b.bank)) return Blocks{};
  const int nd = IQ(b.bank - 1);
  const int n2 = zebra::bank::iword(lcl, 2), n4 = zebra::bank::iword(lcl, 4);
  if (nd == 3 * (static_cast<int64_t>(n2) + n4)) b.stride = 3;
  const int64_t n = live_only ? static_cast<int64_t>(n2) - zebra::bank::iword(lcl, 3) : n2;
  b.n = static_cast<int>(std::clamp<int64_t>(n, 0, nd / b.stride));
  return b;
}

}  // namespace em::detail
