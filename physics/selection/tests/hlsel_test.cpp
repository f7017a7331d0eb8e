// Heavy-lepton and high-multiplicity Higgs selections on hand-made events;
// the heavy-lepton package's track classes and associations set here.
#include <cmath>
#include <string>
#include <vector>

#include "dst/qg.hpp"
#include "framework/framework.hpp"
#include "physics/selection/hlpack.hpp"
#include "physics/selection/tests/selection_fixture.hpp"

namespace {

using seltest::SelTest;

class HeavyLepton : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    // The run constants afresh, where the DST registrations hang.
    xtavo_test::reset_io_job({.event = true, .constants = true});
    RBKRCO();
    event(1005, 1, 1);
    qg::reset_registrations();
    hlsel::reset();
  }
  void TearDown() override {
    qg::reset_registrations();
    hlsel::reset();
    SelTest::TearDown();
  }
  struct Trk {
    double p, phi, q = 1, theta = 1.5707963;
  };
  // Tracks of momentum p at (theta, phi), each with its cluster of energy p
  // associated when assoc; extra clusters (energy, theta, phi).
  void fill(const std::vector<Trk>& tracks, std::vector<int> classes, bool assoc = true,
            const std::vector<std::array<double, 3>>& extra = {}) {
    int nc = 0;
    for (size_t k = 0; k < tracks.size(); ++k) {
      const Trk& t = tracks[k];
      const double pt = t.p * std::sin(t.theta);
      put_words_ok("CTRK", int(k) + 1, {{"NHCJ", 100}},
                   {{"PX", pt * std::cos(t.phi)}, {"PY", pt * std::sin(t.phi)}, {"PZ", t.p * std::cos(t.theta)},
                    {"Q", t.q}, {"PHI0", t.phi}});
      if (assoc) {
        put_words_ok("ECAL", ++nc, {{"SOUR", 0x80}}, {{"E", t.p}, {"THET", t.theta}, {"PHI", t.phi}});
        hlsel::answers().assoc.push_back(nc);
      }
    }
    for (const auto& e : extra) put_words_ok("ECAL", ++nc, {{"SOUR", 0x80}}, {{"E", e[0]}, {"THET", e[1]}, {"PHI", e[2]}});
    put_words_ok("GNRL", 1, {{"NCTR", double(tracks.size())}, {"NECA", nc}}, {{"EBEA", 45.6}});
    hlsel::answers().classes = std::move(classes);
    QGFUNS();
  }
  static std::vector<int> flags() {
    int hlpt = -1, hlis = -1, hlcm = -1;
    RHLSEL(hlpt, hlis, hlcm);
    return {hlpt, hlis, hlcm};
  }
};

constexpr double kPi = 3.14159265;

TEST_F(HeavyLepton, MissingMomentumAndIsolatedTracks) {
  struct Case {
    const char* what;
    std::vector<HeavyLepton::Trk> tracks;
    std::vector<int> classes;
    std::vector<std::array<double, 3>> extra;
    std::vector<int> flags;  // HLPT, HLIS, HLCM
  };
  const Case cases[] = {
      {"one good track", {{20, 0}}, {2}, {}, {0, 0, 0}},
      {"no tight track", {{10, 0}, {3, kPi / 2}}, {1, 1}, {}, {0, 0, 0}},
      {"a balanced pair", {{10, 0}, {3, kPi, -1}}, {2, 1}, {}, {0, 0, 1}},
      {"an acoplanar pair", {{10, 0}, {3, kPi / 2}}, {2, 1}, {}, {1, 1, 0}},
      {"the second track below 2 GeV", {{10, 0}, {1.9, kPi / 2}}, {2, 1}, {}, {1, 0, 0}},
      {"the candidate below 5 GeV", {{4.9, 0}, {3, kPi / 2}}, {2, 1}, {}, {0, 0, 0}},
      {"a track in the cone", {{10, 0}, {3, kPi / 2}, {1.5, 0.2}}, {2, 1, 1}, {}, {1, 0, 0}},
      {"the track in the cone not good", {{10, 0}, {3, kPi / 2}, {1.5, 0.2}}, {2, 1, 0}, {}, {1, 1, 0}},
      {"4.5 GeV more ECAL in the cone", {{10, 0}, {3, kPi / 2}}, {2, 1}, {{4.5, 1.5707963, 0.3}}, {1, 0, 0}},
      {"3.9 GeV more ECAL in the cone", {{10, 0}, {3, kPi / 2}}, {2, 1}, {{3.9, 1.5707963, 0.3}}, {1, 1, 0}},
      {"the candidate forward", {{10, 0, 1, 0.4}, {3, kPi / 2}}, {2, 1}, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    hlsel::answers().assoc.clear();
    fill(c.tracks, c.classes, true, c.extra);
    EXPECT_EQ(flags(), c.flags) << c.what;
  }
  // The package set up and its cut table printed at the first call only.
  EXPECT_EQ(hlsel::answers().ini, 1);
  EXPECT_EQ(hlsel::answers().prt, 1);
  EXPECT_EQ(hlsel::answers().fil, int(std::size(cases)));
}

TEST_F(HeavyLepton, NoAssociationWithoutTwoGoodTracks) {
  fill({{20, 0}, {20, 2}}, {2, 0});
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(hlsel::answers().ass, 0);
  EXPECT_EQ(hlsel::answers().vc, 0);
  EXPECT_EQ(HLODCM.I(hl::kTracks), 2);
  EXPECT_FLOAT_EQ(HLODCM.R(hl::kP + 2), 20.0f);
}

TEST_F(HeavyLepton, HemispheresScaleTracksAbove46GeV) {
  // The candidate along x, a 92 GeV track at 60 degrees in its hemisphere
  // (outside the cone) and a 5 GeV track balancing both: no acolinearity,
  // the transverse mass of the first hemisphere 21.4 GeV with the big track
  // scaled to 46 GeV (30.3 without).
  const double c = std::cos(kPi / 3), s = std::sin(kPi / 3);
  const double bx = 10 + 92 * c, by = 92 * s, phib = std::atan2(-by, -bx);
  fill({{10, 0}, {5, phib}, {92, kPi / 3}}, {2, 1, 1});
  flags();  // the first call sets the cuts up
  for (float tmsmn : {21.0f, 25.0f}) {
    HLCUTS.R(27) = tmsmn;
    EXPECT_EQ(flags()[1], tmsmn < 21.4f) << tmsmn;
  }
}

TEST_F(HeavyLepton, CheckedSquareRootAndArcCosine) {
  out.clear();
  EXPECT_FLOAT_EQ(SQRTCK(4.0f), 2.0f);
  EXPECT_EQ(SQRTCK(-0.005f), 0.0f);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(SQRTCK(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ACOSCK(1.0005f), 0.0f);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_FLOAT_EQ(ACOSCK(-2.0f), float(kPi));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         message("SQRTCK", 1, 'W', "SQRT function called with argument= -0.100000E+01"),
                         message("ACOSCK", 1, 'W', "ACOS function called with argument= -0.200000E+01")}));
}

class Higgs : public SelTest {};

TEST_F(Higgs, ManyWellMeasuredTracks) {
  struct Case {
    const char* what;
    double cth, d0;
    int nhcj, ntracks, higs;
  };
  const Case cases[] = {
      {"central tracks with 79 hits", 0.5, 0, 79, 5, 1},
      {"central tracks with 78 hits", 0.5, 0, 78, 5, 0},
      {"four tracks", 0.5, 0, 79, 4, 0},
      {"|cos| 0.96 with 20 hits", 0.96, 0, 20, 5, 1},
      {"|cos| 0.96 with 19 hits", 0.96, 0, 19, 5, 0},
      {"|cos| 0.8 with 56 hits", 0.8, 0, 56, 5, 1},
      {"|cos| 0.8 with 55 hits", 0.8, 0, 55, 5, 0},
      {"near 45 degrees 79 are needed", 0.7072, 0, 78, 5, 0},
      {"|cos| 0.967", 0.967, 0, 100, 5, 0},
      {"outside the impact cut", 0.5, 2.6, 100, 5, 0},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    const double sth = std::sqrt(1 - c.cth * c.cth);
    for (int k = 1; k <= c.ntracks; ++k)
      put_words_ok("CTRK", k, {{"NHCJ", c.nhcj}}, {{"PX", 2 * sth}, {"PZ", -2 * c.cth}, {"D0", c.d0}});
    QGFUNS();
    int higs = -1;
    RHSEL(higs);
    EXPECT_EQ(higs, c.higs) << c.what;
  }
}

}  // namespace
