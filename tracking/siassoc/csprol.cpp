// The rollout of the hit association over the silicon ladders, standing in
// until it is built: it prints nothing.
#include "tracking/siassoc/siassoc.hpp"

void CSPROL(int, float, float) {}
