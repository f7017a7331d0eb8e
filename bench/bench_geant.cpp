// Runge-Kutta and helix steps per second in a solenoid-like field, and
// boundary distances in a small geometry.
#include <benchmark/benchmark.h>

#include <cmath>

#include "geant/geant.hpp"
#include "testing/geant_many.hpp"

static void solenoid(const float* x, float* f) {
  float g = 1 / (1 + (x[2] / 150) * (x[2] / 150));
  f[0] = 0.02f * x[0] * g;
  f[1] = 0.02f * x[1] * g;
  f[2] = 12 * g;
}

static void BM_GRKUTA(benchmark::State& st) {
  geant::set_field(solenoid);
  const float n = std::sqrt(0.8f * 0.8f + 0.6f * 0.6f + 0.5f * 0.5f);
  const float v0[7] = {5, 0, -100, 0.8f / n, 0.6f / n, 0.5f / n, 0.8f};
  float v[7], o[7];
  std::copy(v0, v0 + 7, v);
  int k = 0;
  for (auto _ : st) {
    GRKUTA(-1, static_cast<float>(st.range(0)), v, o);
    std::copy(o, o + 7, v);
    if (++k == 50) {
      std::copy(v0, v0 + 7, v);
      k = 0;
    }
    benchmark::DoNotOptimize(o);
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("steps");
  geant::set_field(nullptr);
}
BENCHMARK(BM_GRKUTA)->Arg(1)->Arg(10);

static void BM_GHELIX(benchmark::State& st) {
  geant::set_field(solenoid);
  float v[7] = {5, 0, 0, 0.8f, 0.6f, 0, 0.8f}, o[7];
  for (auto _ : st) {
    GHELIX(-1, 1, v, o);
    benchmark::DoNotOptimize(o);
  }
  st.SetItemsProcessed(st.iterations());
  geant::set_field(nullptr);
}
BENCHMARK(BM_GHELIX);

static void BM_GTNEXT(benchmark::State& st) {
  geant::init_store();
  geant::reset_geometry();
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float w[3] = {100, 100, 100}, t[3] = {10, 30, 40}, b[3] = {5, 2, 1};
  GSVOLU("WRLD", "BOX ", 1, w, 3, iv);
  GSVOLU("TUBE", "TUBE", 1, t, 3, iv);
  GSVOLU("DBOX", "BOX ", 1, b, 3, iv);
  GSPOS("TUBE", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  for (int k = 0; k < 8; ++k) GSPOS("DBOX", k + 1, "TUBE", 20 * std::cos(k * 0.785f), 20 * std::sin(k * 0.785f), 0, 0, "ONLY");
  GGCLOS();
  float v[7] = {0, -15, 0, 0.6f, 0.8f, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GMEDIA(v, numed);
  for (auto _ : st) {
    GCTRAK.STEP = 1e10f;
    GTNEXT();
    benchmark::DoNotOptimize(GCTRAK.SNEXT);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_GTNEXT);

// One boundary step through overlapping MANY copies: GTNEXT, the move, GTMEDI.
static void BM_ManySteps(benchmark::State& st) {
  xtavo_test::geant_many_geometry();
  int k = 0, numed = 0;
  int64_t steps = 0;
  for (auto _ : st) {
    if (numed == 0) {
      xtavo_test::geant_many_line(k++ % 64, GCTRAK.VECT);
      GCVOLU.NLEVEL = 0;
      GMEDIA(GCTRAK.VECT, numed);
    }
    numed = xtavo_test::geant_boundary_step(1e-3f);
    ++steps;
    benchmark::DoNotOptimize(numed);
  }
  st.SetItemsProcessed(steps);
  st.SetLabel("steps");
}
BENCHMARK(BM_ManySteps);

// GMEDIA from the top at points of the overlapping copies.
static void BM_ManyGmedia(benchmark::State& st) {
  xtavo_test::geant_many_geometry();
  int k = 0;
  for (auto _ : st) {
    float v[7];
    xtavo_test::geant_many_line(k % 64, v);
    const float s = static_cast<float>(k++ % 17) * 5;
    for (int i = 0; i < 3; ++i) v[i] += s * v[i + 3];
    GCVOLU.NLEVEL = 0;
    int numed;
    GMEDIA(v, numed);
    benchmark::DoNotOptimize(numed);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ManyGmedia);
