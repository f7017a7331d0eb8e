// Barrel-muon events of the raw simulation through the dense data: the
// simulated local coordinates come back in the block's steps (wire and
// origin exact, coordinates within half of 128 units), and what came back
// travels again unchanged. The barrel-muon processor finds the same tracks
// in what came back.
#include <cmath>

#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/mb.hpp"

using ddt::DdTest;

namespace {

using Words = std::vector<int32_t>;

// A muon from the origin through the inner material of the experiment.
rawsim::Trajectory muon(double phi, double cth, double p, double q, int particle, int experiment = samples::kExperiment) {
  const double sth = std::sqrt(1 - cth * cth);
  rawsim::SwimConfig sc;
  sc.experiment = experiment;
  rawsim::Trajectory t = rawsim::swim_one_mass({0, 0, 0}, {p * sth * std::cos(phi), p * sth * std::sin(phi), p * cth},
                                               q, 0.10565839, 1e30, sc);
  t.particle = particle;
  return t;
}

class MbRawSim : public DdTest {
 protected:
  static int mbra() { return da_link(12); }
  // MB's cards as MBINIT sets them, and MB's first-call state forgotten
  // with them: MBTR squares the resolutions of the cards on its first call.
  static void init_mb() {
    MBINIT();
    ::mb::reset_state();
  }
  static Words mblc() { return words(LQ(mbra() - 3)); }
  // In a fresh job (SetUp): MB initialised and the chamber's constants booked.
  static void job_of(rawsim::mb::MbChamber& ch) {
    init_mb();
    if (RCLINK.I(lk::kDAC) <= 0) MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kDAC), 1, "DAC ", 23, 23, 23, 2, 0);
    ch.book_constants();
    MBCFIL();
  }
  // A fresh simulated event holding the raw bank ra and local coordinates lc.
  void fresh_event(const Words& ra, const Words& lc) {
    SetUp();
    set_experiment(samples::kExperiment, 5000);
    int32_t l = 0, llc = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -12, "MBRA", 6, 6, static_cast<int>(ra.size()), 2, 0);
    for (size_t k = 0; k < ra.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = ra[k];
    MZBOOK(ixevent(), llc, l, -3, "MBLC", 0, 0, static_cast<int>(lc.size()), 2, 0);
    for (size_t k = 0; k < lc.size(); ++k) IQ(llc + 1 + static_cast<int>(k)) = lc[k];
  }
};

}  // namespace

TEST_F(MbRawSim, SimulatedCoordinatesComeBack) {
  rawsim::MbSimConfig cfg;
  cfg.on = true, cfg.noise = 0.02;
  rawsim::mb::MbChamber ch(cfg);
  RMARIN(53, 0, 0);
  for (int event = 1; event <= 4; ++event) {
    SCOPED_TRACE(event);
    SetUp();
    set_experiment(samples::kExperiment, 5000);
    const double phi = 1.3 * event, cth = 0.15 * event - 0.4;
    rawsim::Counters n;
    ch.simulate({muon(phi, cth, 30, 1, 1), muon(phi + 3.1, -cth, 30, -1, 2)}, n);
    ch.book(da(), 0);
    const Words before = mblc();
    ASSERT_GT(before[0], 5);
    out.clear();
    round_trip(12, 12);
    EXPECT_TRUE(grep("DDMB").empty()) << out;
    ASSERT_GT(mbra(), 0);
    // The raw bank's stage words as the unpacker presets them: stage 3
    // done with the first bank's hits, the others to be made.
    const Words ra = words(mbra());
    EXPECT_EQ(Words(ra.begin(), ra.begin() + 6), (Words{-1, before[0], -1, -1, -1, -1}));
    const Words back = mblc();
    ASSERT_EQ(back.size(), before.size());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(back[k], before[k]) << k;
    for (size_t k = 4; k < back.size(); ++k) {
      const int word = static_cast<int>((k - 4) % rawsim::mb::kLocalWords) + 1;
      if (word == 1 || word == 4) EXPECT_EQ(back[k], before[k]) << k;
      else EXPECT_LE(std::abs(back[k] - before[k]), 64) << k;
    }
    // In a fresh event, what came back travels unchanged.
    fresh_event(words(mbra()), back);
    round_trip(12, 12);
    ASSERT_GT(mbra(), 0);
    EXPECT_EQ(mblc(), back);
  }
}

TEST_F(MbRawSim, TracksOfWhatCameBack) {
  init_mb();
  rawsim::MbSimConfig cfg;
  cfg.on = true, cfg.noise = 0.01, cfg.efficiency = 0.95;
  rawsim::mb::MbChamber ch(cfg);
  RMARIN(71, 0, 0);
  // Reference points and directions of the tracks MBBAT makes.
  auto tracks = [] {
    std::vector<std::vector<float>> t;
    MBBAT();
    for (int l = LQ(RCLINK.I(lk::kMB) - 3); l > 0; l = LQ(l)) {
      std::vector<float> w;
      for (int k = 14; k <= 19; ++k) w.push_back(Q(l + k));
      w.push_back(static_cast<float>(IQ(l + 2)));
      t.push_back(w);
    }
    return t;
  };
  int found = 0;
  for (int event = 1; event <= 6; ++event) {
    SCOPED_TRACE(event);
    SetUp();
    job_of(ch);
    set_experiment(samples::kExperiment, 5000);
    CRO.I(cro::kExperiment) = samples::kExperiment;
    const double phi = 0.9 * event + 0.3, cth = 0.1 * event - 0.35;
    rawsim::Counters n;
    ch.simulate({muon(phi, cth, 25, 1, 1), muon(phi + 3.14, -cth, 25, -1, 2)}, n);
    ch.book(da(), 0);
    const Words ra = words(mbra()), lc = mblc();
    const auto direct = tracks();
    found += static_cast<int>(direct.size());
    // The same raw banks in a fresh event, through the dense data.
    fresh_event(ra, lc);
    job_of(ch);
    round_trip(12, 12);
    const auto back = tracks();
    ASSERT_EQ(back.size(), direct.size());
    for (size_t t = 0; t < back.size(); ++t)
      for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(back[t][k], direct[t][k], k < 3 ? 0.01 : k < 6 ? 1e-4 : 0) << t << " " << k;
  }
  EXPECT_GE(found, 8);
}

TEST_F(MbRawSim, TpdPulsesThroughTheDenseData) {
  // Real-data blocks carry the pulses of stage 2, not the samples: the
  // pulses the reconstruction found in the simulation's TPD samples come
  // back in the block's steps (time 0.1 CP, charges 1, time difference
  // 0.01 CP; the date of the algorithm exact), and stage 3 on what came
  // back gives the drift distances and z of the samples' own pulses.
  init_mb();
  rawsim::MbSimConfig cfg;
  cfg.on = true, cfg.data_format = true, cfg.experiment = 2;
  cfg.sample_noise = 0.4, cfg.pedestal_spread = 2, cfg.charge_spread = 0.2;
  rawsim::mb::MbChamber ch(cfg);
  RMARIN(29, 0, 0);
  auto local = [] { return words(LQ(RCLINK.I(lk::kMB) - 1)); };
  int pulses = 0;
  for (int event = 1; event <= 4; ++event) {
    SCOPED_TRACE(event);
    SetUp();
    job_of(ch);
    set_experiment(2, 2000);
    CRO.I(cro::kExperiment) = 2, CRO.I(cro::kRun) = 2000;
    const double phi = 1.1 * event, cth = 0.15 * event - 0.4;
    rawsim::Counters n;
    ch.simulate({muon(phi, cth, 30, 1, 1, 2), muon(phi + 3.1, -cth, 30, -1, 2, 2)}, n);
    ch.book(da(), 0);
    MBBAT();
    const Words ra = words(mbra()), pl = words(LQ(mbra() - 2)), lc = local();
    ASSERT_EQ(ra.size(), 15u);
    ASSERT_GT(pl[0], 3);
    pulses += pl[0];
    out.clear();
    round_trip(12, 12);
    EXPECT_TRUE(grep("DDMB").empty()) << out;
    ASSERT_GT(mbra(), 0);
    ASSERT_GT(LQ(mbra() - 2), 0);
    const Words back = words(LQ(mbra() - 2));
    ASSERT_EQ(back.size(), pl.size());
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(back[k], pl[k]) << k;
    // Words 9 and 10 (length, fit flag) do not travel.
    const int step[12] = {0, 0, 500, 5000, 5000, 5000, 5000, 5000, 5000, -1, -1, 50};
    for (size_t k = 4; k < back.size(); ++k) {
      const int word = static_cast<int>((k - 4) % 11) + 1;
      if (step[word] < 0) EXPECT_EQ(back[k], 0) << k;
      else EXPECT_LE(std::abs(back[k] - pl[k]), step[word]) << k;
    }
    // The status words travel.
    const Words ra2 = words(mbra());
    EXPECT_EQ(Words(ra2.begin() + 6, ra2.begin() + 11), Words(ra.begin() + 6, ra.begin() + 11));
    MBBAT();
    const Words lc2 = local();
    ASSERT_EQ(lc2.size(), lc.size());
    for (size_t k = 4; k < lc.size(); ++k) {
      const int word = static_cast<int>((k - 4) % lc[1]) + 1;
      // Drift 0.02 cm, combined and fine z 0.3 cm, coarse z and the one-pad
      // medium z (from a small long-pad charge) with their errors 5 cm, the
      // rest 2 cm.
      const int tol = word == 1 || word == 4 ? 0
                      : word == 2              ? 200
                      : word == 3 || word == 7 ? 3000
                      : word == 5 || word >= 13 ? 50000
                                                : 20000;
      EXPECT_LE(std::abs(lc2[k] - lc[k]), tol) << "word " << word;
    }
  }
  EXPECT_GE(pulses, 16);
}
