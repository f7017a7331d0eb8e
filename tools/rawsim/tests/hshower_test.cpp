// The hadron showers of the simulation: one shower per hadron for all the
// detectors, the glass and the iron sharing its energy, and the mean
// deposits that the energy flow's expected-deposit tables describe.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tools/rawsim/eb.hpp"
#include "tools/rawsim/ee.hpp"
#include "tools/rawsim/gun.hpp"
#include "tools/rawsim/hc.hpp"
#include "tools/rawsim/hp.hpp"
#include "tools/rawsim/hshower.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

namespace {

namespace hs = rawsim::hs;

constexpr double kDeg = 3.14159265358979323846 / 180;

// One gun particle swum without scattering, and where it leaves the
// inner detector.
struct Gun {
  samples::Event ev;
  std::vector<rawsim::Trajectory> tracks;
  rawsim::hc::Leaving l;
  bool ok = false;
};
Gun gun(int pid, double e, double theta, double phi, int event) {
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e, g.theta_lo = g.theta_hi = theta, g.phi_lo = g.phi_hi = phi;
  Gun out;
  out.ev = rawsim::gun_event(g, {}, event);
  rawsim::SwimConfig sc;
  sc.scatter = false, sc.zmax = 210;
  out.tracks = rawsim::swim(out.ev, sc);
  for (const rawsim::hc::Leaving &l : rawsim::hc::LeavingParticles(out.ev, out.tracks)) out.l = l, out.ok = true;
  return out;
}

TEST(HadronShower, OneShowerForEveryDetector) {
  // The same particle gives the same shower, whoever asks; its true
  // energy is shared out, never counted twice.
  const double deg[] = {90, 40, 25, 18, 12};
  for (double th : deg) {
    const Gun g = gun(-211, 20, th, 30, 5);
    ASSERT_TRUE(g.ok) << th;
    const hs::Shower a = hs::hadron_shower(*g.l.q, g.l.index, g.l.x, g.l.t, g.l.e);
    const hs::Shower b = hs::hadron_shower(*g.l.q, g.l.index, g.l.x, g.l.t, g.l.e);
    ASSERT_EQ(a.points.size(), b.points.size()) << th;
    double shared = 0;
    for (size_t k = 0; k < a.points.size(); ++k) {
      EXPECT_EQ(a.points[k].x.z, b.points[k].x.z);
      if (a.points[k].kind != hs::Point::Ionisation && a.points[k].medium != hs::Medium::None) shared += a.points[k].e;
    }
    EXPECT_LE(shared, 20.0 + 1e-9) << th;
  }
  // Muons and electrons make no hadron shower.
  for (int pid : {13, -11, 22, 14}) {
    samples::Particle q;
    q.pid = pid, q.q = pid == 13 ? -1 : 0;
    EXPECT_TRUE(hs::hadron_shower(q, 1, {150, 0, 0}, {1, 0, 0}, 20).points.empty()) << pid;
  }
}

TEST(HadronShower, MediaAlongThePath) {
  struct Case {
    double theta;  // degrees
    hs::Medium glass, iron;
  };
  const Case cases[] = {{90, hs::Medium::BarrelGlass, hs::Medium::BarrelIron},
                        {30, hs::Medium::EndcapGlass, hs::Medium::EndcapIron},
                        {15, hs::Medium::EndcapGlass, hs::Medium::PoleTip}};
  for (const Case &c : cases) {
    const double s = std::sin(c.theta * kDeg), z = std::cos(c.theta * kDeg);
    bool glass = false, iron = false;
    for (double r = 200; r < 700; r += 1) {
      const hs::Medium m = hs::medium_at({r * s, 0.3 * r * s, r * z});
      glass |= m == c.glass, iron |= m == c.iron;
    }
    EXPECT_TRUE(glass && iron) << c.theta;
  }
}

TEST(HadronShower, NoShowerCountedTwiceWhereEndCapAndPoleTipsMeet) {
  // Pions into the pole tips, their rim and the end cap behind it: the end
  // cap's iron and the pole tips share one shower, so that both rarely hold
  // much of it, and together they never read more than the glass leaves.
  struct Case {
    double theta_lo, theta_hi;
  };
  for (const Case c : {Case{13, 24}, Case{18, 37}}) {
    rawsim::hc::HcChamber hc(rawsim::hc::Config{.on = true});
    rawsim::hp::HpChamber hp(rawsim::hp::Config{.on = true});
    constexpr int kEvents = 60;
    int both = 0;
    double sum = 0;
    for (int k = 0; k < kEvents; ++k) {
      const double th = c.theta_lo + (c.theta_hi - c.theta_lo) * (k + 0.5) / kEvents;
      const Gun g = gun(k % 2 ? 211 : -211, 20, th, 11.0 + 53.0 * k, k + 1);
      rawsim::Counters n;
      hc.see_event(g.ev), hp.see_event(g.ev);
      hc.simulate(g.tracks, n), hp.simulate(g.tracks, n);
      double ehc = 0, ehp = 0;
      for (const auto &p : hc.particles()) ehc += p.deposit;
      for (const auto &p : hp.particles()) ehp += p.deposit;
      both += ehc > 0.5 && ehp > 0.5;
      sum += (ehc + ehp) / 20;
    }
    EXPECT_LE(both, kEvents / 10) << c.theta_lo;
    EXPECT_LT(sum / kEvents, 0.75) << c.theta_lo;
  }
}

TEST(HadronShower, ThePionsEnergyIsSharedByGlassAndIron) {
  // 20 GeV pions across the barrel: most interact in the glass, whose
  // visible energy is about a third of theirs; the iron reads about as much.
  const hs::Response &r = hs::response();
  double glass = 0, iron = 0;
  int interacted = 0;
  constexpr int kEvents = 200;
  for (int k = 0; k < kEvents; ++k) {
    const Gun g = gun(-211, 20, 75 + 30.0 * (k + 0.5) / kEvents, 7.0 + 37.0 * k, k + 1);
    ASSERT_TRUE(g.ok);
    const hs::Shower sh = hs::hadron_shower(*g.l.q, g.l.index, g.l.x, g.l.t, g.l.e);
    interacted += sh.interacted && sh.first == hs::Medium::BarrelGlass;
    double left = 0;
    for (const hs::Point &p : sh.points)
      if (p.medium == hs::Medium::BarrelIron && p.kind != hs::Point::Ionisation) left += p.e;
    for (const hs::Point &p : sh.points) {
      const bool ion = p.kind == hs::Point::Ionisation;
      if (p.medium == hs::Medium::BarrelGlass)
        glass += ion ? r.glass_ionisation : p.e * (p.kind == hs::Point::Em ? r.glass_em : r.glass_hadronic);
      if (p.medium == hs::Medium::BarrelIron) iron += ion ? 0.010 : p.e * r.barrel_iron * r.iron_gain(left);
    }
  }
  EXPECT_GT(interacted, kEvents / 2);
  EXPECT_NEAR(glass / (20.0 * kEvents), 0.31, 0.06);
  EXPECT_NEAR(iron / (20.0 * kEvents), 0.28, 0.06);
}

// Muons through the glass: minimum ionising at the glass's rate per cm,
// over the barrel's 54 cm and the end cap's 52 cm at normal incidence,
// growing with the path. Per case: what the shared crossing leaves in the
// glass, and what the barrel and end-cap chambers book of it (their truth
// lists stay those of electrons and photons).
struct MuonCase {
  double theta;  // degrees
  hs::Medium glass;
  double cm;  // path in the glass
};
const MuonCase kMuonCases[] = {{90, hs::Medium::BarrelGlass, 54},
                               {55, hs::Medium::BarrelGlass, 54 / std::sin(55 * kDeg)},
                               {130, hs::Medium::BarrelGlass, 54 / std::sin(130 * kDeg)},
                               {25, hs::Medium::EndcapGlass, 52 / std::cos(25 * kDeg)},
                               {160, hs::Medium::EndcapGlass, 52 / std::cos(20 * kDeg)}};
double visible(const MuonCase &c) { return c.cm * hs::response().ionisation(c.glass); }

TEST(MuonCrossing, IonisesTheGlassAlongItsPath) {
  const hs::Response &r = hs::response();
  for (const MuonCase &c : kMuonCases) {
    const Gun g = gun(13, 45, c.theta, 20, 3);
    ASSERT_TRUE(g.ok) << c.theta;
    const hs::Shower sh = hs::muon_crossing(*g.l.q, g.l.x, g.l.t);
    EXPECT_FALSE(sh.interacted);
    double glass = 0, other = 0;
    for (const hs::Point &p : sh.points) {
      EXPECT_EQ(p.kind, hs::Point::Ionisation);
      (p.medium == c.glass ? glass : other) += r.ionisation(p.medium);
    }
    EXPECT_NEAR(glass, visible(c), 0.03 * visible(c)) << c.theta;
    EXPECT_EQ(other, 0.0) << c.theta;
  }
  // Only muons cross this way.
  for (int pid : {-211, 11, 22}) {
    samples::Particle q;
    q.pid = pid, q.stable = true;
    EXPECT_TRUE(hs::muon_crossing(q, {150, 0, 0}, {1, 0, 0}).points.empty()) << pid;
  }
}

class MuonGlass : public rawsim_test::StoresTest {};

TEST_F(MuonGlass, BarrelAndEndCapBookTheMuonsSignal) {
  using rawsim_test::down;
  for (const MuonCase &c : kMuonCases) {
    xtavo_test::new_event();
    const Gun g = gun(-13, 45, c.theta, 20, 3);
    ASSERT_TRUE(g.ok) << c.theta;
    const bool barrel = c.glass == hs::Medium::BarrelGlass;
    auto ch = barrel ? rawsim::make_eb_chamber(rawsim::EbConfig{}, rawsim::PreMaterial{})
                     : rawsim::make_ee_chamber(rawsim::EeConfig{});
    const int lh = rawsim::simulate_into_event(*ch, g.ev, g.tracks);
    double gev = 0;
    int truth = -1;
    if (barrel) {
      const int l = down(lh, rawsim::kEbTruthLink);
      ASSERT_GT(l, 0) << c.theta;
      const int np = static_cast<int>(Q(l + 1)), nb = static_cast<int>(Q(l + 2));
      truth = np;
      for (int k = 0; k < nb; ++k) gev += 1e-3 * Q(l + 3 + rawsim::kEbTruthWords * np + 2 * k + 1);
    } else {
      const int lt = down(lh, rawsim::kEeBlockListLink), l = down(lh, rawsim::kEeTruthLink);
      ASSERT_GT(lt, 0) << c.theta;
      ASSERT_GT(l, 0) << c.theta;
      truth = static_cast<int>(Q(l + 1));
      for (int k = 0; k < static_cast<int>(Q(lt + 1)); ++k) gev += Q(lt + 3 + 3 * k);
      gev /= rawsim::EeConfig{}.response;
    }
    EXPECT_EQ(truth, 0) << c.theta;
    EXPECT_NEAR(gev, visible(c), 0.03 * visible(c)) << c.theta;
  }
}

}  // namespace
