// The lepton-pair processor set up once for a DST benchmark: the DST job,
// LLINIT and the steering switches given turned on. True on the first call,
// when the caller adds its own settings.
#pragma once
#include <initializer_list>

#include "bench/dst_bench.hpp"
#include "physics/leptons/leptons.hpp"

namespace llbench {

inline bool setup_once(std::initializer_list<int> switches) {
  dstbench::setup_once();
  static bool done = false;
  if (done) return false;
  done = true;
  LLINIT();
  for (int w : switches) LLCONS.I(w) = 1;
  return true;
}

}  // namespace llbench
