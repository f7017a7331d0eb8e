// The CS monitoring sets not built yet: they book and fill nothing.
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"

void CSHIS8() {}
