// The barrel time-of-flight hits and the small-angle calorimeters of the
// sample events: bars from the azimuth, collision times that the flight at
// the speed of light brings to zero, a cosmic's lower hit late by its path,
// the tracks' ITOF, the SW and FD clusters of the photons and electrons near
// the beams, their DST blocks, and the rest of the event unchanged by them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/samples/samples.hpp"

using namespace samples;

namespace {

std::vector<Event> generate(Kind k, double ecm, bool on, int n) {
  Config c;
  c.ecm = ecm;
  c.tof = c.small_angle = on;
  Generator g(c);
  std::vector<Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

double word(const Block& b, const char* w) { return b.rw[size_t(real_pos(b.name, w) - 1)]; }
int iword(const Block& b, const char* w) { return b.iw[size_t(int_pos(b.name, w) - 1)]; }

// The flight-corrected time of a TOF block, as its readers form it.
double corrected(const Block& b) {
  const double z = 236.2 / std::tan(word(b, "THET"));
  return word(b, "TOF") - std::sqrt(z * z + 55790) / 30;
}

TEST(TofAndSmallAngle, CollisionHitsOnTheCylinder) {
  // The least fractions of hits of fast particles alone in their bar and of
  // tracks with a hit (the rest beyond |cos theta| 0.82 or curling up).
  struct Case {
    Kind kind;
    double ecm, fast, linked;
  } cases[] = {{Kind::Muons, 91.2, 0.9, 0.7}, {Kind::Hadrons, 91.2, 0.1, 0.4}, {Kind::Taus, 189.0, 0.3, 0.6}};
  for (const Case& c : cases) {
    const auto on = generate(c.kind, c.ecm, true, 60), off = generate(c.kind, c.ecm, false, 60);
    int hits = 0, fast = 0, linked = 0, tracks = 0;
    for (size_t i = 0; i < on.size(); ++i) {
      const Event& ev = on[i];
      EXPECT_TRUE(off[i].tof.empty() && off[i].luminometer.empty() && off[i].fd_calorimeter.empty());
      ASSERT_EQ(ev.tracks.size(), off[i].tracks.size());
      for (size_t t = 0; t < ev.tracks.size(); ++t) EXPECT_EQ(ev.tracks[t].px, off[i].tracks[t].px);
      int nblocks = 0;
      for (const Block& b : blocks_of(ev)) {
        if (b.name == "CTRK") {
          const int itof = iword(b, "ITOF");
          const Track& t = ev.tracks[size_t(b.n - 1)];
          ++tracks;
          EXPECT_EQ(itof, t.itof);
          if (itof > 0) {
            // The bar on the track's side, a quarter turn at most for the bending.
            ++linked;
            EXPECT_LT(std::fabs(std::remainder(ev.tof[size_t(itof - 1)].phi - std::atan2(t.py, t.px), 2 * M_PI)), 0.3);
          }
        }
        if (b.name != "TOF") continue;
        ++nblocks, ++hits;
        const TofHit& h = ev.tof[size_t(b.n - 1)];
        // The bar of the block's azimuth, the azimuth its centre.
        EXPECT_EQ(int(word(b, "PHI") * 160 / (2 * M_PI)) + 1, h.bar);
        EXPECT_NEAR(std::fabs(std::cos(word(b, "THET"))), 0.0, 0.83);
        EXPECT_TRUE(h.flag == 0 || h.flag == 4 || h.flag == 8 || h.flag == 260 || h.flag == 264 || h.flag == 12);
        const Particle& x = ev.tree[size_t(h.itree - 1)];
        if (x.p.p() / x.p.e > 0.999 && h.mult == 1) {
          ++fast;
          EXPECT_NEAR(corrected(b), 0.0, 1.5) << kind_name(c.kind);
        }
      }
      EXPECT_EQ(nblocks, int(ev.tof.size()));
    }
    std::printf("%s: %d TOF hits, %d of fast particles alone; %d of %d tracks with a hit\n", kind_name(c.kind), hits,
                fast, linked, tracks);
    EXPECT_GT(fast, c.fast * hits) << kind_name(c.kind);
    EXPECT_GT(linked, c.linked * tracks) << kind_name(c.kind);
  }
}

// A cosmic muon crosses the cylinder twice: the lower hit later than the
// upper by the path between them at the speed of light.
TEST(TofAndSmallAngle, CosmicLowerHitLateByItsPath) {
  int pairs = 0;
  for (const Event& ev : generate(Kind::Cosmics, 91.2, true, 80)) {
    if (ev.tof.size() != 2) continue;
    ++pairs;
    const TofHit& a = ev.tof[0].phi < M_PI ? ev.tof[0] : ev.tof[1];  // the upper, sin phi > 0
    const TofHit& b = &a == &ev.tof[0] ? ev.tof[1] : ev.tof[0];
    if (std::sin(a.phi) * std::sin(b.phi) > 0) continue;
    auto point = [](const TofHit& h, double* p) {
      p[0] = 236.2 * std::cos(h.phi), p[1] = 236.2 * std::sin(h.phi), p[2] = 236.2 / std::tan(h.theta);
    };
    double p[3], q[3];
    point(a, p), point(b, q);
    const double path =
        std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    EXPECT_NEAR(b.time - a.time, path / 29.979246, 1.5);
    EXPECT_GT(b.time - a.time, 10.0);
  }
  EXPECT_GT(pairs, 20);
}

// Photons and electrons near the beams: the SW clusters of 6.2-14.2 cm at the
// face, the FD calorimeter's of 60-100 mrad, each a block with the end in
// its polar angle.
TEST(TofAndSmallAngle, LuminometerAndFdClustersOfParticlesNearTheBeams) {
  int sw = 0, fd = 0;
  for (double ecm : {189.0, 207.0})
    for (const Event& ev : generate(Kind::ZGamma, ecm, true, 150)) {
      int want_sw = 0, want_fd = 0;
      for (const Particle& x : ev.tree) {
        if (!x.stable || !(std::abs(x.pid) == 11 || x.pid == 22) || !(x.p.e >= 1.0)) continue;
        const double th = std::acos(std::fabs(x.p.costh())), r = 246.0 * std::tan(th);
        want_sw += r >= 6.25 && r <= 14.15;
        want_fd += th >= 0.0605 && th <= 0.0995;
      }
      EXPECT_GE(int(ev.luminometer.size()), want_sw);
      EXPECT_GE(int(ev.fd_calorimeter.size()), want_fd);
      for (const Block& b : blocks_of(ev)) {
        if (b.name == "SIW") {
          const LumiCluster& s = ev.luminometer[size_t(b.n - 1)];
          const Particle& x = ev.tree[size_t(s.itree - 1)];
          EXPECT_EQ(iword(b, "SOUR") & ~0x7f0, (1 << 19) | (s.end - 1) | 2);
          EXPECT_EQ(word(b, "THET") > 1.57, x.p.pz < 0);
          EXPECT_NEAR(word(b, "R"), 246.0 * std::tan(std::acos(std::fabs(x.p.costh()))), 0.1);
          EXPECT_NEAR(word(b, "E") / x.p.e, 1.0, 4 * std::hypot(0.14 / std::sqrt(x.p.e), 0.01));
          ++sw;
        }
        if (b.name == "FDET" && b.n > int(ev.gamma_catcher.size())) {
          EXPECT_EQ(iword(b, "SOUR") & 1, 0);
          const ForwardCluster& f = ev.fd_calorimeter[size_t(b.n - int(ev.gamma_catcher.size()) - 1)];
          EXPECT_EQ(word(b, "THET") > 1.57, ev.tree[size_t(f.itree - 1)].p.pz < 0);
          ++fd;
        }
      }
    }
  EXPECT_GT(sw, 10);
  EXPECT_GT(fd, 5);
}

}  // namespace
