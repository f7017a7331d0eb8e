// FDET blocks: one event's forward calorimeter clusters on both sides, with
// drift-chamber hits in every chamber and end-cap clusters, turned into
// blocks by QGFDET (the blocks of the previous pass removed first).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "forward/fd/fd.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "testing/banks.hpp"
#include "testing/ft_banks.hpp"
#include "zebra/zebra.hpp"

namespace {

using dstbench::setup_once;

using xtavo_test::book;

// An event with n calorimeter clusters and 4 end-cap clusters a side, two
// hits in every plane of the 8 chambers and one segment per outer chamber.
void new_event(int n) {
  dstbench::new_event();
  FDLINK.clear();
  FTLINK.clear();
  FDGCON.R(fdg::kFkFront) = 3000.0f;
  FDGCON.R(fdg::kFkFront + 1) = -3000.0f;
  book(RCLINK.I(lk::kFO), 1, "FD", 2, 0);
  for (int s = 1; s <= 2; ++s) {
    book(LQ(RCLINK.I(lk::kFO) - 1), s, "FDPR", 6, 0);
    FDLINK.I(28 + s) = LQ(LQ(RCLINK.I(lk::kFO) - 1) - s);
    for (int k = 0; k < n; ++k) {
      int l = book(FDLINK.I(28 + s), 6, "FDCL", 0, 13);
      Q(l + 3) = 5.0f + k;
      Q(l + 5) = 100.0f + 10.0f * k;
      Q(l + 7) = 36.0f * k + 5.0f;
      Q(l + 11) = 100.0f;
      Q(l + 13) = k % 2 ? 1.0f : 0.0f;
      IQ(l + 1) = 101;
    }
    int lfe = book(FDLINK.I(28 + s), 1, "FE", 0, 25);
    Q(lfe + 1) = 4.0f;
    for (int j = 0; j < 4; ++j) Q(lfe + 2 + 6 * j) = 2.0f + (j % 3);
    for (int c = 1; c <= 8; ++c) {
      std::vector<std::vector<xtavo_test::FtHit>> wires(c <= 4 ? 2 : 4);
      for (size_t k = 0; k < wires.size(); ++k)
        for (int j = 0; j < 2; ++j) {
          xtavo_test::FtHit h{};
          h[1] = h[5] = 1.0f, h[8] = 30.0f * c + j, h[9] = 0.1f * static_cast<float>(k + 1);
          wires[k].push_back(h);
        }
      xtavo_test::ft_chamber(FDLINK.I(28 + s), c, wires);
      if (c > 4) xtavo_test::ft_segments(FDLINK.I(28 + s), c, 1, {2, 1, 2, 1});
    }
  }
}

void BM_QGFDET(benchmark::State& state) {
  setup_once();
  int n = static_cast<int>(state.range(0));
  new_event(n);
  int nfcl = 0;
  for (auto _ : state) {
    QGRBLK("FDET");
    QGFDET(nfcl);
    benchmark::DoNotOptimize(nfcl);
  }
  state.counters["blocks"] = nfcl;
}
// Ten a side: the last ten are left out with a message each.
BENCHMARK(BM_QGFDET)->Arg(5)->Arg(10);

// The drift-chamber words of one cluster alone.
void BM_QGFTPK(benchmark::State& state) {
  setup_once();
  new_event(1);
  int32_t idti[2], ipad[2];
  int q = 0;
  for (auto _ : state) {
    QGFTPK(1 + (q & 1), 1 + (q >> 1 & 3), idti, ipad);
    ++q;
    benchmark::DoNotOptimize(idti);
    benchmark::DoNotOptimize(ipad);
  }
}
BENCHMARK(BM_QGFTPK);

}  // namespace
