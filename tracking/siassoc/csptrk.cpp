// The printout of the CS track fits, standing in until the event printouts
// are built: it prints nothing.
#include "tracking/siassoc/siassoc.hpp"

void CSPTRK(int, int) {}
