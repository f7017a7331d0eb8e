// The luminosity words taken from the DST, standing in until the
// luminosity package is built.
#include "neighbours.hpp"

void LMDST() {}
