// The end-cap muon event routine on simulated events (the simulation's
// end-cap strip chambers): muon pairs into the end caps, and muon pairs
// with noise strips in every region as in multihadronic events; MEBAT per
// event against reading the event's raw bank alone, with the coordinates
// found per plane crossing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/me/me.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/me.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 200;

struct Event {
  std::vector<int32_t> mera;
  int crossings = 0;
};

const std::vector<Event>& events(bool noise) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    MEINIT();
    MESETR();
    CRO.I(cro::kExperiment) = 1005;
    MEGINI();
    RMARIN(53, 0, 0);
    for (int kind = 0; kind < 2; ++kind) {
      rawsim::me::Config cfg;
      cfg.on = true, cfg.noise = kind ? 1.5 : 0.0;
      rawsim::me::MeChamber ch(cfg);
      for (int e = 0; e < kEvents; ++e) {
        const double phi = 2 * M_PI * samples::uniform(), cth = 0.72 + 0.12 * samples::uniform();
        const std::vector<rawsim::Trajectory> tr = {rawsim::muon_from_origin(phi, cth, 30, 1, 1),
                                                    rawsim::muon_from_origin(phi + M_PI, -cth, 30, -1, 2)};
        rawsim::Counters n;
        ch.simulate(tr, n);
        ev[kind].push_back({ch.mera(), static_cast<int>(ch.hits().size())});
      }
    }
    return true;
  }();
  (void)ready;
  return ev[noise ? 1 : 0];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  int32_t lda = 0, lmu = 0, l = 0;
  MZBOOK(ixevent(), lda, RCLINK.I(lk::kREV), -3, "DA  ", 17, 17, 0, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  if (!zebra::bank::live(RCLINK.I(lk::kMU))) {
    MZBOOK(ixevent(), lmu, RCLINK.I(lk::kREV), -7, "MU  ", 3, 3, 2, 2, 0);
    RCLINK.I(lk::kMU) = lmu;
  }
  MZBOOK(ixevent(), l, lda, -13, "MERA", 0, 0, static_cast<int>(e.mera.size()), 2, 0);
  for (size_t k = 0; k < e.mera.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = e.mera[k];
}

void BM_MeRead(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0);
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}

void BM_MeBat(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0);
  MEDICX.I(1) = static_cast<int>(st.range(1));
  size_t k = 0;
  long coords = 0, crossings = 0;
  for (auto _ : st) {
    const Event& e = ev[k++ % ev.size()];
    read_event(e);
    MEBAT();
    const int lmc = zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kMU), 2), 2);
    if (zebra::bank::live(lmc)) coords += (zebra::bank::nd(lmc) - 32) / 5;
    crossings += e.crossings;
  }
  MEDICX.I(1) = 0;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
  st.counters["coords_per_crossing"] = crossings ? double(coords) / crossings : 0.0;
  g_sink.clear();
}

BENCHMARK(BM_MeRead)->Arg(0)->Arg(1)->ArgName("noise");
BENCHMARK(BM_MeBat)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->ArgNames({"noise", "profile"});

}  // namespace
