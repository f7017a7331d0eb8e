// The identification package's entries the display package calls, standing
// in until that package is built: no cards to declare, nothing to set up.
#include "physics/pid/pid.hpp"

void IDLAIN() {}
void IDSETR() {}
