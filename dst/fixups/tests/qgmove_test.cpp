// A CTRK helix moved to a new reference point, and the MLLH word's values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "libs/qw.hpp"
#include "testing/job_fixture.hpp"

namespace {

class Qgmove : public xtavo_test::JobTest {};

// QGMOVE reads its track from the stored CTRK bank, so the expected numbers come from QWMOVE,
// given the same helix, covariance and point directly.
TEST_F(Qgmove, HelixAtTheNewPointAndItsMomentum) {
  fixuptest::gnrl_event({.bz = 4.35f});
  int a, b;
  const float h[5] = {-0.0021f, 1.2f, 0.04f, 0.7f, -1.5f};
  float c[15];
  for (int i = 0; i < 15; ++i) c[i] = 1e-5f * (i + 1) * (i % 3 == 0 ? 2 : 1);
  std::array<int32_t, 21> ti{};
  std::array<float, 74> tr{};
  const int32_t hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  const int32_t cw[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                          QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                          QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
  // The JC constants count words from 1, so each index into the C++ array is one lower.
  for (int i = 0; i < 5; ++i) tr[hw[i] - 1] = h[i];
  for (int i = 0; i < 15; ++i) tr[cw[i] - 1] = c[i];
  QGSBLK("CTRK", 1, 21, ti.data(), a, 74, tr.data(), b);
  // Track 2 is all zeros, so a result taken from the wrong row cannot match.
  QGSBLK("CTRK", 2, 21, ti.data(), a, 74, std::array<float, 74>{}.data(), b);

  const float xp[3] = {0.3f, -0.2f, 1.0f};
  float helix[5], cov[15], p[3];
  QGMOVE(1, xp, helix, cov, p);
  float wh[5], wc[15];
  QWMOVE(h[0], h[1], h[2], h[3], h[4], c, xp[0], xp[1], xp[2], 1, wh[0], wh[1], wh[2], wh[3], wh[4], wc);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(helix[i], wh[i]) << i;
  for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(cov[i], wc[i]) << i;
  // The reference point did shift the helix: an unmoved copy would leave the D0 word and its EM33
  // variance as stored.
  EXPECT_NE(helix[2], h[2]);
  EXPECT_NE(cov[5], c[5]);
  // The booked field and the absolute curvature give pt = 4.35 / 0.0021 * 0.00014989624, about
  // 0.3105. The sign of the curvature must not reach p.
  const double pt = 4.35 / 0.0021 * 0.00014989624;
  EXPECT_NEAR(p[0], pt * std::cos(wh[1]), 1e-5);
  EXPECT_NEAR(p[1], pt * std::sin(wh[1]), 1e-5);
  EXPECT_NEAR(p[2], pt * wh[3], 1e-5);
}

TEST(Qgctma, PackedValues) {
  struct Case {
    int word;
    // Each value is a 10-bit field n read as n / 10 - 2.3, lowest field first. So 230 gives 20.7,
    // 23 gives 0.0, 1023 gives 100.0 and 5 gives -1.8.
    float a, b, c;
  } cases[] = {
      {230 * 1024 * 1024 + 230 * 1024 + 230, 20.7f, 20.7f, 20.7f},
      {0, -2.3f, -2.3f, -2.3f},
      {23 + 1023 * 1024 + 5 * 1024 * 1024, 0.0f, 100.0f, -1.8f},
  };
  for (const Case& c : cases) {
    float a, b, cc;
    QGCTMA(c.word, a, b, cc);
    EXPECT_FLOAT_EQ(a, c.a) << c.word;
    EXPECT_FLOAT_EQ(b, c.b) << c.word;
    EXPECT_FLOAT_EQ(cc, c.c) << c.word;
  }
}

}  // namespace
