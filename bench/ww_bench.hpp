// The W-pair benchmarks' set-up.
#pragma once
#include "bench/dst_bench.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace wwbench {

// The job's stores, then once a program the package's cards and (load) the
// cut set loaded; true on that first call, for a benchmark's own set-up.
inline bool first_setup(bool load = true) {
  dstbench::setup_once();
  static bool done = false;
  if (done) return false;
  done = true;
  WWINIT();
  if (load) {
    int ierr = 0;
    WWQCUT("LOAD", ierr);
  }
  return true;
}

}  // namespace wwbench
