// The muon search in the strips: roads through the layers, the cuts, the
// candidate banks and their strip clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "calorimetry/hadron/tests/hc_fixture.hpp"

namespace {

class HcMuon : public xtavo_test::HcJobTest {
 protected:
  void SetUp() override {
    HcJobTest::SetUp();
    calibrate();
    card(hcc::kHBBA, {"HIT ", "TCLU", "SCLU", "MUON"});
    card(hcc::kHEBA, {"HIT ", "TCLU", "SCLU", "MUON"});
    HBSETR();
    HESETR();
  }
  // The barrel strip of wedge 1 and layer l nearest to x = 0.02 r + x0.
  static int strip_on_ray(int layer, float x0) {
    const float target = 0.02f * (336 + 12.5f * (layer - 1)) + x0;
    int best = 1;
    float d = 1e9f;
    for (int s = 1; s <= 100; ++s) {
      float x = 0;
      int m = 0;
      HBSFXL(1, layer, s, x, m);
      if (std::fabs(x - target) < d) d = std::fabs(x - target), best = s;
    }
    return best;
  }
  static std::vector<int> chain(int head, int j) {
    std::vector<int> v;
    for (int l : zebra::bank::chain(down(head, j))) v.push_back(l);
    return v;
  }
  static int muon_header() { return down(RCLINK.I(lk::kHB), 3); }
};

TEST_F(HcMuon, StraightTracksThroughTheBarrel) {
  struct Case {
    const char* what;
    int first, last;   // layers with a strip
    int extra_group;   // a layer given a 4-strip group instead, 0: none
    int points;        // of the candidate, 0: none
    int near;          // strips near the road
  } cases[] = {{"all nine layers", 1, 9, 0, 9, 0},
               {"layers 1-3 missing", 4, 9, 0, 6, 0},
               {"layers 5-9 missing", 1, 4, 0, 0, 0},
               {"a wide group in layer 7", 1, 9, 7, 8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_event();
    std::vector<int32_t> words;
    for (int l = c.first; l <= c.last; ++l) {
      const int s = strip_on_ray(l, -5.0f);
      if (l == c.extra_group) {
        for (int k = 0; k < 4; ++k) words.push_back(barrel_strip(1, 1, l, s + k));
      } else {
        words.push_back(barrel_strip(1, 1, l, s));
      }
    }
    hsra({{1, words}});
    HBBAT();
    const std::vector<int> mu = chain(muon_header(), 1);
    ASSERT_EQ(mu.size(), c.points ? 1u : 0u);
    EXPECT_EQ(IQ(muon_header() + 1), c.points ? 1 : 0);
    if (c.points == 0) continue;
    const int m = mu[0];
    EXPECT_FLOAT_EQ(Q(m + 1), static_cast<float>(c.points));
    EXPECT_FLOAT_EQ(Q(m + 2), 0.25f * c.points);
    EXPECT_FLOAT_EQ(Q(m + 11), static_cast<float>(c.near));
    EXPECT_FLOAT_EQ(Q(m + 12), static_cast<float>(c.points));
    int mask = 0;
    for (int l = c.first; l <= c.last; ++l)
      if (l != c.extra_group) mask |= 1 << (l - 1);
    EXPECT_FLOAT_EQ(Q(m + 13), static_cast<float>(mask));
    EXPECT_LT(Q(m + 10), 20.0f);
    // End points at the first and last layer radii, phi near the wedge.
    EXPECT_NEAR(std::hypot(Q(m + 6), Q(m + 7)), 336 + 12.5f * (c.first - 1), 1.0f);
    EXPECT_NEAR(std::hypot(Q(m + 8), Q(m + 9)), 436, 1.0f);
    EXPECT_NEAR(Q(m + 14), 7.5f * 3.14159265f / 180, 0.05f);
    // The strip clustering keeps the candidate's strips as one muon cluster.
    const std::vector<int> sc = chain(down(RCLINK.I(lk::kHB), 2), 2);
    ASSERT_GE(sc.size(), 1u);
    const int cl = sc.back();
    EXPECT_EQ(IQ(cl + 7), 1);
    EXPECT_EQ(IQ(cl + 2), c.points);
    EXPECT_EQ(LQ(cl - 2), m);
    EXPECT_GT(IQ(m - 5), 0);
  }
}

TEST_F(HcMuon, NearbyStripsRejectTheRoad) {
  struct Case {
    int reset;
    bool muon_cluster;   // a cluster with word 7 = 1 is left
  } cases[] = {{1, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    fresh_event();
    HCCCOM.I(24) = c.reset;
    std::vector<int32_t> words;
    for (int l = 1; l <= 9; ++l) words.push_back(barrel_strip(1, 1, l, strip_on_ray(l, -5.0f)));
    // Twelve strips 2-5 cm off the road in layers 3-5, in groups of four
    // (too wide to be points of a road).
    for (int l = 3; l <= 5; ++l)
      for (int k = 2; k <= 5; ++k) words.push_back(barrel_strip(2, 1, l, strip_on_ray(l, -5.0f) + k));
    hsra({{1, words}});
    HBBAT();
    EXPECT_EQ(IQ(muon_header() + 1), 0);
    bool flagged = false;
    for (int l : chain(down(RCLINK.I(lk::kHB), 2), 2)) flagged = flagged || IQ(l + 7) == 1;
    EXPECT_EQ(flagged, c.muon_cluster);
  }
  HCCCOM.I(24) = 1;
}

TEST_F(HcMuon, TooManyGroupsInAnEndcapLayer) {
  std::vector<int32_t> words;
  for (int g = 0; g < 51; ++g) words.push_back(endcap_strip(1, 1, 1 + g / 16, 8, 1 + 3 * (g % 16)));
  for (int l = 1; l <= 7; ++l) words.push_back(endcap_strip(1, 1, 2, l, 10));
  hsra({{25, words}});
  HEBAT();
  EXPECT_EQ(count_lines("More than 50 clusters in one layer"), 1) << out;
  EXPECT_EQ(IQ(down(RCLINK.I(lk::kHE), 3) + 1), 0);
}

TEST_F(HcMuon, EndcapTrack) {
  // Strip 60 of quadrant 2 (y > 0, x < 0) in all eight layers of end 2.
  std::vector<int32_t> words;
  for (int l = 1; l <= 8; ++l) words.push_back(endcap_strip(2, 2, 2, l, 12));
  hsra({{30, words}});
  HEBAT();
  const std::vector<int> mu = chain(down(RCLINK.I(lk::kHE), 3), 1);
  ASSERT_EQ(mu.size(), 1u);
  const int m = mu[0];
  EXPECT_FLOAT_EQ(Q(m + 12), 8);
  EXPECT_NEAR(Q(m + 3), 0, 1e-5f);        // dy/dz of a track along z
  EXPECT_LT(Q(m + 4), 0);                 // x centre on the negative side
  EXPECT_FLOAT_EQ(Q(m + 7), 426.5f);      // z of the inner end point
  float y = 0;
  HESFYM(2, 60, y);
  EXPECT_NEAR(Q(m + 6), y, 1e-3f);
}

TEST_F(HcMuon, LineFitByClosedForm) {
  const float xa[5] = {1, 2, 0, 3, 4}, ya[5] = {2.9f, 5.1f, 0, 7.0f, 8.9f};
  float a = 0, b = 0, q = 0;
  HBLFIT(xa, ya, 5, a, b, q);
  // Over the four non-zero points.
  const double mx = 2.5, my = (2.9 + 5.1 + 7.0 + 8.9) / 4;
  double sxx = 0, sxy = 0, syy = 0;
  for (int i : {0, 1, 3, 4}) sxx += (xa[i] - mx) * (xa[i] - mx), sxy += (xa[i] - mx) * (ya[i] - my),
                             syy += (ya[i] - my) * (ya[i] - my);
  EXPECT_NEAR(a, sxy / sxx, 1e-5);
  EXPECT_NEAR(b, my - sxy / sxx * mx, 1e-5);
  EXPECT_NEAR(q, (syy - sxy / sxx * sxy) / 2, 1e-5);
  const float same[3] = {2, 2, 2};
  HBLFIT(same, ya, 3, a, b, q);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(q, 0.0f);
}

}  // namespace
