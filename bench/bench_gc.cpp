// The energy flow: GCE per matching method on a hadron event against
// booking the event alone (range 0: booking only; 1, 2, 3: methods 0, 1, 2),
// and GCE alone per method.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/dst_bench.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

std::vector<samples::Event> hadrons(int n) {
  samples::Config c;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(samples::Kind::Hadrons));
  return v;
}

void gc_ready() {
  static bool ready = false;
  if (ready) return;
  GCINIT();
  GCCOM.I(gccom::kIdel) = 0;  // the identification has its own benchmark
  GCCOM.I(gccom::kIdmu) = 0;
  GCSETR();
  ready = true;
}

void BM_GceHadronEvent(benchmark::State& state) {
  dstbench::setup_once();
  gc_ready();
  const auto ev = hadrons(20);
  static const char* kOptions[4] = {"", "NO", "DO", "MO"};
  const int m = int(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    const samples::Event& e = ev[i++ % ev.size()];
    seltest::book_sample(e);
    static int serial = 0;
    CRO.I(cro::kEvent) = ++serial;  // a new event for the package every time
    QGFUNS();
    if (m > 0) {
      float p[4];
      GCE(p, kOptions[m]);
      benchmark::DoNotOptimize(p[3]);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(m == 0 ? "booked" : std::string("booked, GCE ") + kOptions[m]);
}
BENCHMARK(BM_GceHadronEvent)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// GCE alone (the booking outside the timing), per method 0, 1, 2.
void BM_GceOnly(benchmark::State& state) {
  dstbench::setup_once();
  gc_ready();
  const auto ev = hadrons(20);
  static const char* kOptions[3] = {"NO", "DO", "MO"};
  const int m = int(state.range(0));
  size_t i = 0;
  static int serial = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    seltest::book_sample(ev[i++ % ev.size()]);
    CRO.I(cro::kEvent) = ++serial;
    QGFUNS();
    state.ResumeTiming();
    float p[4];
    GCE(p, kOptions[m]);
    benchmark::DoNotOptimize(p[3]);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string("GCE ") + kOptions[m]);
}
BENCHMARK(BM_GceOnly)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
