// What the display benchmarks share: the job with the drawing package set up
// as after QHSETR on a colour workstation, and the build's sample files as
// the input.
#pragma once
#include <QtGlobal>
#include <filesystem>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "display_app/app_start.hpp"
#include "bridges/window_state.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"

namespace displaybench {

// The job (DST level, no message lines, printing into sink), the canvas and
// the display's switches and cuts of a colour workstation.
inline void start(std::string* sink) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  xtavo_test::start_job(xtavo_test::Start::Dst, sink);
  RECNTL.I(rec::kLimitS) = -2;  // no message lines
  openroot_build();
  qhbundles::set_colour_display(true);
  QHSTIN();
  QHDATA.I(qhd::kWkType) = 1;
  QHDATA.I(qhd::kWkId) = 1;
  QHDATA.I(qhd::kColour) = 1;
  qhdispatch::set_workstation_type(1);
  for (int w : {qho::kStats, qho::kAxes, qho::kHead, qho::kLogo, qho::kShowScale}) qhflags::odat()[w] = 1;
  qhflags::odat()[qho::kMode] = 300;
  QHCUTS.R(qhc::kThCut2) = fortran::pi<float>;
  QHCUTS.R(qhc::kD0Cut) = QHCUTS.R(qhc::kZ0Cut) = 999999.0f;
  QHODST(1);
}

// The sample of a class the build made, beside the benchmark programs, opened
// as the input under the stream name.
inline bool open_sample(const std::string& kind, const std::string& name, std::string& msg) {
  namespace fs = std::filesystem;
  const std::string file =
      (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / (kind + ".fz")).string();
  return samples::open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", name, msg);
}

}  // namespace displaybench
