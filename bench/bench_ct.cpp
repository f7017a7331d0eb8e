// The central-track processor on synthetic events: CJ tracks of known
// helices (points smeared along the azimuth) with a CV axial track each.
// Times the whole event step per track and the final fit alone, and counts
// the CJ tracks matched to their own CV track and the spread of the fitted
// curvature against the generated one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;

int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

int book(int sup, int jb, const char* id, int nl, int nd, int iod = 2) {
  int32_t s = sup, l = 0;
  MZBOOK(QVBANK.I(1), l, s, jb, id, nl, nl, nd, iod, 0);
  return l;
}

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    CTINIT();
    CTSETR();
    return true;
  }();
  (void)once;
}

struct Helix {
  float h[5];
};

// One event of n tracks with 40 CJ points each and one CV axial track each.
std::vector<Helix> event(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> g(0, 1);
  xtavo_test::new_event();
  CTLINK.clear();
  CTLTMP.clear();
  CVLINK.clear();
  const int lcd = RCLINK.I(lk::kCD);
  RCLINK.I(lk::kCJ) = book(lcd, -2, "CJ  ", 10, 10);
  RCLINK.I(lk::kCV) = book(lcd, -1, "CV  ", 10, 10);
  const int lh = book(RCLINK.I(lk::kCJ), -4, "CJTM", std::max(n, 50), 50);
  IQ(lh + 1) = n;
  book(RCLINK.I(lk::kCJ), -2, "CJHT", 24, 1);
  const int slots = (n + 23) / 24;
  for (int s = 1; s <= std::min(n, 24); ++s) {
    book(lq(RCLINK.I(lk::kCJ), 2), -s, "CJHS", 3, 1);
    for (int c = 1; c <= 3; ++c) book(lq(lq(RCLINK.I(lk::kCJ), 2), s), -c, "CJHX", 0, 400 * slots, 3);
  }
  const int lvh = book(RCLINK.I(lk::kCV), -2, "CVTH", 3, 3);
  IQ(lvh + 2) = n;
  const int lva = book(lvh, -2, "CVTA", n, 1);
  IQ(lva + 1) = n;
  std::vector<Helix> truth;
  for (int t = 1; t <= n; ++t) {
    const double pt = 0.5 + 4.5 * u(gen), q = u(gen) < 0.5 ? -1 : 1;
    Helix hx{{static_cast<float>(-q * 0.00015 * 4.35 / pt), static_cast<float>(6.283 * u(gen)),
              static_cast<float>(0.05 * g(gen)), static_cast<float>(-0.8 + 1.6 * u(gen)),
              static_cast<float>(2 * g(gen))}};
    truth.push_back(hx);
    const int lt = book(lq(RCLINK.I(lk::kCJ), 4), -t, "CJTK", 6, 40, 3);
    Q(lt + 6) = 40;
    for (int j = 0; j < 5; ++j) Q(lt + 11 + j) = hx.h[j];
    const float cj[5] = {1e-10f, 1e-2f, 0.5f, 1e-4f, 1.0f};
    for (int j = 1; j <= 5; ++j) Q(lt + 15 + j * (j + 1) / 2) = cj[j - 1];
    const int lp = book(lq(lq(RCLINK.I(lk::kCJ), 4), t), -1, "CJTP", 0, 40);
    const int sector = 1 + (t - 1) % 24;
    const int lhs = lq(lq(RCLINK.I(lk::kCJ), 2), sector);
    const double k = hx.h[0], phi = hx.h[1], d0 = hx.h[2];
    for (int i = 1; i <= 40; ++i) {
      const double s = 25 + 3.8 * (i - 1), psi = 2 * k * s;
      const double a = std::sin(psi) / (2 * k), b = (1 - std::cos(psi)) / (2 * k);
      double x = -d0 * std::sin(phi) + a * std::cos(phi) - b * std::sin(phi);
      double y = d0 * std::cos(phi) + a * std::sin(phi) + b * std::cos(phi);
      const double r = std::hypot(x, y), dp = 0.02 * g(gen);
      x -= dp * y / r, y += dp * x / r;
      const int pt = 400 * ((t - 1) / 24) + i;
      IQ(lp + i) = 10000 * sector + pt;
      Q(lq(lhs, 1) + pt) = static_cast<float>(x);
      Q(lq(lhs, 2) + pt) = static_cast<float>(y);
      Q(lq(lhs, 3) + pt) = static_cast<float>(hx.h[4] + hx.h[3] * s + 1.6 * g(gen));
    }
    const int lv = book(lq(lvh, 2), -t, "CVTK", 6, 33, 3);
    IQ(lv + 3) = 8, IQ(lv + 4) = 8;
    for (int j = 0; j < 5; ++j) Q(lv + 11 + j) = hx.h[j];
    const float cv[5] = {1e-9f, 1e-2f, 0.5f, 1e-3f, 0.01f};
    for (int j = 1; j <= 5; ++j) Q(lv + 15 + j * (j + 1) / 2) = cv[j - 1];
    Q(lv + 33) = 1;
  }
  return truth;
}

// The event step (matching with the CV tracks, final fit, tree), per track.
void BM_CtEvent(benchmark::State& state) {
  job();
  std::mt19937 gen(5);
  const int n = static_cast<int>(state.range(0));
  double matched = 0, tracks = 0, sum2 = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Helix> truth = event(n, gen);
    // The CV hits of the matched tracks are not in this event: the tracks
    // are fitted from their CJ hits.
    CTLUSE.I(ct::kFinCV) = 0;
    state.ResumeTiming();
    CTBAT();
    state.PauseTiming();
    const int lct = lq(RCLINK.I(lk::kCD), 4);
    for (int k = 1; k <= n; ++k) {
      const int l = lq(lct, k);
      tracks += 1;
      if (Q(l + 46) < 999.0f) matched += 1;
      const double d = (Q(l + 11) - truth[k - 1].h[0]) / truth[k - 1].h[0];
      sum2 += d * d;
    }
    state.ResumeTiming();
  }
  CTLUSE.I(ct::kFinCV) = 1;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.counters["tracks"] = tracks;
  state.counters["rms_dkappa_over_kappa"] = tracks > 0 ? std::sqrt(sum2 / tracks) : 0;
  state.counters["cv_matched"] = tracks > 0 ? matched / tracks : 0;
}
BENCHMARK(BM_CtEvent)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// The final fit of one track of 40 CJ hits.
void BM_CtFit(benchmark::State& state) {
  job();
  std::mt19937 gen(7);
  event(1, gen);
  MZLINT(GCBANK.I(gcbank::IXSTOR), "/CTLINK/", CTLINK.I(1), CTLINK.I(12), CTLINK.I(1));
  MZLINT(GCBANK.I(gcbank::IXSTOR), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(17), CTLTMP.I(1));
  CTLUSE.I(ct::kUseCV) = 0;
  CTMSET();
  CTBKFT();
  CTLUSE.I(ct::kUseCV) = 1;
  CTLINK.I(ct::kLCTTS) = lq(lq(RCLINK.I(lk::kCD), 4), 1);
  const int lth = lq(CTLINK.I(ct::kLCTTS), 1);
  CTLINK.I(ct::kLCTTR) = lq(CTLINK.I(ct::kLCTTS), 2);
  CTLINK.I(ct::kLCTR1) = lq(CTLINK.I(ct::kLCTTR), 1);
  CTLINK.I(ct::kLCTR2) = lq(CTLINK.I(ct::kLCTTR), 2);
  std::vector<int32_t> chit(40);
  std::vector<float> xyz(120), cov(360), e1(40), e2(40);
  for (int i = 0; i < 40; ++i) chit[i] = IQ(lth + 1 + i) % 100000000;
  int iok = 0;
  CTGETH(40, chit.data(), 2, xyz.data(), cov.data(), iok);
  for (auto _ : state) {
    int ifail = 0;
    CTFIT1(1, 40, chit.data(), xyz.data(), cov.data(), e1.data(), e2.data(), ifail);
    benchmark::DoNotOptimize(ifail);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CtFit)->Unit(benchmark::kMicrosecond);

}  // namespace
