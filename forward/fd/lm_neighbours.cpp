// The luminosity words taken from the DST, standing in until the
// luminosity package is built.
#include "framework.hpp"
#include "neighbours.hpp"

void LMDST() {
  set_rcrep("Dummy called");
  REPORT("LMDST", 1, "W");
}
