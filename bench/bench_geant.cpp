// Runge-Kutta and helix steps per second in a solenoid-like field, and
// boundary distances in a small geometry.
#include <benchmark/benchmark.h>

#include <cmath>

#include "geant/geant.hpp"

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

// Overlapping MANY copies: boxes and a tube positioned MANY in the world,
// a rotated MANY box in the tube and in the first box, ONLY boxes beside
// and inside them.
static void many_geometry() {
  geant::init_store();
  geant::reset_geometry();
  for (int m = 1; m <= 7; ++m) GSTMED(m, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, a[3] = {30, 20, 20}, b[3] = {0, 25, 30};
  const float c[3] = {5, 5, 5}, d[3] = {10, 3, 8}, e[3] = {2, 2, 2};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("AAAA", "BOX ", 2, a, 3, iv);
  GSVOLU("BBBB", "TUBE", 3, b, 3, iv);
  GSVOLU("CCCC", "BOX ", 4, c, 3, iv);
  GSVOLU("DDDD", "BOX ", 5, d, 3, iv);
  GSVOLU("EEEE", "BOX ", 6, e, 3, iv);
  GSVOLU("FFFF", "BOX ", 7, c, 3, iv);
  GSROTM(1, 90, 30, 90, 120, 0, 0);
  GSPOS("AAAA", 1, "WRLD", -10, 0, 0, 0, "MANY");
  GSPOS("BBBB", 1, "WRLD", 15, 5, 0, 0, "MANY");
  GSPOS("CCCC", 1, "AAAA", 20, 0, 0, 0, "ONLY");
  GSPOS("DDDD", 1, "BBBB", -10, 0, 5, 1, "MANY");
  GSPOS("EEEE", 1, "DDDD", 0, 0, 0, 0, "ONLY");
  GSPOS("FFFF", 1, "WRLD", 5, -15, 0, 0, "ONLY");
  GSPOS("DDDD", 2, "AAAA", -15, 10, 0, 0, "MANY");
  GGCLOS();
}

// Tracks of a fixed set of straight lines across the overlaps.
static void many_track(int k, float* v) {
  const float a = 0.37f * static_cast<float>(k), b = 0.23f * static_cast<float>(k);
  v[0] = -40 + 8 * std::sin(a);
  v[1] = 30 * std::cos(b);
  v[2] = 20 * std::sin(b);
  const float ux = 1, uy = 0.4f * std::sin(3 * a), uz = 0.3f * std::cos(2 * b);
  const float n = std::sqrt(ux * ux + uy * uy + uz * uz);
  v[3] = ux / n;
  v[4] = uy / n;
  v[5] = uz / n;
  v[6] = 1;
}

// One boundary step: GTNEXT, the move, GTMEDI.
static void BM_ManySteps(benchmark::State& st) {
  many_geometry();
  int k = 0, numed = 0;
  int64_t steps = 0;
  for (auto _ : st) {
    if (numed == 0) {
      many_track(k++ % 64, GCTRAK.VECT);
      GCVOLU.NLEVEL = 0;
      GMEDIA(GCTRAK.VECT, numed);
    }
    GCTRAK.STEP = 1e10f;
    GCTRAK.IGNEXT = 0;
    GTNEXT();
    for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += (GCTRAK.SNEXT + 1e-3f) * GCTRAK.VECT[i + 3];
    GCTRAK.INWVOL = 2;
    GTMEDI(GCTRAK.VECT, numed);
    ++steps;
    benchmark::DoNotOptimize(numed);
  }
  st.SetItemsProcessed(steps);
  st.SetLabel("steps");
}
BENCHMARK(BM_ManySteps);

// GMEDIA from the top at points of the overlapping copies.
static void BM_ManyGmedia(benchmark::State& st) {
  many_geometry();
  int k = 0;
  for (auto _ : st) {
    float v[7];
    many_track(k % 64, v);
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
