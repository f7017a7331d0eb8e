// The presampler processor per event: simulated 45 GeV electrons and
// multihadronic events, their raw bank booked in a fresh event, then PBBAT
// (unpacking, decoding, clusters), beside the booking of the event alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/pb.hpp"
#include "zebra/bank_reads.hpp"

namespace {

std::string sink;

// Twenty simulated events of a kind (0: two 45 GeV electrons, 1: hadrons).
std::vector<rawsim::pb::PbChamber> events(int kind) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
    PBCARD.I(pbcard::kAnalysis) = 3, PBCARD.I(pbcard::kDrop) = 1, PBCARD.I(pbcard::kBaseline) = 1;
    PBSETR();
    PBCALR();
  }
  RMARIN(4711 + kind, 0, 0);
  samples::Generator g(samples::Config{});
  std::vector<rawsim::pb::PbChamber> out(20);
  for (int i = 0; i < 20; ++i) {
    samples::Event ev = kind == 0 ? rawsim::gun_event({.on = true, .pid = 11, .lo = 45, .hi = 45, .theta_lo = 45,
                                                       .theta_hi = 135, .multiplicity = 2},
                                                      {}, i + 1)
                                  : g.next(samples::Kind::Hadrons);
    out[static_cast<size_t>(i)].see_event(ev);
    rawsim::Counters c;
    out[static_cast<size_t>(i)].simulate({}, c);
  }
  return out;
}

void book(const rawsim::pb::PbChamber& pb) {
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
  pb.book(RCLINK.I(lk::kDA), 0);
}

void BM_PbEvent(benchmark::State& state) {
  const std::vector<rawsim::pb::PbChamber> ev = events(static_cast<int>(state.range(0)));
  const bool run = state.range(1) != 0;
  size_t i = 0;
  long clusters = 0;
  for (auto _ : state) {
    book(ev[i++ % ev.size()]);
    if (run) {
      PBBAT();
      const int lcl = zebra::bank::link(RCLINK.I(lk::kPB), 1);
      for (int s = 1; s <= 16; ++s)
        if (int lse = zebra::bank::link(lcl, s)) clusters += IQ(lse + 1) + IQ(lse + 2) + IQ(lse + 3);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["clusters/event"] = static_cast<double>(clusters) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(state.range(0) == 0 ? "electrons 45 GeV" : "hadrons") + (run ? ", PBBAT" : ", event alone"));
}
BENCHMARK(BM_PbEvent)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

}  // namespace
