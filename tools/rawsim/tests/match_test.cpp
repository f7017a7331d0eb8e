// Truth matching on hand-made events.
#include "fortran/intrinsics.hpp"
#include "tools/rawsim/match.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace rawsim;
using namespace rawsim::truth;

namespace {

// Particle p leaves hits 1..n on wires of sector p.
std::vector<TruthHit> event(const std::vector<std::pair<int, int>> &particles, int noise) {
  std::vector<TruthHit> t;
  for (auto [p, n] : particles)
    for (int k = 1; k <= n; ++k) t.push_back({p * 10000 + k * 100 + 1, p, 0});
  for (int k = 1; k <= noise; ++k) t.push_back({70 * 10000 + k * 100 + 1, 0, kFlagNoise});
  return t;
}

Track track_of(int p, int n, int foreign_p = 0, int nforeign = 0, int first = 1) {
  Track t;
  for (int k = first; k < first + n; ++k) t.hits.push_back(p * 10000 + k * 100 + 1);
  for (int k = 1; k <= nforeign; ++k) t.hits.push_back(foreign_p * 10000 + k * 100 + 1);
  return t;
}

}  // namespace

TEST(SimTruthMatch, HandMadeEvents) {
  auto ev = event({{1, 12}, {2, 12}, {3, 5}}, 10);
  struct Case {
    const char *what;
    std::vector<Track> tracks;
    int counted, found, fakes, clones;
  };
  Track mirror = track_of(1, 12);
  mirror.alternative = true;
  Track noise_only = track_of(70, 9);
  // Particle 1's track through 5 digits of particle 2 that hold particle
  // 1's crossings too (merged): 5 of its 12 hits are its own either way.
  auto merged = ev;
  for (TruthHit &h : merged)
    if (h.particle == 2 && (h.code / 100) % 100 <= 5) h.also = 1;
  const Case cases[] = {
      {"perfect", {track_of(1, 12), track_of(2, 12)}, 2, 2, 0, 0},
      {"30 % foreign", {track_of(1, 7, 2, 3)}, 1, 1, 0, 0},
      {"40 % foreign", {track_of(1, 6, 2, 4)}, 1, 0, 1, 0},
      {"clone", {track_of(1, 8), track_of(1, 4, 0, 0, 9)}, 2, 1, 0, 1},
      {"mirror alternative", {track_of(1, 12), mirror}, 1, 1, 0, 0},
      {"noise only", {noise_only}, 1, 0, 1, 0},
  };
  const Case merged_cases[] = {
      {"42 % from merged digits", {track_of(1, 7, 2, 5)}, 1, 1, 0, 0},
      {"and the merged digits' own track", {track_of(1, 7, 2, 5), track_of(2, 12)}, 2, 2, 0, 0},
  };
  for (const auto &[event_hits, table] : {std::pair{&ev, std::vector<Case>(std::begin(cases), std::end(cases))},
                                          std::pair{&merged, std::vector<Case>(std::begin(merged_cases), std::end(merged_cases))}})
  for (const Case &c : table) {
    Summary s = match(*event_hits, c.tracks, {});
    EXPECT_EQ(s.findable, 2) << c.what;  // particle 3 has too few hits
    EXPECT_EQ(s.tracks, c.counted) << c.what;
    EXPECT_EQ(s.found, c.found) << c.what;
    EXPECT_EQ(s.fakes, c.fakes) << c.what;
    EXPECT_EQ(s.clones, c.clones) << c.what;
    EXPECT_DOUBLE_EQ(s.efficiency, c.found / 2.0) << c.what;
  }
}

TEST(SimTruthMatch, ResidualsAndPullsAgainstTheTrueHelix) {
  Helix truth = helix_of({0, 0, 0}, {1, 0, 0.5}, 1, 4.35);
  // A positive track along +x from the origin: D0 and Z0 vanish, TANL = pz/pt.
  EXPECT_NEAR(truth.d0, 0, 1e-12);
  EXPECT_NEAR(truth.z0, 0, 1e-9);
  EXPECT_NEAR(truth.tanl, 0.5, 1e-12);
  EXPECT_NEAR(std::fabs(truth.kappa), 0.001305 / 2, 1e-9);
  Helix neg = helix_of({0, 0, 0}, {1, 0, 0.5}, -1, 4.35);
  EXPECT_NEAR(neg.kappa, -truth.kappa, 1e-12);
  EXPECT_LT(truth.kappa, 0);  // positive particle
  // The direction at the point of closest approach, in [0, 2 pi); D0 > 0
  // with the origin to the right of the motion.
  struct Dir {
    Vec3 x0, p;
    double q, phi0, d0;
  };
  for (Dir d : {Dir{{0, 0, 0}, {0.866, 0.5, 0}, 1, 0.5236, 0}, Dir{{0, 0, 0}, {0.866, 0.5, 0}, -1, 0.5236, 0},
                Dir{{0, 0, 0}, {-0.5, -0.866, 0}, 1, 4.1888, 0}, Dir{{0, 1, 0}, {100, 0, 0}, 1, 0, 1},
                Dir{{0, -1, 0}, {100, 0, 0}, -1, 0, -1}}) {
    Helix x = helix_of(d.x0, d.p, d.q, 4.35);
    EXPECT_NEAR(x.phi0, d.phi0, 1e-3) << d.p.x << " " << d.q;
    EXPECT_NEAR(x.d0, d.d0, 1e-3) << d.p.x << " " << d.q;
  }
  Track t = track_of(1, 10);
  t.has_helix = true;
  t.h = truth;
  t.h.d0 += 0.01;
  t.h.z0 -= 0.2;
  t.cov[5] = 0.005 * 0.005;
  t.cov[14] = 0.1 * 0.1;
  Summary s = match(event({{1, 10}}, 0), {t}, {{1, truth}});
  ASSERT_EQ(s.residuals.size(), 1u);
  EXPECT_NEAR(s.residuals[0][2], 0.01, 1e-12);
  EXPECT_NEAR(s.pulls[0][2], 2.0, 1e-9);
  EXPECT_NEAR(s.pulls[0][4], -2.0, 1e-9);
  EXPECT_EQ(s.pulls[0][0], 0.0);  // no error given
}

TEST(SimTruthMatch, TheTrueHelixIsTheSameFromAnyPointOfTheSwumTrack) {
  SwimConfig c;
  c.scatter = false;
  c.rmax = 30;
  struct Case {
    Vec3 x0, p;
    double q;
  };
  for (Case k : {Case{{0.1, -0.05, 1}, {0.4, 0.3, 0.2}, 1}, Case{{-0.2, 0.3, -2}, {-0.3, -0.5, 0.1}, -1},
                 Case{{0.05, 0.0, 0}, {-2, 1, -1}, 1}, Case{{3, 4, 0}, {0.1, -0.6, 0.3}, -1}}) {
    Trajectory t = swim_one(k.x0, k.p, k.q, 1e30, c);
    Helix a = helix_of(k.x0, k.p, k.q, 4.35);
    for (double s : {5.0, 12.0, 20.0}) {
      Vec3 x = t.at(s), d = t.dir(s);
      double p = std::sqrt(k.p.x * k.p.x + k.p.y * k.p.y + k.p.z * k.p.z);
      Helix b = helix_of(x, {d.x * p, d.y * p, d.z * p}, k.q, 4.35);
      EXPECT_NEAR(b.kappa, a.kappa, 1e-9);
      EXPECT_NEAR(std::remainder(b.phi0 - a.phi0, 2 * fortran::pi<double>), 0, 1e-7);
      EXPECT_NEAR(b.d0, a.d0, 1e-5);
      EXPECT_NEAR(b.tanl, a.tanl, 1e-9);
      EXPECT_NEAR(b.z0, a.z0, 1e-4);
    }
  }
}
