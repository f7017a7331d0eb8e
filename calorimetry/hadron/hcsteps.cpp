// Steps of the HB and HE event routines that this build does not carry yet:
// the tower and strip clusters. They leave the event as they find it.
#include "calorimetry/hadron/hc.hpp"

void HBTCLU() {}
void HETCLU() {}
void HBSCLU() {}
void HESCLU() {}
