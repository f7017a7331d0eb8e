// The smeared silicon hits of simulated events, standing in until they are
// built: the hits of the SI processor stay.
#include "tracking/siassoc/siassoc.hpp"

void CSSISM() {}
