// Event-selection entries the framework calls, standing in until the
// selection package is built.
#include "blocks.hpp"
#include "neighbours.hpp"
#include "selection.hpp"

void QVCHIN() {}

void RSLSET() {
  if (RCNTRL.I(6) > 0) CRO.I(cro::kDebug) = RCNTRL.I(9);
}

// The event classification: until it is built the event-type words keep
// the values the event came with.
void QVEVTY() {}
