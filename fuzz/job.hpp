// The job a target starts once, quietly: a fatal stop of the library is a
// finding (a trap, not a silent exit), also during the start-up; the test
// kit's start-up at the given level with the printing into sink; no message
// lines; fatal store messages go on.
#pragma once
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "gfx/out.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_fuzz {

inline void quiet_job(xtavo_test::Start level, std::string& sink) {
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(level, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  ZSTATE.I(zstate::NQPHAS) = -2;
}

// The quiet job started at the first call only, then init (the target's own
// set-up) run once after it.
template <class Init>
void once(xtavo_test::Start level, std::string& sink, Init&& init) {
  static bool ready = false;
  if (ready) return;
  ready = true;
  quiet_job(level, sink);
  init();
}

// The graphics layer's output and error lines dropped.
inline void drop_graphics_output() {
  gfx::setOutSink([](const std::string&) {});
  gfx::setErrSink([](const std::string&) {});
}

// The real words first ... last of bank l (at most to its end) are finite;
// with nan_only, only a NaN counts against them.
inline bool finite_reals(int l, int first = 1, int last = INT_MAX, bool nan_only = false) {
  const int end = std::min(last, zebra::bank::nd(l));
  for (int k = first; k <= end; ++k)
    if (nan_only ? std::isnan(Q(l + k)) : !std::isfinite(Q(l + k))) return false;
  return true;
}
// The same as a finding: a bank word that is not a number traps.
inline void require_finite(int l, int first = 1, int last = INT_MAX) {
  if (!finite_reals(l, first, last)) __builtin_trap();
}
inline void require_numbers(int l, int first = 1, int last = INT_MAX) {
  if (!finite_reals(l, first, last, true)) __builtin_trap();
}

}  // namespace xtavo_fuzz
