// The event selection: RSELDA per record against reading the record alone,
// every classification selection on a hadron event against booking it, and
// the pass rate of every flag per sample class (counters, per cent).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/dst_bench.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/selection/vimsel.hpp"
#include "io/io.hpp"
#include "testing/job.hpp"
#include "bench/sample_events.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

using seltest::book_sample;

// Hadron events booked one after the other, with every selection run on
// each (range 1), with the event-type classification (2), or alone (0).
void BM_HadronEvent(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Hadrons, 20, 91.2);
  vimsel::set_defaults();
  RCNTRL.I(rc::kUpdate) = state.range(0) == 2;
  size_t i = 0;
  for (auto _ : state) {
    book_sample(ev[i++ % ev.size()]);
    if (state.range(0) == 1) benchmark::DoNotOptimize(seltest::all_flags());
    if (state.range(0) == 2) QVEVTY();
  }
  RCNTRL.I(rc::kUpdate) = 0;
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 1 ? "booked, all selections" : state.range(0) == 2 ? "booked, QVEVTY" : "booked");
}
BENCHMARK(BM_HadronEvent)->Arg(0)->Arg(1)->Arg(2);

// The reading selection's decision on a record whose header is read, with
// a READIN range and header-word masks in force, against the header alone.
// Record headers taken into /CRO/ one after the other, with (range 1) or
// without the reading selection's decision on each.
void BM_RecordHeader(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Any, 50, 91.2);
  std::vector<std::array<int32_t, 64>> headers;
  for (const auto& e : ev) headers.push_back(samples::header_of(e));
  RCNTRL.I(rc::kTrigFirst) = 1, RCNTRL.I(rc::kTrigLast) = 1 << 30, RCNTRL.I(rc::kTrigStep) = 1;
  RSLBIT("EVTY", 16, 0);
  RSLBIT("FITY", 3, 1);
  size_t i = 0;
  for (auto _ : state) {
    const auto& h = headers[i++ % headers.size()];
    for (int k = 0; k < 64; ++k) CRO.I(cro::header(k + 1)) = h[size_t(k)];
    ++CRO.I(cro::kEventsRead);
    int isel = 0;
    if (state.range(0)) RSELDA(isel);
    benchmark::DoNotOptimize(isel);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "header, RSELDA" : "header");
}
BENCHMARK(BM_RecordHeader)->Arg(0)->Arg(1);

// A sample file of every class read through the program's reader, without
// (range 0) or with (1) header-word masks and a READIN range in force.
void BM_ReadSample(benchmark::State& state) {
  static std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("xtavo-bench-selection-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/any.fz";
  const int n = 300;
  samples::Config c;
  if (samples::write_sample(file, samples::Kind::Any, n, c).ierr != 0) state.SkipWithError("no sample file");
  int64_t read = 0;
  for (auto _ : state) {
    xtavo_test::reset_io_job();
    if (state.range(0)) {
      RCNTRL.I(rc::kTrigFirst) = 1, RCNTRL.I(rc::kTrigLast) = 1 << 30, RCNTRL.I(rc::kTrigStep) = 1;
      RSLBIT("FITY", 3, 1);
    }
    xtavo_test::file_card("DATA", "IN", 21, "X", file);
    RIOSET();
    RBKRCO();
    read += xtavo_test::read_events();
    sink.clear();
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(read);
  state.SetLabel(state.range(0) ? "masks and range" : "no selection");
}
BENCHMARK(BM_ReadSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pass rates: 200 events of a class at the centre-of-mass energy (GeV).
void BM_PassRates(benchmark::State& state) {
  dstbench::setup_once();
  const auto k = static_cast<samples::Kind>(state.range(0));
  const double ecm = double(state.range(1));
  const auto ev = events(k, 200, ecm == 91 ? 91.2 : ecm);
  std::array<int, seltest::kFlags> n{};
  // The chargino preselection's loose and tight bits (general, low
  // multiplicity, monojet).
  std::array<int, 6> chg{};
  vimsel::set_defaults();
  for (auto _ : state) {
    n = {}, chg = {};
    for (const auto& e : ev) {
      book_sample(e);
      const auto f = seltest::all_flags();
      for (int j = 0; j < seltest::kFlags; ++j) n[size_t(j)] += f[size_t(j)] != 0;
      int loose = 0, tight = 0;
      VIMSEL(loose, tight);
      for (int b = 0; b < 3; ++b) chg[size_t(b)] += (loose >> b) & 1, chg[size_t(3 + b)] += (tight >> b) & 1;
    }
  }
  for (int j = 0; j < seltest::kFlags; ++j)
    state.counters[seltest::kFlagNames[size_t(j)]] = 100.0 * n[size_t(j)] / double(ev.size());
  static const char* const kChg[6] = {"VIML1", "VIML2", "VIML3", "VIMT1", "VIMT2", "VIMT3"};
  for (int b = 0; b < 6; ++b) state.counters[kChg[b]] = 100.0 * chg[size_t(b)] / double(ev.size());
  state.SetLabel(samples::kind_name(k));
}
BENCHMARK(BM_PassRates)->ArgsProduct({{0, 1, 2, 3, 4}, {91, 189}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
