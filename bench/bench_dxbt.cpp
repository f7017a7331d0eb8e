// The dE/dx update (DXBT) per DST hadron event, FAST and FULL weights,
// against reading the event's track blocks.
#include <benchmark/benchmark.h>

#include "bench/dst_bench.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "framework/blocks.hpp"
#include "tools/samples/samples.hpp"

namespace {

// A simulated 1995 hadron event (generator 137) with the tracks copied as
// the catalogue copies them; the number of tracks returned.
int hadron_event() {
  dstbench::setup_once();
  dstbench::new_event();
  samples::Generator gen(samples::Config{});
  samples::book_event(gen.next(samples::Kind::Hadrons));
  CRO.I(cro::header(hword::kExpt)) = CRO.I(cro::kExperiment) = 1007;
  CRO.I(cro::header(hword::kRun)) = CRO.I(cro::kRun) = 100;
  CRO.I(cro::kSimVersion) = 137;
  QGFUNS();
  QGFIX(10);
  int n = 0;
  QGNBLK("CTRK", n);
  return n;
}

void BM_Dxbt(benchmark::State& state) {
  const int n = hadron_event();
  DXPAR.I(dxp::kVersion) = 205;
  DXPAR.I(dxp::kMode) = -3;
  DXPAR.I(dxp::kWeight) = static_cast<int>(-state.range(0));
  int status = 0, event = 0;
  for (auto _ : state) {
    // A new event each time: the data type is selected again.
    CRO.I(cro::header(hword::kEvt)) = CRO.I(cro::kEvent) = ++event;
    QGDXUP(status);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["tracks"] = n;
}
BENCHMARK(BM_Dxbt)->Arg(1)->Arg(2)->ArgName("weights");

void BM_ReadTracks(benchmark::State& state) {
  const int n = hadron_event();
  for (auto _ : state) {
    QGFUNS();
    dstbench::read_blocks("GNRL", 1);
    dstbench::read_blocks("CTRK", n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTracks);

}  // namespace
