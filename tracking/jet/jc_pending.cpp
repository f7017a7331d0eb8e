// The steps of the jet-chamber chain that are not built yet: each succeeds
// doing nothing, so that the steering runs through.
#include "tracking/jet/jet.hpp"

void JCBSET() { JCHSET(); }
void OPFCRO(int& iok) { iok = 1; }
void OPPIN4(int& iok) { iok = 1; }
void OPFCSR(int& iok) { iok = 1; }
void JCANAM() {}
void JCBFIN() {}
