// The Monte Carlo checks and track-hit smearing of CS, standing in until
// they are built.
#include "tracking/siassoc/siassoc.hpp"

void CSCTSM() {}
void CSBPCH() {}
