// The job of the drawing targets: the quiet job at the DST level, the
// graphics output dropped, and a colour workstation of type 1 open.
#pragma once
#include <string>

#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "fuzz/job.hpp"

namespace xtavo_fuzz {

inline void display_job(std::string& sink) {
  quiet_job(xtavo_test::Start::Dst, sink);
  drop_graphics_output();
  qhbundles::set_colour_display(true);
  QHDATA.I(qhd::kWkType) = 1;
  QHDATA.I(qhd::kWkId) = 1;
  QHDATA.I(qhd::kColour) = 1;
  qhdispatch::set_workstation_type(1);
}

}  // namespace xtavo_fuzz
