// The silicon hits updated from the refitted tracks, standing in until it is
// built: the hits stay as they are.
#include "tracking/siassoc/siassoc.hpp"

void CSSIUP() {}
