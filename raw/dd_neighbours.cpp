// Dense raw-data packing as the event chain calls it, standing in until the
// dense-data package is built: there are no raw banks to pack.
#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "raw/raw.hpp"

void DDRBAT(int level) {
  if (level >= 4 && level <= 9) return;
  set_rcrep("Unrecognized processing level" + fortran::field(fortran::I(4, level)));
  REPORT("DDRBAT", 1, "W");
}

// The dense data of an event read: nothing to unpack.
void DDUBAT() {}

// Reading and unpacking the dense data of an event: there is no dense data
// to read, so no raw bank is recreated.
void DDGET() {}
void DDUNPK(const int*, int) {}
