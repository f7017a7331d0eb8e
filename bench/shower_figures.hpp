// The figures of electromagnetic showers measured by a calorimeter against
// the simulation's truth, shared by the lead-glass benchmarks: efficiency,
// corrected over true energy and its width, theta and phi residuals and
// the pulls against the cluster's errors, written as counters.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace bench {

struct Stats {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return n > 0 ? s / n : 0; }
  double rms() const { return n > 1 ? std::sqrt(std::max(0.0, s2 / n - mean() * mean())) : 0; }
};

// Values kept for the median and the core (half the 16-84 % range), which
// the radiative tails of real events leave.
struct Values {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double at(double q) const {
    if (v.empty()) return 0;
    std::vector<double> w = v;
    std::sort(w.begin(), w.end());
    return w[static_cast<size_t>(q * static_cast<double>(w.size() - 1))];
  }
  double core() const { return (at(0.84) - at(0.16)) / 2; }
};

struct ShowerFigures {
  Stats ratio, dth, dph, pe, pth, pph;
  Values ratios, pulls_e;
  int found = 0, total = 0;
  // A cluster found for a shower of true energy e: its corrected energy,
  // direction and their errors (the cluster words 7 to 12).
  void add(double e, const float* w7, double th_true, double ph_true) {
    ++found;
    const double ec = w7[0], th = w7[2], ph = w7[4];
    ratio.add(ec / e), ratios.add(ec / e);
    dth.add(th - th_true), dph.add(rawsim::fold(ph - ph_true));
    if (w7[1] > 0) pe.add((ec - e) / w7[1]), pulls_e.add((ec - e) / w7[1]);
    if (w7[3] > 0) pth.add((th - th_true) / w7[3]);
    if (w7[5] > 0) pph.add(rawsim::fold(ph - ph_true) / w7[5]);
  }
  void write(benchmark::State& state) const {
    state.counters["efficiency"] = total ? double(found) / total : 0;
    state.counters["E_ratio"] = ratio.mean();
    state.counters["E_width"] = ratio.rms();
    state.counters["theta_res_mrad"] = 1000 * dth.rms();
    state.counters["theta_bias_mrad"] = 1000 * dth.mean();
    state.counters["phi_res_mrad"] = 1000 * dph.rms();
    state.counters["pull_E"] = pe.rms();
    state.counters["pull_theta"] = pth.rms();
    state.counters["pull_phi"] = pph.rms();
  }
  // The energy figures without the tails: median ratio, core width and pull.
  void write_cores(benchmark::State& state) const {
    state.counters["E_ratio_median"] = ratios.at(0.5);
    state.counters["E_width_core"] = ratios.core();
    state.counters["pull_E_core"] = pulls_e.core();
  }
};

}  // namespace bench
