// The silicon improvement (QGSIZL) and the refit with the x-y and z vertex
// constraints (QGCTRE) per sample hadron event, against reading the event's
// blocks; the event is booked again, untimed, before each call.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/dst_bench.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "tools/samples/samples.hpp"

namespace {

// Twenty events, booked again in turn.
const std::vector<samples::Event>& events() {
  static const std::vector<samples::Event> ev = [] {
    samples::Generator g(samples::Config{});
    std::vector<samples::Event> v;
    for (int k = 0; k < 20; ++k) v.push_back(g.next(samples::Kind::Hadrons));
    return v;
  }();
  return ev;
}

void book(int k) {
  dstbench::new_event();
  samples::book_event(events()[k % events().size()]);
  CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = samples::kExperiment;
  CRO.I(cro::kSimVersion) = 150;
  QGFUNS();
}

template <typename F>
void per_event(benchmark::State& state, F&& f) {
  dstbench::setup_once();
  int k = 0;
  int64_t tracks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    book(k++);
    qgsizl::forget();
    int n = 0;
    QGNBLK("CTRK", n);
    tracks += n;
    state.ResumeTiming();
    f();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["tracks"] = benchmark::Counter(double(tracks) / double(state.iterations()));
}

void BM_Sizl(benchmark::State& state) { per_event(state, [] { QGSIZL(); }); }
BENCHMARK(BM_Sizl);

void BM_RefitVertexXyZ(benchmark::State& state) {
  per_event(state, [] {
    int ierr = 0;
    QGCTRE(0, 1, 1, ierr);
    benchmark::DoNotOptimize(ierr);
  });
}
BENCHMARK(BM_RefitVertexXyZ);

void BM_ReadEvent(benchmark::State& state) {
  per_event(state, [] {
    std::array<int32_t, 100> iw;
    std::array<float, 100> rw;
    QGFUNS();
    int ni, nr, n = 0;
    QGNBLK("CTRK", n);
    QGFBLK("GNRL", 1, 100, iw.data(), ni, 100, rw.data(), nr);
    for (int k = 1; k <= n; ++k) QGFBLK("CTRK", k, 100, iw.data(), ni, 100, rw.data(), nr);
    benchmark::DoNotOptimize(rw[0]);
  });
}
BENCHMARK(BM_ReadEvent);

}  // namespace
