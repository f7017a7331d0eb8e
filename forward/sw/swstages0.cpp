// What the luminometer's frame needs and is not built yet.
#include <cmath>
#include <string>

#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"

// The two plots wait for the luminometer's pictures.
void SWDISP(int, int) { REPORT("SWDISP", 1, Severity::info, "The SW deposition display is not available yet"); }
void SWLEGO(int, int) { REPORT("SWLEGO", 1, Severity::info, "The SW lego plot is not available yet"); }

namespace sw {
void reset_state() {
  reset_calibration();
  reset_monitor_clocks();
  reset_histograms();
  reset_display_file();
  reset_selection();
  set_trigger_sums(nullptr);
}
}  // namespace sw
