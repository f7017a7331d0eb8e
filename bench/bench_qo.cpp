// The calibration database: QOGET over a scan of a thousand runs, window
// hits and fresh reads apart, beside RZIN of the same records read
// directly in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "calib/qo/qo.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/job.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kRuns = 1000, kPerRecord = 10, kLun = 44;
constexpr const char* kPath = "//BNCH/CV/TIMING";
fortran::Common<4> QOBLNK;
std::string g_sink;

// A database of 100 full records, each valid for ten runs of experiment 3;
// a calibration structure of 1 + 24 banks of 50 words.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Stores, &g_sink);
  fortran::ucapture(7, &g_sink);
  MZLINK(GCBANK.I(gcbank::IXSTOR), "/QOBLNK/", QOBLNK.I(1), QOBLNK.I(1), QOBLNK.I(4));
  std::string file = "/tmp/xtavo-bench-qo-" + std::to_string(::getpid()) + ".rz";
  xtavo_test::make_calib_db(kLun, file, "BNCH", {.author = "BENCH", .nrec = 20000});
  QOADR(kPath, " ");
  int32_t l = 0;
  MZBOOK(ixcons(), l, QOBLNK.I(1), 1, "CALB", 1, 1, 50, 3, 0);
  for (int k = 0; k < 24; ++k) MZBOOK(ixcons(), l, QOBLNK.I(1), -1, "CHAN", 0, 0, 50, 3, 0);
  for (int r = 0; r < kRuns / kPerRecord; ++r) {
    int32_t keys[9] = {3, 1 + r * kPerRecord, 1, 0, (r + 1) * kPerRecord, 0, 0, 0, 0};
    Q(QOBLNK.I(1) + 1) = static_cast<float>(r);
    QOPUT(ixcons(), QOBLNK.I(1), kPath, keys, "N");
  }
  MZDROP(GCBANK.I(gcbank::IXSTOR), QOBLNK.I(1), "L");
  std::remove(file.c_str());  // the unit stays open
}

void get(int run, const char* opt) {
  int32_t keys[9] = {3, run, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), QOBLNK.I(2), 1, kPath, keys, opt);
  if (QOFLAG.I(qoflag::kError) != 0) std::abort();
}

// Every run of the scan asked once: mostly window hits, one read per record.
void BM_QogetScan(benchmark::State& state) {
  setup();
  long n = 0, reads = 0;
  for (auto _ : state) {
    for (int run = 1; run <= kRuns; ++run) {
      get(run, "D");
      reads += QOFLAG.I(qoflag::kReadLast);
      ++n;
    }
  }
  state.SetItemsProcessed(n);
  state.counters["reads"] = static_cast<double>(reads) / static_cast<double>(n);
}
BENCHMARK(BM_QogetScan);

// Requests inside the window: no file access.
void BM_QogetWindowHit(benchmark::State& state) {
  setup();
  get(5, "DN");
  long n = 0;
  for (auto _ : state) {
    for (int run = 1; run <= kRuns; ++run) {
      get(1 + run % kPerRecord, "D");
      ++n;
    }
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_QogetWindowHit);

// Every request of the scan read from the file (option N).
void BM_QogetFreshRead(benchmark::State& state) {
  setup();
  long n = 0;
  for (auto _ : state) {
    for (int run = 1; run <= kRuns; ++run) {
      get(run, "DN");
      ++n;
    }
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_QogetFreshRead);

// The same records read with RZIN by their keys, the structure dropped
// before each read as QOGET's option D does.
void BM_RzinSameRecords(benchmark::State& state) {
  setup();
  std::string p(kPath);
  RZCDIR(p, " ");
  int h = IQUEST(11);
  long n = 0;
  std::vector<int32_t> key;
  for (auto _ : state) {
    for (int run = 1; run <= kRuns; ++run) {
      zebra::rz::key(h, (run - 1) / kPerRecord + 1, key);
      if (QOBLNK.I(3) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), QOBLNK.I(3), "L");
      RZIN(ixcons(), QOBLNK.I(3), 1, key.data(), 99999, " ");
      if (IQUEST(1) != 0) std::abort();
      ++n;
    }
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_RzinSameRecords);

}  // namespace
