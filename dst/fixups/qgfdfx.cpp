// The FDET energy fix-up, standing in until the forward-detector fix-ups
// are built: the FDET energies stay as read.
#include "dst/fixups/fixups.hpp"

void QGFDFX() {}
