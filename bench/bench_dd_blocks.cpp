// Dense raw data of a busy event in the presampler, track-trigger and muon
// end-cap blocks: each block packed from its raw banks, and unpacked again
// from the stream, per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;

int da() { return RCLINK.I(lk::kDA); }

// PBRA with 40 one-reading records of 64 channels and 20 wire clusters of
// 32 channels, as the hardware writes them.
void pb_bank() {
  std::vector<uint32_t> h = {0, 0};
  for (int r = 0; r < 60; ++r) {
    const bool wire = r >= 40;
    const int nch = wire ? 32 : 64;
    h.push_back(static_cast<uint32_t>(r % 64) | (wire ? 2u : 0u) << 9 | 0x8000u);
    h.push_back(static_cast<uint32_t>(wire ? 2 * nch : nch));
    for (int c = 0; c < nch; ++c) {
      const int v = (c % 7 == 3 || c % 7 == 4) ? 300 + 13 * c : 5;
      if (wire) {
        h.push_back(static_cast<uint32_t>(c % 5 == 0 ? 0x10000 - 40 : 30));
        h.push_back(static_cast<uint32_t>(2048 + v));
      } else {
        h.push_back(static_cast<uint32_t>(1024 + v));
      }
    }
  }
  if (h.size() % 2) h.push_back(0xFFFF);
  std::vector<int32_t> w;
  for (size_t i = 0; i < h.size(); i += 2) w.push_back(static_cast<int32_t>(h[i] << 16 | h[i + 1]));
  w[0] = static_cast<int32_t>(2 * (w.size() + 1));
  w.push_back(-1);
  for (int i = 0; i < 32; ++i) w.push_back(0x0A090A09);
  w.push_back(0x0123);
  const int l = xtavo_test::book_words("PBRA", da(), 5, w, 1);
  IQ(l) = (IQ(l) & ~31) | 0x1E;
}

// TTRA with 60 hits in each of the 24 sectors and their board banks.
void tt_bank() {
  xtavo_test::book_words("TTRA", da(), 16, {2, 0, 0, 0, 0, 0, 0}, 26);
  std::vector<int32_t> z;
  for (int s = 1; s <= 24; ++s) {
    z.push_back(s), z.push_back(60);
    for (int i = 0; i < 60; ++i) z.push_back(static_cast<int32_t>((1u + i % 25) << 16 | (1u + (i * 37) % 160) << 24));
  }
  xtavo_test::book_words("CJZM", LQ(da() - 16), 1, z);
  for (int s = 1; s <= 24; ++s) {
    const int k = s % 2 ? 1 : 2;
    std::vector<int32_t> b(static_cast<size_t>(71 + 8 * k), 0x01230123);
    xtavo_test::book_words(k == 1 ? "TTF1" : "TTF2", LQ(da() - 16), s + 2, b, k);
    for (int j = 1; j <= k; ++j) xtavo_test::book_words("TTCV", LQ(LQ(da() - 16) - (s + 2)), j, std::vector<int32_t>(38, 0x00150215));
  }
}

// MERA with 100 groups of 40 hits.
void me_bank() {
  std::vector<int32_t> w(42, 0);
  w[0] = 34, w[35] = 5, w[36] = 4, w[41] = 100;
  for (int g = 0; g < 100; ++g) {
    w.push_back(40);
    for (int i = 0; i < 40; ++i) w.push_back((100 + i) | (g % 16) << 23 | (g % 8) << 27);
  }
  xtavo_test::book_words("MERA", da(), 13, w);
}

void event() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    return true;
  }();
  (void)once;
  g_sink.clear();
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  dd::book_da();
  pb_bank();
  tt_bank();
  me_bank();
}

// One packer run into an empty stream.
void pack(int32_t code) {
  PTROUT() = 2;
  BITOUT() = 1;
  (code == 5 ? DDPBPK : DDTTPK)();
  DDBUFF(1) = PTROUT() - 1;
}

void bench_pack(benchmark::State& st, int32_t code) {
  event();
  for (auto _ : st) pack(code);
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(DDBUFF(1) - 1);
}

void bench_unpack(benchmark::State& st, int32_t code, void (*routine)()) {
  event();
  pack(code);
  DDPARM.I(dd::kOverride) = 1;   // the bank rebuilt every time
  RECNTL.I(rec::kLimitW) = -1;  // without the "dropping to recreate" warnings
  for (auto _ : st) routine();
  DDPARM.I(dd::kOverride) = 0;
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(DDBUFF(1) - 1);
}

}  // namespace

static void BM_PackPb(benchmark::State& st) { bench_pack(st, 5); }
static void BM_UnpackPb(benchmark::State& st) { bench_unpack(st, 5, DDPBUP); }
static void BM_PackTt(benchmark::State& st) { bench_pack(st, 16); }
static void BM_UnpackTt(benchmark::State& st) { bench_unpack(st, 16, DDTTUP); }
static void BM_UnpackMe(benchmark::State& st) {
  event();
  // The block encoded once by hand: 100 groups of 40 hits, scheme 1.
  std::vector<uint32_t> w;
  int bit = 0;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if (bit == 0) w.push_back(0);
      if ((v >> i) & 1u) w.back() |= 1u << bit;
      bit = (bit + 1) % 32;
    }
  };
  put(100, 7);
  for (int g = 0; g < 100; ++g) {
    put(40, 10), put(static_cast<uint32_t>(g % 16), 4), put(static_cast<uint32_t>(g % 8), 3);
    for (int i = 0; i < 40; ++i) put(static_cast<uint32_t>(100 + i), 23);
  }
  DDBUFF(2) = static_cast<int32_t>(13u | 1u << 6 | static_cast<uint32_t>(w.size() + 1) << 16);
  for (size_t i = 0; i < w.size(); ++i) DDBUFF(3 + static_cast<int>(i)) = static_cast<int32_t>(w[i]);
  DDBUFF(1) = static_cast<int>(w.size()) + 2;
  DDPARM.I(dd::kOverride) = 1;
  RECNTL.I(rec::kLimitW) = -1;
  for (auto _ : st) DDMEUP();
  DDPARM.I(dd::kOverride) = 0;
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(w.size() + 1);
}
BENCHMARK(BM_PackPb);
BENCHMARK(BM_UnpackPb);
BENCHMARK(BM_PackTt);
BENCHMARK(BM_UnpackTt);
BENCHMARK(BM_UnpackMe);
