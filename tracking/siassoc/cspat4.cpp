// Association algorithm 4, standing in until it is built: it records no
// associations.
#include "tracking/siassoc/siassoc.hpp"

void CSPAT4() {}
