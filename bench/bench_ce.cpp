// Track extrapolation: the field map per call; the swim of one muon with
// the detailed stepping (FAST and FULL volume lists on the same small
// description of the outer detectors) and with the simplified swim; the
// entry-point residuals at the calorimeter and muon surfaces against a fine
// Runge-Kutta integration of the same field, for muons of 2, 5 and 20 GeV.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "tracking/vertex/field/field.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr double kMu = 0.10565839;

void tables(int imat, float k) {
  const int ixc = GCBANK.I(gcbank::IXCONS);
  int32_t jma = LQ(GCLINK.JMATE - imat), l = 0;
  MZBOOK(ixc, l, jma, -2, "LOSS", 0, 0, 90, 3, 0);
  for (int i = 1; i <= 90; ++i) Q(l + i) = k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -16, "RANG", 0, 0, 182, 3, 0);
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -18, "COEF", 0, 0, 546, 3, 0);
  for (int i = 0; i < 182; ++i) Q(l + 3 * i + 1) = 0, Q(l + 3 * i + 2) = k, Q(l + 3 * i + 3) = 0;
}

// Vacuum in the field map with barrel shells: counter, lead glass, hadron
// iron, muon chambers. full: the FULL list's names.
void geometry(bool full) {
  geant::reset_geometry();
  geant::init_store();
  const int igauto = GCTRAK.IGAUTO;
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
  const float cave[3] = {0, 600, 700};
  GSVOLU("CAVE", "TUBE", 1, cave, 3, iv);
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
  GGCLOS();
}

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
    CEINIT();
    CECOMM.R(cec::kPtMin) = 0;
    CECOMM.R(cec::kPMin) = 0;
    return true;
  }();
  (void)once;
}

void setup(const char* geom) {
  CCE.I(cce::kExtrap) = fortran::hollerith("CT  ");
  CCE.I(cce::kGeom) = fortran::hollerith(geom);
  CESETR();
}

// n muons of momentum p in the barrel, from the origin.
void event(int n, double p, std::mt19937& rng) {
  xtavo_test::new_event();
  std::uniform_real_distribution<double> phi(0, 2 * M_PI), ct(-0.5, 0.5);
  int32_t top = 0, lcd = RCLINK.I(lk::kCD);
  MZBOOK(QVBANK.I(1), top, lcd, -4, "CT  ", n, n, n + 1, 2, 0);
  IQ(top + 1) = n;
  for (int k = 1; k <= n; ++k) {
    const double c = ct(rng), s = std::sqrt(1 - c * c), f = phi(rng);
    const float q = k % 2 ? 1.0f : -1.0f;
    int32_t l = 0, sup = top;
    MZBOOK(QVBANK.I(1), l, sup, -k, "CTTS", 5, 5, 48, 3, 0);
    IQ(l + 3) = 1;
    Q(l + 34) = float(p * s * std::cos(f)), Q(l + 35) = float(p * s * std::sin(f)), Q(l + 36) = float(p * c);
    Q(l + 38) = float(p), Q(l + 39) = float(p * s), Q(l + 40) = q;
    Q(l + 11) = float(-q * 0.00015 * 4.3292 / (p * s));
    Q(l + 12) = float(f);
  }
}

void BM_Gufld(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> xy(-440, 440), z(-560, 560);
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

// Exit point of the cylinder r = R by fourth-order Runge-Kutta steps of
// 0.05 cm in the field map (no material).
std::array<double, 3> crossing(double R, std::array<double, 6> s, double p, double q) {
  const double k = q * 2.9979251e-4 / p, h = 0.05;
  auto der = [&](const std::array<double, 6>& y) {
    float X[3] = {float(y[0]), float(y[1]), float(y[2])}, B[3];
    field::GUFLD(X, B);
    return std::array<double, 6>{y[3], y[4], y[5], k * (y[4] * B[2] - y[5] * B[1]), k * (y[5] * B[0] - y[3] * B[2]),
                                 k * (y[3] * B[1] - y[4] * B[0])};
  };
  auto add = [](std::array<double, 6> a, const std::array<double, 6>& b, double c) {
    for (int i = 0; i < 6; ++i) a[i] += c * b[i];
    return a;
  };
  for (int n = 0; n < 100000; ++n) {
    const auto k1 = der(s), k2 = der(add(s, k1, h / 2)), k3 = der(add(s, k2, h / 2)), k4 = der(add(s, k3, h));
    std::array<double, 6> t = s;
    for (int i = 0; i < 6; ++i) t[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    if (t[0] * t[0] + t[1] * t[1] >= R * R) {
      const double r0 = std::hypot(s[0], s[1]), r1 = std::hypot(t[0], t[1]), w = (R - r0) / (r1 - r0);
      return {s[0] + w * (t[0] - s[0]), s[1] + w * (t[1] - s[1]), s[2] + w * (t[2] - s[2])};
    }
    s = t;
  }
  return {0, 0, 0};
}

// Residual of the TB (r 236) entry point, before any material, and of the
// simplified swim's EB point (r 245) against the same integration.
void BM_Residuals(benchmark::State& state) {
  job();
  const double p = double(state.range(0));
  double sum_fast = 0, sum_smear = 0;
  int nf = 0, ns = 0;
  std::mt19937 rng(3);
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) {
        geometry(false);
      } else {
        geant::reset_geometry();
      }
      setup(pass == 0 ? "FAST" : "SMEA");
      event(10, p, rng);
      CEBAT();
      const int top = zebra::bank::link(RCLINK.I(lk::kCD), 4);
      for (int k = 1; k <= 10; ++k) {
        const int lt = zebra::bank::link(top, k);
        int lp = 0;
        CEGETX(fortran::hollerith(pass == 0 ? "TB  " : "EB  "), lt, lp);
        if (lp <= 0) continue;
        const double R = pass == 0 ? 236 : 245;
        const auto want = crossing(R, {0, 0, 0, Q(lt + 34) / p, Q(lt + 35) / p, Q(lt + 36) / p}, p, Q(lt + 40));
        const double d = std::hypot(Q(lp + 3) - want[0], Q(lp + 4) - want[1], Q(lp + 5) - want[2]);
        (pass == 0 ? sum_fast : sum_smear) += d;
        ++(pass == 0 ? nf : ns);
      }
    }
  }
  state.counters["fast_residual_cm"] = nf ? sum_fast / nf : -1;
  state.counters["smear_residual_cm"] = ns ? sum_smear / ns : -1;
  geant::reset_geometry();
}
BENCHMARK(BM_Residuals)->Arg(2)->Arg(5)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
