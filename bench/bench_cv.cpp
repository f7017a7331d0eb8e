// The CV hit process on hand-made raw events: HITS (unpacking, hit banks,
// timing, drift distance, z and space points) per event, beside setting up
// the same event alone in the same run. A light event holds two tracks'
// worth of hits, a busy one thirty tracks' worth. The same on simulated
// muon pairs and multihadrons.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/jet_bench.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

// Times CVHITS on packed chamber words, beside an identical loop without it, so the difference
// within a pair of benchmarks is the cost of CVHITS. The words come either from random hits packed
// sector by sector or from a generated, swum and simulated event. Both loops call setup and
// prepare their events before timing starts, then cycle through them, reading each one in with
// bench_sim::read_cv_event.
std::string g_sink;

// Indexed by sector, 0 to 35. Every code stays below bit 16, because event_words puts the length
// of the block in the upper half of the same word.
const int kCodes[36] = {0x101, 0x111, 0x102, 0x112, 0x201, 0x211, 0x301, 0x311, 0x302, 0x312, 0x202, 0x212,
                        0x401, 0x411, 0x402, 0x412, 0x501, 0x511, 0x601, 0x611, 0x602, 0x612, 0x701, 0x711,
                        0x801, 0x811, 0x802, 0x812, 0x702, 0x712, 0x901, 0x911, 0x902, 0x912, 0xa01, 0xa11};

// The ADC value is split over three places: bits 0-3 go to bits 28-31, bit 4 to bit 15 and bit 5
// to bit 8. An adc of 37 (binary 100101) thus sets bit 8, leaves bit 15 clear and puts 5 on top.
// The wire is not masked, so it must stay below 32 or it would run into the bit set at 5.
int32_t hit_word(int wire, int tdc, int rawz, int adc) {
  uint32_t w = static_cast<uint32_t>(wire) | (1u << 5) | (static_cast<uint32_t>((adc >> 5) & 1) << 8);
  w |= static_cast<uint32_t>(rawz & 0x3F) << 9 | static_cast<uint32_t>((adc >> 4) & 1) << 15;
  w |= static_cast<uint32_t>(tdc & 0xFFF) << 16 | static_cast<uint32_t>(adc & 0xF) << 28;
  return static_cast<int32_t>(w);
}

// Raw words of an event with ntracks tracks: each crosses all 18 wires of
// one or two sectors.
std::vector<int32_t> event_words(int ntracks, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int32_t>> sectors(36);
  for (int t = 0; t < ntracks; ++t) {
    const int s = static_cast<int>(rng() % 36);
    const int z = 5 + static_cast<int>(rng() % 50);
    for (int w = 1; w <= 18; ++w) {
      // Each of the outer wires 10 to 18 moves to the next sector with a chance of one in four,
      // and sector 35 wraps to 0.
      const int sec = (w > 9 && rng() % 4 == 0) ? (s + 1) % 36 : s;
      sectors[static_cast<size_t>(sec)].push_back(hit_word(w, 620 + static_cast<int>(rng() % 900), z, 5 + static_cast<int>(rng() % 40)));
    }
  }
  std::vector<int32_t> words;
  for (int s = 0; s < 36; ++s) {
    const auto& h = sectors[static_cast<size_t>(s)];
    // A sector without hits gets no header either, so two tracks give 36 hit words and one to four
    // headers.
    if (h.empty()) continue;
    // The length counts two for each hit word plus one: 18 hits give 37.
    words.push_back(static_cast<int32_t>(kCodes[s] | ((2 * static_cast<int>(h.size()) + 1) << 16)));
    words.insert(words.end(), h.begin(), h.end());
  }
  return words;
}

void setup() {
  // The benchmark library may call a benchmark function several times while it settles the
  // iteration count; the job must be started just once per process.
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&g_sink);
  CRO.I(cro::kExperiment) = 1001;
  CVINIT();
  CVSETR();
  // Set before CVCALR, so that this call already sees the flag.
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
}

void run(benchmark::State& state, bool hits) {
  setup();
  std::vector<std::vector<int32_t>> events;
  // Fixed seeds 17 to 32 give both variants of a pair the same 16 events.
  for (unsigned k = 0; k < 16; ++k) events.push_back(event_words(static_cast<int>(state.range(0)), 17 + k));
  size_t i = 0;
  int64_t nhits = 0;
  for (auto _ : state) {
    const auto& w = events[i++ % events.size()];
    // Inside the timed loop in both variants, since each CVHITS needs a freshly read event.
    bench_sim::read_cv_event(w);
    if (hits) CVHITS();
    nhits += static_cast<int64_t>(w.size());
  }
  // One item is one event, so the reported rate is events per second; the words, headers included,
  // go into the counter below.
  state.SetItemsProcessed(state.iterations());
  state.counters["words/event"] = benchmark::Counter(static_cast<double>(nhits) / static_cast<double>(state.iterations()));
}

void BM_CvEventAlone(benchmark::State& state) { run(state, false); }
void BM_CvHits(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_CvEventAlone)->Arg(2)->Arg(30);
BENCHMARK(BM_CvHits)->Arg(2)->Arg(30);

// CVRA words of simulated events of a class (0 muon pairs, 1 multihadrons),
// those with hits in the chamber.
const std::vector<std::vector<int32_t>>& simulated(int which) {
  // Kept for the life of the process, so the returned reference stays valid and a class is
  // simulated once, however often its benchmarks run.
  static std::vector<std::vector<int32_t>> events[2];
  auto& ev = events[which];
  if (!ev.empty()) return ev;
  const samples::Kind kind = which == 0 ? samples::Kind::Muons : samples::Kind::Hadrons;
  samples::Config gc;
  gc.seed = 4242;
  samples::Generator gen(gc);
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  rawsim::CvChamber chamber(cal, rawsim::CvConfig{});
  rawsim::Counters counts;
  // Stops at 32 kept events or after 1000 generated ones, whichever comes first.
  for (int i = 0; static_cast<int>(ev.size()) < 32 && i < 1000; ++i) {
    const int evno = gc.first_event + i, ss = rawsim::stage_seed(gc.seed, evno, 1);
    // The generator is seeded anew before each of the three steps, so the numbers a step draws
    // from it do not depend on how many the step before used.
    RMARIN(rawsim::stage_seed(gc.seed, evno, 0), 0, 0);
    samples::Event e = gen.next(kind);
    RMARIN(ss, 0, 0);
    std::vector<rawsim::Trajectory> tracks = rawsim::swim(e, rawsim::SwimConfig{});
    RMARIN(rawsim::stage_seed(ss, evno, chamber.stage()), 0, 0);
    chamber.simulate(tracks, counts);
    if (!chamber.hits().empty()) ev.push_back(chamber.cvra_words());
  }
  return ev;
}

void run_simulated(benchmark::State& state, bool hits) {
  setup();
  const auto& events = simulated(static_cast<int>(state.range(0)));
  size_t i = 0;
  int64_t nwords = 0;
  for (auto _ : state) {
    const auto& w = events[i++ % events.size()];
    bench_sim::read_cv_event(w);
    if (hits) CVHITS();
    nwords += static_cast<int64_t>(w.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["words/event"] =
      benchmark::Counter(static_cast<double>(nwords) / static_cast<double>(state.iterations()));
}

// Argument 0: muon pairs, 1: multihadrons.
void BM_CvSimulatedEventAlone(benchmark::State& state) { run_simulated(state, false); }
void BM_CvSimulatedHits(benchmark::State& state) { run_simulated(state, true); }

BENCHMARK(BM_CvSimulatedEventAlone)->Arg(0)->Arg(1);
BENCHMARK(BM_CvSimulatedHits)->Arg(0)->Arg(1);

}  // namespace
