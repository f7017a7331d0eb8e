// What every detector draws: the program as a user starts it, every
// detector's geometry, hits and reconstruction switched on at level 1 and
// every DST object kind on, on a raw multihadron of every chamber the
// simulation makes (PROCESS ON, the DST blocks built) and on the first event
// of each sample DST. Counters: the canvas objects of each detector's
// structure ("EB_GEOM" ...) and the DST blocks of the event ("n_FDET" ...);
// the time is one picture with everything on.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/raw_road.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "display/display.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "display_app/app_start.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kEveryChamber = "CV,JC,CZ,SI,CS,PB,EB,EE,TE,HC,HP,MB,ME,FK,FT,FB,FE,SW";

std::string& raw_file() {
  static std::string f;
  return f;
}

bool started() {
  static int state = 0;
  if (state != 0) return state > 0;
  state = -1;
  raw_file() = (raw_road::detail::scratch() / "hadrons_all.fz").string();
  const std::string cmd = std::string("'") + RAWSIM_BIN + "' --class hadrons --ecm 91.2 --events 3 --seed 7 --chambers " +
                          kEveryChamber + " --out '" + raw_file() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  raw_road::detail::start(raw_file(), [](std::string& l) {
    if (l.rfind("DRAW", 0) == 0) l = "DRAW      1";
    if (l.rfind("STOP", 0) == 0) l = "QGBLK     'ALL'\nSTOP";
  });
  openroot_build();
  state = gCanvas3D ? 1 : -1;
  return state > 0;
}

bool read(const std::string& file, bool raw) {
  zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + (raw ? " DATA" : "")); });
  const int before = CRO.I(cro::kEventsRead);
  zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
  return CRO.I(cro::kEventsRead) > before && RCLINK.I(lk::kREV) > 0;
}

// Every detector and kind at level 1 where it has one, every DST kind on.
void everything_on() {
  auto& f = qhflags::flag();
  for (int base : {0, 27, 54})
    for (int d = 1; d <= qhflags::kDetectors; ++d) {
      const int top = f[81 + base + d];
      if (top >= 1 && top <= 100) f[base + d] = 1;
    }
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13}) qhflags::od()[w] = 1;
}

void count(benchmark::State& state) {
  for (const std::string& c : qhflags::codes())
    for (const char* kind : {"GEOM", "HITS", "RECO"}) {
      const int n = QHSTGI(c + kind);
      if (n < 0) continue;
      const int items = int(phigs_structure_items(n).size());
      std::string name = c.substr(0, 2) + "_" + kind;
      state.counters[name] = items;
    }
  for (const char* b : {"CTRK", "ECAL", "HCAL", "MUON", "PRES", "FDET", "SIW", "TOF", "DTE", "VRTX"}) {
    int n = 0;
    QGNBLK(b, n);
    state.counters[std::string("n_") + b] = n;
    const int s = QHSTGI(std::string("QG  ") + (std::string(b) + "    ").substr(0, 4));
    if (s >= 0) state.counters[std::string("QG_") + b] = int(phigs_structure_items(s).size());
  }
}

void run(benchmark::State& state, const std::string& file, bool raw) {
  if (!started()) return state.SkipWithError("cannot start the program");
  if (!read(raw ? raw_file() : file, raw)) return state.SkipWithError("cannot read the event");
  everything_on();
  for (auto _ : state) {
    QHBAT();
    benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits());
  }
  count(state);
  qhflags::set_defaults();
  state.SetLabel(raw ? "raw multihadron of every chamber" : fs::path(file).filename().string());
}

std::string sample(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / name).string();
}

void BM_EveryChamberRaw(benchmark::State& s) { run(s, "", true); }
BENCHMARK(BM_EveryChamberRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
#define SAMPLE(fn, file) \
  void fn(benchmark::State& s) { run(s, sample(file), false); } \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(3);
SAMPLE(BM_Hadrons, "hadrons.fz")
SAMPLE(BM_Electrons, "electrons.fz")
SAMPLE(BM_Muons, "muons.fz")
SAMPLE(BM_Taus, "taus.fz")
SAMPLE(BM_Cosmics, "cosmics.fz")
SAMPLE(BM_Any, "any.fz")

}  // namespace
