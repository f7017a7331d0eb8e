// The central-track bank tree: one track per CJ track in CJ order, the hit
// code, the fallback to the CJ track, the hit banks' sizes and the readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

using ctt::CjTrack;
using ctt::CtTest;
using ctt::Helix;

CjTrack track(float kappa, float phi0, int nhit = 30) {
  CjTrack t;
  t.h = {kappa, phi0, 0.05f, 0.3f, 1.0f};
  t.nhit = nhit;
  if (nhit > 30) t.step = 150.0 / nhit;
  return t;
}

TEST(CtHitCode, EncodesAndDecodes) {
  struct Case {
    int32_t h;
    int det;
    bool no_z, no_xy;
    int32_t code;
  };
  const Case cases[] = {
      {120305, ct::kCV, false, false, 1120305},     {-30017, ct::kCJ, false, false, -2030017},
      {240006, ct::kCJ, true, false, 12240006},     {-4012, ct::kCZ, false, true, -103004012},
      {1, ct::kCZ, true, true, 113000001},          {-999999, ct::kCV, true, true, -111999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int32_t code = ct::hit_code(c.h, c.det, c.no_z, c.no_xy);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ct::hit_detector(code), c.det);
    EXPECT_EQ(ct::hit_number(code), c.h);
    EXPECT_EQ(ct::hit_in_xy(code), !c.no_xy);
    EXPECT_EQ(ct::hit_in_z(code), !c.no_z);
  }
}

TEST_F(CtTest, OneTrackPerCjTrackInCjOrder) {
  // The middle track has 5 hits and cannot be fitted.
  book_cj({track(4e-4f, 0.5f), track(-1e-3f, 2.0f, 5), track(2e-4f, 4.0f)});
  book_tree();
  const int lct = ct_bank();
  ASSERT_GT(lct, 0);
  EXPECT_EQ(IQ(lct - 2), 3);
  EXPECT_EQ(IQ(lct + 1), 3);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const int l = ts(k);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l + 2), 10000 * k);
    EXPECT_EQ(IQ(l + 1), 100);
    for (int w = 46; w <= 48; ++w) EXPECT_EQ(Q(l + w), 999.0f);
    // The phi0 of each track is its own.
    EXPECT_NEAR(Q(l + 12), tracks_[k - 1].h.phi0, 0.01);
  }
  EXPECT_EQ(IQ(ts(1) + 3), 4);
  EXPECT_EQ(IQ(ts(1) + 10), 5);
  EXPECT_EQ(IQ(ts(2) + 3), -512);
  EXPECT_EQ(IQ(ts(2) + 10), 0);
  EXPECT_EQ(IQ(ts(2) + 4), 5);
  EXPECT_TRUE(printed("Too few/many points.   Fit abandoned: NHIT =    5"));
  // Words 41-45 repeat the z fit.
  for (int k : {1, 2, 3}) {
    const int l = ts(k);
    EXPECT_EQ(Q(l + 41), Q(l + 14));
    EXPECT_EQ(Q(l + 45), Q(l + 30));
  }
}

TEST_F(CtTest, HitBanksKeepTwoSpareWordsBelow400) {
  struct Case {
    int nhit, words;
  };
  for (const Case c : {Case{30, 32}, Case{399, 401}, Case{400, 400}}) {
    SCOPED_TRACE(c.nhit);
    event();
    book_cj({track(3e-4f, 1.0f, c.nhit)});
    // A track of more than 200 CJ hits with its matching record is not
    // fitted (the CJ hits' error preparation refuses it).
    book_tree(c.nhit <= 200);
    const int l = ts(1);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l + 3), 4);
    EXPECT_EQ(IQ(l + 4), c.nhit);
    const int lth = ctt::lq(l, 1), ltr = ctt::lq(l, 2);
    for (int b : {lth, ctt::lq(lth, 1), ctt::lq(lth, 2), ctt::lq(lth, 3), ctt::lq(ltr, 1), ctt::lq(ltr, 2)})
      EXPECT_EQ(IQ(b - 1), c.words);
  }
}

TEST_F(CtTest, PuntedTrackCarriesTheCjTrack) {
  CjTrack t = track(5e-4f, 3.0f, 5);
  book_cj({t});
  book_tree();
  const int l = ts(1);
  ASSERT_GT(l, 0);
  EXPECT_EQ(IQ(l + 3), -512);
  for (int w = 11; w <= 15; ++w) EXPECT_EQ(Q(l + w), Q(ctt::lq(ctt::lq(RCLINK.I(lk::kCJ), 4), 1) + w));
  EXPECT_FLOAT_EQ(Q(l + 39), std::abs(0.00015f * 4.35f / 5e-4f));
  EXPECT_EQ(Q(l + 40), -1.0f);
  const int lth = ctt::lq(l, 1);
  ASSERT_GT(lth, 0);
  EXPECT_EQ(IQ(lth - 1), 7);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(IQ(lth + i), 2000000 + cj_code(1, i));
}

TEST_F(CtTest, ReadersCheckTrackNumberAndHitCount) {
  book_cj({track(4e-4f, 0.5f), track(-6e-4f, 1.5f)});
  book_tree();
  struct Case {
    int itrk;
    std::string message;
  };
  for (const Case& c : {Case{0, " Track asked does not exists ITRK=   0 Max TRK=  2"},
                        Case{3, " Track asked does not exists ITRK=   3 Max TRK=  2"}}) {
    SCOPED_TRACE(c.itrk);
    out.clear();
    float par[5], cov[15], x[400], y[400], z[400];
    int32_t codes[400];
    int n = 0, ierr = 0;
    CTGETP(c.itrk, par, cov, ierr);
    EXPECT_EQ(ierr, 1);
    CTGETL(c.itrk, n, codes, ierr);
    EXPECT_EQ(ierr, 1);
    CTGETR(c.itrk, n, x, y, ierr);
    EXPECT_EQ(ierr, 1);
    n = 0;
    CTFETH(c.itrk, 400, n, codes, x, y, z, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count_lines(c.message), 4);
  }
  // A track whose hit count exceeds its hit list is refused, not overread.
  IQ(ts(2) + 4) = 5000;
  int32_t codes[400];
  int n = 0, ierr = 0;
  CTGETL(2, n, codes, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed(" Number of hits is =***"));
  // CTFETH: a given count is used; a count above NMAX is cut with a warning.
  float x[400], y[400], z[400];
  n = 3;
  CTFETH(1, 400, n, codes, x, y, z, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(codes[2], IQ(ctt::lq(ts(1), 1) + 3));
  n = 0;
  CTFETH(1, 10, n, codes, x, y, z, ierr);
  EXPECT_EQ(n, 10);
  EXPECT_TRUE(printed("     30 too many hits: will use     10"));
  // No CT bank at all.
  int32_t l = ct_bank();
  MZDROP(ixstor(), l, " ");
  float par[5], cov[15];
  CTGETP(1, par, cov, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed(" Track asked does not exists ITRK=   1 Max TRK=  0"));
}

TEST_F(CtTest, GethGroupsPointsByDetector) {
  book_cj({track(4e-4f, 0.5f)});
  // CJ hits first, then an illegal code, then a CJ hit again: the points
  // come back grouped in input order, the illegal code skipped.
  const int32_t c1 = cj_code(1, 1), c2 = cj_code(1, 2), c3 = cj_code(1, 3);
  const int32_t codes[4] = {2000000 + c3, 2000000 + c1, 5000001, 2000000 + c2};
  float xyz[12] = {}, err[36] = {};
  int iok = 0;
  CTGETH(4, codes, 2, xyz, err, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_TRUE(printed(" Illegal hit code =      5000001"));
  const int32_t order[3] = {c3, c1, c2};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(xyz[3 * i + k], cj_hit(order[i], 1 + k));
  // A code whose point is missing: the detector is reported, IOK = 0.
  const int32_t bad[1] = {2000000 + 10000 * (c1 / 10000) + 9999};
  CTGETH(1, bad, 2, xyz, err, iok);
  EXPECT_EQ(iok, 0);
  EXPECT_TRUE(printed(" Could not find hits for detector  2"));
  CTGETH(0, bad, 2, xyz, err, iok);
  EXPECT_EQ(iok, 0);
  EXPECT_TRUE(printed(" Too few points:  NHIT =    0"));
}

TEST_F(CtTest, TrackOfMoreThan200CjHitsWithItsRecordIsPunted) {
  book_cj({track(3e-4f, 1.0f, 201)});
  book_tree();
  EXPECT_EQ(IQ(ts(1) + 3), -512);
  EXPECT_TRUE(printed("More than 200 hits on this track."));
  EXPECT_TRUE(printed(" Problem in CTUPJH for KJ =  1"));
}

TEST_F(CtTest, ExtrapolationBankAtTheFirstHitAndTheChamberExit) {
  // A central track leaves through the outer cylinder, a steep one through
  // the end cone; the point near the first hit, the exit point with its
  // arc length along the track's circle, and the error matrices at both.
  struct Case {
    float tanl;
    bool cone;
  } const cases[] = {{0.3f, false}, {1.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tanl);
    event();
    CjTrack t = track(4e-4f, 0.8f, 40);
    t.h.tanl = c.tanl;
    t.step = 2.5;
    book_cj({t});
    book_tree();
    const int l = ts(1), tx = ctt::lq(l, 3), xe = ctt::lq(tx, 1);
    ASSERT_GT(IQ(l + 3), 0);
    ASSERT_GT(tx, 0);
    ASSERT_GT(xe, 0);
    EXPECT_EQ(IQ(tx + 1), 1);
    EXPECT_NE(IQ(tx + 2), 0);
    // Next to the first hit (on the true helix at s0 = 25 cm) in x-y, and on
    // the fitted helix.
    double first[3];
    t.h.at(t.s0, first);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(Q(tx + 3 + k), first[k], 0.05) << k;
    const Helix fitted{Q(l + 11), Q(l + 12), Q(l + 13), Q(l + 14), Q(l + 15)};
    double on[3];
    fitted.at((Q(tx + 5) - fitted.z0) / fitted.tanl, on);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(Q(tx + 3 + k), on[k], 0.01) << k;
    const double u = std::sqrt(double(Q(tx + 6)) * Q(tx + 6) + double(Q(tx + 7)) * Q(tx + 7) + double(Q(tx + 8)) * Q(tx + 8));
    EXPECT_NEAR(u, 1.0, 1e-4);
    EXPECT_FLOAT_EQ(Q(tx + 9), std::abs(Q(l + 38)));
    // The exit on the chamber's boundary, on the helix after the arc of word 17.
    const double r = std::hypot(Q(tx + 10), Q(tx + 11)), z = std::abs(Q(tx + 12));
    if (c.cone)
      EXPECT_NEAR(z, 153.51 + (196.61 - 153.51) * (r - 25.5) / (184 - 25.5), 0.05);
    else
      EXPECT_NEAR(r, 184.0, 0.05);
    double exit[3];
    fitted.at(Q(tx + 17), exit);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Q(tx + 10 + k), exit[k], 0.05) << k;
    EXPECT_FLOAT_EQ(Q(tx + 16), std::abs(Q(l + 38)));
    for (int k : {1, 3, 6, 22, 24, 27}) EXPECT_GT(Q(xe + k), 0.0f) << k;
  }
}

}  // namespace
namespace {

// The extrapolations of a track are those of the track alone, whatever
// event came before: the fit's outer work bank serves every track and is
// not cleared when booked, so the event before (here one whose trigger
// turned CV off) leaves its words in the store where the next one books it.
TEST_F(CtTest, ExtrapolationsDoNotDependOnTheEventBefore) {
  auto extrapolations = [&] {
    CRO.I(cro::kExperiment) = 5;
    event();
    CjTrack t = track(4e-4f, 0.8f, 40);
    t.h.tanl = 0.3f;
    t.step = 2.5;
    book_cj({t});
    book_tree();
    const int tx = ctt::lq(ts(1), 3), xe = ctt::lq(tx, 1);
    std::vector<float> v;
    for (int k = 1; k <= IQ(tx - 1); ++k) v.push_back(Q(tx + k));
    for (int k = 1; k <= IQ(xe - 1); ++k) v.push_back(Q(xe + k));
    return v;
  };
  const std::vector<float> alone = extrapolations();
  CRO.I(cro::kExperiment) = 8;
  event();
  int32_t l = 0, da = RCLINK.I(lk::kDA);
  MZBOOK(ixevent(), l, da, -15, "TRRA", 0, 0, 9, 2, 0);
  IQ(l + 9) = 2;
  book_cj({track(4e-4f, 1.0f)});
  CTBAT();
  EXPECT_EQ(extrapolations(), alone);
}

}  // namespace
namespace {

// The hits of CT track 1 that carry the x-y flag.
int flagged_xy() {
  const int l = ctt::lq(ctt::lq(RCLINK.I(lk::kCD), 4), 1), lth = ctt::lq(l, 1);
  int n = 0;
  for (int i = 1; i <= IQ(l + 4); ++i) n += ct::hit_in_xy(IQ(lth + i)) ? 0 : 1;
  return n;
}

// Before the fit the CJ hits are dropped on the CJ track's own residuals,
// after it on the CT fit's: int((n - 6) FRACDP) at most, the largest pulls.
TEST_F(CtTest, HitsDroppedBeforeAndAfterTheFitUpToAFractionOfTheHits) {
  struct Case {
    int nhit;
    bool cj_residuals;  // outliers in the CJ residuals only, else in the points only
    int dropped;
  } const cases[] = {{30, true, 4}, {31, true, 5}, {30, false, 4}, {31, false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nhit << (c.cj_residuals ? " CJ residuals" : " points"));
    event();
    book_cj({track(4e-4f, 0.5f, c.nhit)});
    const int tk = ctt::lq(ctt::lq(RCLINK.I(lk::kCJ), 4), 1);
    const int lres = ctt::lq(ctt::lq(ctt::lq(tk, 3), 1), 1);
    for (int i = 10; i < 18; ++i) {
      if (c.cj_residuals) {
        Q(lres + i) = 2.0f + 0.1f * i;
      } else {
        // Moved across the track by a few millimetres.
        const int32_t code = cj_code(1, i);
        const int hs = ctt::lq(ctt::lq(RCLINK.I(lk::kCJ), 2), code / 10000);
        const float d = 0.4f + 0.02f * i;
        Q(ctt::lq(hs, 1) + code % 10000) -= d * std::sin(0.5f);
        Q(ctt::lq(hs, 2) + code % 10000) += d * std::cos(0.5f);
      }
    }
    book_tree();
    ASSERT_GT(IQ(ts(1) + 3), 0) << out;
    EXPECT_EQ(flagged_xy(), c.dropped);
  }
}

}  // namespace
namespace {

TEST(CtSystematicSet, FiveOrMoreInTheAxialCountTakeTheThirdSet) {
  struct Case {
    int axial, stereo;
    bool third;
  } const cases[] = {{0, 0, false}, {4, 0, false}, {4, 7, false}, {5, 0, true}, {15, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axial << " " << c.stereo);
    const int32_t pattern = (c.axial << 18) | (c.stereo << 22) | 0x3ff;
    EXPECT_EQ(ct::detail::many_later_axial_hits(pattern), c.third);
  }
}

// The stored covariance: the fit's, with the second set of systematic terms
// (fit method 4) and the multiple scattering of the inner material; a track
// without CV hits takes the layers at 13.25 and 20.25 cm too.
TEST_F(CtTest, StoredCovarianceTakesSystematicTermsAndTheInnerMaterial) {
  const CjTrack t = track(4e-4f, 0.5f);
  auto covariance = [&](float selfit) {
    event();
    CTFCUT.R(ctfcut::kSelfit) = selfit;
    book_cj({t}, 7);
    book_tree();
    std::vector<float> c(15);
    for (int w = 16; w <= 30; ++w) c[w - 16] = Q(ts(1) + w);
    EXPECT_EQ(Q(ts(1) + 43), c[9]);
    EXPECT_EQ(Q(ts(1) + 45), c[14]);
    return c;
  };
  for (int k = 10; k <= 27; ++k) CTOCS.R(k) = 0;
  const std::vector<float> bare = covariance(4), bare3 = covariance(3);
  const float set2[9] = {1e-9f, 2e-8f, 3e-7f, 4e-6f, 5e-5f, 6e-4f, 7e-3f, 8e-2f, 0.9f};
  for (int k = 0; k < 9; ++k) CTOCS.R(10 + k) = set2[k], CTOCS.R(19 + k) = 10 * set2[k];
  const int words[9] = {16, 17, 18, 19, 20, 21, 25, 29, 30};
  std::vector<float> c = covariance(4);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(c[words[k] - 16] - bare[words[k] - 16], set2[k], 1e-3 * set2[k]) << k;
  // Methods 1 to 3 take no systematic terms.
  EXPECT_EQ(covariance(3), bare3);
  for (int k = 10; k <= 27; ++k) CTOCS.R(k) = 0;
  // The layers of bits 512 (20.25 cm) and 1024 (6.96 cm), which the fit
  // itself does not read, widen d0 (word 21).
  for (int w : {27, 29}) {
    SCOPED_TRACE(w);
    const float x0 = CTOCR.R(w);
    CTOCR.R(w) = 0;
    c = covariance(4);
    CTOCR.R(w) = x0;
    EXPECT_LT(c[5], bare[5] * 0.999f);
    EXPECT_EQ(c[0], bare[0]);
  }
}

}  // namespace
