// The bridges' tests: a job with the DST package set up, printing its
// blocks through the block printer as in the program, an empty DST event,
// and the event canvas; DST blocks written by word name.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bridges/block_printer.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"
#include "dst/qg.hpp"
#include "fortran/units.hpp"
#include "framework/services.hpp"
#include "testing/dst_blocks.hpp"
#include "testing/job.hpp"

namespace bridgetest {

using xtavo_test::Words;

// Block n of the type with the named words set, all others 0.
inline void put(const char* type, int n, Words ints, Words reals) {
  ASSERT_TRUE(xtavo_test::put_words(type, n, ints, reals)) << type << " " << n << ": a word the version lacks";
}

// The job (once per process), an empty DST event, the event canvas, no
// structure names.
inline void fresh() {
  xtavo_test::start_job(xtavo_test::Start::Dst);
  services.QGPBKX = QGPBKX;
  xtavo_test::new_dst_event(420);
  open_canvas3d();
  structure_names().clear();
}

// What the framework printed while fn ran: its print unit is standard
// output or standard error.
inline std::string printed_by(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  fortran::uflush_all();
  std::string s = testing::internal::GetCapturedStderr();
  return s + testing::internal::GetCapturedStdout();
}

}  // namespace bridgetest
