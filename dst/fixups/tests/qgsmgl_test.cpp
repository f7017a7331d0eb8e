// The smearing of simulated tracks on sample hadron events: reconstructed
// minus true helix scaled by the factors, the true helix made here from the
// generated particle's momentum and production point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/true_helix.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fixuptest::Helix;
using fixuptest::true_helix;
using fixuptest::kPi;

// These tests check that smearing multiplies the distance between a reconstructed helix and its
// true one by a factor per parameter. Sample hadron events are booked, the helices and errors are
// read before the call, and the stored words are compared with the truth afterwards. Azimuth
// differences are wrapped to within half a turn first, because two nearby angles can differ by
// almost 2 pi as numbers. The factors live in a shared block, so the fixture saves and restores
// them around each test.
double wrap(double d) { return d - 2 * kPi * std::round(d / (2 * kPi)); }

class Qgsmgl : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgsmgl::forget();
    // Saved by name but restored as words 1 to 5, so the five constants must keep this numbering.
    saved = {QGSMDR.R(qgsm::kKappa), QGSMDR.R(qgsm::kPhi0), QGSMDR.R(qgsm::kD0), QGSMDR.R(qgsm::kTanl),
             QGSMDR.R(qgsm::kZ0)};
  }
  void TearDown() override {
    for (int j = 0; j < 5; ++j) QGSMDR.R(j + 1) = saved[j];
    RCLINK.I(lk::kMC) = 0;
    JobTest::TearDown();
  }
  static void book(samples::Generator& gen) {
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(samples::Kind::Hadrons));
    // The header word also decides whether the event counts as simulation; the last test changes
    // it to make the same event look like data.
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    QGFUNS();
  }
  // The order matches the smearing factors and the Helix elements, so one index j serves all
  // three; j equal to 1 is the azimuth, the one that needs wrapping.
  static std::array<int, 5> words() {
    return {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  }
  static float rword(const char* type, int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD(type, k, 0, iv, oki, w, r, okr);
    return r;
  }
  static Helix helix(int k) {
    Helix h;
    for (int j = 0; j < 5; ++j) h[j] = rword("CTRK", k, words()[j]);
    return h;
  }
  // The true helix of CTRK track k, false without a generated particle
  // or for one made more than 1 cm off the beam line.
  static bool truth(int k, Helix& h) {
    int imct = 0, oki, okr;
    float x;
    QGFWRD("CTRK", k, QGCIPA.JCIMCT, imct, oki, 0, x, okr);
    int32_t iw[10];
    float rw[12];
    int ni = 0, nr = 0;
    QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
    // At least 9 real words are needed because the production point fills rw[6] to rw[8]. A point
    // at x 0.6 and y 0.9 lies 1.08 cm out and is refused.
    if (imct < 1 || nr < 9 || std::hypot(rw[6], rw[7]) > 1.0f) return false;
    h = true_helix(rw, rw[5], rw + 6, rword("GNRL", 1, QGGRPA.JGBZ));
    return true;
  }
  std::array<float, 5> saved{};
};

TEST_F(Qgsmgl, FactorsScaleTheResidualsAndThePulls) {
  for (const std::array<float, 5>& f : {std::array<float, 5>{2, 2, 2, 2, 2}, std::array<float, 5>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                                        std::array<float, 5>{1, 2, 0.5f, 1, 2}}) {
    SCOPED_TRACE(f[1]);
    for (int j = 0; j < 5; ++j) QGSMDR.R(j + 1) = f[j];
    samples::Generator gen(samples::Config{});
    std::array<double, 5> before{}, after{};
    int n = 0;
    for (int e = 0; e < 150; ++e) {
      book(gen);
      int ntrk = 0;
      QGNBLK("CTRK", ntrk);
      std::vector<Helix> read, truths;
      std::vector<std::array<float, 5>> sigma;
      for (int k = 1; k <= ntrk; ++k) {
        Helix t{};
        // A zero curvature marks a track without usable truth. The entry is still stored, so that
        // element k - 1 keeps belonging to track k.
        if (!truth(k, t)) t[0] = 0;
        truths.push_back(t);
        read.push_back(helix(k));
        std::array<float, 5> s;
        const int diag[5] = {QGCRPA.JCEM11, QGCRPA.JCEM22, QGCRPA.JCEM33, QGCRPA.JCEM44, QGCRPA.JCEM55};
        // The errors are taken before the smearing, and both pulls below are divided by these same
        // values, so their ratio reflects the residuals alone.
        for (int j = 0; j < 5; ++j) s[j] = std::sqrt(rword("CTRK", k, diag[j]));
        sigma.push_back(s);
      }
      QGSMGL();
      for (int k = 1; k <= ntrk; ++k) {
        const Helix& t = truths[k - 1];
        if (t[0] == 0) continue;
        const Helix now = helix(k), was = read[k - 1];
        for (int j = 0; j < 5; ++j) {
          // A read azimuth of 3.1 against a true -3.1 differs by 6.2, which wraps to -0.083.
          const double d0 = j == 1 ? wrap(was[j] - t[j]) : was[j] - t[j];
          const double d1 = j == 1 ? wrap(now[j] - t[j]) : now[j] - t[j];
          // The second term of the tolerance grows with the parameter itself, allowing for
          // single-precision rounding where the error is tiny.
          EXPECT_NEAR(d1, f[j] * d0, 2e-3 * sigma[k - 1][j] + 2e-6 * std::fabs(t[j])) << k << " " << j;
          before[j] += d0 * d0 / (sigma[k - 1][j] * sigma[k - 1][j]);
          after[j] += d1 * d1 / (sigma[k - 1][j] * sigma[k - 1][j]);
        }
        ++n;
        // The momentum words follow the helix.
        const float pt = 0.00015f * 4.35f / std::fabs(float(now[0]));
        // PZ is recomputed from the new curvature and dip: at a curvature of 0.001 PT is 0.6525,
        // and a dip of 0.5 gives 0.326.
        EXPECT_NEAR(rword("CTRK", k, QGCRPA.JCPZ), pt * now[3], 1e-4 * pt);
      }
    }
    // A width from 1000 tracks is uncertain by about 2 percent, which leaves room inside the 5
    // percent allowed below.
    ASSERT_GT(n, 1000);
    for (int j = 0; j < 5; ++j) {
      const double w0 = std::sqrt(before[j] / n), w1 = std::sqrt(after[j] / n);
      EXPECT_NEAR(w0, 1.0, 0.05) << j;
      // Both widths come from the same tracks, so the statistical spread cancels and the ratio can
      // be held to one part in a thousand.
      EXPECT_NEAR(w1 / w0, f[j], 1e-3 * f[j]) << j;
      EXPECT_NEAR(w1, f[j], 0.05 * f[j]) << j;
    }
  }
  // Counted over all three factor sets, so the notice comes once although the factors change.
  EXPECT_EQ(count_lines("Using global smearing"), 1) << out;
  EXPECT_TRUE(printed("   QGSMGL smearing parameters for this run:\n"
                      "               2.000     2.000     2.000     2.000     2.000"))
      << out;
  EXPECT_FALSE(printed("Same event smeared more than once...")) << out;
}

TEST_F(Qgsmgl, AzimuthAcrossZeroDataAndRepeats) {
  samples::Generator gen(samples::Config{});
  book(gen);
  Helix t;
  // The truth is taken before PHI0 is overwritten, and the rest of the test cannot go on without
  // it.
  ASSERT_TRUE(truth(1, t));
  // A reconstructed PHI0 0.1 + 6.2 - 2 pi from the truth is 0.183 below it.
  const float phi = float(std::fmod(t[1] + 6.2 - 0.1, 2 * kPi));
  int a, b;
  QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPHI0, phi, b);
  for (int j = 1; j <= 5; ++j) QGSMDR.R(j) = 2.0f;
  QGSMGL();
  // The offset of 6.1 wraps to -0.183, and the factor of 2 takes it to -0.366.
  EXPECT_NEAR(wrap(rword("CTRK", 1, QGCRPA.JCPHI0) - t[1]), 2 * wrap(6.2 - 0.1), 1e-4);
  const float once = rword("CTRK", 1, QGCRPA.JCKAPP);
  QGSMGL();
  EXPECT_EQ(count_lines("Same event smeared more than once..."), 1) << out;
  // A repeat is reported but still carried out, so the curvature moves a second time.
  EXPECT_NE(rword("CTRK", 1, QGCRPA.JCKAPP), once);
  // QGSMGT smears the caller's helix alone; data are never smeared.
  const float kapp = rword("CTRK", 1, QGCRPA.JCKAPP);
  float h[5] = {float(t[0]) * 1.1f, float(t[1]), float(t[2]), float(t[3]), float(t[4])};
  const float f[5] = {3, 1, 1, 1, 1};
  QGSMGT(1, f, h);
  // The curvature starts 10 percent above the truth, and the factor 3 makes that 30 percent.
  EXPECT_NEAR(h[0], t[0] * 1.3, 1e-6 * std::fabs(t[0]));
  EXPECT_EQ(rword("CTRK", 1, QGCRPA.JCKAPP), kapp);
  CRO.I(cro::header(hword::kExpt)) = 9;
  QGSMGL();
  QGSMGT(1, f, h);
  EXPECT_EQ(rword("CTRK", 1, QGCRPA.JCKAPP), kapp);
  // One message comes from each of the two routines, and the stored track stays as it was.
  EXPECT_EQ(count_lines("Whoa! You are trying to smear data events!!!"), 2) << out;
}

}  // namespace
