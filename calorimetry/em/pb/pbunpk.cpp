// PBRA's packed two-byte words into PBUP, one value per word, in the
// order the crates wrote them (natural or swapped halves).
#include <algorithm>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

void PBUNPK(int& ntwobt) {
  const int lda = RCLINK.I(lk::kDA);
  const int lraw = live(lda) ? link(lda, 5) : 0;
  if (!live(lraw) || !live(link(lraw, 1))) return;
  const int ndw = nd(lraw);
  int n2 = ndw >= 1 ? (IQ(lraw + 1) & 0xFFFF) : 0;
  ntwobt = n2;
  if (n2 % 2 != 0 || n2 > 2 * ndw) {
    REPORT("PBUNPK", 4, Severity::error,
           fortran::format("NTWOBT = ", fortran::I(10, n2), " Inconsistent number of two byte words"));
    ntwobt = 0;
    return;
  }
  if (!live(RCLINK.I(lk::kREV))) {
    REPORT("PBUNPK", 6, Severity::error, "No Event Header Bank!");
    ntwobt = 0;
    return;
  }
  if ((IQ(lraw) & 1) == 0 && CRO.I(cro::kExperiment) > 999) n2 += 4;
  ntwobt = n2;
  // Data word k of the raw bank, all ones beyond its end (read as fill).
  auto word = [&](int k) -> uint32_t { return k >= 1 && k <= ndw ? static_cast<uint32_t>(IQ(lraw + k)) : 0xFFFFFFFFu; };
  if (n2 / 2 < 1 || n2 / 2 > ndw || word(n2 / 2) != 0xFFFFFFFFu)
    REPORT("PBUNPK", 5, Severity::info, "PB end-of-data flag not present - continue anyway");
  bool swapped = false;
  for (int k = 2; k <= 1 + (n2 - 4 + 1) / 2 && k <= ndw; ++k) {
    const uint32_t lo = word(k) & 0xFFFF, hi = word(k) >> 16;
    if (lo == 0xFFFF) continue;
    if ((lo & 0x8000) == 0) {
      if ((hi & 0x8000) == 0) {
        REPORT("PBUNPK", 2, Severity::error, "Invalid Address Flag. PB Reconstruction Stops");
        ntwobt = 0;
        return;
      }
      swapped = true;
    } else if (hi == 0xFFFF) {
      if (k + 1 > ndw || (word(k + 1) >> 16) > 479) {
        REPORT("PBUNPK", 3, Severity::error, "PB Raw Data Corrupted. No further processing");
        ntwobt = 0;
        return;
      }
      swapped = true;
    }
    break;
  }
  // PBUP holds the block words, the flag and the high-voltage words.
  const int nhv = std::max(0, ndw - n2 / 2);
  const int need = std::max(0, n2 - 3) + nhv;
  int32_t lup = link(lraw, 1);
  if (nd(lup) != need) MZPUSH(ixstor(), lup, 0, need - nd(lup), "I");
  lup = link(link(RCLINK.I(lk::kDA), 5), 1);
  for (int i = 1; i <= n2 - 4; ++i) {
    const uint32_t w = word((i + 1) / 2 + 1);
    const bool low = (i % 2 == 1) != swapped;
    IQ(lup + i) = static_cast<int32_t>(low ? (w & 0xFFFF) : (w >> 16));
  }
  if (n2 >= 4) IQ(lup + n2 - 3) = -1;
  for (int k = 1; k <= nhv; ++k) IQ(lup + std::max(0, n2 - 3) + k) = IQ(lraw + n2 / 2 + k);
}
