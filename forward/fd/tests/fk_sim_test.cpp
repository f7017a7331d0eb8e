// The FK calorimeter end to end on simulated single electrons and photons
// of experiment 1007: efficiency over the calorimeter's radii, the energy
// scale after the energy-radius correction, and the pulls of energy,
// radius and azimuth against the errors FKPA carries.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "calib/qo/qo.hpp"
#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_bhabha.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/fk.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"
#include "zebra/rz.hpp"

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
    CRO.I(cro::kExperiment) = 1007, CRO.I(cro::kRun) = 1, CRO.I(cro::header(hword::kEbea)) = 45600;
    FDCALR();
  }
  void TearDown() override {
    FDGSET(0);
    FDGSET(7);
    FdTest::TearDown();
  }
};

// Single electrons and photons of 10-45 GeV through FD: the efficiency
// over the calorimeter's radii, the energy scale and the pulls of the
// cluster nearest in azimuth to each accepted particle.
struct Singles {
  Stats scale, pull_e, pull_r, pull_phi;
  int accepted = 0, found = 0;
};

Singles run_singles(rawsim::fk::Simulator& sim, int events) {
  Singles f;
  for (int ev = 1; ev <= events; ++ev) {
    xtavo_test::new_event();
    CRO.I(cro::kEvent) = ev;
    const rawsim::fk::Particle p = sim.single(10.0, 45.0, ev % 3 == 0);
    const auto truth = sim.shower({p});
    sim.book_raw(ev);
    FDBAT();
    const rawsim::fk::Truth& t = truth[0];
    if (!t.accepted) continue;
    ++f.accepted;
    const int fkpa = down(down(RCLINK.I(lk::kFD), t.side), 5);
    if (fkpa <= 0) continue;
    int best = 0;
    double dbest = 1e9;
    for (int c = 1; c <= static_cast<int>(Q(fkpa + 1)); ++c) {
      const double d = std::remainder(Q(fkpa + 11 * (c - 1) + 8) - t.phi, 360.0);
      if (std::fabs(d) < std::fabs(dbest)) best = c, dbest = d;
    }
    if (best == 0 || std::fabs(dbest) > 22.5) continue;
    ++f.found;
    const int w = fkpa + 11 * (best - 1) + 1;
    // The merging has corrected the FK energy for its radius.
    const double e = Q(w + 1);
    f.scale.add(e / t.e);
    f.pull_e.add((e - t.e) / (0.18 * std::sqrt(t.e)));
    if (Q(w + 6) > 0) f.pull_r.add((Q(w + 5) - t.r) / Q(w + 6));
    if (Q(w + 8) > 0) f.pull_phi.add(dbest / Q(w + 8));
  }
  return f;
}

TEST_F(FkSim, EfficiencyScaleAndPulls) {
  rawsim::fk::Config cfg;
  cfg.seed = 11;
  rawsim::fk::Simulator sim(cfg);
  const Singles f = run_singles(sim, 1500);
  std::fprintf(stderr,
               "FK singles: efficiency %.4f (%d of %d), E/Etrue %.4f, pulls E %.3f +- %.3f, R %.3f +- %.3f, phi %.3f +- %.3f\n",
               f.found / double(f.accepted), f.found, f.accepted, f.scale.mean(), f.pull_e.mean(), f.pull_e.rms(),
               f.pull_r.mean(), f.pull_r.rms(), f.pull_phi.mean(), f.pull_phi.rms());
  ASSERT_GT(f.accepted, 0);
  EXPECT_GT(f.found, 0.98 * f.accepted);
  EXPECT_NEAR(f.scale.mean(), 1.0, 0.01);
  EXPECT_NEAR(f.pull_e.rms(), 1.0, 0.15);
  EXPECT_NEAR(f.pull_r.rms(), 1.0, 0.25);
  // Showers near a segment edge can seed in the neighbour: the azimuth
  // pulls run wider than the radius pulls.
  EXPECT_NEAR(f.pull_phi.rms(), 1.0, 0.4);
}

fortran::Common<2> FKTSTL;

TEST_F(FkSim, MiscalibratedRunRestoredByItsDatabaseConstants) {
  // Every segment of the run answers with its own factor.
  rawsim::fk::Config cfg;
  cfg.seed = 12;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.7, 1.3);
  for (auto& side : cfg.miscalibration)
    for (double& f : side) f = u(rng);
  rawsim::fk::Simulator off_sim(cfg);
  const Singles off = run_singles(off_sim, 1000);

  // The run's constants in a calibration database: a chain of one FKCS a
  // side with the pedestals and the gains that undo the factors.
  static bool declared = (MZLINK(ixstor(), "/FKTSTL/", FKTSTL.I(1), FKTSTL.I(2), FKTSTL.I(1)), true);
  (void)declared;
  xtavo_test::ScratchDir scratch;
  constexpr int kLun = 28;
  QOEND(" ", "AW");
  QOFLAG.clear();
  ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("fk.rz"), "FDCB", {.comment = "FK"}));
  int32_t& top = FKTSTL.I(1);
  MZBOOK(ixcons(), top, top, 1, "FDHD", 1, 1, 0, 2, 0);
  for (int s = 1; s <= 2; ++s) {
    int32_t l = 0, sup = top;
    MZBOOK(ixcons(), l, sup, -1, "FKCS", 4, 4, 4, 2, 0);
    IQ(l - 5) = s;
    sup = down(top, 1);
    MZBOOK(ixcons(), l, sup, -3, "FKPE", 0, 0, 96, 3, 0);
    for (int k = 0; k < 3; ++k)
      for (int g = 1; g <= 16; ++g) Q(l + 16 * k + g) = static_cast<float>(cfg.pedestal[k]), Q(l + 48 + 16 * k + g) = 1.0f;
    sup = down(top, 1);
    MZBOOK(ixcons(), l, sup, -4, "FKCA", 0, 0, 50, 3, 0);
    for (int g = 1; g <= 16; ++g) {
      const double m = cfg.miscalibration[s - 1][g - 1];
      Q(l + g) = static_cast<float>(cfg.gain[0] / m);
      Q(l + 16 + g) = static_cast<float>(cfg.gain[1] / m);
      Q(l + 32 + g) = static_cast<float>(cfg.gain[2]);
    }
    Q(l + 49) = static_cast<float>(cfg.alpha), Q(l + 50) = static_cast<float>(cfg.beta / cfg.alpha);
  }
  QOADR("//FDCB/FDOF/FK", " ");
  const int32_t keys[9] = {1007, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), top, "//FDCB/FDOF/FK", keys, "N");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  MZDROP(ixstor(), top, " ");
  top = 0;

  fd::reset_state();
  for (int s = 1; s <= 2; ++s)
    if (int32_t l = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
  FDLINC.clear();
  RCHTOP[14] = "FDCB";
  FDCAEN.I(fd::kFK) = 5;
  out.clear();
  FDCALR();
  EXPECT_TRUE(printed("FK calibrations from VNCAL")) << out;
  EXPECT_TRUE(printed("FKPE FKCA transferred to FKCALB")) << out;
  rawsim::fk::Simulator on_sim(cfg);
  const Singles on = run_singles(on_sim, 1000);
  std::fprintf(stderr,
               "FK miscalibrated run (factors 0.7-1.3): E/Etrue %.4f rms %.4f, energy pulls %.3f +- %.3f; restored by "
               "its FKCA: E/Etrue %.4f rms %.4f, energy pulls %.3f +- %.3f\n",
               off.scale.mean(), off.scale.rms(), off.pull_e.mean(), off.pull_e.rms(), on.scale.mean(), on.scale.rms(),
               on.pull_e.mean(), on.pull_e.rms());
  EXPECT_GT(off.pull_e.rms(), 2.0);
  EXPECT_NEAR(on.scale.mean(), 1.0, 0.01);
  EXPECT_NEAR(on.pull_e.rms(), 1.0, 0.2);
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(kLun);
  RCHTOP[14] = "    ";
  FDCAEN.I(fd::kFK) = 0;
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
  if (LMLUMI.I(23)) { EXPECT_FLOAT_EQ(LMLUMI.R(29), 1.0f / sigma); }
  std::fprintf(stderr, "FD Bhabhas: sigma CU %.4f nb, visible luminosity %.1f / nb\n", sigma, n.reco[2] / sigma);
}


TEST_F(FkSim, FlQuadrantsOfASimulatedEvent) {
  rawsim::fk::Config cfg;
  rawsim::fk::Simulator sim(cfg);
  // A period with FL installed.
  CRO.I(cro::kExperiment) = 1003;
  FDGSET(1003);
  xtavo_test::new_event();
  sim.shower({{1, 40.0, 0.09, 100.0, false}});
  sim.book_raw(1);
  FDBAT();
  const int flda = down(down(down(RCLINK.I(lk::kFD), 1), 2), 1);
  ASSERT_GT(flda, 0);
  // Quadrant 2 (segments 5-8) holds the shower; the built-in FL constants
  // leave the counts as read.
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(Q(flda + k), sim.fl_adc(1, k)) << k;
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(Q(flda + 22 + k), sim.fl_tdc(1, k)) << k;
  EXPECT_GT(sim.fl_adc(1, 5), 300);
  EXPECT_EQ(sim.fl_tdc(1, 3), std::round(2580 / 299.792458 * 100));
  EXPECT_EQ(sim.fl_tdc(1, 1), 0);
  EXPECT_FLOAT_EQ(Q(flda + 20), Q(down(down(RCLINK.I(lk::kFD), 1), 5) + 1));
}

// The calorimeter as a chamber of the simulation job: a run of electrons
// and photons into both calorimeters, written and read back as raw events,
// through FD against the truth the job stored beside each event.
TEST_F(FkSim, SimulationJobThroughFd) {
  rawsim::RunConfig c;
  c.events = 400;
  c.chambers = {"FK"};
  c.gun.on = true;
  c.gun.pid = 11;
  c.gun.lo = 10, c.gun.hi = 45;
  c.gun.theta_lo = 3.4, c.gun.theta_hi = 8.5;  // 153-385 mm at the face
  c.gun.multiplicity = 1;
  const std::string file = "fkjob.fz";
  ASSERT_EQ(rawsim::write_raw(file, c).ierr, 0);
  Stats scale, pull_r;
  int accepted = 0, found = 0, events = 0, experiment = 0;
  const int n = rawsim_test::read_events(file, [&] {
    ++events;
    if (events == 1) experiment = CRO.I(cro::kExperiment), FDCALR();
    CRO.I(cro::header(hword::kEbea)) = 45600;
    FDBAT();
    const int mc = rawsim_test::down(rawsim_test::down(rawsim_test::down(RCLINK.I(lk::kEX), 2), 4), rawsim::fk::kTruthLink);
    ASSERT_GT(mc, 0);
    for (int k = 0; k < static_cast<int>(Q(mc + 1)); ++k) {
      const float* t = &Q(mc + 3 + 6 * k);
      if (t[4] == 0) continue;
      ++accepted;
      const int fkpa = down(down(RCLINK.I(lk::kFD), static_cast<int>(t[0])), 5);
      for (int cl = 1; cl <= static_cast<int>(Q(fkpa + 1)); ++cl) {
        const int w = fkpa + 11 * (cl - 1) + 1;
        if (std::fabs(std::remainder(Q(w + 7) - t[3], 360.0)) > 22.5) continue;
        ++found;
        scale.add(Q(w + 1) / t[1]);
        if (Q(w + 6) > 0) pull_r.add((Q(w + 5) - t[2]) / Q(w + 6));
        break;
      }
    }
  });
  std::remove(file.c_str());
  std::remove((file + ".in").c_str());
  std::fprintf(stderr, "FK simulation job, experiment %d: %d events, efficiency %.4f (%d of %d), E/Etrue %.4f, radius pulls %.3f +- %.3f\n",
               experiment, n, found / double(accepted), found, accepted, scale.mean(), pull_r.mean(), pull_r.rms());
  EXPECT_EQ(n, c.events);
  ASSERT_GT(accepted, 100);
  EXPECT_GT(found, 0.98 * accepted);
  EXPECT_NEAR(scale.mean(), 1.0, 0.015);
  EXPECT_NEAR(pull_r.rms(), 1.0, 0.25);
}

// A real-data job of the simulation (run 4711) of each period: its raw
// events carry the online dense data, from which the calorimeter of such a
// run takes its calibration; the clusters come out of it with their energy
// and radius, the simulation having built the calorimeter of the period.
class RealDataJob : public FdTest, public ::testing::WithParamInterface<int> {};

TEST_P(RealDataJob, CalibratedFromTheOnlineDenseData) {
  const int experiment = GetParam();
  xtavo_test::ScratchDir dir(true);  // the periods' jobs may run side by side
  rawsim::RunConfig c;
  c.events = 60;
  c.chambers = {"FK"};
  c.ee.readout.on = true;
  c.ee.readout.experiment = experiment;
  c.gun.on = true;
  c.gun.pid = 11;
  c.gun.lo = 20, c.gun.hi = 45;
  c.gun.theta_lo = 3.4, c.gun.theta_hi = 8.5;
  c.gun.multiplicity = 1;
  const std::string file = "fkdata.fz";
  ASSERT_EQ(rawsim::write_raw(file, c).ierr, 0);
  int accepted = 0, found = 0, events = 0, seeds = 0;
  Stats scale, pull_r;
  const int n = rawsim_test::read_events(file, [&] {
    if (++events == 1) {
      ASSERT_EQ(CRO.I(cro::kExperiment), experiment);
      ASSERT_GE(CRO.I(cro::kRun), 3000);
      FDCALR();
    }
    FDBAT();
    ASSERT_GT(FDLINK.I(fdl::kOnlineFdd), 0);  // the online dense data
    const int mc = rawsim_test::down(rawsim_test::down(rawsim_test::down(RCLINK.I(lk::kEX), 2), 4), rawsim::fk::kTruthLink);
    for (int k = 0; k < static_cast<int>(Q(mc + 1)); ++k) {
      const float* t = &Q(mc + 3 + 6 * k);
      if (t[4] == 0) continue;
      ++accepted;
      const int side = static_cast<int>(t[0]);
      for (int g = 1; g <= 16; ++g) seeds += fkc::calibrated(g, side);
      const int fkpa = down(down(RCLINK.I(lk::kFD), side), 5);
      for (int cl = 1; fkpa > 0 && cl <= static_cast<int>(Q(fkpa + 1)); ++cl) {
        const int w = fkpa + 11 * (cl - 1) + 1;
        if (std::fabs(std::remainder(Q(w + 7) - t[3], 360.0)) > 22.5) continue;
        ++found;
        scale.add(Q(w + 1) / t[1]);
        if (Q(w + 6) > 0) pull_r.add((Q(w + 5) - t[2]) / Q(w + 6));
        break;
      }
    }
  });
  std::remove(file.c_str());
  std::remove((file + ".in").c_str());
  std::fprintf(stderr, "FK real-data job, experiment %d: efficiency %.4f (%d of %d), E/Etrue %.4f +- %.4f, radius pulls %.3f +- %.3f\n",
               experiment, found / double(accepted), found, accepted, scale.mean(), scale.rms(), pull_r.mean(), pull_r.rms());
  EXPECT_EQ(n, c.events);
  EXPECT_TRUE(printed("FK calibrations from Dense data")) << out;
  EXPECT_FALSE(printed("FKDDCC called, but LFDDD invalid"));
  ASSERT_GT(accepted, 20);
  EXPECT_GT(found, 0.95 * accepted);
  // Three segments around each online cluster are calibrated, not more.
  EXPECT_LE(seeds, 4 * accepted);
  EXPECT_GE(seeds, 3 * accepted);
  // About 4 % a shower: the mean within 2 %.
  EXPECT_NEAR(scale.mean(), 1.0, 0.02);
  // The early relation's offset term lies outside the radius error model:
  // its pulls run some 1.2-1.3 wide.
  EXPECT_NEAR(pull_r.mean(), 0.0, 0.5);
  EXPECT_NEAR(pull_r.rms(), 1.0, 0.45);
}

// 1991 with the early calorimeter, 1993 and 1997.
INSTANTIATE_TEST_SUITE_P(Periods, RealDataJob, ::testing::Values(1, 5, 9));

}  // namespace
