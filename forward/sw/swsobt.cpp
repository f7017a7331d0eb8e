// The bad-pad list SWOB edited by command: pads of a range of ends, towers,
// layers and rows marked dead or noisy, or taken off the list.
#include <algorithm>
#include <cstdint>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

void bad(int code, const char* text) { REPORT("SWSOBT", code, Severity::error, text); }

// The pad's entry without its status: end, layer - 1, tower, row.
uint32_t pad_word(int e, int j, int k, int r) {
  // The row starts at bit 13, the tower at 19, the layer at 25 and the end at 30, leaving the low
  // byte for the status. End 1, tower 5, layer 3, row 7 gives 0x4428E000.
  return static_cast<uint32_t>(e) << 30 | static_cast<uint32_t>(j - 1) << 25 | static_cast<uint32_t>(k) << 19 |
         static_cast<uint32_t>(r) << 13;
}

// One pad set to status s (0 off the list); the bank at l may move.
void set_pad(int32_t& l, uint32_t pad, int s) {
  // The stored count is limited to the words the bank has after its count word.
  const int n = std::clamp(IQ(l + 1), 0, std::max(0, IQ(l - 1) - 1));
  if (s == 0) {
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
      const int32_t w = IQ(l + 1 + i);
      // Kept entries slide down over removed ones; the write position cannot pass the read
      // position.
      if ((static_cast<uint32_t>(w) & 0xFFFFFF00u) != pad) IQ(l + 2 + kept++) = w;
    }
    if (kept == n) return;
    IQ(l + 1) = kept;
    // Cuts the bank to the count word plus the kept entries: six words with one of five entries
    // removed change by 4 + 1 - 6 = -1.
    MZPUSH(ixstor(), l, 0, kept + 1 - IQ(l - 1), "I");
    return;
  }
  for (int i = 1; i <= n; ++i)
    if ((static_cast<uint32_t>(IQ(l + 1 + i)) & 0xFFFFFF00u) == pad) {
      // A listed pad only changes status, so it is not entered twice.
      IQ(l + 1 + i) = static_cast<int32_t>(pad | static_cast<uint32_t>(s));
      return;
    }
  // The room must exist before the new entry is written: count, n old entries, one new.
  MZPUSH(ixstor(), l, 0, n + 2 - IQ(l - 1), "I");
  IQ(l + 1) = n + 1;
  IQ(l + 2 + n) = static_cast<int32_t>(pad | static_cast<uint32_t>(s));
}

}  // namespace

void SWSOBT(int iend, int itower, int ilayer, int irow, int istat) {
  if (iend < 0 || iend > 2)
    return REPORT("SWSOBT", 1, Severity::error,
                  fortran::format("An end value of ", fortran::I(9, iend), " is not valid"));
  if (itower < 0 || itower > 32)
    return REPORT("SWSOBT", 2, Severity::error,
                  fortran::format("A tower value of ", fortran::I(9, itower), " is not valid"));
  if (ilayer < 0 || ilayer > 19)
    return REPORT("SWSOBT", 3, Severity::error,
                  fortran::format("A layer value of ", fortran::I(9, ilayer), " is not valid"));
  if (irow < -2 || irow > 32)
    return REPORT("SWSOBT", 4, Severity::error,
                  fortran::format("A row value of ", fortran::I(9, irow), " is not valid"));
  if (istat < 0 || istat > 2)
    return REPORT("SWSOBT", 5, Severity::error, fortran::format("Invalid pad code:", fortran::I(12, istat)));
  const int swct = sw::swct();
  if (!live(swct)) return bad(6, "Calibration header SWCT doesn't exist");
  int32_t l = down(swct, 6);
  if (!live(l)) {
    // Without a list there is nothing to take off, so no bank is made.
    if (istat == 0) return;
    int32_t sup = swct;
    MZBOOK(ixcons(), l, sup, -6, "SWOB", 0, 0, 1, SWZIO.I(11) ? SWZIO.I(11) : 2, 0);
    // A new bank is just its count word, which set_pad reads first.
    IQ(l + 1) = 0;
  }
  // Zero selects the whole range. All four zero means 2 * 32 * 19 * 32 = 38912 calls of set_pad.
  const int e1 = iend == 0 ? 1 : iend, e2 = iend == 0 ? 2 : iend;
  const int k1 = itower == 0 ? 1 : itower, k2 = itower == 0 ? 32 : itower;
  const int j1 = ilayer == 0 ? 1 : ilayer, j2 = ilayer == 0 ? 19 : ilayer;
  // Row -1 is the inner half, rows 1-16, and -2 is rows 17-32.
  const int r1 = irow == 0 || irow == -1 ? 1 : irow == -2 ? 17 : irow;
  const int r2 = irow == 0 || irow == -2 ? 32 : irow == -1 ? 16 : irow;
  for (int e = e1; e <= e2; ++e)
    for (int k = k1; k <= k2; ++k)
      for (int j = j1; j <= j2; ++j)
        for (int r = r1; r <= r2; ++r) set_pad(l, pad_word(e, j, k, r), istat);
  // Stored after the loop, because growing or cutting the bank can change l.
  SWLCAL.I(7) = l;
}
