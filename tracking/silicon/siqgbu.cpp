// The silicon banks rebuilt from the DST, standing in until the silicon
// package is built.
#include "tracking/silicon/silicon.hpp"

void SIQGBU() {}
