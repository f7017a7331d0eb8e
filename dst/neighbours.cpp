// Routines of the DST fix-up and monitoring subsystem that the QG processor
// calls, standing in until that subsystem provides them (its definitions
// replace these).
#include <string>

#define WEAK __attribute__((weak))

// Declares the FD fix-up cards; no FD fix-up is applied here.
WEAK void QGFDIN() {}
// Declares the dE/dx recalculation cards; dE/dx is not recalculated here.
WEAK void QGDXIN() {}
// Declares the fix-up selection cards and loads the catalogue; none is loaded here.
WEAK void QGFIXI() {}
// Moves the silicon association and cluster banks under the GNRL bank; neither package makes them here.
WEAK void QGSICS() {}
// Books the QG monitoring histograms; none are booked here.
WEAK void QGBOOH() {}
// Fills the QG monitoring histograms; nothing is filled here.
WEAK void QGANAL() {}
// Barrel of a silicon ladder; without the silicon geometry no ladder is known.
WEAK void SILTOB(int, int& ibarrel) { ibarrel = 0; }
// Silicon hits of a track; without the fix-up subsystem's decoding no hit is known.
WEAK void QGSIHI(int, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2) {
  nrphi = nz = irphi1 = irphi2 = iz1 = iz2 = 0;
}
