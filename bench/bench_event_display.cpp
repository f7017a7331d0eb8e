// Next on the event display: reading an event and drawing it (header, DST
// objects and clusters into the 3-D canvas), against reading it alone, for
// a multihadron event and for the largest event of the samples; the goal is
// one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include "bench/display_bench.hpp"

#include <QImage>
#include <filesystem>
#include <string>
#include <utility>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "display_app/app_start.hpp"
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"

namespace {


std::string gSink;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  displaybench::start(&gSink);
}

// The input opened on the sample and its first skip events read: the next
// read gets event skip + 1.
bool position(const std::string& kind, int skip) {
  std::string msg;
  if (!displaybench::open_sample(kind, "bench_" + kind, msg))
    return false;
  for (int k = 0; k < skip; ++k) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) return false;
  }
  RCNTRL.I(rc::kEventStatus) = 0;
  gSink.clear();
  return true;
}

// Objects drawn for an event: tracks and clusters.
int size_of_event() {
  QGFUNS();
  int n = 0;
  for (const char* t : {"CTRK", "ECAL", "HCAL", "MUON", "VRTX"}) {
    int k = 0;
    QGNBLK(t, k);
    n += k;
  }
  return n;
}

// The largest event of all samples: its class and position.
std::pair<std::string, int> largest() {
  static const std::pair<std::string, int> where = [] {
    std::pair<std::string, int> best{"hadrons", 0};
    int most = -1;
    for (const char* kind : {"hadrons", "electrons", "muons", "taus", "cosmics", "any"}) {
      if (!position(kind, 0)) continue;
      for (int k = 0;; ++k) {
        int ierr = 0;
        RCNTRL.I(rc::kEventStatus) = 0;
        QVTRIG(ierr);
        if (RCNTRL.I(rc::kEventStatus) != 0) break;
        if (RCNTRL.I(rc::kDdUnpack) <= 0) RBKREV();
        const int n = size_of_event();
        if (n > most) most = n, best = {kind, k};
      }
    }
    return best;
  }();
  return where;
}

enum class Work { Read, Next, NextPainted };

void run(benchmark::State& state, const std::string& kind, int skip, Work work) {
  setup_once();
  int objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!position(kind, skip)) {
      state.SkipWithError("cannot position the sample");
      return;
    }
    state.ResumeTiming();
    if (work == Work::Read) {
      int ierr = 0;
      QVTRIG(ierr);
      if (RCNTRL.I(rc::kDdUnpack) <= 0) RBKREV();
    } else {
      QHGEVT();
      if (work == Work::NextPainted) benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits());
    }
    state.PauseTiming();
    objects = int(gCanvas3D->items().size());
    state.ResumeTiming();
  }
  if (work != Work::Read) state.counters["canvas_objects"] = objects;
  state.counters["dst_blocks"] = size_of_event();
  state.SetLabel(kind + " event " + std::to_string(skip + 1));
}

void BM_ReadMultihadron(benchmark::State& s) { run(s, "hadrons", 0, Work::Read); }
void BM_NextMultihadron(benchmark::State& s) { run(s, "hadrons", 0, Work::Next); }
void BM_NextPaintedMultihadron(benchmark::State& s) { run(s, "hadrons", 0, Work::NextPainted); }
void BM_ReadLargest(benchmark::State& s) { setup_once(); run(s, largest().first, largest().second, Work::Read); }
void BM_NextLargest(benchmark::State& s) { setup_once(); run(s, largest().first, largest().second, Work::Next); }
void BM_NextPaintedLargest(benchmark::State& s) {
  setup_once();
  run(s, largest().first, largest().second, Work::NextPainted);
}
BENCHMARK(BM_ReadMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPaintedMultihadron)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPaintedLargest)->Unit(benchmark::kMillisecond);

}  // namespace
