// OP's event assembly: the result bank CJOP of the event.
#include "framework/blocks.hpp"
#include "tracking/jet/detail/jc.hpp"
#include "tracking/jet/detail/op.hpp"
#include "tracking/jet/op.hpp"
#include "zebra/zebra.hpp"

void OPMCAT(int ixdiv, int ibest, int ntot) {
  // Counts over the sectors' hit lists (/OPDBNK/ tables 5 and 9: the
  // indices of CJHL word 1 and of its last word).
  int ne = 0;
  for (int s = 1; s <= 24; ++s) {
    const int first = OPDBNK.I(3 + 24 * 4 + s);
    if (first > 0) ne += IQ(first);
  }
  OPLFIN.clear();
  MZLINT(jc::ixstor(), "/OPLFIN/", OPLFIN.I(1), OPLFIN.I(3), OPLFIN.I(6));
  int32_t l = 0;
  const int out = OPLPAT.I(4);
  if (out > 0 && jc::nl(out) >= 25) {
    if (ne == 0) {
      MZBOOK(ixdiv, l, OPLPAT.I(4), -25, "CJOP", 10, 10, 3, 2, 0);
    } else {
      // The cross-sector merging is not there yet: no track is written.
      MZBOOK(ixdiv, l, OPLPAT.I(4), -25, "CJOP", 10, 10, ne + 3, 2, 0);
      IQ(l + 2) = ibest;
      IQ(l + 3) = ntot;
    }
    OPLFIN.I(3) = l;
    // The sector banks go.
    for (int s = 1; s <= 24; ++s) {
      if (LQ(OPLPAT.I(4) - s) > 0) {
        int32_t ls = LQ(OPLPAT.I(4) - s);
        MZDROP(jc::ixstor(), ls, " ");
      }
    }
  }
  OPDBNK.I(1) = 0;
  OPLPAT.I(1) = 0;
  OPLRAW.I(1) = 0;
  OPLFIN.I(1) = 0;
}
