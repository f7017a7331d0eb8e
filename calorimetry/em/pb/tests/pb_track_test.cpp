// Multiplicities along tracks: the inverse geometry against PBS2TP and
// PBWPHI, and the channels a direction collects, neighbours included.
#include <cmath>
#include <vector>

#include "calorimetry/em/pb/tests/pb_fixture.hpp"

namespace {

using pbtest::PbTest;
using zebra::bank::link;

class PbTrack : public PbTest {
 protected:
  void SetUp() override {
    PbTest::SetUp();
    prepare(1);
  }
};

TEST_F(PbTrack, InverseGeometry) {
  // Wire codes and fractions back from their Rphi (half-way between the
  // two layers the corrections of both apply and the nearer one wins).
  for (int s : {1, 9, 16})
    for (int code = 0; code <= 190; code += 7)
      for (float f : {0.0f, 0.25f, 0.45f}) {
        float rphi = 0, back = 0;
        int w = -1;
        PBWPHI(s, static_cast<float>(code) + f, rphi);
        PBPHIW(s, rphi, w, back);
        EXPECT_NEAR(w + back, code + f, 2e-4) << s << " " << code << " " << f;
      }
  // Beyond the last wire: wire 191 and a fraction above 1.
  float rphi = 0, frac = 0;
  int w = 0;
  PBWPHI(3, 191, rphi);
  PBPHIW(3, rphi + 2.0f, w, frac);
  EXPECT_EQ(w, 191);
  EXPECT_GT(frac, 1.0f);
  // The sector-frame coordinates of a direction invert PBS2TP.
  for (int s : {1, 6, 16})
    for (auto [u, v] : {std::pair{10.0f, -20.0f}, std::pair{-150.0f, -120.0f}, std::pair{30.0f, 40.0f}}) {
      float th = 0, ph = 0, u2 = 0, v2 = 0, r2 = 0, z2 = 0;
      int s2 = 0;
      PBS2TP(s, u, v, th, ph);
      PBCTPB(th, ph, s2, u2, v2, r2, z2);
      EXPECT_EQ(s2, s);
      EXPECT_NEAR(u2, u, 1e-3) << s;
      EXPECT_NEAR(v2, v, 1e-3) << s;
      EXPECT_NEAR(PBWZU(r2, z2), u2, 1e-5);
    }
}

TEST_F(PbTrack, ChannelsWithinTheWindowAndTheNeighbourSector) {
  // Sector 16 near its last wire and sector 1 near its first: strips and
  // wires where a direction at the boundary crosses.
  const double phi = 2 * M_PI - 1e-4, theta = M_PI / 2;
  int s = 0;
  float u = 0, v = 0, rphi = 0, z = 0;
  PBCTPB(static_cast<float>(theta), static_cast<float>(phi), s, u, v, rphi, z);
  ASSERT_EQ(s, 16);
  int w = 0;
  float frac = 0;
  PBPHIW(16, rphi, w, frac);
  const int strip_u = static_cast<int>(std::lround(u / 1.1f + 239.5f)), strip_v = static_cast<int>(std::lround(v / 1.1f + 239.5f));
  std::vector<uint32_t> b = {address(15, false, 0, static_cast<uint32_t>(strip_u)), 2, 1024 + 303, 1024 + 303,
                             address(15, false, 1, static_cast<uint32_t>(strip_v)), 2, 1024 + 303, 1024 + 303};
  // The wire under the crossing: inner (odd) or outer (even) code.
  const int idx = w % 2 ? (w - 1) / 2 : 96 + w / 2;
  b.push_back(address(15, true, idx >= 96 ? 1 : 0, static_cast<uint32_t>(idx % 96)));
  b.push_back(2), b.push_back(0), b.push_back(2048 + 675);
  // Sector 1: the same strips' partners across the boundary.
  float u1 = 0, v1 = 0, r1 = 0, z1 = 0;
  int s1 = 0;
  PBCTPB(static_cast<float>(theta), 1e-4f, s1, u1, v1, r1, z1);
  ASSERT_EQ(s1, 1);
  const int su1 = static_cast<int>(std::lround(u1 / 1.1f + 239.5f)), sv1 = static_cast<int>(std::lround(v1 / 1.1f + 239.5f));
  for (uint32_t x : {address(0, false, 0, static_cast<uint32_t>(su1)), 2u, 1024u + 607, 1024u + 607,
                     address(0, false, 1, static_cast<uint32_t>(sv1)), 2u, 1024u + 607, 1024u + 607})
    b.push_back(x);
  raw(b);
  PBBAT();
  float mult[3];
  PBWMUL(static_cast<float>(theta), static_cast<float>(phi), mult);
  // Sector 16's channels within the window, then sector 1's at sector 16's
  // coordinates: at the boundary the two sectors' frames differ, so only
  // sector 16's are certain to lie within it.
  EXPECT_GE(mult[0], 303 / 303.75f - 1e-4) << "at least the strip under the crossing";
  EXPECT_NEAR(mult[2], 1.0f, 1e-4) << "the wire under the crossing";
  EXPECT_LT(mult[0], 7.0f);
  // A direction far from any cluster collects nothing.
  float none[3];
  PBWMUL(static_cast<float>(theta), 3.0f, none);
  EXPECT_EQ(none[0], 0.0f);
  EXPECT_EQ(none[1], 0.0f);
  EXPECT_EQ(none[2], 0.0f);
}

}  // namespace
