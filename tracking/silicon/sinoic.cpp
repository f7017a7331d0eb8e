// Coherent noise, pedestal runs and updates, pedestal and bad-channel files, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SINOIC() {}
void SIPEDS() {}
void SIPUPD() {}
void SIPIN() {}
void SIBADC() {}
void SIPOUT() {}
