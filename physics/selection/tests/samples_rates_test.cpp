// The multihadron and Higgs selections on generated hadron events against
// what the generated particles promise: charged particles the chamber
// measures and visible particles the calorimeter sees.
#include <cmath>
#include <cstdlib>

#include "physics/selection/tests/all_flags.hpp"
#include "physics/selection/tests/selection_fixture.hpp"

namespace {

using seltest::SelTest;

class SampleRates : public SelTest {};

bool neutrino(int pid) {
  const int a = std::abs(pid);
  return a == 12 || a == 14 || a == 16;
}

TEST_F(SampleRates, HadronsAgainstTheGeneratedParticles) {
  samples::Config cfg;
  samples::Generator gen(cfg);
  const int n = 300;
  int mkmh = 0, l2mh = 0, higs = 0, hadronic = 0, tracks5 = 0;
  for (int i = 0; i < n; ++i) {
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    int charged = 0, visible = 0;
    for (const samples::Particle& p : ev.tree) {
      if (!p.stable || neutrino(p.pid)) continue;
      const double c = std::fabs(p.p.costh());
      if (c < 0.95) ++visible;
      if (std::fabs(p.q) > 0.5 && p.p.pt() >= 0.12 && c <= 0.96) ++charged;
    }
    hadronic += charged >= 5 && visible >= 7;
    tracks5 += charged >= 5;
    seltest::book_sample(ev);
    const seltest::Flags f = seltest::all_flags();
    mkmh += f[20], l2mh += f[21], higs += f[19];
  }
  const double expect_mh = double(hadronic) / n, expect_h = double(tracks5) / n;
  EXPECT_GT(expect_mh, 0.9);
  EXPECT_NEAR(double(mkmh) / n, expect_mh, 0.04);
  EXPECT_NEAR(double(l2mh) / n, expect_mh, 0.04);
  EXPECT_NEAR(double(higs) / n, expect_h, 0.04);
}

}  // namespace
