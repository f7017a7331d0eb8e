// The final fit: fitted helices against the generated ones, the method
// fallbacks, the half-turn cut and the dropping of hits by pulls.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

using ctt::CjTrack;
using ctt::CtTest;


// Material and systematic terms off, so that the hits' errors are all.
void no_material() {
  for (int w : {3, 5, 7, 9, 11, 19, 21, 23, 25, 27, 29}) CTOCR.R(w) = 0;
  CTOCS.clear();
}

std::vector<CjTrack> random_tracks(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<CjTrack> v;
  for (int i = 0; i < n; ++i) {
    CjTrack t;
    const double pt = 0.5 + 4.5 * u(gen);
    const double q = u(gen) < 0.5 ? -1 : 1;
    t.h.kappa = static_cast<float>(-q * 0.00015 * 4.35 / pt);
    t.h.phi0 = static_cast<float>(2 * fortran::pi<double> * u(gen));
    t.h.d0 = static_cast<float>(-1 + 2 * u(gen));
    t.h.tanl = static_cast<float>(-0.8 + 1.6 * u(gen));
    t.h.z0 = static_cast<float>(-5 + 10 * u(gen));
    v.push_back(t);
  }
  return v;
}

class CtFitPulls : public CtTest, public ::testing::WithParamInterface<int> {};

TEST_P(CtFitPulls, HelicesMatchGeneratedWithUnitPulls) {
  no_material();
  CTFCUT.R(ctfcut::kSelfit) = static_cast<float>(GetParam());
  const int n = 120;
  book_cj(random_tracks(n, 7u + GetParam()), 11u + GetParam());
  book_tree();
  const int cov_word[5] = {16, 18, 21, 25, 30};
  double sum2[5] = {}, sum[5] = {};
  for (int k = 1; k <= n; ++k) {
    const int l = ts(k);
    ASSERT_EQ(IQ(l + 3), GetParam()) << k;
    const ctt::Helix& h = tracks_[k - 1].h;
    const double truth[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
    for (int j = 0; j < 5; ++j) {
      double d = Q(l + 11 + j) - truth[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      const double pull = d / std::sqrt(Q(l + cov_word[j]));
      sum[j] += pull;
      sum2[j] += pull * pull;
    }
  }
  for (int j = 0; j < 5; ++j) {
    SCOPED_TRACE(j);
    const double mean = sum[j] / n, rms = std::sqrt(sum2[j] / n - mean * mean);
    EXPECT_NEAR(mean, 0, 0.3);
    EXPECT_GT(rms, 0.8);
    EXPECT_LT(rms, 1.25);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, CtFitPulls, ::testing::Values(1, 2, 4));

TEST_F(CtTest, BadSelfitIsResetOnceToFour) {
  CTFCUT.R(ctfcut::kSelfit) = 7.0f;
  book_cj(random_tracks(3, 3));
  book_tree();
  EXPECT_EQ(CTFCUT.R(ctfcut::kSelfit), 4.0f);
  EXPECT_EQ(count_lines("Bad value for SELFIT; default value of 4 used"), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(IQ(ts(k) + 3), 4);
}

TEST_F(CtTest, FitRefusesTooFewOrTooManyHits) {
  book_cj(random_tracks(1, 5));
  book_tree();
  std::vector<int32_t> chit(401, 2010001);
  std::vector<float> xyz(3 * 401), cov(9 * 401), e1(401), e2(401);
  for (int nhit : {5, 401}) {
    out.clear();
    int ifail = 0;
    CTLINK.I(ct::kLCTTS) = ts(1);
    CTFIT1(1, nhit, chit.data(), xyz.data(), cov.data(), e1.data(), e2.data(), ifail);
    EXPECT_EQ(ifail, 1);
    EXPECT_TRUE(printed(" Too few/many points for fit. NFIT = " + std::string(nhit == 5 ? "     5" : "   401") +
                        ": ITRK =    1"));
  }
}

TEST(CtHemi, KeepsHitsOfTheFirstHalfTurn) {
  // Points evenly spaced on a circle: the cut keeps the longest leading run
  // whose arc stays below 2 (pi - acos(-0.2)).
  const double limit = 2 * (fortran::pi<double> - std::acos(-0.2));
  for (double step : {0.05, 0.1, 0.15}) {
    SCOPED_TRACE(step);
    const int n = 40;
    std::vector<float> x(n), y(n), sig(n, 0.02f);
    for (int i = 0; i < n; ++i) x[i] = 30 * std::cos(i * step), y[i] = 30 * std::sin(i * step);
    int ngood = 0;
    CTHEMI(n, ngood, x.data(), y.data(), sig.data());
    int expect = n;
    while (expect > 3 && (expect - 1) * step > limit + 1e-6) --expect;
    EXPECT_EQ(ngood, expect);
  }
}

TEST_F(CtTest, CurlerIsCutAndRefusedBelowSixHits) {
  // A 0.1 GeV track: 30 hits 0.13 rad apart turn by 3.8 rad; the fit keeps
  // the hits of the first half turn and still finds the track.
  const float kappa = static_cast<float>(0.00015 * 4.35 / 0.1);
  CjTrack t;
  t.h = {kappa, 1.0f, 0.0f, 0.1f, 0.0f};
  t.s0 = 5;
  t.step = 0.13 / (2 * kappa);
  t.nhit = 30;
  book_cj({t});
  book_tree();
  EXPECT_EQ(IQ(ts(1) + 3), 4);
  EXPECT_NEAR(Q(ts(1) + 12), 1.0f, 0.01f);
  // 8 hits 0.7 rad apart: only 4 lie on the first half turn; the track is punted.
  event();
  t.step = 0.7 / (2 * kappa);
  t.nhit = 8;
  book_cj({t});
  book_tree();
  EXPECT_EQ(IQ(ts(1) + 3), -512);
  EXPECT_TRUE(printed(" Too few/many points for fit. NFIT =      4: ITRK =    1"));
}

TEST(CtDrop, KeepsTheLargestPullsOfTheFirstHundredCandidates) {
  CTFCUT.R(ctfcut::kDrpcxy) = 3.5f;
  CTFCUT.R(ctfcut::kDrpczs) = 4.0f;
  struct Case {
    int n, over, maxxy, maxzs, ndxy, ndzs;
  };
  for (const Case c : {Case{150, 150, 10, 0, 10, 0}, Case{150, 150, 200, 0, 100, 0}, Case{20, 3, 5, 5, 3, 3},
                       Case{20, 3, 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.n);
    std::vector<float> rxy(c.n, 0.01f), rzs(c.n, 0.1f), exy(c.n, 0.02f), ezs(c.n, 1.0f), cov(9 * c.n, 1.0f);
    // The hits over the cut get growing pulls, the largest at the end.
    for (int i = 0; i < c.over; ++i) rxy[i] = 0.02f * (4 + 0.01f * i), rzs[i] = 5.0f + i;
    int ndxy = 0, ndzs = 0;
    CTDRPH(c.n, rxy.data(), rzs.data(), nullptr, cov.data(), exy.data(), ezs.data(), c.maxxy, c.maxzs, ndxy, ndzs);
    EXPECT_EQ(ndxy, c.ndxy);
    EXPECT_EQ(ndzs, c.ndzs);
    if (c.n == 150 && c.maxxy == 10) {
      // The scan stops at the 101st candidate: the dropped are 90-99.
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(cov[9 * i] == 0, i >= 90 && i < 100) << i;
    }
  }
}

TEST(CtDrop, EqualPullsDropTheEarlierHits) {
  CTFCUT.R(ctfcut::kDrpcxy) = 3.5f;
  CTFCUT.R(ctfcut::kDrpczs) = 4.0f;
  // Hits 1, 3, 4 and 6 over both cuts with one pull, hit 5 larger in z.
  std::vector<float> rxy(8, 0.01f), rzs(8, 0.1f), exy(8, 0.02f), ezs(8, 1.0f), cov(9 * 8, 1.0f);
  for (int i : {1, 3, 4, 6}) rxy[i] = 0.1f, rzs[i] = 5.0f;
  rzs[5] = 9.0f;
  int ndxy = 0, ndzs = 0;
  CTDRPH(8, rxy.data(), rzs.data(), nullptr, cov.data(), exy.data(), ezs.data(), 2, 2, ndxy, ndzs);
  EXPECT_EQ(ndxy, 2);
  EXPECT_EQ(ndzs, 2);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cov[9 * i] == 0, i == 1 || i == 3);
    EXPECT_EQ(cov[9 * i + 8] == 0, i == 1 || i == 3 || i == 5);
  }
}

TEST(CtDrop, CandidatesLieBeyondTheirOwnCutOfTheirView) {
  // x-y against DRPCXY, z against DRPCZS; a pull exactly at the cut is no
  // candidate.
  CTFCUT.R(ctfcut::kDrpcxy) = 3.5f;
  CTFCUT.R(ctfcut::kDrpczs) = 4.0f;
  struct Case {
    float rxy, rzs;
    int ndxy, ndzs;
  } const cases[] = {{3.5f, 4.0f, 0, 0}, {3.51f, 4.01f, 1, 1}, {3.8f, 3.8f, 1, 0}, {0.0f, 4.5f, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rxy << " " << c.rzs);
    std::vector<float> rxy(4, 0.0f), rzs(4, 0.0f), e(4, 1.0f), cov(36, 1.0f);
    rxy[2] = c.rxy, rzs[2] = c.rzs;
    int ndxy = 0, ndzs = 0;
    CTDRPH(4, rxy.data(), rzs.data(), nullptr, cov.data(), e.data(), e.data(), 3, 3, ndxy, ndzs);
    EXPECT_EQ(ndxy, c.ndxy);
    EXPECT_EQ(ndzs, c.ndzs);
  }
}

// The z fit by detector: CV and CZ hits are fitted on their own when more
// than two of them carry a z (their residuals then against their own line),
// otherwise together with the CJ hits; the CJ line's covariance takes the
// systematic terms.
TEST(CtZfit, SeparateFitsFromThreeHitsWithZ) {
  const auto kept = CTOCS;
  CTOCS.R(ctocs::kFitSet + 6) = 1e-4f, CTOCS.R(ctocs::kFitSet + 7) = 2e-4f, CTOCS.R(ctocs::kFitSet + 8) = 3.0f;
  struct Case {
    int ncv, ncz;
    bool cv_alone, cz_alone;
  } const cases[] = {{3, 3, true, true}, {2, 3, false, true}, {3, 2, true, false}, {2, 2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ncv << " " << c.ncz);
    const int ncj = 10, n = c.ncv + ncj + c.ncz;
    std::vector<float> s(n), z(n), sig(n, 0.5f), res(n, -99.0f);
    // CJ on z = 1 + 0.5 s; CV and CZ on lines of their own.
    for (int i = 0; i < n; ++i) {
      s[i] = 5.0f + 10.0f * i;
      const bool cv = i < c.ncv, cz = i >= n - c.ncz;
      z[i] = cv ? 3.0f + 0.4f * s[i] : cz ? -2.0f + 0.52f * s[i] : 1.0f + 0.5f * s[i];
    }
    float tanl = 0, z0 = 0, zcov[3] = {}, chi2 = 0;
    int ifail = -1;
    CTZFIT(s.data(), z.data(), sig.data(), c.ncv, ncj, c.ncz, tanl, z0, zcov, res.data(), chi2, ifail);
    ASSERT_EQ(ifail, 0);
    for (int i = 0; i < c.ncv; ++i) EXPECT_EQ(std::abs(res[i]) < 1e-3f, c.cv_alone) << i;
    for (int i = n - c.ncz; i < n; ++i) EXPECT_EQ(std::abs(res[i]) < 1e-3f, c.cz_alone) << i;
    if (!c.cv_alone && !c.cz_alone) {
      // One line over all hits: its least-squares covariance plus the terms.
      double w = 0, ws = 0, wss = 0;
      for (int i = 0; i < n; ++i) w += 4, ws += 4 * s[i], wss += 4 * s[i] * s[i];
      const double d = w * wss - ws * ws;
      EXPECT_NEAR(zcov[0], w / d + 1e-4, 1e-3 * (w / d + 1e-4));
      EXPECT_NEAR(zcov[1], -ws / d + 2e-4, 1e-3 * std::abs(-ws / d + 2e-4));
      EXPECT_NEAR(zcov[2], wss / d + 3.0, 1e-3 * (wss / d + 3.0));
    }
  }
  CTOCS = kept;
}

TEST(CtXrad, EachStepCarriesTheMaterialItCrosses) {
  // Thicknesses of distinct powers of two, so that each term of a step is
  // seen on its own: inner region 1, its wall 2, cylinders at 10, 20 and 60
  // with 4, 8 and 16, gas below and above radius 20 of 8.7 * 32 and 160 * 64
  // per unit path; tanl 0.75 (path factor 1.25).
  const auto kept = CTOCR;
  CTOCR.clear();
  CTOCR.R(ctocr::kRad1) = 5, CTOCR.R(ctocr::kThick128) = 1, CTOCR.R(ctocr::kThick1) = 2;
  CTOCR.R(ctocr::kRad2) = 10, CTOCR.R(ctocr::kThick2) = 4;
  CTOCR.R(ctocr::kRad4) = 20, CTOCR.R(ctocr::kThick4) = 8;
  CTOCR.R(ctocr::kRad16) = 60, CTOCR.R(ctocr::kThick16) = 16;
  CTOCR.R(ctocr::kThick256) = 8.7f * 32, CTOCR.R(ctocr::kThick8) = 160.f * 64;
  struct Step {
    float r1, r2, want;
  };
  const float p = 1.25f;
  const Step steps[] = {
      {2, 3, p * 1 + 1 * p * 32},            // inside the inner region
      {3, 8, p * 2 + 5 * p * 32},            // through its wall
      {8, 12, p * 4 + 4 * p * 32},           // through the first cylinder
      {12, 30, p * 8 + 18 * p * 32},         // through the second, from below it
      {30, 70, p * 16 + 40 * p * 64},        // through the third, gas of the outer part
      {70, 40, p * 16 + 30 * p * 64},        // inwards through it
      {40, 40, 0},                           // no step
  };
  const int n = static_cast<int>(std::size(steps)) + 1;
  std::vector<float> x(n), y(n), xrad(n, -1);
  x[0] = steps[0].r1;
  for (int i = 0; i < n - 1; ++i) {
    const float phi = 0.3f * static_cast<float>(i);
    x[i + 1] = steps[i].r2 * std::cos(phi), y[i + 1] = steps[i].r2 * std::sin(phi);
  }
  CTXRAD(n, x.data(), y.data(), 0.75f, xrad.data());
  for (int i = 0; i < n - 1; ++i) EXPECT_NEAR(xrad[i], steps[i].want, 1e-3f * steps[i].want + 1e-4f) << i;
  EXPECT_EQ(xrad[n - 1], 0.0f);
  CTOCR = kept;
}

}  // namespace
