// Stand-in for the trigger-test block until the trigger tests land: the LL
// copy of the run's trigger definition state, kept from event to event.
// 1-4 trigger signals used, 5-8 trigger signals alone, 9-10 pre-trigger
// signals used, 11-12 alone, 13-17 and 22-28 the coincidences of the
// definition, 18 a definition for this event, 19 changed at this event,
// 20 loaded once, 21 pre-trigger information for this event.
#pragma once
#include "fortran/common.hpp"

inline fortran::Common<28> LLTDF;
