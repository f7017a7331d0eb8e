// The momentum scaling of real-data tracks for the magnetic field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/zebra.hpp"

namespace {

class Qgpmag : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Message limits high enough for repeated messages to appear, so that a count of 1 really
    // means printed once.
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    // QGPMAG remembers across calls what it has scaled and printed. Without this the result would
    // depend on which test ran before.
    qgpmag::forget();
  }
  void TearDown() override {
    // The simulation test hangs a hand-made MC bank on this link. It is zeroed so that no later
    // test follows it.
    RCLINK.I(lk::kMC) = 0;
    JobTest::TearDown();
  }
  static void event(int exp, int evt) {
    fixuptest::gnrl_event({.exp = exp, .event = evt});
    CRO.I(cro::kExperiment) = exp;
    CRO.I(cro::kRun) = 7000;
    CRO.I(cro::kEvent) = evt;
    std::array<int32_t, 21> ti{};
    std::array<float, 74> tr{};
    for (int k = 1; k <= 2; ++k) {
      // Every word differs between the two tracks, so scaling one row twice or skipping one shows
      // up.
      tr[QGCRPA.JCP - 1] = 10.0f * k, tr[QGCRPA.JCDP - 1] = 0.5f * k, tr[QGCRPA.JCPX - 1] = 6.0f * k;
      tr[QGCRPA.JCPY - 1] = -8.0f * k, tr[QGCRPA.JCPZ - 1] = 1.0f * k, tr[QGCRPA.JCKAPP - 1] = 0.002f / k;
      int a, b;
      QGSBLK("CTRK", k, 21, ti.data(), a, 74, tr.data(), b);
    }
  }
  static float word(int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD("CTRK", k, 0, iv, oki, w, r, okr);
    return r;
  }
};

TEST_F(Qgpmag, ScalesRealDataOnceAnEvent) {
  event(9, 1);
  QGPMAG();
  // The second call on the same event must change nothing but print its message. Applied twice,
  // track 1 would have p = 10 * 1.0033 * 1.0033 = 10.066 instead of 10.033.
  QGPMAG();
  for (int k = 1; k <= 2; ++k) {
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCP), 10.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCDP), 0.5f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPX), 6.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPY), -8.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPZ), 1.0f * k * 1.0033f);
    // Only the momentum words are scaled here; the curvature keeps its stored value, unlike in
    // QGPSCA below.
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCKAPP), 0.002f / k);
  }
  EXPECT_EQ(count_lines("Using momentum scaling due to magnetic field changes."), 1) << out;
  EXPECT_EQ(count_lines("Tried to apply momentum scaling twice or more"), 1) << out;
  // The next event is scaled without the first message; simulation never.
  out.clear();
  event(9, 2);
  QGPMAG();
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 10.0f * 1.0033f);
  EXPECT_EQ(out.find("QGPMAG"), std::string::npos) << out;
  event(1009, 3);
  QGPMAG();
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 10.0f);
}

TEST_F(Qgpmag, SimulationScaleByTheGeneratedParticle) {
  // The polynomials written out here, at a few pT and both charges.
  const auto want = [](float q, double pt) {
    // The polynomial variable is log10(pT) held within -1 and 2. So 0.05 is treated as 0.1 and 300
    // as 100, while pT = 1 gives x = 0 and leaves just the constants, 1.002976 or 0.985341.
    const double x = std::min(2.0, std::max(-1.0, std::log10(pt)));
    return q < 0 ? 1.002976 + 0.008337673 * x - 0.005727021 * std::pow(x, 2) - 0.004929522 * std::pow(x, 3) +
                       0.001549242 * std::pow(x, 4) + 0.0002123343 * std::pow(x, 7)
                 : 0.985341 - 0.009487604 * x + 0.01579787 * std::pow(x, 4) - 0.01199225 * std::pow(x, 6) +
                       0.004278564 * std::pow(x, 7);
  };
  for (float q : {-1.0f, 1.0f})
    for (double pt : {0.05, 0.3, 1.0, 12.0, 45.0, 300.0})
      EXPECT_NEAR(qgpsca_factor(q, float(pt)), want(q, pt), 2e-6) << q << " " << pt;

  // Tracks matched to: a charged particle, a neutral one, a forward one
  // (pT/p below 0.7), none.
  event(1007, 1);
  CRO.I(cro::kSimVersion) = 133;
  // Each row starts with the momentum components and has the charge sixth. The first two have pT /
  // p = 5 / 5.10 = 0.98; the third has 0.5 / 2.06 = 0.24 and falls below the cut.
  const float parts[3][6] = {{3.0f, 4.0f, 1.0f, 0, 0, -1.0f}, {3.0f, 4.0f, 1.0f, 0, 0, 0.0f}, {0.3f, 0.4f, 2.0f, 0, 0, 1.0f}};
  // The generator's tree: MC > GENE (3 entries of 22 words) > TREE.
  int32_t mc = 0, gene = 0, tree = 0;
  // Parents are reached through RCLINK and LQ instead of saved addresses, because a ZEBRA booking
  // may relocate banks.
  MZBOOK(ixevent(), mc, RCLINK.I(lk::kREV), -9, "MC  ", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = mc;
  MZBOOK(ixevent(), gene, RCLINK.I(lk::kMC), -1, "GENE", 1, 1, 6, 2, 0);
  IQ(gene + 1) = 3, IQ(gene + 5) = 22, IQ(gene + 6) = 8;
  MZBOOK(ixevent(), tree, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 66, 3, 0);
  // The particle words of entry k start after 10 others within its 22, so the charge of the second
  // entry is word 22 + 10 + 6 = 38.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 6; ++j) Q(tree + 22 * k + 10 + j + 1) = parts[k][j];
  int a, b;
  std::array<int32_t, 21> ti{};
  std::array<float, 74> tr{};
  tr[QGCRPA.JCP - 1] = 5.0f, tr[QGCRPA.JCKAPP - 1] = 0.001f;
  for (int k = 1; k <= 4; ++k) {
    // The four tracks are identical except for this pointer to a TREE entry, so differences in the
    // result come from the matched particle alone. Track 4 has none.
    ti[QGCIPA.JCIMCT - 1] = k < 4 ? k : 0;
    QGSBLK("CTRK", k, 21, ti.data(), a, 74, tr.data(), b);
  }
  QGPSCA();
  QGPSCA();
  // The factor is taken at the generated charge -1 and pT = hypot(3, 4) = 5.
  const float f = qgpsca_factor(-1.0f, 5.0f);
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 5.0f * f);
  // Curvature goes as 1 / pT, so it is divided by the factor that multiplies the momentum.
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCKAPP), 0.001f / f);
  for (int k = 2; k <= 4; ++k) EXPECT_FLOAT_EQ(word(k, QGCRPA.JCP), 5.0f) << k;
  EXPECT_EQ(count_lines("Using momentum scaling for SZELM133/134 runs"), 1) << out;
  EXPECT_EQ(count_lines("Tried to apply momentum scaling twice or more"), 1) << out;
  // Another simulation version: untouched.
  event(1007, 2);
  CRO.I(cro::kSimVersion) = 135;
  QGSBLK("CTRK", 1, 21, ti.data(), a, 74, tr.data(), b);
  QGPSCA();
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 5.0f);
}

}  // namespace
