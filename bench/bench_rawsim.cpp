// Raw-level simulation: events simulated (swum, vertex-chamber hits) and
// written per second, beside the sample maker writing DSTs of the same
// classes in the same run; and the whole detector: CPU milliseconds per
// event with every chamber, multihadrons at 91.2 GeV and W pairs at 189 GeV.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "mathlib/mathlib.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace {

const int kKinds[] = {static_cast<int>(samples::Kind::Muons), static_cast<int>(samples::Kind::Hadrons)};

std::string scratch(const char *name) {
  std::string dir = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::create_directories(dir);
  return dir;
}

// Swimming and the vertex chamber alone, no store and no file.
void BM_SimulateCv(benchmark::State &state) {
  samples::Kind k = static_cast<samples::Kind>(state.range(0));
  samples::Generator g(samples::Config{});
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  rawsim::SwimConfig sc;
  long hits = 0;
  for (auto _ : state) {
    samples::Event ev = g.next(k);
    auto tracks = rawsim::swim(ev, sc);
    rawsim::Counters n;
    cv.simulate(tracks, n);
    hits += static_cast<long>(cv.hits().size());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/event"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetLabel(samples::kind_name(k));
}
BENCHMARK(BM_SimulateCv)->Arg(kKinds[0])->Arg(kKinds[1]);

// Events simulated and written per second through the OUTPUT stream.
void BM_WriteRaw(benchmark::State &state) {
  samples::Kind k = static_cast<samples::Kind>(state.range(0));
  std::string dir = scratch("xtavo-bench-rawsim");
  rawsim::RunConfig c;
  c.kind = k;
  c.events = 50;
  for (auto _ : state) {
    rawsim::RunResult r = rawsim::write_raw(dir + "/raw.fz", c);
    if (r.ierr != 0) state.SkipWithError(r.message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * c.events);
  state.SetLabel(samples::kind_name(k));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WriteRaw)->Arg(kKinds[0])->Arg(kKinds[1])->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Every chamber, as `rawsim --chambers CV,JC,...` writes them: CPU time per
// event less that of the job's set-up (a job of no events: the calibration
// files, the constants record).
void BM_WriteRawEveryChamber(benchmark::State &state, samples::Kind k, double ecm) {
  std::string dir = scratch("xtavo-bench-rawsim-all");
  rawsim::RunConfig c;
  c.kind = k;
  c.gen.ecm = ecm;
  c.chambers.assign(std::begin(rawsim::kChambers), std::end(rawsim::kChambers));
  rawsim::RunConfig none = c;
  none.events = 0;
  c.events = 20;
  double job = 0, events = 0;
  int done = 0;
  for (auto _ : state) {
    double t0 = cpu_seconds();
    rawsim::RunResult r0 = rawsim::write_raw(dir + "/none.fz", none);
    double t1 = cpu_seconds();
    rawsim::RunResult r = rawsim::write_raw(dir + "/raw.fz", c);
    double t2 = cpu_seconds();
    if (r0.ierr != 0 || r.ierr != 0) state.SkipWithError((r0.ierr != 0 ? r0 : r).message.c_str());
    job += t1 - t0, events += (t2 - t1) - (t1 - t0);
    done += r.events;
    std::error_code ec;
    for (const auto &f : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(f.path(), ec);
  }
  state.SetItemsProcessed(done);
  state.counters["cpu_ms_per_event"] = done > 0 ? 1e3 * events / done : 0;
  state.counters["job_setup_ms"] = 1e3 * job / static_cast<double>(state.iterations());
  state.SetLabel(samples::kind_name(k));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK_CAPTURE(BM_WriteRawEveryChamber, hadrons_91, samples::Kind::Hadrons, 91.2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteRawEveryChamber, wpairs_189, samples::Kind::WPairs, 189.0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The sample maker's DSTs of the same classes, for comparison.
void BM_WriteSampleDst(benchmark::State &state) {
  samples::Kind k = static_cast<samples::Kind>(state.range(0));
  std::string dir = scratch("xtavo-bench-rawsim-dst");
  const int n = 50;
  for (auto _ : state) {
    samples::WriteResult r = samples::write_sample(dir + "/dst.fz", k, n, samples::Config{});
    if (r.ierr != 0) state.SkipWithError(r.message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(samples::kind_name(k));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WriteSampleDst)->Arg(kKinds[0])->Arg(kKinds[1])->Unit(benchmark::kMillisecond);

}  // namespace
