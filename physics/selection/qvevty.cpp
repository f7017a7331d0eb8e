// The event classification, standing in until the selection package is
// built: the event-type words keep the values the event came with.
#include "physics/selection/selection.hpp"

void QVEVTY() {}
