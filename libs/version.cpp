// Version entries of the QW and PX libraries.
#include <string>

#include "framework/blocks.hpp"
#include "libs/px.hpp"
#include "libs/qw.hpp"

void QWINIT() { enter_banner("QW", "QW      2.25/01   020403"); }
void PXINIT() { enter_banner("PX", "PX      1.16/01   020403"); }
