// Internals shared by the calibration-update routines.
#pragma once

namespace cv::detail {

// The update structure CVDS at DAS link 1, refreshed into /CVLINK/ (0 when
// absent).
int cvds();

// State of the update sub-processes kept over the job.
struct CalState {
  bool glo_update = false;  // the global t0 update books its group
  int glo_sector[73] = {};  // sectors 0-72 of the global t0 update (0: all in one)
  int glo_wire[13] = {};    // wires 0-12 (0: all wires of a sector in one)
};
inline CalState gCal;

}  // namespace cv::detail
