// HM: tower clusters joined or re-clustered, the records in their order,
// the strip clusters and the pole tips.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "calorimetry/hadron/tests/hc_fixture.hpp"

namespace {

constexpr float kPi = 3.14159265f;

class Hm : public xtavo_test::HcJobTest {
 protected:
  void SetUp() override {
    HcJobTest::SetUp();
    HMINIR();
    calibrate();
    card(hcc::kHBBA, {});
    card(hcc::kHEBA, {});
    HBSETR();
    HESETR();
  }
  static int hm() { return RCLINK.I(lk::kHM); }
  static int record(int i) { return down(hm(), i); }
  // An end-cap tower cluster of the given theta range, phi and energy,
  // hand-made under a fresh HE cluster header.
  static int endcap_cluster(float theta, float dtheta, float phi, float e, float share = 0.3f) {
    int head = down(RCLINK.I(lk::kHE), 2);
    if (!zebra::bank::live(head)) head = xtavo_test::book(RCLINK.I(lk::kHE), 2, "HECH", 3, 3);
    const int l = xtavo_test::book(head, 1, "HEPC", 1, 15, {.ns = 0});
    IQ(l + 1) = 2, IQ(l + 2) = 1, IQ(l + 3) = 255;
    Q(l + 4) = e, Q(l + 5) = 1.2f * std::sqrt(e), Q(l + 6) = theta, Q(l + 7) = dtheta, Q(l + 8) = phi;
    Q(l + 9) = 0.0654f, Q(l + 13) = e, Q(l + 14) = 1.2f * std::sqrt(e), Q(l + 15) = share;
    return l;
  }
  // Half-wedge h of /HTTRAW/ holding corrected energies by tower.
  static void towers(int h, const std::vector<std::pair<int, float>>& e) {
    HTTRAW.I(2 + 18 * (h - 1)) = static_cast<int>(e.size());
    for (const auto& [t, v] : e) HTTRAW.R(2 + 18 * (h - 1) + (t - 2)) = v;
  }
  static float cluster_energy(int k) { return HMHBC.R(201 + 14 * (k - 1) + 1); }
};

TEST_F(Hm, BannerAndCard) {
  const int g = 4 * (crver_group("HM") - 1);
  EXPECT_EQ(CRVER.I(g + 1), 323);
  EXPECT_EQ(CRVER.I(g + 2), 1);
  EXPECT_EQ(CRVER.I(g + 3), 130314);
  EXPECT_EQ(CRVER.I(g + 4), 20626);
}

TEST_F(Hm, EndcapTowersOfOnePhiColumnJoin) {
  struct Case {
    float phi_b, gap;
    size_t records;
  } cases[] = {{0.5f, 0.01f, 1},   {0.5f, 0.02f, 2},   {2 * kPi - 0.0003f, 0.0f, 1},
               {0.6f, 0.0f, 2},    {0.5009f, 0.0f, 1}, {0.5015f, 0.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap * 1000 + c.phi_b);
    fresh_event();
    HBBAT();
    HEBAT();
    const float phi_a = c.phi_b > 6 ? 0.0005f : 0.5f;
    endcap_cluster(0.4f, 0.05f, phi_a, 2.0f, 0.5f);
    endcap_cluster(0.4f + 0.1f + c.gap, 0.05f, c.phi_b, 6.0f, 0.1f);
    HMBAT();
    ASSERT_EQ(static_cast<size_t>(IQ(hm() + 1)), c.records);
    EXPECT_EQ(zebra::bank::nl(hm()), static_cast<int>(c.records));
    const int r = record(1);
    EXPECT_EQ(IQ(r + 6), 1024);
    if (c.records == 1) {
      EXPECT_FLOAT_EQ(Q(r + 13), 8.0f);
      // The layer-1 share weighted by the energies joined.
      EXPECT_FLOAT_EQ(Q(r + 23), (0.5f * 2 + 0.1f * 6) / 8);
      EXPECT_FLOAT_EQ(Q(r + 16), 0.1f);
    } else {
      EXPECT_FLOAT_EQ(Q(r + 13), 6.0f);   // the larger first
      EXPECT_FLOAT_EQ(Q(record(2) + 13), 2.0f);
    }
  }
}

TEST_F(Hm, BarrelReclusteringAlongTheta) {
  struct Case {
    int first;                       // tower of the first energy
    std::vector<float> energies;
    std::vector<float> clusters;     // energies in the order made
  } cases[] = {{8, {1, 5, 2, 3}, {8, 3}}, {8, {1, 5, 2, 6}, {8, 6}}, {5, {7, 4, 3, 6}, {11, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first * 100 + c.energies[3]);
    HTTRAW.clear();
    std::vector<std::pair<int, float>> e;
    for (size_t i = 0; i < c.energies.size(); ++i) e.push_back({c.first + static_cast<int>(i), c.energies[i]});
    towers(7, e);
    HMGETC();
    ASSERT_EQ(HMHBC.I(1), static_cast<int>(c.clusters.size()));
    for (size_t k = 0; k < c.clusters.size(); ++k)
      EXPECT_FLOAT_EQ(cluster_energy(static_cast<int>(k) + 1), c.clusters[k]) << k;
  }
  // Case 1, 5, 2, 6: the seed at 11 takes 10, the next at 9 takes 8.
  EXPECT_EQ(HMHBC.I(2), 2);
  EXPECT_EQ(HMHBC.I(3), 2);
  // A count above the towers with energy ends the half-wedge.
  HTTRAW.clear();
  towers(3, {{5, 2.0f}, {6, 0.0f}});
  HTTRAW.I(2 + 18 * 2) = 4;
  HMGETC();
  EXPECT_EQ(HMHBC.I(1), 1);
}

// The re-clustering's limits: equal neighbours join, a tower given back
// when the one beyond it is as large as the one before, 16 steps from
// tower 3 reach tower 19.
TEST_F(Hm, ReclusteringLimits) {
  struct Case {
    std::vector<std::pair<int, float>> towers;
    std::vector<float> clusters;
  } cases[] = {
      {{{5, 2.0f}, {6, 2.0f}}, {4.0f}},
      {{{8, 5.0f}, {9, 3.0f}, {10, 5.0f}}, {8.0f, 5.0f}},
  };
  for (const Case& c : cases) {
    HTTRAW.clear();
    towers(7, c.towers);
    HMGETC();
    ASSERT_EQ(HMHBC.I(1), static_cast<int>(c.clusters.size()));
    for (size_t k = 0; k < c.clusters.size(); ++k) EXPECT_FLOAT_EQ(cluster_energy(static_cast<int>(k) + 1), c.clusters[k]);
  }
  HTTRAW.clear();
  std::vector<std::pair<int, float>> falling;
  for (int t = 3; t <= 19; ++t) falling.push_back({t, static_cast<float>(20 - t)});
  towers(9, falling);
  HMGETC();
  ASSERT_EQ(HMHBC.I(1), 1);
  EXPECT_EQ(HMHBC.I(2), 17);
  // Half-wedge 9: phi at 63.75 degrees, half-width 0.0654498.
  EXPECT_FLOAT_EQ(HMHBC.R(201 + 5), 63.75f * kPi / 180);
  EXPECT_FLOAT_EQ(HMHBC.R(201 + 6), 0.0654498f);
}

// Barrel tower clusters re-clustered (experiment 9): two at theta 1.571 of
// one phi are one; the tower from theta within 0.01 of its centre, the
// half-wedge from phi by 7.5 degrees.
TEST_F(Hm, BarrelTowerAddressesFromDirections) {
  auto barrel = [&](const std::vector<std::array<float, 3>>& clusters) {
    fresh_event(9);
    HBBAT();
    HEBAT();
    const int head = xtavo_test::book(RCLINK.I(lk::kHB), 2, "HBCH", 2, 2);
    for (const auto& [theta, phi, e] : clusters) {
      const int l = xtavo_test::book(head, 1, "HBPC", 1, 15, {.ns = 0});
      IQ(l + 1) = 2, IQ(l + 2) = 1, IQ(l + 3) = 511;
      Q(l + 4) = e, Q(l + 5) = 1.2f * std::sqrt(e), Q(l + 6) = theta, Q(l + 7) = 0.05f, Q(l + 8) = phi;
      Q(l + 9) = 0.0654f, Q(l + 13) = e, Q(l + 14) = 1.2f * std::sqrt(e), Q(l + 15) = 0.2f;
    }
    HMBAT();
  };
  barrel({{1.571f, 0.3f, 2.0f}, {1.571f, 0.3f, 3.0f}});
  ASSERT_EQ(IQ(hm() + 1), 1);
  EXPECT_FLOAT_EQ(Q(record(1) + 13), 5.0f);
  struct Case {
    float theta, degrees;
    float centre, phi;
  } cases[] = {{1.416f + 0.0099f, 14.99f, 1.416f, 11.25f},
               {1.416f + 0.0101f, 15.01f, 1.571f, 18.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    barrel({{c.theta, c.degrees * kPi / 180, 2.0f}});
    ASSERT_EQ(IQ(hm() + 1), 1);
    EXPECT_FLOAT_EQ(Q(record(1) + 15), c.centre);
    EXPECT_NEAR(Q(record(1) + 17), c.phi * kPi / 180, 1e-6f);
  }
}

TEST_F(Hm, TwoHundredClustersAtMost) {
  HTTRAW.clear();
  // 48 half-wedges of 5 separate towers: 240 clusters wanted.
  for (int h = 1; h <= 48; ++h) towers(h, {{3, 1}, {7, 1}, {11, 1}, {15, 1}, {19, 1}});
  HMGETC();
  EXPECT_EQ(HMHBC.I(1), 200);
  EXPECT_EQ(count_lines("Maximum number of clusters exceeded"), 8) << out;
}

TEST_F(Hm, BarrelRecordsFromTheRoad) {
  // Experiment 9: towers 10 and 11 of half-wedge 4 form one cluster; a
  // tower of half-wedge 20 another. Plus two strips clusters in wedge 6.
  fresh_event(9);
  htra({tower_word(1, 4, 10), tower_word(1, 4, 11), tower_word(1, 20, 12)},
       {adc_word(500), adc_word(800), adc_word(300)});
  hthv();
  std::vector<int32_t> words;
  for (int l = 1; l <= 4; ++l) words.push_back(barrel_strip(1, 6, l, 30));
  hsra({{6, words}});
  HBBAT();
  HEBAT();
  HMBAT();
  ASSERT_EQ(IQ(hm() + 1), 3);
  const int r1 = record(1), r2 = record(2), r3 = record(3);
  EXPECT_EQ(IQ(r1 + 6), 512);
  EXPECT_EQ(IQ(r1 + 7), 2);                   // towers of the re-clustered cluster
  EXPECT_GT(Q(r1 + 13), Q(r2 + 13));
  EXPECT_EQ(IQ(r2 + 7), 1);
  EXPECT_EQ(IQ(r3 + 11), 4);                  // the strip cluster
  EXPECT_FLOAT_EQ(Q(r3 + 13), 1.0f);
  EXPECT_FLOAT_EQ(Q(r3 + 14), 1.0f);
  EXPECT_EQ(LQ(down(down(RCLINK.I(lk::kHB), 2), 2) - 1), r3);
  EXPECT_LT(Q(r1 + 19), Q(r1 + 15));
  EXPECT_GT(Q(r1 + 20), Q(r1 + 15));
}

TEST_F(Hm, PairedStripClustersGiveOneRecord) {
  // No towers; strips along two roads, in wedges 6 and 15: two strip
  // clusters, each its own record. When the first names the second at its
  // reference link 2 (a pair), storing the first marks the second taken.
  for (bool paired : {false, true}) {
    SCOPED_TRACE(paired);
    fresh_event(9);
    std::vector<int32_t> a, b;
    for (int l = 1; l <= 4; ++l) a.push_back(barrel_strip(1, 6, l, 30)), b.push_back(barrel_strip(2, 15, l, 50));
    hsra({{6, a}, {15, b}});
    HBBAT();
    HEBAT();
    const int first = down(down(RCLINK.I(lk::kHB), 2), 2);
    ASSERT_TRUE(zebra::bank::live(first));
    const int second = LQ(first);
    ASSERT_TRUE(zebra::bank::live(second));
    if (paired) LQ(first - 2) = second;
    HMBAT();
    ASSERT_EQ(IQ(hm() + 1), paired ? 1 : 2);
    EXPECT_EQ(LQ(record(1) - 2), first);
    EXPECT_EQ(LQ(second - 1), paired ? record(1) : record(2));
  }
}

TEST_F(Hm, PoleTipRecords) {
  HBBAT();
  HEBAT();
  // A hand-made HP tree: top bank, cluster header, two HPPS at its link 5.
  const int hp = xtavo_test::book(RCLINK.I(lk::kHC), 3, "HP  ", 5, 0);
  RCLINK.I(lk::kHP) = hp;
  const int head = xtavo_test::book(hp, 2, "HPCH", 5, 1);
  for (int k = 0; k < 2; ++k) {
    // The pole tips' layout: reals 1-22, integers 23-26.
    const int l = xtavo_test::book(head, 5, "HPPS", 0, 26);
    const float r[22] = {3, 5.0f, 0.2f, 0.05f, k == 0 ? -0.1f : 1.0f, 0.06f, 0, 0, 0, 0.25f, 0.15f,
                         k == 0 ? -0.04f : 1.06f, k == 0 ? -0.16f : 0.94f, 0, 0, k == 0 ? 0.5f : 1.0f, 0, 0, 0, 12, 3.5f, 1.5f};
    for (int i = 0; i < 22; ++i) Q(l + 1 + i) = r[i];
    IQ(l + 23) = 255;
  }
  HMBAT();
  ASSERT_EQ(IQ(hm() + 1), 2);
  // The chain lists the second HPPS booked first.
  const int r = record(2);
  EXPECT_EQ(IQ(r + 6), 2048);
  EXPECT_EQ(IQ(r + 7), 3);
  EXPECT_EQ(IQ(r + 11), 12);
  EXPECT_EQ(IQ(r + 12), 255);
  EXPECT_FLOAT_EQ(Q(r + 17), 2 * kPi - 0.1f);
  EXPECT_FLOAT_EQ(Q(r + 21), 2 * kPi - 0.16f);
  EXPECT_FLOAT_EQ(Q(r + 14), 1.17f * std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(Q(r + 24), 5.0f);
  EXPECT_EQ(Q(record(1) + 24), 0.0f) << "real 16 of 1.0: no ET";
  EXPECT_FLOAT_EQ(Q(r + 25), 1.5f);
  EXPECT_EQ(LQ(r - 1), LQ(down(down(hp, 2), 5)));
  RCLINK.I(lk::kHP) = 0;
}

}  // namespace
