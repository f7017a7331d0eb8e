// The muon search of the strip step, which this build does not carry yet:
// no strip is taken by a candidate.
#include "calorimetry/hadron/hc.hpp"

int HBSCMU(int, HcWorkList&) { return 0; }
int HESCMU(int, HcWorkList&) { return 0; }
