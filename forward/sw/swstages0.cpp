// The luminometer's reconstruction stages not built yet, as the frame needs
// them: shower finding that books an empty cluster bank, two of the three
// track finders and the tower azimuth.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

// The shower-finding methods' common part: an empty cluster bank and the
// energy factor of the peak-finding method.
void empty_clusters() {
  SWGCBK();
  SWGCEN();
  SWDATA.R(swd::kFactor) = SWCARD.R(swc::kClpar5 + 4);
}
}  // namespace

// The segment-joining and segment-following track finders find nothing yet.
void SWTRK2() {}
void SWTRK3() {}

void SWCLU1() { empty_clusters(); }
void SWCLU2() { empty_clusters(); }
void SWCLU3() { empty_clusters(); }
void SWCLU4() { empty_clusters(); }
void SWCLU5() { empty_clusters(); }
void SWCLA1() {}

void SWT2PH(int iend, int itower, float& phi) {
  const float pi = fortran::pi<float>;
  const int t = sw_wrap(itower);
  phi = iend == 1 ? pi / 2 + t * pi / 16 : pi / 2 - t * pi / 16;
  phi = PROXIM(phi, pi);
}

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
