// The fix-ups of the catalogue not built yet: each leaves the event as read.
#include <cstdio>

#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

// The monitoring histograms of the types not built yet: none are booked and
// nothing is filled.
void QGBOFD() {}
void QGANFD() {}
