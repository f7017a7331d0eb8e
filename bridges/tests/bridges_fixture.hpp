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
#include "testing/job.hpp"

namespace bridgetest {

using Words = std::initializer_list<std::pair<const char*, double>>;

// Block n of the type with the named words set, all others 0.
inline void put(const char* type, int n, Words ints, Words reals) {
  const int t = qg::type_index(type);
  const int32_t* ip = qg::int_positions(t);
  const int32_t* rp = qg::real_positions(t);
  std::vector<int32_t> iw(ip ? ip[0] : 0, 0);
  std::vector<float> rw(rp ? rp[0] : 0, 0.0f);
  for (const auto& [w, v] : ints) {
    const int p = qg::int_pos(t, w);
    ASSERT_TRUE(p >= 1 && p <= int(iw.size())) << type << " " << w;
    iw[p - 1] = int32_t(v);
  }
  for (const auto& [w, v] : reals) {
    const int p = qg::real_pos(t, w);
    ASSERT_TRUE(p >= 1 && p <= int(rw.size())) << type << " " << w;
    rw[p - 1] = float(v);
  }
  int nio = 0, nro = 0;
  QGSBLK(type, n, int(iw.size()), iw.data(), nio, int(rw.size()), rw.data(), nro);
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
