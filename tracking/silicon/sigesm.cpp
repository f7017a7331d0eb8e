// The geometry, alignment and bad-channel summaries, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIGESM() {}
void SIALSM() {}
void SICCSM() {}
