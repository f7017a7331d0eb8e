// The track-fit routines of the jet chamber on smeared circles of 40 and
// 150 points (a segment and a full track): the r-phi fit with residuals and
// error matrix, arc lengths with the s-z fit, and the move to the helix form
// at closest approach.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/op/op_fit.hpp"

namespace {

struct Track {
  std::vector<float> x, y, z;
  std::vector<int32_t> use;
};

// A track from near the origin: radius 300 cm, points 1 cm apart radially
// from 25 cm on, smeared by 150 um in r-phi and 1.5 cm in z.
Track make_track(int n) {
  std::mt19937 gen(17);
  std::normal_distribution<double> g(0, 1);
  Track t;
  const double r = 300, cx = -r * std::sin(0.7), cy = r * std::cos(0.7);
  for (int i = 0; i < n; ++i) {
    const double s = 25 + i * 154.0 / n;
    const double a = 0.7 - fortran::pi<double> / 2 + s / r;
    const double rr = r + 0.015 * g(gen);
    t.x.push_back(static_cast<float>(cx + rr * std::cos(a)));
    t.y.push_back(static_cast<float>(cy + rr * std::sin(a)));
    t.z.push_back(static_cast<float>(4 + 0.6 * s + 1.5 * g(gen)));
    t.use.push_back(1);
  }
  return t;
}

void BM_CircleFitResidualsErrors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Track t = make_track(n);
  std::vector<float> res(n);
  for (auto _ : state) {
    float par[5], err[6], var = 0;
    double w[12];
    int code = 0, nused = 0;
    OPSFIT(t.x.data(), t.y.data(), n, t.use.data(), par, w, code);
    OPSMSR(t.x.data(), t.y.data(), n, t.use.data(), par, var, nused, res.data(), code);
    OPSERR(t.x.data(), t.y.data(), n, t.use.data(), par, var, err, code);
    benchmark::DoNotOptimize(err);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CircleFitResidualsErrors)->Arg(40)->Arg(150);

void BM_ArcLengthsAndLineFit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Track t = make_track(n);
  float par[5];
  double w[12];
  int code = 0;
  OPSFIT(t.x.data(), t.y.data(), n, t.use.data(), par, w, code);
  std::vector<float> s(n), res(n);
  for (auto _ : state) {
    float zpar[3], zerr[3], var = 0;
    double wz[6];
    int nused = 0;
    ZELMEN(t.x.data(), t.y.data(), n, t.use.data(), par, s.data(), code);
    OPZFIT(s.data(), t.z.data(), n, t.use.data(), zpar, wz, code);
    OPZMSZ(s.data(), t.z.data(), n, t.use.data(), zpar, var, nused, res.data(), code);
    OPZERR(wz, var, zerr, code);
    benchmark::DoNotOptimize(zerr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArcLengthsAndLineFit)->Arg(40)->Arg(150);

void BM_HelixAtClosestApproach(benchmark::State& state) {
  Track t = make_track(150);
  const int n = 150;
  float par[5], err[6], var = 0, zpar[3], zerr[3];
  double w[12], wz[6];
  int code = 0, nused = 0;
  std::vector<float> s(n), res(n);
  OPSFIT(t.x.data(), t.y.data(), n, t.use.data(), par, w, code);
  OPSMSR(t.x.data(), t.y.data(), n, t.use.data(), par, var, nused, res.data(), code);
  OPSERR(t.x.data(), t.y.data(), n, t.use.data(), par, var, err, code);
  ZELMEN(t.x.data(), t.y.data(), n, t.use.data(), par, s.data(), code);
  OPZFIT(s.data(), t.z.data(), n, t.use.data(), zpar, wz, code);
  OPZERR(wz, 2.25f, zerr, code);
  for (auto _ : state) {
    float helix[5], hcov[15];
    int c = 0;
    OPSORI(par, zpar, err, zerr, helix, hcov, c);
    benchmark::DoNotOptimize(helix);
  }
}
BENCHMARK(BM_HelixAtClosestApproach);

}  // namespace
