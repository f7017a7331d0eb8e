// The CS event step per stage on hand-made events of the two-barrel test
// geometry: a muon pair and a multihadron event (2 and 20 tracks), each
// track with an r-phi hit where it crosses each barrel. The stages run
// as the event step runs them: track selection, first fit, extrapolation,
// association (nearest hit) and the refit with silicon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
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
xtavo_test::SiGeometry geometry;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  RECNTL.I(1) = -2;
  CTINIT();
  CSINIR();
  csff_i(csff::kPatrec, 1) = 2;
  CSSETR();
}

int bank(int sup, int j, const char* id, int nl, int nd) {
  return xtavo_test::SiGeometry::bank(sup, j, id, nl, nd, ixevent());
}

// An event of n tracks spread in azimuth, each with its silicon hits.
void event(int n) {
  xtavo_test::new_event();
  CRO.I(cro::header(2)) = CRO.I(cro::kExperiment) = 7;
  CRO.I(cro::header(3)) = CRO.I(cro::kRun) = 9000;
  if (!zebra::bank::live(zebra::bank::down(RCLINK.I(lk::kDAC), 20))) geometry.book();
  CSZEBR();
  int32_t& ct = RCLINK.I(lk::kCT);
  ct = bank(RCLINK.I(lk::kCD), 4, "CT  ", n, 1);
  IQ(ct + 1) = n;
  RCLINK.I(lk::kSI) = bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4);
  for (int t = 1; t <= n; ++t) {
    const float h[5] = {(t % 2 ? 1 : -1) * 0.002f, 0.3f + 6.2831853f * float(t) / float(n), 0.005f,
                        0.4f * std::sin(float(t)), 0.2f};
    const int l = bank(RCLINK.I(lk::kCT), t, "CTTS", 4, 48);
    IQ(l + 1) = t, IQ(l + 3) = 100, IQ(l + 4) = 40, IQ(l + 6) = 40;
    for (int k = 0; k < 5; ++k) Q(l + 11 + k) = h[k];
    const int diag[5] = {0, 2, 5, 9, 14};
    const float var[5] = {1e-8f, 1e-6f, 1e-3f, 1e-5f, 0.05f};
    for (int k = 0; k < 5; ++k) Q(l + 16 + diag[k]) = var[k];
    Q(l + 39) = 1.0f, Q(l + 41) = h[3], Q(l + 42) = h[4], Q(l + 43) = var[3], Q(l + 45) = var[4];
    for (int b = 0; b < 2; ++b) {
      const float r = float(geometry.radius[b]);
      float p[6];
      int ist = 0;
      QWEXRD(r * r, 500, h, p, ist);
      const int hit = bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
      IQ(hit + 1) = 1000 * (50 + t) + b, IQ(hit + 2) = 1 + b * 4;
      Q(hit + 4) = p[0], Q(hit + 5) = p[1], Q(hit + 6) = p[2], Q(hit + 12) = std::atan2(p[1], p[0]);
      Q(hit + 13) = 0.001f, Q(hit + 14) = 99;
      const int x = bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20);
      IQ(x + 1) = IQ(hit + 1);
    }
  }
  CSCXUS.input = 1;
}

void stages(int upto) {
  CSZEBR();
  CSCTRK();
  if (upto >= 2) CSFITT(1);
  if (upto >= 3) CSXTRP();
  if (upto >= 4) CSPATR();
  if (upto >= 5) CSFITT(2);
}

void BM_CsStages(benchmark::State& state) {
  setup();
  event(int(state.range(0)));
  for (auto _ : state) stages(int(state.range(1)));
  state.counters["tracks"] = double(state.range(0));
}
// (tracks, last stage: 1 selection, 2 first fit, 3 extrapolation,
// 4 association, 5 refit)
BENCHMARK(BM_CsStages)->ArgsProduct({{2, 20}, {1, 2, 3, 4, 5}})->Unit(benchmark::kMicrosecond);

}  // namespace
