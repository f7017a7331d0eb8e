// Dense raw data of a busy event in the central detector: each block packed
// from its raw banks and its track hit lists, and unpacked again from the
// stream, per second, with the block's size beside the raw banks' words.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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
  const int lra = xtavo_test::book_words("CVRA", da(), 1, w, 9);
  xtavo_test::book_words("CVRH", lra, 4, {5, 120000, 960412, 5800002, 130000, 960412, 2000, 2100, 10000, 10000});
  xtavo_test::book_words("CVRR", lra, 1, {0, 0xABC << 16, 0x123});
  xtavo_test::book_words("CVRP", lra, 3, {77});
  const int ntrk = 40;
  int32_t lct = 0, lcd = LQ(RCLINK.I(lk::kREV) - 4);
  MZBOOK(ixevent(), lct, lcd, -4, "CT", ntrk, ntrk, 1, 2, 0);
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
    const int l = xtavo_test::book_words("CTTS", LQ(LQ(RCLINK.I(lk::kREV) - 4) - 4), t, ts, 5);
    codes.push_back(0), codes.push_back(0);
    xtavo_test::book_words("CTTH", l, 1, codes, 3);
  }
}

// Data words of a bank and of everything hanging below it.
int tree_words(int l) {
  if (l <= 0) return 0;
  int n = IQ(l - 1);
  for (int j = 1; j <= IQ(l - 2); ++j) n += tree_words(LQ(l - j));
  return n;
}

// Fields appended from bit 1 of word 0 upwards, low bits first.
class Bits {
 public:
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if (bit_ == 0) words_.push_back(0);
      if ((v >> i) & 1u) words_.back() |= 1u << bit_;
      bit_ = (bit_ + 1) % 32;
    }
  }
  void next_word() { bit_ = 0; }
  // The words behind a block header word (code, scheme, length).
  std::vector<uint32_t> block(int code, int scheme) const {
    std::vector<uint32_t> b{0};
    b.insert(b.end(), words_.begin(), words_.end());
    b[0] = static_cast<uint32_t>(code) | static_cast<uint32_t>(scheme) << 6 | static_cast<uint32_t>(b.size()) << 16;
    return b;
  }

 private:
  std::vector<uint32_t> words_;
  int bit_ = 0;
};

int cd() {
  const int rev = RCLINK.I(lk::kREV);
  if (LQ(rev - 4) <= 0) xtavo_test::book_words("CD", rev, 4, std::vector<int32_t>(11, 0), 9);
  return LQ(rev - 4);
}

// CT with its candidates, each with its hit codes.
// CTTS word 6 counts the jet-chamber hits, word 7 the Z-chamber ones.
void ct_tracks(const std::vector<std::vector<int32_t>>& codes, int count_word) {
  const int n = static_cast<int>(codes.size());
  const int lct = xtavo_test::book_words("CT", cd(), 4, {n}, n);
  for (int t = 1; t <= n; ++t) {
    std::vector<int32_t> ts(48, 0), th = codes[static_cast<size_t>(t - 1)];
    ts[3] = static_cast<int32_t>(th.size());
    ts[static_cast<size_t>(count_word - 1)] = ts[3];
    th.push_back(0), th.push_back(0);
    xtavo_test::book_words("CTTH", xtavo_test::book_words("CTTS", lct, t, ts, 5), 1, th, 3);
  }
}

// CJRA with its hit bank, CJDG and all 24 sectors: 150 digits each on the
// 160 wires (a few wires twice), with time differences; 72 central tracks,
// three per sector, each taking every third digit up to the 120th, those of
// even tracks on the minus side.
void cj_event() {
  std::vector<int32_t> ra;
  for (int i = 1; i <= 10; ++i) ra.push_back(100 + i);
  const int lra = xtavo_test::book_words("CJRA", da(), 2, ra, 28);
  xtavo_test::book_words("CJHT", lra, 4, {1, 2, 3, 4, 5});
  const int ldg = xtavo_test::book_words("CJDG", lra, 3, {11, 12, 13, 0}, 24);
  constexpr int kDigits = 150;
  for (int s = 1; s <= 24; ++s) {
    const int lds = xtavo_test::book_words("CJDS", ldg, s, {kDigits}, 14);
    std::vector<int32_t> n, t, z, q, f, x;
    for (int i = 0; i < kDigits; ++i) {
      n.push_back(1 + i * 160 / kDigits);
      t.push_back(40 * ((100 + 97 * i + 13 * s) % 16384) - 49120);
      z.push_back(5 * ((3 * i + s) % 1024) - 2557);
      q.push_back(6 * ((11 * i + s) % 1024));
      f.push_back(static_cast<int32_t>((i % 3 ? 5 + i % 15 : 0) << 6));
      x.push_back(40 * ((7 * i) % 512) - 10220);
    }
    const char* names[5] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
    const std::vector<int32_t>* items[5] = {&n, &t, &z, &q, &f};
    for (int j = 0; j < 5; ++j) xtavo_test::book_words(names[j], lds, 3 + j, *items[j]);
    xtavo_test::book_words("CJDX", lds, 13, x);
  }
  std::vector<std::vector<int32_t>> codes;
  for (int k = 0; k < 72; ++k) {
    const int s = 1 + k % 24, slot = k / 24, sign = k % 2 ? -1 : 1;
    std::vector<int32_t> c;
    for (int i = slot; i < 120; i += 3) c.push_back(sign * (2000000 + 10000 * s + i + 1));
    codes.push_back(c);
  }
  ct_tracks(codes, 6);
}

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The Z-chamber hit groups of the track finder, 48 of 4 hits, and 24
// tracks through two groups each.
void cz_tracks() {
  int lcz = LQ(cd() - 3);
  if (lcz <= 0 || IQ(lcz - 2) < 1) lcz = xtavo_test::book_words("CZ", cd(), 3, std::vector<int32_t>(10, 0), 10);
  std::vector<int32_t> dir(97, 0);
  dir[0] = 48;
  const int ldir = xtavo_test::book_words("CZDI", lcz, 1, dir, 48);
  for (int g = 1; g <= 48; ++g) xtavo_test::book_words("CZDG", ldir, g, {4});
  std::vector<std::vector<int32_t>> codes;
  for (int t = 1; t <= 24; ++t) {
    std::vector<int32_t> c;
    for (int g : {2 * t - 1, 2 * t})
      for (int h = 1; h <= 4; ++h) c.push_back(3000000 + 1000 * g + h);
    codes.push_back(c);
  }
  ct_tracks(codes, 7);
}

// Real data: CZRA and the Z chamber's FADC clusters in its processor's form,
// every crate and set with 24 wires, two on each channel; values in tenths.
void cz_real_event() {
  std::vector<int32_t> ra;
  for (int i = 1; i <= 25; ++i) ra.push_back(100 + i);
  const int lra = xtavo_test::book_words("CZRA", da(), 3, ra, 5);
  std::vector<int32_t> ud = {48};
  for (int crate = 1; crate <= 12; ++crate)
    for (int set = 1; set <= 4; ++set) ud.push_back(10 * crate + set);
  const int lud = xtavo_test::book_words("CZUD", lra, 4, ud, 48);
  for (int k = 1; k <= 48; ++k) {
    const int set = ud[static_cast<size_t>(k)] % 10;
    std::vector<int32_t> ua(25, 0), un, qual, v[4];
    for (int i = 0; i < 24; ++i) {
      const int ch = 1 + i / 2;
      if (ua[static_cast<size_t>(ch)] == 0) ua[static_cast<size_t>(ch)] = i + 1;
      ua[static_cast<size_t>(12 + ch)] += 1;
      un.push_back(12 * (set - 1) + ch);
      for (int j = 0; j < 4; ++j)
        v[j].push_back(static_cast<int32_t>(float_bits(static_cast<float>((101 * i + 37 * j + k) % 65536) / 10.0f)));
      qual.push_back(i % 16);
    }
    ua[0] = 24;
    const int lua = xtavo_test::book_words("CZUA", lud, k, ua, 10);
    xtavo_test::book_words("CZUN", lua, 1, un);
    for (int j = 0; j < 4; ++j) xtavo_test::book_words("CZU1", lua, 2 + j, v[j]);
    xtavo_test::book_words("CZUQ", lua, 6, qual);
  }
  cz_tracks();
}

// Simulated: the hit groups as the unpacker builds them from a block of 48
// groups of 8 hits (panels of the lower half of each quartet, cells 1-4),
// their partner copies added; the track finder's groups and tracks.
void cz_sim_event() {
  Bits w;
  for (uint32_t i = 1; i <= 25; ++i) w.put(100 + i, 32);
  w.put(0, 8);
  w.next_word();
  w.put(48, 10);
  for (int panel = 1; panel <= 24; ++panel) {
    if ((panel - 1) / 4 % 2) continue;
    for (int cell = 1; cell <= 4; ++cell) {
      w.put(static_cast<uint32_t>(panel), 5), w.put(static_cast<uint32_t>(cell - 1), 3), w.put(8, 8);
      for (int h = 0; h < 8; ++h) {
        const uint32_t x = static_cast<uint32_t>(1000 * h + 97 * panel + 13 * cell);
        w.put(static_cast<uint32_t>(1 + h * 6 / 8), 3), w.put(x % 65536, 16), w.put((7 * x) % 65536, 16);
        w.put((11 * x) % 65536, 16), w.put(x % 4096, 12);
      }
    }
  }
  const std::vector<uint32_t> b = w.block(3, 10);
  DDBUFF(1) = 1 + static_cast<int>(b.size());
  for (size_t i = 0; i < b.size(); ++i) DDBUFF(2 + static_cast<int>(i)) = static_cast<int32_t>(b[i]);
  DDCZUP();
  cz_tracks();
}

// A fresh event of the experiment with its detector's banks.
void event(int experiment, void (*fill)()) {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    return true;
  }();
  (void)once;
  g_sink.clear();
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 2) = experiment;
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  dd::book_da();
  fill();
}

struct Detector {
  int experiment;
  void (*fill)();
  int da_link;  // the raw bank's link at DA
  void (*packer)();
  void (*unpacker)();
};

// One packer run into an empty stream.
void pack(void (*packer)()) {
  PTROUT() = 2;
  BITOUT() = 1;
  packer();
  DDBUFF(1) = PTROUT() - 1;
}

void counters(benchmark::State& st, int raw_words) {
  st.SetItemsProcessed(st.iterations());
  st.counters["block_words"] = static_cast<double>(DDBUFF(1) - 1);
  st.counters["raw_words"] = static_cast<double>(raw_words);
}

void bench_pack(benchmark::State& st, const Detector& d) {
  event(d.experiment, d.fill);
  const int raw = tree_words(LQ(da() - d.da_link));
  for (auto _ : st) pack(d.packer);
  counters(st, raw);
}

void bench_unpack(benchmark::State& st, const Detector& d) {
  event(d.experiment, d.fill);
  const int raw = tree_words(LQ(da() - d.da_link));
  const auto unpacker = d.unpacker;
  pack(d.packer);
  // The track banks are rebuilt from the block every time.
  auto drop_tracks = [] {
    const int lcd = LQ(RCLINK.I(lk::kREV) - 4);
    if (lcd > 0 && LQ(lcd - 4) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lcd - 4), "L");
  };
  drop_tracks();
  const int32_t warnings = RECNTL.I(rec::kLimitW);
  DDPARM.I(dd::kOverride) = 1;   // the raw bank rebuilt every time
  RECNTL.I(rec::kLimitW) = -1;  // without the "dropping to recreate" warnings
  for (auto _ : st) {
    unpacker();
    drop_tracks();
  }
  DDPARM.I(dd::kOverride) = 0;
  RECNTL.I(rec::kLimitW) = warnings;
  counters(st, raw);
}

constexpr Detector kCv{3, cv_event, 1, DDCVPK, DDCVUP};
constexpr Detector kCj{0, cj_event, 2, DDCJPK, DDCJUP};
constexpr Detector kCzReal{3, cz_real_event, 3, DDCZPK, DDCZUP};
constexpr Detector kCzSim{1000, cz_sim_event, 3, DDCZPK, DDCZUP};

}  // namespace

static void BM_PackCv(benchmark::State& st) { bench_pack(st, kCv); }
static void BM_UnpackCv(benchmark::State& st) { bench_unpack(st, kCv); }
static void BM_PackCj(benchmark::State& st) { bench_pack(st, kCj); }
static void BM_UnpackCj(benchmark::State& st) { bench_unpack(st, kCj); }
static void BM_PackCz(benchmark::State& st) { bench_pack(st, kCzReal); }
static void BM_UnpackCz(benchmark::State& st) { bench_unpack(st, kCzReal); }
static void BM_PackCzSim(benchmark::State& st) { bench_pack(st, kCzSim); }
static void BM_UnpackCzSim(benchmark::State& st) { bench_unpack(st, kCzSim); }
BENCHMARK(BM_PackCv);
BENCHMARK(BM_UnpackCv);
BENCHMARK(BM_PackCj);
BENCHMARK(BM_UnpackCj);
BENCHMARK(BM_PackCz);
BENCHMARK(BM_UnpackCz);
BENCHMARK(BM_PackCzSim);
BENCHMARK(BM_UnpackCzSim);
