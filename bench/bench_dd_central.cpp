// Dense raw data of a busy event in the central detector: each block packed
// from its raw banks and its track hit lists, and unpacked again from the
// stream, per second.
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

int book(const char* name, int32_t sup, int j, const std::vector<int32_t>& w, int nl = 0) {
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, sup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
  for (size_t i = 0; i < w.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = w[i];
  return l;
}
int da() { return RCLINK.I(lk::kDA); }

constexpr uint32_t kSectorCodes[36] = {0x101, 0x111, 0x102, 0x112, 0x201, 0x211, 0x301, 0x311, 0x302,
                                       0x312, 0x202, 0x212, 0x401, 0x411, 0x402, 0x412, 0x501, 0x511,
                                       0x601, 0x611, 0x602, 0x612, 0x701, 0x711, 0x801, 0x811, 0x802,
                                       0x812, 0x702, 0x712, 0x901, 0x911, 0x902, 0x912, 0xA01, 0xA11};

// CVRA with every sector hit on every wire (2 hits on each), 40 central
// tracks crossing the chamber, each with one hit per wire of a sector and
// its neighbour, and the run-condition banks of real data.
void cv_event() {
  std::vector<int32_t> w;
  for (int s = 0; s < 36; ++s) {
    w.push_back(static_cast<int32_t>(kSectorCodes[s] | (2u * 36u + 1u) << 16));
    for (int wire = 1; wire <= 18; ++wire)
      for (int h = 0; h < 2; ++h) {
        const uint32_t tdc = static_cast<uint32_t>(100 + 37 * wire + 400 * h + s) & 0xFFFu;
        w.push_back(static_cast<int32_t>(static_cast<uint32_t>(wire) | 2u << 5 | (static_cast<uint32_t>(s) & 63u) << 9 |
                                         tdc << 16 | static_cast<uint32_t>(wire % 16) << 28));
      }
  }
  const int lra = book("CVRA", da(), 1, w, 9);
  book("CVRH", lra, 4, {5, 120000, 960412, 5800002, 130000, 960412, 2000, 2100, 10000, 10000});
  book("CVRR", lra, 1, {0, 0xABC << 16, 0x123});
  book("CVRP", lra, 3, {77});
  const int ntrk = 40;
  int32_t lct = 0, lcd = LQ(RCLINK.I(lk::kREV) - 4);
  MZBOOK(QVBANK.I(1), lct, lcd, -4, "CT", ntrk, ntrk, 1, 2, 0);
  IQ(lct + 1) = ntrk;
  for (int t = 1; t <= ntrk; ++t) {
    const int sector = 1 + (2 * t) % 36;
    std::vector<int32_t> codes;
    for (int s : {sector, sector + 1}) {
      for (int n = 1; n <= 12; ++n) codes.push_back(1000000 + 10000 * s + 100 * (2 * n - t % 2) + 1 + t % 2);
      for (int n = 1; n <= 6; ++n) codes.push_back(1000000 + 10000 * (s + 36) + 100 * (2 * n - t % 2) + 2);
    }
    std::vector<int32_t> ts(48, 0);
    ts[3] = static_cast<int32_t>(codes.size());
    ts[4] = 24 + 1200;
    const int l = book("CTTS", LQ(LQ(RCLINK.I(lk::kREV) - 4) - 4), t, ts, 5);
    codes.push_back(0), codes.push_back(0);
    book("CTTH", l, 1, codes, 3);
  }
}

void event() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    return true;
  }();
  (void)once;
  g_sink.clear();
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 2) = 3;
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  dd::book_da();
  cv_event();
}

// One packer run into an empty stream.
void pack(void (*packer)()) {
  PTROUT() = 2;
  BITOUT() = 1;
  packer();
  DDBUFF(1) = PTROUT() - 1;
}

void bench_pack(benchmark::State& st, void (*packer)()) {
  event();
  for (auto _ : st) pack(packer);
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(DDBUFF(1) - 1);
}

void bench_unpack(benchmark::State& st, void (*packer)(), void (*unpacker)()) {
  event();
  pack(packer);
  // The track banks are rebuilt from the block every time.
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(LQ(RCLINK.I(lk::kREV) - 4) - 4), "L");
  DDPARM.I(1) = 1;   // the raw bank rebuilt every time
  RECNTL.I(3) = -1;  // without the "dropping to recreate" warnings
  for (auto _ : st) {
    unpacker();
    const int lcd = LQ(RCLINK.I(lk::kREV) - 4);
    if (LQ(lcd - 4) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lcd - 4), "L");
  }
  DDPARM.I(1) = 0;
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(DDBUFF(1) - 1);
}

}  // namespace

static void BM_PackCv(benchmark::State& st) { bench_pack(st, DDCVPK); }
static void BM_UnpackCv(benchmark::State& st) { bench_unpack(st, DDCVPK, DDCVUP); }
BENCHMARK(BM_PackCv);
BENCHMARK(BM_UnpackCv);
