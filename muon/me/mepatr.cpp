// The pulse-height ntuple row of the ME pattern recognition.
#include "muon/me/detail/meutil.hpp"

// The pulse-height ntuple row comes with the raw-data monitor.
void MENTUP() {}
