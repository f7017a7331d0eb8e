// Tile end-cap: angular limits of a tile and whether it was working,
// from the status words carried by DTE blocks.
#include <cstdint>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"

namespace {

const float kThetaOut[7] = {0, 0.39f, 0.626f, 0.16f, 0.134f, 0.201f, 0.201f};
const float kThetaIn[7] = {0, 0.36f, 0.38f, 0.045f, 0.043f, 0.126f, 0.126f};
const int kSectors[7] = {0, 24, 24, 4, 8, 4, 4};

int dte_word(int n, int pos) {
  int v = 0, oki, okr;
  float r;
  QGFWRD("DTE ", n, pos, v, oki, 0, r, okr);
  return oki ? v : 0;
}

}  // namespace

void QGTERP(int icap, int ith, int iph, float& th1, float& th2, float& ph1, float& ph2, int& ierr) {
  ierr = 0;
  th1 = th2 = ph1 = ph2 = -1.0f;
  if (ith < 1 || ith > 3) {
    REPORT("TERPHI", 1, Severity::warning, "INVALID INPUT VALUE JDITH");
    return;
  }
  int d = icap <= 2 ? icap : icap / 10;
  int r = icap <= 2 ? 0 : icap % 10;
  if ((d != 1 && d != 2) || r > 4) {
    REPORT("TERPHI", 2, Severity::error, "INVALID INPUT VALUE JDICAP");
    return;
  }
  int c = ith >= 2 ? ith - 1 : r + 2;
  // The azimuthal index is checked against the sector count of the ring's
  // own row of the table, and must name a sector of the row whose angles
  // are used: an index past the last sector has no tile (its range would
  // lie beyond 2 pi).
  bool ok = iph > 0;
  if (ok && r >= 1) ok = kSectors[r] == 4 ? (iph % 2 == 1 && iph <= 7) : iph <= kSectors[r];
  if (ok) ok = kSectors[c] == 4 ? iph <= 8 : iph <= kSectors[c];
  if (!ok) {
    REPORT("TERPHI", 3, Severity::error, "INVALID INPUT VALUE JDIPH");
    return;
  }
  if (d == 2) {
    th1 = kThetaIn[c];
    th2 = kThetaOut[c];
  } else {
    th1 = fortran::pi<float> - kThetaOut[c];
    th2 = fortran::pi<float> - kThetaIn[c];
  }
  if (kSectors[c] == 4) {
    int m = iph + (iph % 2);
    ph1 = (m - 2) * fortran::pi<float> / 4;
    ph2 = m * fortran::pi<float> / 4;
  } else {
    ph1 = (2 * iph - 2) * fortran::pi<float> / kSectors[c];
    ph2 = 2 * iph * fortran::pi<float> / kSectors[c];
  }
}

void QGTEST(int icap, int ith, int iph, int& istat, int& idum) {
  idum = 0;
  if (CRO.I(cro::kExperiment) > 999) {  // simulated events have every tile
    istat = 3;
    return;
  }
  int g = 0;
  bool odd = iph % 2 == 1;
  bool half = iph >= 13;
  if (iph >= 1 && iph <= 24) {
    if (ith == 2 && (icap == 1 || icap == 2)) g = (icap == 1 ? 1 : 3) + (half ? 1 : 0);
    if (ith == 3 && (icap == 1 || icap == 2)) g = (icap == 1 ? 5 : 7) + (half ? 1 : 0);
    if (ith == 1 && iph <= 8) {
      if ((icap == 11 && odd) || icap == 12) g = 9;
      if ((icap == 13 || icap == 14) && odd) g = 10;
      if ((icap == 21 && odd) || icap == 22) g = 11;
      if ((icap == 23 || icap == 24) && odd) g = 12;
    }
  }
  if (g == 0) {
    REPORT("TEWORK", 1, Severity::info, "WRONG INPUT TE TILE, NO STATUS INFO");
    istat = 2;
    return;
  }
  int n = 0;
  QGNBLK("DTE ", n);
  int found = 0;
  for (int k = 1; k <= n && !found; ++k)
    if (dte_word(k, QGDIPA.JDITH) == 6 && dte_word(k, QGDIPA.JDIPH) == g) found = k;
  if (!found) {
    istat = 2;
    return;
  }
  uint32_t v = static_cast<uint32_t>(dte_word(found, QGDIPA.JDIADC));
  int b;
  if (g <= 8) {
    b = g % 2 == 1 ? iph : iph - 12;
  } else if (icap % 10 == 1 || icap % 10 == 3) {
    b = (iph + 1) / 2;
  } else if (icap % 10 == 2) {
    b = iph + 4;
  } else {
    b = (iph + 1) / 2 + 4;
  }
  istat = b >= 1 && b <= 32 && ((v >> (b - 1)) & 1u) ? 3 : 1;
}
