// Stand-in for the merging of track pieces across sectors: it hands every type-2 segment alone to the
// final fit, as it does when no segment reaches a sector boundary.
#include "tracking/jet/cj.hpp"
#include "tracking/jet/detail/jc.hpp"

void CJMERG(int& ierr) {
  ierr = 0;
  const int tm = CJLBKS.I(cjl::kTM);
  if (tm > 0) IQ(tm + 1) = 0;
  if (CJCNTL.I(34) == 0) return;
  const int nsect = CJSECT.I(1) > 0 ? CJSECT.I(1) : 24;
  for (int s = 1; s <= nsect; ++s) {
    const int n = jc::word(jc::link(CJLBKS.I(cjl::k2S), s), 1);
    for (int j = 1; j <= n; ++j) {
      const int32_t code = 10000 * s + j;
      int e = 0;
      CJSTRA(1, &code, &code, e, 0);
      if (e == 1 || e == 2) {
        ierr = e;
        return;
      }
    }
  }
}
