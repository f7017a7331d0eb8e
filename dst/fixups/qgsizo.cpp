// The obsolete silicon improvement, version 1.00, standing in until it is
// built: the event stays as read.
#include "dst/fixups/fixups.hpp"

void QGSIZO() {}
