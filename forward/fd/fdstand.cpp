// Stand-ins of the FD parts not built yet: the tube chambers (FB) and the
// gamma catcher (FE) give no data and have no calibration.
#include <string>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"

void FECADF(int) {}
void FLCADF(int) {}
void FBCADF(int) {}
void FESETC() {}
void FBSETC(bool, bool, bool) {}
// The database structures of FE and FB are not read yet: what was
// retrieved is dropped, nothing is placed.
void FECMOV() {}
void FBCMOV() {}
// No FE and FB title-bank converters yet: nothing is placed.
void FET2QO(const std::string&) {}
void FBT2QO(const std::string&) {}

// The FB tolerances of the FK matching (the FBFKTOL card): 1/theta scale,
// transverse distance (mm), match cut.
void FBINIT() { FBCOEF.R(22) = 1.0f, FBCOEF.R(23) = 10.0f, FBCOEF.R(24) = 5.0f; }
void FBSETR() {}
void FBBAT(int) {}
void FBMONI() {}
void FESETR() {}
void FEBAT(int) {}
void FEMONI() {}
