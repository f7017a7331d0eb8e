// The hadron calorimeter's event routines on raw events made here from the
// detector's numbers: muon pairs (one strip per layer along two straight
// roads, a tower each) and multihadron-like events (about 60 fired towers
// and 400 strips in showers). HBBAT, HEBAT and HMBAT per event against
// booking the event's raw banks alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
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

struct Event {
  std::vector<int32_t> address, data;
  std::vector<std::vector<int32_t>> parts = std::vector<std::vector<int32_t>>(33);
};

int32_t tower(int hw, int t) { return (t >= 3 && t <= 19 ? 1 : 2) << 27 | hw << 21 | t << 16; }
int32_t barrel_strip(int half, int wedge, int layer, int strip) {
  return 1 << 29 | half << 27 | wedge << 21 | layer << 16 | strip;
}

// The barrel strip of wedge w and layer l nearest to x across the wedge.
int strip_at(int w, int l, float x) {
  int best = 1;
  float d = 1e9f;
  for (int s = 1; s <= 100; ++s) {
    float xs = 0;
    int m = 0;
    HBSFXL(w, l, s, xs, m);
    if (std::fabs(xs - x) < d) d = std::fabs(xs - x), best = s;
  }
  return best;
}

Event muon_pair(std::mt19937& rng) {
  Event e;
  std::uniform_int_distribution<int> uw(1, 12);
  std::uniform_real_distribution<float> ux(-20, 20);
  const int w1 = uw(rng), w2 = w1 + 12;
  for (int w : {w1, w2}) {
    const float x = ux(rng);
    for (int l = 1; l <= 9; ++l) e.parts[static_cast<size_t>(w)].push_back(barrel_strip(1, w, l, strip_at(w, l, x)));
    e.address.push_back(tower(2 * w - 1, 11));
    e.data.push_back(300 << 16);
  }
  return e;
}

Event multihadron(std::mt19937& rng) {
  Event e;
  std::uniform_int_distribution<int> uh(1, 48), ut(1, 21), us(1, 80), ul(1, 9), ua(20, 3000);
  for (int k = 0; k < 60; ++k) e.address.push_back(tower(uh(rng), ut(rng))), e.data.push_back(ua(rng) << 16);
  for (int j = 0; j < 12; ++j) {
    const int w = 1 + (uh(rng) - 1) / 2, s0 = us(rng);
    for (int k = 0; k < 30; ++k)
      e.parts[static_cast<size_t>(w)].push_back(barrel_strip(1 + k % 2, w, ul(rng), std::min(100, s0 + k % 6)));
  }
  for (int p = 25; p <= 32; p += 3)
    for (int k = 0; k < 10; ++k)
      e.parts[static_cast<size_t>(p)].push_back(2 << 29 | 2 << 27 | 1 << 24 | 2 << 21 | (1 + k % 8) << 16 | (5 + k));
  return e;
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    CRO.I(cro::kExperiment) = 1009;
    CRO.I(cro::header(2)) = 1009;
    xtavo_test::hadron_run();
    std::mt19937 rng(11);
    for (int i = 0; i < kEvents; ++i) ev[0].push_back(muon_pair(rng)), ev[1].push_back(multihadron(rng));
    return true;
  }();
  (void)ready;
  return ev[kind];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  RCLINK.I(lk::kMC) = 1;
  int da = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
  const int ra = xtavo_test::book(da, 9, "HTRA", 5, 2);
  const int rd = xtavo_test::book(ra, 1, "HTRD", 9, 1);
  xtavo_test::book_words("HTEA", rd, 1, e.address);
  xtavo_test::book_words("HTET", zebra::bank::down(ra, 1), 2, e.data);
  const int hs = xtavo_test::book(RCLINK.I(lk::kDA), 10, "HSRA", 3, 40);
  const int rb = xtavo_test::book(hs, 2, "HSRB", 32, 0);
  for (int p = 1; p <= 32; ++p) {
    if (e.parts[static_cast<size_t>(p)].empty()) continue;
    const int part = xtavo_test::book(zebra::bank::down(zebra::bank::down(RCLINK.I(lk::kDA), 10), 2), p, "HSRD", 5, 1);
    xtavo_test::book_words("HSEA", part, 1, e.parts[static_cast<size_t>(p)]);
  }
  (void)rb;
}

void BM_HcRead(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
}

void BM_HcBat(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  double records = 0, muons = 0;
  for (auto _ : st) {
    read_event(ev[k++ % ev.size()]);
    HBBAT();
    HEBAT();
    HMBAT();
    records += IQ(RCLINK.I(lk::kHM) + 1);
    muons += zebra::bank::iword(zebra::bank::down(RCLINK.I(lk::kHB), 3), 1);
  }
  st.counters["records/event"] = benchmark::Counter(records / static_cast<double>(st.iterations()));
  st.counters["barrel muons/event"] = benchmark::Counter(muons / static_cast<double>(st.iterations()));
}

}  // namespace

BENCHMARK(BM_HcRead)->Arg(0)->Arg(1)->ArgName("multihadron");
BENCHMARK(BM_HcBat)->Arg(0)->Arg(1)->ArgName("multihadron");
