// The current event of the run-conditions tests: experiment, run, event and
// the header words the routines read, in /CRO/ and in REV.
#pragma once
#include <cstdint>

#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace su_test {

struct Event {
  int expt = 5, run = 5500, event = 100;
  int date = 0, time = 0, pver = 0, daqs = 0;
  uint32_t dets = 0, trgs = 0;
};

// Status bits of subdetector k holding the pair (idstat, itstat).
inline uint32_t det_bits(int k, int idstat) { return static_cast<uint32_t>(idstat & 3) << (2 * k); }

inline void set_header(int k, int32_t v) {
  CRO.I(cro::header(k)) = v;
  if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + k) = v;
}

// A new event with these words.
inline void make_event(const Event& e) {
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = e.expt;
  CRO.I(cro::kRun) = e.run;
  CRO.I(cro::kEvent) = e.event;
  set_header(2, e.expt);
  set_header(3, e.run);
  set_header(4, e.event);
  set_header(6, static_cast<int32_t>(e.dets));
  set_header(7, static_cast<int32_t>(e.trgs));
  set_header(15, e.date);
  set_header(16, e.time);
  set_header(17, e.pver);
  set_header(32, e.daqs);
}

}  // namespace su_test
