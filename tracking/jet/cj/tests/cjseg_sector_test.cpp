// The sector banks around the segment chain: the time offset of the
// drift-space points and the hit banks of a sector in the global frame; the
// match of two pieces within a sector with its gap tested first; the link
// area of a sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "libs/qw.hpp"

#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using cjt::CjSegTest;
using cjt::Helix;
using xtavo_test::book_words;

// The link area of a sector in the form of before: every word through the
// bank's link function.
void links_of_before(int isect) {
  CJLBKS.I(5) = 0;
  CJLBKS.I(14) = 0;
  const int da = RCLINK.I(lk::kDA);
  if (da >= 1 && (CJLBKS.I(3) = jc::link(da, 2)) > 0 && (CJLBKS.I(4) = jc::link(CJLBKS.I(3), 3)) > 0) {
    for (int k = 6; k <= 13; ++k) CJLBKS.I(k) = 0;
    CJLBKS.I(5) = jc::link(CJLBKS.I(4), isect);
    if (CJLBKS.I(5) > 0) {
      for (int k = 1; k <= 8; ++k) CJLBKS.I(5 + k) = jc::link(CJLBKS.I(5), k);
      if (jc::nl(CJLBKS.I(5)) > 14) CJLBKS.I(14) = jc::link(CJLBKS.I(5), 15);
    }
    for (int k = 15; k <= 23; ++k) CJLBKS.I(k) = 0;
    if (CJLBKS.I(14) > 0) {
      CJLBKS.I(15) = jc::link(CJLBKS.I(14), 1);
      CJLBKS.I(22) = jc::link(CJLBKS.I(14), 2);
      CJLBKS.I(23) = jc::link(CJLBKS.I(14), 3);
      for (int k = 5; k <= 10; ++k) CJLBKS.I(11 + k) = jc::link(CJLBKS.I(14), k);
    }
  }
  for (int k = 24; k <= 44; ++k) CJLBKS.I(k) = 0;
  const int cd = RCLINK.I(lk::kCD);
  if (cd <= 0) return;
  const int cj = cjs::cj_bank();
  if (cj == 0) return;
  CJLBKS.I(24) = jc::link(cj, 5);
  if (CJLBKS.I(24) > 0) {
    CJLBKS.I(25) = jc::link(CJLBKS.I(24), isect);
    if (CJLBKS.I(25) > 0)
      for (int k = 1; k <= 19; ++k) CJLBKS.I(25 + k) = jc::link(CJLBKS.I(25), k);
  }
  CJLBKS.I(49) = jc::link(cj, 2);
  if (CJLBKS.I(49) == 0) return;
  CJLBKS.I(50) = jc::link(CJLBKS.I(49), isect);
  for (int k = 1; k <= 6; ++k) CJLBKS.I(50 + k) = CJLBKS.I(50) > 0 ? jc::link(CJLBKS.I(50), k) : 0;
}

class CjMatchTest : public CjSegTest {
 protected:
  static std::vector<float> piece(const Helix& h, float xin, float xout, int npt) {
    return CjSegTest::piece(h, xin, xout, npt, true);
  }
  // The match with the gap first gives CJ1MCH's match, and its words where
  // they match.
  static void same_match(const std::vector<float>& a, const std::vector<float>& b, int& matched, const char* what) {
    int m1 = -1, m2 = -1;
    float r1[10], r2[10];
    CJ1MCH(a.data(), b.data(), m1, r1);
    cjs::match_or_gap(a.data(), b.data(), m2, r2);
    ASSERT_EQ(m1, m2) << what;
    if (m1 != 2) return;
    ++matched;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(std::bit_cast<uint32_t>(r1[k]), std::bit_cast<uint32_t>(r2[k])) << what << k;
  }
};

// Pieces of random helices, continuing one another or not, with gaps and
// overlaps across the limits, and the gap's limits themselves.
TEST_F(CjMatchTest, MatchWithTheGapFirstIsCJ1MCHs) {
  for (int k = 41; k <= 46; ++k) CJMCUT.R(k) = 1.0f;  // every criterion on
  std::mt19937 rng(9);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  int matched = 0, tried = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    Helix h;
    h.kappa = (u(0, 1) < 0.5 ? -1.0 : 1.0) * u(1.0e-4, 2.5e-3);
    h.phi0 = u(-0.5, 0.5), h.d0 = u(-1.0, 1.0), h.tanl = u(-1.0, 1.0), h.z0 = u(-20.0, 20.0);
    Helix g = h;
    if (trial % 3 == 1) g.kappa *= 1.0 + u(-0.3, 0.3), g.phi0 += u(-0.02, 0.02), g.z0 += u(-5.0, 5.0);
    if (trial % 3 == 2) g.tanl += u(-0.2, 0.2);
    const float bin = static_cast<float>(u(25.0, 100.0)), bout = bin + static_cast<float>(u(3.0, 40.0));
    const float ain = bout + static_cast<float>(u(-9.0, 30.0)), aout = ain + static_cast<float>(u(3.0, 40.0));
    const std::vector<float> b = piece(h, bin, bout, 20 + trial % 30), a = piece(g, ain, aout, 10 + trial % 40);
    same_match(a, b, matched, "inner b");
    same_match(b, a, matched, "outer b");
    tried += 2;
  }
  // The gap's limits and a piece starting below the other's inner end.
  Helix h;
  for (float gap : {-CJMCUT.R(cjmcut::kOverlap), std::nextafter(-CJMCUT.R(cjmcut::kOverlap), -10.0f),
                    CJMCUT.R(cjmcut::kGap), std::nextafter(CJMCUT.R(cjmcut::kGap), 100.0f), 0.0f, -0.0f}) {
    const std::vector<float> b = piece(h, 40.0f, 70.0f, 30), a = piece(h, 70.0f + gap, 120.0f, 40);
    same_match(a, b, matched, "limit");
  }
  const std::vector<float> b = piece(h, 40.0f, 83.0f, 30), a = piece(h, 38.0f, 130.0f, 40);
  same_match(a, b, matched, "below");
  // NaN ends never match either way.
  std::vector<float> n = piece(h, 80.0f, 120.0f, 40);
  n[2] = std::numeric_limits<float>::quiet_NaN();
  same_match(n, b, matched, "nan");
  EXPECT_GT(matched, tried / 20);
  CJME1I();
}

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
  const int32_t control = CJCNTL.I(cjcntl::kT0Cal);
  for (const Case& c : cases) {
    next_event();
    book_tree();
    book_sector(kSector, {{20, 1000, 0}, {21, 2500, 30}, {90, 40000, -200}});
    CJSECT.R(122) = c.offset;
    CJCNTL.I(cjcntl::kT0Cal) = c.clear;
    points(kSector);
    CJCNTL.I(cjcntl::kT0Cal) = control;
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
  const int32_t selector = CJCNTL.I(cjcntl::kFrame);
  for (int frame : {0, 2}) {
    CJCNTL.I(cjcntl::kFrame) = frame;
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
  CJCNTL.I(cjcntl::kFrame) = selector;
}

// The sector's digit, working and hit banks with more, fewer or no links
// than the area takes, each with a bank missing on the way: the words (and
// those a missing bank leaves alone) are those of before.
TEST_F(CjSegTest, LinkAreaOfASectorIsThatOfTheBanksLinks) {
  struct Case {
    int ds_links, below_links, sw_links, hs_links;
  };
  const Case cases[] = {{14, 0, 19, 6}, {15, 10, 22, 9}, {20, 2, 7, 4}, {5, 0, 0, 0}, {16, 12, 19, 3}};
  // A bank at every other link of l up to n.
  auto fill = [](int l, int n) {
    for (int j = 1; j <= n; j += 2) book_words("CJXX", l, j, {j});
  };
  for (const Case& c : cases) {
    next_event();
    book_tree();
    const int dg = jc::link(jc::link(RCLINK.I(lk::kDA), 2), 3);
    const int ds = book_words("CJDS", dg, kSector, {0}, c.ds_links);
    fill(ds, std::min(c.ds_links, 9));
    if (c.ds_links >= 15) fill(book_words("CJDB", ds, 15, {0}, c.below_links), c.below_links);
    const int cj = RCLINK.I(lk::kCJ);
    if (c.sw_links > 0) fill(book_words("CJSW", jc::link(cj, 5), kSector, {0}, c.sw_links), c.sw_links);
    if (c.hs_links > 0) fill(book_words("CJHS", jc::link(cj, 2), kSector, {0}, c.hs_links), c.hs_links);
    // Each variant takes one bank away for the call.
    struct Cut {
      const char* what;
      int32_t* word;
    };
    const int da = RCLINK.I(lk::kDA), cd = RCLINK.I(lk::kCD);
    int32_t none = 0;
    const Cut cuts[] = {{"all there", &none},           {"no raw data", &RCLINK.I(lk::kDA)},
                        {"no CJRA", &LQ(da - 2)},       {"no digit top", &LQ(jc::link(da, 2) - 3)},
                        {"no CD", &RCLINK.I(lk::kCD)},  {"no CJ", &LQ(cd - 2)},
                        {"no working top", &LQ(cj - 5)}, {"no hit top", &LQ(cj - 2)}};
    for (const Cut& cut : cuts) {
      const int32_t kept = *cut.word;
      for (int sect : {kSector, kSector + 1}) {
        int32_t before[57], now[57];
        for (int pass = 0; pass < 2; ++pass) {
          for (int k = 3; k <= 56; ++k) CJLBKS.I(k) = 7000 + k;
          *cut.word = 0;
          if (pass == 0) {
            links_of_before(sect);
          } else {
            CJFDBP(sect);
            CJFPBP(sect);
          }
          *cut.word = kept;
          RCLINK.I(lk::kCJ) = cj;
          for (int k = 3; k <= 56; ++k) (pass == 0 ? before : now)[k] = CJLBKS.I(k);
        }
        for (int k = 3; k <= 56; ++k)
          EXPECT_EQ(now[k], before[k]) << cut.what << ", sector " << sect << ", links " << c.ds_links << "/"
                                       << c.sw_links << ", word " << k;
      }
    }
  }
}

}  // namespace
