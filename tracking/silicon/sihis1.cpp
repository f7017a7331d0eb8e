// The test-beam histograms, standing in until that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIHIS1() {}
