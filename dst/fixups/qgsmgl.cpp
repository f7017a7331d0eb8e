// The smearing of the CTRK helices of a simulated event, standing in until
// the track smearing is built: it says it is a dummy.
#include "dst/fixups/fixups.hpp"

#include "framework/dummy.hpp"

void QGSMGL() { RDUMRP("QGSMGL", Severity::info); }
