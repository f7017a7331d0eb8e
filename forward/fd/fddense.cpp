// The FD dense data FDD: the choice and check of the bank in use and the
// sub-block finder.
#include <algorithm>

#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::live;
using zebra::bank::nd;

int high(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 16); }
int low(int32_t w) { return w & 0xFFFF; }

// Old dense data: the side of length n from word base + 1 walks its plain
// sub-block counts onto n + 1 exactly.
bool old_side_good(int base, int n) {
  if (n == 2) return true;
  if (n < 2) {
    REPORT("FDDCHK", 6, Severity::error, "total of sub-banks greater than side size");
    return false;
  }
  for (int r = 3; r <= n;) {
    const int c = IQ(base + r);
    if (c <= 0) {
      REPORT("FDDCHK", 7, Severity::error, "offset for sub-bank less than 1");
      return false;
    }
    r += c;
    if (r == n + 1) return true;
  }
  REPORT("FDDCHK", 6, Severity::error, "total of sub-banks greater than side size");
  return false;
}

}  // namespace

void FDDCHK(int& ok) {
  ok = 0;
  FDDVER = -1;
  int& in_use = FDLINK.I(fdl::kFdd);
  if (live(FDLINK.I(fdl::kOnlineFdd))) in_use = FDLINK.I(fdl::kOnlineFdd);
  const int l = in_use;
  if (!live(l)) {
    REPORT("FDDCHK", 1, Severity::error, "No FD dense data found");
    return;
  }
  const int n = nd(l);
  if (n < 2) {
    REPORT("FDDCHK", 2, Severity::error, "Not enough data in bank");
    return;
  }
  FDDVER = high(IQ(l + 2));
  if (FDDVER >= 2) {
    ok = 1;
    return;
  }
  if (n > 990) return REPORT("FDDCHK", 3, Severity::error, "FDD greater than max length");
  const int nr = IQ(l + 1);
  if (nr > n) return REPORT("FDDCHK", 4, Severity::error, "right side greater than total bank length");
  // A right side shorter than its two framing words leaves no left side.
  if (nr < 1 || nr >= n || n != nr + IQ(l + nr + 1))
    return REPORT("FDDCHK", 5, Severity::error, "sum of two sides not equal to total");
  if (!old_side_good(l, nr) || !old_side_good(l + nr, IQ(l + nr + 1))) return;
  ok = 1;
}

namespace fd::detail {

// The base (the word before the length word) of side s of a dense-data
// bank, 0 for a side the bank cannot hold.
static int side_base(int l, int side) {
  if (!live(l)) return 0;
  if (side == 1) return l;
  const int nr = nd(l) >= 1 ? IQ(l + 1) : 0;
  return nr >= 1 && nr < nd(l) ? l + nr : 0;
}

int dense_side_words(int l, int side) {
  const int base = side_base(l, side);
  return base ? std::min(IQ(base + 1), nd(l) - (base - l)) : 0;
}

int dense_block(int l, int side, int32_t tag) {
  const int base = side_base(l, side), n = dense_side_words(l, side);
  for (int r = 3; r <= n;) {
    const int32_t w = IQ(base + r);
    if (w & tag) return base + r;
    if (low(w) == 0) return 0;
    r += low(w);
  }
  return 0;
}

}  // namespace fd::detail

void FDDBLK(int side, int selector, int& address) {
  address = 0;
  const int l = FDLINK.I(fdl::kFdd);
  if (!live(l)) return REPORT("FDDBLK", 1, Severity::error, " LFDD link does not exist");
  // The side's words, bounded by the bank.
  if (fd::detail::dense_side_words(l, side) <= 2) return;
  if (FDDVER < 2)
    return REPORT("FDDBLK", 11, Severity::error, "only FD dense data version 2 or higher understood");
  address = fd::detail::dense_block(l, side, 1 << (selector + 16));
}
