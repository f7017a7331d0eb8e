// The CS monitoring sets against the CS event step on the same hand-made
// events of the two-barrel test geometry (2 and 20 tracks, an r-phi hit
// where each track crosses each barrel, association by nearest hit): the
// step alone, and the step followed by the dispatcher with card CSHIST
// "49AC" and "123M".
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "testing/job.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
const xtavo_test::SiGeometry kGeometry;

void job() {
  static bool started = false;
  if (started) return;
  started = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  framework::set_geant_constants();
  // Room for every sub-directory of the sets.
  HLIMIT(-(kPawcWords - 11));
  RECNTL.I(rec::kLimitS) = -2;
  CTINIT();
  CSINIR();
  csff_i(csff::kPatrec, 1) = 2;
  CSSETR();
}

int lift(int sup, int j, const char* id, int nl, int nd) {
  return xtavo_test::SiGeometry::bank(sup, j, id, nl, nd, ixevent());
}

// n CT tracks of 1.5 GeV/c, aimed at the inner ladders (a few degrees
// either side of their centres), with the hits they leave in both barrels
// on the ladder nearest in azimuth.
void tracks(int n) {
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 7;
  CRO.I(cro::kRun) = CRO.I(cro::header(hword::kRun)) = 9100;
  if (!zebra::bank::live(zebra::bank::down(RCLINK.I(lk::kDAC), 20))) kGeometry.book();
  CSZEBR();
  const int cd = RCLINK.I(lk::kCD);
  RCLINK.I(lk::kCT) = lift(cd, 4, "CT  ", n, 1);
  IQ(RCLINK.I(lk::kCT) + 1) = n;
  RCLINK.I(lk::kSI) = lift(cd, 8, "SI  ", 5, 4);
  static const float kVariance[5] = {1e-8f, 1e-6f, 1e-3f, 1e-5f, 0.05f};
  static const int kDiagonal[5] = {0, 2, 5, 9, 14};
  for (int t = 1; t <= n; ++t) {
    const float quarter = 1.5707963f;
    const float phi = quarter * (0.5f + float((t - 1) % 4)) + 0.04f * float((t - 1) / 4 % 5 - 2);
    const float helix[5] = {t % 2 ? 0.0015f : -0.0015f, phi, -0.003f, 0.3f * std::cos(float(3 * t)), -0.1f};
    const int ts = lift(RCLINK.I(lk::kCT), t, "CTTS", 4, 48);
    IQ(ts + 1) = t, IQ(ts + 3) = 110, IQ(ts + 4) = 45, IQ(ts + 6) = 45;
    for (int k = 0; k < 5; ++k) Q(ts + 11 + k) = helix[k], Q(ts + 16 + kDiagonal[k]) = kVariance[k];
    Q(ts + 39) = 1.5f, Q(ts + 41) = helix[3], Q(ts + 42) = helix[4];
    Q(ts + 43) = kVariance[3], Q(ts + 45) = kVariance[4];
    for (int b = 1; b <= 2; ++b) {
      const float r = float(kGeometry.radius[b - 1]);
      float at[6];
      int ist = 0;
      QWEXRD(r * r, 500, helix, at, ist);
      const int h = lift(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
      const float azimuth = std::atan2(at[1], at[0]);
      const int ladder = b == 1 ? 1 + (t - 1) % 4
                                : 5 + (int(std::lround(azimuth / 1.0471976f)) % 6 + 6) % 6;
      IQ(h + 1) = 1000 * ladder + t, IQ(h + 2) = ladder;
      for (int k = 0; k < 3; ++k) Q(h + 4 + k) = at[k];
      Q(h + 12) = azimuth, Q(h + 13) = 0.001f, Q(h + 14) = 99;
      IQ(lift(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20) + 1) = IQ(h + 1);
    }
  }
  CSCXUS.input = 1;
}

void step() {
  CSZEBR();
  CSSIGE();
  CSCTRK();
  CSFITT(1);
  CSXTRP();
  CSPATR();
  CSFITT(2);
}

int entries(const char* dir, int id) {
  if (!hbook::has_directory(dir)) return 0;
  std::string saved;
  HCDIR(saved, "R");
  hbook::enter_directory(dir);
  const hbook::Hist* h = hbook::find(id);
  HCDIR(saved, " ");
  return h ? h->entries : 0;
}

// Card CSHIST: 0 none (the step alone), 1 "49AC", 2 "123M".
void BM_CsMonitor(benchmark::State& state) {
  static const char* const kCards[3] = {"    ", "49AC", "123M"};
  job();
  tracks(int(state.range(0)));
  csff_i(csff::kHist, 1) = fortran::hollerith(kCards[state.range(1)]);
  // The booking call before the clock.
  step();
  if (state.range(1)) CSHIST();
  // The sets did their work: entries per event of a significance, a
  // residual, a pair and a track-count histogram of algorithm 2.
  const int set9 = entries("CS/CSHIS9/ISI2", 301), setA = entries("CS/CSHISA/ISI2", 99101);
  const int setM = entries("CS/CSHISM/ISI2", 2111), setC = entries("CS/CSHISC/ISI2", 1000);
  for (auto _ : state) {
    step();
    if (state.range(1)) CSHIST();
  }
  state.counters["tracks"] = double(state.range(0));
  if (state.range(1) == 1) {
    state.counters["set 9 fills"] = double(entries("CS/CSHIS9/ISI2", 301) - set9) / double(state.iterations());
    state.counters["set A fills"] = double(entries("CS/CSHISA/ISI2", 99101) - setA) / double(state.iterations());
    state.counters["set C fills"] = double(entries("CS/CSHISC/ISI2", 1000) - setC) / double(state.iterations());
  }
  // After "49AC" the store has no room left for set M's sub-directory of
  // algorithm 2: its count stays 0 in a run of every configuration.
  if (state.range(1) == 2)
    state.counters["set M fills"] = double(entries("CS/CSHISM/ISI2", 2111) - setM) / double(state.iterations());
}
BENCHMARK(BM_CsMonitor)->ArgsProduct({{2, 20}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
