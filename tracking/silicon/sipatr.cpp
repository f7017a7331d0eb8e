// The clustering of the ladder sides, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIPATR() {}
