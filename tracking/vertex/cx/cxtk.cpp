// The track kink search.
#include "tracking/vertex/cx/cx.hpp"

void CXTK() {}
