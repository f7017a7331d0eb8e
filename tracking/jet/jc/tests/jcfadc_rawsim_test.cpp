// The FADC analysis against the raw-level simulation: simulated crossings
// written as FADC records with their calibration, turned into digits by the
// preprocessing, and each digit compared with the crossing it came from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mathlib/mathlib.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

using jct::JcTest;

struct Stats {
  std::vector<double> dt, dz, q;  // ns, mm, charge ratio
  // z of the digit less the true z over the chamber's resolution at the
  // digit's charge; the widening by the records over the resolution's
  // noise term 1100/q cm.
  std::vector<double> zpull, znoise;
  int crossings = 0, found = 0;
  static double mean(const std::vector<double> &v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  }
  static double rms(const std::vector<double> &v) {
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return v.empty() ? 0 : std::sqrt(s / static_cast<double>(v.size()));
  }
};

class JcFadcRawsim : public JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_pre();
    jc::reset_fadc();
    JCRDRC();
    set_event(samples::kExperiment);
    CRO.I(cro::kExperiment) = samples::kExperiment;
    const int ex = book_words("EX  ", rev(), 1, {0}, 2);
    book_words("MC  ", ex, 2, {0, 0, 0, 0, 0, 0, rawsim::kSimVersion}, 4);
    for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
    // The card defaults of the pulse analysis and the double-hit classes.
    const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
    for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
    const int limits[5] = {120, 800, 150, 3000, 400};
    for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
    JCDSTR.I(jcdstr::kDoubleT1) = 20000, JCDSTR.I(jcdstr::kDoubleT2) = 13332, JCDSTR.I(jcdstr::kDoubleT3) = 6666;
    JCDSTR.I(jcdstr::kNonLin) = 0;
    JCLINT.clear();  // built again from that card at the first records
    JCSTR.I(jcstr::kDigiMode) = 2, JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kDecalTdif) = 0,
    JCSTR.I(jcstr::kPedMode) = 0, JCSTR.I(jcstr::kZMode) = 0;
  }

  // Straight tracks from the origin: azimuth, cos(theta); charge q.
  static std::vector<rawsim::Trajectory> tracks(const std::vector<std::array<double, 2>> &dirs) {
    rawsim::SwimConfig c;
    c.scatter = false;
    c.zmax = 210;
    std::vector<rawsim::Trajectory> out;
    int k = 0;
    for (const auto &d : dirs) {
      const double s = std::sqrt(1 - d[1] * d[1]), p = 20;
      rawsim::Vec3 mom{p * s * std::cos(d[0]), p * s * std::sin(d[0]), p * d[1]};
      rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, mom, 1, 1e30, c);
      t.particle = ++k;
      out.push_back(t);
    }
    return out;
  }

  // Simulates the tracks as FADC records, makes the digits from them and
  // matches every crossing with the nearest digit of its wire.
  Stats round_trip(const rawsim::JcConfig &cfg, const std::vector<rawsim::Trajectory> &trk, int seed,
                   std::vector<rawsim::JcHit> *hits = nullptr, std::vector<double> *dtfound = nullptr) {
    rawsim::JcChamber jc(cfg);
    rawsim::Counters n;
    RMARIN(seed, 0, 0);
    jc.simulate(trk, n);
    jc.book(book_da(), 0);
    jc.book_constants();
    JCCSLM();
    EXPECT_GT(CALKCJ.I(369), 0);
    JCBBAT();
    EXPECT_EQ(JCUFLA.I(1), 1);
    Stats st;
    // Each digit answers for one crossing only.
    std::vector<std::vector<char>> taken(25);
    for (int s = 1; s <= 24; ++s) taken[static_cast<size_t>(s)].assign(static_cast<size_t>(jc::digits(s)) + 1, 0);
    for (const rawsim::JcHit &h : jc.hits()) {
      ++st.crossings;
      const int ds = jc::sector_bank(h.sector);
      const int lw = jc::item(h.sector, 1), lc = jc::item(h.sector, 2), lt = jc::item(h.sector, 4),
                lz = jc::item(h.sector, 5), lq = jc::item(h.sector, 6);
      double best = 1e30;
      int bi = 0;
      if (ds > 0 && lw > 0) {
        const int o = jc::word(lw, h.wire), c = jc::word(lc, h.wire);
        for (int i = o + 1; i <= o + c && i <= jc::digits(h.sector); ++i) {
          if (taken[static_cast<size_t>(h.sector)][static_cast<size_t>(i)]) continue;
          const double d = 0.01 * (jc::word(lt, i) - h.time);
          if (std::fabs(d) < std::fabs(best)) best = d, bi = i;
        }
      }
      if (dtfound) dtfound->push_back(best);
      if (bi == 0 || std::fabs(best) > 20) continue;
      taken[static_cast<size_t>(h.sector)][static_cast<size_t>(bi)] = 1;
      ++st.found;
      st.dt.push_back(best);
      st.dz.push_back(jc::word(lz, bi) - h.zmm);
      st.q.push_back(static_cast<double>(jc::word(lq, bi)) / h.q);
      const double qd = jc::word(lq, bi), zd = 0.1 * jc::word(lz, bi);
      st.zpull.push_back((zd - h.z) / rawsim::JcGeometry::resolution_z(qd, zd));
      st.znoise.push_back(0.1 * (jc::word(lz, bi) - h.zmm) * qd / 1100);
    }
    if (hits) *hits = jc.hits();
    return st;
  }
};

// Both pulse finders, each with the time offsets calibrated for it.
class JcFadcFinder : public JcFadcRawsim, public ::testing::WithParamInterface<int> {};

TEST_P(JcFadcFinder, DigitsFromRecordsGiveBackTheCrossings) {
  const int finder = GetParam();
  rawsim::JcConfig cfg;
  cfg.fadc.on = true;
  cfg.fadc.finder = finder;
  JCDSTR.I(jcdstr::kIdstr) = finder;
  const auto trk = tracks({{0.13, 0.0}, {1.0, 0.3}, {2.2, -0.5}, {3.5, 0.6}, {4.4, -0.1}, {5.9, 0.2}});
  const Stats st = round_trip(cfg, trk, 21 + finder);
  std::printf("finder %d: %d/%d found, dt %.3f +- %.3f ns, dz %.2f +- %.2f mm, q %.3f +- %.3f, z pull %.3f\n", finder,
              st.found, st.crossings, Stats::mean(st.dt), Stats::rms(st.dt), Stats::mean(st.dz), Stats::rms(st.dz),
              Stats::mean(st.q), Stats::rms(st.q), Stats::rms(st.zpull));
  ASSERT_GT(st.crossings, 600);
  EXPECT_GT(st.found, 0.99 * st.crossings);
  // Times within a fraction of a bin, charges to a per cent, z from the
  // charge division widened by the sample noise only: less than the noise
  // term of the chamber's resolution, so that the digits' z scatters about
  // the truth as the resolution the hit errors take from their charges.
  EXPECT_NEAR(Stats::mean(st.dt), 0, 0.5);
  EXPECT_LT(Stats::rms(st.dt), 1.0);
  EXPECT_NEAR(Stats::mean(st.q), 1, 0.02);
  EXPECT_LT(Stats::rms(st.q), 0.03);
  EXPECT_NEAR(Stats::mean(st.dz), 0, 3.0);
  EXPECT_LT(Stats::rms(st.znoise), 0.8);
  EXPECT_NEAR(Stats::rms(st.zpull), 1.0, 0.12);
}
INSTANTIATE_TEST_SUITE_P(Finders, JcFadcFinder, ::testing::Values(0, 1));

// Two tracks 0.01 rad apart in azimuth cross the same wires with drift
// times that draw apart with the radius: the second pulse of a wire is found
// once the pair is far enough apart in time.
TEST_F(JcFadcRawsim, CloseDoublePulsesAreSeparated) {
  rawsim::JcConfig cfg;
  cfg.fadc.on = true;
  cfg.smear = false;
  JCDSTR.I(jcdstr::kIdstr) = 0;
  std::vector<rawsim::JcHit> hits;
  std::vector<double> dt;
  round_trip(cfg, tracks({{0.30, 0.1}, {0.304, 0.1}}), 31, &hits, &dt);
  // Per band of separation (ns): pulses, and pulses found within 20 ns.
  const double bands[][2] = {{0, 30}, {30, 60}, {60, 100}, {100, 1e9}};
  int n[4] = {}, f[4] = {};
  for (size_t i = 0; i < hits.size(); ++i) {
    double sep = 1e9;
    for (size_t j = 0; j < hits.size(); ++j)
      if (j != i && hits[j].sector == hits[i].sector && hits[j].wire == hits[i].wire)
        sep = std::min(sep, 0.01 * std::abs(hits[j].time - hits[i].time));
    for (int b = 0; b < 4; ++b)
      if (sep >= bands[b][0] && sep < bands[b][1]) ++n[b], f[b] += std::fabs(dt[i]) < 20;
  }
  for (int b = 0; b < 4; ++b) std::printf("separation %g-%g ns: %d/%d\n", bands[b][0], bands[b][1], f[b], n[b]);
  ASSERT_GT(n[3], 50);
  ASSERT_GE(n[0], 10);
  EXPECT_GT(f[3], 0.99 * n[3]);
  EXPECT_GT(f[2], 0.95 * n[2]);
  EXPECT_GT(f[1], 0.7 * n[1]);
  // Pulses closer than their rise and fall make one digit.
  EXPECT_LT(f[0], 0.75 * n[0]);
}

// Channel 160 of sector 1: seven clock crossings from end 1 and the
// bunch-crossing reference pulse from end 2.
TEST_F(JcFadcRawsim, ClockChannelGivesClockAndCrossingDigits) {
  rawsim::JcConfig cfg;
  cfg.fadc.on = true;
  round_trip(cfg, tracks({{2.0, 0.0}}), 41);
  const int lw = jc::item(1, 1), lc = jc::item(1, 2), lt = jc::item(1, 4), lf = jc::item(1, 7);
  ASSERT_GT(lc, 0);
  const int o = jc::word(lw, 160), c = jc::word(lc, 160);
  int clock = 0, slow = 0;
  double t_slow = 0;
  for (int i = o + 1; i <= o + c; ++i) {
    const int fl = jc::word(lf, i);
    clock += jc::bit(fl, 16);
    if (jc::bit(fl, 17)) ++slow, t_slow = 0.01 * jc::word(lt, i);
  }
  EXPECT_EQ(clock, 7);
  EXPECT_EQ(slow, 1);
  // The sample index scale starts one bin late.
  EXPECT_NEAR(t_slow, cfg.fadc.crossing + 10, 10.0);
}

}  // namespace
