// The link area of one sector: its digit banks, and its working and hit
// banks in the CJ result tree.
#include <algorithm>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

namespace {

// Links 1 to n of bank l (nl links, 0 beyond) into the words of /CJLBKS/
// from into on.
void copy_links(int l, int nl, int n, int into) {
  const int m = std::clamp(nl, 0, n);
  for (int k = 1; k <= m; ++k) CJLBKS.I(into + k - 1) = LQ(l - k);
  for (int k = m + 1; k <= n; ++k) CJLBKS.I(into + k - 1) = 0;
}

}  // namespace

void CJFDBP(int isect) {
  CJLBKS.I(5) = 0;
  CJLBKS.I(14) = 0;
  const int da = RCLINK.I(lk::kDA);
  if (da < 1) {
    REPORT("CJFDBP", 3, Severity::warning, "raw data banks do NOT exist");
    return;
  }
  CJLBKS.I(3) = jc::link(da, 2);
  if (CJLBKS.I(3) <= 0) {
    REPORT("CJFDBP", 1, Severity::warning, "Cannot access DIGITS banks");
    return;
  }
  CJLBKS.I(4) = jc::link(CJLBKS.I(3), 3);
  if (CJLBKS.I(4) <= 0) {
    REPORT("CJFDBP", 2, Severity::warning, "Cannot access DIGITS banks");
    return;
  }
  // The sector's digit banks and those below its link 15, each bank's link
  // count read once.
  const int ds = jc::link(CJLBKS.I(4), isect);
  CJLBKS.I(5) = ds;
  int below = 0;
  if (ds > 0) {
    const int nl = jc::nl(ds);
    copy_links(ds, nl, 8, 6);
    if (nl > 14) below = LQ(ds - 15);
  } else {
    for (int k = 6; k <= 13; ++k) CJLBKS.I(k) = 0;
  }
  CJLBKS.I(14) = below;
  if (below > 0) {
    const int nl = jc::nl(below);
    auto at = [below, nl](int j) { return j <= nl ? LQ(below - j) : 0; };
    CJLBKS.I(15) = at(1);
    for (int k = 5; k <= 10; ++k) CJLBKS.I(11 + k) = at(k);
    CJLBKS.I(22) = at(2);
    CJLBKS.I(23) = at(3);
  } else {
    for (int k = 15; k <= 23; ++k) CJLBKS.I(k) = 0;
  }
}

void CJFPBP(int isect) {
  const int cd = RCLINK.I(lk::kCD);
  if (cd <= 0) {
    for (int k = 24; k <= 44; ++k) CJLBKS.I(k) = 0;
    REPORT("CJFPBP", 4, Severity::warning, "Top CD result bank not available");
    return;
  }
  const int cj = cjs::cj_bank();
  if (cj == 0) {
    for (int k = 24; k <= 44; ++k) CJLBKS.I(k) = 0;
    REPORT("CJFPBP", 3, Severity::warning, "Cannot access Pat.Rec. working banks");
    return;
  }
  // The sector's working banks and hit banks, each bank's link count read once.
  const int pm = jc::link(cj, 5);
  CJLBKS.I(24) = pm;
  const int sw = pm > 0 ? jc::link(pm, isect) : 0;
  CJLBKS.I(25) = sw;
  if (sw > 0) {
    const int nl = jc::nl(sw);
    copy_links(sw, nl, 19, 26);
  } else {
    for (int k = 26; k <= 44; ++k) CJLBKS.I(k) = 0;
  }
  if (pm <= 0) REPORT("CJFPBP", 1, Severity::warning, "Cannot access Pat.Rec. working banks");
  const int ht = jc::link(cj, 2);
  CJLBKS.I(49) = ht;
  if (ht == 0) {
    REPORT("CJFPBP", 2, Severity::error, "Cannot access CJ HITS banks");
    return;
  }
  const int hs = jc::link(ht, isect);
  CJLBKS.I(50) = hs;
  copy_links(hs, hs > 0 ? jc::nl(hs) : 0, 6, 51);
}
