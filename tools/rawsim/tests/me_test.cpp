// The end-cap muon chambers of the simulation, and the end-cap clustering
// run on what they write: every crossing found as a coordinate at its
// true position, through both cluster finders.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fortran/units.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/me/me.hpp"
#include "tools/rawsim/me.hpp"
#include "tools/rawsim/tests/sim_test.hpp"
#include "zebra/bank_reads.hpp"

namespace rawsim_test {
namespace {

using namespace rawsim;
namespace sim = rawsim::me;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

TEST(MeGeometry, StripsInvertTheirCoordinates) {
  sim::Geometry g;
  for (int p = 1; p <= 16; ++p)
    for (int q = 1; q <= 6; ++q) {
      SCOPED_TRACE(testing::Message() << p << " " << q);
      EXPECT_LT(std::fabs(g.depth(p, q)), 630);
      EXPECT_GT(std::fabs(g.depth(p, q)), 530);
      // The centre of a strip in the middle of a board locates back to that strip.
      const bool y = mepl::measures_y(p);
      const int s = q <= 4 ? 100 : 40;
      const double u = g.coordinate(p, q, s);
      int region = 0;
      double back = 0;
      // The other coordinate at the middle of the region's other range.
      for (double v = -650; v <= 650; v += 5) {
        if (g.locate(p, y ? v : u, y ? u : v, region, back) && region == q) break;
        region = 0;
      }
      if (region == q) {
        EXPECT_NEAR(back, s, 1e-6);
      }
    }
}

class MeSimTest : public StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    MEINIT();
    MEDEFF();
    ::me::reset_state();
    RMARIN(2468, 0, 0);
    CRO.I(cro::kExperiment) = 1005, CRO.I(cro::kRun) = 3;
  }
  // The default constants below the calibration header, once.
  static void constants() {
    if (live(RCLINK.I(lk::kDAC)) && live(link(RCLINK.I(lk::kDAC), 13))) {
      MECLNK();
      return;
    }
    if (!live(RCLINK.I(lk::kDAC))) {
      int32_t l = 0;
      if (live(RCLINK.I(lk::kRCO))) MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
      else MZBOOK(ixcons(), l, l, 1, "DAC ", 23, 23, 23, 2, 0);
      RCLINK.I(lk::kDAC) = l;
    }
    MEGINI();
  }
  // One event: the chambers' raw bank and the clustering of it.
  void event(sim::MeChamber& ch, const std::vector<Trajectory>& tr, bool profile) {
    xtavo_test::new_event();
    constants();
    RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 0);
    if (!live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = xtavo_test::book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
    Counters n;
    ch.simulate(tr, n);
    const int lchea = xtavo_test::book(RCLINK.I(lk::kDA), 20, "CHEA", 23, 1);
    ch.book(RCLINK.I(lk::kDA), lchea);
    // The truth: one record per crossing.
    const int lt = link(lchea, sim::kTruthLink);
    ASSERT_TRUE(live(lt));
    ASSERT_EQ(nd(lt), sim::kTruthWords * static_cast<int>(ch.hits().size()));
    if (!ch.hits().empty()) {
      EXPECT_EQ(zebra::bank::iword(lt, 1), ch.hits()[0].plane);
    }
    MEDICX.I(mec::kNewc) = profile ? 1 : 0;
    MEBAT();
  }
  // The distance of the nearest coordinate of the crossing's plane region
  // from the true crossing.
  static double nearest(const sim::Crossing& c) {
    const int lmc = link(link(RCLINK.I(lk::kMU), 2), 2);
    const double truth = mepl::measures_y(c.plane) ? c.y : c.x;
    double best = 1e9;
    for (int w = 33; w + 4 <= nd(lmc); w += 5)
      if (std::lround(rword(lmc, w + 4)) == mepl::qid(c.plane, c.region) && std::fabs(rword(lmc, w + 2) - c.z) <= 0.02)
        best = std::min(best, std::fabs(rword(lmc, w) - truth));
    return best;
  }
};

TEST_F(MeSimTest, EveryCrossingAtItsTruePosition) {
  sim::Config cfg;
  cfg.on = true;
  sim::MeChamber ch(cfg);
  for (bool profile : {false, true}) {
    SCOPED_TRACE(profile ? "profile finder" : "marker finder");
    int crossings = 0, found = 0;
    double worst = 0;
    for (int e = 0; e < 20; ++e) {
      const double phi = 6.2831853 * (e + 0.5) / 20, cth = 0.75 + 0.01 * (e % 10);
      event(ch, {muon_from_origin(phi, cth, 30, 1, 1), muon_from_origin(phi + 1.0, -cth, 30, -1, 2)}, profile);
      ASSERT_TRUE(live(link(link(RCLINK.I(lk::kMU), 2), 2)));
      for (const sim::Crossing& c : ch.hits()) {
        ++crossings;
        const double best = nearest(c);
        if (best < 0.35) ++found;
        worst = std::max(worst, best);
      }
    }
    // Eight planes an end; a few crossings outside the regions.
    EXPECT_GT(crossings, 20 * 2 * 6);
    // Within a third of a strip, but where the centroid straddles a board
    // edge or the 8-strip group shift of a parallel plane.
    EXPECT_GE(found, 0.95 * crossings) << "worst " << worst;
    EXPECT_LT(worst, 1.5);
  }
}

TEST_F(MeSimTest, MuonsGiveOneTrackAtTheirTrueLine) {
  // Noise off: every muon through both chambers of an end gives a track whose
  // position at the reference plane and direction are those of its straight
  // line, and no track belongs to no muon.
  sim::Config cfg;
  cfg.on = true;
  sim::MeChamber ch(cfg);
  for (bool profile : {false, true}) {
    SCOPED_TRACE(profile ? "profile finder" : "marker finder");
    int muons = 0, found = 0, tracks = 0;
    double worst_x = 0, worst_u = 0;
    for (int e = 0; e < 20; ++e) {
      const double phi = 6.2831853 * (e + 0.5) / 20, cth = 0.74 + 0.005 * (e % 10);
      const std::vector<Trajectory> tr = {muon_from_origin(phi, cth, 30, 1, 1),
                                          muon_from_origin(phi + 1.0, -cth, 30, -1, 2)};
      event(ch, tr, profile);
      const int ltr = link(link(RCLINK.I(lk::kMU), 2), 3);
      ASSERT_TRUE(live(ltr));
      const int ntrk = zebra::bank::iword(ltr, 1);
      tracks += ntrk;
      for (const Trajectory& t : tr) {
        int planes = 0;
        for (const sim::Crossing& c : ch.hits()) planes += c.particle == t.particle;
        if (planes < 8) continue;
        ++muons;
        const Vec3 x = t.at(t.length()), d = t.dir(t.length());
        const double z0 = d.z > 0 ? 539.55 : -539.55, lam = (z0 - x.z) / d.z;
        const double dn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        for (int k = 1; k <= ntrk; ++k) {
          const int lp = link(ltr, k);
          if (rword(lp, 16) != static_cast<float>(z0)) continue;
          const double dx = std::hypot(rword(lp, 14) - (x.x + lam * d.x), rword(lp, 15) - (x.y + lam * d.y));
          if (dx > 1) continue;
          ++found;
          worst_x = std::max(worst_x, dx);
          for (int j = 0; j < 3; ++j)
            worst_u = std::max(worst_u, std::fabs(rword(lp, 17 + j) - (j == 0 ? d.x : j == 1 ? d.y : d.z) / dn));
          break;
        }
      }
    }
    EXPECT_GT(muons, 30);
    EXPECT_EQ(found, muons) << "worst " << worst_x;
    EXPECT_EQ(tracks, muons);
    EXPECT_LT(worst_x, 0.5);
    EXPECT_LT(worst_u, 0.01);
  }
}

TEST_F(MeSimTest, DeadStripsFilledFromTheirRecord) {
  // The strip under a crossing dead: with the dead-strip file read, the
  // profile finder fills it in from its neighbours.
  const Trajectory mu = muon_from_origin(0.7, 0.78, 30, 1, 1);
  sim::Config cfg;
  cfg.on = true;
  const std::vector<sim::Crossing> cs = sim::MeChamber(cfg).crossings(mu.at(mu.length()), mu.dir(mu.length()), 1);
  ASSERT_FALSE(cs.empty());
  const sim::Crossing& c = cs[0];
  cfg.dead = {{c.plane, c.region, static_cast<int>(std::lround(c.strip)), 1}};
  sim::MeChamber ch(cfg);
  const std::string path = ::testing::TempDir() + "me_medr_" + std::to_string(::getpid());
  ASSERT_TRUE(ch.write_medr(path));
  event(ch, {mu}, true);
  fortran::OpenSpec spec;
  spec.file = path;
  spec.status = fortran::FileStatus::Old;
  ASSERT_EQ(fortran::uopen(24, spec), 0);
  MECFLI(24);
  std::remove(path.c_str());
  const int ldr = link(link(RCLINK.I(lk::kDAC), 13), 5);
  ASSERT_TRUE(live(ldr));
  EXPECT_EQ(zebra::bank::iword(ldr, 1), 1);
  EXPECT_EQ(zebra::bank::iword(ldr, 2), ch.medr()[1]);
  // The event again, now with the dead strip known.
  ::me::reset_state();
  MEDICX.I(mec::kNewc) = 1;
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 0);
  RCLINK.I(lk::kMU) = xtavo_test::book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  ch.book(RCLINK.I(lk::kDA), 0);
  MEBAT();
  ASSERT_TRUE(live(link(link(RCLINK.I(lk::kMU), 2), 2)));
  // Within half a strip (without the record the hole pulls it to 0.9 cm).
  EXPECT_LT(nearest(c), 0.6);
}

TEST_F(MeSimTest, FrameSurveyFileRestoresAMisalignedChamber) {
  // Chamber 3 moved by 0.8 cm in x and -0.6 cm in y: its coordinates are off
  // by that much until the survey file of what was simulated is read.
  sim::Config cfg;
  cfg.on = true;
  cfg.shift[2] = {0.8, -0.6, 0};
  sim::MeChamber ch(cfg);
  const std::string path = ::testing::TempDir() + "me_mesf_" + std::to_string(::getpid());
  ASSERT_TRUE(ch.write_mesf(path));
  const std::vector<Trajectory> tr = {muon_from_origin(0.4, 0.77, 30, 1, 1), muon_from_origin(2.5, 0.8, 30, -1, 2)};
  auto worst = [&] {
    double w = 0;
    int n = 0;
    for (const sim::Crossing& c : ch.hits())
      if (mepl::chamber(c.plane) == 3) w = std::max(w, nearest(c)), ++n;
    EXPECT_GT(n, 4);
    return w;
  };
  event(ch, tr, false);
  EXPECT_GT(worst(), 0.4);
  fortran::OpenSpec spec;
  spec.file = path;
  spec.status = fortran::FileStatus::Old;
  ASSERT_EQ(fortran::uopen(25, spec), 0);
  MECFLI(25);
  std::remove(path.c_str());
  event(ch, tr, false);
  EXPECT_LT(worst(), 0.35);
  // The nominal survey again for the tests that take the constants after this one.
  MEGINI();
}

TEST_F(MeSimTest, JobWritesTheSurveyOfItsMovedChambers) {
  // The job's misaligned end cap leaves the survey of what it simulated
  // beside the events, the file the test above reads; an aligned job none.
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  RunConfig c;
  c.events = 2;
  c.chambers = {"ME"};
  ASSERT_EQ(write_raw("mealigned.fz", c).ierr, 0);
  EXPECT_FALSE(std::filesystem::exists("mealigned.fz.mesf"));
  c.me.shift[2] = {0.8, -0.6, 0};
  const RunResult w = write_raw("memoved.fz", c);
  ASSERT_EQ(w.ierr, 0) << w.message;
  sim::Config cfg;
  cfg.on = true;
  cfg.shift = c.me.shift;
  ASSERT_TRUE(sim::MeChamber(cfg).write_mesf("memoved.want"));
  const std::string got = slurp("memoved.fz.mesf");
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got, slurp("memoved.want"));
  for (const char* f : {"mealigned.fz", "memoved.fz", "memoved.fz.mesf", "memoved.want"}) std::remove(f);
}

TEST_F(MeSimTest, SlowControlBankGivesTheStatus) {
  // Real data of an early run: the high voltage of the slow-control bank decides.
  struct Case {
    bool bank;
    int hv, status;
  };
  for (const Case& k : {Case{true, 5600, 3}, Case{true, 4000, 0}, Case{false, 0, 2}}) {
    SCOPED_TRACE(k.hv);
    sim::Config cfg;
    cfg.on = true, cfg.slow_control = k.bank, cfg.high_voltage = k.hv;
    sim::MeChamber ch(cfg);
    CRO.I(cro::kExperiment) = 2, CRO.I(cro::kRun) = 1500;
    event(ch, {muon_from_origin(0.3, 0.8, 30, 1, 1)}, false);
    EXPECT_EQ(live(link(RCLINK.I(lk::kDA), 17)), k.bank);
    int32_t istat = -1, itstat = -1;
    MESTAT(istat, itstat);
    EXPECT_EQ(istat, k.status);
  }
  // A later run: the status words of the raw bank, all chambers on.
  sim::Config cfg;
  cfg.on = true;
  sim::MeChamber ch(cfg);
  CRO.I(cro::kRun) = 2500;
  event(ch, {muon_from_origin(0.3, 0.8, 30, 1, 1)}, false);
  int32_t istat = -1, itstat = -1;
  MESTAT(istat, itstat);
  EXPECT_EQ(istat, 3);
  EXPECT_EQ(itstat, 3);
}

TEST_F(MeSimTest, JobModesThroughTheFile) {
  // The job's end-cap modes on the same muon pairs: simulated records;
  // real-data records of experiment 2 with the slow-control bank; the same
  // when the barrel's data card makes the job's records real data (of
  // experiment 2 or 1); an old simulation (MC word 7 = 120), whose strips
  // need the profile finder. Each gives the tracks of the simulated mode, at
  // the same place within a strip.
  struct Mode {
    const char* name;
    bool medata;
    int mbdata, version, experiment;
    const char* message;
    bool real() const { return medata || mbdata != 0; }
  };
  const Mode modes[5] = {{"simulated", false, 0, kSimVersion, 1007, "MECLUS cluster finding option chosen"},
                         {"real data", true, 0, kSimVersion, 2, "MECLUS cluster finding option chosen"},
                         {"barrel data 2", false, 2, kSimVersion, 2, "MECLUS cluster finding option chosen"},
                         {"barrel data 1", false, 1, kSimVersion, 1, "MECLUS cluster finding option chosen"},
                         {"old simulation", false, 0, 120, 1007, "Old Monte Carlo data : MEDICN needed."}};
  std::vector<std::array<float, 3>> first;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    RunConfig c;
    c.events = 20;
    c.seed = 5;
    c.kind = samples::Kind::Muons;
    c.chambers = {"ME"};
    c.me.real_data = m.medata;
    c.mb.data_format = m.mbdata != 0;
    if (m.mbdata != 0) c.mb.experiment = m.mbdata;
    c.sim_version = m.version;
    const RunResult w = write_raw("memodes.fz", c);
    ASSERT_EQ(w.ierr, 0) << w.message;
    ::me::reset_state();
    out.clear();
    // No calibration left from the mode before.
    if (live(RCLINK.I(lk::kDAC)) && live(link(RCLINK.I(lk::kDAC), 13))) {
      int32_t l = link(RCLINK.I(lk::kDAC), 13);
      MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    }
    std::vector<std::array<float, 3>> tracks;
    int scra = 0;
    bool checked = false;
    const int n = read_events("memodes.fz", [&] {
      EXPECT_EQ(CRO.I(cro::kExperiment), m.experiment);
      scra += live(link(RCLINK.I(lk::kDA), 17));
      const int lct = link(RCLINK.I(lk::kDAC), 13);
      if (!checked && !m.real()) { EXPECT_FALSE(live(lct)); }
      if (!checked && m.real()) {
        // Real data carry the nominal calibration in their constants record.
        ASSERT_TRUE(live(lct));
        std::vector<std::vector<float>> stream;
        for (int r = 1; r <= 5; ++r) {
          std::vector<float> v;
          for (int k = 1; k <= nd(link(lct, r)); ++k) v.push_back(rword(link(lct, r), k));
          stream.push_back(v);
        }
        MEGINI();
        for (int r = 1; r <= 5; ++r) {
          SCOPED_TRACE(r);
          const int l = link(link(RCLINK.I(lk::kDAC), 13), r);
          ASSERT_EQ(static_cast<int>(stream[r - 1].size()), nd(l));
          for (int k = 1; k <= nd(l); ++k) EXPECT_NEAR(stream[r - 1][k - 1], rword(l, k), 1e-6) << k;
        }
      }
      checked = true;
      constants();
      if (!live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = xtavo_test::book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
      MEDICX.I(mec::kNewc) = 0;
      MEBAT();
      const int ltr = link(link(RCLINK.I(lk::kMU), 2), 3);
      if (!live(ltr)) return;
      for (int k = 1; k <= zebra::bank::iword(ltr, 1); ++k) {
        const int lp = link(ltr, k);
        tracks.push_back({rword(lp, 14), rword(lp, 15), rword(lp, 16)});
      }
      if (m.real()) {
        int32_t istat = -1, itstat = -1;
        MESTAT(istat, itstat);
        EXPECT_EQ(istat, 3);
      }
    });
    EXPECT_EQ(n, 20);
    EXPECT_EQ(scra, m.real() ? 20 : 0);
    EXPECT_NE(out.find(m.message), std::string::npos);
    EXPECT_EQ(out.find("Invalid value for"), std::string::npos);
    std::remove("memodes.fz");
    if (first.empty()) {
      first = tracks;
      EXPECT_GE(first.size(), 8u);
      continue;
    }
    ASSERT_EQ(tracks.size(), first.size());
    double worst = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
      EXPECT_EQ(tracks[t][2], first[t][2]) << t;
      worst = std::max<double>(worst, std::hypot(tracks[t][0] - first[t][0], tracks[t][1] - first[t][1]));
    }
    EXPECT_LT(worst, 1.0);
    std::printf("ME %s: %zu tracks in %d muon-pair events, at most %.2e cm from the simulated mode's\n", m.name,
                tracks.size(), n, worst);
  }
}

}  // namespace
}  // namespace rawsim_test
