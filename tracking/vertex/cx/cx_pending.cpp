// Routines of neighbouring packages that the vertex processor calls,
// standing in until those packages provide them.
#include "tracking/vertex/cx/cx.hpp"

// The DST fix-ups' dE/dx recomputation for a new dip angle: with current
// dE/dx parameters the value is copied.
void QGCHCR(float dedx, float, float, float& dedx_new) { dedx_new = dedx; }
