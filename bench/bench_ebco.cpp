// The EBCO fix-up on simulated barrel lead glass: electrons and photons of
// 2 to 70 GeV over the barrel, simulated by tools/rawsim into ADC pairs and
// made into block energies by EBBAT; the blocks' raw energy and weighted
// polar angle go through the response inversion (QGEBCO mode 3). Reported:
// raw and corrected over true energy with their widths, the mean predicted
// relative error, the polar-angle residual width before and after the
// shift, and QGEBCO's time per cluster.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include "bench/calo_bench.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"

namespace {

std::string g_sink;

void job() { calo_bench::barrel_job(g_sink); }

void BM_EbcoSimulated(benchmark::State& state) {
  job();
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  rawsim::EbConfig cfg;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  calo_bench::Stats raw, fixed, predicted, dth_raw, dth_fixed;
  double spent = 0;
  int events = 0;
  std::array<int, 1000> addr{};
  std::array<float, 1000> energy{};
  for (auto _ : state) {
    const samples::Event ev = calo_bench::gun(pid, e, 45, 135, ++events);
    xtavo_test::new_event();
    rawsim::simulate_into_event(*ch, ev);
    EBBAT();
    int n = 0;
    QGEBBL(n, addr.data(), energy.data());
    // The one shower's blocks: raw energy, polar angle weighted by E^1/3.
    double sum = 0, w = 0, th = 0;
    for (int k = 0; k < n; ++k) {
      if (energy[k] <= 0) continue;
      float t[3], p[3];
      QGTHPH(addr[k], t, p);
      const double ek = energy[k] * 0.001, wk = std::cbrt(ek);
      sum += ek, w += wk, th += wk * t[1];
    }
    if (w <= 0) continue;
    th /= w;
    const samples::Particle& p = ev.tree.back();
    const double th_true = std::atan2(std::hypot(p.p.px, p.p.py), p.p.pz);
    float eout = 0, thout = 0, sige = 0, sigth = 0;
    const auto t0 = std::chrono::steady_clock::now();
    QGEBCO(1, 3, 0, static_cast<float>(sum), static_cast<float>(th), eout, thout, sige, sigth);
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    raw.add(sum / e);
    fixed.add(eout / e);
    predicted.add(sige / eout);
    dth_raw.add(th - th_true);
    dth_fixed.add(thout - th_true);
  }
  state.counters["raw_ratio"] = raw.mean();
  state.counters["raw_width"] = raw.rms();
  state.counters["E_ratio"] = fixed.mean();
  state.counters["E_width"] = fixed.rms();
  state.counters["E_width_predicted"] = predicted.mean();
  state.counters["theta_bias_mrad"] = 1000 * dth_fixed.mean();
  state.counters["theta_raw_res_mrad"] = 1000 * dth_raw.rms();
  state.counters["theta_res_mrad"] = 1000 * dth_fixed.rms();
  state.counters["QGEBCO_us"] = fixed.n > 0 ? 1e6 * spent / fixed.n : 0;
  state.SetLabel(pid == 11 ? "e-" : "gamma");
}
BENCHMARK(BM_EbcoSimulated)
    ->ArgsProduct({{11, 22}, {2, 5, 10, 20, 45, 70}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
