// The extrapolation printout, standing in until the event printouts are
// built: it prints nothing.
#include "tracking/siassoc/siassoc.hpp"

void CSPXTP(int) {}
