// The generator truth the lepton-pair classes read: tau decays with their
// resonances and production flags, converted photons as pair production
// with a conversion vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tools/samples/samples.hpp"

using namespace samples;

namespace {

TEST(LeptonTruth, TauDecaysWithTheirResonances) {
  Config c;
  c.seed = 4321;
  Generator g(c);
  std::map<int, int> seen;  // |pid| of the taus' own products
  int three = 0;
  for (int e = 0; e < 400; ++e) {
    const Event ev = g.next(Kind::Taus);
    for (size_t i = 0; i < ev.tree.size(); ++i) {
      const Particle& x = ev.tree[i];
      if (x.parent == 0) continue;
      const Particle& m = ev.tree[size_t(x.parent - 1)];
      const int am = std::abs(m.pid);
      if (am == 15 || am == 213 || am == 20213) { EXPECT_EQ(x.sflg, 2) << x.pid; }
      if (am == 15) ++seen[std::abs(x.pid)];
      if (am == 20213) {
        EXPECT_EQ(std::abs(x.pid), 211);
        ++three;
      }
      if (std::abs(x.pid) == 20213) {
        // The a1: the sum of its three charged pions, and its charge.
        Vec4 s;
        int n = 0;
        for (const Particle& d : ev.tree)
          if (d.parent == int(i) + 1) {
            s.px += d.p.px, s.py += d.p.py, s.pz += d.p.pz, s.e += d.p.e;
            ++n;
          }
        EXPECT_EQ(n, 3);
        EXPECT_NEAR(s.e, x.p.e, 1e-9);
        EXPECT_NEAR(x.mass, x.p.m(), 1e-6);
        EXPECT_EQ(x.q, m.pid > 0 ? -1 : 1);
        EXPECT_FALSE(x.stable);
      }
    }
    for (const Particle& x : ev.tree)
      if (std::abs(x.pid) == 15) { EXPECT_LE(x.sflg, 1); }
  }
  for (int pid : {11, 13, 211, 213, 20213, 111}) EXPECT_GT(seen[pid], 10) << pid;
  EXPECT_EQ(three % 3, 0);
}

TEST(LeptonTruth, ConversionsArePairProductionWithAVertex) {
  Generator g(Config{});
  int vertices = 0;
  for (int e = 0; e < 100; ++e) {
    const Event ev = g.next(Kind::Conversions);
    const Particle& ph = ev.tree[0];
    ASSERT_EQ(ph.pid, 22);
    for (int d = 0; d < 2; ++d) EXPECT_EQ(ev.tree[size_t(ph.isec - 1 + d)].sflg, 6);
    for (const Vertex& v : ev.vertices) {
      if (ev.tree[size_t(v.itree - 1)].pid != 22) continue;
      ++vertices;
      EXPECT_TRUE(v.conversion);
      EXPECT_LT(v.mee, 0.2);
      EXPECT_LT(v.mee, v.mass);  // as pions the pair is heavier
    }
    for (const Block& b : blocks_of(ev)) {
      if (b.name != "VRTX") continue;
      EXPECT_EQ(b.iw[size_t(int_pos("VRTX", "TYPE") - 1)], 101);
      EXPECT_LT(b.rw[size_t(real_pos("VRTX", "MEE") - 1)], 0.2f);
      EXPECT_GT(b.rw[size_t(real_pos("VRTX", "MEE") - 1)], 0.0f);
    }
  }
  EXPECT_GT(vertices, 50);
}

}  // namespace
