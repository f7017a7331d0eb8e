// The Z-chamber event step on synthetic FADC events: every cell crossed by
// a straight track gives one pulse per wire with its drift time rising along
// the wires, smeared; the whole step (pulses, multiplexing, digits,
// segments) against the pulse analysis alone, with the fraction of crossed
// cells that give a segment and the spread of the z residuals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kCells = 4;  // cells crossed per crate: one per FADC set

int32_t& link3(int32_t l) { return LQ(l - 3); }

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    CZINIT();
    CZFFRD.R(57) = 0;  // fixed wire spacing
    CZFFRD.R(119) = 1;
    CZSETR();
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kDAC), -3, "CZCT", 5, 5, 50, 2, 0);
    IQ(l + 10) = 12, IQ(l + 11) = 2, IQ(l + 12) = 4;
    const int nl[6] = {0, 24, 24, 12, 0, 0}, nd[6] = {0, 10, 10, 0, 100, 17};
    const char* names[6] = {"", "CZCA", "CZGE", "CZMX", "CZGO", "CZCF"};
    for (int s = 1; s <= 5; ++s)
      MZBOOK(ixcons(), l, link3(RCLINK.I(lk::kDAC)), -s, names[s], nl[s], nl[s], nd[s], 3, 0);
    const int lct = link3(RCLINK.I(lk::kDAC));
    Q(LQ(lct - 1) + 1) = 100, Q(LQ(lct - 1) + 2) = 100, Q(LQ(lct - 1) + 4) = 20, Q(LQ(lct - 1) + 5) = 0.005f;
    Q(LQ(lct - 2) + 2) = 0.4f;
    Q(LQ(lct - 5) + 1) = 1, Q(LQ(lct - 5) + 3) = 1;
    Q(LQ(lct - 4) + 2) = 100, Q(LQ(lct - 4) + 6) = 20, Q(LQ(lct - 4) + 9) = 80, Q(LQ(lct - 4) + 10) = 0.4f;
    // Crate c: channel 12 (s - 1) + w reads wire w of cell s of chamber 2c - 1 and of chamber 2c.
    for (int c = 1; c <= 12; ++c) {
      MZBOOK(ixcons(), l, LQ(link3(RCLINK.I(lk::kDAC)) - 3), -c, "CZMX", 2, 2, 48, 2, 0);
      for (int k = 1; k <= 48; ++k) IQ(l + k) = k;
      for (int p = 1; p <= 2; ++p) {
        int32_t lm = 0;
        MZBOOK(ixcons(), lm, LQ(LQ(link3(RCLINK.I(lk::kDAC)) - 3) - c), -p, "CZMW", 0, 0, 48, 2, 0);
        for (int s = 1; s <= kCells; ++s)
          for (int w = 1; w <= 6; ++w) IQ(lm + 12 * (s - 1) + w) = 100 * (2 * c - 2 + p) + 10 * (2 * s - 1) + w;
      }
    }
    CZCLNK();
    return true;
  }();
  (void)once;
  g_sink.clear();
}

uint32_t header(int id, int first, int n) {
  return static_cast<uint32_t>(id) | static_cast<uint32_t>(first) << 8 | static_cast<uint32_t>(n) << 20;
}

// One event: every crate with a track in each of its cells.
void event(std::mt19937& rng, double smear_bins) {
  std::normal_distribution<double> gauss(0, smear_bins);
  std::uniform_real_distribution<double> flat(0, 1);
  xtavo_test::new_event();
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA  ", 23, 23, 23, 2, 0);
  RCLINK.I(lk::kDA) = l;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -3, "CZRA", 4, 4, 25, 2, 0);
  MZBOOK(ixevent(), l, link3(RCLINK.I(lk::kDA)), -1, "CZFA", 12, 12, 36, 2, 0);
  for (int c = 1; c <= 12; ++c) {
    std::vector<uint32_t> words;
    for (int s = 1; s <= kCells; ++s) {
      const double t0 = 150 + 300 * flat(rng), slope = 20 * (flat(rng) - 0.5);
      for (int w = 1; w <= 6; ++w) {
        const double tau = t0 + slope * w + gauss(rng);
        const int first = static_cast<int>(tau) - 10, n = 40;
        words.push_back(header(12 * (s - 1) + w, first, n));
        std::vector<int> v1(n), v2(n);
        for (int j = 0; j < n; ++j) {
          const double b = first + j;
          double x = 1 / (1 + std::exp(-(b - tau) / 0.8));
          if (b > tau + 3) x *= std::exp(-(b - tau - 3) / 8);
          v1[j] = std::clamp(static_cast<int>(std::lround(45 * x)) + 2, 1, 62);
          v2[j] = std::clamp(static_cast<int>(std::lround(30 * x)) + 2, 1, 62);
        }
        for (int j = 0; j < n; j += 2)
          words.push_back(static_cast<uint32_t>(v1[j] | v2[j] << 8) << 16 | static_cast<uint32_t>(v1[j + 1] | v2[j + 1] << 8));
      }
    }
    IQ(LQ(link3(RCLINK.I(lk::kDA)) - 1) + 3 * c - 1) = 6 * kCells;
    int32_t lc = 0;
    MZBOOK(ixevent(), lc, LQ(link3(RCLINK.I(lk::kDA)) - 1), -c, "CZCR", 0, 0, static_cast<int>(words.size()), 2, 0);
    for (std::size_t i = 0; i < words.size(); ++i) IQ(lc + 1 + static_cast<int>(i)) = static_cast<int32_t>(words[i]);
  }
}

void BM_CzEventStep(benchmark::State& state) {
  job();
  std::mt19937 rng(11);
  double segments = 0, events = 0, sum2 = 0, nres = 0;
  for (auto _ : state) {
    state.PauseTiming();
    event(rng, 0.3);
    state.ResumeTiming();
    CZBAT();
    state.PauseTiming();
    int nseg = 0;
    CZGSNO(nseg);
    segments += nseg;
    events += 1;
    const int lse = LQ(RCLINK.I(lk::kCZ) - 2);
    if (lse > 0)
      for (int g = 1; g <= IQ(lse + 4); ++g) {
        const int lsg = LQ(lse - g);
        if (lsg <= 0 || IQ(lsg + 1) == 0) continue;
        const int lsf = LQ(lsg - 7);
        for (int k = 0; k < IQ(lsg + 1); ++k)
          for (int i = 0; i < IQ(lsf + 33 * k + 1); ++i) {
            const double r = Q(lsf + 33 * k + 22 + i);
            sum2 += r * r, nres += 1;
          }
      }
    CZDROP();
    state.ResumeTiming();
  }
  // A track crosses one cell of each chamber pair: 12 crates x 4 cells.
  state.counters["segment_efficiency"] = segments / (events * 12 * kCells);
  state.counters["z_residual_rms_cm"] = nres > 0 ? std::sqrt(sum2 / nres) : 0;
  state.counters["smear_cm"] = 0.3 * 0.005;
}
BENCHMARK(BM_CzEventStep)->Unit(benchmark::kMillisecond);

void BM_CzPulseAnalysis(benchmark::State& state) {
  job();
  std::mt19937 rng(11);
  for (auto _ : state) {
    state.PauseTiming();
    event(rng, 0.3);
    CZLINT.clear();
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
    CZLINT.I(cz::kLCZRA) = link3(RCLINK.I(lk::kDA));
    CZLINT.I(cz::kLFADC) = LQ(CZLINT.I(cz::kLCZRA) - 1);
    state.ResumeTiming();
    CZPNTR();
    CZUDIG();
    state.PauseTiming();
    CZDROP();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CzPulseAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
