// Stand-ins of the FD parts not built yet: the tube chambers (FB) and the
// drift chambers (FT) give no data and have no calibration; the FK
// constants of a run are the built-in ones.
#include <string>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"

void FLCADF(int) {}
void FTCADF(int) {}
void FBCADF(int) {}
void FKCADF(int) {}
void FBSETC(bool, bool, bool) {}
// The FK working constants: the built-in set of the experiment.
void FKSETC(bool, bool, bool) { fk::default_constants(); }
// The database structures of FB and FK are not read yet: what was
// retrieved is dropped, nothing is placed.
void FBCMOV() {}
void FKCMV1(int& length, std::string& names) { length = 1, names = std::string(40, ' '); }
void FKCMV2() {}
// No title-bank converters yet.
void FDTTL() {}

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
