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

void FDDBLK(int side, int selector, int& address) {
  address = 0;
  const int l = FDLINK.I(fdl::kFdd);
  if (!live(l)) return REPORT("FDDBLK", 1, Severity::error, " LFDD link does not exist");
  const int total = nd(l);
  int base = l;
  if (side == 2) {
    const int nr = total >= 1 ? IQ(l + 1) : 0;
    if (nr < 1 || nr >= total) return;
    base += nr;
  }
  // The side's words, bounded by the bank.
  const int n = std::min(IQ(base + 1), total - (base - l));
  if (n <= 2) return;
  if (FDDVER < 2)
    return REPORT("FDDBLK", 11, Severity::error, "only FD dense data version 2 or higher understood");
  const int32_t tag = 1 << (selector + 16);
  for (int r = 3; r <= n;) {
    const int32_t w = IQ(base + r);
    if (w & tag) {
      address = base + r;
      return;
    }
    if (low(w) == 0) return;
    r += low(w);
  }
}
