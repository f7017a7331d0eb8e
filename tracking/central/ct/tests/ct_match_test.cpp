// The matching set-up: the work banks of the event, the prepared CJ
// parameters and the extrapolation to the matching cylinders.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

using ctt::CjTrack;
using ctt::CtTest;
using ctt::lq;

CjTrack track(float kappa, float d0, float tanl, float z0 = 1.0f) {
  CjTrack t;
  t.h = {kappa, 0.7f, d0, tanl, z0};
  return t;
}

class CtMatch : public CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    for (int w : {3, 5, 7, 9, 11, 19, 21, 23, 25, 27, 29}) CTOCR.R(w) = 0;
    const int ix = ixstor();
    MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
  }
  static int ctmp(int i) { return lq(CTLTMP.I(ct::kTMPR), i); }
};

TEST_F(CtMatch, SetupBooksListsAndPreparesTracks) {
  book_cj({track(4e-4f, 0.05f, 0.3f), track(-4e-4f, 5.0f, 0.3f)});
  CTMSET();
  for (int w : {ct::kJVML, ct::kJWML, ct::kJZML, ct::kTMPR}) {
    ASSERT_GT(CTLTMP.I(w), 0);
    EXPECT_EQ(IQ(CTLTMP.I(w) - 2), 2);
  }
  EXPECT_EQ(IQ(CTLTMP.I(ct::kJVML) - 1), 3);
  ASSERT_GT(CTLTMP.I(ct::kCTCV), 0);
  // Systematic terms of the CJ track added; the z of the track through the
  // beam spot pulled towards the beam's z, the other left alone.
  const int cj1 = lq(lq(RCLINK.I(lk::kCJ), 4), 1);
  EXPECT_FLOAT_EQ(Q(ctmp(1) + 6), Q(cj1 + 16) + 4.9e-13f);
  EXPECT_FLOAT_EQ(Q(ctmp(1) + 11), Q(cj1 + 21) + 1.0e-4f);
  const float vz = Q(cj1 + 30) + 9.0f;
  const float want = 1.0f / vz / (1.0f / vz + 1.0f / (1.1f * 1.1f));
  EXPECT_NEAR(Q(ctmp(1) + 5), want, 0.02f);
  EXPECT_LT(Q(ctmp(1) + 20), 1.1f * 1.1f);
  EXPECT_FLOAT_EQ(Q(ctmp(2) + 5), 1.0f);
  EXPECT_FLOAT_EQ(Q(ctmp(2) + 20), vz);
}

TEST_F(CtMatch, NoCjTracksNoBanks) {
  book_cj({});
  CTMSET();
  for (int w = 3; w <= 8; ++w) EXPECT_EQ(CTLTMP.I(w), 0);
}

TEST_F(CtMatch, ExtrapolationStatuses) {
  // Status 1 through the cylinder, -1 out through the end plane first, -2
  // a curler that never reaches the radius.
  struct Case {
    CjTrack t;
    int status;
  };
  const Case cases[] = {{track(4e-4f, 0.05f, 0.3f), 1},
                        {track(4e-4f, 0.05f, 20.0f), -1},
                        {track(0.1f, 0.0f, 0.5f), -2}};
  std::vector<CjTrack> v;
  for (const Case& c : cases) v.push_back(c.t);
  book_cj(v);
  CTMSET();
  CTEXTV(1, CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj));
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    int istat = 9, ierr = 9;
    float x[27] = {};
    CTFXCT(i, 1, istat, 27, x, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(istat, cases[i - 1].status);
    const double r = std::hypot(x[0], x[1]);
    if (istat == 1) {
      EXPECT_NEAR(r, CTMCUT.R(ctmcut::kRadvj), 1e-3);
    } else {
      EXPECT_NEAR(std::abs(x[2]), CTMCUT.R(ctmcut::kZmaxvj), 1e-2);
    }
    EXPECT_GT(x[6], 0.f);  // the propagated x variance
  }
  int istat = 0, ierr = 0;
  float x[27];
  CTFXCT(1, 4, istat, 27, x, ierr);
  EXPECT_EQ(ierr, -1);
  CTFXCT(4, 1, istat, 27, x, ierr);
  EXPECT_EQ(ierr, 2);
}

TEST_F(CtMatch, SystematicTermsByGroup) {
  for (int k = 1; k <= 27; ++k) CTOCS.R(k) = 0.5f * k;
  const float cov[15] = {};
  struct Case {
    int group, first;
  } const cases[] = {{3, 1}, {1, 10}, {5, 19}, {2, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    float out[15];
    CTADSY(nullptr, cov, out, c.group);
    // Words 1-6 (kappa, phi0, d0), 10 (tan lambda), 14 and 15 (with z0).
    const int at[9] = {0, 1, 2, 3, 4, 5, 9, 13, 14};
    float want[15] = {};
    for (int k = 0; k < 9 && c.first > 0; ++k) want[at[k]] = CTOCS.R(c.first + k);
    for (int j = 0; j < 15; ++j) EXPECT_EQ(out[j], want[j]) << j;
  }
}

TEST_F(CtMatch, BeamSpotConstraintsOfTracksThroughTheBeamSpot) {
  // The track passes the beam spot within 1 cm at d0 - 0.0829 cm (phi0 =
  // 0.7, beam at -0.01, 0.1); each constraint is taken at a chi-square of
  // 100 or less. Bit 2 of ICTMUP constrains d0, bit 4 z0.
  struct Case {
    int mode;
    float d0, z0;
    bool xy, z;
  } const cases[] = {
      {4, 0.05f, 30.0f, false, true},  {4, 0.05f, 40.0f, false, false}, {4, 1.05f, 5.0f, false, true},
      {4, 1.12f, 5.0f, false, false},  {2, 0.25f, 5.0f, true, false},   {2, 0.50f, 5.0f, false, false},
      {6, 0.25f, 30.0f, true, true},   {1, 0.25f, 30.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.d0 << " " << c.z0);
    CTLMAC.I(ctuse::kMupd) = c.mode;
    const float par[5] = {4e-4f, 0.7f, c.d0, 0.3f, c.z0};
    const float cov[15] = {1e-10f, 0, 1e-2f, 0, 0, 1.1e-3f, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 10.0f};
    float po[5], co[15];
    CTZUPD(par, cov, po, co);
    EXPECT_EQ(po[2] != c.d0, c.xy);
    EXPECT_EQ(co[5] != cov[5], c.xy);
    EXPECT_EQ(po[4] != c.z0, c.z);
    EXPECT_EQ(co[14] != cov[14], c.z);
    if (c.z) {
      EXPECT_LT(std::abs(po[4]), 0.5f * c.z0);
    }
  }
}

TEST_F(CtMatch, MaterialOfTheMatchingCylinders) {
  // Mask 6: the layers of bits 2 (17.5 cm) and 4 (23.5 cm), both in the
  // prepared CJ parameters and in the raw CJ tracks' extrapolations.
  const CjTrack t = track(4e-4f, 5.0f, 0.3f);
  struct Case {
    int word;
    bool in;
  } const cases[] = {{0, false}, {5, true}, {3, true}, {7, false}, {25, false}};
  float bare = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    event();
    book_cj({t});
    if (c.word > 0) CTOCR.R(c.word) = 0.01f;
    CTMSET();
    const float vd0 = Q(ctmp(1) + 11);
    // The raw track's extrapolation with and without the scattering.
    float par[5], cov[15], xj[27], xd[27];
    int ierr = 1, sj = 0, sd = 0;
    CJFPTP(1, par, cov, ierr);
    ASSERT_EQ(ierr, 0);
    CTEXRJ(CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj), 0, 0, par, cov, xj, sj);
    CTEXRD(CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj), par, cov, xd, sd);
    ASSERT_EQ(sj, 1);
    if (c.word > 0) CTOCR.R(c.word) = 0;
    if (c.word == 0) {
      bare = vd0;
      EXPECT_EQ(xj[6], xd[6]);
      continue;
    }
    EXPECT_EQ(vd0 > bare, c.in);
    EXPECT_EQ(xj[6] > xd[6], c.in);
  }
}

}  // namespace
