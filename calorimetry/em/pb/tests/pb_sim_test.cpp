// Simulated presampler events through the processor: the decoded channels
// are the simulated ADC less the pedestals, a muon's clusters sit at its
// crossing with its charge, showers grow with the energy.
#include <cmath>

#include "calorimetry/em/pb/tests/pb_fixture.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/pb.hpp"

namespace {

using pbtest::PbTest;
using rawsim::pb::PbChamber;
using zebra::bank::link;
using zebra::bank::live;

class PbSim : public PbTest {
 protected:
  void SetUp() override {
    PbTest::SetUp();
    calibrate();
    PBCARD.I(pbcard::kBaseline) = 0;
    RMARIN(20260, 0, 0);
  }
  // One gun event simulated and its PBRA booked in a fresh event; the
  // processor run on it.
  void event(PbChamber& pb, const rawsim::GunConfig& g, int n) {
    samples::Event ev = rawsim::gun_event(g, {}, n);
    ev.vertex = {0, 0, 0};
    for (auto& x : ev.tree) x.x0 = x.xend = ev.vertex;
    pb.see_event(ev);
    rawsim::Counters c;
    pb.simulate({}, c);
    xtavo_test::new_event();
    RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
    pb.book(RCLINK.I(lk::kDA), 0);
    PBBAT();
  }
  static int sector(int s) { return link(link(RCLINK.I(lk::kPB), 1), s); }
};

TEST_F(PbSim, DecodedChannelsAreTheSimulatedAdcLessPedestals) {
  rawsim::pb::PbConfig quiet;
  quiet.noise = false;
  PbChamber pb(quiet);
  rawsim::GunConfig g{.on = true, .pid = 11, .lo = 1, .hi = 45, .theta_lo = 50, .theta_hi = 130, .multiplicity = 2};
  PbChannels& ch = pb_channels();
  int compared = 0;
  for (int e = 1; e <= 10; ++e) {
    event(pb, g, e);
    for (int s = 1; s <= 16; ++s) {
      for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 480; ++c) {
          const int d = ch.S(l, s - 1, c), sim = pb.strip(l, s, c);
          if (sim > 15 || d != kNoData) {
            ASSERT_EQ(d, sim) << "strip " << l << " " << s << " " << c;
            ++compared;
          }
        }
      for (int w = 0; w < 192; ++w) {
        const int a = ch.A(s - 1, w), sim = pb.wire_sum(s, w);
        if (sim > 30 || a != kNoData) {
          ASSERT_EQ(a, sim) << "wire " << s << " " << w;
          ASSERT_EQ(ch.D(s - 1, w), pb.wire_dif(s, w));
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 100);
}

TEST_F(PbSim, MuonClustersAtItsCrossing) {
  rawsim::pb::PbConfig quiet;
  quiet.noise = false;
  quiet.landau = 0;  // every crossing one avalanche times its slant path
  PbChamber pb(quiet);
  for (int e = 1; e <= 20; ++e) {
    // Sector 3's centre in phi, z along the barrel.
    const double theta = 60 + 3 * e;
    rawsim::GunConfig g{.on = true, .pid = 13, .momentum = true, .lo = 10, .hi = 10, .theta_lo = theta,
                        .theta_hi = theta, .phi_lo = 50, .phi_hi = 50};
    event(pb, g, e);
    ASSERT_EQ(pb.crossings().size(), 1u);
    const rawsim::pb::Crossing& x = pb.crossings()[0];
    ASSERT_EQ(x.sector, 3);
    const int lse = sector(3);
    ASSERT_TRUE(live(lse)) << e;
    ASSERT_EQ(IQ(lse + 1), 1) << e;
    ASSERT_EQ(IQ(lse + 2), 1) << e;
    ASSERT_GE(IQ(lse + 3), 1) << e;
    double u, v;
    PbChamber::uv(x.rphi, x.z, u, v);
    const int lu = link(lse, 1), lv = link(lse, 2), lw = link(lse, 3);
    // Cluster amplitudes are their channels' simulated charge; the
    // threshold's tails lost are a small part of the crossing's.
    for (int l : {0, 1}) {
      const int lc = l == 0 ? lu : lv;
      double sum = 0;
      for (int c = IQ(lc + 2); c < IQ(lc + 2) + IQ(lc + 3); ++c) sum += pb.strip(l, 3, c);
      EXPECT_NEAR(Q(lc + 8), sum / 303.75, 1e-4) << e;
      EXPECT_NEAR(Q(lc + 8), x.charge, 0.25 * x.charge) << e;
    }
    EXPECT_NEAR(Q(lu + 9), u, 0.25) << e;
    EXPECT_NEAR(Q(lv + 9), v, 0.25) << e;
    EXPECT_NEAR(Q(lw + 8), x.charge, 0.02 * x.charge) << e;
    EXPECT_NEAR(Q(lw + 15), x.z, 1.0) << e;
    EXPECT_NEAR(Q(lw + 9), x.rphi, 0.6) << e;
    // The crossing's direction from the strips.
    float th = 0, ph = 0;
    PBS2TP(3, static_cast<float>(u), static_cast<float>(v), th, ph);
    EXPECT_NEAR(th, theta * M_PI / 180, 2e-3) << e;
    EXPECT_NEAR(ph, 50 * M_PI / 180, 2e-3) << e;
  }
}

TEST_F(PbSim, ShowersGrowWithEnergyAndTheMaterial) {
  PbChamber pb;
  auto mean_crossings = [&](int pid, double e, double x0) {
    rawsim::pb::PbConfig c;
    c.material.x0 = x0;
    PbChamber p(c);
    rawsim::GunConfig g{.on = true, .pid = pid, .lo = e, .hi = e, .theta_lo = 90, .theta_hi = 90};
    double n = 0;
    for (int k = 1; k <= 200; ++k) {
      samples::Event ev = rawsim::gun_event(g, {}, k);
      p.see_event(ev);
      rawsim::Counters cn;
      p.simulate({}, cn);
      n += static_cast<double>(p.crossings().size());
    }
    return n / 200;
  };
  const double e1 = mean_crossings(11, 1, 2), e10 = mean_crossings(11, 10, 2), e45 = mean_crossings(11, 45, 2);
  EXPECT_GT(e1, 1.0);
  EXPECT_GT(e10, 2 * e1);
  EXPECT_GT(e45, 1.5 * e10);
  EXPECT_LT(mean_crossings(22, 10, 2), e10) << "photons start later";
  EXPECT_NEAR(mean_crossings(11, 10, 0), 1.0, 1e-9) << "no material: the electron alone";
  EXPECT_NEAR(mean_crossings(22, 10, 0), 0.0, 1e-9);
  EXPECT_NEAR(mean_crossings(-13, 10, 2), 1.0, 1e-9);
}

}  // namespace

namespace {

TEST_F(PbSim, MuonsGiveAGlobalClusterOfOneAvalancheAtTheirCrossing) {
  rawsim::pb::PbConfig quiet;
  quiet.noise = false;
  quiet.landau = 0;
  PbChamber pb(quiet);
  PBCARD.I(pbcard::kAnalysis) = 3;
  int seen = 0;
  for (int e = 1; e <= 20; ++e) {
    const double theta = 50 + 4 * e, phi = 10 + 17 * e;
    rawsim::GunConfig g{.on = true, .pid = 13, .momentum = true, .lo = 10, .hi = 10, .theta_lo = theta,
                        .theta_hi = theta, .phi_lo = phi, .phi_hi = phi};
    event(pb, g, e);
    if (pb.crossings().size() != 1) continue;
    ++seen;
    const int lgc = link(RCLINK.I(lk::kPB), 2);
    ASSERT_TRUE(live(lgc)) << e << " " << out;
    EXPECT_EQ(zebra::bank::chain_length(lgc), 1) << e;
    EXPECT_NEAR(Q(lgc + 5), 1.0, 0.05) << e;
    EXPECT_NEAR(Q(lgc + 9), theta * M_PI / 180, 3 * Q(lgc + 10) + 2e-3) << e;
    EXPECT_NEAR(Q(lgc + 11), phi * M_PI / 180, 3 * Q(lgc + 12) + 2e-3) << e;
  }
  EXPECT_GE(seen, 15) << "most cross the presampler once";
}

// With the simulation's own avalanche spread and noise, a single crossing
// still passes the global-cluster cut: every muon found, MULT near 1.
TEST_F(PbSim, MuonsAsSimulatedPassTheGlobalClusterCut) {
  PbChamber pb;
  PBCARD.I(pbcard::kAnalysis) = 3;
  int seen = 0, found = 0;
  double mult = 0;
  for (int e = 1; e <= 100; ++e) {
    rawsim::GunConfig g{.on = true, .pid = 13, .momentum = true, .lo = 10, .hi = 10, .theta_lo = 50, .theta_hi = 130};
    event(pb, g, e);
    if (pb.crossings().size() != 1) continue;
    ++seen;
    const int lgc = link(RCLINK.I(lk::kPB), 2);
    if (!live(lgc)) continue;
    ++found;
    for (int l : zebra::bank::chain(lgc)) mult += Q(l + 5);
  }
  ASSERT_GE(seen, 90);
  EXPECT_GE(found, seen - 2);
  EXPECT_NEAR(mult / seen, 1.0, 0.05);
}

TEST(PbStreamers, ACrossingNearAStreamerOnItsWireMakesNoneOfItsOwn) {
  // Two muons from the origin at the same azimuth, their crossings a
  // distance dz apart along the same wire: within the dead length of the
  // first streamer the second adds nothing to the wire, beyond it a second
  // streamer.
  struct Case {
    double dz, dead;  // cm
    int streamers;
  };
  const Case cases[] = {{0.3, 0.7, 1}, {0.3, 0.0, 2}, {3.0, 0.7, 2}};
  constexpr double kTheta = 80 * M_PI / 180, kPhi = 50 * M_PI / 180;
  for (const Case& c : cases) {
    rawsim::pb::PbConfig cfg;
    cfg.noise = false, cfg.landau = 0, cfg.dead_length = c.dead;
    PbChamber pb(cfg);
    samples::Event ev;
    const double z1 = rawsim::pb::kRadius / std::tan(kTheta), t2 = std::atan2(rawsim::pb::kRadius, z1 + c.dz);
    for (const double th : {kTheta, t2}) {
      samples::Particle m;
      m.pid = 13, m.q = -1, m.mass = 0.10566;
      m.p = {10 * std::sin(th) * std::cos(kPhi), 10 * std::sin(th) * std::sin(kPhi), 10 * std::cos(th), 10.0006};
      ev.tree.push_back(m);
    }
    pb.see_event(ev);
    rawsim::Counters n;
    pb.simulate({}, n);
    ASSERT_EQ(pb.crossings().size(), 2u);
    double sum = 0;
    for (int s = 1; s <= rawsim::pb::kSectors; ++s)
      for (int w = 0; w < rawsim::pb::kWires; ++w) sum += pb.wire_sum(s, w);
    EXPECT_NEAR(sum / (rawsim::pb::kWireGain * PbChamber::path_factor(kTheta)), c.streamers, 0.03) << c.dz << " " << c.dead;
  }
}

}  // namespace
