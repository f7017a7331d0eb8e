// EE sub-processes not in the program yet: empty routines.
#include "calorimetry/em/ee/ee.hpp"

void EESMCR() {}
void EERNEW() {}
void EEDUMR() {}
