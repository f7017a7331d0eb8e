// The luminometer's reconstruction stages not built yet, as the frame needs
// them: jet-finding showers that book an empty cluster bank and the
// segment-joining track finder.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

// An empty cluster bank and the energy factor of the peak-finding method.
void empty_clusters() {
  SWGCBK();
  SWGCEN();
  SWDATA.R(swd::kFactor) = SWCARD.R(swc::kClpar5 + 4);
}
}  // namespace

// The segment-joining track finder finds nothing yet.
void SWTRK2() {}

void SWCLU4() { empty_clusters(); }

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
