// Association algorithm 2: in every barrel and view the candidate nearest
// to the track's extrapolation, in standard deviations.
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

void CSPATN() {
  int ierr = 0;
  CSPASS(2, 0, 0, 0, 1, ierr);
  const int sige = SILINK.I(silk::kSige);
  if (!zebra::bank::live(sige)) return;
  const int nbar = zebra::bank::iword(sige, 1);
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = zebra::bank::link(RCLINK.I(lk::kCS), 3); zebra::bank::live(ct); ct = LQ(ct)) {
    const int cf = zebra::bank::link(ct, 1);
    for (int b = 1; b <= nbar; ++b)
      for (int view = 1; view <= 2; ++view) {
        int best = 0;
        float best_sig = 0;
        for (int c : zebra::bank::chain(zebra::bank::link(cf, 8))) {
          const int ladder = IQ(c + 2);
          int barrel = 0;
          SILTOB(ladder % 100, barrel);
          if (barrel != b || (ladder < 100) != (view == 1)) continue;
          const float sig = Q(c + (view == 1 ? 17 : 19));
          if (!best || sig < best_sig) best = IQ(c + 1), best_sig = sig;
        }
        if (!best) continue;
        CSPASS(2, IQ(ct + 1), best, view, 1, ierr);
        if (ierr) REPORT("CSPATN", 1, Severity::error, "Error detected in CSPASS");
      }
  }
  ct = 0;
}
