// Track extrapolation: the field map per call; the swim of one muon with
// the detailed stepping (FAST and FULL volume lists on the same small
// description of the outer detectors) and with the simplified swim; the
// entry-point residuals at the calorimeter and muon surfaces against the
// simulation's truth on its outer detectors, for muons of 2, 5 and 20 GeV.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "tracking/vertex/field/field.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

// Its address goes to the job start, and the job lasts as long as the process, so the string must
// have static lifetime.
std::string g_sink;
constexpr double kMu = 0.10565839;

// Gives material imat an energy loss of k at all 90 table points, so it doesn't vary with energy.
// The material must already exist, since the banks hang from it. JMATE is read again before each
// MZBOOK because a booking may move banks in the store, and a plain local address would then be
// stale.
void tables(int imat, float k) {
  const int ixc = GCBANK.I(gcbank::IXCONS);
  int32_t jma = LQ(GCLINK.JMATE - imat), l = 0;
  MZBOOK(ixc, l, jma, -2, "LOSS", 0, 0, 90, 3, 0);
  for (int i = 1; i <= 90; ++i) Q(l + i) = k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -16, "RANG", 0, 0, 182, 3, 0);
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -18, "COEF", 0, 0, 546, 3, 0);
  // RANG keeps the zeros it was booked with. COEF takes 182 triples (0, k, 0), the last at words
  // 544 to 546, which just fills the bank.
  for (int i = 0; i < 182; ++i) Q(l + 3 * i + 1) = 0, Q(l + 3 * i + 2) = k, Q(l + 3 * i + 3) = 0;
}

// Vacuum in the field map with barrel shells: counter, lead glass, hadron
// iron, muon chambers. full: the FULL list's names.
void geometry(bool full) {
  geant::reset_geometry();
  geant::init_store();
  const int igauto = GCTRAK.IGAUTO;
  // With IGAUTO at zero, GSTMED keeps the step and loss limits given here instead of computing its
  // own; the previous setting returns once the media are defined.
  GCTRAK.IGAUTO = 0;
  GSMATE(1, "VACUUM", 1e-16f, 1e-16f, 1e-16f, 1e16f, 1e16f, nullptr, 0);
  GSMATE(2, "IRON", 55.85f, 26, 7.87f, 1.76f, 17.1f, nullptr, 0);
  tables(2, 0.0107f);
  GSMATE(3, "LEADGLASS", 100, 40, 5.2f, 1.5f, 20, nullptr, 0);
  tables(3, 0.006f);
  GSTMED(1, "VACUUM", 1, 0, 2, 20, 20, 10, 0, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(2, "IRON", 2, 0, 2, 20, 20, 5, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(3, "GLASS", 3, 0, 2, 20, 20, 5, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GCTRAK.IGAUTO = igauto;
  int iv = 0;
  // Inner radius, outer radius and half-length in cm. The shells must fit inside, and the largest
  // reaches radius 470 and half-length 450.
  const float cave[3] = {0, 600, 700};
  GSVOLU("CAVE", "TUBE", 1, cave, 3, iv);
  // Radii must not overlap, as the shells are sisters placed with "ONLY". Counter and muon
  // chambers are of vacuum, so only the lead glass and the iron cost the muon energy. The two name
  // lists differ just for the first two shells.
  struct Shell {
    const char* fast;
    const char* full;
    int med;
    float r1, r2, dz;
  } shells[] = {{"TB  ", "TPHI", 1, 236, 238, 300}, {"EB  ", "EBP ", 3, 246, 290, 300},
                {"HB  ", "HB  ", 2, 340, 440, 400}, {"MB  ", "MB  ", 1, 460, 470, 450}};
  for (const Shell& s : shells) {
    const float par[3] = {s.r1, s.r2, s.dz};
    GSVOLU(full ? s.full : s.fast, "TUBE", s.med, par, 3, iv);
    GSPOS(full ? s.full : s.fast, 1, "CAVE", 0, 0, 0, 0, "ONLY");
  }
  // Closes the geometry for tracking, so each volume must be placed before it.
  GGCLOS();
}

// The static initialiser runs the start-up once per process, however many benchmarks call it. The
// momentum cuts are zeroed after CEINIT.
void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
    RGINIT();
    CEINIT();
    CECOMM.R(cec::kPtMin) = 0;
    CECOMM.R(cec::kPMin) = 0;
    return true;
  }();
  (void)once;
}

// geom is a four-character word: FAST, FULL or SMEA. Both words are stored before CESETR is
// called.
void setup(const char* geom) {
  CCE.I(cce::kExtrap) = fortran::hollerith("CT  ");
  CCE.I(cce::kGeom) = fortran::hollerith(geom);
  CESETR();
}

// n muons of momentum p in the barrel, from the origin.
void event(int n, double p, std::mt19937& rng) {
  xtavo_test::new_event();
  // With |cos theta| up to 0.5, z grows by at most 0.577 of the radius: a straight line from the
  // origin is at z = 271 at radius 470, inside the half-length of 450, so it leaves through the
  // barrel.
  std::uniform_real_distribution<double> phi(0, 2 * fortran::pi<double>), ct(-0.5, 0.5);
  int32_t top = 0, lcd = RCLINK.I(lk::kCD);
  MZBOOK(ixevent(), top, lcd, -4, "CT  ", n, n, n + 1, 2, 0);
  IQ(top + 1) = n;
  for (int k = 1; k <= n; ++k) {
    const double c = ct(rng), s = std::sqrt(1 - c * c), f = phi(rng);
    const float q = k % 2 ? 1.0f : -1.0f;
    int32_t l = 0, sup = top;
    MZBOOK(ixevent(), l, sup, -k, "CTTS", 5, 5, 48, 3, 0);
    IQ(l + 3) = 1;
    Q(l + 34) = float(p * s * std::cos(f)), Q(l + 35) = float(p * s * std::sin(f)), Q(l + 36) = float(p * c);
    Q(l + 38) = float(p), Q(l + 39) = float(p * s), Q(l + 40) = q;
    // Signed against the charge and falling as 1/pt: for q = +1 and pt = 5 it is about -1.3e-4. It
    // must agree with the momentum words above.
    Q(l + 11) = float(-q * 0.00015 * 4.3292 / (p * s));
    Q(l + 12) = float(f);
  }
}

void BM_Gufld(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> xy(-440, 440), z(-560, 560);
  // The points are drawn beforehand to keep the generator out of the timing. Their number is a
  // power of two, so that the mask 4095 wraps the index.
  std::vector<std::array<float, 3>> pts(4096);
  for (auto& x : pts) x = {xy(rng), xy(rng), z(rng)};
  size_t i = 0;
  float F[3];
  for (auto _ : state) {
    field::GUFLD(pts[i++ & 4095].data(), F);
    benchmark::DoNotOptimize(F);
  }
}
BENCHMARK(BM_Gufld);

// Times CEBAT alone, with each new event made while the clock is stopped. The fixed seed gives the
// three variants the same sequence of muons. The simplified swim runs with no geometry, so any
// left over is dropped.
void swim(benchmark::State& state, const char* geom) {
  job();
  if (std::string(geom) != "SMEA") {
    geometry(std::string(geom) == "FULL");
  } else {
    geant::reset_geometry();
  }
  setup(geom);
  std::mt19937 rng(11);
  const int n = 20;
  for (auto _ : state) {
    state.PauseTiming();
    event(n, 5.0, rng);
    state.ResumeTiming();
    CEBAT();
  }
  // The rate counts n tracks per iteration and is then inverted: 40 ms per iteration would show as
  // 2 ms per track.
  state.counters["s_per_track"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  geant::reset_geometry();
}
void BM_SwimFast(benchmark::State& s) { swim(s, "FAST"); }
void BM_SwimFull(benchmark::State& s) { swim(s, "FULL"); }
void BM_SwimSmear(benchmark::State& s) { swim(s, "SMEA"); }
BENCHMARK(BM_SwimFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwimFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwimSmear)->Unit(benchmark::kMillisecond);

// Entry-point residuals against the simulation's truth on its outer
// detectors: the calorimeter (EB) and muon (MB) surfaces, detailed
// stepping on the same description and the simplified swim.
void BM_Residuals(benchmark::State& state) {
  job();
  const double p = double(state.range(0));
  // First index is the pass (0 detailed, 1 simplified), second the surface (0 EB, 1 MB).
  double sum[2][2] = {}, n[2][2] = {};
  std::mt19937 rng(3);
  for (auto _ : state) {
    std::vector<std::array<double, 7>> muons;
    std::uniform_real_distribution<double> phi(0, 2 * fortran::pi<double>), ct(-0.5, 0.5);
    for (int k = 0; k < 10; ++k) {
      const double c = ct(rng), s = std::sqrt(1 - c * c), f = phi(rng);
      muons.push_back({0, 0, 0, p * s * std::cos(f), p * s * std::sin(f), p * c, k % 2 ? 1.0 : -1.0});
    }
    std::vector<std::array<double, 9>> truth;
    for (int pass = 0; pass < 2; ++pass) {
      rawsim::outer_detectors(0, muons, truth);
      // The detailed pass swims in the geometry standing after the simulation; the simplified one
      // drops it, so this must come between the simulation and the swim.
      if (pass == 1) geant::reset_geometry();
      setup(pass == 0 ? "FAST" : "SMEA");
      xtavo_test::new_event();
      int32_t top = 0, lcd = RCLINK.I(lk::kCD);
      MZBOOK(ixevent(), top, lcd, -4, "CT  ", 10, 10, 11, 2, 0);
      IQ(top + 1) = 10;
      for (int k = 1; k <= 10; ++k) {
        // Track k is muon k - 1, the order by which the truth is matched below.
        const auto& m = muons[k - 1];
        int32_t l = 0, sup = top;
        MZBOOK(ixevent(), l, sup, -k, "CTTS", 5, 5, 48, 3, 0);
        IQ(l + 3) = 1;
        const double pt = std::hypot(m[3], m[4]);
        Q(l + 34) = float(m[3]), Q(l + 35) = float(m[4]), Q(l + 36) = float(m[5]);
        Q(l + 38) = float(p), Q(l + 39) = float(pt), Q(l + 40) = float(m[6]);
        Q(l + 11) = float(-m[6] * 0.00015 * 4.3292 / pt);
        Q(l + 12) = float(std::atan2(m[4], m[3]));
      }
      CEBAT();
      for (const auto& e : truth) {
        const int d = int(e[1]);
        if (d != 4 && d != 9) continue;  // EB, MB
        int lp = 0;
        // The truth counts muons from zero and the links count from one. A crossing for which no
        // entry point comes back is left out of the mean, so the figures say nothing of lost
        // tracks.
        CEGETX(fortran::hollerith(d == 4 ? "EB  " : "MB  "), zebra::bank::link(top, int(e[0]) + 1), lp);
        if (lp <= 0) continue;
        const int j = d == 4 ? 0 : 1;
        // Along the surface: the distance in the transverse plane and z.
        sum[pass][j] += std::hypot(Q(lp + 3) - e[2], Q(lp + 4) - e[3], Q(lp + 5) - e[4]);
        n[pass][j] += 1;
      }
    }
  }
  // A mean of -1 marks a surface without a matched crossing, which 0 would show as perfect
  // agreement.
  state.counters["fast_eb_cm"] = n[0][0] ? sum[0][0] / n[0][0] : -1;
  state.counters["fast_mb_cm"] = n[0][1] ? sum[0][1] / n[0][1] : -1;
  state.counters["smear_eb_cm"] = n[1][0] ? sum[1][0] / n[1][0] : -1;
  state.counters["smear_mb_cm"] = n[1][1] ? sum[1][1] / n[1][1] : -1;
  geant::reset_geometry();
}
BENCHMARK(BM_Residuals)->Arg(2)->Arg(5)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
