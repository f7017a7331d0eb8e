// The CS extrapolation and association drivers, standing in until they are
// built: no extrapolations are made.
#include "tracking/siassoc/siassoc.hpp"

void CSXTRP() {}
void CSPATR() {}
