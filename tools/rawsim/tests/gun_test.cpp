// The particle gun: its cards, the ranges its particles are drawn from,
// and gun events written and read back with their generated particles.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "mathlib/mathlib.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

using namespace rawsim;

namespace {

class Gun : public rawsim_test::StoresTest {
 protected:
  xtavo_test::ScratchDir dir_{true};
};

bool read_cards(const char *text, RunConfig &c, std::string &msg) {
  {
    std::ofstream f("gun.cards");
    f << text;
  }
  return read_run_cards("gun.cards", c, msg);
}

// The jet chamber's charges from each particle's energy loss unless JCDEDX
// 0 asks for the flat charge model.
TEST_F(Gun, CardJcdedxGivesChargesFromTheEnergyLoss) {
  std::string msg;
  for (const auto& [cards, physical] : {std::pair{"JCDEDX 1\n", true}, {"JCDEDX 0\n", false}, {"GUNMULT 1\n", true}}) {
    RunConfig c;
    ASSERT_TRUE(read_cards(cards, c, msg)) << msg;
    EXPECT_EQ(c.jc.physical_charge, physical) << cards;
  }
}

TEST_F(Gun, CardsSetTheGunAndBadOnesAreRefused) {
  RunConfig c;
  std::string msg;
  ASSERT_TRUE(read_cards("GUN 'gamma'\nGUNP 2. 30.\nGUNTHETA 60. 120.\nGUNPHI 10. 20.\nGUNMULT 3\nPREX0 1.5\n", c, msg))
      << msg;
  EXPECT_TRUE(c.gun.on);
  EXPECT_EQ(c.gun.pid, 22);
  EXPECT_TRUE(c.gun.momentum);
  EXPECT_DOUBLE_EQ(c.gun.lo, 2.0);
  EXPECT_DOUBLE_EQ(c.gun.hi, 30.0);
  EXPECT_DOUBLE_EQ(c.gun.theta_lo, 60.0);
  EXPECT_DOUBLE_EQ(c.gun.phi_hi, 20.0);
  EXPECT_EQ(c.gun.multiplicity, 3);
  EXPECT_DOUBLE_EQ(c.pre.x0, 1.5);
  // One value is a fixed energy.
  RunConfig f;
  ASSERT_TRUE(read_cards("GUN 'MU+'\nGUNE 45.\n", f, msg)) << msg;
  EXPECT_EQ(f.gun.pid, -13);
  EXPECT_FALSE(f.gun.momentum);
  EXPECT_DOUBLE_EQ(f.gun.lo, 45.0);
  EXPECT_DOUBLE_EQ(f.gun.hi, 45.0);
  struct Bad {
    const char *cards, *says;
  };
  for (Bad b : {Bad{"GUN 'proton'\n", "GUN: unknown particle"}, Bad{"GUN 'E-'\nGUNE 5. 1.\n", "GUNE"},
                Bad{"GUN 'E-'\nGUNE 1. 2.\nGUNP 1. 2.\n", "not both"}, Bad{"GUN 'PI-'\nGUNP 0. 2.\n", "GUNP"},
                Bad{"GUN 'E-'\nGUNTHETA 100. 190.\n", "GUNTHETA"}, Bad{"GUN 'E-'\nGUNPHI 0. 400.\n", "GUNPHI"},
                Bad{"GUN 'E-'\nGUNMULT 0\n", "GUNMULT"}, Bad{"PREX0 -1.\n", "PREX0"},
                Bad{"GUN 'MU-'\nGUNE 0.05\n", "mass"}}) {
    RunConfig d;
    EXPECT_FALSE(read_cards(b.cards, d, msg)) << b.cards;
    EXPECT_NE(msg.find(b.says), std::string::npos) << b.cards << ": " << msg;
  }
}

TEST_F(Gun, ParticlesLieInTheirRangesAndFillThem) {
  GunConfig e{.on = true, .pid = -11, .momentum = false, .lo = 1, .hi = 45, .theta_lo = 40, .theta_hi = 140,
              .phi_lo = -30, .phi_hi = 30, .multiplicity = 2};
  GunConfig mu{.on = true, .pid = 13, .momentum = true, .lo = 0.5, .hi = 0.5, .theta_lo = 90, .theta_hi = 90,
               .phi_lo = 0, .phi_hi = 360, .multiplicity = 1};
  RMARIN(4711, 0, 0);
  for (const GunConfig &g : {e, mu}) {
    const double m = gun_mass(g.pid);
    double emin = 1e9, emax = 0, csum = 0;
    int n = 0;
    for (int i = 0; i < 400; ++i) {
      samples::Event ev = gun_event(g, {}, i + 1);
      ASSERT_EQ(static_cast<int>(ev.tree.size()), g.multiplicity);
      EXPECT_EQ(ev.event, i + 1);
      for (const samples::Particle &x : ev.tree) {
        EXPECT_EQ(x.pid, g.pid);
        EXPECT_EQ(x.q, gun_charge(g.pid));
        EXPECT_NEAR(x.p.e * x.p.e - x.p.p() * x.p.p(), m * m, 1e-6 * x.p.e * x.p.e);
        double v = g.momentum ? x.p.p() : x.p.e;
        EXPECT_GE(v, g.lo - 1e-9);
        EXPECT_LE(v, g.hi + 1e-9);
        emin = std::min(emin, v), emax = std::max(emax, v);
        double th = std::acos(x.p.costh()) * 180 / M_PI;
        double ph = std::fmod(x.p.phi() * 180 / M_PI - g.phi_lo + 720, 360) + g.phi_lo;
        EXPECT_GE(th, g.theta_lo - 1e-6);
        EXPECT_LE(th, g.theta_hi + 1e-6);
        if (g.phi_hi - g.phi_lo < 360) {
          EXPECT_GE(ph, g.phi_lo - 1e-6);
          EXPECT_LE(ph, g.phi_hi + 1e-6);
        }
        EXPECT_EQ(x.x0, ev.vertex);
        csum += x.p.costh();
        ++n;
      }
    }
    // Flat in energy and cos(theta): the ends are reached, the mean cosine
    // of a symmetric range is near 0.
    EXPECT_LT(emin, g.lo + 0.05 * (g.hi - g.lo) + 1e-9);
    EXPECT_GT(emax, g.hi - 0.05 * (g.hi - g.lo) - 1e-9);
    EXPECT_NEAR(csum / n, 0.0, 0.05);
  }
}

TEST_F(Gun, PairsAreBackToBackAntiparticles) {
  RunConfig c;
  std::string msg;
  ASSERT_TRUE(read_cards("GUN 'E-'\nGUNE 45.6\nGUNTHETA 1.5 3.4\nGUNMULT 2\nGUNPAIR 1\n", c, msg)) << msg;
  EXPECT_TRUE(c.gun.pair);
  RMARIN(4712, 0, 0);
  // Charged and neutral: the partner's charge and code flip, a photon's stay.
  for (int pid : {11, 22}) {
    GunConfig g = c.gun;
    g.pid = pid;
    const samples::Event ev = gun_event(g, {}, 1);
    ASSERT_EQ(ev.tree.size(), 4u);
    EXPECT_EQ(ev.primary_tree, 4);
    for (size_t k = 0; k < 4; k += 2) {
      const samples::Particle &a = ev.tree[k], &b = ev.tree[k + 1];
      EXPECT_EQ(b.pid, pid == 22 ? 22 : -pid);
      EXPECT_EQ(b.q, -a.q);
      EXPECT_DOUBLE_EQ(b.p.e, a.p.e);
      EXPECT_DOUBLE_EQ(b.p.px, -a.p.px);
      EXPECT_DOUBLE_EQ(b.p.pz, -a.p.pz);
      EXPECT_NEAR(std::acos(b.p.costh()) * 180 / M_PI, 180 - std::acos(a.p.costh()) * 180 / M_PI, 1e-6);
    }
  }
}

TEST_F(Gun, GunEventsAreWrittenWithTheirParticles) {
  RunConfig c;
  c.events = 3;
  c.chambers = {"CV"};
  c.gun = {.on = true, .pid = 211, .momentum = true, .lo = 5, .hi = 5, .theta_lo = 90, .theta_hi = 90,
           .phi_lo = 45, .phi_hi = 45, .multiplicity = 2};
  RunResult w = write_raw("gun.fz", c);
  ASSERT_EQ(w.ierr, 0) << w.message;
  int n = rawsim_test::read_events("gun.fz", [] {
    int32_t lex = rawsim_test::down(RCLINK.I(lk::kREV), 1);
    int32_t lgene = rawsim_test::down(rawsim_test::down(lex, 2), 1);
    int32_t ltree = rawsim_test::down(lgene, 1);
    ASSERT_GT(ltree, 0);
    ASSERT_EQ(IQ(ltree - 1), 2 * 22);
    for (int k = 0; k < 2; ++k) {
      int l = ltree + 22 * k;
      EXPECT_EQ(IQ(l + 1), 211);
      EXPECT_NEAR(Q(l + 11), 5 / std::sqrt(2.0), 1e-4);
      EXPECT_NEAR(Q(l + 12), 5 / std::sqrt(2.0), 1e-4);
      EXPECT_NEAR(Q(l + 13), 0, 1e-5);
    }
    // The two pions cross the vertex chamber: it has hits.
    EXPECT_GT(rawsim_test::down(rawsim_test::down(RCLINK.I(lk::kREV), 3), 1), 0);
  });
  EXPECT_EQ(n, 3);
}

}  // namespace
