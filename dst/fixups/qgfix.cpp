// The fix-up catalogue as the event chain, the I/O package and the QG
// processor call it, standing in until the catalogue is built: no fix-up is
// selected, so none is applied.
#include "dst/fixups/fixups.hpp"

void QGFIX(int /*step*/) {}
// Declares the fix-up selection cards and loads the catalogue; none is loaded here.
void QGFIXI() {}
// Declares the FD fix-up cards; no FD fix-up is applied here.
void QGFDIN() {}
