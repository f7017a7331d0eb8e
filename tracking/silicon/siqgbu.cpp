// The DST silicon cluster bank: packing the clusters and rebuilding the
// silicon banks from it, standing in until that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIQGBF() {}
void SIQGBU() {}
