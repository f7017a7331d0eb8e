// EE sub-processes not in the program yet: empty routines; the coarse
// clustering so far only builds the block-energy list it starts from.
#include "calorimetry/em/ee/ee.hpp"

void EETEMP() {}
void EETCOR(int) {}
void EECLUS() { EEEENG(); }
void EEDEAD() {}
void EESPLC() {}
void EESMCR() {}
void EERNEW() {}
void EEDUMC() {}
void EEDUMG() {}
void EEDUMP() {}
void EEDUMR() {}
void EEPRNT(int) {}
void EEPARL() {}
void EETABP() {}
