// QHIKU: the display package defines its commands and calls every XXGIKU.
#include "framework/blocks.hpp"
#include "display/display.hpp"
#include "display/qh_options.hpp"
#include "framework/processors.hpp"

void QHIKU() {
  qhopts::define_commands();
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 1;
  proc::call_each("QH SI CV CJ CZ CT CS CX TB PB EB PE EE EM HB HE HP HM MB ME MM FD SW CE QG US", proc::kGiku);
}
