// The reconstruction steps of the event not built yet: each leaves the
// event as it found it, so that CZBAT runs its order without them.
#include "tracking/central/cz/cz.hpp"

