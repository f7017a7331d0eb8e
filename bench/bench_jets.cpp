// Durham clustering per event beside the e+e- kt algorithm of FastJet on the
// same events (when FastJet is found at configure time), and exact and fast
// thrust per event, at 20 to 250 particles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "libs/px.hpp"
#include "libs/zozoz.hpp"

#ifdef XTAVO_HAVE_FASTJET
#include <fastjet/ClusterSequence.hh>
#endif

namespace {

constexpr int kEvents = 16;  // events cycled through at each size

// Pions in three jets, 5 words a particle (px, py, pz, E, m).
std::vector<float> event(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  const double axes[3][3] = {{0, 0, 6}, {0, 5, -3}, {0, -5, -3}};
  std::vector<float> p(5 * n);
  for (int i = 0; i < n; ++i) {
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = 0.5 * g(rng) + axes[i % 3][k] * (0.3 + 0.1 * std::fabs(g(rng)));
    for (int k = 0; k < 3; ++k) p[5 * i + k] = float(v[k]);
    p[5 * i + 3] = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + 0.0196));
    p[5 * i + 4] = 0.14f;
  }
  return p;
}

const std::vector<std::vector<float>>& events(int n) {
  static std::vector<std::vector<float>> sets[251];
  auto& s = sets[n];
  if (s.empty())
    for (int e = 0; e < kEvents; ++e) s.push_back(event(n, 1000u * n + e));
  return s;
}

// The banners of the clustering go to a string, not the terminal.
struct Quiet {
  std::string sink;
  Quiet() { fortran::ucapture(6, &sink); }
  ~Quiet() { fortran::ucapture(6, nullptr); }
};

void per_event(benchmark::State& st) {
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("events");
}

void BM_DurhamYkern(benchmark::State& st) {
  Quiet q;
  const int n = int(st.range(0));
  const auto& ev = events(n);
  int e = 0;
  for (auto _ : st) {
    int mode = 5, nt = n, ierr;
    YKERN(mode, nt, 5, ev[e].data(), ierr);
    benchmark::DoNotOptimize(YCL.R(1));
    e = (e + 1) % kEvents;
  }
  per_event(st);
}
BENCHMARK(BM_DurhamYkern)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(250);

#ifdef XTAVO_HAVE_FASTJET
std::vector<fastjet::PseudoJet> pseudojets(const std::vector<float>& p) {
  std::vector<fastjet::PseudoJet> out;
  for (size_t i = 0; i < p.size() / 5; ++i)
    out.emplace_back(p[5 * i], p[5 * i + 1], p[5 * i + 2], p[5 * i + 3]);
  return out;
}

void BM_DurhamFastJet(benchmark::State& st) {
  const int n = int(st.range(0));
  std::vector<std::vector<fastjet::PseudoJet>> ev;
  for (const auto& p : events(n)) ev.push_back(pseudojets(p));
  fastjet::ClusterSequence::set_fastjet_banner_stream(nullptr);
  const fastjet::JetDefinition def(fastjet::ee_kt_algorithm);
  // The y of the last merges of both, as a check that the same thing is timed.
  double worst = 0;
  {
    Quiet q;
    for (int e = 0; e < kEvents; ++e) {
      int mode = 5, nt = n, ierr;
      YKERN(mode, nt, 5, events(n)[e].data(), ierr);
      fastjet::ClusterSequence cs(ev[e], def);
      for (int k = 1; k <= std::min(n - 1, 20); ++k) {
        double fj = cs.exclusive_ymerge(k), ours = YCL.R(k);
        worst = std::max(worst, std::fabs(fj - ours) / std::max(fj, 1e-30));
      }
    }
  }
  int e = 0;
  for (auto _ : st) {
    fastjet::ClusterSequence cs(ev[e], def);
    benchmark::DoNotOptimize(cs.exclusive_dmerge(1));
    e = (e + 1) % kEvents;
  }
  per_event(st);
  st.counters["y_rel_diff"] = worst;
}
BENCHMARK(BM_DurhamFastJet)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(250);
#endif

void BM_ThrustExactPerEvent(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto& ev = events(n);
  float t, ax[3];
  int ierr, e = 0;
  for (auto _ : st) {
    PXTTH3(n, 5, ev[e].data(), t, ax, ierr);
    benchmark::DoNotOptimize(t);
    e = (e + 1) % kEvents;
  }
  per_event(st);
}
BENCHMARK(BM_ThrustExactPerEvent)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(250)->Unit(benchmark::kMicrosecond);

void BM_ThrustFastPerEvent(benchmark::State& st) {
  const int n = int(st.range(0));
  const auto& ev = events(n);
  float t[3], ax[9];
  int ierr, e = 0;
  for (auto _ : st) {
    PXLTH4(n, 5, ev[e].data(), t, ax, ierr);
    benchmark::DoNotOptimize(t[2]);
    e = (e + 1) % kEvents;
  }
  per_event(st);
}
BENCHMARK(BM_ThrustFastPerEvent)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(250);

}  // namespace

BENCHMARK_MAIN();
