// The fit bank of a track: names of hit combinations, where each kind of
// fit goes and in which order, the error-matrix checks, the momentum words
// and the per-point banks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Half curvature, azimuth, D0, tangent of the dip angle, Z0. The first must not be 0: ErrorChecks
// uses a zero there to mean that no helix was fitted.
const float kHelix[5] = {0.004f, 1.2f, 0.02f, -0.4f, 1.5f};
// The eight values all differ, so a count stored in the wrong word of the fit bank shows up in
// KindsOrderAndRepeats.
const int32_t kCounts[8] = {12, 40, 6, 2, 11, 10, 8, 4};

// Gives each test one CT-less track bank in the CS structure, on which CSCFFI hangs fits without
// any fit being run.
class CsFitBank : public xtavo_test::CsSummaryTest {
 protected:
  void SetUp() override {
    CsSummaryTest::SetUp();
    ct_constants();
    int32_t& cs = RCLINK.I(lk::kCS);
    IQ(cs + 1) = 1;
    int32_t& ct = CSLINC.I(cslk::kCsct);
    ct = 0;
    // The bank goes under link 3 of the CS bank, where track() finds it again after the work link
    // is cleared.
    MZBOOK(ixevent(), ct, cs, -3, "CSCT", 4, 3, 25, CSZBIO.I(cszb::kCsct), 0);
    IQ(ct + 1) = 1;
    ct = 0;
    for (int k = 0; k < 15; ++k) good[k] = 0;
    // Diagonal places of a 5x5 matrix packed as a 15-word triangle; everything off the diagonal
    // stays 0.
    for (int k : {0, 2, 5, 9, 14}) good[k] = 1e-4f;
    out.clear();
  }
  static int track() { return link(RCLINK.I(lk::kCS), 3); }
  // Combination codes in chain order, so a comparison checks the sorting as well as the contents.
  // Kind 1 holds fits without silicon, kind 2 those with it.
  std::vector<int> codes(int kind) const {
    std::vector<int> v;
    for (int f : zebra::bank::chain(link(track(), kind))) v.push_back(iword(f, 2));
    return v;
  }
  // Stores a fit with no points for track 1; the track and third helices stay fixed, and only the
  // fitted one can be replaced.
  void store(int icomb, const float* etrk, const float* efit, const float* etun, const float* pfit = kHelix,
             int ifcode = 5) {
    CSCFFI(1, ifcode, icomb, 0, nullptr, kHelix, etrk, pfit, efit, kHelix, etun, kCounts);
  }
  float good[15];
};

// A code is SI x 1000000 + CV x 10000 + CJ x 10 + CZ. So 1010123 reads 1, 01, 012, 3, and 1000 is
// 100 CJ hits, not CV. Detectors without hits are skipped and the name is padded to 8 characters.
TEST_F(CsFitBank, Names) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{1010123, "SICVCJCZ"}, {80, "CJ      "}, {0, "        "}, {1000000, "SI      "}, {10003, "CVCZ    "},
               {1000, "CJ      "}, {100000, "CV      "}};
  for (const Case& c : cases) {
    std::string n;
    CSNAME(c.code, n);
    EXPECT_EQ(n, c.name) << c.code;
  }
}

TEST_F(CsFitBank, KindsOrderAndRepeats) {
  store(120, good, good, good);
  store(1010120, good, good, good);
  store(10120, good, good, good);
  EXPECT_EQ(codes(1), (std::vector<int>{10120, 120})) << "without silicon, the largest code first";
  EXPECT_EQ(codes(2), (std::vector<int>{1010120}));
  EXPECT_EQ(iword(track(), 2), 3) << "fits counted";
  // A repeated code is refused with a message: neither the chain nor the fit count may change.
  store(120, good, good, good);
  EXPECT_TRUE(printed("CSCF bank already exists for track  1, fitCJ")) << out;
  EXPECT_EQ(codes(1), (std::vector<int>{10120, 120}));
  EXPECT_EQ(iword(track(), 2), 3);
  // The words of one fit.
  const int f = link(track(), 2);
  EXPECT_EQ(iword(f, 3), 5);
  // The total takes the first four counts, 60; the next word packs the last two as 8 + 100 x 4 =
  // 408.
  EXPECT_EQ(iword(f, 4), 12 + 40 + 6 + 2);
  EXPECT_EQ(iword(f, 5), 408);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(iword(f, 6 + k), kCounts[1 + k]) << k;
  float x[3], p[3], q = 0;
  int ierr = 0;
  QWOTOP(kHelix, x, p, q, CTOCR.R(ctocr::kField), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(Q(f + 38), std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
  EXPECT_FLOAT_EQ(Q(f + 39), std::hypot(p[0], p[1]));
  EXPECT_EQ(Q(f + 40), q);
  EXPECT_EQ(Q(f + 41), kHelix[3]);
  EXPECT_EQ(Q(f + 42), kHelix[4]);
  EXPECT_EQ(Q(f + 43), good[9]);
  EXPECT_EQ(Q(f + 45), good[14]);
  EXPECT_FALSE(live(link(f, 1))) << "no points, no per-point banks";
  // The largest code without silicon: 99 CV hits, 12 CJ hits.
  store(990120, good, good, good);
  EXPECT_EQ(codes(1), (std::vector<int>{990120, 10120, 120}));
  EXPECT_EQ(codes(2), (std::vector<int>{1010120}));
}

TEST_F(CsFitBank, ErrorChecks) {
  float bad[15];
  std::copy(good, good + 15, bad);
  // Element 5 is the D0 variance, the third diagonal term, hence the third number in the messages.
  bad[5] = -1e-6f;
  const float nohelix[5] = {0, 1, 2, 3, 4};
  struct Case {
    const float *etrk, *efit, *etun, *pfit;
    const char* message;
  } cases[] = {
      {bad, good, good, kHelix, "ERRTRK wrong for trk  1:  0.10E-03  0.10E-03 -0.10E-05  0.10E-03  0.10E-03"},
      {good, bad, good, kHelix, "ERRFIT wrong for trk  1:  0.10E-03  0.10E-03 -0.10E-05  0.10E-03  0.10E-03"},
      {good, good, bad, kHelix, "ERRTUN wrong for trk  1:  0.10E-03  0.10E-03 -0.10E-05  0.10E-03  0.10E-03"},
      {good, bad, good, nohelix, nullptr},   // no fitted helix: its errors are not looked at
  };
  int code = 10;
  // The message comes either way; the flag decides whether the faulty fit is then dropped (0) or
  // stored (1).
  for (int flag : {0, 1}) {
    csff_i(csff::kFlags, 2) = flag;
    for (const Case& c : cases) {
      out.clear();
      // Raising the code each time avoids the refusal of repeats and puts a stored fit at the
      // front of the chain, where the next line looks.
      store(++code, c.etrk, c.efit, c.etun, c.pfit);
      const bool kept = !codes(1).empty() && codes(1).front() == code;
      if (c.message) {
        EXPECT_TRUE(printed(c.message)) << out;
        EXPECT_EQ(kept, flag == 1) << c.message;
      } else {
        EXPECT_TRUE(lines().empty()) << out;
        EXPECT_TRUE(kept);
      }
    }
  }
}

TEST_F(CsFitBank, PerPointBanks) {
  const int32_t hits[3] = {4001001, 2010203, 3000004};
  // The points lie at radius 5, at the origin, where the azimuth has no meaning, and on the
  // negative x axis, where it is pi.
  const float x[3] = {3, 0, -20}, y[3] = {4, 0, 0}, resxy[3] = {1, 2, 3}, resz[3] = {4, 5, 6}, z[3] = {7, 8, 9};
  CsFitPoints pts;
  pts.x = x, pts.y = y, pts.resxy = resxy, pts.resz = resz, pts.z = z;
  for (int k = 0; k < 27; ++k) CSHIT3.R(1 + k) = float(k);
  struct Case {
    int ifcode, flag15;
    bool kb;
  } cases[] = {{2, 1, true}, {18, 1, true}, {2, 0, false}, {5, 1, false}, {10, 1, false}};
  int code = 100;
  for (const Case& c : cases) {
    csff_i(csff::kFlags, 15) = c.flag15;
    CSCFFI(1, c.ifcode, ++code, 3, hits, kHelix, good, kHelix, good, kHelix, good, kCounts, pts);
    const int f = link(track(), 1);
    ASSERT_EQ(iword(f, 2), code);
    EXPECT_EQ(live(link(f, 5)), c.kb) << c.ifcode << " " << c.flag15;
    if (c.kb) {
      // CSHIT3 was filled with 0 to 26, so the last of its 27 words shows that the whole block was
      // copied.
      EXPECT_EQ(Q(link(f, 5) + 27), 26.0f);
    }
    for (int j : {1, 2, 3, 4, 6, 9, 10, 11, 12, 13, 14, 15}) ASSERT_EQ(nd(link(f, j)), 3) << j;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(IQ(link(f, 15) + i), hits[i - 1]);
      EXPECT_EQ(Q(link(f, 1) + i), resxy[i - 1]);
      EXPECT_EQ(Q(link(f, 6) + i), resz[i - 1]);
      EXPECT_EQ(Q(link(f, 9) + i), z[i - 1]);
      EXPECT_EQ(Q(link(f, 10) + i), 0.0f) << "an array not given";
    }
    EXPECT_FLOAT_EQ(Q(link(f, 2) + 1), 5.0f);
    EXPECT_FLOAT_EQ(Q(link(f, 3) + 1), std::atan2(4.0f, 3.0f));
    EXPECT_EQ(Q(link(f, 3) + 2), 0.0f) << "no azimuth at radius 0";
    EXPECT_FLOAT_EQ(Q(link(f, 3) + 3), std::atan2(0.0f, -20.0f));
  }
}

}  // namespace
