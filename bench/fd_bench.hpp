// The forward detectors' benchmark job: started once, quietly, with FD and
// LM initialised and the calibration of one simulated experiment set up.
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace fdbench {

inline std::string& sink() {
  static std::string s;
  return s;
}

// setr: FD's run set-up (its monitoring and cards) before the calibration.
inline void job(int experiment, bool setr) {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink());
  RECNTL.I(rec::kLimitS) = -2;  // no message printing while measuring
  FDINIT();
  LMINIT();
  if (setr) FDSETR();
  CRO.I(cro::kExperiment) = experiment, CRO.I(cro::kRun) = 1, CRO.I(cro::header(hword::kEbea)) = 45600;
  FDCALR();
  sink().clear();
}


// FDBAT timed per event; read(i) books event i outside the timing.
template <class Read>
void time_fdbat(benchmark::State& state, Read read) {
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    read(i++);
    state.ResumeTiming();
    FDBAT();
  }
  sink().clear();
}

// The dense-data block FDD that FDBAT packs for each of n events read by read(i).
template <class Read>
std::vector<std::vector<int32_t>> dense_blocks(std::size_t n, Read read) {
  std::vector<std::vector<int32_t>> v;
  RCNTRL.I(rc::kDdPack) = 1;
  for (std::size_t i = 0; i < n; ++i) {
    read(i);
    FDBAT();
    const int l = zebra::bank::down(zebra::bank::down(RCLINK.I(lk::kDA), 14), 4);
    v.emplace_back(&IQ(l + 1), &IQ(l + 1) + zebra::bank::nd(l));
  }
  RCNTRL.I(rc::kDdPack) = 0;
  return v;
}

// FDBAT timed on the dense data alone: each event a fresh FDD bank of blocks.
inline void time_fdbat_dense(benchmark::State& state, const std::vector<std::vector<int32_t>>& blocks) {
  time_fdbat(state, [&](std::size_t i) {
    xtavo_test::new_event();
    CRO.I(cro::kEvent) = CRO.I(cro::header(hword::kEvt)) = static_cast<int>(i % blocks.size()) + 1;
    xtavo_test::book_words("FDD ", RCLINK.I(lk::kFO), 2, blocks[i % blocks.size()]);
  });
}

}  // namespace fdbench
