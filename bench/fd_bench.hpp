// The forward detectors' benchmark job: started once, quietly, with FD and
// LM initialised and the calibration of one simulated experiment set up.
#pragma once
#include <string>

#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"

namespace fdbench {

inline std::string& sink() {
  static std::string s;
  return s;
}

// setr: FD's run set-up (its monitoring and cards) before the calibration.
inline void job(int experiment, bool setr) {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink());
  RECNTL.I(1) = -2;  // no message printing while measuring
  FDINIT();
  LMINIT();
  if (setr) FDSETR();
  CRO.I(cro::kExperiment) = experiment, CRO.I(cro::kRun) = 1, CRO.I(38) = 45600;
  FDCALR();
  sink().clear();
}

}  // namespace fdbench
