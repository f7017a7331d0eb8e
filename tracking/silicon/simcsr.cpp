// The Monte Carlo smearing and efficiency of the hits, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIMCSR() {}
void SIMCEF() {}
