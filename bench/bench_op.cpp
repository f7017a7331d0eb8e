// OP's pattern recognition on a synthetic multi-track event: in each of the
// 24 sectors two or three straight tracks over 60 to 120 wires and some
// noise digits; per event the driver runs OP again (mode 2) and the result
// tracks are counted against the tracks made (one per sector piece).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "tracking/jet/detail/jc.hpp"
#include "tracking/jet/detail/op.hpp"
#include "tracking/jet/jet.hpp"
#include "tracking/jet/op.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;

void job() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
  RECNTL.I(1) = -2;
  op::card_defaults();
  CRO.I(cro::header(2)) = 1500;
  OPPCL4();
}

int book(int sup, int j, const char* name, const std::vector<int32_t>& w, int nl = 0) {
  int32_t lsup = sup, l = 0;
  MZBOOK(QVBANK.I(1), l, lsup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
  for (size_t i = 0; i < w.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = w[i];
  return l;
}

struct Event {
  std::vector<std::vector<std::pair<int, int>>> hits;  // per sector: (wire, time)
  int made = 0;
};

Event make_event(uint32_t seed) {
  Event ev;
  ev.hits.resize(24);
  uint32_t r = seed;
  auto next = [&r] { return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) & 0xFFFF); };
  for (int s = 0; s < 24; ++s) {
    const int tracks = 2 + next() % 2;
    for (int k = 0; k < tracks; ++k) {
      const int first = 159 - next() % 20, len = 60 + next() % 60;
      const int t0 = 20000 + 70000 * k + next() % 20000, slope = next() % 600 - 300;
      for (int w = first; w > first - len && w >= 1; --w)
        if (next() % 20 != 0) ev.hits[s].push_back({w, t0 + slope * (first - w)});
      ++ev.made;
    }
    for (int n = 0; n < 40; ++n) ev.hits[s].push_back({1 + next() % 159, 1000 + next() % 280000});
  }
  return ev;
}

void load(const Event& ev) {
  xtavo_test::new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = 1500;
  const int da = book(rev, 3, "DA", std::vector<int32_t>(40, 0), 24);
  RCLINK.I(lk::kDA) = da;
  const int ra = book(da, 2, "CJRA", std::vector<int32_t>(10, 0), 30);
  book(ra, 3, "CJDG", std::vector<int32_t>(4, 0), 24);
  for (int s = 1; s <= 24; ++s) {
    auto h = ev.hits[s - 1];
    std::sort(h.begin(), h.end());
    std::vector<int32_t> dw(160, 0), dc(160, 0), dt, dn;
    size_t i = 0;
    for (int w = 1; w <= 160; ++w) {
      dw[w - 1] = static_cast<int32_t>(dt.size());
      for (; i < h.size() && h[i].first == w; ++i) dt.push_back(h[i].second), dn.push_back(w), ++dc[w - 1];
    }
    const int n = static_cast<int>(dt.size());
    book(jc::cjdg(), s, "CJDS", {n}, 8);
    const std::vector<int32_t> zero(n, 0), z(n, 300);
    const std::vector<std::vector<int32_t>> items = {dw, dc, dn, dt, z, zero, zero, zero};
    const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
    for (int k = 0; k < 8; ++k) book(jc::link(jc::cjdg(), s), k + 1, names[k], items[k]);
  }
}

void BM_OpEvent(benchmark::State& state) {
  job();
  OPSTEE.I(1) = 2;
  const Event ev = make_event(4711);
  int64_t found = 0, events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(ev);
    state.ResumeTiming();
    int iret = 0;
    OPFCRO(iret);
    state.PauseTiming();
    int32_t lop = 0;
    op::OPFON4(lop);
    found += jc::word(lop, 1);
    ++events;
    state.ResumeTiming();
  }
  state.counters["made_per_event"] = ev.made;
  state.counters["found_per_event"] = events ? static_cast<double>(found) / static_cast<double>(events) : 0.0;
}
BENCHMARK(BM_OpEvent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
