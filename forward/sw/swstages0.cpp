// What the luminometer's frame needs and is not built yet.
#include <cmath>
#include <string>

#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"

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
