// The jet-chamber digit preprocessing per event of multihadron size: digits
// made from FADC records (decoding, pulses, charges, hit lists, digits)
// against digits read as they are. Each event has tracks crossing the
// chamber radially: one pulse per crossed wire at both ends, its drift time
// rising with the distance from the track's sector edge. The counters give
// the hits per event and, for the FADC path, the fraction of pulses found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tracking/jet/detail/jc.hpp"
#include "tracking/jet/jet.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kTracks = 30;

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    jc::register_calkcj();
    JCRDRC();
    const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
    for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
    const int limits[5] = {120, 800, 150, 3000, 400};
    for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
    JCDSTR.I(61) = 20000, JCDSTR.I(62) = 13332, JCDSTR.I(63) = 6666;
    JCDSTR.I(33) = 0;
    JCCNL();
    return true;
  }();
  (void)once;
}

// The hits of one event: per sector the (wire, start bin) of each pulse.
struct Hit {
  int wire, bin;
};
std::vector<std::vector<Hit>> event_hits(std::mt19937& rng) {
  std::vector<std::vector<Hit>> hits(25);
  std::uniform_int_distribution<int> sector(1, 24), bin(60, 900), first(1, 20);
  for (int t = 0; t < kTracks; ++t) {
    const int s = sector(rng), b0 = bin(rng);
    for (int w = first(rng); w <= 159; ++w) hits[s].push_back({w, b0 + (w % 7)});
  }
  for (auto& v : hits)
    std::sort(v.begin(), v.end(), [](const Hit& a, const Hit& b) { return a.wire != b.wire ? a.wire < b.wire : a.bin < b.bin; });
  return hits;
}

int book(int32_t& lsup, int jb, const char* id, int nl, int nd) {
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, lsup, jb, id, nl, nl, nd, 2, 0);
  return l;
}

// A 24-sample record of one pulse at both ends.
void record(std::vector<int32_t>& w, const Hit& h) {
  static const int kCodes[24] = {4, 4, 4, 4, 20, 40, 50, 45, 35, 25, 15, 10, 7, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  w.push_back(static_cast<int32_t>(h.wire | (h.bin << 8) | (24 << 20) | (1u << 30)));
  for (int i = 0; i < 24; i += 2)
    w.push_back(static_cast<int32_t>((static_cast<uint32_t>(kCodes[i]) << 24) | (static_cast<uint32_t>(kCodes[i]) << 16) |
                                     (static_cast<uint32_t>(kCodes[i + 1]) << 8) | static_cast<uint32_t>(kCodes[i + 1])));
}

void new_event(int experiment) {
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 2) = experiment;
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), -3, "DA  ", 14, 40);
  book(LQ(RCLINK.I(lk::kREV) - 3), -2, "CJRA", 10, 10);
}

void fadc_event(const std::vector<std::vector<Hit>>& hits) {
  new_event(1001);
  int32_t& ra = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 2);
  book(ra, -1, "CJFA", 24, 72);
  for (int s = 1; s <= 24; ++s) {
    if (hits[s].empty()) continue;
    std::vector<int32_t> w;
    int n = 0, last_wire = -1;
    for (const Hit& h : hits[s]) {
      if (h.wire == last_wire) continue;  // one record per wire here
      last_wire = h.wire;
      record(w, h);
      ++n;
    }
    const int32_t fa = LQ(ra - 1);
    IQ(fa + 3 * s - 1) = n, IQ(fa + 3 * s) = static_cast<int>(w.size());
    int32_t fa2 = fa;
    const int l = book(fa2, -s, "CJRP", 0, static_cast<int>(w.size()));
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  }
}

void digit_event(const std::vector<std::vector<Hit>>& hits) {
  new_event(1001);
  int32_t& ra = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 2);
  book(ra, -3, "CJDG", 24, 4);
  for (int s = 1; s <= 24; ++s) {
    std::vector<Hit> v;
    int last = -1;
    for (const Hit& h : hits[s])
      if (h.wire != last) v.push_back(h), last = h.wire;
    const int n = static_cast<int>(v.size());
    int32_t& dg = LQ(ra - 3);
    const int sb = book(dg, -s, "CJDS", 13, 1);
    IQ(sb + 1) = n;
    int32_t sbr = sb;
    const int lw = book(sbr, -1, "CJDW", 0, 160);
    sbr = LQ(dg - s);
    const int lc = book(sbr, -2, "CJDC", 0, 160);
    for (int i = 0; i < n; ++i) {
      if (IQ(lc + v[i].wire) == 0) IQ(lw + v[i].wire) = i;
      ++IQ(lc + v[i].wire);
    }
    for (int j = 3; j <= 7; ++j) {
      sbr = LQ(dg - s);
      const int l = book(sbr, -j, "CJDI", 0, n);
      for (int i = 0; i < n; ++i) IQ(l + i + 1) = j == 3 ? v[i].wire : j == 4 ? 100000 * v[i].bin / 100 : j == 6 ? 500 : 0;
    }
    sbr = LQ(dg - s);
    book(sbr, -13, "CJDX", 0, n);
  }
}

int total_hits(const std::vector<std::vector<Hit>>& hits) {
  int n = 0;
  for (int s = 1; s <= 24; ++s) {
    int last = -1;
    for (const Hit& h : hits[s])
      if (h.wire != last) ++n, last = h.wire;
  }
  return n;
}

void BM_JcbbatFromFadc(benchmark::State& state) {
  job();
  std::mt19937 rng(5);
  double events = 0, made = 0, wanted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto hits = event_hits(rng);
    fadc_event(hits);
    jc::reset_pre();
    JCSTR.I(1) = 2, JCSTR.I(8) = 0, JCSTR.I(9) = 0, JCSTR.I(10) = 0, JCSTR.I(11) = 0;
    state.ResumeTiming();
    JCBBAT();
    state.PauseTiming();
    for (int s = 1; s <= 24; ++s) made += jc::digits(s);
    wanted += total_hits(hits);
    ++events;
    state.ResumeTiming();
  }
  state.counters["hits_per_event"] = wanted / events;
  state.counters["found_fraction"] = wanted > 0 ? made / wanted : 0;
}
BENCHMARK(BM_JcbbatFromFadc)->Unit(benchmark::kMillisecond);

void BM_JcbbatFromDigits(benchmark::State& state) {
  job();
  std::mt19937 rng(5);
  double events = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto hits = event_hits(rng);
    digit_event(hits);
    jc::reset_pre();
    JCSTR.I(1) = -1, JCSTR.I(8) = 0, JCSTR.I(9) = 0, JCSTR.I(10) = 0, JCSTR.I(11) = 0;
    state.ResumeTiming();
    JCBBAT();
    state.PauseTiming();
    n += total_hits(hits);
    ++events;
    state.ResumeTiming();
  }
  state.counters["hits_per_event"] = n / events;
}
BENCHMARK(BM_JcbbatFromDigits)->Unit(benchmark::kMillisecond);

}  // namespace
