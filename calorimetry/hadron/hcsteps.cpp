// Steps of the HB and HE event routines that this build does not carry yet:
// the strip clusters and the muon search. They leave the event as they find it.
#include "calorimetry/hadron/hc.hpp"

void HBSCLU() {}
void HESCLU() {}
