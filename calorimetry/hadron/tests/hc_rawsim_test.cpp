// The simulation's hadron calorimeter against the processors: its strip and
// tower geometry is the one the hit routines decode, and on simulated pions
// and muons without noise the tower hits carry the true deposits within an
// ADC count and the strip hits are the fired strips; a shower's strips
// number what its calibrated energy gives at the calibration's energy per
// strip.
#include <algorithm>
#include <cmath>
#include <map>

#include "calorimetry/hadron/tests/hc_fixture.hpp"
#include "calorimetry/hadron/tests/rawsim_gun.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/hc.hpp"

namespace xtavo_test {
namespace {

namespace geom = rawsim::hc::geom;
constexpr float kPi = 3.14159265f;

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
 public:
  // With the default hot tower and hot strips firing: the hits leave them out.
  HcSimTest() : ch_(rawsim::hc::Config{.on = true, .hot = true}) {}

 protected:
  // The particles of a gun event swum and simulated into the current event.
  rawsim::hc::HcChamber& simulate(int pid, double e, double theta, double phi, int event, int experiment = 1007) {
    std::vector<rawsim::Trajectory> tracks;
    const samples::Event ev = gun_swum(pid, e, theta, phi, event, tracks);
    rawsim::Counters n;
    ch_.see_event(ev);
    ch_.simulate(tracks, n);
    fresh_event(experiment);
    set_header(3, 5000);
    RCLINK.I(lk::kMC) = experiment >= 1000 ? 1 : 0;
    const int chea = book(da(), 20, "CHEA", 23, 0);
    ch_.book(da(), chea);
    return ch_;
  }
  rawsim::hc::HcChamber ch_;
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
    const int32_t hot = tower_word(2, 46, 20);
    ASSERT_EQ(std::count_if(sim.towers().begin(), sim.towers().end(), [&](const auto& t) { return t.address == hot; }), 1);
    ASSERT_EQ(found.size(), sim.towers().size() - 1);
    for (const auto& t : sim.towers()) {
      if (t.address == hot) continue;
      const int hw = (t.address >> 21) & 63, tower = (t.address >> 16) & 31;
      const auto hit = found.find({hw, tower});
      ASSERT_NE(hit, found.end()) << hw << " " << tower;
      EXPECT_NEAR(hit->second, t.deposit, 1.0 / geom::adc_per_gev(1007, tower)) << hw << " " << tower;
    }
    int hits = 0;
    for (int k = 3; k <= 11; ++k) hits += IQ(down(RCLINK.I(lk::kHB), 1) + k);
    for (int k = 3; k <= 10; ++k) hits += IQ(down(RCLINK.I(lk::kHE), 1) + k);
    EXPECT_EQ(hits, static_cast<int>(sim.strips().size()) - 3);
    if (std::abs(c.pid) == 13) {
      EXPECT_GE(sim.strips().size(), 6u);
    }
    EXPECT_EQ(out.find("Raw data error"), std::string::npos) << out;
  }
}

TEST_F(HcSimTest, CosmicsCrossTheBarrelTwice) {
  // A cosmic muon crosses the barrel iron coming in (its entry on the last
  // strip plane) and going out (on the first): a candidate at each.
  card(hcc::kHBBA, {});
  card(hcc::kHEBA, {});
  calibrate();
  HBSETR();
  HESETR();
  RMARIN(43, 0, 0);
  samples::Generator gen(samples::Config{});
  int both = 0, found = 0;
  for (int i = 0; i < 20; ++i) {
    const samples::Event ev = gen.next(samples::Kind::Cosmics);
    rawsim::SwimConfig sc;
    sc.zmax = 210;
    rawsim::Counters n;
    ch_.see_event(ev);
    ch_.simulate(rawsim::swim(ev, sc), n);
    const auto& p = ch_.particles();
    if (p.size() != 2 || p[0].region != 1 || p[1].region != 1) continue;
    EXPECT_EQ(p[0].index, p[1].index);
    EXPECT_NEAR(std::hypot(p[0].entry.x, p[0].entry.y), geom::barrel_radius(9), 0.01);
    EXPECT_NEAR(std::hypot(p[1].entry.x, p[1].entry.y), geom::barrel_radius(1), 0.01);
    ++both;
    fresh_event(1007);
    RCLINK.I(lk::kMC) = 1;
    ch_.book(da(), 0);
    HBBAT();
    found += IQ(down(RCLINK.I(lk::kHB), 3) + 1) >= 2;
  }
  EXPECT_GE(both, 10);
  EXPECT_GE(found, both * 8 / 10);
}

TEST_F(HcSimTest, RealDataLikeTowersAndMiswiredCables) {
  // Experiment 9: the towers in real data's scale and corrections, the HV
  // record at nominal HV: calibrated energies are the deposits, the gains 1.
  set_experiment(9);
  card(hcc::kHBBA, {});
  calibrate();
  HBSETR();
  ch_ = rawsim::hc::HcChamber(rawsim::hc::Config{.on = true, .experiment = 9});
  RMARIN(37, 0, 0);
  const auto& sim = simulate(-211, 20, 90, 20, 1, 9);
  out.clear();
  HBBAT();
  EXPECT_EQ(out, "");
  const int hh = down(RCLINK.I(lk::kHB), 1), th = down(hh, 1);
  ASSERT_EQ(IQ(hh + 1), static_cast<int>(sim.towers().size()));
  for (int i = 0; i < IQ(hh + 1); ++i) {
    const int hw = static_cast<int>(Q(th + 8 * i + 7)), tower = static_cast<int>(Q(th + 8 * i + 8));
    const auto t = std::find_if(sim.towers().begin(), sim.towers().end(),
                                [&](const auto& x) { return x.address == tower_word(1, hw, tower); });
    ASSERT_NE(t, sim.towers().end());
    EXPECT_NEAR(Q(th + 8 * i + 6), t->deposit, geom::real_correction(9, hw, tower) / geom::adc_per_gev(9, tower));
    float g = 0;
    int mask = 0;
    HTGTGF(hw, tower, g, mask);
    EXPECT_FLOAT_EQ(g, 1.0f);
  }
  // The supply of the largest tower's first-layer chamber low (4300 V): its
  // chambers (every layer of that parity and side) read nothing, the tower
  // loses their share and the cluster regains it through the tower's gain,
  // which takes the mean shower's share of those layers (over a few
  // showers: within 15 %, as the largest tower, the shower's core, holds
  // more in the first layers than the mean shower). Switched off (0 V) they
  // read nothing either, but count at nominal gain: the cluster keeps the
  // loss.
  for (int volts : {4300, 0}) {
    SCOPED_TRACE(volts);
    double regained = 0, deposited = 0;
    for (int k = 0; k < 12; ++k) {
      const double phi = 20 + 29 * k;
      ch_ = rawsim::hc::HcChamber(rawsim::hc::Config{.on = true, .experiment = 9});
      RMARIN(37 + k, 0, 0);
      const auto& nominal = simulate(-211, 20, 90, phi, 1, 9);
      const auto top = *std::max_element(nominal.towers().begin(), nominal.towers().end(),
                                         [](const auto& a, const auto& b) { return a.deposit < b.deposit; });
      const int thw = (top.address >> 21) & 63, ttow = (top.address >> 16) & 31;
      const int channel = geom::barrel_chamber_channel(thw, ttow, 1);
      ASSERT_GT(channel, 0);
      rawsim::hc::Config c{.on = true, .experiment = 9};
      c.chambers = {{channel, volts}};
      ch_ = rawsim::hc::HcChamber(c);
      RMARIN(37 + k, 0, 0);
      const auto& low = simulate(-211, 20, 90, phi, 1, 9);
      HBBAT();
      const auto t = std::find_if(low.towers().begin(), low.towers().end(), [&](const auto& x) { return x.address == top.address; });
      ASSERT_NE(t, low.towers().end());
      float g = 0, e = 0, ec = 0;
      int mask = 0;
      HTGTGF(thw, ttow, g, mask);
      for (int l = down(down(RCLINK.I(lk::kHB), 2), 1); zebra::bank::live(l); l = LQ(l))
        if (std::fabs(Q(l + 8) - (thw - 0.5f) * kPi / 24) < 1e-4f && std::fabs(Q(l + 6) - THETOW[ttow - 1]) < 1e-4f)
          e = Q(l + 4), ec = Q(l + 13);
      double seen = 0;
      int dark = 0;
      for (int l = 1; l <= 9; ++l)
        if (geom::barrel_chamber_channel(thw, ttow, l) == channel) dark |= 1 << (l - 1);
        else seen += t->layers[static_cast<size_t>(l - 1)];
      EXPECT_NEAR(e, seen, 0.05);
      if (volts > 0) {
        EXPECT_EQ(mask & dark, 0);
        EXPECT_LT(g, 0.9f);
        regained += ec, deposited += t->deposit;
      } else {
        EXPECT_EQ(mask & dark, dark);
        EXPECT_FLOAT_EQ(g, 1.0f);
        EXPECT_FLOAT_EQ(ec, e);
      }
    }
    if (volts > 0) {
      EXPECT_NEAR(regained / deposited, 1.0, 0.15);
    }
  }
  // The swapped cables: the strip a cable reports in a run, and the hit
  // the reconstruction makes of it at the strip's own place.
  struct Cable {
    int half, wedge, layer, strip, run, read;
  };
  const Cable cables[] = {{1, 8, 5, 77, 1500, 70}, {1, 8, 5, 77, 2000, 77}, {1, 11, 1, 73, 2000, 57},
                          {1, 11, 1, 42, 1974, 74}, {2, 18, 2, 8, 1975, 1},  {2, 18, 2, 8, 1974, 8},
                          {2, 18, 2, 70, 1000, 63}, {1, 9, 8, 100, 1200, 77}, {1, 3, 4, 77, 1500, 77}};
  for (const Cable& c : cables) {
    SCOPED_TRACE(testing::Message() << c.wedge << " " << c.layer << " " << c.strip << " run " << c.run);
    EXPECT_EQ(geom::miswired_read(c.half, c.wedge, c.layer, c.strip, c.run), c.read);
    float real[6], own[6];
    int ih = 0, il = 0, is = 0, ierr = 0;
    set_experiment(5);
    set_header(3, c.run);
    HBUNPS(barrel_strip(c.half, c.wedge, c.layer, c.read), ih, il, is, real, ierr);
    set_experiment(1005);
    HBUNPS(barrel_strip(c.half, c.wedge, c.layer, c.strip), ih, il, is, own, ierr);
    EXPECT_FLOAT_EQ(real[2], own[2]);
  }
}

TEST_F(HcSimTest, ShowersLightTheStripsTheirCalibratedEnergyGives) {
  // Pions of 5-45 GeV in the barrel and an end cap: each shower lights as
  // many strips as its calibrated tower energy over the calibration's
  // energy per strip, whatever its energy, so that the strip clusters no
  // tower took read about what the tower clusters read.
  card(hcc::kHBBA, {});
  card(hcc::kHEBA, {});
  set_experiment(1007);
  calibrate();
  HBSETR();
  HESETR();
  HMINIR();
  HMSETR();
  ch_ = rawsim::hc::HcChamber(rawsim::hc::Config{.on = true});
  RMARIN(53, 0, 0);
  EXPECT_FLOAT_EQ(HCCCOM.R(37), static_cast<float>(geom::strip_energy()));
  EXPECT_FLOAT_EQ(HCCCOM.R(44), static_cast<float>(geom::strip_energy()));
  struct Case {
    double e, theta;
  };
  int event = 0;
  for (const Case c : {Case{5, 90}, Case{20, 90}, Case{45, 90}, Case{5, 32}, Case{20, 32}, Case{45, 32}}) {
    SCOPED_TRACE(testing::Message() << c.e << " GeV at theta " << c.theta);
    double strips = 0, expected = 0;
    std::vector<double> ratio;
    for (int k = 0; k < 50; ++k) {
      const auto& sim = simulate(-211, c.e, c.theta + (k % 5 - 2), 7.5 + 41.0 * k, ++event);
      double deposit = 0;
      for (const auto& p : sim.particles()) deposit += p.deposit;
      strips += static_cast<double>(sim.strips().size());
      expected += deposit / geom::strip_energy();
      HBBAT();
      HEBAT();
      HMBAT();
      double es = 0, et = 0;
      const int top = RCLINK.I(lk::kHM);
      for (int i = 1; zebra::bank::live(top) && i <= IQ(top + 1); ++i) {
        const int r = down(top, i);
        if (zebra::bank::live(r)) (IQ(r + 7) < 1 ? es : et) += Q(r + 13);
      }
      if (es > 0 && et > 0) ratio.push_back(es / et);
    }
    EXPECT_NEAR(strips / expected, 1.0, 0.2);
    ASSERT_GE(ratio.size(), 15u);
    std::nth_element(ratio.begin(), ratio.begin() + ratio.size() / 2, ratio.end());
    const double median = ratio[ratio.size() / 2];
    EXPECT_GT(median, 0.7);
    EXPECT_LT(median, 1.4);
  }
}

}  // namespace
}  // namespace xtavo_test
