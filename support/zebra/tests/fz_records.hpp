#pragma once
// Event records of many lengths (shorter and longer than a block, several to
// a block, one of ten blocks) for the FZ writer's tests of failed writes.
#include "zebra/fzphys.hpp"

namespace fztest {

inline constexpr int kRecordLengths[] = {5, 300, 1200, 3, 20, 50, 2700, 1, 40, 600, 895, 7, 2, 9000, 30};

// Record K of N words, each word naming its record and place.
inline void write_event_record(zebra::fz::BlockWriter& w, int k, int n) {
  int a1 = 0, a2 = 0;
  w.begin(n, zebra::fz::kLrEvent, a1, a2);
  for (int i = 0; i < n; ++i) w.put(k * 100000 + i);
  w.end();
}

}  // namespace fztest
