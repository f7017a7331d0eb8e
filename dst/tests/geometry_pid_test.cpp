#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using dsttest::Event;

std::vector<int> neighbours(int b) {
  int32_t list[8];
  int n = 0;
  QGNBCT(b, list, n);
  return n < 0 ? std::vector<int>{-1} : std::vector<int>(list, list + n);
}

TEST(LeadGlassGeometry, BarrelNeighbours) {
  EXPECT_EQ(neighbours(1), (std::vector<int>{2, 9382, 60, 9383, 61}));
  EXPECT_EQ(neighbours(9440), (std::vector<int>{9381, 9439, 59, 9380, 58}));
  EXPECT_EQ(neighbours(100), (std::vector<int>{101, 41, 99, 159, 42, 40, 158, 160}));
  EXPECT_EQ(neighbours(59), (std::vector<int>{9440, 58, 118, 9439, 117}));
  EXPECT_EQ(neighbours(9382), (std::vector<int>{9383, 9323, 1, 9324, 2}));
  EXPECT_EQ(neighbours(0), (std::vector<int>{-1}));
  EXPECT_EQ(neighbours(9441), (std::vector<int>{-1}));
}

TEST(LeadGlassGeometry, EndcapCodesAndContacts) {
  EXPECT_EQ(QGEECE(11020), 11460);
  EXPECT_EQ(QGEECE(23939), 9440 + 3200 + 1560 + 39);
  struct Case {
    int a, b;
    bool m1, m2;
  } cases[] = {{21010, 21111, true, false}, {11010, 21010, false, false}, {21010, 21011, true, true},
               {21010, 21010, true, true},  {21010, 21012, false, false}, {21010, 20910, true, true},
               {21010, 21209, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(QGCNTC(c.a, c.b, 1), c.m1) << c.a << " " << c.b;
    EXPECT_EQ(QGCNTC(c.a, c.b, 2), c.m2) << c.a << " " << c.b;
  }
}

struct Place {
  int ntype;
  float x, y, zf, len, za, zb;
};
Place place(int code) {
  Place p;
  QGBXYZ(code, p.ntype, p.x, p.y, p.zf, p.len, p.za, p.zb);
  return p;
}

TEST(LeadGlassGeometry, EndcapBlocksOfTheBuiltInModel) {
  EXPECT_EQ(place(22020).ntype, 0);
  // No block at the beam hole, whatever the end: all words plain zeros
  // (end 1 turns no zero into a negative one).
  for (int code : {2020, 12020, 22020, 32020}) {
    Place q = place(code);
    EXPECT_EQ(q.ntype, 0) << code;
    for (float v : {q.x, q.y, q.zf, q.len, q.za, q.zb}) {
      EXPECT_EQ(v, 0.0f) << code;
      EXPECT_FALSE(std::signbit(v)) << code;
    }
  }
  Place p = place(22120);
  EXPECT_EQ(p.ntype, 0);
  EXPECT_NEAR(p.x, 0.0f, 1e-5);
  EXPECT_NEAR(p.y, 9.4f, 1e-5);
  struct Case {
    int code, ntype;
    float x, y, zf, len, za, zb;
  } cases[] = {
      {22026, 11, 56.4f, 0.0f, 237.5f, 52.0f, 221.9f, 290.5f},     // inner plate
      {12026, 11, 56.4f, 0.0f, -237.5f, 52.0f, -221.9f, -290.5f},  // end 1 mirrored in z
      {22031, 10, 103.4f, 0.0f, 220.0f, 52.0f, 219.4f, 290.5f},    // rounded front face
      {23434, 70, 131.6f, 131.6f, 253.0f, 35.0f, 252.4f, 303.5f},  // corner block, raised
  };
  for (const Case& c : cases) {
    Place q = place(c.code);
    EXPECT_EQ(q.ntype, c.ntype) << c.code;
    EXPECT_NEAR(q.x, c.x, 1e-4) << c.code;
    EXPECT_NEAR(q.y, c.y, 1e-4) << c.code;
    EXPECT_NEAR(q.zf, c.zf, 1e-4) << c.code;
    EXPECT_NEAR(q.len, c.len, 1e-4) << c.code;
    EXPECT_NEAR(q.za, c.za, 1e-4) << c.code;
    EXPECT_NEAR(q.zb, c.zb, 1e-4) << c.code;
  }
  // The four quadrants are quarter turns of one another and every place
  // sits on the square grid.
  for (int c = 1; c <= 39; ++c)
    for (int r = 1; r <= 39; ++r) {
      if (c == 20 && r == 20) continue;
      Place q = place(20000 + 100 * c + r);
      ASSERT_NEAR(q.x, (r - 20) * 9.4f, 1e-3) << c << " " << r;
      ASSERT_NEAR(q.y, (c - 20) * 9.4f, 1e-3) << c << " " << r;
      Place turned = place(20000 + 100 * (40 - r) + c);
      ASSERT_EQ(q.ntype, turned.ntype) << c << " " << r;
      ASSERT_FLOAT_EQ(q.zf, turned.zf) << c << " " << r;
    }
}

TEST(LeadGlassGeometry, QuadrantModelBlockTypes) {
  struct Case {
    int i, j, ntype;
    float xq, yq, zf, len, za, zb;
  } cases[] = {
      {4, 5, 40, 470, 282, 2375, 520, 2219, 2905},    // first limit, plate in front
      {3, 7, 10, 658, 188, 2220, 520, 2214, 2905},    // line 3 column 7: its own front face
      {1, 13, 20, 1222, 0, 2270, 420, 2264, 2905},    // front face rounded up
      {10, 16, 30, 1504, 846, 2430, 380, 2424, 3005},
      {1, 19, 50, 1786, 0, 2420, 380, 2414, 3005},    // below 45 degrees, edge without raise
      {19, 7, 51, 658, 1692, 2440, 380, 2434, 3005},  // above 45 degrees
      {6, 19, 60, 1786, 470, 2490, 380, 2484, 3025},  // raised edge in lines 1-15
      {18, 10, 60, 940, 1598, 2500, 380, 2494, 3035}, // raised edge in lines 16-20
      {20, 6, 0, 564, 1786, 0, 0, 0, 0},              // beyond the last column
      {21, 1, 0, 0, 0, 0, 0, 0, 0},                   // no such line
  };
  for (const Case& c : cases) {
    int nt = -1;
    float xq, yq, zf, len, za, zb;
    QGQUAD(c.i, c.j, nt, xq, yq, zf, len, za, zb);
    EXPECT_EQ(nt, c.ntype) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(xq, c.xq) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(yq, c.yq) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(zf, c.zf) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(len, c.len) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(za, c.za) << c.i << " " << c.j;
    EXPECT_FLOAT_EQ(zb, c.zb) << c.i << " " << c.j;
  }
}

TEST(LeadGlassGeometry, LineFromTheOriginThroughTheEndcap) {
  float t = 56.4f / 250.0f;
  float theta = std::atan(t);
  int32_t list[80];
  float dlen[80];
  for (int end : {2, 1}) {
    int n = -1;
    QGTRAJ(end == 2 ? theta : fortran::pi<float> - theta, 0.0f, n, list, dlen);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0], end * 10000 + 2026);
    EXPECT_NEAR(dlen[0], (61.1f / t - 237.5f) * std::sqrt(1 + t * t), 1e-2);
  }
  // tan THETA = 0.25 along x, then along y: the front of block R = 26 and
  // most of the shorter-fronted R = 27, clipped to their z ranges.
  for (float ph : {0.0f, fortran::pi<float> / 2}) {
    int n = -1;
    QGTRAJ(std::atan(0.25f), ph, n, list, dlen);
    ASSERT_EQ(n, 2) << ph;
    EXPECT_EQ(list[0], ph == 0.0f ? 22026 : 22620);
    EXPECT_EQ(list[1], ph == 0.0f ? 22027 : 22720);
    EXPECT_NEAR(dlen[0], (61.1f * 4 - 237.5f) * std::sqrt(1.0625f), 1e-2);
    EXPECT_NEAR(dlen[1], (269.0f - 61.1f * 4) * std::sqrt(1.0625f), 1e-2);
  }
  // Along the beam axis no block is crossed.
  int n = -1;
  QGTRAJ(0.0f, 1.0f, n, list, dlen);
  EXPECT_EQ(n, 0);
  // A steeper line in another quadrant: every block listed is crossed
  // inside its z range and the lengths are positive.
  QGTRAJ(0.5f, 2.3f, n, list, dlen);
  ASSERT_GT(n, 0);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(list[k] / 10000, 2);
    EXPECT_GT(dlen[k], 0.0f);
    EXPECT_NE(place(list[k]).ntype, 0);
  }
}

class EndcapHits : public Event {};

TEST_F(EndcapHits, TouchingHitBlocks) {
  int32_t list[16];
  int n = -1;
  RCLINK.I(lk::kEC) = 0;
  QGNECT(21010, list, n);
  EXPECT_EQ(n, 0);
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "EC", 6, 6, 0, 2, 0);
  RCLINK.I(lk::kEC) = LQ(RCLINK.I(lk::kREV) - 3);
  QGNECT(21010, list, n);
  EXPECT_TRUE(printed("NO EE BANK!"));
  MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -5, "EE", 4, 4, 0, 2, 0);
  QGNECT(21010, list, n);
  EXPECT_TRUE(printed("NO EENG BANK!"));
  const int codes[] = {21010, 21111, 21012, 11010, 20909, 21009};
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 5), -2, "EENG", 0, 0, 1 + 3 * 6, 3, 0);
  int lng = LQ(LQ(RCLINK.I(lk::kEC) - 5) - 2);
  Q(lng + 1) = 6.0f;
  for (int k = 1; k <= 6; ++k) Q(lng + 3 * k - 1) = static_cast<float>(codes[k - 1]);
  QGNECT(21010, list, n);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{21111, 20909, 21009}));
  // A corrupt count or code is skipped, not trusted.
  Q(lng + 1) = 1.0e30f;
  QGNECT(21010, list, n);
  EXPECT_EQ(n, 0);
  Q(lng + 1) = 6.0f;
  Q(lng + 5) = -1.0e30f;
  QGNECT(21010, list, n);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{20909, 21009}));
  RCLINK.I(lk::kEC) = 0;
}

TEST_F(EndcapHits, GeometryFromLoadedBanks) {
  auto bank = [&](int jb, int nd) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -jb, "EEGM", 0, 0, nd, 2, 0);
    return LQ(RCLINK.I(lk::kREV) - jb);
  };
  int lgeo = bank(3, 1);
  Q(lgeo + 1) = 10.0f;
  int lkey = bank(4, 2);
  IQ(lkey + 1) = 101;
  IQ(lkey + 2) = 106;
  int lb[5];
  for (int w = 0; w < 5; ++w) lb[w] = bank(5 + w, 2);
  IQ(lb[0] + 2) = 11;
  Q(lb[1] + 2) = 230.0f;
  Q(lb[2] + 2) = 50.0f;
  Q(lb[3] + 2) = 225.0f;
  Q(lb[4] + 2) = 300.0f;
  EECLNK.I(2) = lgeo;
  EECLNK.I(16) = lkey;
  for (int w = 0; w < 5; ++w) EECLNK.I(17 + w) = lb[w];
  int nt;
  float x, y, zf, len, za, zb;
  QGBXYZ(12026, nt, x, y, zf, len, za, zb);  // quadrant key 106, end 1
  EXPECT_EQ(nt, 11);
  EXPECT_FLOAT_EQ(x, 60.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(zf, -230.0f);
  EXPECT_FLOAT_EQ(len, 50.0f);
  EXPECT_FLOAT_EQ(za, -225.0f);
  EXPECT_FLOAT_EQ(zb, -300.0f);
  QGBXYZ(21820, nt, x, y, zf, len, za, zb);  // key 102: not in the list
  EXPECT_EQ(nt, 0);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, -20.0f);
  EXPECT_FLOAT_EQ(zf, 0.0f);
  EECLNK.clear();
}

}  // namespace
