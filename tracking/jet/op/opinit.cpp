// OP initialisation: the package's version banner into its /CRVER/ group.
// The cards are declared by the jet chamber's method initialisation.
#include "framework/blocks.hpp"
#include "tracking/jet/op/op.hpp"

void OPINIT() {
  const int first = 4 * (crver_group("OP") - 1) + 1;
  enter_version("OP310   3.10/01   020403", first);  // version 310, level 1
  CRVER.I(first + 2) = 130314;
  CRVER.I(first + 3) = 20626;
}
