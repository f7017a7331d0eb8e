// What the run-conditions routines remember between calls.
#pragma once
#include <array>
#include <string>

namespace su::detail {

struct SwbmSet {
  int flag = -1;
  std::array<float, 3> pos{}, epos{};
  std::array<float, 4> excm{}, eexcm{};
};

struct State {
  bool suall_seen = false;
  // SUPASS: the last experiment and version and their pass.
  bool online_known = false, online = false;
  bool pass_known = false;
  int pass_expt = 0, pass_pver = 0, pass = 0;
  // SUBEAM: the last directory choice.
  bool dir_known = false;
  int dir_pass = 0, dir_expt = 0;
  std::string dir;             // 18 characters
  int dir_cur_pass = 0;        // the pass whose code ends the directory
  bool failure_reported = false;
  // SUSWBM: the run last read and its bunch sets.
  int swbm_run = -1, swbm_msg_run = -1;
  bool swbm_failure_seen = false;
  std::array<SwbmSet, 4> swbm{};
  // SUHC96: the experiment and run of the list in memory.
  int hot_run = -1, hot_expt = -1;
  // SUCJDO and SUEBDO convert their tables once.
  bool cjdo_converted = false, ebdo_converted = false;
};

State& state();

}  // namespace su::detail
