// The reading selection's words of /RCNTRL/ as after initialisation: no
// range, window, request, mask or bit, the cuts at their defaults, the
// selection off.
#pragma once
#include "framework/blocks.hpp"

namespace selection_test {

inline void reset_words() {
  for (int k : {rc::kEventStatus, rc::kRequestRun, rc::kRequestEvent, rc::kSearchRun, rc::kSearchEvent, 318, 319,
                rc::kGetSelection, 589})
    RCNTRL.I(k) = 0;
  for (int k = 189; k <= 195; ++k) RCNTRL.I(k) = 0;
  for (int k = 579; k <= 602; ++k) RCNTRL.I(k) = 0;
  RCNTRL.I(rc::kTrigFirst) = 0, RCNTRL.I(rc::kTrigLast) = 10000000, RCNTRL.I(rc::kTrigStep) = 1;
  RCNTRL.I(rc::kCutTracksMin) = 0, RCNTRL.I(rc::kCutTracksMax) = 9999;
  RCNTRL.R(rc::kCutEcalMin) = 0.0f, RCNTRL.R(rc::kCutEcalMax) = 9999.0f;
  RCNTRL.R(rc::kCutHcalMin) = 0.0f, RCNTRL.R(rc::kCutHcalMax) = 9999.0f;
  RCNTRL.I(rc::kCutMuonMin) = 0, RCNTRL.I(rc::kCutMuonMax) = 9999;
  QVUNIT.I(qvunit::kDadMode) = 0;
}

}  // namespace selection_test
