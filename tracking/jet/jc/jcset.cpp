// The set-up of the jet chamber's calibration-output and z branches of the
// analysis package, and the look-up of a wire's FADC record for the
// presample histograms.
#include <cstdint>

#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jchist.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

// Words 1 and 2-25 of a branch block: the sectors selected by bit s-1 of
// its card value 5 (word 30).
template <typename Block>
void select_sectors(Block& blk) {
  int n = 0;
  const int mask = blk.I(30);
  for (int s = 1; s <= 24; ++s) blk.I(1 + s) = 0;
  for (int s = 1; s <= 24; ++s)
    if ((mask >> (s - 1)) & 1) blk.I(1 + ++n) = s;
  blk.I(1) = n;
}

uint32_t u(int32_t w) { return static_cast<uint32_t>(w); }

}  // namespace

void JCCSET() {
  // The run's calibration structure as one record on its own unit.
  if (JCSTR.I(jcstr::kCalDump) != 0 && CALKCJ.I(1) > 0) {
    const int lun = JCTLUN.I(5);
    FZFILE(lun, 0, "O");
    if (IQUEST(1) == 0) {
      FZOUT(lun, ixcons(), CALKCJ.I(1), 1, " ", 0, 0, nullptr);
      FZENDO(lun, "E");
    }
  }
  JCCNL();
  select_sectors(JCCSTR);
  if (JCCSTR.I(jccard::kCalInt + 4) != 0) HMDIR("//PAWC/JCCAL", "S");
  // Calibration output without FADC analysis: no digitisation.
  const int v11 = JCCSTR.I(jccard::kCalInt + 10);
  if (v11 != 0 && (v11 & 4) == 0) JCSTR.I(jcstr::kDigiMode) = 0;
}

void JCZSET() { select_sectors(JCZSTR); }

void JCGRP(int isect, int iwire, int icount, int& lrec) {
  lrec = 0;
  if (isect < 1 || isect > 24 || icount < 1) return;
  const int holder = jc::link(jc::cjra(), 1);
  int found = 0;
  for (int bank : zebra::bank::chain(jc::link(holder, isect))) {
    const int nd = jc::nd(bank);
    for (int pos = 1; pos <= nd;) {
      const uint32_t head = u(IQ(bank + pos));
      const int wire = static_cast<int>(head & 0xFFu);
      const int len = static_cast<int>((head >> 20) & 0x3FFu);
      // A record running past its bank ends the look-up.
      if (pos + (len + 1) / 2 > nd) return;
      if (wire == iwire && ++found == icount) {
        lrec = bank + pos;
        return;
      }
      pos += 1 + (len + 1) / 2;
    }
  }
}
