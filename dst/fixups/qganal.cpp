// The QG monitoring histograms, standing in until they are built: none are
// booked and nothing is filled.
#include "dst/fixups/fixups.hpp"

void QGBOOH() {}
void QGANAL() {}
