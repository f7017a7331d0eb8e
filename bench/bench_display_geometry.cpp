// The event picture as a physicist turns it: the picture of the event in
// memory drawn again as Next draws it, a view change, every detector's
// geometry switched on from the default picture (drawn and painted afresh),
// and Next with every geometry already on (the kept geometry under the
// event), each painted, on a multihadron DST event and on a raw multihadron
// event reconstructed by the program (PROCESS ON with its DST blocks built);
// and Next stepping through the DST's events. The goal: Next with every
// geometry on within two Next (counter per_next: one iteration's time over
// Next's).
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "bench/raw_road.hpp"
#include "bridges/window_state.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "display_app/app_start.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace fs = std::filesystem;

enum class Input { Dst, Raw };

// The program as a user starts it, its display on, the DST blocks built on
// the road; the raw file simulated once.
bool started() {
  static int state = 0;
  if (state != 0) return state > 0;
  state = -1;
  const std::string raw =
      raw_road::detail::simulate({samples::Kind::Hadrons, 91.2, 2, 5, true});
  raw_road::detail::start(raw, [](std::string& l) {
    if (l.rfind("DRAW", 0) == 0) l = "DRAW      1";
    if (l.rfind("STOP", 0) == 0) l = "QGBLK     'ALL'\nSTOP";
  });
  openroot_build();
  state = gCanvas3D ? 1 : -1;
  return state > 0;
}

// The event of an input read and drawn: the first multihadron of the
// build's sample, or the first raw event reconstructed.
bool read(Input in) {
  static Input current = Input::Dst;
  static bool have = false;
  if (have && current == in) return true;
  const std::string file =
      in == Input::Dst
          ? (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / "hadrons.fz").string()
          : (raw_road::detail::scratch() / "hadrons_91_5_cz.fz").string();
  zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + (in == Input::Dst ? "" : " DATA")); });
  const int before = CRO.I(cro::kEventsRead);
  zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
  have = CRO.I(cro::kEventsRead) > before && RCLINK.I(lk::kREV) > 0;
  current = in;
  return have;
}

// Every detector's geometry at flag 1 (on), or the flags it had before.
void all_geometry(bool on) {
  static int saved[qhflags::kDetectors + 1] = {};
  static bool kept = false;
  auto& f = qhflags::flag();
  if (!kept) {
    for (int d = 1; d <= qhflags::kDetectors; ++d) saved[d] = f[d];
    kept = true;
  }
  for (int d = 1; d <= qhflags::kDetectors; ++d) {
    const int top = f[81 + d];
    if (top < 1 || top > 100) continue;  // no geometry, or the user's routine
    f[d] = on ? 1 : saved[d];
  }
}

void paint() { benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits()); }

int objects() { return gCanvas3D ? int(gCanvas3D->items().size()) : 0; }

// Next's drawing of the event in memory, with the default geometry.
double next_ms() {
  all_geometry(false);
  const auto t0 = std::chrono::steady_clock::now();
  constexpr int kTimes = 5;
  for (int k = 0; k < kTimes; ++k) QHBAT(), paint();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kTimes;
}

enum class Work { Next, ViewChange, AllGeometry, NextAllGeometry };

void run(benchmark::State& state, Input in, Work work) {
  if (!started()) return state.SkipWithError("cannot start the program");
  if (!read(in)) return state.SkipWithError("cannot read the event");
  const double next = next_ms();
  all_geometry(work == Work::NextAllGeometry);
  QHBAT();
  paint();
  const unsigned paints = gCanvas3D->layerPaints();
  double lon = 270, ms = 0, drawing = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (work == Work::ViewChange) {
      lon = lon == 270 ? 180 : 270;
      gView3D->rotateTo(lon, lon == 270 ? 0 : 90);
      gCanvas3D->modified();
    } else if (work == Work::AllGeometry) {
      // Switched on from the default picture: the geometry drawn afresh.
      all_geometry(true);
      QHBAT();
    } else {
      QHBAT();
    }
    const auto t1 = std::chrono::steady_clock::now();
    paint();
    const auto t2 = std::chrono::steady_clock::now();
    ms += std::chrono::duration<double, std::milli>(t2 - t0).count();
    drawing += std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (work == Work::AllGeometry) {
      state.PauseTiming();
      all_geometry(false);
      QHBAT();
      state.ResumeTiming();
    }
  }
  if (work == Work::AllGeometry) all_geometry(true), QHBAT();
  // The geometry painted afresh in the loop (none while only Next is pressed).
  if (work == Work::NextAllGeometry) state.counters["layer_paints"] = gCanvas3D->layerPaints() - paints;
  state.counters["canvas_objects"] = objects();
  state.counters["next_ms"] = next;
  if (state.iterations() > 0) {
    // The picture made (the display list) and painted, apart.
    state.counters["draw_ms"] = drawing / double(state.iterations());
    state.counters["paint_ms"] = (ms - drawing) / double(state.iterations());
    if (next > 0) state.counters["per_next"] = ms / double(state.iterations()) / next;
  }
  all_geometry(false);
  state.SetLabel(std::string(in == Input::Dst ? "DST" : "reconstructed raw") + " multihadron event 1");
}

// Next as the user steps through a DST: events read one after the other
// and each picture painted, with the default geometry and with every
// geometry on (the first event after the switch drawn untimed, then the
// kept geometry under each next event); per_next is the one over the other.
bool trig() {
  const int before = CRO.I(cro::kEventsRead);
  zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
  return CRO.I(cro::kEventsRead) > before && RCLINK.I(lk::kREV) > 0;
}

void BM_NextEventsDst(benchmark::State& state) {
  if (!started()) return state.SkipWithError("cannot start the program");
  const std::string file =
      (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / "hadrons.fz").string();
  constexpr int kEvents = 5;
  double ms[2] = {0, 0};
  int layer_paints = 0;
  for (auto _ : state) {
    for (int on = 0; on < 2; ++on) {
      state.PauseTiming();
      all_geometry(on == 1);
      zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file); });
      const bool first = trig();
      paint();
      const unsigned paints = gCanvas3D->layerPaints();
      state.ResumeTiming();
      if (!first) return state.SkipWithError("cannot read the sample");
      for (int k = 0; k < kEvents; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!trig()) return state.SkipWithError("the sample ran out");
        paint();
        ms[on] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      }
      if (on == 1) layer_paints += int(gCanvas3D->layerPaints() - paints);
    }
  }
  all_geometry(false);
  const double n = double(state.iterations()) * kEvents;
  if (n > 0) {
    state.counters["next_ms"] = ms[0] / n;
    state.counters["all_geometry_ms"] = ms[1] / n;
    state.counters["per_next"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
    state.counters["layer_paints"] = layer_paints;  // while stepping with every geometry on
  }
  state.SetLabel("DST multihadron events 2-6");
}
BENCHMARK(BM_NextEventsDst)->Unit(benchmark::kMillisecond);

void BM_NextDst(benchmark::State& s) { run(s, Input::Dst, Work::Next); }
void BM_ViewChangeDst(benchmark::State& s) { run(s, Input::Dst, Work::ViewChange); }
void BM_AllGeometryDst(benchmark::State& s) { run(s, Input::Dst, Work::AllGeometry); }
void BM_NextAllGeometryDst(benchmark::State& s) { run(s, Input::Dst, Work::NextAllGeometry); }
void BM_NextReconstructedRaw(benchmark::State& s) { run(s, Input::Raw, Work::Next); }
void BM_ViewChangeReconstructedRaw(benchmark::State& s) { run(s, Input::Raw, Work::ViewChange); }
void BM_AllGeometryReconstructedRaw(benchmark::State& s) { run(s, Input::Raw, Work::AllGeometry); }
void BM_NextAllGeometryReconstructedRaw(benchmark::State& s) { run(s, Input::Raw, Work::NextAllGeometry); }
BENCHMARK(BM_NextDst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewChangeDst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllGeometryDst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextAllGeometryDst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReconstructedRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewChangeReconstructedRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllGeometryReconstructedRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextAllGeometryReconstructedRaw)->Unit(benchmark::kMillisecond);

}  // namespace
