// The CS event printouts, standing in until they are built.
#include "tracking/siassoc/siassoc.hpp"

void CSPRNT() {}
