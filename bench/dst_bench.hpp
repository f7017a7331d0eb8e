// What the DST benchmarks share: a job set up once, without message lines,
// and a fresh event with its QG header in the program's version.
#pragma once
#include <benchmark/benchmark.h>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/zebra.hpp"

namespace dstbench {

inline void setup_once() {
  qg::prepare_job_once();
  xtavo_test::si_version();
  SIZINI();
  RECNTL.I(rec::kLimitS) = -2;  // no message lines
}

inline void new_event() {
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  MZBOOK(ixevent(), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", 10, 10, 64, 2, 0);
  RBKREV();
  IQ(RCLINK.I(lk::kQG) - 5) = qg::kProgramVersion;
  QGMDAT(qg::kProgramVersion);
}

// Blocks 1..n of a type read back through the addressing table.
inline void read_blocks(const char* type, int n) {
  int32_t iw[100];
  float rw[100];
  int ni, nr;
  for (int k = 1; k <= n; ++k) QGFBLK(type, k, 100, iw, ni, 100, rw, nr);
  benchmark::DoNotOptimize(rw[0]);
}

}  // namespace dstbench
