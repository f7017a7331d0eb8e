// Dense raw data: bit fields through the write and read cursors against a
// plain copy of the words, and whole events packed and unpacked.
#include <benchmark/benchmark.h>

#include <algorithm>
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
constexpr int kFields = 60000;  // 13-bit fields: about 24,400 words

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    return true;
  }();
  (void)once;
  g_sink.clear();
}


// An event with the raw banks of the TB, TR, SC, SI and SW blocks.
void event() {
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  dd::book_da();
  auto da = [] { return RCLINK.I(lk::kDA); };
  std::vector<int32_t> tb = {1 + 6 * 40};
  for (int s = 1; s <= 40; ++s)
    for (int32_t v : {s, 100 + s, -100 - s, 50 * s, -50 * s, 0}) tb.push_back(v);
  tb.push_back(21);
  for (int j = 0; j < 10; ++j) tb.push_back(16 * j + 1), tb.push_back(j * 3);
  tb.push_back(31);
  for (int j = 0; j < 15; ++j) tb.push_back(j + 1), tb.push_back(j * 7);
  tb.push_back(1);
  xtavo_test::book_words("TBRA", da(), 4, tb);
  std::vector<int32_t> tr = {14, 100, 100};
  for (int i = 4; i <= 14; ++i) tr.push_back(i == 11 ? 20 : i);
  for (int i = 0; i < 220; ++i) tr.push_back(i * 977);
  xtavo_test::book_words("TRRA", da(), 15, tr);
  std::vector<int32_t> sc(50);
  for (int i = 0; i < 50; ++i) sc[i] = i;
  xtavo_test::book_words("SCRA", da(), 17, sc);
  xtavo_test::book_words("SIRA", da(), 20, {1, 2, 3}, 4);
  for (int n = 0; n < 40; ++n) {
    std::vector<int32_t> w(208, n);
    w[2] = 100;
    xtavo_test::book_words("SIRD", LQ(da() - 20), 1, w);
  }
  xtavo_test::book_words("SWRA", da(), 22, {0}, 7);
  std::vector<int32_t> sw = {-1, -1, 9, -1, 63};
  std::vector<int> h;
  for (int wedge = 0; wedge < 16; ++wedge) {
    h.push_back(0x4000 | 2 << 4 | wedge);
    h.push_back(0x8000);
    for (int p = 0; p < 64; ++p) h.push_back(p % 3 == 0 ? 1020 : 800 + p);
  }
  for (size_t i = 0; i < h.size(); i += 2) sw.push_back(static_cast<int32_t>(static_cast<uint32_t>(h[i]) << 16 | h[i + 1]));
  xtavo_test::book_words("SWRR", LQ(da() - 22), 1, sw);
  xtavo_test::book_words("SWRL", LQ(da() - 22), 2, sw);
}

int g_event = 0;

// The event's raw banks packed and written as DD banks.
void pack() {
  CRO.I(cro::header(hword::kEvt)) = ++g_event;
  for (int level = 4; level <= 9; ++level) DDRBAT(level);
}

}  // namespace

static void BM_DdAddFields(benchmark::State& st) {
  job();
  for (auto _ : st) {
    PTROUT() = 2;
    BITOUT() = 1;
    for (int i = 0; i < kFields; ++i) DDADD(i, 13);
    benchmark::DoNotOptimize(DDBUFF(2));
  }
  st.SetItemsProcessed(st.iterations() * kFields);
}
BENCHMARK(BM_DdAddFields);

static void BM_DdTakeFields(benchmark::State& st) {
  job();
  PTROUT() = 2;
  BITOUT() = 1;
  for (int i = 0; i < kFields; ++i) DDADD(i, 13);
  for (auto _ : st) {
    PTRIN() = 2;
    BITIN() = 1;
    int32_t v = 0, sum = 0;
    for (int i = 0; i < kFields; ++i) {
      DDTAKE(v, 13);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kFields);
}
BENCHMARK(BM_DdTakeFields);

// The same stream's words copied whole: the floor for moving the data.
static void BM_PlainWordCopy(benchmark::State& st) {
  const int nwords = kFields * 13 / 32 + 1;
  std::vector<int32_t> from(nwords, 7), to(nwords);
  for (auto _ : st) {
    std::copy(from.begin(), from.end(), to.begin());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * nwords);
}
BENCHMARK(BM_PlainWordCopy);

static void BM_PackEvent(benchmark::State& st) {
  job();
  event();
  for (auto _ : st) pack();
  st.SetItemsProcessed(st.iterations());
  st.counters["stream_words"] = static_cast<double>(DDBUFF(1));
}
BENCHMARK(BM_PackEvent);

static void BM_UnpackEvent(benchmark::State& st) {
  job();
  event();
  pack();
  DDPARM.I(dd::kOverride) = 1;  // every unpacker rebuilds its banks
  RECNTL.I(rec::kLimitW) = -1;  // the "dropping to recreate" warnings not printed
  for (auto _ : st) {
    CRO.I(cro::header(hword::kEvt)) = ++g_event;
    DDGET();
    const int32_t all[] = {0};
    DDUNPK(all, 1);
  }
  DDPARM.I(dd::kOverride) = 0;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_UnpackEvent);
