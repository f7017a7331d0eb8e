// Whole events of the calorimeter, muon and forward raw banks: packed
// level by level into the DD banks, and unpacked again from them, per
// second. The counters give dense words against raw-bank words per
// subdetector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "raw/tests/dd_event.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kCodes[] = {6, 8, 9, 10, 11, 12, 13, 14, 18};

void event(int hits, bool simulated) {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    return true;
  }();
  (void)once;
  g_sink.clear();
  xtavo_test::new_event();
  const int lrev = RCLINK.I(lk::kREV);
  IQ(lrev + 2) = simulated ? 1000 : 1;
  IQ(lrev + 3) = 5000;
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  RECNTL.I(rec::kLimitS) = -2;
  dd::reset_drivers();
  dd::book_da();
  ddt::book_raw_event(hits);
}

void pack_all() {
  for (int level = 4; level <= 9; ++level) DDRBAT(level);
}

void unpack_all() {
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(RCLINK.I(lk::kREV) - 3), " ");
  RCLINK.I(lk::kDA) = 0;
  DDGET();
  const int32_t all = 0, fd = 14;
  DDUNPK(&all, 1);
  DDUNPK(&fd, 1);
}

// Dense and raw words per subdetector of the event as packed.
void sizes(benchmark::State& st) {
  for (int k : kCodes) {
    int dense = 0, raw = 0, ierr = 0;
    DDDSIZ(k, dense, ierr);
    DDRSIZ(k, raw, ierr);
    st.counters[std::string(dd::kNames[k]) + "_dd"] = dense;
    st.counters[std::string(dd::kNames[k]) + "_raw"] = raw;
  }
}

void BM_PackEvent(benchmark::State& st) {
  const int hits = static_cast<int>(st.range(0));
  const bool simulated = st.range(1) != 0;
  for (auto _ : st) {
    st.PauseTiming();
    event(hits, simulated);
    st.ResumeTiming();
    pack_all();
  }
  sizes(st);
  st.SetItemsProcessed(st.iterations());
}

void BM_UnpackEvent(benchmark::State& st) {
  const int hits = static_cast<int>(st.range(0));
  const bool simulated = st.range(1) != 0;
  for (auto _ : st) {
    st.PauseTiming();
    event(hits, simulated);
    pack_all();
    st.ResumeTiming();
    unpack_all();
  }
  st.SetItemsProcessed(st.iterations());
}

}  // namespace

BENCHMARK(BM_PackEvent)->Args({10, 0})->Args({100, 0})->Args({100, 1});
BENCHMARK(BM_UnpackEvent)->Args({10, 0})->Args({100, 0})->Args({100, 1});
