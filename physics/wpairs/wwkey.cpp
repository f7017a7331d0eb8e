// The W-pair card key the I/O package's card reader asks about, standing in
// until the W-pair package is built.
#include "physics/wpairs/wpairs.hpp"

#include "fortran/hollerith.hpp"

void WWKEY(int32_t* key, int& irc) {
  irc = fortran::hollerith_unpack(key, 8).substr(0, 5) == "WWDEF" ? 0 : 1;
}
