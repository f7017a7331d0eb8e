// The luminosity selections of simulated Bhabha pairs: each event's
// selected bits against the selections' cuts applied to the generated
// leptons, for MAINBAR, TB and CU.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/blocks.hpp"
#include "tools/rawsim/fk.hpp"
#include "zebra/bank_reads.hpp"

namespace fd_test {

struct BhabhaCounts {
  int reco[3] = {}, gen[3] = {};
  // The event just processed (FDBAT, LMBAT) of the generated pair ps with
  // the calorimeter's truth.
  void count(const std::vector<rawsim::fk::Particle>& ps, const std::vector<rawsim::fk::Truth>& truth, double eb) {
    const int lu = zebra::bank::down(RCLINK.I(lk::kFD), 3);
    for (int s = 0; s < 3; ++s)
      if (lu > 0 && (IQ(lu) >> (15 + s) & 1)) ++reco[s];
    // The generated pair: both leptons inside the calorimeter's radii.
    if (!truth[0].accepted || !truth[1].accepted) return;
    const double k = eb / 46;
    const double ebar = (ps[0].e + ps[1].e) / 2, emin = std::min(ps[0].e, ps[1].e);
    const double th = ps[0].theta, folded = std::fmod(ps[0].side == 1 ? ps[0].phi : ps[1].phi, 90.0);
    if (0.94 * ebar > k * 32.0) ++gen[0];
    if (ebar > k * 23.0 && emin > k * 15.0) ++gen[1];
    if (ebar > eb * 0.6666667 && emin > eb * 0.45 && th > 0.065 && th < 0.105 && folded > 15 && folded < 75) ++gen[2];
  }
  // Prints the counts under the title; true when each selection agrees with
  // its generated count within 3 sigma and 1 %.
  bool report(const char* title) const {
    static const char* const kNames[3] = {"MAINBAR", "TB", "CU"};
    bool ok = true;
    for (int s = 0; s < 3; ++s) {
      std::fprintf(stderr, "%s %s: %d selected, %d generated within the cuts (ratio %.4f)\n", title, kNames[s], reco[s],
                   gen[s], reco[s] / double(gen[s]));
      ok &= std::fabs(reco[s] - gen[s]) <= 3 * std::sqrt(gen[s]) + 0.01 * gen[s];
    }
    return ok;
  }
};

}  // namespace fd_test
