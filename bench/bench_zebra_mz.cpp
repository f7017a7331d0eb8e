// The ZEBRA store: lifting and dropping small banks, wiping a division of
// 10^5 banks, collecting a fragmented division; each beside malloc/free of
// the same number of blocks. BM_LiftDropBesideMalloc times both in the same
// run (of_malloc: the store's time over malloc's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zebra/zebra.hpp"

namespace {

fortran::Common<4> BLINK;  // structural link 1, reference links 2-4
int32_t g_ixstor = 0;

void setup_store() {
  static std::string sink;
  fortran::ucapture(6, &sink);
  MZEBRA(-3);
  const int nz = 4999000;
  GCBANK.I(gcbank::NZEBRA) = nz;
  MZSTOR(g_ixstor, "/GCBANK/", "Q", GCBANK.I(gcbank::FENDQ), LQ(1), LQ(2), LQ(3), LQ(nz / 3),
         LQ(nz - 10));
  MZLINK(g_ixstor, "/BLINK/", BLINK.I(1), BLINK.I(2), BLINK.I(4));
  MZWORK(g_ixstor, LQ(3), LQ(8002), 0);
  fortran::ucapture(6, nullptr);
}

void fill(int n, int nd) {
  int32_t l = 0;
  MZBOOK(g_ixstor + 2, l, BLINK.I(1), 1, "HEAD", 1, 1, 0, 2, 0);
  for (int i = 0; i < n; ++i) {
    int32_t sup = BLINK.I(1), b = 0;
    MZBOOK(g_ixstor + 2, b, sup, -1, "BANK", 0, 0, nd, 2, -1);
  }
}

void BM_LiftDrop(benchmark::State& st) {
  setup_store();
  int32_t l = 0, none = 0;
  for (auto _ : st) {
    MZBOOK(g_ixstor + 2, l, none, 2, "SMAL", 1, 0, 10, 2, 0);
    MZDROP(g_ixstor, l, " ");
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("banks");
}
BENCHMARK(BM_LiftDrop);

// MZLIFT with its name array ready, without MZBOOK's conversion of the id.
void BM_LiftDropDirect(benchmark::State& st) {
  setup_store();
  int32_t l = 0, none = 0;
  const int32_t name[5] = {fortran::hollerith("SMAL"), 1, 0, 10, 2};
  for (auto _ : st) {
    MZLIFT(g_ixstor + 2, l, none, 2, name, 0);
    MZDROP(g_ixstor, l, " ");
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("banks");
}
BENCHMARK(BM_LiftDropDirect);

// A lift and drop beside what the same code does with malloc: a block of
// the bank's 21 words (10 of header, 1 link, 10 data), its words zeroed as
// MZLIFT zeros links and data, freed. Both are timed in batches of the same
// iteration; of_malloc is the store's time over malloc's.
void BM_LiftDropBesideMalloc(benchmark::State& st) {
  setup_store();
  using clock = std::chrono::steady_clock;
  constexpr int kBatch = 1000;
  constexpr std::size_t kBytes = 21 * 4;
  int32_t l = 0, none = 0;
  const int32_t name[5] = {fortran::hollerith("SMAL"), 1, 0, 10, 2};
  double tz = 0, tm = 0;
  for (auto _ : st) {
    const auto t0 = clock::now();
    for (int i = 0; i < kBatch; ++i) {
      MZLIFT(g_ixstor + 2, l, none, 2, name, 0);
      MZDROP(g_ixstor, l, " ");
    }
    const auto t1 = clock::now();
    for (int i = 0; i < kBatch; ++i) {
      void* p = std::malloc(kBytes);
      benchmark::DoNotOptimize(p);
      std::memset(p, 0, kBytes);
      benchmark::ClobberMemory();
      std::free(p);
    }
    const auto t2 = clock::now();
    tz += std::chrono::duration<double>(t1 - t0).count();
    tm += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(st.iterations()) * kBatch;
  st.counters["of_malloc"] = tz / tm;
  st.counters["ns_lift_drop"] = tz * 1e9 / n;
  st.counters["ns_malloc"] = tm * 1e9 / n;
  st.SetItemsProcessed(st.iterations() * kBatch);
  st.SetLabel("banks");
}
BENCHMARK(BM_LiftDropBesideMalloc);

void BM_LiftDropMalloc(benchmark::State& st) {
  for (auto _ : st) {
    void* p = std::malloc(21 * 4);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("blocks");
}
BENCHMARK(BM_LiftDropMalloc);

void BM_Wipe100k(benchmark::State& st) {
  setup_store();
  for (auto _ : st) {
    st.PauseTiming();
    fill(100000, 10);
    st.ResumeTiming();
    MZWIPE(g_ixstor + 2);
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_Wipe100k)->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_Wipe100kMalloc(benchmark::State& st) {
  std::vector<void*> v(100000);
  for (auto _ : st) {
    st.PauseTiming();
    for (auto& p : v) p = std::malloc(20 * 4);
    st.ResumeTiming();
    for (void* p : v) std::free(p);
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_Wipe100kMalloc)->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_GarbageCollect(benchmark::State& st) {
  setup_store();
  for (auto _ : st) {
    st.PauseTiming();
    MZWIPE(g_ixstor + 2);
    fill(100000, 10);
    // Every other bank dropped, a reference link kept to a survivor.
    int k = 0;
    for (int l = LQ(BLINK.I(1) - 1); l != 0;) {
      int nx = LQ(l);
      if (k++ % 2 == 0) {
        int32_t d = l;
        MZDROP(g_ixstor, d, " ");
      } else {
        BLINK.I(2) = l;
      }
      l = nx;
    }
    st.ResumeTiming();
    MZGARB(g_ixstor + 2, 0);
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_GarbageCollect)->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_GarbageCollectMalloc(benchmark::State& st) {
  // The same fragmentation with malloc: every other block freed, the
  // survivors copied into fresh blocks (what compaction amounts to).
  std::vector<void*> v(100000);
  for (auto _ : st) {
    st.PauseTiming();
    for (auto& p : v) p = std::malloc(20 * 4);
    st.ResumeTiming();
    for (size_t i = 0; i < v.size(); i += 2) std::free(v[i]);
    for (size_t i = 1; i < v.size(); i += 2) {
      void* q = std::malloc(20 * 4);
      std::memcpy(q, v[i], 20 * 4);
      std::free(v[i]);
      v[i] = q;
    }
    st.PauseTiming();
    for (size_t i = 1; i < v.size(); i += 2) std::free(v[i]);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_GarbageCollectMalloc)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
