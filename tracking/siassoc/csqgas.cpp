// Association algorithm 5: the hits the DST stored with each track,
// assigned again as they were.
#include "dst/qgcs.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"

void CSQGAS() {
  if (!zebra::bank::live(RCLINK.I(lk::kQG))) return;
  const int gnrl = zebra::bank::nl(RCLINK.I(lk::kQG)) >= 1 ? zebra::bank::down(RCLINK.I(lk::kQG), 1) : 0;
  if (!zebra::bank::live(gnrl)) return;
  const int l = qgcs::bank();
  if (!l) return REPORT("CSQGAS", 1, Severity::info, "No QGCS bank found.");
  const int n = qgcs::tracks(l);
  if (n <= 0) return;
  int ierr = 0;
  CSPASS(5, 0, 0, 0, 1, ierr);
  for (int k = 1; k <= n; ++k) {
    // The bank is found again: assignments may book banks.
    const int q = qgcs::bank();
    const int t = qgcs::word(q, k, 1);
    const int words[2] = {qgcs::word(q, k, 2), qgcs::word(q, k, 3)};
    for (int h : words) {
      const qgcs::Hits x = qgcs::decode(h);
      if (x.rphi) CSPASS(5, t, x.rphi, 1, 1, ierr);
      if (x.z) CSPASS(5, t, x.z, 2, 1, ierr);
    }
  }
}
