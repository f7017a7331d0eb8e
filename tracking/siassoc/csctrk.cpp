// The CS track selection, standing in until it is built: no tracks are
// selected.
#include "tracking/siassoc/siassoc.hpp"

void CSCTRK() {}
