// EE sub-processes not in the program yet: an empty routine.
#include "calorimetry/em/ee/ee.hpp"

void EEDUMR() {}
