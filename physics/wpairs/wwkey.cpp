// The W-pair card key the I/O package's card reader asks about, standing in
// until the W-pair package is built.
#include "physics/wpairs/wpairs.hpp"

#include "fortran/hollerith.hpp"

void WWKEY(int32_t* key, int& irc) {
  irc = fortran::hollerith_unpack(key, 8).substr(0, 5) == "WWDEF" ? 0 : 1;
}

// The W-pair object selection, standing in until the package is built: no
// object is selected.
void WWSLCT() {}
void WWGETT(int& n, float*, int32_t*, int32_t*) { n = 0; }
