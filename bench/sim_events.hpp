// Simulated events for the reconstruction benchmarks: muon pairs and
// generated multihadrons swum through the detector, with the true helices
// of the particles from the primary vertex.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"

namespace bench_sim {

namespace truth = rawsim::truth;

struct SimEvent {
  std::vector<rawsim::Trajectory> tracks;
  std::map<int, truth::Helix> helix;  // particles from the primary vertex
};

inline rawsim::SwimConfig swim_config(bool scatter = true) {
  rawsim::SwimConfig sc;
  sc.zmax = 210;
  sc.scatter = scatter;
  return sc;
}

// Muon pairs from the origin, |cos theta| below cmax, momenta from pmin to
// pmax GeV (2 to 20 below 0.8 unless told).
inline std::vector<SimEvent> muon_pairs(int n, bool scatter = true, double pmin = 2, double pmax = 20,
                                        double cmax = 0.8) {
  const rawsim::SwimConfig sc = swim_config(scatter);
  RMARIN(4711, 0, 0);
  std::vector<SimEvent> out;
  for (int e = 0; e < n; ++e) {
    float r[3];
    RANMAR(r, 3);
    const double phi = 2 * fortran::pi<double> * r[0], c = 2 * cmax * r[1] - cmax, p = pmin + (pmax - pmin) * r[2],
                 s = std::sqrt(1 - c * c);
    SimEvent ev;
    for (int k = 0; k < 2; ++k) {
      const double sg = k == 0 ? 1 : -1;
      const rawsim::Vec3 mom{sg * p * s * std::cos(phi), sg * p * s * std::sin(phi), sg * p * c};
      rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, mom, sg, 1e30, sc);
      t.particle = k + 1;
      ev.tracks.push_back(t);
      ev.helix[k + 1] = truth::helix_of({0, 0, 0}, mom, sg, sc.bz);
    }
    out.push_back(ev);
  }
  return out;
}

// Generated events of a class at a centre-of-mass energy, swum; the
// helices of the charged particles made within 0.5 cm of the beam line.
inline std::vector<SimEvent> generated(samples::Kind kind, int n, double ecm = 91.2, int seed = 977) {
  const rawsim::SwimConfig sc = swim_config();
  samples::Config gc;
  gc.seed = seed;
  gc.ecm = ecm;
  samples::Generator gen(gc);
  std::vector<SimEvent> out;
  for (int e = 0; e < n; ++e) {
    const int evno = gc.first_event + e;
    RMARIN(rawsim::stage_seed(gc.seed, evno, 0), 0, 0);
    samples::Event g = gen.next(kind);
    RMARIN(rawsim::stage_seed(gc.seed, evno, 1), 0, 0);
    SimEvent ev;
    ev.tracks = rawsim::swim(g, sc);
    for (size_t i = 0; i < g.tree.size(); ++i) {
      const samples::Particle& p = g.tree[i];
      if (p.q == 0 || !p.stable || std::hypot(p.x0[0], p.x0[1]) > 0.5) continue;
      ev.helix[static_cast<int>(i) + 1] =
          truth::helix_of({p.x0[0], p.x0[1], p.x0[2]}, {p.p.px, p.p.py, p.p.pz}, p.q, sc.bz);
    }
    out.push_back(ev);
  }
  return out;
}

// Generated multihadrons at 91.2 GeV.
inline std::vector<SimEvent> multihadrons(int n) { return generated(samples::Kind::Hadrons, n); }

// A residual distribution: its RMS, and its core width (half the length of
// the central 68 % interval), which the few badly measured tracks leave.
struct Width {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double rms() const {
    if (v.size() < 2) return 0;
    double s = 0, ss = 0;
    for (double x : v) s += x, ss += x * x;
    const double n = static_cast<double>(v.size());
    return std::sqrt(std::max(0.0, ss / n - (s / n) * (s / n)));
  }
  double median() const {
    if (v.empty()) return 0;
    std::vector<double> w = v;
    std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), w.end());
    return w[w.size() / 2];
  }
  double core() const {
    if (v.size() < 2) return 0;
    std::vector<double> w = v;
    std::sort(w.begin(), w.end());
    const auto at = [&w](double q) { return w[static_cast<size_t>(q * static_cast<double>(w.size() - 1))]; };
    return (at(0.84) - at(0.16)) / 2;
  }
};

// Every Width of each Width or array of them (of any depth) given, in order.
template <typename... T>
void add_widths(std::vector<Width*>& v, T&... xs) {
  auto one = [&v](auto& self, auto& x) -> void {
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(x)>>) {
      for (auto& e : x) self(self, e);
    } else {
      v.push_back(&x);
    }
  };
  (one(one, xs), ...);
}

}  // namespace bench_sim
