// What every detector draws: the program as a user starts it, every
// detector's geometry, hits and reconstruction switched on at level 1 and
// every DST object kind on, on a raw multihadron of every chamber the
// simulation makes (PROCESS ON, the DST blocks built) and on the first event
// of each sample DST; raw electrons into the forward calorimeter and the
// luminometer and pions of a later period through the tile end cap bring
// the forward (FDET), luminometer (SIW) and tile (DTE) blocks. Counters: the canvas objects of each detector's
// structure ("EB_GEOM" ...) and the DST blocks of the event ("n_FDET" ...);
// the time is one picture with everything on.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/paths.hpp"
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

// The raw files: a multihadron, two electrons into the forward calorimeter
// and two into the luminometer, four pions of a later period through the
// tile end cap; each through every chamber the simulation makes.
struct Raw {
  const char* stem;
  const char* args;
  const char* cards;
};
const Raw kRaw[] = {
    {"hadrons_all", "--class hadrons", ""},
    {"muons_all", "--class muons", ""},
    {"forward_all", "--class any", "GUN 'E-'\nGUNE 20. 45.\nGUNTHETA 2. 8.\nGUNPHI 0. 360.\nGUNMULT 2\n"},
    {"lumi_all", "--class any", "GUN 'E-'\nGUNE 40. 45.\nGUNTHETA 1.4 3.2\nGUNPHI 0. 360.\nGUNMULT 2\n"},
    {"tiles_all", "--class any", "SIEXP 1008\nGUN 'PI-'\nGUNE 5. 15.\nGUNTHETA 10. 40.\nGUNPHI 0. 360.\nGUNMULT 4\n"},
};

std::string raw_file(const Raw& r) {
  const fs::path dir = raw_road::detail::scratch();
  const std::string file = (dir / (std::string(r.stem) + ".fz")).string();
  if (fs::exists(file)) return file;
  std::string cmd = "'" + xtavo_paths::program("rawsim") + "' " + r.args + " --ecm 91.2 --events 3 --seed 7 --chambers " +
                    kEveryChamber + " --out '" + file + "'";
  if (*r.cards) {
    const std::string cards = (dir / (std::string(r.stem) + ".cards")).string();
    std::ofstream(cards) << r.cards;
    cmd += " --cards '" + cards + "'";
  }
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return "";
  return file;
}

bool started() {
  static int state = 0;
  if (state != 0) return state > 0;
  state = -1;
  const std::string first = raw_file(kRaw[0]);
  if (first.empty()) return false;
  raw_road::detail::start(first, [](std::string& l) {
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

void run(benchmark::State& state, const std::string& file, bool raw, const char* label) {
  if (!started()) return state.SkipWithError("cannot start the program");
  if (file.empty() || !read(file, raw)) return state.SkipWithError("cannot read the event");
  everything_on();
  for (auto _ : state) {
    QHBAT();
    benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits());
  }
  count(state);
  qhflags::set_defaults();
  state.SetLabel(label);
}

std::string sample(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / name).string();
}

#define RAW(fn, k, label) \
  void fn(benchmark::State& s) { run(s, started() ? raw_file(kRaw[k]) : "", true, label); } \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(3);
RAW(BM_RawMultihadron, 0, "raw multihadron, every chamber")
RAW(BM_RawMuonPair, 1, "raw muon pair, every chamber")
RAW(BM_RawForwardElectrons, 2, "raw electrons at 2-8 degrees, every chamber")
RAW(BM_RawLuminometerElectrons, 3, "raw electrons at 1.4-3.2 degrees, every chamber")
RAW(BM_RawTileEndCapPions, 4, "raw pions at 10-40 degrees, experiment 1008, every chamber")
#define SAMPLE(fn, file) \
  void fn(benchmark::State& s) { run(s, sample(file), false, file); } \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(3);
SAMPLE(BM_Hadrons, "hadrons.fz")
SAMPLE(BM_Electrons, "electrons.fz")
SAMPLE(BM_Muons, "muons.fz")
SAMPLE(BM_Taus, "taus.fz")
SAMPLE(BM_Cosmics, "cosmics.fz")
SAMPLE(BM_Any, "any.fz")

}  // namespace
