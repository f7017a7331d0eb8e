// The forward region of the sample events: MIP-plug tiles, gamma-catcher
// clusters and end-cap muons of the particles near the beam, their DST
// blocks, and the rest of the event unchanged by them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tools/samples/samples.hpp"

using namespace samples;

namespace {

std::vector<Event> generate(Kind k, bool forward, int n) {
  Config c;
  c.ecm = 189.0;
  c.forward = forward;
  Generator g(c);
  std::vector<Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

TEST(ForwardRegion, TilesCatcherAndMuonsOfParticlesNearTheBeam) {
  const auto on = generate(Kind::TwoPhoton, true, 150), off = generate(Kind::TwoPhoton, false, 150);
  int tiles = 0, catcher = 0, muons = 0;
  for (size_t i = 0; i < on.size(); ++i) {
    const Event& ev = on[i];
    EXPECT_TRUE(off[i].tiles.empty() && off[i].gamma_catcher.empty() && off[i].forward_muons.empty());
    ASSERT_EQ(ev.tracks.size(), off[i].tracks.size());
    for (size_t t = 0; t < ev.tracks.size(); ++t) EXPECT_EQ(ev.tracks[t].px, off[i].tracks[t].px);
    // Charged particles in the plug fire layer 2 at their own segment.
    int charged = 0, layer2 = 0;
    for (const Particle& x : ev.tree) {
      const double c = std::fabs(x.p.costh());
      const int a = std::abs(x.pid);
      if (x.stable && std::fabs(x.q) > 0.5 && a != 12 && a != 14 && a != 16 && c > 0.95 && c < 0.995 && x.p.e > 0.1)
        ++charged;
    }
    for (const TileHit& h : ev.tiles) {
      EXPECT_TRUE(h.end == 1 || h.end == 2);
      EXPECT_TRUE(h.layer >= 1 && h.layer <= 4);
      EXPECT_TRUE(h.segment >= 1 && h.segment <= 8);
      if (h.layer != 2) { EXPECT_EQ(h.segment % 2, 1); }
      EXPECT_TRUE(h.adc >= 0 && h.adc <= 4095);
      layer2 += h.layer == 2;
    }
    EXPECT_EQ(layer2, charged);
    for (const ForwardCluster& f : ev.gamma_catcher) {
      const double c = std::fabs(std::cos(f.theta));
      EXPECT_GT(c, 0.98);
      EXPECT_GT(f.e, 0.0);
      EXPECT_TRUE(std::abs(ev.tree[f.itree - 1].pid) == 11 || ev.tree[f.itree - 1].pid == 22);
    }
    for (const ForwardMuon& m : ev.forward_muons) {
      EXPECT_EQ(std::fabs(m.z), 500.0);
      EXPECT_GT(std::fabs(m.z) / std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 0.95);
    }
    tiles += !ev.tiles.empty(), catcher += !ev.gamma_catcher.empty(), muons += !ev.forward_muons.empty();
    // The blocks: one DTE per tile, FDET SOUR 1, MUON numbered after the
    // central ones.
    int ndte = 0, nfdet = 0, nmuon = 0;
    for (const Block& b : blocks_of(ev)) {
      ndte += b.name == "DTE";
      nfdet += b.name == "FDET";
      if (b.name == "MUON") { EXPECT_EQ(b.n, ++nmuon); }
      if (b.name == "FDET") { EXPECT_EQ(b.iw[size_t(int_pos("FDET", "SOUR") - 1)], 1); }
      if (b.name == "DTE") {
        const TileHit& h = ev.tiles[size_t(b.n - 1)];
        EXPECT_EQ(b.iw[size_t(int_pos("DTE", "ICAP") - 1)], 10 * h.end + h.layer);
        EXPECT_EQ(b.iw[size_t(int_pos("DTE", "ITH") - 1)], 1);
      }
    }
    EXPECT_EQ(ndte, int(ev.tiles.size()));
    EXPECT_EQ(nfdet, int(ev.gamma_catcher.size()));
    EXPECT_EQ(nmuon, int(ev.muon.size() + ev.forward_muons.size()));
  }
  EXPECT_GT(tiles, 30);
  EXPECT_GT(catcher, 5);
  EXPECT_GT(muons, 10);
}

}  // namespace
