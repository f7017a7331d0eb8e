// The sector banks around the segment chain: the time offset of the
// drift-space points and the hit banks of a sector in the global frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using cjt::CjSegTest;

// The control word that clears the time offset clears it for the whole
// sector and the points are those of no offset; without it the offset
// moves every drift distance by the same amount.
TEST_F(CjSegTest, TimeOffsetOfTheDriftSpacePointsAndItsClearing) {
  struct Case {
    const char* name;
    int clear;
    float offset;
  };
  const Case cases[] = {{"no offset", 0, 0.0f}, {"offset kept", 0, 3.0f}, {"offset cleared", 1, 3.0f}};
  float di0[3] = {};
  const int32_t control = CJCNTL.I(2);
  for (const Case& c : cases) {
    next_event();
    book_tree();
    book_sector(kSector, {{20, 1000, 0}, {21, 2500, 30}, {90, 40000, -200}});
    CJSECT.R(122) = c.offset;
    CJCNTL.I(2) = c.clear;
    points(kSector);
    CJCNTL.I(2) = control;
    const float v = (CJSECT.R(123) + CJSECT.R(124)) / 2.0f;
    EXPECT_EQ(CJSECT.R(122), c.clear != 0 ? 0.0f : c.offset) << c.name;
    for (int i = 1; i <= 3; ++i) {
      const float di = cjs::pr(cjs::kDI, i);
      if (c.offset == 0.0f || c.clear != 0) {
        if (c.offset == 0.0f) di0[i - 1] = di;
        EXPECT_EQ(di, di0[i - 1]) << c.name << " point " << i;
      } else {
        EXPECT_NEAR(di - di0[i - 1], c.offset * v, 1e-4f) << c.name << " point " << i;
      }
      // Real data of this experiment number: no near-wire correction.
      EXPECT_EQ(di, cjs::pr(cjs::kDR, i)) << c.name << " point " << i;
    }
    CJSECT.R(122) = 0.0f;
  }
}

// Points of no segment keep the empty words and the sector's azimuth; the
// others take the rotated drift-frame point, its azimuth and its code. The
// sixth bank is zero throughout.
TEST_F(CjSegTest, HitBanksOfAssignedAndFreePoints) {
  book_tree();
  book_sector(kSector, {{10, 900, 0}, {11, 1800, 40}, {12, 2700, -40}, {13, 3600, 80}, {14, 4500, 0}});
  points(kSector);
  const int codes[5] = {0, 2, -1, 7, 1};
  for (int i = 1; i <= 5; ++i) {
    cjs::pi(cjs::kCO, i) = codes[i - 1];
    cjs::pr(cjs::kXD, i) = 30.0f + 0.5f * static_cast<float>(i);
    cjs::pr(cjs::kYD, i) = -2.0f + 0.25f * static_cast<float>(i);
    cjs::pr(cjs::kZD, i) = 10.0f * static_cast<float>(i);
    cjs::pr(cjs::kFI, i) = -0.3f + 0.1f * static_cast<float>(i);
  }
  const int32_t selector = CJCNTL.I(25);
  for (int frame : {0, 2}) {
    CJCNTL.I(25) = frame;
    int ierr = -1;
    CJSMRS(kSector, ierr);
    EXPECT_EQ(ierr, 0);
    const int hs = jc::link(CJLBKS.I(49), kSector);
    ASSERT_GT(hs, 0);
    EXPECT_EQ(IQ(hs + 1), 5);
    const int k = 2 * (kSector - 1) + (frame == 2 ? 1 : 0);
    const float c = CJSECT.R(66 + k), s = CJSECT.R(18 + k);
    const float phi = static_cast<float>(2 * kSector - 1) * CJCONS.R(6);
    for (int i = 1; i <= 5; ++i) {
      const float hx = Q(jc::link(hs, 1) + i), hy = Q(jc::link(hs, 2) + i), hz = Q(jc::link(hs, 3) + i),
                  hf = Q(jc::link(hs, 4) + i);
      const int hc = IQ(jc::link(hs, 5) + i);
      EXPECT_EQ(Q(jc::link(hs, 6) + i), 0.0f) << i;
      if (codes[i - 1] <= 0) {
        EXPECT_EQ(hx, -1.0E35f) << i;
        EXPECT_EQ(hy, -1.0E35f) << i;
        EXPECT_EQ(hz, -1.0E35f) << i;
        EXPECT_EQ(hf, phi) << i;
        EXPECT_EQ(hc, 0) << i;
        continue;
      }
      const float xd = cjs::pr(cjs::kXD, i), yd = cjs::pr(cjs::kYD, i);
      EXPECT_EQ(hx, c * xd - s * yd) << i;
      EXPECT_EQ(hy, c * yd + s * xd) << i;
      EXPECT_EQ(hz, cjs::pr(cjs::kZD, i)) << i;
      EXPECT_EQ(hf, std::fmod(CJSECT.R(3) + cjs::pr(cjs::kFI, i) + phi, 2 * fortran::pi<float>)) << i;
      EXPECT_EQ(hc, codes[i - 1]) << i;
    }
  }
  CJCNTL.I(25) = selector;
}

}  // namespace
