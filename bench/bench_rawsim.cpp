// Raw-level simulation: events simulated (swum, vertex-chamber hits) and
// written per second, beside the sample maker writing DSTs of the same
// classes in the same run.
#include <benchmark/benchmark.h>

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
