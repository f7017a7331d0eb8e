// The job a target starts once, quietly: a fatal stop of the library is a
// finding (a trap, not a silent exit), also during the start-up; the test
// kit's start-up at the given level with the printing into sink; no message
// lines; fatal store messages go on.
#pragma once
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "gfx/out.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_fuzz {

inline void quiet_job(xtavo_test::Start level, std::string& sink) {
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(level, &sink);
  RECNTL.I(1) = -2;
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

}  // namespace xtavo_fuzz
