// The link area of one sector: its digit banks, and its working and hit
// banks in the CJ result tree.
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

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
  for (int k = 6; k <= 13; ++k) CJLBKS.I(k) = 0;
  CJLBKS.I(5) = jc::link(CJLBKS.I(4), isect);
  if (CJLBKS.I(5) > 0) {
    for (int k = 1; k <= 8; ++k) CJLBKS.I(5 + k) = jc::link(CJLBKS.I(5), k);
    if (jc::nl(CJLBKS.I(5)) > 14) CJLBKS.I(14) = jc::link(CJLBKS.I(5), 15);
  }
  for (int k = 15; k <= 23; ++k) CJLBKS.I(k) = 0;
  if (CJLBKS.I(14) > 0) {
    CJLBKS.I(15) = jc::link(CJLBKS.I(14), 1);
    CJLBKS.I(22) = jc::link(CJLBKS.I(14), 2);
    CJLBKS.I(23) = jc::link(CJLBKS.I(14), 3);
    for (int k = 5; k <= 10; ++k) CJLBKS.I(11 + k) = jc::link(CJLBKS.I(14), k);
  }
}

void CJFPBP(int isect) {
  for (int k = 24; k <= 44; ++k) CJLBKS.I(k) = 0;
  const int cd = RCLINK.I(lk::kCD);
  if (cd <= 0) {
    REPORT("CJFPBP", 4, Severity::warning, "Top CD result bank not available");
    return;
  }
  const int cj = cjs::cj_bank();
  if (cj == 0) {
    REPORT("CJFPBP", 3, Severity::warning, "Cannot access Pat.Rec. working banks");
    return;
  }
  CJLBKS.I(24) = jc::link(cj, 5);
  if (CJLBKS.I(24) <= 0) {
    REPORT("CJFPBP", 1, Severity::warning, "Cannot access Pat.Rec. working banks");
  } else {
    CJLBKS.I(25) = jc::link(CJLBKS.I(24), isect);
    if (CJLBKS.I(25) > 0)
      for (int k = 1; k <= 19; ++k) CJLBKS.I(25 + k) = jc::link(CJLBKS.I(25), k);
  }
  CJLBKS.I(49) = jc::link(cj, 2);
  if (CJLBKS.I(49) == 0) {
    REPORT("CJFPBP", 2, Severity::error, "Cannot access CJ HITS banks");
    return;
  }
  CJLBKS.I(50) = jc::link(CJLBKS.I(49), isect);
  for (int k = 1; k <= 6; ++k) CJLBKS.I(50 + k) = CJLBKS.I(50) > 0 ? jc::link(CJLBKS.I(50), k) : 0;
}
