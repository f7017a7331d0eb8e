// The energy-loss processor on synthetic events: CT tracks of 120 jet-chamber
// hits each with charges of a long-tailed (Gumbel) distribution about the
// expected loss of a minimum-ionising pion. Times DXBAT per event and reports
// the spread sigma/mean of the truncated means against the resolution the
// constants give for that number of hits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/dx/dx.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kHits = 120;

int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
using xtavo_test::book;

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    CRO.I(cro::kExperiment) = 5;
    dx::reset_state();
    DXINIT();
    if (RCLINK.I(lk::kDAC) <= 0) RCLINK.I(lk::kDAC) = book(RCLINK.I(lk::kRCO), 3, "DAC ", 23, 23, {.div = QVBANK.I(qvbank::kConstants)});
    DXSETR();
    DXDSBL();
    DXDSSL();
    const int gn = DXLICO.I(dx::kDXGN);
    const float c[7] = {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f};
    for (int k = 0; k < 7; ++k) Q(gn + 1 + k) = c[k];
    Q(gn + 11) = 0.01f, Q(gn + 21) = 0.0f, Q(gn + 22) = 0.7f, Q(gn + 31) = 0.0285f, Q(gn + 32) = 0.47f;
    IQ(DXLICO.I(dx::kDXCT) + 5) = 20 | (80 << 5) | (1 << 12) | (1 << 14);
    DXFFRD.I(dx::kSteer + 8) = 1;  // no digitisation check
    DXCALR();
    return true;
  }();
  (void)once;
}

// One event of n pion tracks of 0.5 GeV along sector centres.
void event(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(1e-9, 1);
  xtavo_test::new_event();
  const int cd = RCLINK.I(lk::kCD);
  RCLINK.I(lk::kCJ) = book(cd, 2, "CJ  ", 10, 10);
  book(RCLINK.I(lk::kCJ), 2, "CJHT", 24, 1);
  if (RCLINK.I(lk::kDA) <= 0) RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 10);
  book(RCLINK.I(lk::kDA), 2, "CJRA", 30, 10);
  book(lq(RCLINK.I(lk::kDA), 2), 3, "CJDG", 24, 4);
  const int per = (n + 23) / 24 * kHits;
  for (int s = 1; s <= 24; ++s) {
    book(lq(RCLINK.I(lk::kCJ), 2), s, "CJHS", 3, 1);
    for (int k = 1; k <= 3; ++k) book(lq(lq(RCLINK.I(lk::kCJ), 2), s), k, "CJHX", 0, per, {.iod = 3});
    const int ls = book(lq(lq(RCLINK.I(lk::kDA), 2), 3), s, "CJDS", 14, 1);
    IQ(ls + 1) = per;
    for (int k : {3, 4, 5, 6, 7}) book(lq(lq(lq(RCLINK.I(lk::kDA), 2), 3), s), k, "CJDI", 0, per);
  }
  const int lct = book(cd, 4, "CT  ", n, 10);
  IQ(lct + 1) = n;
  std::vector<int> used(25, 0);
  for (int t = 1; t <= n; ++t) {
    const int s = 1 + (t - 1) % 24;
    const double ph = ((s - 1) * 15 + 7.5) * M_PI / 180;
    const int lts = book(lq(cd, 4), t, "CTTS", 5, 48, {.iod = 3});
    IQ(lts + 3) = 3, IQ(lts + 4) = kHits, IQ(lts + 6) = kHits;
    Q(lts + 11) = 1e-4f, Q(lts + 12) = static_cast<float>(ph), Q(lts + 13) = 1.0f;
    Q(lts + 16) = 1e-10f, Q(lts + 25) = 1e-4f, Q(lts + 38) = 0.5f;
    const int lth = book(lts, 1, "CTTH", 0, kHits);
    const int lhs = lq(lq(RCLINK.I(lk::kCJ), 2), s);
    auto item = [&](int k) { return lq(lq(lq(lq(RCLINK.I(lk::kDA), 2), 3), s), k); };
    for (int h = 0; h < kHits; ++h) {
      const int k = ++used[s];
      const double r = 26 + 1.3 * h;
      Q(lq(lhs, 1) + k) = static_cast<float>(r * std::cos(ph) - std::sin(ph));
      Q(lq(lhs, 2) + k) = static_cast<float>(r * std::sin(ph) + std::cos(ph));
      IQ(item(3) + k) = 1 + h;
      // Gumbel-distributed charge about the pion's mean loss, in counts of
      // the charge scale 0.01.
      IQ(item(6) + k) = static_cast<int32_t>(std::lround(600.0 * (1 + 0.12 * -std::log(-std::log(u(gen))))));
      IQ(lth + 1 + h) = ct::hit_code(10000 * s + k, ct::kCJ);
    }
  }
}

void BM_DxEvent(benchmark::State& state) {
  job();
  std::mt19937 gen(7);
  const int n = static_cast<int>(state.range(0));
  double sum = 0, sum2 = 0;
  int ntrk = 0;
  for (auto _ : state) {
    state.PauseTiming();
    event(n, gen);
    state.ResumeTiming();
    DXBAT();
    state.PauseTiming();
    for (int t = 1; t <= n; ++t) {
      const int de = lq(lq(lq(lq(RCLINK.I(lk::kCD), 4), t), 4), 1);
      if (de <= 0) continue;
      sum += Q(de + 1), sum2 += Q(de + 1) * Q(de + 1), ++ntrk;
    }
    state.ResumeTiming();
  }
  if (ntrk > 1) {
    const double mean = sum / ntrk, sig = std::sqrt(std::max(0.0, sum2 / ntrk - mean * mean));
    state.counters["sigma_over_mean"] = sig / mean;
    state.counters["resolution_set"] = 0.0285 * std::pow(159.0 / kHits, 0.47);
  }
  state.counters["tracks"] = benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DxEvent)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
