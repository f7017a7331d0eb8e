// EE sub-processes not in the program yet: empty routines. EEPOSC leaves
// words 6-28 of a cluster unmeasured.
#include "calorimetry/em/ee/ee.hpp"

void EEPOSC() {}
void EESMCR() {}
void EERNEW() {}
void EEDUMC() {}
void EEDUMG() {}
void EEDUMP() {}
void EEDUMR() {}
void EEPRNT(int) {}
void EEPARL() {}
void EETABP() {}
