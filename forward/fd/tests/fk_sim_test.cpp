// The FK calorimeter end to end on simulated single electrons and photons
// of experiment 1007: efficiency over the calorimeter's radii, the energy
// scale after the energy-radius correction, and the pulls of energy,
// radius and azimuth against the errors FKPA carries.
#include <cmath>
#include <cstdio>
#include <vector>

#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_bhabha.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "tools/rawsim/fk.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;

struct Stats {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return s / n; }
  double rms() const { return std::sqrt(s2 / n - mean() * mean()); }
};

class FkSim : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    CRO.I(cro::kExperiment) = 1007, CRO.I(cro::kRun) = 1, CRO.I(38) = 45600;
    FDCALR();
  }
  void TearDown() override {
    FDGSET(0);
    FDGSET(7);
    FdTest::TearDown();
  }
};

TEST_F(FkSim, EfficiencyScaleAndPulls) {
  rawsim::fk::Config cfg;
  cfg.seed = 11;
  rawsim::fk::Simulator sim(cfg);
  Stats scale, pull_e, pull_r, pull_phi;
  int accepted = 0, found = 0;
  for (int ev = 1; ev <= 1500; ++ev) {
    xtavo_test::new_event();
    CRO.I(cro::kEvent) = ev;
    const rawsim::fk::Particle p = sim.single(10.0, 45.0, ev % 3 == 0);
    const auto truth = sim.shower({p});
    sim.book_raw(ev);
    FDBAT();
    const rawsim::fk::Truth& t = truth[0];
    if (!t.accepted) continue;
    ++accepted;
    const int fkpa = down(down(RCLINK.I(lk::kFD), t.side), 5);
    ASSERT_GT(fkpa, 0);
    // The cluster nearest in azimuth.
    int best = 0;
    double dbest = 1e9;
    for (int c = 1; c <= static_cast<int>(Q(fkpa + 1)); ++c) {
      const double d = std::remainder(Q(fkpa + 11 * (c - 1) + 8) - t.phi, 360.0);
      if (std::fabs(d) < std::fabs(dbest)) best = c, dbest = d;
    }
    if (best == 0 || std::fabs(dbest) > 22.5) continue;
    ++found;
    const int w = fkpa + 11 * (best - 1) + 1;
    // The merging has corrected the FK energy for its radius.
    const double e = Q(w + 1);
    scale.add(e / t.e);
    pull_e.add((e - t.e) / (0.18 * std::sqrt(t.e)));
    if (Q(w + 6) > 0) pull_r.add((Q(w + 5) - t.r) / Q(w + 6));
    if (Q(w + 8) > 0) pull_phi.add(dbest / Q(w + 8));
  }
  std::fprintf(stderr,
               "FK singles: efficiency %.4f (%d of %d), E/Etrue %.4f, pulls E %.3f +- %.3f, R %.3f +- %.3f, phi %.3f +- %.3f\n",
               found / double(accepted), found, accepted, scale.mean(), pull_e.mean(), pull_e.rms(), pull_r.mean(),
               pull_r.rms(), pull_phi.mean(), pull_phi.rms());
  EXPECT_GT(found, 0.98 * accepted);
  EXPECT_NEAR(scale.mean(), 1.0, 0.01);
  EXPECT_NEAR(pull_e.rms(), 1.0, 0.15);
  EXPECT_NEAR(pull_r.rms(), 1.0, 0.25);
  // Showers near a segment edge can seed in the neighbour: the azimuth
  // pulls run wider than the radius pulls.
  EXPECT_NEAR(pull_phi.rms(), 1.0, 0.4);
}

TEST_F(FkSim, BhabhaCrossSectionAndPairs) {
  // The small-angle cross-section between 40 and 180 mrad at 45.6 GeV.
  const double s = 4 * 45.6 * 45.6, a = 1 / 137.035999;
  EXPECT_NEAR(rawsim::fk::bhabha_sigma(45.6, 0.040, 0.180),
              16 * M_PI * a * a / s * (1 / 0.0016 - 1 / 0.0324) * 0.3893794e6, 1e-6);
  rawsim::fk::Config cfg;
  rawsim::fk::Simulator sim(cfg);
  int both = 0, events = 200;
  for (int ev = 1; ev <= events; ++ev) {
    xtavo_test::new_event();
    const auto ps = sim.bhabha(45.6);
    ASSERT_GE(ps.size(), 2u);
    EXPECT_NEAR(std::fabs(std::remainder(ps[0].phi - ps[1].phi, 360.0)), 180.0, 1e-9);
    const auto truth = sim.shower(ps);
    sim.book_raw(ev);
    FDBAT();
    int n[3] = {};
    for (int side = 1; side <= 2; ++side) n[side] = static_cast<int>(Q(down(down(RCLINK.I(lk::kFD), side), 5) + 1));
    if (truth[0].accepted && truth[1].accepted && n[1] >= 1 && n[2] >= 1) ++both;
  }
  std::fprintf(stderr, "FK Bhabhas: %d of %d with a cluster on both sides\n", both, events);
  EXPECT_GT(both, 0);
}

TEST_F(FkSim, BhabhaSelectionsAgainstTheGeneratedPairs) {
  // The selections on the reconstructed pairs against their cuts applied
  // to the generated leptons; the inverse visible cross-sections of LM.
  FDCUIN();
  rawsim::fk::Config cfg;
  cfg.seed = 5;
  rawsim::fk::Simulator sim(cfg);
  const double eb = 45.6;
  fd_test::BhabhaCounts n;
  for (int ev = 1; ev <= 20000; ++ev) {
    xtavo_test::new_event();
    CRO.I(cro::kEvent) = ev;
    const auto ps = sim.bhabha(eb);
    const auto truth = sim.shower(ps);
    sim.book_raw(ev);
    FDBAT();
    LMBAT();
    const int lu = down(RCLINK.I(lk::kFD), 3);
    EXPECT_EQ(LMLUMI.I(23) != 0, lu > 0 && (IQ(lu) >> 17 & 1)) << ev;
    n.count(ps, truth, eb);
  }
  EXPECT_TRUE(n.report("FD Bhabhas"));
  // The last event's inverse cross-sections against the tables at 45.6 GeV.
  float e = 45.6f, sigma = 0.0f;
  LMCUXS(e, sigma);
  if (LMLUMI.I(23)) EXPECT_FLOAT_EQ(LMLUMI.R(29), 1.0f / sigma);
  std::fprintf(stderr, "FD Bhabhas: sigma CU %.4f nb, visible luminosity %.1f / nb\n", sigma, n.reco[2] / sigma);
}

}  // namespace
