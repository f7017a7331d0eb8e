// The silicon improvement (QGSIZL), the refit with the x-y and z vertex
// constraints (QGCTRE) and the silicon swap (QGTOSI, with and without the
// vertices found again) per sample hadron event, against reading the
// event's blocks; the event is booked again, untimed, before each call.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/dst_bench.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "zebra/zebra.hpp"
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
void per_event(benchmark::State& state, F&& f, void (*prepare)() = nullptr) {
  dstbench::setup_once();
  int k = 0;
  int64_t tracks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    book(k++);
    qgsizl::forget();
    if (prepare) prepare();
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

// The event given an association bank with every track refitted: the
// block words a little changed, hits in both barrels, a vertex.
void associate() {
  int n = 0;
  QGNBLK("CTRK", n);
  int32_t lg = QGSFUN.I(qg::kGNRL);
  MZPUSH(ixstor(), lg, 1, 0, "I");
  const int ni = 4, nr = 20, nd = 3 + (ni + nr) * n + 9;
  int32_t l = 0;
  MZBOOK(ixevent(), l, lg, -1, "QGCS", 0, 0, nd, 2, 0);
  IQ(l + 1) = n, IQ(l + 2) = ni, IQ(l + 3) = nr;
  const auto& c = QGCRPA;
  const int32_t words[20] = {c.JCPX,  c.JCPY,  c.JCPZ,  c.JCQ,    c.JCKAPP, c.JCPHI0, c.JCD0,
                             c.JCTLAM, c.JCZ0, c.JCCHIR, c.JCCHI3, c.JCEM11, c.JCEM21, c.JCEM22,
                             c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM44, c.JCEM54, c.JCEM55};
  for (int k = 1; k <= n; ++k) {
    const int b = l + 3 + ni * (k - 1);
    IQ(b + 1) = k, IQ(b + 2) = 312103, IQ(b + 3) = 414205, IQ(b + 4) = 3;
    for (int j = 0; j < nr; ++j) {
      int iv, oki, okr;
      float r = 0;
      QGFWRD("CTRK", k, 0, iv, oki, words[j], r, okr);
      Q(l + 3 + ni * n + nr * (k - 1) + 1 + j) = j >= 11 ? 0.25f * r : r;
    }
  }
  const float v[9] = {0.01f, -0.02f, 0.3f, 1e-6f, 0, 2e-6f, 0, 0, 1e-4f};
  for (int j = 0; j < 9; ++j) Q(l + nd - 8 + j) = v[j];
  QGFUNS();
}

void BM_SwapSi(benchmark::State& state, const char* vertices) {
  per_event(state, [vertices] {
    int ierr = 0;
    QGTOSI("SI", vertices, ierr);
  }, associate);
}
BENCHMARK_CAPTURE(BM_SwapSi, tracks, "  ");
BENCHMARK_CAPTURE(BM_SwapSi, with_vertices, "CX");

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
