// The particle weights on simulated multihadron tracks, by momentum bin and
// hypothesis: the true particle's weight is flat in 0-1, the others vanish
// where their expectation lies over 4 standard deviations away; FAST and
// FULL. The weights stored by option and card.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/qgpos.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

constexpr float kMass[5] = {0.9382796f, 0.493667f, 0.1395685f, 0.105658f, 0.000511f};
constexpr double kBins[] = {0.2, 0.5, 1.0, 2.0, 5.0, 40.0};
constexpr int kNbins = 5;

// Counts of one momentum bin and option: the true weights in ten bins of
// |w|, and the far hypotheses' weights.
struct Tally {
  int deciles[10] = {};
  int n = 0;
  int far = 0, far_above_1pc = 0;
  double far_sum = 0;
};

class Weights : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_cro_ = CRO;
    dedxtest::fresh_tables();
    dedxtest::simulated_1995(1);
  }
  void TearDown() override {
    CRO = saved_cro_;  // no simulated event's header left for the next test
    xtavo_test::new_dst_event(420);
    JobTest::TearDown();
  }
  decltype(CRO) saved_cro_;
};

TEST_F(Weights, TrueParticleFlatOthersVanish) {
  samples::Generator gen(samples::Config{});
  Tally tally[2][kNbins];
  for (int e = 0; e < 400; ++e) {
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    for (const samples::Track& t : ev.tracks) {
      if (t.nhde <= 10 || t.itree < 1) continue;
      const double m = ev.tree[static_cast<size_t>(t.itree - 1)].mass;
      int truth = -1;
      for (int i = 0; i < 5; ++i)
        if (std::fabs(m - kMass[i]) < 0.01 * kMass[i]) truth = i;
      if (truth < 0) continue;
      const float p = static_cast<float>(t.p());
      int bin = -1;
      for (int b = 0; b < kNbins; ++b)
        if (p >= kBins[b] && p < kBins[b + 1]) bin = b;
      if (bin < 0) continue;
      const float sp = static_cast<float>(p * std::sqrt(t.cov[0]) / std::fabs(t.kappa));
      float w[2][5];
      DXMEAS.R(9) = static_cast<float>(t.tanl / std::sqrt(1 + t.tanl * t.tanl));
      QGDXW1(float(t.dedx), float(t.ddedx), p, w[0]);
      QGDXW2(float(t.dedx), float(t.ddedx), p, sp, w[1]);
      const double et = QGDEDX(p, kMass[truth], 1.0f), sigma = t.ddedx;
      for (int o = 0; o < 2; ++o) {
        Tally& y = tally[o][bin];
        ++y.n;
        ++y.deciles[std::min(9, static_cast<int>(10 * std::fabs(w[o][truth])))];
        for (int i = 0; i < 5; ++i) {
          if (i == truth || std::fabs(QGDEDX(p, kMass[i], 1.0f) - et) < 4 * sigma) continue;
          ++y.far;
          y.far_sum += std::fabs(w[o][i]);
          if (std::fabs(w[o][i]) > 0.01) ++y.far_above_1pc;
        }
      }
    }
  }
  for (int o = 0; o < 2; ++o) {
    for (int b = 0; b < kNbins; ++b) {
      const Tally& y = tally[o][b];
      std::printf("%s p %4.1f-%4.1f: %5d true, deciles", o ? "FULL" : "FAST", kBins[b], kBins[b + 1], y.n);
      double chi2 = 0;
      for (int d : y.deciles) {
        std::printf(" %4d", d);
        chi2 += (d - y.n / 10.0) * (d - y.n / 10.0) / (y.n / 10.0);
      }
      std::printf("  chi2/9 %.2f; far %5d, mean %.4f, above 0.01 %d\n", chi2 / 9, y.far,
                  y.far ? y.far_sum / y.far : 0.0, y.far_above_1pc);
      if (y.n < 100) continue;
      // Flat: every decile within 4 standard deviations of a tenth.
      for (int d : y.deciles) EXPECT_NEAR(d, y.n / 10.0, 4 * std::sqrt(y.n * 0.09)) << o << " bin " << b;
      if (y.far > 50) {
        // A 4-sigma separation leaves some 8 % of 1.4-sigma fluctuations
        // above 0.01; larger ones far fewer.
        EXPECT_LT(y.far_sum / y.far, 3e-3) << o << " bin " << b;
        EXPECT_LT(y.far_above_1pc, 0.05 * y.far) << o << " bin " << b;
      }
    }
  }
}

// The stored weights: the option typed or the card's, FAST or FULL by the
// dE/dx value for option 3, signed or not, the lines, an option outside 1-3
// leaving the words.
TEST_F(Weights, StoredByOptionAndCard) {
  xtavo_test::new_dst_event(420);
  samples::Generator gen(samples::Config{});
  samples::book_event(gen.next(samples::Kind::Hadrons));
  dedxtest::simulated_1995(1);
  QGFUNS();
  for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
  const auto& c = QGCRPA;
  const int k = 1;
  const int words[5] = {c.JCWDP, c.JCWDK, c.JCWDPI, c.JCWDMU, c.JCWDE};
  auto stored = [&] {
    std::array<float, 5> w;
    for (int i = 0; i < 5; ++i) w[i] = fixups::rword("CTRK", k, words[i]);
    return w;
  };
  auto expected = [&](int option, bool absolute) {
    const float dedx = fixups::rword("CTRK", k, c.JCDEDX), dded = fixups::rword("CTRK", k, c.JCDDED);
    const float p = fixups::rword("CTRK", k, c.JCP), dp = fixups::rword("CTRK", k, c.JCDP);
    const double t = fixups::rword("CTRK", k, c.JCTLAM);
    DXMEAS.R(9) = float(t / std::sqrt(1 + t * t));
    std::array<float, 5> w;
    if (option == 1)
      QGDXW1(dedx, dded, p, w.data());
    else
      QGDXW2(dedx, dded, p, dp, w.data());
    if (absolute)
      for (float& x : w) x = std::fabs(x);
    return w;
  };
  struct Case {
    const char* what;
    float dedx;
    int card, iopt, option;  // option 0: the words stay
    bool absolute;
  } cases[] = {
      {"the default card: FULL, signed", 9.0f, -2, 0, 2, false},
      {"option 3 at 12.0: FAST", 12.0f, -2, 3, 1, false},
      {"option 3 at 12.1: FULL", 12.1f, -2, -3, 2, false},
      {"option 3 at 12.01: FULL", 12.01f, -2, -3, 2, false},
      {"card 3 at 12.0", 12.0f, 3, 0, 1, true},
      {"option 1, absolute", 9.0f, -2, 1, 1, true},
      {"card 1, signed by the option", 9.0f, 1, -1, 1, false},
      {"card 0", 9.0f, 0, 0, 0, false},
      {"option 4", 9.0f, -2, 4, 0, false},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    fixups::set_rword("CTRK", k, c.JCDEDX, e.dedx);
    for (int i = 0; i < 5; ++i) fixups::set_rword("CTRK", k, words[i], 7.0f);
    DXPAR.I(dxp::kWeight) = e.card;
    int ierr = -1;
    QGDXWT(k, 0, e.iopt, ierr);
    EXPECT_EQ(ierr, 0);
    const std::array<float, 5> want = e.option == 0 ? std::array<float, 5>{7, 7, 7, 7, 7} : expected(e.option, e.absolute);
    EXPECT_EQ(stored(), want);
  }
  DXPAR.I(dxp::kWeight) = -2;
  out.clear();
  int ierr = 0;
  QGDXWT(k, 1, 0, ierr);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXWT", 2, 'I', "dE/dx weights updated for track   1, opt FULL")) << out;
  out.clear();
  DXPAR.I(dxp::kMode) = 1;
  QGDXWT(k, 0, 3, ierr);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXWT", 1, 'I', "dE/dx weights updated for track   1, opt FAST")) << out;
  DXPAR.I(dxp::kMode) = -3;
  // No dE/dx and no error: passed over.
  fixups::set_rword("CTRK", k, c.JCDEDX, 0), fixups::set_rword("CTRK", k, c.JCDDED, 0);
  for (int i = 0; i < 5; ++i) fixups::set_rword("CTRK", k, words[i], 7.0f);
  QGDXWT(0, 0, 0, ierr);
  EXPECT_EQ(stored(), (std::array<float, 5>{7, 7, 7, 7, 7}));
}

}  // namespace
