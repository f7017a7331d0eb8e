// The pole tips' event routine on made-up raw data: muon pairs (one road of
// ten strips and a minimum-ionising tower in each pole) and multihadrons
// (a few showers of towers and strips per pole, with noise), HPBAT per
// event against booking the event's raw banks alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 100;

// Raw words by HPRA link: towers and strips of pole 1, of pole 2.
struct Event {
  std::vector<int32_t> words[4];
};

int32_t tower(int pole, int sector, int pad, int adc) {
  return static_cast<int32_t>(static_cast<uint32_t>((pole - 1) << 15 | sector << 8 | pad) << 16 | adc);
}
// A run of n strips from strip k (1-64) of a sector and layer.
int32_t strips(int pole, int sector, int layer, int k, int n) {
  const int group = 16 * (layer - 1) + 2 * (sector - 1) + (k > 32 ? 2 : 1) + (pole == 2 ? 256 : 0);
  return static_cast<int32_t>(static_cast<uint32_t>((group - 1) * 32 + (k - 1) % 32) << 16 | n);
}

Event made_up(int kind, std::mt19937& rng) {
  Event e;
  std::uniform_int_distribution<int> sector(1, 8), pad(1, 21), strip(1, 60), layer(1, 10);
  for (int pole = 1; pole <= 2; ++pole) {
    auto& t = e.words[2 * pole - 2];
    auto& s = e.words[2 * pole - 1];
    const int showers = kind == 0 ? 1 : 2 + static_cast<int>(rng() % 3);
    for (int c = 0; c < showers; ++c) {
      const int sec = sector(rng), p = pad(rng), k = strip(rng);
      if (kind == 0) {
        t.push_back(tower(pole, sec, p, 30));
        for (int l = 1; l <= 10; ++l) s.push_back(strips(pole, sec, l, k, 1));
        continue;
      }
      for (int j = 0; j < 6; ++j) t.push_back(tower(pole, sec, 1 + (p + j) % 21, 50 + static_cast<int>(rng() % 800)));
      for (int l = 1; l <= 10; ++l) s.push_back(strips(pole, sec, l, std::min(k + static_cast<int>(rng() % 3), 62), 3));
    }
    for (int j = 0; j < 3; ++j) s.push_back(strips(pole, sector(rng), layer(rng), strip(rng), 1));
  }
  return e;
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    CRO.I(cro::kExperiment) = 1005;
    CRO.I(cro::header(2)) = 1005;
    xtavo_test::hadron_run();
    HPINIT();
    HPSETR();
    HPCALR();
    std::mt19937 rng(3);
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < kEvents; ++i) ev[k].push_back(made_up(k, rng));
    return true;
  }();
  (void)ready;
  return ev[kind];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = 1005;
  int da = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
  const int ra = xtavo_test::book(da, 11, "HPRA", 4, 64);
  const char* names[4] = {"HPRT", "HPRS", "HPLT", "HPLS"};
  for (int j = 0; j < 4; ++j) xtavo_test::book_words(names[j], ra, j + 1, e.words[j]);
}

void BM_HpRead(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
}

void BM_HpBat(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  double clusters = 0, muons = 0;
  for (auto _ : st) {
    read_event(ev[k++ % ev.size()]);
    HPBAT();
    const int cl = hp::hpcl();
    clusters += zebra::bank::rword(cl, 9);
    int n = 0;
    HPFNMU(n);
    muons += n;
  }
  st.counters["clusters/event"] = benchmark::Counter(clusters / static_cast<double>(st.iterations()));
  st.counters["muons/event"] = benchmark::Counter(muons / static_cast<double>(st.iterations()));
}

}  // namespace

BENCHMARK(BM_HpRead)->Arg(0)->Arg(1)->ArgName("multihadron");
BENCHMARK(BM_HpBat)->Arg(0)->Arg(1)->ArgName("multihadron");
