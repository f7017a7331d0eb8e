// The forward detectors on simulated small-angle Bhabha events of
// experiment 1007: reading (booking) the event's FD raw tree alone, FDBAT
// on it (FK clusters, merging, the luminosity selection), FDBAT with the
// dense data repacked, and LMBAT after it; with the FB tube chambers and
// the FE gamma catcher, from the raw data and from the dense data alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/fd_bench.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/fb.hpp"
#include "tools/rawsim/fe.hpp"
#include "tools/rawsim/fk.hpp"
#include "zebra/zebra.hpp"

namespace {


void job() { fdbench::job(1007, true); }


rawsim::fk::Simulator& sim() {
  static rawsim::fk::Simulator s({});
  return s;
}
std::vector<std::vector<rawsim::fk::Particle>>& events() {
  static std::vector<std::vector<rawsim::fk::Particle>> ev = [] {
    std::vector<std::vector<rawsim::fk::Particle>> v;
    for (int k = 0; k < 64; ++k) v.push_back(sim().bhabha(45.6));
    return v;
  }();
  return ev;
}

void read_event(size_t i) {
  xtavo_test::new_event();
  CRO.I(cro::kEvent) = CRO.I(cro::header(4)) = static_cast<int>(i) + 1;
  sim().shower(events()[i % events().size()]);
  sim().book_raw(static_cast<int>(i) + 1);
}

rawsim::fb::Simulator& fb_sim() {
  static rawsim::fb::Simulator s({});
  return s;
}
rawsim::fe::Simulator& fe_sim() {
  static rawsim::fe::Simulator s({});
  return s;
}
// The event with its FB and FE raw banks.
void read_event_fb(size_t i) {
  read_event(i);
  fb_sim().cross(events()[i % events().size()]);
  fb_sim().book_raw();
  fe_sim().catch_photons(events()[i % events().size()]);
  fe_sim().book_raw();
}
// The dense data of each event, packed once.
const std::vector<std::vector<int32_t>>& dense() {
  static const auto d = fdbench::dense_blocks(events().size(), read_event_fb);
  return d;
}

void BM_FdReadEvent(benchmark::State& state) {
  job();
  size_t i = 0;
  for (auto _ : state) read_event(i++);
}
BENCHMARK(BM_FdReadEvent);

void run(benchmark::State& state, bool pack, bool lm) {
  job();
  RCNTRL.I(rc::kDdPack) = pack ? 1 : 0;
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    read_event(i++);
    state.ResumeTiming();
    FDBAT();
    if (lm) LMBAT();
  }
  RCNTRL.I(rc::kDdPack) = 0;
  fdbench::sink().clear();
}

void BM_FdReadEventWithFb(benchmark::State& state) {
  job();
  size_t i = 0;
  for (auto _ : state) read_event_fb(i++);
}
BENCHMARK(BM_FdReadEventWithFb);

void BM_FdBatBhabhaWithFb(benchmark::State& state) {
  job();
  fdbench::time_fdbat(state, read_event_fb);
}
BENCHMARK(BM_FdBatBhabhaWithFb);

void BM_FdBatBhabhaFromDense(benchmark::State& state) {
  job();
  fdbench::time_fdbat_dense(state, dense());
}
BENCHMARK(BM_FdBatBhabhaFromDense);

void BM_FdBatBhabha(benchmark::State& state) { run(state, false, false); }
BENCHMARK(BM_FdBatBhabha);
void BM_FdBatBhabhaRepacked(benchmark::State& state) { run(state, true, false); }
BENCHMARK(BM_FdBatBhabhaRepacked);
void BM_FdLmBatBhabha(benchmark::State& state) { run(state, false, true); }
BENCHMARK(BM_FdLmBatBhabha);

}  // namespace
