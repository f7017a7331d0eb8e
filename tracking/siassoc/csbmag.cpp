// The CS field and material, standing in until they are built.
#include "tracking/siassoc/siassoc.hpp"

void CSBMAG() {}
void CSMATE() {}
