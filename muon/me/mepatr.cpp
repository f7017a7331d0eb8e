// ME pattern recognition entry and the pulse-height ntuple row.
#include "muon/me/detail/meutil.hpp"

// Segments in the four projections and tracks from segment pairs come with
// the segment finder; until then a pass finds nothing and asks for no second.
void MEPATR(int& iret) { iret = 0; }

// The pulse-height ntuple row comes with the raw-data monitor.
void MENTUP() {}
