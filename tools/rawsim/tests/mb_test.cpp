// The barrel muon chambers of the simulation, and the barrel reconstruction
// run on what they write: efficiencies, residuals, segments and pulls
// against the truth.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "tools/rawsim/mb.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/tests/sim_test.hpp"
#include "zebra/bank_reads.hpp"

namespace rawsim_test {
namespace {

using namespace rawsim;
namespace sim = rawsim::mb;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

TEST(MbLayout, ChambersCellsAndHoles) {
  sim::Layout lay;
  int per_layer[4] = {};
  for (int c = 1; c <= sim::kChambers; ++c) {
    const sim::Chamber& ch = lay.chamber(c);
    ++per_layer[ch.layer];
    if (ch.layer == 2) { EXPECT_FALSE(sim::Layout::in_hole(ch.phi)) << c; }
    EXPECT_LE(ch.width / 4, 30.0);
  }
  EXPECT_EQ(per_layer[1] + per_layer[2] + per_layer[3], 110);
  for (int w = 1; w <= sim::kWires; ++w) EXPECT_EQ(lay.wire(w).chamber, (w + 1) / 2);
}

class MbSimTest : public StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    MBINIT();
    ::mb::reset_state();
    for (int k = 0; k < 10; ++k) MBRCFF.I(mbr::kPresent + k) = 0;
    MBRCFF.I(mbr::kSmear) = 0;
    RMARIN(4321, 0, 0);
  }
  // A muon from the origin, swum through the inner volume.
  static Trajectory muon(double phi, double cth, double p, double q) {
    const double sth = std::sqrt(1 - cth * cth);
    SwimConfig sc;
    sc.scatter = false;
    Trajectory t = swim_one_mass({0, 0, 0}, {p * sth * std::cos(phi), p * sth * std::sin(phi), p * cth}, q,
                                 0.10565839, 1e30, sc);
    t.particle = 1;
    return t;
  }
  // One event: the chambers' banks, the constants, the reconstruction.
  void event(sim::MbChamber& ch, const std::vector<Trajectory>& tr) {
    xtavo_test::new_event();
    if (!constants_) {
      if (!live(RCLINK.I(lk::kDAC))) {
        // Below the run constants when there are any, else on its own.
        int32_t l = 0;
        if (live(RCLINK.I(lk::kRCO))) MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
        else MZBOOK(ixcons(), l, l, 1, "DAC ", 23, 23, 23, 2, 0);
        RCLINK.I(lk::kDAC) = l;
      }
      ch.book_constants();
      MBCFIL();
      constants_ = true;
    }
    RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 0);
    Counters n;
    ch.simulate(tr, n);
    ch.book(RCLINK.I(lk::kDA), 0);
    CRO.I(cro::kExperiment) = 1007;
    MBBAT();
  }
  static int mb() { return RCLINK.I(lk::kMB); }
  bool constants_ = false;
};

TEST_F(MbSimTest, MuonPairsEndToEnd) {
  MbSimConfig cfg;
  cfg.on = true, cfg.efficiency = 0.9, cfg.scatter = false;
  sim::MbChamber ch(cfg);
  int crossed = 0, seen = 0, want_seg = 0, got_seg = 0;
  double dmax = 0, zmax = 0, posmax = 0, dirmax = 0;
  for (int e = 0; e < 150; ++e) {
    const double phi = 2 * M_PI * samples::uniform(), cth = 1.2 * samples::uniform() - 0.6;
    const double p = 20 + 25 * samples::uniform();
    std::vector<Trajectory> tr = {muon(phi, cth, p, 1), muon(phi + M_PI, -cth, p, -1)};
    tr[1].particle = 2;
    event(ch, tr);
    // Every crossing of the true lines, against what was recorded.
    for (const sim::OuterTrack& o : ch.outer()) {
      int layers = 0;
      for (size_t k = 0; k < o.x.size(); ++k)
        for (const sim::Hit& h : ch.crossings(o.x[k], o.t[k], o.particle))
          if (h.layer == o.layer[k] && std::abs(h.drift) <= ch.layout().wire(h.wire).half_cell) ++crossed, ++layers;
      int recorded = 0;
      for (const sim::Hit& h : ch.hits()) recorded += h.particle == o.particle;
      seen += recorded;
      if (recorded < 3 && !(recorded == 2 && layers == 2)) continue;
      ++want_seg;
      // The track of this muon: its direction against the true one.
      for (int l = link(mb(), 3); live(l); l = LQ(l)) {
        const double dot = rword(l, 17) * o.t[0].x + rword(l, 18) * o.t[0].y + rword(l, 19) * o.t[0].z;
        if (dot < 0.99) continue;
        ++got_seg;
        dirmax = std::max(dirmax, std::acos(std::min(1.0, dot)));
        // Reference point against the true line.
        const Vec3 d{rword(l, 14) - o.x[0].x, rword(l, 15) - o.x[0].y, rword(l, 16) - o.x[0].z};
        const double along = d.x * o.t[0].x + d.y * o.t[0].y + d.z * o.t[0].z;
        posmax = std::max(posmax, std::sqrt(std::max(0.0, d.x * d.x + d.y * d.y + d.z * d.z - along * along)));
        break;
      }
    }
    // The local coordinates are the truth.
    const int llc = link(mb(), 1);
    ASSERT_EQ(iword(llc, 1), static_cast<int>(ch.hits().size()));
    for (int k = 0; k < iword(llc, 1); ++k) {
      const sim::Hit& h = ch.hits()[static_cast<size_t>(k)];
      dmax = std::max(dmax, std::abs(iword(llc, 4 + iword(llc, 2) * k + 2) * 1e-4 - std::abs(h.drift)));
      zmax = std::max(zmax, std::abs(iword(llc, 4 + iword(llc, 2) * k + 3) * 1e-4 - h.z));
    }
  }
  ASSERT_GT(crossed, 500);
  const double eff = double(seen) / crossed;
  std::printf("MB hit efficiency %.4f (card 0.9), segments %d of %d, worst direction %.2e rad, worst position %.3f cm\n",
              eff, got_seg, want_seg, dirmax, posmax);
  EXPECT_NEAR(eff, 0.9, 3 * std::sqrt(0.09 / crossed));
  EXPECT_LT(dmax, 2e-4);
  EXPECT_LT(zmax, 2e-4);
  EXPECT_GE(got_seg, want_seg * 95 / 100);
  EXPECT_LT(posmax, 2 * MBRCFF.R(mbr::kResln));   // within twice the drift resolution of the card
  EXPECT_LT(dirmax, 2e-3);
}

// Smeared coordinates: the track pulls near 1.
TEST_F(MbSimTest, SmearedPulls) {
  MbSimConfig cfg;
  cfg.on = true, cfg.efficiency = 1.0, cfg.scatter = false;
  sim::MbChamber ch(cfg);
  MBRCFF.I(mbr::kSmear) = 1;
  std::vector<double> pull[3];
  for (int e = 0; e < 300; ++e) {
    const double phi = 2 * M_PI * samples::uniform(), cth = 1.0 * samples::uniform() - 0.5;
    std::vector<Trajectory> tr = {muon(phi, cth, 40, 1)};
    event(ch, tr);
    if (ch.outer().empty()) continue;
    const sim::OuterTrack& o = ch.outer()[0];
    const int l = link(mb(), 3);
    if (!live(l) || iword(l, 2) != 3 || iword(l, 3) != 0) continue;
    const double t[3] = {o.t[0].x, o.t[0].y, o.t[0].z};
    for (int k = 0; k < 3; ++k)
      if (rword(l, 23 + k) > 0) pull[k].push_back((rword(l, 17 + k) - t[k]) / rword(l, 23 + k));
  }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GT(pull[k].size(), 100u);
    double s2 = 0;
    for (double v : pull[k]) s2 += v * v;
    const double rms = std::sqrt(s2 / pull[k].size());
    std::printf("MB direction pull %d: r.m.s. %.3f over %zu tracks\n", k, rms, pull[k].size());
    EXPECT_GT(rms, 0.6);
    EXPECT_LT(rms, 1.6);
  }
}

}  // namespace
}  // namespace rawsim_test

namespace rawsim_test {
namespace {

// Muon pairs written by the simulation program's job and read back: the
// barrel constants arrive with the data, every event's muons give tracks.
TEST_F(MbSimTest, TpdSamplesGivePulsesOnTheirWires) {
  // Data-format mode: the stage-1 samples in both encodings; stage 2 finds
  // one pulse a hit on its wire, the end charges divided as the coarse-z
  // calibration reads back the true z, end D 0.78 CP after end C, and
  // stage 3 gives back the drift distance and, from the pads, the z.
  sim::Config cfg;
  cfg.on = true, cfg.data_format = true, cfg.noise = 0, cfg.efficiency = 1;
  std::vector<int32_t> pulses[2];
  std::vector<sim::Hit> hits;
  for (int exp : {1, 2}) {
    SCOPED_TRACE(exp);
    cfg.experiment = exp;
    sim::MbChamber ch(cfg);
    RMARIN(4321, 0, 0);
    event(ch, {muon(0.6, 0.2, 40, 1)});  // the constants, simulated mode
    xtavo_test::new_event();
    RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 0);
    RMARIN(4321, 0, 0);
    Counters n;
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = 2000;
    ch.simulate({muon(0.6, 0.2, 40, 1)}, n);
    ASSERT_GE(ch.hits().size(), 3u);
    ch.book(RCLINK.I(lk::kDA), 0);
    MBBAT();
    const int lpl = link(link(RCLINK.I(lk::kDA), 12), 2);
    ASSERT_TRUE(live(lpl));
    const int np = zebra::bank::iword(lpl, 1);
    EXPECT_EQ(np, static_cast<int>(ch.hits().size()));
    for (int k = 1; k <= zebra::bank::nd(lpl); ++k) pulses[exp - 1].push_back(zebra::bank::iword(lpl, k));
    for (const sim::Hit& h : ch.hits()) {
      SCOPED_TRACE(h.wire);
      int found = 0;
      for (int p = 0; p < np; ++p) {
        const int o = lpl + 4 + 11 * p;
        if (IQ(o + 1) != h.wire) continue;
        ++found;
        const double r = double(IQ(o + 3)) / IQ(o + 4);
        EXPECT_NEAR((1 - r) / (1 + r) * 600, h.z, 10);
        EXPECT_NEAR(IQ(o + 11) * 1e-4, 0.78, 0.3);
      }
      EXPECT_EQ(found, 1);
    }
    hits = ch.hits();
  }
  EXPECT_EQ(pulses[0], pulses[1]);
  // Stage 3 on: the drift distances through the drift-time calibration.
  const int llc = link(RCLINK.I(lk::kMB), 1);
  ASSERT_TRUE(live(llc));
  ASSERT_EQ(zebra::bank::iword(llc, 1), static_cast<int>(hits.size()));
  for (int k = 0; k < zebra::bank::iword(llc, 1); ++k) {
    const int o = llc + 4 + zebra::bank::iword(llc, 2) * k;
    for (const sim::Hit& h : hits)
      if (h.wire == IQ(o + 1)) {
        EXPECT_NEAR(IQ(o + 2) * 1e-4, std::abs(h.drift), 0.1) << h.wire;
        // The combined z, its period from the medium and coarse z: within the fine z's error.
        EXPECT_NEAR(IQ(o + 3) * 1e-4, h.z, 0.35) << h.wire;
        EXPECT_NEAR(std::remainder(IQ(o + 6) * 1e-4 - h.z, 171.0), 0, 1.71) << h.wire;
      }
  }
}

class MbFile : public StoresTest {
 protected:
  xtavo_test::ScratchDir work_{true};  // the test's files in a folder of their own
};

TEST_F(MbFile, MuonPairsThroughTheFile) {
  rawsim::RunConfig c;
  c.events = 20;
  c.kind = samples::Kind::Muons;
  c.chambers = {"CV", "MB"};
  c.mb.efficiency = 1.0;
  const rawsim::RunResult w = rawsim::write_raw("mbpairs.fz", c);
  ASSERT_EQ(w.ierr, 0) << w.message;
  MBINIT();
  ::mb::reset_state();
  MBRCFF.I(mbr::kSmear) = 0;
  int tracks = 0, hits = 0, want = 0;
  const int n = read_events("mbpairs.fz", [&] {
    if (MBRCFF.I(mbr::kGeom) == 0) MBCFIL();
    const int lra = zebra::bank::link(RCLINK.I(lk::kDA), 12);
    ASSERT_TRUE(zebra::bank::live(lra));
    hits += zebra::bank::iword(lra, 3);
    // The truth beside the local coordinates.
    const int lex = down(RCLINK.I(lk::kREV), 1), lchea = down(down(lex, 2), 4);
    const int lt = down(lchea, rawsim::mb::kTruthLink);
    EXPECT_EQ(zebra::bank::nd(lt), rawsim::mb::kTruthWords * zebra::bank::iword(lra, 3));
    // Muons with a hit in each of the three layers should give a track.
    std::map<int, std::set<int>> layers;
    for (int k = 0; k < zebra::bank::iword(lra, 3); ++k)
      layers[IQ(lt + rawsim::mb::kTruthWords * k + 5)].insert(IQ(lt + rawsim::mb::kTruthWords * k + 6));
    for (const auto& [particle, l] : layers) want += particle > 0 && l.size() == 3;
    MBBAT();
    tracks += zebra::bank::iword(RCLINK.I(lk::kMB), 1);
  });
  EXPECT_EQ(n, 20);
  EXPECT_EQ(MBRCFF.I(mbr::kGeom), 1);
  std::printf("MB through the file: %d hits, %d tracks in %d muon-pair events\n", hits, tracks, n);
  EXPECT_GT(want, 10);
  EXPECT_GE(tracks, want);
}

TEST_F(MbFile, TpdSamplesThroughTheFile) {
  // The job's data-format mode: the records of experiment 1 or 2 carry the
  // TPD samples, the reconstruction runs stage 2 on them (no complaint of a
  // missing stage-1 bank but in events without a barrel hit) and finds the
  // muons' tracks; with noise, pedestal spread and charge spread (some pulses
  // saturate) as well.
  struct Case {
    int experiment;
    double noise, pedestals, charges;
  };
  MBINIT();
  for (const Case& k : {Case{1, 0, 0, 0}, Case{2, 0.4, 2, 0.2}}) {
    SCOPED_TRACE(k.experiment);
    rawsim::RunConfig c;
    c.events = 20;
    c.kind = samples::Kind::Muons;
    c.chambers = {"MB"};
    c.mb.efficiency = 1.0;
    c.mb.data_format = true, c.mb.experiment = k.experiment;
    c.mb.sample_noise = k.noise, c.mb.pedestal_spread = k.pedestals, c.mb.charge_spread = k.charges;
    const rawsim::RunResult w = rawsim::write_raw("mbtpd.fz", c);
    ASSERT_EQ(w.ierr, 0) << w.message;
    if (k.charges > 0) { EXPECT_GT(w.counts.saturated, 0); }
    ::mb::reset_state();
    MBRCFF.I(mbr::kSmear) = 0;
    for (int j = 0; j < 10; ++j) MBRCFF.I(mbr::kPresent + j) = 0;
    out.clear();
    int tracks = 0, want = 0, most = 0, pulses = 0, hits = 0, empty = 0;
    const int n = read_events("mbtpd.fz", [&] {
      EXPECT_EQ(CRO.I(cro::kExperiment), k.experiment);
      if (MBRCFF.I(mbr::kGeom) == 0) MBCFIL();
      const int lex = down(RCLINK.I(lk::kREV), 1), lchea = down(down(lex, 2), 4);
      const int lt = down(lchea, rawsim::mb::kTruthLink);
      std::map<int, std::set<int>> layers;
      for (int j = 0; j < zebra::bank::nd(lt) / rawsim::mb::kTruthWords; ++j, ++hits)
        layers[IQ(lt + rawsim::mb::kTruthWords * j + 5)].insert(IQ(lt + rawsim::mb::kTruthWords * j + 6));
      for (const auto& [particle, l] : layers) want += particle > 0 && l.size() == 3, most += particle > 0 && l.size() >= 2;
      empty += layers.empty();
      MBBAT();
      const int lpl = link(link(RCLINK.I(lk::kDA), 12), 2);
      if (live(lpl)) pulses += iword(lpl, 1);
      tracks += iword(RCLINK.I(lk::kMB), 1);
    });
    std::remove("mbtpd.fz");
    EXPECT_EQ(n, 20);
    int asked = 0;
    for (const std::string& l : lines()) asked += l.find("Asked for stage 2 but no TPDS found") != std::string::npos;
    EXPECT_EQ(asked, empty);
    EXPECT_LT(empty, n / 2);
    EXPECT_EQ(pulses, hits);
    EXPECT_GT(want, 10);
    EXPECT_GE(tracks, want);
    EXPECT_LE(tracks, most);
  }
}

TEST_F(MbFile, MuonModeCards) {
  // The muon chambers' mode cards set the records' experiment; modes that
  // disagree on it, and values out of range, are refused.
  auto read = [](const std::string& cards, rawsim::RunConfig& c, std::string& msg) {
    std::ofstream("modes.cards") << cards;
    const bool ok = rawsim::read_run_cards("modes.cards", c, msg);
    std::remove("modes.cards");
    return ok;
  };
  struct Good {
    const char* cards;
    int experiment, version;
  };
  for (const Good& g : {Good{"MBDATA 1\n", 1, kSimVersion}, Good{"MBDATA 2\nMEDATA 1\n", 2, kSimVersion},
                        Good{"MEDATA 1\n", 2, kSimVersion}, Good{"SIMVERSION 120\n", 1007, 120},
                        Good{"MBDATA 0\n", 1007, kSimVersion}}) {
    rawsim::RunConfig c;
    std::string msg;
    ASSERT_TRUE(read(g.cards, c, msg)) << g.cards << msg;
    EXPECT_EQ(rawsim::job_experiment(c), g.experiment) << g.cards;
    EXPECT_EQ(c.sim_version, g.version) << g.cards;
  }
  rawsim::RunConfig c;
  std::string msg;
  ASSERT_TRUE(read("MBSAMPLE 0.4 2. 0.2\n", c, msg)) << msg;
  EXPECT_EQ((std::vector<double>{c.mb.sample_noise, c.mb.pedestal_spread, c.mb.charge_spread}),
            (std::vector<double>{0.4f, 2.0, 0.2f}));
  ASSERT_TRUE(read("MESHIFT 3 .8 -.6 0. 1 0. 0. .25\n", c, msg)) << msg;
  EXPECT_TRUE(c.me.shifted());
  EXPECT_EQ(c.me.shift[2][0], 0.8f);
  EXPECT_EQ(c.me.shift[2][1], -0.6f);
  EXPECT_EQ(c.me.shift[0][2], 0.25f);
  EXPECT_EQ(c.me.shift[1], (std::array<double, 3>{}));
  struct Bad {
    const char *cards, *says;
  };
  for (const Bad& b : {Bad{"MBDATA 3\n", "MBDATA: the experiment must be 1 or 2"},
                       Bad{"MBSAMPLE -1.\n", "MBSAMPLE: the noise must lie in 0 to 20"},
                       Bad{"SIMVERSION 0\n", "SIMVERSION: the version must lie in 1 to 999"},
                       Bad{"MBDATA 1\nMEDATA 1\n", "MEDATA: the end caps' real-data records are of experiment 2"},
                       Bad{"SIDATA 1\nMBDATA 2\n", "MBDATA: the silicon's data-format records are of experiment 7"},
                       Bad{"MESHIFT 5 1. 0. 0.\n", "MESHIFT: give chamber (1 to 4), dx, dy, dz"},
                       Bad{"MESHIFT 3 .8\n", "MESHIFT: give chamber (1 to 4), dx, dy, dz"},
                       Bad{"MESHIFT 2 0. 9. 0.\n", "MESHIFT: give chamber (1 to 4), dx, dy, dz"}}) {
    rawsim::RunConfig d;
    EXPECT_FALSE(read(b.cards, d, msg)) << b.cards;
    EXPECT_EQ(msg.rfind(b.says, 0), 0u) << msg;
  }
  // The end caps' real-data records exist from run 1975 on.
  rawsim::RunConfig early;
  early.events = 1, early.chambers = {"ME"}, early.me.real_data = true, early.gen.run = 1500;
  const rawsim::RunResult w = rawsim::write_raw("early.fz", early);
  EXPECT_EQ(w.ierr, 1);
  EXPECT_EQ(w.message, "end-cap real-data records need a run above 1974");
  EXPECT_FALSE(std::filesystem::exists("early.fz"));
}

}  // namespace
}  // namespace rawsim_test
