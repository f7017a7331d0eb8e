// The simulation's pole tips against the processor: its pads and strips are
// where the pole-tip routines put them, and on simulated pions and muons
// without noise the calibrated hits are the simulated pads, with their true
// deposits within a count, and the fired strips; dead, hot and unpowered
// channels and noise as the status and the calibration see them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "calorimetry/hadron/tests/hp_fixture.hpp"
#include "calorimetry/hadron/tests/rawsim_gun.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/hp.hpp"

namespace xtavo_test {
namespace {

namespace geom = rawsim::hp::geom;
constexpr double kPi = std::numbers::pi;

class HpSim : public HpJobTest {
 protected:
  // A gun particle swum, simulated and booked into a fresh event.
  static void simulate(rawsim::hp::HpChamber& ch, int pid, double e, double theta, double phi, int event,
                       int experiment) {
    std::vector<rawsim::Trajectory> tracks;
    const samples::Event ev = gun_swum(pid, e, theta, phi, event, tracks);
    rawsim::Counters n;
    ch.see_event(ev);
    ch.simulate(tracks, n);
    fresh_event(experiment);
    RCLINK.I(lk::kMC) = experiment >= 1000 ? 1 : 0;
    const int chea = book(da(), 20, "CHEA", 23, 0);
    ch.book(da(), chea);
  }
};

TEST_F(HpSim, PadsAndStripsWhereTheRoutinesPutThem) {
  HPCADF();
  for (int sector = 1; sector <= 8; ++sector) {
    const double turn = (sector - 1) * kPi / 4;
    for (int t = 1; t <= 21; ++t) {
      const double x = HPMEAS.R(8 + t), y = HPMEAS.R(29 + t);
      const double theta = std::atan2(std::hypot(x, y), HPMEAS.R(5)), phi = std::atan2(y, x) + turn;
      EXPECT_EQ(geom::pad_of(theta, phi), t) << sector;
      int side = 0, s = 0, tower = 0, ierr = 0;
      HPGTAD(static_cast<float>(theta), static_cast<float>(std::fmod(phi + 2 * kPi, 2 * kPi)), side, s, tower, ierr);
      // The direction routine's sector 7 ends at 164-167 cm, short of the
      // centres of its outer pads.
      const bool short_sector = sector == 7 && std::hypot(x, y) > 164;
      EXPECT_EQ(s * 100 + tower, short_sector ? 700 : sector * 100 + t);
    }
    for (int n = 1; n <= 64; ++n) {
      float phi = 0, dphi = 0, hi = 0, lo = 0;
      HPSPOS(2000000 + sector * 100000 + 100 + n, phi, dphi, hi, lo);
      EXPECT_EQ(geom::strip_of(sector, phi), n);
      EXPECT_EQ(geom::sector_of(phi), sector);
    }
  }
  EXPECT_EQ(geom::pad_of(0.05, 0), 0);
  EXPECT_EQ(geom::pad_of(0.6, 0), 0);
  EXPECT_EQ(geom::group_of(1, 3, 37), 6);
  // Three strips from position 4 of group 6, and reversed for experiments 2-999.
  EXPECT_EQ(geom::strip_word(1, 6, 4, 3, 1007), (5 * 32 + 4) << 16 | 3);
  EXPECT_EQ(geom::strip_word(1, 6, 4, 3, 5), (5 * 32 + 25) << 16 | 3);
  EXPECT_EQ(geom::strip_word(2, 6, 4, 3, 1007), (261 * 32 + 4) << 16 | 3);
}

TEST_F(HpSim, CalibratedHitsAreTheSimulatedPadsAndStrips) {
  HPCALR();
  // Pedestals and factors that differ pad by pad, in the records and in the simulation.
  rawsim::hp::Config c{.on = true};
  const int su = hpct(hp::kHPSU), cr = hpct(hp::kHPCR);
  for (int k = 0; k < 336; ++k) {
    c.pedestal.push_back((k % 7) * 3.7 - 10);
    c.correction.push_back(0.8 + (k % 5) * 0.1);
    Q(su + k + 1) = static_cast<float>(c.pedestal.back());
    Q(cr + k + 1) = static_cast<float>(c.correction.back());
  }
  RMARIN(37, 0, 0);
  struct Case {
    int pid;
    double e, theta, phi;  // degrees
    int pole;
  };
  const Case cases[] = {{-211, 10, 18, 20, 1}, {211, 20, 165, 120, 2}, {-211, 5, 22, 300, 1},
                        {13, 10, 15, 230, 1},  {-13, 10, 155, 80, 2}};
  int event = 0;
  for (const int experiment : {1007, 5}) {
    c.experiment = experiment;
    rawsim::hp::HpChamber ch(c);
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.pid << " " << k.e << " GeV at theta " << k.theta << ", experiment "
                                      << experiment);
      simulate(ch, k.pid, k.e, k.theta, k.phi, ++event, experiment);
      ASSERT_EQ(ch.particles().size(), 1u);
      EXPECT_EQ(ch.particles()[0].pole, k.pole);
      ASSERT_FALSE(ch.pads().empty());
      ASSERT_FALSE(ch.strips().empty());
      out.clear();
      HPBAT();
      EXPECT_EQ(out, "");
      const Hits h = hits();
      ASSERT_EQ(h.towers.size(), ch.pads().size());
      double sum = 0;
      for (size_t i = 0; i < h.towers.size(); ++i) {
        const auto& p = ch.pads()[i];
        const int s = 2 - p.address / 1000000, sector = p.address / 1000 % 1000, pad = p.address % 1000;
        EXPECT_EQ(h.towers[i].first, p.address);
        EXPECT_NEAR(h.towers[i].second, p.deposit, 0.0051 * c.correction[168 * s + 21 * (sector - 1) + pad - 1]);
        sum += p.deposit;
      }
      EXPECT_NEAR(sum, ch.particles()[0].deposit, 1e-9);
      std::vector<int> strips;
      for (const auto& s : ch.strips()) strips.push_back(s.address);
      EXPECT_EQ(h.strips, strips);
    }
  }
}

TEST_F(HpSim, ChannelFaultsAndNoise) {
  HPCALR();
  // A muon into pole 1 as it is, then with its first pad and first strip
  // dead, a hot pad and a hot strip elsewhere (and two that are not there)
  // and one pad of pole 2 without HV.
  rawsim::hp::Config c{.on = true};
  RMARIN(41, 0, 0);
  rawsim::hp::HpChamber clean(c);
  simulate(clean, 13, 10, 15, 230, 1, 1007);
  ASSERT_FALSE(clean.pads().empty());
  ASSERT_FALSE(clean.strips().empty());
  const int dead_pad = clean.pads()[0].address, dead_strip = clean.strips()[0].address;
  c.dead_pads = {dead_pad}, c.dead_strips = {dead_strip};
  c.hot_pads = {2008021, 2009001}, c.hot_strips = {1800164, 1008164}, c.no_hv = {1003005};
  RMARIN(41, 0, 0);
  rawsim::hp::HpChamber ch(c);
  simulate(ch, 13, 10, 15, 230, 1, 1007);
  auto pad_of = [&](int a) {
    for (const auto& p : ch.pads())
      if (p.address == a) return &p;
    return static_cast<const rawsim::hp::Pad*>(nullptr);
  };
  EXPECT_EQ(pad_of(dead_pad), nullptr);
  ASSERT_NE(pad_of(2008021), nullptr);
  EXPECT_EQ(pad_of(2008021)->particle, 0);
  EXPECT_EQ(pad_of(2008021)->word & 0xFFFF, 400);
  EXPECT_EQ(ch.pads().size(), clean.pads().size());
  std::vector<int> strips;
  for (const auto& s : ch.strips()) strips.push_back(s.address);
  EXPECT_EQ(std::count(strips.begin(), strips.end(), dead_strip), 0);
  EXPECT_EQ(std::count(strips.begin(), strips.end(), 1800164), 1);
  EXPECT_EQ(strips.size(), clean.strips().size());
  // The muon's point on the face, on its line through the first layer.
  const auto& mu = ch.particles()[0];
  EXPECT_NEAR(mu.face.z, 349.3, 1e-9);
  const double d[3] = {mu.face.x - mu.entry.x, mu.face.y - mu.entry.y, mu.face.z - mu.entry.z};
  const double t[3] = {std::sin(mu.theta) * std::cos(mu.phi), std::sin(mu.theta) * std::sin(mu.phi), std::cos(mu.theta)};
  EXPECT_NEAR(d[0] * t[2] - d[2] * t[0], 0, 1e-9);
  EXPECT_NEAR(d[1] * t[2] - d[2] * t[1], 0, 1e-9);

  HPBAT();
  const Hits h = hits();
  EXPECT_EQ(std::count(h.towers.begin(), h.towers.end(), std::pair<int, float>{2008021, 4.0f}), 1);
  EXPECT_EQ(std::count(h.strips.begin(), h.strips.end(), 1800164), 1);
  int32_t status = 0, trigger = 0;
  HPSTAT(status, trigger);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(HPNOHV.I(1), 1);
  EXPECT_EQ(HPNOHV.I(2), 1305);
  EXPECT_EQ((std::vector<int>{HPNOHV.I(1018), HPNOHV.I(1019)}), (std::vector<int>{167, 168}));
  // Listed in the records, the hot pad (tower 168 of side index 0) and the
  // hot strip (position 31 of group 16 of pole 2) are dropped.
  hp::set_string_bit(hpct(hp::kHPHT), 1, 168, true);
  hp::set_string_bit(hpct(hp::kHPHS), 161, 32 * 15 + 32, true);
  HPBAT();
  const Hits cut = hits();
  EXPECT_EQ(cut.towers.size(), h.towers.size() - 1);
  EXPECT_EQ(std::count(cut.towers.begin(), cut.towers.end(), std::pair<int, float>{2008021, 4.0f}), 0);
  EXPECT_EQ(cut.strips.size(), h.strips.size() - 1);
  EXPECT_EQ(std::count(cut.strips.begin(), cut.strips.end(), 1800164), 0);
  HPSTAT(status, trigger);
  EXPECT_EQ(HPNOHV.I(675), 1);
  EXPECT_EQ(HPNOHV.I(676), 2821);

  // Noise alone (the muon misses the pole tips): pads above three rms
  // (0.135 % of 336 an event) and strips at 10^-3 (10.24 an event).
  rawsim::hp::Config n{.on = true, .pad_noise = 5, .strip_noise = 1e-3};
  rawsim::hp::HpChamber noisy(n);
  double pads = 0, nstrips = 0;
  constexpr int kEvents = 200;
  for (int event = 1; event <= kEvents; ++event) {
    simulate(noisy, 13, 10, 90, 0, event, 1007);
    ASSERT_TRUE(noisy.particles().empty());
    for (const auto& p : noisy.pads()) {
      EXPECT_GE(p.word & 0xFFFF, 15);
      EXPECT_EQ(p.particle, 0);
    }
    pads += static_cast<double>(noisy.pads().size()), nstrips += static_cast<double>(noisy.strips().size());
  }
  EXPECT_NEAR(pads / kEvents, 336 * 0.00135, 0.15);
  EXPECT_NEAR(nstrips / kEvents, 10.24, 1.0);
}

}  // namespace
}  // namespace xtavo_test
