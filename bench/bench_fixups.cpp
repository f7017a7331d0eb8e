// The fix-up catalogue with every entry, and the monitoring histograms of
// every type, on a DST event (40 tracks, 30 clusters), against reading the
// event's blocks back through the addressing table.
#include <benchmark/benchmark.h>

#include <array>

#include "bench/dst_bench.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "dst/qgpos.hpp"

namespace {

constexpr int kTracks = 40, kClusters = 30;

void fill_event() {
  dstbench::new_event();
  std::array<int32_t, 88> gi{};
  std::array<float, 55> gr{};
  gi[QGGIPA.JGIEXP - 1] = 1009;
  gr[QGGRPA.JGEBEA - 1] = 45.6f;
  int a, b;
  QGSBLK("GNRL", 1, 88, gi.data(), a, 55, gr.data(), b);
  std::array<int32_t, 21> ti{};
  std::array<float, 74> tr{};
  for (int k = 1; k <= kTracks; ++k) {
    tr[QGCRPA.JCPX - 1] = 0.3f * k;
    tr[QGCRPA.JCPZ - 1] = 0.1f * k;
    tr[QGCRPA.JCP - 1] = 0.32f * k;
    tr[QGCRPA.JCCHIR - 1] = 1.0f;
    ti[QGCIPA.JCNHCJ - 1] = 120;
    QGSBLK("CTRK", k, 21, ti.data(), a, 74, tr.data(), b);
  }
  std::array<int32_t, 8> ei{};
  std::array<float, 17> er{};
  for (int k = 1; k <= kClusters; ++k) {
    er[QGERPA.JETHET - 1] = 0.1f * k;
    er[QGERPA.JEPHI - 1] = 0.2f * k;
    QGSBLK("ECAL", k, 8, ei.data(), a, 17, er.data(), b);
  }
  CRO.I(cro::kExperiment) = 1009;
}

// Forward clusters besides: FK and FE clusters on both sides (FK ones
// right-left with FB) and a luminometer cluster a side.
void add_forward() {
  int a, b;
  std::array<int32_t, 5> fi{};
  std::array<float, 11> fr{};
  for (int k = 1; k <= 8; ++k) {
    const bool left = k % 2 == 0, fk = k <= 4;
    fi[QGFIPA.JFSOUR - 1] = fk ? 16 | 8 | 1 << 16 | 1 << 17 : 1;
    fr[QGFRPA.JFE - 1] = 10.0f * k;
    fr[QGFRPA.JFTHET - 1] = left ? 3.04f : 0.1f;
    fr[QGFRPA.JFPHI - 1] = 0.7f * k;
    fr[QGFRPA.JFTFK - 1] = left ? 3.045f : 0.095f;
    QGSBLK("FDET", k, 5, fi.data(), a, 11, fr.data(), b);
  }
  for (int k = 1; k <= 2; ++k) {
    int32_t si[1] = {k - 1};
    std::array<float, 6> sr{};
    sr[QGSRPA.JSE - 1] = 44;
    sr[QGSRPA.JSTHET - 1] = k == 1 ? 0.04f : 3.1f;
    sr[QGSRPA.JSPHI - 1] = k == 1 ? 1.0f : 4.1f;
    sr[QGSRPA.JSR - 1] = 10;
    QGSBLK("SIW ", k, 1, si, a, 6, sr.data(), b);
  }
}

void BM_FixupCatalogueAll(benchmark::State& state) {
  dstbench::setup_once();
  QGFIXI();
  fill_event();
  int event = 0;
  for (auto _ : state) {
    CRO.I(cro::kEvent) = ++event;
    QGFIX(0);
    benchmark::DoNotOptimize(QGCFIX.I(128));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixupCatalogueAll);

void BM_ReadEventBlocks(benchmark::State& state) {
  dstbench::setup_once();
  fill_event();
  for (auto _ : state) {
    QGFUNS();
    dstbench::read_blocks("GNRL", 1);
    dstbench::read_blocks("CTRK", kTracks);
    dstbench::read_blocks("ECAL", kClusters);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadEventBlocks);

// The monitoring histograms of every type on the same event.
void BM_MonitoringAllTypes(benchmark::State& state) {
  dstbench::setup_once();
  static bool booked = [] {
    framework::set_geant_constants();
    for (int k = 1; k <= 12; ++k) QGAN.I(12 + k) = fortran::hollerith("    ");
    QGAN.I(qgsm::kAnal + 1) = fortran::hollerith("ALL ");
    QGBOOH();
    return true;
  }();
  (void)booked;
  fill_event();
  if (state.range(0) != 0) add_forward();
  for (auto _ : state) QGANAL();
  state.SetItemsProcessed(state.iterations());
}
// Without and with forward clusters.
BENCHMARK(BM_MonitoringAllTypes)->Arg(0)->Arg(1);

}  // namespace
