// The silicon primary vertex and the vertex constraint of the tracks,
// standing in until they are built: no vertex is fitted, no track is
// constrained.
#include "tracking/siassoc/siassoc.hpp"

void CSPRIM() {}
void CSVCON(int, int) {}
