// A SET option that redraws the picture of a multihadron event: the momentum
// cut (DST objects drawn again with the cut, view re-applied), a saved
// settings macro written and replayed, the dE/dx and the lego plot, the 2-D
// mode's three slots, per call.
#include <benchmark/benchmark.h>

#include "bench/display_bench.hpp"

#include <QtGlobal>
#include <filesystem>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dedx.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_lego.hpp"
#include "display/qh_options.hpp"
#include "display/qh_store.hpp"
#include "display_app/app_start.hpp"
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"

namespace {

namespace fs = std::filesystem;

std::string gSink;

// The first multihadron event read and drawn once.
bool setup_once() {
  static int done = 0;
  if (done) return done > 0;
  done = -1;
  displaybench::start(&gSink);
  qhflags::odat()[qho::kAutoGo] = 1;
  std::string msg;
  if (!displaybench::open_sample("hadrons", "bench_options", msg))
    return false;
  RCNTRL.I(rc::kEventStatus) = 0;
  QHGEVT();
  gSink.clear();
  done = 1;
  return true;
}

void BM_MomentumCutRedrawMultihadron(benchmark::State& state) {
  if (!setup_once()) return state.SkipWithError("cannot read the sample");
  float cut = 0.5f;
  for (auto _ : state) {
    set_command("MOMENTUMCUT", 2);
    argf[0] = cut, argc[0] = "ALL ";
    QHOSET();
    cut = cut > 0 ? 0.0f : 0.5f;
    gSink.clear();
  }
  state.counters["canvas_objects"] = double(gCanvas3D->items().size());
}

void BM_SaveAndReplaySettings(benchmark::State& state) {
  if (!setup_once()) return state.SkipWithError("cannot read the sample");
  const std::string file = (fs::temp_directory_path() / "bench_ms.kumac").string();
  qhflags::odat()[qho::kAutoGo] = 0;
  for (auto _ : state) {
    set_command("SAVE_ATTRIBUTES", 1);
    argc[0] = file;
    QHSAVE();
    benchmark::DoNotOptimize(qhopts::replay(file));
    gSink.clear();
  }
  qhflags::odat()[qho::kAutoGo] = 1;
  fs::remove(file);
}

// The dE/dx plot of every track with a measured dE/dx.
void BM_DedxPlotMultihadron(benchmark::State& state) {
  if (!setup_once()) return state.SkipWithError("cannot read the sample");
  for (auto _ : state) {
    set_command("DEDX", 3);
    argi[0] = -1, argf[0] = 5.0f, argf[1] = 55.0f;
    QHDEDX();
    gSink.clear();
  }
  state.counters["tracks"] = double(qhdedx::last().ellipses.size());
}

// The colour lego plot of all objects.
void BM_LegoPlotMultihadron(benchmark::State& state) {
  if (!setup_once()) return state.SkipWithError("cannot read the sample");
  for (auto _ : state) {
    set_command("LEGO", 4);
    argf[0] = 45.0f, argf[1] = 45.0f, argc[0] = "ALL", argc[1] = " ";
    QHLEGO();
    gSink.clear();
  }
  state.counters["fills"] = double(qhlego::last().fills.size());
}

// The 2-D mode: frames, labels and the copies of the event in slots 2 and 3.
void BM_TwoDimSlotsMultihadron(benchmark::State& state) {
  if (!setup_once()) return state.SkipWithError("cannot read the sample");
  for (auto _ : state) {
    set_command("TWODIM", 3);
    argc[0] = "XY", argc[1] = "XZ", argc[2] = "YZ";
    QH2DIM();
    gSink.clear();
  }
  state.counters["copies"] = double(qhtwod::copies(2) + qhtwod::copies(3));
  qhflags::odat()[qho::kMode] = 300;
}

BENCHMARK(BM_MomentumCutRedrawMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndReplaySettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DedxPlotMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegoPlotMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDimSlotsMultihadron)->Unit(benchmark::kMillisecond);

}  // namespace
