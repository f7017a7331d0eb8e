// The REFIT_CTRK command, standing in until the DST track refit is built:
// it says it is a dummy.
#include "dst/fixups/fixups.hpp"

#include "framework/dummy.hpp"

void QGCTRX() { RDUMRP("QGCTRX", Severity::info); }
