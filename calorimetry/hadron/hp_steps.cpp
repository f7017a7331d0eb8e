// The pole-tip clustering chain and job end, in the order the event routine
// runs them: not in the program yet, each step leaves the event as it is.
#include "calorimetry/hadron/hp.hpp"

void HPFIN() {}
