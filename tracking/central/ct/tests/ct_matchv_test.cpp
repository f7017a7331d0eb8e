// Matching of CJ tracks with hand-built CV axial tracks of known helices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hbook/hbook.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"
#include "tracking/cv/cv.hpp"

namespace {

using xtavo_test::book;

using ctt::CjTrack;
using ctt::CtTest;
using ctt::lq;

struct CvSolution {
  float helix[5];
  float quality;  // word 33: larger is worse
};

class CtMatchV : public CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    CVLINK.clear();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
  }
  // CV result bank, track header and axial list; track j with its solutions.
  // The list is 1 axial, 2 stereo.
  void book_cv(const std::vector<std::vector<CvSolution>>& tracks,
               const std::array<float, 5>& diag = {1e-9f, 1e-2f, 0.5f, 1e-3f, 0.01f}, int type = 1) {
    const int lcd = RCLINK.I(lk::kCD);
    if (lq(lcd, 1) <= 0) book(lcd, 1, "CV  ", 10, 10);
    RCLINK.I(lk::kCV) = lq(lcd, 1);
    const int n = static_cast<int>(tracks.size());
    const int lh = lq(RCLINK.I(lk::kCV), 2) > 0 ? lq(RCLINK.I(lk::kCV), 2) : book(RCLINK.I(lk::kCV), 2, "CVTH", 3, 3);
    IQ(lh + 1 + type) = n;
    const int lst = book(lh, 1 + type, type == 1 ? "CVTA" : "CVTS", n, 1);
    IQ(lst + 1) = n;
    for (int j = 1; j <= n; ++j) {
      int prev = 0;
      for (const CvSolution& s : tracks[j - 1]) {
        int32_t l = 0;
        if (prev == 0) {
          l = book(lq(lq(RCLINK.I(lk::kCV), 2), 1 + type), j, "CVTK", 6, 33, {.iod = 3});
        } else {
          int32_t sup = prev;
          MZBOOK(ixevent(), l, sup, 0, "CVTK", 6, 6, 33, 3, 0);
        }
        IQ(l + 3) = 8;
        IQ(l + 4) = 8;
        for (int m = 0; m < 5; ++m) Q(l + 11 + m) = s.helix[m];
        for (int m = 1; m <= 5; ++m) Q(l + 15 + m * (m + 1) / 2) = diag[m - 1];
        Q(l + 33) = s.quality;
        prev = l;
      }
    }
  }
  static int first(int i) { return lq(CTLTMP.I(ct::kJVML), i); }
};

CjTrack track(float kappa, float phi0) {
  CjTrack t;
  t.h = {kappa, phi0, 0.05f, 0.3f, 1.0f};
  // Errors wide enough for the x-y part of the quality to pass its cut.
  const float diag[5] = {1e-10f, 1e-2f, 0.5f, 1e-4f, 1.0f};
  std::copy(diag, diag + 5, t.cov_diag);
  return t;
}

TEST_F(CtMatchV, CvTrackWithoutZFitIsExtrapolatedWithWideZErrors) {
  // tan lambda variance 4 and z0 variance 625 when the hit count is negative.
  const CvSolution s{{4e-4f, 0.7f, 0.02f, 0.3f, 1.0f}, 1.0f};
  for (int nhit : {8, -8}) {
    SCOPED_TRACE(nhit);
    event();
    book_cv({{s}});
    const int lt = lq(lq(lq(RCLINK.I(lk::kCV), 2), 2), 1);
    IQ(lt + 3) = nhit;
    const float r = CTMCUT.R(ctmcut::kRadvj);
    CTEXVJ(1, r * r, CTMCUT.R(ctmcut::kZmaxvj));
    const int lx = lq(lt, 5);
    ASSERT_GT(lx, 0);
    const double arc = std::sqrt(r * r - 0.02 * 0.02);
    const double vz = nhit < 0 ? 625 + 4 * arc * arc : 0.01 + 1e-3 * arc * arc;
    EXPECT_NEAR(Q(lx + 12), vz, 0.01 * vz);
  }
}

// The roads and the cuts of both CV matches, each on both sides: a CV track
// a little off the CJ track, its second solution far off but with the
// better quality word (so the first pays the penalty), the road and the
// quality parts measured once and the cut set just above and just below.
TEST_F(CtMatchV, RoadsAndCutsOfTheAxialAndStereoMatches) {
  const float h[5] = {4e-4f, 0.503f, 0.08f, 0.31f, 2.0f}, far[5] = {4e-4f, 2.5f, 0.05f, 0.3f, 1.0f};
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const int w = type == 1 ? ct::kJVML : ct::kJWML;
    // Words of the road (x-y, z), the cuts (total, two parts), the penalty weight.
    const int road = type == 1 ? 16 : 18, dz = road + 1, cut = type == 1 ? 7 : 10, famb = type == 1 ? 22 : 23;
    auto run = [&](int word, float value) {
      event();
      CTLTMP.clear();
      MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
      CTINIT();
      for (int j = 1; j <= 8; ++j) CTLUSE.I(j) = 1;
      CTLMAC.I(ctuse::kMupd) = 0;   // no beam constraints, no update
      CTLMAC.I(3 + type) = 1;  // no curvature option, no hit-level comparison
      for (int k : {cut, cut + 1, cut + 2}) CTMCUT.R(k) = 1e9f;
      CTMCUT.R(famb) = 0.5f;
      if (word > 0) CTMCUT.R(word) = value;
      book_cj({track(4e-4f, 0.5f)});
      book_cv({{{{h[0], h[1], h[2], h[3], h[4]}, 7.0f}, {{far[0], far[1], far[2], far[3], far[4]}, 3.0f}}},
              {1e-9f, 1e-2f, 0.5f, 1e-3f, 0.01f}, type);
      CTMSET();
      (type == 1 ? CTMJV : CTMJW)();
      return lq(CTLTMP.I(w), 1);
    };
    ASSERT_GT(run(0, 0), 0);
    float xj[27], xv[27];
    int istat = 0, ierr = 1, found = 0;
    CTFXCT(1, type, istat, 27, xj, ierr);
    CTFXVJ(1, type, 1, xv, found);
    ASSERT_EQ(found, 1);
    float chi = 0, a = 0, b = 0;
    (type == 1 ? CTMCYL : CTMERG)(xj, xv, chi, a, b);
    // Penalty of the first solution: (7 - 3) / 2 times the weight.
    const float total = chi + 0.5f * 2.0f;
    const int l = run(0, 0);
    EXPECT_EQ(IQ(l + 2), 1);
    EXPECT_FLOAT_EQ(Q(l + 3), type == 1 ? a : total);
    const float d = std::hypot(xj[0] - xv[0], xj[1] - xv[1]), z = std::abs(xj[2] - xv[2]);
    ASSERT_GT(d, 0.0f);
    const std::pair<int, float> limits[] = {{road, d}, {dz, z}, {cut, total}, {cut + 1, a}, {cut + 2, b}};
    for (const auto& [word, q] : limits) {
      SCOPED_TRACE(testing::Message() << "word " << word << " at " << q);
      const float e = 1e-3f * std::max(std::abs(q), 1.0f);
      EXPECT_GT(run(word, q + e), 0);
      EXPECT_EQ(run(word, q - e), 0);
    }
  }
}

// Points that coincide at the axial cylinder pass its road whatever their
// z distance; a quality up to 10000 is kept (one of 119 here), one refused
// by the comparison (1e20) never, however wide the cuts.
TEST_F(CtMatchV, CoincidentAxialPointsPassTheRoadWhateverTheirZ) {
  struct Case {
    float z0_variance;
    bool matched;
  } const cases[] = {{100.0f, true}, {15.0f, true}, {10.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z0_variance);
    event();
    CTLTMP.clear();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    CTLMAC.I(ctuse::kMupd) = 0;
    CTLMAC.I(ctuse::kAmb) = 1;
    for (int k : {7, 8, 9}) CTMCUT.R(k) = 1e9f;
    CjTrack t = track(4e-4f, 0.5f);
    t.cov_diag[3] = 0.01f, t.cov_diag[4] = c.z0_variance;
    book_cj({t});
    book_cv({{{{t.h.kappa, t.h.phi0, t.h.d0, t.h.tanl, t.h.z0 + 150}, 1.0f}}});
    CTMSET();
    CTMJV();
    float xj[27], xv[27];
    int istat = 0, ierr = 1, found = 0;
    CTFXCT(1, 1, istat, 27, xj, ierr);
    CTFXVJ(1, 1, 1, xv, found);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(xj[0], xv[0]);
    ASSERT_EQ(xj[1], xv[1]);
    ASSERT_GT(std::abs(xj[2] - xv[2]), CTMCUT.R(ctmcut::kDiszvj));
    float chi = 0, a = 0, b = 0;
    CTMCYL(xj, xv, chi, a, b);
    if (c.z0_variance == 15.0f) {
      EXPECT_GT(chi, 100.0f);
    }
    EXPECT_EQ(first(1) > 0, c.matched);
  }
}

TEST_F(CtMatchV, EachCjTrackFindsItsOwnCvTrack) {
  book_cj({track(4e-4f, 0.5f), track(-5e-4f, 2.5f)});
  book_cv({{{{4e-4f, 0.5f, 0.05f, 0.3f, 1.0f}, 1.0f}},
           {{{-5e-4f, 2.5f, 0.05f, 0.3f, 1.0f}, 1.0f}},
           {{{4e-4f, 4.0f, 0.05f, 0.3f, 1.0f}, 1.0f}}});
  CTMSET();
  CTMJV();
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    const int l = first(i);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l + 1), i);
    EXPECT_EQ(IQ(l + 2), 1);
    EXPECT_EQ(IQ(l + 4), 8);
    EXPECT_LE(Q(l + 3), CTMCUT.R(ctmcut::kRmxyvj));
    EXPECT_EQ(LQ(l), 0);
    EXPECT_EQ(IQ(CTLTMP.I(ct::kJVML) + i + 1), 1);
    // The CV state was stored once per solution.
    EXPECT_GT(lq(lq(lq(lq(RCLINK.I(lk::kCV), 2), 2), i), 5), 0);
  }
}

// With bit value 1 of ICTMUP the CJ work parameters are constrained in x-y
// to their CV track's crossing of the cylinder; without it they stay.
TEST_F(CtMatchV, MatchUpdateOnlyWithItsBit) {
  for (int mode : {1, 4, 5}) {
    SCOPED_TRACE(mode);
    event();
    CTLTMP.clear();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    CTLMAC.I(ctuse::kMupd) = mode;
    book_cj({track(4e-4f, 0.5f)});
    book_cv({{{{4e-4f, 0.501f, 0.06f, 0.3f, 1.0f}, 1.0f}}}, {1e-9f, 1e-6f, 1e-4f, 1e-3f, 0.01f});
    CTMSET();
    const int lmp = lq(CTLTMP.I(ct::kTMPR), 1);
    float before[20];
    for (int j = 0; j < 20; ++j) before[j] = Q(lmp + 1 + j);
    CTMJV();
    ASSERT_GT(first(1), 0);
    const bool updated = mode & 1;
    for (int j : {1, 2, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(Q(lmp + 1 + j) != before[j], updated) << "word " << j + 1;
    for (int j : {3, 4, 14}) EXPECT_EQ(Q(lmp + 1 + j), before[j]) << "word " << j + 1;
  }
}

TEST_F(CtMatchV, TwoSolutionPenalty) {
  // Two identical solutions: quality words 3 and 7 make solution 2 pay
  // (7 - 3) / 2; swapped, solution 1 pays and solution 2 wins.
  struct Case {
    float q1, q2;
    int wins;
  };
  for (const Case c : {Case{3, 7, 1}, Case{7, 3, 2}, Case{5, 5, 1}}) {
    SCOPED_TRACE(c.wins);
    event();
    CTLTMP.clear();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    const float h[5] = {4e-4f, 0.5f, 0.05f, 0.3f, 1.0f};
    book_cj({track(4e-4f, 0.5f)});
    book_cv({{{{h[0], h[1], h[2], h[3], h[4]}, c.q1}, {{h[0], h[1], h[2], h[3], h[4]}, c.q2}}});
    CTMSET();
    CTMJV();
    ASSERT_GT(first(1), 0);
    EXPECT_EQ(IQ(first(1) + 2), c.wins);
  }
}

TEST_F(CtMatchV, MatchDifferencesAreToTheSolutionEvaluatedLast) {
  // Solution 1 is the CJ track's own and wins; solution 2 lies outside the
  // road, but its state is the one evaluated last: the match's differences
  // (words 5-10) are taken against it.
  book_cj({track(4e-4f, 0.5f)});
  book_cv({{{{4e-4f, 0.5f, 0.05f, 0.3f, 1.0f}, 1.0f}, {{4e-4f, 0.9f, 0.05f, 0.3f, 1.0f}, 1.0f}}});
  CTMSET();
  CTMJV();
  const int l = first(1);
  ASSERT_GT(l, 0);
  EXPECT_EQ(IQ(l + 2), 1);
  float xj[27], xv[27];
  int istat = 0, ierr = 1, found = 0;
  CTFXCT(1, 1, istat, 27, xj, ierr);
  CTFXVJ(1, 1, 2, xv, found);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(found, 1);
  ASSERT_GT(std::hypot(xj[0] - xv[0], xj[1] - xv[1]), CTMCUT.R(ctmcut::kDphivj));
  for (int m = 0; m < 6; ++m) EXPECT_FLOAT_EQ(Q(l + 5 + m), xj[m] - xv[m]) << m;
}

TEST_F(CtMatchV, RawCjTracksKeptAtTheCylinderForMonitoring) {
  book_cj({track(4e-4f, 0.5f), track(-5e-4f, 2.5f)});
  book_cv({{{{4e-4f, 0.5f, 0.05f, 0.3f, 1.0f}, 1.0f}}, {{{-5e-4f, 2.5f, 0.05f, 0.3f, 1.0f}, 1.0f}}});
  CTMSET();
  CTMJV();
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    float x[27] = {};
    int istat = 0, ierr = -1;
    CTFXJV(i, istat, 27, x, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(istat, 1);
    EXPECT_NEAR(std::hypot(x[0], x[1]), CTMCUT.R(ctmcut::kRadvj), 1e-3);
    EXPECT_GT(x[6], 0.0f);
    // The raw track, not the prepared one: the CJ helix's own direction.
    const int lx = lq(lq(lq(lq(RCLINK.I(lk::kCJ), 4), i), 5), 2);
    ASSERT_GT(lx, 0);
    EXPECT_EQ(IQ(lx - 5), i);
  }
  struct Case {
    int itrk, ierr;
    bool z;
  } const cases[] = {{0, 2, false}, {3, 2, false}, {1, 1, true}};
  for (const Case& c : cases) {
    float x[27];
    int istat = 0, ierr = 0;
    (c.z ? CTFXJZ : CTFXJV)(c.itrk, istat, 27, x, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.itrk;
  }
}

TEST_F(CtMatchV, AlignmentHistogramsOfMatchedTracks) {
  hbook::reset_all();
  // The CV histograms as the vertex chamber books them.
  HCDIR("//PAWC", " ");
  HMDIR("CV", "S");
  HMDIR("UMRS", "S");
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}) hbook::book1(id, "", 10, -1, 1, 0);
  HCDIR("//PAWC", " ");
  int32_t lo = 0, none = 0;
  MZBOOK(ixevent(), lo, none, 2, "CVOP", 11, 11, 0, 2, 0);
  RCLINK.I(lk::kCDCLinks) = lo;
  const int l11 = book(lo, 11, "CVO1", 0, 3);
  // Tracks at azimuth 0.5 (Delta y filled) and 1.5 (Delta x); well measured.
  CjTrack a = track(4e-4f, 0.5f), b = track(-5e-4f, 1.5f);
  const float tight[5] = {1e-10f, 1e-6f, 1e-4f, 1e-4f, 1.0f};
  std::copy(tight, tight + 5, a.cov_diag);
  std::copy(tight, tight + 5, b.cov_diag);
  book_cj({a, b});
  book_cv({{{{4e-4f, 0.5f, 0.05f, 0.3f, 1.0f}, 1.0f}}, {{{-5e-4f, 1.5f, 0.05f, 0.3f, 1.0f}, 1.0f}}},
          {1e-9f, 1e-6f, 1e-4f, 1e-3f, 0.01f});
  book(RCLINK.I(lk::kCD), 4, "CT  ", 10, 10);
  IQ(lq(RCLINK.I(lk::kCD), 4) + 1) = 2;
  CTMSET();
  CTMJV();
  ASSERT_GT(first(1), 0);
  ASSERT_GT(first(2), 0);
  struct Case {
    int switch_word;
    int filled;
  } const cases[] = {{0, 0}, {4, 0}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_word);
    IQ(l11 + 3) = c.switch_word;
    CTVMRS();
    HCDIR("//PAWC/CV/UMRS", " ");
    for (int id : {1, 6, 7, 8, 9, 11, 16}) EXPECT_EQ(hbook::find(id)->entries, c.filled) << id;
    for (int id : {2, 3, 4, 5, 12, 13, 14, 15}) EXPECT_EQ(hbook::find(id)->entries, c.filled / 2) << id;
    HCDIR("//PAWC", " ");
  }
  // Without the vertex chamber's directory the same ids elsewhere stay
  // untouched, and nothing is printed.
  hbook::reset_all();
  HCDIR("//PAWC", " ");
  hbook::book1(1, "", 10, -1, 1, 0);
  out.clear();
  CTVMRS();
  EXPECT_EQ(hbook::find(1)->entries, 0);
  EXPECT_TRUE(out.empty()) << out;
  hbook::reset_all();
}

TEST_F(CtMatchV, CheckFitOfAddedHits) {
  // Hits of one track on the twelve axial layers, 140 um in x-y and 1 cm in
  // z; the input track the same helix with CJ-like errors.
  const ctt::Helix h{4e-4f, 0.7f, 0.02f, 0.3f, 1.0f};
  const float par[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
  float cov[15] = {};
  const float diag[5] = {1e-10f, 1e-5f, 1e-3f, 1e-4f, 1.0f};
  for (int m = 1; m <= 5; ++m) cov[m * (m + 1) / 2 - 1] = diag[m - 1];
  struct Case {
    int n;
    float shift;       // x-y displacement of hits 3, 5, 7, ... (cm)
    float dphi;        // change of the input track's azimuth
    int kept;
    int outliers = 1;
    float chmjva = 16;
  } const cases[] = {
      // A squared pull between 16 and 32: removed with CHMJVA 16, kept with 32.
      {8, 0.1f, 0, 7, 1, 16},
      {8, 0.1f, 0, 8, 1, 32},
      {5, 0, 0, 5},       // too few for the fit: taken as they are
      {5, 0.2f, 0, 5},    // even with an outlier
      {8, 0, 0, 8},
      {8, 0.2f, 0, 7},    // the outlier removed
      {7, 0.2f, 0, 5, 2}, // below six after a removal: the rest kept unfitted
      {14, 0.2f, 0, 10, 4},  // four removals
      {14, 0.2f, 0, 0, 5},   // a fifth would be needed: all rejected
      {8, 0, 0.1f, 0},    // the hits' own track disagrees with the input
      {21, 0, 0, 20},     // only the first 20 looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n * 100 + c.kept);
    out.clear();
    std::vector<int> banks;
    std::vector<int32_t> codes;
    std::vector<float> xyz, cov9(9 * c.n, 0.0f);
    for (int i = 0; i < c.n; ++i) {
      double p[3];
      h.at(10.33 + 0.53 * (i % 12) + 0.01 * (i / 12), p);
      // Outliers on both sides of the track, growing along it.
      if (i % 2 == 0 && i >= 2 && i < 2 + 2 * c.outliers) p[0] += c.shift * (1 + 0.1f * i) * (i % 4 ? -1 : 1);
      int32_t l = 0, none = 0;
      MZBOOK(ixevent(), l, none, 2, "CVHD", 0, 0, 26, 3, 0);
      Q(l + 6) = float(p[0]), Q(l + 7) = float(p[1]), Q(l + 8) = float(p[2]);
      Q(l + 9) = Q(l + 11) = 1e-4f;
      Q(l + 14) = 1.0f;
      banks.push_back(l);
      codes.push_back(1000000 + i);
      xyz.insert(xyz.end(), {float(p[0]), float(p[1]), float(p[2])});
    }
    float in[5];
    std::copy(par, par + 5, in);
    in[1] += c.dphi;
    int n = c.n;
    CTVADP.R(ctvadp::kChmjva) = c.chmjva;
    CTVCHK(n, banks.data(), codes.data(), xyz.data(), cov9.data(), in, cov, 0, CTVADP.rat(ctvadp::kChmjva),
           CTVADP.R(ctvadp::kRlmjvt));
    CTVADP.R(ctvadp::kChmjva) = 16;
    EXPECT_EQ(n, c.kept) << out;
    // The outliers are the hits removed.
    if (c.shift > 0 && c.kept == c.n - c.outliers) {
      for (int i = 0; i < n; ++i) EXPECT_TRUE(codes[i] % 2 || codes[i] < 1000002 || codes[i] >= 1000002 + 2 * c.outliers) << codes[i];
    }
    EXPECT_EQ(out.find("only first  20 used") != std::string::npos, c.n > 20) << out;
  }
}

TEST_F(CtMatchV, SingleHitsLookAtTwoHundredTracksAtMost) {
  std::vector<CjTrack> many;
  for (int i = 0; i < 201; ++i) many.push_back(track(4e-4f, 0.03f * float(i)));
  for (CjTrack& t : many) t.nhit = 8;
  book_cj(many);
  book_cv({{{{4e-4f, 0.5f, 0.05f, 0.3f, 1.0f}, 1.0f}}});
  const int lht = book(RCLINK.I(lk::kCV), 1, "CVHT", 72, 1);
  IQ(lht + 1) = 72;
  CTMSET();
  out.clear();
  CTVADD();
  EXPECT_TRUE(printed("Too many Jet tracks =     201; only 200 used")) << out;
  // No free hits: no pseudo track.
  EXPECT_EQ(IQ(CTLTMP.I(ct::kCTCV) + 1), 0);
}

}  // namespace
