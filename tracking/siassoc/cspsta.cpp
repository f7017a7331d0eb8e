// The CS run statistics, standing in until they are built.
#include "tracking/siassoc/siassoc.hpp"

void CSPSTA() {}
