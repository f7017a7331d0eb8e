// Lead-glass output of the DST stage on an event of 20 merged clusters of
// 10 barrel blocks each: packing the block list QGCE, and collecting and
// packing the Monte-Carlo truth QGEM (two simulated tracks per block).
#include <benchmark/benchmark.h>

#include "bench/dst_bench.hpp"

#include <array>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "testing/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kClusters = 20, kBlocks = 10;

using dstbench::setup_once;

using xtavo_test::book;

// The event: GNRL block, EM clusters each with one EB fine cluster, EBNG,
// and the Monte-Carlo bank with the barrel deposits.
void new_event() {
  dstbench::new_event();
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  int a, b;
  QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);

  book(RCLINK.I(lk::kEC), 3, "EB", 4, 4);
  book(LQ(RCLINK.I(lk::kEC) - 3), 4, "EBCH", 1, 1);
  int lng = book(LQ(RCLINK.I(lk::kEC) - 3), 2, "EBNG", 0, 1 + 2 * kClusters * kBlocks);
  IQ(lng + 1) = kClusters * kBlocks;
  for (int k = 1; k <= kClusters * kBlocks; ++k) {
    IQ(lng + 2 * k) = k;
    IQ(lng + 2 * k + 1) = 100 * k;
  }
  RCLINK.I(lk::kMC) = book(RCLINK.I(lk::kREV), 9, "MC", 4, 1);
  book(RCLINK.I(lk::kMC), 4, "MCHT", 13, 2);
  int ld = book(LQ(RCLINK.I(lk::kMC) - 4), 6, "EBMC", 0, 6 * kClusters * kBlocks);
  for (int k = 1; k <= kClusters * kBlocks; ++k)
    for (int t = 0; t < 2; ++t) {
      int w = ld + 6 * (k - 1) + 3 * t;
      Q(w + 1) = static_cast<float>(2 * ((k - 1) / kBlocks) + t + 1);
      Q(w + 2) = static_cast<float>(k);
      Q(w + 3) = 0.5f + t;
    }

  RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", kClusters, 0);
  for (int i = 1; i <= kClusters; ++i) {
    int c = book(RCLINK.I(lk::kEM), i, "EMCL", 4, 29);
    IQ(c + 1) = i;
    IQ(c + 2) = kBlocks;
    Q(c + 5) = 0.1f * kBlocks * (kClusters * (i - 1) + 5);
    int32_t& lhdr = LQ(LQ(RCLINK.I(lk::kEC) - 3) - 4);
    int f = book(lhdr, 1, "EBFC", 2, 4);
    IQ(f + 1) = i;
    IQ(f + 2) = kBlocks;
    int bl = book(LQ(lhdr - 1), 2, "EBBL", 0, 2 * kBlocks);
    for (int k = 1; k <= kBlocks; ++k) {
      Q(bl + 2 * k - 1) = static_cast<float>(kBlocks * (i - 1) + k);
      Q(bl + 2 * k) = 0.1f * k;
    }
    int ll = book(LQ(RCLINK.I(lk::kEM) - i), 2, "EMEB", 1, 1, {.ns = 0});
    IQ(ll + 1) = 1;
    LQ(ll - 1) = LQ(LQ(LQ(RCLINK.I(lk::kEC) - 3) - 4) - 1);
  }
}

void BM_QGPKNG(benchmark::State& state) {
  setup_once();
  new_event();
  for (auto _ : state) QGPKNG();
  int lce = LQ(LQ(RCLINK.I(lk::kQG) - 1) - 2);
  if (lce <= 0 || IQ(lce + 2) != kClusters * kBlocks) state.SkipWithError("QGCE not as expected");
  state.SetItemsProcessed(state.iterations() * kClusters * kBlocks);
}
BENCHMARK(BM_QGPKNG);

void BM_QGEMMC(benchmark::State& state) {
  setup_once();
  new_event();
  for (auto _ : state) QGEMMC();
  // Two tracks per cluster: 20 header words and 40 entries.
  int lq = LQ(RCLINK.I(lk::kMC) - 5);
  if (lq <= 0 || IQ(lq - 1) != 3 * kClusters) state.SkipWithError("QGEM not as expected");
  state.SetItemsProcessed(state.iterations() * kClusters * kBlocks);
}
BENCHMARK(BM_QGEMMC);

// Both on a fresh event each time, as the DST stage does.
void BM_EventWithTruth(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    new_event();
    QGPKNG();
    QGEMMC();
  }
  state.SetItemsProcessed(state.iterations() * kClusters * kBlocks);
}
BENCHMARK(BM_EventWithTruth);

}  // namespace
