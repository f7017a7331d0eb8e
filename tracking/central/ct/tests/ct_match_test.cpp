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
  CTEXTV(1, CTMCUT.R(1) * CTMCUT.R(1), CTMCUT.R(2));
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    int istat = 9, ierr = 9;
    float x[27] = {};
    CTFXCT(i, 1, istat, 27, x, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(istat, cases[i - 1].status);
    const double r = std::hypot(x[0], x[1]);
    if (istat == 1) {
      EXPECT_NEAR(r, CTMCUT.R(1), 1e-3);
    } else {
      EXPECT_NEAR(std::abs(x[2]), CTMCUT.R(2), 1e-2);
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

}  // namespace
