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

// The event ranges: the sequence-number window of the TRIGGER words; all
// requested events read ends the reading.
void RSELRE(int& isel) {
  int n = CRO.I(cro::kEventsRead);
  int first = RCNTRL.I(rc::kTrigFirst) > 0 ? RCNTRL.I(rc::kTrigFirst) : 1;
  int step = RCNTRL.I(rc::kTrigStep) > 0 ? RCNTRL.I(rc::kTrigStep) : 1;
  isel = 0;
  if (n > RCNTRL.I(rc::kTrigLast)) {
    RCNTRL.I(rc::kEventStatus) = 2;
    return;
  }
  if (n >= first && (n - first) % step == 0) isel = 1;
}

// The selection of the event whose header is in /CRO/: until the header
// masks and the *GET list are built, the event ranges alone decide; events
// of direct-access and NanoDST lists are chosen by their lists.
void RSELDA(int& isel) {
  if (QVUNIT.I(24) != 0) {
    isel = 1;
    return;
  }
  RSELRE(isel);
}
