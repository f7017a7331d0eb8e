// The z-constrained refit and the extrapolation bank of a track.
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"

using namespace ct::detail;

// The refit after the final fit: not made yet, as with mode 0.
void CTDOZC(int /*mode*/) {}

// The extrapolation bank: marked filled, no outer point searched yet.
void CTFTTX(int /*itrk*/) {
  const int l = lq(CTLINK.I(ct::kLCTTS), 3);
  if (l <= 0 || nd(l) < 2) return;
  IQ(l + 1) = 1;
  IQ(l + 2) = 0;
}
