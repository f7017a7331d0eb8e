// The program's road on raw files of the simulation: per class and energy,
// with and without the z chambers, the central tracks and the primary
// vertex against the truth (bench/raw_road.hpp says what is counted).
// Counters: efficiency, fakes (and efficiency_merged_both, fakes_merged_both
// with a merged digit counted for both its particles), duplicates,
// wrong_charge, the pull cores pull_qpt .. pull_z0, the residual cores res_*
// (q/pt 1/GeV, d0 and z0 um)
// and cj_res_* of the CJ tracks, cot theta and z0 of the barrel (|cos theta|
// < 0.7: barrel_res_*, barrel_pull_*) and through the end plates
// (endplate_*), d0_bias_um (median), the vertex cores vtx_*_um, with_cv and
// with_cz (found tracks matched to a CV track, to CZ), cv_table_full (events
// with a CV sector whose candidate table filled), ms_per_event and abandoned
// (events ended by a fatal message).
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

namespace {

using samples::Kind;

void road(benchmark::State& st, raw_road::Sample s) {
  raw_road::Figures f;
  for (auto _ : st) f = raw_road::run(s);
  f.counters(st);
}

#define ROAD(NAME, KIND, ECM, EVENTS, SEED)                                                        \
  BENCHMARK_CAPTURE(road, NAME, raw_road::Sample{KIND, ECM, EVENTS, SEED, true})                   \
      ->Iterations(1)->Unit(benchmark::kMillisecond);                                              \
  BENCHMARK_CAPTURE(road, NAME##_noCZ, raw_road::Sample{KIND, ECM, EVENTS, SEED, false})           \
      ->Iterations(1)->Unit(benchmark::kMillisecond)

ROAD(muons_91, Kind::Muons, 91.2, 200, 101);
ROAD(hadrons_91, Kind::Hadrons, 91.2, 150, 102);
ROAD(taus_91, Kind::Taus, 91.2, 200, 103);
ROAD(bhabhas_91, Kind::Electrons, 91.2, 200, 104);
ROAD(cosmics_91, Kind::Cosmics, 91.2, 200, 105);
ROAD(muons_200, Kind::Muons, 200, 200, 201);
ROAD(hadrons_200, Kind::Hadrons, 200, 100, 202);
ROAD(taus_200, Kind::Taus, 200, 200, 203);
ROAD(bhabhas_200, Kind::Electrons, 200, 200, 204);

}  // namespace
