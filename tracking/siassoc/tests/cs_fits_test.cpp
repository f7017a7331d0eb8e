// The CS track fits on hand-made CT tracks: the default variants (the CT
// fit taken over, then method 5 with algorithm 4), two variants of the
// second fit, a silicon point added, the vertex errors, and a point list
// too long for the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dst/fixups/fixups.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

const float kHelix[5] = {-0.002f, 0.7f, 0.01f, 0.3f, 0.5f};

class CsFits : public xtavo_test::CsSummaryTest {
 protected:
  void SetUp() override {
    CsSummaryTest::SetUp();
    ct_constants();
    // One CT track of 30 CJ hits with the helix above.
    int32_t& ct = RCLINK.I(lk::kCT);
    ct = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 4, "CT  ", 1, 1, ixevent());
    IQ(ct + 1) = 1;
    const int l = xtavo_test::SiGeometry::bank(ct, 1, "CTTS", 4, 48, ixevent());
    IQ(l + 1) = 1, IQ(l + 3) = 100, IQ(l + 4) = 30, IQ(l + 6) = 30;
    for (int k = 0; k < 5; ++k) Q(l + 11 + k) = kHelix[k];
    const int diag[5] = {0, 2, 5, 9, 14};
    const float var[5] = {1e-8f, 1e-6f, 1e-3f, 1e-5f, 0.05f};
    for (int k = 0; k < 5; ++k) Q(l + 16 + diag[k]) = var[k];
    Q(l + 39) = 0.33f;
    Q(l + 41) = kHelix[3], Q(l + 42) = kHelix[4], Q(l + 43) = var[3], Q(l + 45) = var[4];
    CSCXUS.input = 1;
    csff_i(csff::kPatrec, 1) = 4;
    CSCTRK();
    out.clear();
  }
  static int fit(int stage, int n = 1) {
    int f = link(link(RCLINK.I(lk::kCS), 3), stage);
    for (int k = 1; k < n && live(f); ++k) f = LQ(f);
    return live(f) ? f : 0;
  }
};

TEST_F(CsFits, DefaultVariants) {
  CSFITT(1);
  const int f1 = fit(1);
  ASSERT_NE(f1, 0);
  EXPECT_EQ(iword(f1, 2), 10011);
  EXPECT_EQ(iword(f1, 3), 100) << "the CT fit code";
  EXPECT_EQ(iword(f1, 6), 30);
  EXPECT_FLOAT_EQ(Q(f1 + 12), kHelix[1]);
  EXPECT_NE(Q(f1 + 70), 0.0f) << "vertex errors added";
  CSXTRP();
  CSFITT(2);
  const int f2 = fit(2);
  ASSERT_NE(f2, 0);
  EXPECT_EQ(iword(f2, 2), 4010011);
  EXPECT_EQ(iword(f2, 3) % 16, 5);
  EXPECT_EQ(iword(f2, 8), 0) << "no silicon hits: the first fit copied";
  for (int k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(Q(f2 + 11 + k), Q(f1 + 70 + k)) << k;
  EXPECT_EQ(fit(2, 2), 0) << "one variant";

  // Algorithms 4 and 5: a variant each, the largest code first.
  csff_i(csff::kPatrec, 1) = 45;
  CSFITT(2);
  EXPECT_EQ(iword(fit(2, 1), 2), 5010011);
  EXPECT_EQ(iword(fit(2, 2), 2), 4010011);
  csff_i(csff::kPatrec, 1) = 102;
  CSFITT(2);
  EXPECT_EQ(iword(fit(2, 1), 2), 2010011);
  EXPECT_EQ(iword(fit(2, 2), 2), 1010011);
}

TEST_F(CsFits, TakenOverFitCarriesTheCtPoints) {
  // The CT track's hit list, points and residuals.
  const int ts = link(RCLINK.I(lk::kCT), 1);
  const int th = xtavo_test::SiGeometry::bank(ts, 1, "CTTH", 3, 30, ixevent());
  for (int j = 1; j <= 3; ++j) xtavo_test::SiGeometry::bank(link(ts, 1), j, j == 1 ? "CTHX" : j == 2 ? "CTHY" : "CTHZ", 0, 30, ixevent());
  xtavo_test::SiGeometry::bank(ts, 2, "CTTR", 2, 0, ixevent());
  for (int j = 1; j <= 2; ++j) xtavo_test::SiGeometry::bank(link(ts, 2), j, j == 1 ? "CTR1" : "CTR2", 0, 30, ixevent());
  (void)th;
  const int h = link(ts, 1), tr = link(ts, 2);
  for (int i = 1; i <= 30; ++i) {
    IQ(h + i) = 2000000 + 100 * i;
    Q(link(h, 1) + i) = 30.0f + i, Q(link(h, 2) + i) = 0, Q(link(h, 3) + i) = 0.5f * i;
    Q(link(tr, 1) + i) = 1e-3f * i, Q(link(tr, 2) + i) = -2e-3f * i;
  }
  CSFITT(1);
  const int f = fit(1);
  ASSERT_NE(f, 0);
  const int cth = link(f, 15), rr = link(f, 2), fr = link(f, 1), zr = link(f, 6), zz = link(f, 9);
  ASSERT_TRUE(live(cth) && live(rr) && live(fr) && live(zr) && live(zz));
  EXPECT_EQ(zebra::bank::nd(cth), 30);
  for (int i : {1, 17, 30}) {
    EXPECT_EQ(IQ(cth + i), 2000000 + 100 * i) << i;
    EXPECT_FLOAT_EQ(Q(rr + i), 30.0f + i) << i;
    EXPECT_FLOAT_EQ(Q(fr + i), 1e-3f * i) << i;
    EXPECT_FLOAT_EQ(Q(zr + i), -2e-3f * i) << i;
    EXPECT_FLOAT_EQ(Q(zz + i), 0.5f * i) << i;
  }
  // The fit printout shows its hit table.
  out.clear();
  CSPTRK(0, 2);
  EXPECT_TRUE(printed("    30    2003000    60.000    0.0000     0.000   15.0000    0.0000    0.0000    0.0000"
                      "    0.00    0.00    0.00"))
      << out;
}

TEST_F(CsFits, ZErrorModelOfTakenOverTracks) {
  // Per class of the track (CV stereo and CZ, CZ only, CV stereo only,
  // neither) the z block of the unconstrained set rescaled.
  struct Model {
    int cv, cz;
    float totl, toff, zotl, zoff, tscal, zscal, tzrho;
  } const models[] = {{100, 8, 0.0004f, 0.0009f, 0.02f, 0.15f, 1.4f, 1.4f, 0.92f},
                      {0, 8, 0, 0.012f, 0, 2.3f, 1.4f, 1.4f, 0.999f},
                      {100, 0, 0, 0, 0, 0, 1.6f, 1.6f, 0.999f},
                      {0, 0, 0, 0, 0, 0, 4.0f, 4.0f, 0.999f}};
  const int ts = link(RCLINK.I(lk::kCT), 1);
  IQ(ts + 3) = 2;  // a fit without end-point constraint
  // The unconstrained z block: V55 leaves room for the subtractions of a
  // track without CV and CZ.
  Q(ts + 43) = 1e-3f, Q(ts + 44) = 1e-4f, Q(ts + 45) = 12.0f;
  for (const Model& m : models) {
    SCOPED_TRACE(m.cv + m.cz);
    IQ(ts + 5) = m.cv, IQ(ts + 7) = m.cz, IQ(ts + 4) = 30 + m.cv / 100 + m.cz;
    CSZEBR();
    CSCTRK();
    csff_i(csff::kFits, 7) = 0;
    CSFITT(1);
    const float t = std::fabs(Q(fit(1) + 73)), v44 = Q(fit(1) + 84), v45 = Q(fit(1) + 88), v55 = Q(fit(1) + 89);
    csff_i(csff::kFits, 7) = 1;
    CSFITT(1);
    const int f = fit(1);
    const bool bare = m.cv + m.cz == 0;
    const float w44 = v44 - (bare ? 0.000225f : 0), w55 = v55 - 0.01f - (bare ? 9.0f : 0);
    const float st = m.totl * t + m.toff, sz = m.zotl * t + m.zoff;
    EXPECT_NEAR(Q(f + 84), st * st + m.tscal * m.tscal * w44, 1e-6f * Q(f + 84));
    EXPECT_NEAR(Q(f + 88), m.tscal * m.zscal * v45 - m.tzrho * st * sz, 1e-5f * std::fabs(Q(f + 88)));
    EXPECT_NEAR(Q(f + 89), sz * sz + m.zscal * m.zscal * w55, 1e-6f * Q(f + 89));
  }
  csff_i(csff::kFits, 7) = 0;
}

TEST_F(CsFits, SiliconPointRefit) {
  CSFITT(1);
  CSXTRP();
  // The r-phi hit where the track crosses its detector in barrel 1.
  float xt[27];
  int ist = 0;
  CSGETE(1, 1, 0, xt, ist);
  ASSERT_EQ(ist, 0);
  const int ladder = int(xt[1]), det = int(xt[2]);
  int32_t& si = RCLINK.I(lk::kSI);
  si = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4, ixevent());
  const int id = 1000 * ladder + 1;
  const int h = xtavo_test::SiGeometry::bank(si, 1, "SIHI", 0, 15, ixevent());
  IQ(h + 1) = id, IQ(h + 2) = ladder, IQ(h + 3) = 0;
  Q(h + 13) = 0.001f, Q(h + 14) = 99.0f;
  const int hx = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20, ixevent());
  IQ(hx + 1) = id, IQ(hx + 2) = ladder, Q(hx + 4) = xt[19];
  (void)det;
  int ierr = 0;
  CSPASS(4, 0, 0, 0, 1, ierr);
  CSPASS(4, 1, id, 1, 1, ierr);
  ASSERT_EQ(ierr, 0);
  CSFITT(2);
  const int f2 = fit(2);
  ASSERT_NE(f2, 0);
  EXPECT_EQ(iword(f2, 8), 1);
  EXPECT_EQ(iword(f2, 9), 1) << "an r-phi point in barrel 1";
  EXPECT_EQ(iword(f2, 10), 0);
  // The point does better for D0 than the first fit with the scattering of
  // the beam pipe and the silicon barrels the refit goes through.
  float h1[5], c1[15];
  for (int k = 0; k < 5; ++k) h1[k] = Q(fit(1) + 70 + k);
  for (int k = 0; k < 15; ++k) c1[k] = Q(fit(1) + 75 + k);
  int done = 0;
  QGADMS(h1, c1, 1 + 2 + 4 + 128, done);
  EXPECT_LT(Q(f2 + 55 + 5), c1[5]) << "D0 known better with the silicon point";
  EXPECT_NEAR(Q(f2 + 52), kHelix[2], 0.02f);
}

TEST_F(CsFits, VertexErrorsWithBothBarrels) {
  // A fit with r-phi and z points in both barrels: only the inner pipe and
  // the inner barrel lie between it and the vertex.
  ct_constants();
  CSMATE();
  int32_t& ct = CSLINC.I(cslk::kCsct);
  ct = link(RCLINK.I(lk::kCS), 3);
  cs::state().fit_stage = 2;
  float h[5], c[15] = {};
  std::copy(kHelix, kHelix + 5, h);
  const int diag[5] = {0, 2, 5, 9, 14};
  for (int k : diag) c[k] = 1e-6f;
  const int32_t counts[8] = {0, 30, 0, 2, 11, 11, 0, 0};
  const float zero[20] = {};
  CSCFFI(1, 5, 4010011, 0, nullptr, h, c, h, c, zero, zero + 5, counts);
  ct = 0;
  csff_i(csff::kOcsy, 1) = 0;
  CSVTXE(2);
  const int f = fit(2);
  float want[15];
  std::copy(c, c + 15, want);
  CSPIPE(h, 0.1395f, CTOCR.R(ctocr::kField), CSRADX.R(15), CSRADX.R(7), want, 0);
  CSPIPE(h, 0.1395f, CTOCR.R(ctocr::kField), 6.0f, CSRADX.R(5), want, 0);
  for (int k = 0; k < 15; ++k) EXPECT_FLOAT_EQ(Q(f + 75 + k), want[k]) << k;
  EXPECT_FLOAT_EQ(Q(f + 43), want[9]);
  // Done once: a second call leaves it.
  CSVTXE(2);
  EXPECT_FLOAT_EQ(Q(f + 75 + 5), want[5]);
}

TEST_F(CsFits, TooManyPoints) {
  // n CJ hits on the track's helix, radii from 30 cm on.
  auto hits = [](int n) {
    int32_t& ct = CSLINC.I(cslk::kCsct);
    ct = link(RCLINK.I(lk::kCS), 3);
    IQ(ct + 3) = n;
    for (int k = 0; k < n; ++k) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, CSLINC.I(cslk::kCsct), -3, "CSTT", 0, 0, 19, CSZBIO.I(cszb::kCstt), 0);
      const float r = 30.0f + 0.3f * k;
      float p[6];
      int ist = 0;
      QWEXRD(r * r, 500, kHelix, p, ist);
      IQ(l + 1) = 2000001 + k;
      Q(l + 2) = p[0], Q(l + 3) = p[1], Q(l + 4) = p[2], Q(l + 5) = r;
      Q(l + 6) = 1e-4f, Q(l + 10) = 1e-4f, Q(l + 14) = 1;
    }
    ct = 0;
  };
  hits(400);
  CSFIT1(1, 0, -1, 0, -1);
  EXPECT_NE(fit(1), 0) << "400 points fit";
  // Two more points than the engine takes: refused, nothing stored.
  CSZEBR();
  CSCTRK();
  hits(402);
  out.clear();
  CSFIT1(1, 0, -1, 0, -1);
  EXPECT_EQ(fit(1), 0);
  EXPECT_TRUE(printed("Fit failure: ITRA=   1, fit=CJ      , NHIT=402, IFAIL=  1")) << out;
}

TEST_F(CsFits, GaussianFitOfAHistogram) {
  hbook::reset_all();
  HBOOK1(21, "pull", 49, -5, 5, 0);
  HBOOK1(22, "nine", 49, -5, 5, 0);
  HBOOK1(23, "one bin", 49, -5, 5, 0);
  // A normal sample of mean 0.5 and width 1.2: the quantiles of a grid.
  for (int k = 0; k < 5000; ++k) {
    const double p = (k + 0.5) / 5000.0;
    double lo = -6, hi = 6;
    for (int i = 0; i < 60; ++i) {
      const double m = 0.5 * (lo + hi);
      (0.5 * std::erfc(-m / std::sqrt(2.0)) < p ? lo : hi) = m;
    }
    HFILL(21, float(0.5 + 1.2 * 0.5 * (lo + hi)), 0, 1);
  }
  for (int k = 0; k < 9; ++k) HFILL(22, 0.1f * float(k), 0, 1);
  for (int k = 0; k < 100; ++k) HFILL(23, k < 90 ? 0.05f : 1.0f, 0, 1);
  struct Case {
    int id;
    bool fitted;
  } cases[] = {{21, true}, {22, false}, {23, false}};
  for (const Case& c : cases) {
    float mean = 9, sigma = 9, em = 9, es = 9, chi2 = 9;
    CSFITG(c.id, mean, sigma, em, es, chi2);
    if (!c.fitted) {
      EXPECT_EQ((std::vector<float>{mean, sigma, em, es, chi2}), (std::vector<float>{0, 0, 0, 0, -1})) << c.id;
      continue;
    }
    EXPECT_NEAR(mean, 0.5, 0.03);
    EXPECT_NEAR(sigma, 1.2, 0.03);
    EXPECT_GT(em, 0);
    EXPECT_LT(em, 0.05);
    EXPECT_GT(es, 0);
    EXPECT_GE(chi2, 0);
  }
}

}  // namespace
