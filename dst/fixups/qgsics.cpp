// The silicon information on the DST, standing in until it is built:
// neither silicon package makes its banks here, and no silicon hit of a
// track is known.
#include "dst/fixups/fixups.hpp"

void QGSICS() {}
void QGSIHI(int, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2) {
  nrphi = nz = irphi1 = irphi2 = iz1 = iz2 = 0;
}
