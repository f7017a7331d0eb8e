// Pole-tip clusters: the tower adjacency, the tower geometry, the coarse
// tower clusters against a flood fill and at their splitting rule.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "calorimetry/hadron/tests/hp_fixture.hpp"

namespace {

class HpClusters : public xtavo_test::HpJobTest {
 protected:
  void SetUp() override {
    HpJobTest::SetUp();
    HPCADF();
  }
  // A calibrated hit bank of the given towers under a fresh HP top bank.
  static void towers(const std::vector<std::pair<int, float>>& t) {
    fresh_event(1005);
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -3, "HP  ", 2, 2, 10, 2, 0);
    RCLINK.I(lk::kHP) = l;
    const int ca = xtavo_test::book(l, 1, "HPCA", 0, 2 * static_cast<int>(t.size()) + 2, {.iod = 3});
    Q(ca + 1) = static_cast<float>(t.size());
    for (size_t k = 0; k < t.size(); ++k) Q(ca + 2 + 2 * k) = static_cast<float>(t[k].first), Q(ca + 3 + 2 * k) = t[k].second;
    HPTLIN.I(hp::kHpca) = ca;
  }
  // The coarse tower clusters: their tower lists, cluster k at identifier k.
  static std::vector<std::vector<std::pair<int, float>>> clusters() {
    std::vector<std::vector<std::pair<int, float>>> c;
    const int hpcl = down(RCLINK.I(lk::kHP), 2);
    const int n = static_cast<int>(Q(hpcl + 1));
    for (int k = 1; k <= n; ++k) {
      int l = 0;
      for (int p = down(hpcl, 1); zebra::bank::live(p); p = LQ(p))
        if (IQ(p - 5) == k) l = p;
      std::vector<std::pair<int, float>> t;
      const int cp = down(l, 1);
      for (int w = 0; w < zebra::bank::nd(cp) / 2; ++w) t.emplace_back(static_cast<int>(Q(cp + 1 + 2 * w)), Q(cp + 2 + 2 * w));
      c.push_back(t);
    }
    return c;
  }
  // The same with strips after the towers.
  static void strips(const std::vector<int>& s, const std::vector<std::pair<int, float>>& t = {}) {
    towers(t);
    const int old = HPTLIN.I(hp::kHpca);
    const int n = static_cast<int>(t.size()), m = static_cast<int>(s.size());
    int32_t l = old;
    MZPUSH(ixstor(), l, 0, static_cast<int>(s.size()), "I");
    Q(l + 2 * n + 2) = static_cast<float>(m);
    for (int k = 0; k < m; ++k) Q(l + 2 * n + 3 + k) = static_cast<float>(s[static_cast<size_t>(k)]);
    HPTLIN.I(hp::kHpca) = l;
  }
  // Strip cluster k (identifier k + 1) and its strips.
  static int sc(int k) {
    for (int p = down(down(RCLINK.I(lk::kHP), 2), 2); zebra::bank::live(p); p = LQ(p))
      if (IQ(p - 5) == k + 1) return p;
    return 0;
  }
  static std::vector<int> sc_strips(int k) {
    std::vector<int> v;
    const int cs = down(sc(k), 1);
    for (int w = 1; w <= zebra::bank::nd(cs); ++w) v.push_back(static_cast<int>(Q(cs + w)));
    return v;
  }
  static int pc(int k) {
    for (int p = down(down(RCLINK.I(lk::kHP), 2), 1); zebra::bank::live(p); p = LQ(p))
      if (IQ(p - 5) == k) return p;
    return 0;
  }
};

int addr(int e, int s, int t) { return e * 1000000 + s * 1000 + t; }

TEST_F(HpClusters, AdjacencyIsSymmetric) {
  int pairs = 0;
  for (int e1 = 1; e1 <= 2; ++e1)
    for (int s1 = 1; s1 <= 8; ++s1)
      for (int t1 = 1; t1 <= 21; ++t1)
        for (int e2 = 1; e2 <= 2; ++e2)
          for (int s2 = 1; s2 <= 8; ++s2)
            for (int t2 = 1; t2 <= 21; ++t2) {
              const int a = addr(e1, s1, t1), b = addr(e2, s2, t2);
              ASSERT_EQ(HPTCON(a, b), HPTCON(b, a)) << a << " " << b;
              if (e1 != e2) ASSERT_EQ(HPTCON(a, b), 0);
              pairs += HPTCON(a, b) && a != b;
            }
  EXPECT_GT(pairs, 0);
  // Sector 8 touches sector 1.
  EXPECT_EQ(HPTCON(addr(1, 8, 14), addr(1, 1, 1)), 1);
  EXPECT_EQ(HPTCON(addr(1, 1, 1), addr(1, 8, 14)), 1);
  EXPECT_EQ(HPTCON(addr(1, 1, 1), addr(1, 2, 14)), 0);
  EXPECT_EQ(HPTCON(addr(1, 3, 3), addr(1, 5, 3)), 0);
}

TEST_F(HpClusters, TowerGeometry) {
  float th, ph, dth, dph, thmax, thmin, phmax, phmin, z;
  HPTPOS(addr(2, 1, 11), th, ph, dth, dph, thmax, thmin, phmax, phmin, z);
  EXPECT_FLOAT_EQ(z, 349.3f);
  EXPECT_NEAR(th, std::atan(118.829f / 349.3f), 1e-6);
  EXPECT_FLOAT_EQ(ph, 0.0f);
  EXPECT_FLOAT_EQ(dph, 0.103f);
  EXPECT_NEAR(phmin, 2 * 3.14159265f - 0.103f, 1e-5);   // wrapped below zero
  EXPECT_NEAR(phmax, 0.103f, 1e-6);
  HPTPOS(addr(1, 3, 11), th, ph, dth, dph, thmax, thmin, phmax, phmin, z);
  EXPECT_FLOAT_EQ(z, -349.3f);
  EXPECT_NEAR(th, 3.14159265f - std::atan(118.829f / 349.3f), 1e-5);
  EXPECT_NEAR(ph, 2 * 0.785398f, 1e-5);
  EXPECT_NEAR(thmax - thmin, 2 * 0.031f, 1e-6);
}

// Towers below the splitting energy are never split: the clusters are the
// connected sets of touching towers.
TEST_F(HpClusters, GroupsAreConnectedSets) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::set<int> chosen;
    std::vector<std::pair<int, float>> t;
    std::uniform_int_distribution<int> e(1, 2), s(1, 8), tw(1, 21);
    std::uniform_real_distribution<float> en(0.005f, 0.035f);
    while (chosen.size() < 40) {
      const int a = addr(e(rng), s(rng), tw(rng));
      if (chosen.insert(a).second) t.emplace_back(a, en(rng));
    }
    towers(t);
    HPTCLU();
    // Flood fill of the test.
    std::map<int, int> label;
    int nl = 0;
    for (const auto& [a, _] : t) {
      if (label.count(a)) continue;
      std::vector<int> todo{a};
      label[a] = ++nl;
      while (!todo.empty()) {
        const int c = todo.back();
        todo.pop_back();
        for (const auto& [b, _2] : t)
          if (!label.count(b) && HPTCON(c, b)) label[b] = nl, todo.push_back(b);
      }
    }
    const auto c = clusters();
    ASSERT_EQ(static_cast<int>(c.size()), nl);
    for (const auto& cl : c) {
      std::set<int> labels;
      for (const auto& [a, _] : cl) labels.insert(label[a]);
      EXPECT_EQ(labels.size(), 1u);
    }
  }
}

TEST_F(HpClusters, CoarseTowerClusters) {
  // Towers 9, 10, 11 of sector 1 lie in a row.
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> in;
    std::vector<std::vector<std::pair<int, float>>> out;
  } cases[] = {
      {"none", {}, {}},
      {"one maximum per cluster",
       {{addr(2, 1, 9), 1.0f}, {addr(2, 1, 10), 0.1f}, {addr(2, 1, 11), 0.8f}},
       {{{addr(2, 1, 9), 1.0f}, {addr(2, 1, 10), 0.1f}}, {{addr(2, 1, 11), 0.8f}}}},
      {"equal pair", {{addr(2, 1, 9), 0.5f}, {addr(2, 1, 10), 0.5f}}, {{{addr(2, 1, 9), 0.5f}, {addr(2, 1, 10), 0.5f}}}},
      {"other endcap", {{addr(2, 1, 9), 0.5f}, {addr(1, 1, 10), 0.5f}}, {{{addr(2, 1, 9), 0.5f}}, {{addr(1, 1, 10), 0.5f}}}},
      {"ordered", {{addr(1, 4, 9), 0.2f}, {addr(1, 4, 10), 0.7f}}, {{{addr(1, 4, 10), 0.7f}, {addr(1, 4, 9), 0.2f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    towers(c.in);
    HPTCLU();
    const int hpcl = down(RCLINK.I(lk::kHP), 2);
    ASSERT_TRUE(zebra::bank::live(hpcl));
    EXPECT_EQ(clusters(), c.out);
    float e = 0;
    for (const auto& [_, x] : c.in) e += x;
    EXPECT_NEAR(Q(hpcl + 2), e, 1e-6);
  }
  // One isolated tower: the widths are the tower's.
  towers({{addr(2, 5, 3), 2.0f}});
  HPTCLU();
  const int l = pc(1);
  EXPECT_EQ(Q(l + 1), 1.0f);
  EXPECT_FLOAT_EQ(Q(l + 4), 0.031f);
  EXPECT_FLOAT_EQ(Q(l + 6), 0.076f);
  EXPECT_EQ(Q(l + 7), static_cast<float>(addr(2, 5, 3)));
  const int hpcl = down(RCLINK.I(lk::kHP), 2);
  EXPECT_EQ(Q(hpcl + 13), 1.0f);
  EXPECT_EQ(Q(hpcl + 14), 2.0f);
}

TEST_F(HpClusters, AcrossPhiZero) {
  // Towers 1, 9 and 14 of sector 1 lie below, at and above phi = 0.
  towers({{addr(2, 1, 1), 0.5f}, {addr(2, 1, 9), 1.0f}, {addr(2, 1, 14), 0.5f}});
  HPTCLU();
  const int l = pc(1);
  ASSERT_NE(l, 0);
  EXPECT_EQ(Q(l + 1), 3.0f);
  const float phi = Q(l + 5), phmax = Q(l + 11), phmin = Q(l + 12);
  for (float v : {phi, phmax, phmin}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 2 * 3.14159265f);
  }
  EXPECT_LT(phmax, phmin);
  EXPECT_TRUE(phi < 0.02f || phi > 6.26f) << phi;
  EXPECT_GT(phmin, 5.5f);
  EXPECT_LT(phmax, 0.5f);
}

TEST_F(HpClusters, ZeroEnergyStopsTheStep) {
  towers({{addr(2, 1, 9), 0.0f}});
  HPTCLU();
  EXPECT_EQ(count_lines("ETOT too small, less than E-6!"), 1) << out;
  const int hpcl = down(RCLINK.I(lk::kHP), 2);
  EXPECT_EQ(Q(hpcl + 1), 0.0f);
}

int saddr(int e, int s, int l, int k) { return e * 1000000 + s * 100000 + l * 100 + k; }

TEST_F(HpClusters, StripNeighbours) {
  struct Case {
    int a, b, con;
  } cases[] = {
      {saddr(2, 3, 1, 20), saddr(2, 3, 7, 20), 1},   // other layer, same strip
      {saddr(2, 3, 1, 64), saddr(2, 4, 1, 1), 1},     // gap 1 over the sector border
      {saddr(2, 8, 1, 63), saddr(2, 1, 1, 2), 1},     // gap 3 over sector 8 to 1
      {saddr(2, 8, 1, 61), saddr(2, 1, 1, 4), 0},     // gap 7
      {saddr(2, 1, 1, 10), saddr(2, 1, 2, 14), 1},
      {saddr(2, 1, 1, 10), saddr(2, 1, 2, 15), 0},
      {saddr(2, 1, 1, 10), saddr(1, 1, 1, 10), 0},
      {saddr(2, 1, 1, 10), saddr(2, 3, 1, 10), 0},
      {saddr(2, 1, 1, 10), saddr(2, 1, 1, 10), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HPSCON(c.a, c.b), c.con) << c.a << " " << c.b;
    EXPECT_EQ(HPSCON(c.b, c.a), c.con) << c.b << " " << c.a;
  }
}

TEST_F(HpClusters, CoarseStripClusters) {
  // A pair dropped (fewer than 3), a cluster of 3 + 2 strips in layers 1
  // and 2, one on both sides of phi = 0.
  strips({saddr(2, 5, 1, 10), saddr(2, 5, 1, 11),                                                  // dropped
          saddr(2, 3, 1, 20), saddr(2, 3, 1, 21), saddr(2, 3, 1, 22), saddr(2, 3, 2, 21), saddr(2, 3, 2, 23),
          saddr(1, 1, 4, 32), saddr(1, 1, 4, 33), saddr(1, 1, 5, 33)},
         {{addr(2, 1, 1), 1.0f}});
  HPTCLU();
  HPSCLU();
  const int hpcl = down(RCLINK.I(lk::kHP), 2);
  EXPECT_EQ(Q(hpcl + 1), 1.0f);
  EXPECT_EQ(Q(hpcl + 3), 2.0f);
  EXPECT_NEAR(Q(hpcl + 4), 0.313f * 8, 1e-5);
  EXPECT_EQ(sc_strips(1), (std::vector<int>{saddr(2, 3, 1, 20), saddr(2, 3, 1, 21), saddr(2, 3, 1, 22),
                                            saddr(2, 3, 2, 21), saddr(2, 3, 2, 23)}));
  const int c1 = sc(1), c2 = sc(2);
  ASSERT_NE(c1, 0);
  ASSERT_NE(c2, 0);
  EXPECT_EQ(IQ(c1 + 9), 515);
  EXPECT_EQ(IQ(c1 + 10), 0);
  EXPECT_NEAR(Q(c1 + 2), 0.313f * 5, 1e-5);
  EXPECT_NEAR(Q(c1 + 3), 0.313f * std::sqrt(5.0f), 1e-5);
  // Sector 3 starts at 67.5 degrees: strip 21.6 on average.
  EXPECT_NEAR(Q(c1 + 4), (67.5f + 20.9f * 0.703f) * 3.14159265f / 180, 1e-4);
  EXPECT_EQ(IQ(c2 + 10), 1);
  EXPECT_EQ(IQ(c2 + 9), 2 << 24);
  const float phi = Q(c2 + 4), hi = Q(c2 + 6), lo = Q(c2 + 7), half = Q(c2 + 5);
  EXPECT_TRUE(phi < 0.01f || phi > 6.27f) << phi;
  EXPECT_GT(hi, 0.0f);
  EXPECT_LT(hi, 0.02f);
  EXPECT_GT(lo, 6.26f);
  EXPECT_NEAR(half, (hi + 2 * 3.14159265f - lo) / 2, 1e-4);
  EXPECT_EQ(sc(3), 0);

  // Towers but no strips: the strip words of the summary stay.
  Q(hpcl + 3) = 7.0f;
  towers({{addr(2, 1, 1), 1.0f}});
  HPTLIN.I(hp::kHpcl) = 0;
  HPSCLU();
  EXPECT_EQ(sc(1), 0);
}

}  // namespace
