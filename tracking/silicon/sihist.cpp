// The SI histograms, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIHIST() {}
