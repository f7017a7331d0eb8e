// The DST fix-ups as the event chain, the I/O package and the QG processor
// call them, standing in until the fix-up catalogue is built: no fix-up is
// selected, so none is applied.
#include "dst/fixups/fixups.hpp"

#include "framework/dummy.hpp"

void QGFIX(int /*step*/) {}
void QGTOSI(const std::string&, const std::string&, int& ierr) { ierr = 0; }

// Declares the FD fix-up cards; no FD fix-up is applied here.
void QGFDIN() {}
// Declares the dE/dx recalculation cards; dE/dx is not recalculated here.
void QGDXIN() {}
// Declares the fix-up selection cards and loads the catalogue; none is loaded here.
void QGFIXI() {}
// Moves the silicon association and cluster banks under the GNRL bank; neither package makes them here.
void QGSICS() {}
// Books the QG monitoring histograms; none are booked here.
void QGBOOH() {}
// Fills the QG monitoring histograms; nothing is filled here.
void QGANAL() {}
// Silicon hits of a track; without the fix-up subsystem's decoding no hit is known.
void QGSIHI(int, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2) {
  nrphi = nz = irphi1 = irphi2 = iz1 = iz2 = 0;
}

// The /QG command actions say they are dummies.
void QGCTRX() { RDUMRP("QGCTRX", "I"); }
void QGTOSX() { RDUMRP("QGTOSX", "I"); }
void QGDXBX() { RDUMRP("QGDXBX", "I"); }
void QGSMGL() { RDUMRP("QGSMGL", "I"); }
