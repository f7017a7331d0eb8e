// The silicon improvement (QGSIZL), the refit with the x-y and z vertex
// constraints (QGCTRE), the primary-vertex z constraint of fix-up ZCON (with
// and without taking it away again) and the V0 z refit of the sample K0s,
// per sample hadron event, against reading the event's blocks; the event is
// booked again, untimed, before each call.
#include <benchmark/benchmark.h>

#include <array>
#include <type_traits>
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

const samples::Event& book(int k) {
  const samples::Event& ev = events()[k % events().size()];
  dstbench::new_event();
  samples::book_event(ev);
  CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = samples::kExperiment;
  CRO.I(cro::kSimVersion) = 150;
  QGFUNS();
  return ev;
}

template <typename F>
void per_event(benchmark::State& state, F&& f) {
  dstbench::setup_once();
  int k = 0;
  int64_t tracks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const samples::Event& ev = book(k++);
    qgsizl::forget();
    int n = 0;
    QGNBLK("CTRK", n);
    tracks += n;
    state.ResumeTiming();
    if constexpr (std::is_invocable_v<F, const samples::Event&>)
      f(ev);
    else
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

void BM_Zcon(benchmark::State& state) {
  per_event(state, [] {
    int ierr = 0;
    QGZCON(0, nullptr, ierr);
    benchmark::DoNotOptimize(ierr);
  });
}
BENCHMARK(BM_Zcon);

void BM_ZconThenUnconstrain(benchmark::State& state) {
  per_event(state, [] {
    int ierr = 0, flag = 0;
    QGZCON(0, nullptr, ierr);
    QGZUNC(flag);
    benchmark::DoNotOptimize(flag);
  });
}
BENCHMARK(BM_ZconThenUnconstrain);

void BM_V0ZRefit(benchmark::State& state) {
  per_event(state, [](const samples::Event& ev) {
    const float pv[3] = {float(ev.vertex_fit[0]), float(ev.vertex_fit[1]), float(ev.vertex_fit[2])};
    for (const samples::Vertex& v : ev.vertices) {
      int32_t iw1[22], iw2[22];
      float rw1[79], rw2[79], x[3], sigz, p1[3], p2[3];
      int ierr = 0;
      QGV0ZF(v.tracks[0], v.tracks[1], pv, iw1, iw2, rw1, rw2, x, sigz, p1, p2, ierr);
      benchmark::DoNotOptimize(x[2]);
    }
  });
}
BENCHMARK(BM_V0ZRefit);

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
