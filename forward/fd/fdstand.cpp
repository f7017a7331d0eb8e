// Stand-ins of the FD parts not built yet: the tube chambers (FB), the drift
// chambers (FT) and the gamma catcher (FE) give no data; the calibration
// of a run is the geometry and the built-in FK constants.
#include <string>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"

// The run set-up of the calibration: so far the geometry of the run and
// the built-in FK constants.
void FDCALR() {
  FDGSET(CRO.I(cro::kExperiment));
  fk::default_constants();
}

// The FB tolerances of the FK matching (the FBFKTOL card): 1/theta scale,
// transverse distance (mm), match cut.
void FBINIT() { FBCOEF.R(22) = 1.0f, FBCOEF.R(23) = 10.0f, FBCOEF.R(24) = 5.0f; }
void FBSETR() {}
void FBBAT(int) {}
void FBMONI() {}
void FTINIT() {}
void FTBAT(int) {}
void FTFIN() {}
void FTMONI() {}
void FESETR() {}
void FEBAT(int) {}
void FEMONI() {}
