// The event printout and bank dump, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIPRNT() {}
void SIDUMP() {}
void SIDUMC(int) {}
