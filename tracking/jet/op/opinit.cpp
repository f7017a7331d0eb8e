// OP initialisation: the package's version banner into its /CRVER/ group.
// The cards are declared by the jet chamber's method initialisation.
#include "framework/blocks.hpp"
#include "tracking/jet/op/op.hpp"

void OPINIT() {
  enter_banner("OP", "OP310   3.10/01   020403");  // version 310, level 1
}
