// The simulation's hadron calorimeter against the processors: its strip and
// tower geometry is the one the hit routines decode, and on simulated pions
// and muons without noise the tower hits carry the true deposits within an
// ADC count and the strip hits are the fired strips.
#include <cmath>
#include <map>

#include "calorimetry/hadron/tests/hc_fixture.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/hc.hpp"

namespace xtavo_test {
namespace {

namespace geom = rawsim::hc::geom;

TEST(HcSimGeometry, StripsAndTowersWhereTheDecodersPutThem) {
  // Strips per layer by wedge type.
  const int strips[2][9] = {{80, 80, 84, 87, 90, 93, 96, 100, 96}, {72, 76, 80, 82, 86, 88, 92, 94, 96}};
  int bad = 0;
  for (int w = 1; w <= 24; ++w)
    for (int l = 1; l <= 9; ++l)
      for (int s = 1; s <= strips[hb_wedge_type(w) - 1][l - 1]; ++s) {
        float x = 0, z1 = 0, z2 = 0;
        int m = 0;
        HBSFXL(w, l, s, x, m);
        for (int half = 1; half <= 2; ++half) {
          HBGETZ(half, w, l, s, z1, z2);
          for (double dx : {-0.45, 0.0, 0.45}) {
            int h = 0;
            bad += geom::barrel_strip(w, l, x + dx, 0.5 * (z1 + z2), h) != s || h != half;
          }
        }
      }
  EXPECT_EQ(bad, 0);
  for (int l = 1; l <= 8; ++l)
    for (int n = 1; n <= 288; ++n) {
      float y = 0, x1 = 0, x2 = 0;
      HESFYM(1, n, y);
      HEGETX(1, l, n, x1, x2);
      EXPECT_EQ(geom::endcap_strip(l, 0.5 * (x1 + x2), y + 0.45), n) << l << " " << n;
      EXPECT_EQ(geom::endcap_strip(l, x2 + 0.5, y), 0);
    }
  for (int t = 1; t <= kTowers; ++t) EXPECT_EQ(geom::tower_of(THETOW[t - 1]), t);
  EXPECT_EQ(geom::tower_of(0.2), 0);
}

class HcSimTest : public HcJobTest {
 protected:
  // The particles of a gun event swum and simulated into the current event.
  rawsim::hc::HcChamber& simulate(int pid, double e, double theta, double phi, int event) {
    rawsim::GunConfig g;
    g.on = true, g.pid = pid, g.lo = g.hi = e, g.momentum = std::abs(pid) == 13;
    g.theta_lo = g.theta_hi = theta, g.phi_lo = g.phi_hi = phi;
    const samples::Event ev = rawsim::gun_event(g, {}, event);
    rawsim::SwimConfig sc;
    sc.scatter = false, sc.zmax = 210;
    const auto tracks = rawsim::swim(ev, sc);
    rawsim::Counters n;
    ch_.see_event(ev);
    ch_.simulate(tracks, n);
    fresh_event(1007);
    RCLINK.I(lk::kMC) = 1;
    const int chea = book(da(), 20, "CHEA", 23, 0);
    ch_.book(da(), chea);
    return ch_;
  }
  rawsim::hc::HcChamber ch_{rawsim::hc::Config{.on = true}};
};

TEST_F(HcSimTest, TowerHitsCarryTheDepositsAndStripHitsTheFiredStrips) {
  card(hcc::kHBBA, {});
  card(hcc::kHEBA, {});
  set_experiment(1007);
  calibrate();
  HBSETR();
  HESETR();
  RMARIN(31, 0, 0);
  struct Case {
    int pid;
    double e, theta, phi;
    bool barrel;
  };
  const Case cases[] = {{-211, 20, 90, 40, true},  {211, 5, 60, 200, true},   {-211, 30, 25, 100, false},
                        {211, 10, 150, 300, false}, {13, 10, 80, 10, true},    {-13, 10, 25, 230, false}};
  int event = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pid << " " << c.e << " GeV at theta " << c.theta);
    const auto& sim = simulate(c.pid, c.e, c.theta, c.phi, ++event);
    ASSERT_EQ(sim.particles().size(), 1u);
    EXPECT_EQ(sim.particles()[0].region, c.barrel ? 1 : 2);
    ASSERT_FALSE(sim.towers().empty());
    HBBAT();
    HEBAT();
    std::map<std::pair<int, int>, double> found;
    for (int top : {RCLINK.I(lk::kHB), RCLINK.I(lk::kHE)}) {
      const int hh = down(top, 1), th = down(hh, 1);
      for (int i = 0; i < IQ(hh + 1); ++i)
        found[{static_cast<int>(Q(th + 8 * i + 7)), static_cast<int>(Q(th + 8 * i + 8))}] = Q(th + 8 * i + 6);
    }
    ASSERT_EQ(found.size(), sim.towers().size());
    for (const auto& t : sim.towers()) {
      const int hw = (t.address >> 21) & 63, tower = (t.address >> 16) & 31;
      const auto hit = found.find({hw, tower});
      ASSERT_NE(hit, found.end()) << hw << " " << tower;
      EXPECT_NEAR(hit->second, t.deposit, 1.0 / geom::adc_per_gev(1007, tower)) << hw << " " << tower;
    }
    int hits = 0;
    for (int k = 3; k <= 11; ++k) hits += IQ(down(RCLINK.I(lk::kHB), 1) + k);
    for (int k = 3; k <= 10; ++k) hits += IQ(down(RCLINK.I(lk::kHE), 1) + k);
    EXPECT_EQ(hits, static_cast<int>(sim.strips().size()));
    if (std::abs(c.pid) == 13) {
      EXPECT_GE(sim.strips().size(), 6u);
    }
    EXPECT_EQ(out.find("Raw data error"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace xtavo_test
