// The processor on the simulation's raw banks: the blocks calibrated back
// to the simulated deposits within one count's energy, a fine cluster at
// each particle's entry, and what the barrel ends lose.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "calorimetry/em/eb/tests/eb_fixture.hpp"
#include "calorimetry/em/em/em.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace {

using zebra::bank::down;

class EbSimulation : public ebtest::EbTest {
 protected:
  // One gun event of n particles through the simulation; returns EBMC.
  int simulate(int pid, double e, double theta, int n = 1, const rawsim::EbConfig& cfg = {}) {
    RMARIN(99 + event_, 0, 0);
    rawsim::GunConfig g;
    g.on = true, g.pid = pid, g.lo = g.hi = e, g.theta_lo = g.theta_hi = theta, g.multiplicity = n;
    const samples::Event ev = rawsim::gun_event(g, samples::Config{}, ++event_);
    xtavo_test::new_event();
    auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
    return down(rawsim::simulate_into_event(*ch, ev), rawsim::kEbTruthLink);
  }
  int event_ = 0;
};

TEST_F(EbSimulation, BlocksComeBackAsSimulated) {
  for (int pid : {22, 11, -11}) {
    for (double e : {1.0, 10.0, 45.0}) {
      SCOPED_TRACE(testing::Message() << pid << " " << e);
      const int lmc = simulate(pid, e, 70);
      EBBAT();
      const int np = int(Q(lmc + 1)), nb = int(Q(lmc + 2));
      ASSERT_EQ(np, 1);
      std::map<int, double> truth;
      for (int k = 0; k < nb; ++k) truth[int(Q(lmc + 3 + 10 * np + 2 * k))] = Q(lmc + 4 + 10 * np + 2 * k);
      const auto got = blocks();
      ASSERT_FALSE(got.empty());
      for (auto [b, mev] : got) {
        const double t = truth.at(b), count = t >= 4095 * 2.66667 ? 20.0 : 2.66667;
        EXPECT_LE(std::fabs(mev - t), count) << b;
      }
      // The seed of the most energetic fine cluster within a block of the
      // entry.
      const int entry = int(Q(lmc + 3 + 8));
      int lf = 0;
      for (int l : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1)))
        if (lf == 0 || Q(l + 5) > Q(lf + 5)) lf = l;
      ASSERT_GT(lf, 0);
      const int seed = int(Q(down(lf, 2) + 1));
      EXPECT_LE(std::abs(eb::ring(seed) - eb::ring(entry)), 1);
      int dc = std::abs(eb::column(seed) - eb::column(entry));
      EXPECT_LE(std::min(dc, 160 - dc), 1);
      // The coarse clusters hold the visible energy but for the blocks
      // below threshold.
      double sum = 0;
      for (int l : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 3), 1))) sum += Q(l + 5);
      EXPECT_LE(sum, Q(lmc + 3 + 9) + 0.001 * e);
      EXPECT_GE(sum, 0.85 * Q(lmc + 3 + 9));
    }
  }
}

TEST_F(EbSimulation, RecordsAndLeakage) {
  // The run's records from the simulation's constants: dead and ill blocks
  // are read out, and the calibration drops or corrects them.
  rawsim::EbConfig cfg;
  cfg.smear = false;
  int lmc = simulate(22, 10, 90, 1, cfg);
  const int entry = int(Q(lmc + 3 + 8));
  cfg.dead = {entry};
  cfg.ill = {{entry + 1, 40, 7}};
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  ch->book_constants();
  EBCALR();
  event_ = 0;
  lmc = simulate(22, 10, 90, 1, cfg);
  EBBAT();
  const auto pairs = blocks();
  std::map<int, int> got(pairs.begin(), pairs.end());
  EXPECT_EQ(got.count(entry), 0u) << "dead";
  const int nb = int(Q(lmc + 2));
  for (int k = 0; k < nb; ++k)
    if (int(Q(lmc + 13 + 2 * k)) == entry + 1) {
      EXPECT_NEAR(got[entry + 1], Q(lmc + 14 + 2 * k), 2.7);
    }
  // At 90 degrees the shower keeps the visible fraction of the response.
  EXPECT_NEAR(Q(lmc + 3 + 9), 10 * rawsim::eb_visible_90(10), 0.02 * 10);
  // At the end of the barrel alone part of the shower is lost.
  cfg = {};
  cfg.smear = false;
  cfg.endcap.shared = false;
  lmc = simulate(22, 10, 34.6, 1, cfg);
  EXPECT_LT(Q(lmc + 3 + 9), 0.8 * 10 * rawsim::eb_visible_90(10));
  EXPECT_GT(Q(lmc + 3 + 9), 0.0f);
  // With the end caps in front, a shower they hold whole (its axis below
  // the last ring) leaves nothing in the barrel, for either kind and both
  // ends; one the end cap hands over leaves the rest.
  cfg.endcap.shared = true;
  for (int pid : {22, 11})
    for (double th : {34.0, 34.4, 145.6}) {
      lmc = simulate(pid, 10, th, 1, cfg);
      EXPECT_EQ(Q(lmc + 3 + 9), 0.0f) << pid << " " << th;
    }
  lmc = simulate(22, 10, 36.5, 1, cfg);
  EXPECT_GT(Q(lmc + 3 + 9), 0.5f);
}

TEST_F(EbSimulation, PhiPullsAtLowAndHighEnergy) {
  // The spread of phi about the entry falls with energy as EBSIGM's error
  // does: pulls near 1 at 2 and at 30 GeV (0.95 and 1.24 on 1500 showers;
  // 150 showers measure the r.m.s. to 6 %).
  for (double e : {2.0, 30.0}) {
    SCOPED_TRACE(e);
    double s2 = 0;
    int n = 0;
    for (int k = 0; k < 150; ++k) {
      const int lmc = simulate(22, e, 90);
      EBBAT();
      const double phi_true = std::atan2(Q(lmc + 3 + 6), Q(lmc + 3 + 5));
      int lf = 0;
      for (int l : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1)))
        if (lf == 0 || Q(l + 7) > Q(lf + 7)) lf = l;
      if (lf == 0 || Q(lf + 12) <= 0) continue;
      const double pull = rawsim::fold(Q(lf + 11) - phi_true) / Q(lf + 12);
      s2 += pull * pull, ++n;
    }
    ASSERT_GT(n, 140);
    EXPECT_NEAR(std::sqrt(s2 / n), 1.0, 0.3);
  }
}

TEST_F(EbSimulation, ClustersAtNormalIncidenceReadTheCorrectionsScale) {
  // At 90 degrees the clusters of electrons and photons read what the
  // correction without the presampler (second set) turns back into the
  // true energy: the processor has one response for both.
  rawsim::EbConfig cfg;
  cfg.smear = false;
  for (double e : {1.0, 2.0, 5.0, 15.0, 45.0}) {
    SCOPED_TRACE(e);
    double raw[2] = {};
    for (int kind = 0; kind < 2; ++kind)
      for (int k = 0; k < 8; ++k) {
        simulate(kind == 0 ? 11 : 22, e, 90, 1, cfg);
        EBBAT();
        double best = 0;
        for (int l : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1))) best = std::max(best, double(Q(l + 5)));
        raw[kind] += best / 8;
      }
    float ec = 0, se = 0;
    int ierr = 9;
    ECNOPB(2, static_cast<float>(raw[0]), 1.5707964f, ec, se, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(ec / e, 1.0, e < 1.5 ? 0.02 : 0.01);
    EXPECT_NEAR(raw[1] / raw[0], 1.0, 0.01);
  }
}

TEST(EbSimulationCards, NoiseAndDeadBlocks) {
  xtavo_test::ScratchDir dir{true};
  {
    std::ofstream f("eb.cards");
    f << "CHAMBERS 'EB'\nEBNOISE 1\nEBDEAD 7 9440\n";
  }
  rawsim::RunConfig c;
  std::string msg;
  ASSERT_TRUE(rawsim::read_run_cards("eb.cards", c, msg)) << msg;
  EXPECT_EQ(c.chambers, std::vector<std::string>{"EB"});
  EXPECT_TRUE(c.eb.noise);
  EXPECT_EQ(c.eb.dead, (std::vector<int>{7, 9440}));
  {
    std::ofstream f("bad.cards");
    f << "EBDEAD 9441\n";
  }
  EXPECT_FALSE(rawsim::read_run_cards("bad.cards", c, msg));
  EXPECT_EQ(msg, "EBDEAD: a dead block needs an address 1-9440");
}

}  // namespace
