// The processor's own helpers: growing and dropping its banks, the
// chamber status before the run conditions, and the first-call state of
// routines only its own tests reset.
#pragma once
#include <cstdint>

namespace jc {

// Gives the bank in the link area word `l` at least n data words (cleared).
void at_least_words(int32_t& l, int n);
// Drops bank l with its structure (and its linear followers with chain).
void drop(int l, bool chain = false);
// The chamber status from the event's own records, before the run
// conditions refine it (istat, iword start at 0).
void chamber_status(int& istat, int& iword);
// Tests: the recalibration, noise and global-z routines forget their
// first-call and saved state.
void reset_rec();
void reset_noise();
void reset_glz();

}  // namespace jc
