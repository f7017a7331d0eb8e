// Stand-ins of the FD parts not built yet: the drift chambers (FT) give no
// data and have no calibration; the FK constants of a run are the built-in
// ones.
#include <string>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"

void FLCADF(int) {}
void FTCADF(int) {}
void FKCADF(int) {}
// The FK working constants: the built-in set of the experiment.
void FKSETC(bool, bool, bool) { fk::default_constants(); }
// The database structures of FK are not read yet: what was
// retrieved is dropped, nothing is placed.
void FKCMV1(int& length, std::string& names) { length = 1, names = std::string(40, ' '); }
void FKCMV2() {}
// No title-bank converters yet.
void FDTTL() {}

void FTINIT() {}
void FTBAT(int) {}
void FTFIN() {}
void FTMONI() {}
