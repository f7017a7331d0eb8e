// Matching set-up: the top work bank MTOP with the match lists and the
// candidate bank TMPR, one structural link per CJ track.
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"

using namespace ct::detail;

void CTMSET() {
  const int n = cj_count();
  if (n <= 0) return;
  int32_t dummy = 0;
  MZBOOK(event_div(), CTLTMP.I(ct::kMTOP), dummy, 2, "MTOP", 4, 4, 1, 2, 0);
  int32_t l = 0;
  MZBOOK(event_div(), l, CTLTMP.I(ct::kMTOP), -4, "TMPR", n, n, 1, 2, 0);
  CTLTMP.I(ct::kTMPR) = l;
  IQ(l + 1) = n;
}
