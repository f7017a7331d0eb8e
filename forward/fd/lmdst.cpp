// The luminosity words taken from the DST and from the event header,
// standing in until the luminosity package is built.
#include "forward/fd/fd.hpp"

#include "framework/framework.hpp"

void LMDST() {
  set_rcrep("Dummy called");
  REPORT("LMDST", 1, Severity::warning);
}

void LMHEAD() {}
