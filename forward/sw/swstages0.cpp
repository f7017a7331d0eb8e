// The luminometer's kept state forgotten at once: the calibration, the
// monitor clocks, the histograms, the display file, the selection and the
// trigger sums.
#include <cmath>
#include <string>

#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "fortran/job_state.hpp"

namespace sw {
void reset_state() {
  reset_calibration();
  reset_monitor_clocks();
  reset_histograms();
  reset_display_file();
  reset_selection();
  set_trigger_sums(nullptr);
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace sw
