// Stand-ins for the sector half of the CJ pattern recognition: the sector
// steps succeed doing nothing; the link routines point /CJLBKS/ at one
// sector's banks.
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj.hpp"
#include "tracking/jet/detail/jc.hpp"

void CJFCON(int isect, int& ifound) {
  CJACTP.I(1) = isect;
  ifound = 1;
}

void CJFDBP(int isect) {
  using jc::link;
  CJLBKS.I(5) = 0;
  CJLBKS.I(14) = 0;
  const int da = RCLINK.I(lk::kDA);
  if (da < 1) {
    REPORT("CJFDBP", 3, "WARNING", "raw data banks do NOT exist");
    return;
  }
  CJLBKS.I(3) = link(da, 2);
  if (CJLBKS.I(3) <= 0) {
    REPORT("CJFDBP", 1, "WARNING", "Cannot access DIGITS banks");
    return;
  }
  CJLBKS.I(4) = link(CJLBKS.I(3), 3);
  if (CJLBKS.I(4) <= 0) {
    REPORT("CJFDBP", 2, "WARNING", "Cannot access DIGITS banks");
    return;
  }
  for (int w = 6; w <= 13; ++w) CJLBKS.I(w) = 0;
  const int ds = link(CJLBKS.I(4), isect);
  CJLBKS.I(5) = ds;
  if (ds > 0) {
    for (int k = 1; k <= 8; ++k) CJLBKS.I(5 + k) = link(ds, k);
    if (jc::nl(ds) > 14) CJLBKS.I(14) = link(ds, 15);
  }
  for (int w = 15; w <= 23; ++w) CJLBKS.I(w) = 0;
  const int x = CJLBKS.I(14);
  if (x > 0) {
    CJLBKS.I(15) = link(x, 1);
    CJLBKS.I(22) = link(x, 2);
    CJLBKS.I(23) = link(x, 3);
    for (int k = 5; k <= 10; ++k) CJLBKS.I(11 + k) = link(x, k);
  }
}

void CJFPBP(int isect) {
  using jc::link;
  for (int w = 24; w <= 44; ++w) CJLBKS.I(w) = 0;
  const int cd = RCLINK.I(lk::kCD);
  if (cd <= 0) {
    REPORT("CJFPBP", 4, "WARNING", "Top CD result bank not available");
    return;
  }
  RCLINK.I(lk::kCJ) = link(cd, 2);
  const int cj = RCLINK.I(lk::kCJ);
  if (cj == 0) {
    REPORT("CJFPBP", 3, "WARNING", "Cannot access Pat.Rec. working banks");
    return;
  }
  CJLBKS.I(24) = link(cj, 5);
  if (CJLBKS.I(24) <= 0) {
    REPORT("CJFPBP", 1, "WARNING", "Cannot access Pat.Rec. working banks");
  } else {
    CJLBKS.I(25) = link(CJLBKS.I(24), isect);
    if (CJLBKS.I(25) > 0)
      for (int k = 1; k <= 19; ++k) CJLBKS.I(25 + k) = link(CJLBKS.I(25), k);
  }
  CJLBKS.I(49) = link(cj, 2);
  if (CJLBKS.I(49) == 0) {
    REPORT("CJFPBP", 2, "ERROR", "Cannot access CJ HITS banks");
    return;
  }
  CJLBKS.I(50) = link(CJLBKS.I(49), isect);
  for (int k = 1; k <= 6; ++k) CJLBKS.I(50 + k) = CJLBKS.I(50) > 0 ? link(CJLBKS.I(50), k) : 0;
}

float CJRFIF(float&) { return 1.0f; }
float CJLOPH(float&) { return 1.0f; }
void CJSDRS(int, int& ierr) { ierr = 0; }
void CJCMGO(int, int& ierr) { ierr = 0; }
void CJSSP1(int, int& ierr) { ierr = 0; }
void CJMER1(int, int& ierr) { ierr = 0; }
void CJSMIS(int, int& ierr) { ierr = 0; }
void CJS2TF(int, int& nflag) { nflag = 0; }
void CJSMRS(int, int& ierr) { ierr = 0; }
// The cross-sector merging with the final fit, and the end-point search.
void CJMERG(int& ierr) { ierr = 0; }
void CJEPST(int, float* p, float& dp, float& s, int& code, int& istat) {
  p[0] = p[1] = p[2] = 0;
  dp = s = 0;
  code = 0;
  istat = -1;
}
void CJGENI() {}
void CJPATI() {}
void CJRUNS() {}
