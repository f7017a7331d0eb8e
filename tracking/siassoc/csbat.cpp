// The CS event step, standing in until the association processor is built:
// without it no extrapolations are made.
#include "tracking/siassoc/siassoc.hpp"

void CSBAT() {}
