// The DST fix-ups as the event chain calls them, standing in until the
// fix-up catalogue is built: no fix-up is selected, so none is applied.
#include "neighbours.hpp"

void QGFIX(int /*step*/) {}
