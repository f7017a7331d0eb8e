// Run conditions per event: the status correction of SUALL and the two
// lists of unusable events for real-data events of many runs; the beam spot
// of SUBEAM while the event stays in its record's validity window, against
// a read of the record forced for every call.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "calib/su/su.hpp"
#include "calib/su/sudb.hpp"
#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "zebra/rz.hpp"

namespace fs = std::filesystem;

namespace {

std::string g_sink;

void job() {
  xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
  RECNTL.I(rec::kLimitS) = -2;  // no message printing while measuring
  SUINIT();
  g_sink.clear();
}

struct Ev {
  int expt, run, event;
};

// Real-data events spread over the runs of the rule tables.
std::vector<Ev> events() {
  std::vector<Ev> v;
  for (int k = 0; k < 1024; ++k) {
    int expt = 1 + k % 13;
    v.push_back({expt, 1000 + 11 * k % 14000, 1 + 137 * k % 200000});
  }
  return v;
}

void set(const Ev& e) {
  CRO.I(cro::kExperiment) = e.expt;
  CRO.I(cro::kRun) = e.run;
  CRO.I(cro::kEvent) = e.event;
  CRO.I(cro::header(hword::kExpt)) = e.expt;
  CRO.I(cro::header(hword::kRun)) = e.run;
  CRO.I(cro::header(hword::kEvt)) = e.event;
  CRO.I(cro::header(hword::kDets)) = -1;
  CRO.I(cro::header(hword::kTrgs)) = -1;
  CRO.I(cro::header(hword::kDate)) = 920718;
  CRO.I(cro::header(hword::kTime)) = 120000;
  CRO.I(cro::header(hword::kDaqs)) = 0x8000;
}

template <void (*Routine)()>
void per_event(benchmark::State& state) {
  job();
  const std::vector<Ev> evs = events();
  std::size_t k = 0;
  for (auto _ : state) {
    set(evs[k++ % evs.size()]);
    Routine();
    benchmark::DoNotOptimize(CRO.I(cro::header(hword::kDets)));
  }
  state.SetItemsProcessed(state.iterations());
}

void suall() { SUALL(); }
void suskip() {
  int iok = 0;
  SUSKIP(iok);
  benchmark::DoNotOptimize(iok);
}
void suphys() {
  int iok = 0;
  SUPHYS(iok);
  benchmark::DoNotOptimize(iok);
}
BENCHMARK(per_event<suall>)->Name("SUALL per real-data event");
BENCHMARK(per_event<suskip>)->Name("SUSKIP per real-data event");
BENCHMARK(per_event<suphys>)->Name("SUPHYS per real-data event");

// A database with the beam spot of experiment 5, pass 7, open for reading.
void beam_database() {
  static bool made = false;
  if (made) return;
  made = true;
  fs::path file = fs::temp_directory_path() / ("xtavo-bench-su-" + std::to_string(::getpid()) + ".rz");
  su::db::create(21, file.string());
  su::db::put_beam_spot("947", {5, 1}, 1, {0.1f, 0.2f, 0.3f}, {0.01f, 0.01f, 0.1f}, {0.02f, 0.001f, 1.0f});
  su::db::close(21);
  su::db::open(21, file.string());
  fs::remove(file);
}

void beam(benchmark::State& state, bool fresh) {
  job();
  beam_database();
  su::reset();
  set({5, 5000, 1});
  CRO.I(cro::header(hword::kPver)) = 2180;
  float v[3], w[3], e[3];
  int iflag = 0;
  for (auto _ : state) {
    if (fresh) QOFLAG.I(qoflag::kOptionA1) = 1;  // every call reads the record
    ++CRO.I(cro::kEvent);
    SUBEAM(v, w, e, iflag);
    benchmark::DoNotOptimize(v[0]);
  }
  if (iflag != 1) state.SkipWithError("no beam spot read");
  QOFLAG.I(qoflag::kOptionA1) = 0;
  state.SetItemsProcessed(state.iterations());
}
void BM_beam_window(benchmark::State& state) { beam(state, false); }
void BM_beam_fresh(benchmark::State& state) { beam(state, true); }
BENCHMARK(BM_beam_window)->Name("SUBEAM inside the validity window");
BENCHMARK(BM_beam_fresh)->Name("SUBEAM with a fresh read");

}  // namespace
