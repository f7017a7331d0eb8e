// The boson samples above the Z: W pairs in every channel, Z pairs, single W
// and Z/gamma* with radiative returns; their truth laid out as the W-pair
// truth routines read it (bosons atop TREE, a boson decaying into quarks
// pointing at its quarks in JETS), the true sqrt(s') kept.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/samples/samples.hpp"

using namespace samples;

namespace {

std::vector<Event> generate(Kind k, int n, double ecm, Decays d = Decays::All, bool isr = true, int seed = 777) {
  Config c;
  c.ecm = ecm;
  c.seed = seed;
  c.decays = d;
  c.isr = isr;
  Generator g(c);
  std::vector<Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

// The boson-pair class as the truth is read: primary W and Z entries, and
// how many of them decayed into partons.
int boson_class(const Event& ev) {
  int nw = 0, nz = 0, nhad = 0;
  for (const Particle& x : ev.tree) {
    if (x.parent != 0 || (std::abs(x.pid) != 24 && x.pid != 23)) continue;
    (x.pid == 23 ? nz : nw)++;
    if (x.isec <= 0) ++nhad;
  }
  if (nw == 2) return nhad == 2 ? 3 : nhad == 1 ? 4 : 5;
  if (nz == 2) return nhad == 2 ? 6 : nhad == 1 ? 7 : 8;
  if (nz == 1) return nhad == 1 ? 1 : 2;
  return 0;
}

// The decay code of a hadronic boson: the up-type quark in the tens.
int decay_code(const Event& ev, const Particle& w) {
  const int a = std::abs(ev.jets[-w.isec - 1].flav), b = std::abs(ev.jets[-w.isec].flav);
  return a % 2 == 0 ? 10 * a + b : a + 10 * b;
}

Vec4 sum(const Vec4& a, const Vec4& b) { return {a.px + b.px, a.py + b.py, a.pz + b.pz, a.e + b.e}; }

}  // namespace

TEST(BosonSamples, WPairsInEveryChannelWithTheirTruth) {
  for (double ecm : {161.0, 189.0, 207.0}) {
    SCOPED_TRACE(ecm);
    const auto evs = generate(Kind::WPairs, 600, ecm);
    int cls[9] = {}, cs = 0, radiative = 0;
    for (const Event& ev : evs) {
      ASSERT_GE(ev.tree.size(), 2u);
      EXPECT_EQ(ev.tree[0].pid, -24);
      EXPECT_EQ(ev.tree[1].pid, 24);
      ++cls[boson_class(ev)];
      Vec4 all = sum(ev.tree[0].p, ev.tree[1].p);
      // The pair's mass is the true sqrt(s'); a photon takes the rest.
      EXPECT_NEAR(all.m(), ev.sprime, 1e-6 * ecm);
      for (const Particle& x : ev.tree)
        if (x.pid == 22 && x.parent == 0) all = sum(all, x.p);
      EXPECT_NEAR(all.e, ecm, 1e-6 * ecm);
      EXPECT_NEAR(all.p(), 0, 1e-6 * ecm);
      if (ev.sprime < ecm - 1) ++radiative;
      for (int w = 0; w < 2; ++w) {
        const Particle& b = ev.tree[w];
        EXPECT_FALSE(b.stable);
        if (b.isec <= 0) {
          // Quarks in JETS from entry -isec, parent the boson, summing to it.
          const Parton& q1 = ev.jets[-b.isec - 1];
          const Parton& q2 = ev.jets[-b.isec];
          EXPECT_EQ(q1.parent, 0);
          EXPECT_EQ(q1.idec, w + 1);
          EXPECT_EQ(q2.idec, w + 1);
          const Vec4 s = sum(q1.p, q2.p);
          EXPECT_NEAR(s.e, b.p.e, 1e-6 * ecm);
          EXPECT_NEAR(s.m(), b.mass, 1e-4 * ecm);
          const int code = decay_code(ev, b);
          EXPECT_TRUE(code == 21 || code == 43) << code;
          cs += code == 43;
        } else {
          // A lepton and its neutrino as TREE daughters.
          EXPECT_EQ(b.nsec, 2);
          const int l = std::abs(ev.tree[b.isec - 1].pid), n = std::abs(ev.tree[b.isec].pid);
          EXPECT_TRUE(l == 11 || l == 13 || l == 15) << l;
          EXPECT_EQ(n, l + 1);
        }
      }
    }
    // Branching ratios: 0.676^2 hadronic, 2 x 0.676 x 0.324 semileptonic.
    EXPECT_NEAR(cls[3] / 600.0, 0.457, 0.06);
    EXPECT_NEAR(cls[4] / 600.0, 0.438, 0.06);
    EXPECT_NEAR(cls[5] / 600.0, 0.105, 0.04);
    EXPECT_GT(cs, 100);
    EXPECT_GT(radiative, 60);
  }
  // Hadronic W pairs reach the detector as many tracks.
  int tracks = 0;
  for (const Event& ev : generate(Kind::WPairs, 50, 189, Decays::Hadronic)) tracks += ev.tracks.size();
  EXPECT_GT(tracks / 50, 20);
}

TEST(BosonSamples, DecayChoicesAndWidths) {
  for (const Event& ev : generate(Kind::WPairs, 100, 189, Decays::SemiLeptonic)) EXPECT_EQ(boson_class(ev), 4);
  for (const Event& ev : generate(Kind::WPairs, 100, 189, Decays::Leptonic)) EXPECT_EQ(boson_class(ev), 5);
  Config c;
  c.ecm = 189;
  c.widths = false;
  c.isr = false;
  Generator g(c);
  for (int i = 0; i < 50; ++i) {
    const Event ev = g.next(Kind::WPairs);
    EXPECT_DOUBLE_EQ(ev.tree[0].mass, 80.33);
    EXPECT_DOUBLE_EQ(ev.sprime, 189);
  }
}

TEST(BosonSamples, ZPairsSingleWAndRadiativeReturns) {
  int cls[9] = {};
  for (const Event& ev : generate(Kind::ZPairs, 300, 200)) {
    EXPECT_EQ(ev.tree[0].pid, 23);
    EXPECT_EQ(ev.tree[1].pid, 23);
    ++cls[boson_class(ev)];
  }
  EXPECT_GT(cls[6], 100);
  EXPECT_GT(cls[7] + cls[8], 50);
  for (const Event& ev : generate(Kind::SingleW, 100, 189)) {
    EXPECT_EQ(std::abs(ev.tree[0].pid), 24);
    EXPECT_EQ(boson_class(ev), 0);
    // The electron along the beam.
    EXPECT_GT(std::fabs(ev.tree[1].p.costh()), 0.99);
  }
  int returns = 0, hadronic = 0;
  for (const Event& ev : generate(Kind::ZGamma, 600, 189)) {
    EXPECT_EQ(ev.tree[0].pid, 23);
    EXPECT_NEAR(ev.tree[0].mass, ev.sprime, 1e-9);
    returns += std::fabs(ev.sprime - 91.1887) < 10;
    hadronic += boson_class(ev) == 1;
  }
  EXPECT_NEAR(returns / 600.0, 0.45, 0.07);
  EXPECT_NEAR(hadronic / 600.0, 0.75, 0.06);
}

// A tau of a boson decays below it after every primary entry, whichever
// boson decayed first: a fermion among the first primary_tree entries is a
// primary or a boson's own, as the four-fermion truth counts them.
TEST(BosonSamples, TauProductsFollowThePrimaries) {
  struct Case {
    Kind kind;
    Decays decays;
  };
  for (const Case& c : {Case{Kind::WPairs, Decays::SemiLeptonic}, Case{Kind::WPairs, Decays::Leptonic},
                        Case{Kind::ZPairs, Decays::SemiLeptonic}, Case{Kind::SingleW, Decays::Leptonic},
                        Case{Kind::ZGamma, Decays::Leptonic}}) {
    SCOPED_TRACE(kind_name(c.kind));
    int taus = 0, before = 0;
    for (const Event& ev : generate(c.kind, 200, 189, c.decays)) {
      int last_primary = 0;
      for (size_t i = 0; i < ev.tree.size(); ++i)
        if (ev.tree[i].parent == 0) last_primary = int(i) + 1;
      for (size_t i = 0; i < ev.tree.size(); ++i) {
        const Particle& t = ev.tree[i];
        if (std::abs(t.pid) != 15) continue;
        ++taus;
        // The first boson's tau with the second boson's hadrons after it.
        if (t.parent == 1 && ev.tree[1].isec <= 0) ++before;
        // Its products: contiguous below it, after the last primary.
        ASSERT_GT(t.nsec, 1);
        EXPECT_FALSE(t.stable);
        EXPECT_GT(t.isec, last_primary);
        for (int d = t.isec; d < t.isec + t.nsec; ++d) EXPECT_EQ(ev.tree[size_t(d - 1)].parent, int(i) + 1);
      }
      for (int i = 1; i <= ev.primary_tree; ++i) {
        const Particle& x = ev.tree[size_t(i - 1)];
        const int a = std::abs(x.pid);
        if (a < 11 || a > 16 || x.parent == 0) continue;
        const int m = std::abs(ev.tree[size_t(x.parent - 1)].pid);
        EXPECT_TRUE(m == 23 || m == 24) << "entry " << i << " pid " << x.pid << " below " << m;
      }
    }
    EXPECT_GT(taus, 20);
    if (c.decays == Decays::SemiLeptonic) { EXPECT_GT(before, 5); }
  }
}
