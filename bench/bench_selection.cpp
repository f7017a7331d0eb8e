// The event selection: RSELDA per record against reading the record alone,
// every classification selection on a hadron event against booking it, and
// the pass rate of every flag per sample class (counters, per cent).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

std::vector<samples::Event> events(samples::Kind k, int n, double ecm) {
  samples::Config c;
  c.ecm = ecm;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

using seltest::book_sample;

void BM_BookHadronEvent(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Hadrons, 20, 91.2);
  size_t i = 0;
  for (auto _ : state) book_sample(ev[i++ % ev.size()]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BookHadronEvent);

void BM_SelectionsPerHadronEvent(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Hadrons, 20, 91.2);
  size_t i = 0;
  for (auto _ : state) {
    book_sample(ev[i++ % ev.size()]);
    benchmark::DoNotOptimize(seltest::all_flags());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectionsPerHadronEvent);

// The reading selection's decision on a record whose header is read, with
// a READIN range and header-word masks in force, against the header alone.
void BM_HeaderOnly(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Any, 50, 91.2);
  size_t i = 0;
  for (auto _ : state) {
    const auto h = samples::header_of(ev[i++ % ev.size()]);
    for (int k = 0; k < 64; ++k) CRO.I(cro::header(k + 1)) = h[size_t(k)];
    ++CRO.I(cro::kEventsRead);
    benchmark::DoNotOptimize(CRO.I(cro::header(13)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderOnly);

void BM_Rselda(benchmark::State& state) {
  dstbench::setup_once();
  const auto ev = events(samples::Kind::Any, 50, 91.2);
  RCNTRL.I(rc::kTrigFirst) = 1, RCNTRL.I(rc::kTrigLast) = 1 << 30, RCNTRL.I(rc::kTrigStep) = 1;
  RSLBIT("EVTY", 16, 0);
  RSLBIT("FITY", 3, 1);
  size_t i = 0;
  for (auto _ : state) {
    const auto h = samples::header_of(ev[i++ % ev.size()]);
    for (int k = 0; k < 64; ++k) CRO.I(cro::header(k + 1)) = h[size_t(k)];
    ++CRO.I(cro::kEventsRead);
    int isel = 0;
    RSELDA(isel);
    benchmark::DoNotOptimize(isel);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rselda);

// Pass rates: 200 events of a class at the centre-of-mass energy (GeV).
void BM_PassRates(benchmark::State& state) {
  dstbench::setup_once();
  const auto k = static_cast<samples::Kind>(state.range(0));
  const double ecm = double(state.range(1));
  const auto ev = events(k, 200, ecm == 91 ? 91.2 : ecm);
  std::array<int, seltest::kFlags> n{};
  for (auto _ : state) {
    n = {};
    for (const auto& e : ev) {
      book_sample(e);
      const auto f = seltest::all_flags();
      for (int j = 0; j < seltest::kFlags; ++j) n[size_t(j)] += f[size_t(j)] != 0;
    }
  }
  for (int j = 0; j < seltest::kFlags; ++j)
    state.counters[seltest::kFlagNames[size_t(j)]] = 100.0 * n[size_t(j)] / double(ev.size());
  state.SetLabel(samples::kind_name(k));
}
BENCHMARK(BM_PassRates)->ArgsProduct({{0, 1, 2, 3, 4}, {91, 189}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
