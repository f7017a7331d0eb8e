// Cut sets: filling from a card, the track and hit tests with their
// counts, and the summary table.
#include <bit>
#include <cmath>

#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;

// Builds cut sets from keyword triples and applies them to small hand-made track banks. fill()
// turns the triples into card words for CVICUT, which sets the limits, flags and counts that
// CVTCUT, CVHCUT and CVFCUT then work on. Tracks reach the cut routines through the LCVTS link, so
// it has to be set before a call. The tests look at the verdict, at the tested and rejected counts
// and at the printed table.
struct Triple {
  const char* key;
  float lo, hi;
};

class CvCuts : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
    xtavo_test::new_event();
  }
  void fill(std::initializer_list<Triple> t) {
    int32_t card[51];
    // The card has room for 17 triples of keyword, minimum and maximum. Unused places hold a blank
    // keyword, which ends the card.
    for (int k = 0; k < 17; ++k) card[3 * k] = fortran::hollerith("    "), card[3 * k + 1] = card[3 * k + 2] = 0;
    int k = 0;
    for (const auto& x : t) {
      card[3 * k] = fortran::hollerith(x.key);
      // The card is an integer array, so the limits are stored as the bit patterns of the floats
      // and not converted.
      card[3 * k + 1] = std::bit_cast<int32_t>(x.lo), card[3 * k + 2] = std::bit_cast<int32_t>(x.hi);
      ++k;
    }
    CVICUT(card, cut, flags, count);
  }
  // A track bank: code, hits, axial, stereo, good z, principal sector, PHI0 offset from the anode.
  int track(int code, int n, int nax, int nst, int nz, float tanl_link = 0, bool linked = false) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, l, 2, "CVTS", 7, 5, 33, 2, 0);
    IQ(l + 1) = code, IQ(l + 4) = n, IQ(l + 5) = nax, IQ(l + 6) = nst, IQ(l + 7) = nz, IQ(l + 8) = 3;
    // PHI0 on the anode azimuth of sector 3.
    const int lg = cv::detail::group(3);
    // Sector 3's azimuth is averaged over both wire ends, which puts the track on the anode and
    // inside the default phi limits of -0.17 to 0.17.
    Q(l + 12) = 0.5f * (cv::detail::par(lg, 3, 1, 1) + cv::detail::par(lg, 3, 1, 2));
    if (linked) {
      int32_t f = 0;
      MZBOOK(ixevent(), f, f, 2, "CVTS", 7, 5, 33, 2, 0);
      // A linked track takes its tan lambda from the bank on link -6.
      Q(f + 14) = tanl_link;
      LQ(l - 6) = f;
    }
    return l;
  }
  int tcut(int l) {
    CVLINK.I(cvl::LCVTS) = l;
    // Starting from -1 shows whether the routine set a result, as its verdicts are 0 and 1.
    int r = -1;
    CVTCUT(cut, flags, count, r);
    return r;
  }
  // Slot k, counted from 1, uses elements 2k-2 and 2k-1: minimum and maximum in cut, tested and
  // rejected in count.
  float cut[34] = {}, count[34] = {};
  int32_t flags[4] = {};
};

TEST_F(CvCuts, CardFilling) {
  fill({});
  const float defaults[34] = {-0.17f, 0.17f, -1000, 1000, 0, 5, 0, 5, 6, 12, 6, 12, 4, 6, 4, 6, 0, 0,
                              0,      0,     -2.5f, 2.5f, -50, 50, 0, 63, -0.02f, 0.02f, -15, 15, 0, 0, 0, 0};
  for (int k = 0; k < 34; ++k) EXPECT_FLOAT_EQ(cut[k], defaults[k]) << k;
  for (int f : flags) EXPECT_EQ(f, 0);
  // APHI then PHI: the second limits, the flag of the first.
  fill({{"APHI", 0, 0.1f}, {"PHI ", -0.3f, 0.3f}, {"XXXX", 1, 2}, {"CHIR", 0, 3}});
  EXPECT_FLOAT_EQ(cut[0], -0.3f);
  EXPECT_FLOAT_EQ(cut[1], 0.3f);
  EXPECT_EQ(flags[0], 1);
  EXPECT_FLOAT_EQ(cut[5], 3);  // read on after the bad keyword
  EXPECT_EQ(messages("CVICUT", 1), 1);
  EXPECT_EQ(count_lines(" XXXX is not a recognised argument for a CVxCUTS card"), 2);
  // A blank first keyword: the whole card is ignored.
  fill({{"    ", 0, 0}, {"CHIR", 0, 3}});
  EXPECT_FLOAT_EQ(cut[5], 5);
}

TEST_F(CvCuts, TrackCutsAsATable) {
  struct Case {
    const char* what;
    std::initializer_list<Triple> card;
    int code, n, nax, nst, nz;
    bool linked;
    float tanl;
    int result;
  };
  // A final track needs the axial and stereo minima of good z together, 6 + 4 = 10, so 7 fails and
  // 12 passes. In the first 5.9 case the five good z fall under the default axial minimum of 6;
  // the second lowers that minimum to 0.
  const Case cases[] = {
      {"axial, defaults, unmatched", {}, 1, 8, 8, 0, 7, false, 0, 1},
      {"final with 7 good z fails 6+4", {}, 102, 12, 8, 4, 7, true, 0.3f, 0},
      {"final with 12 good z passes", {}, 102, 12, 8, 4, 12, true, 0.3f, 1},
      {"unmatched with TANL minimum above -999.9", {{"TANL", -999, 1000}}, 1, 8, 8, 0, 7, false, 0, 0},
      {"minimum above maximum", {{"CHIR", 3, 1}}, 1, 8, 8, 0, 7, false, 0, 0},
      {"hit count limit 5.9 acts as 5", {{"NRAX", 5.9f, 12}}, 1, 5, 5, 0, 5, false, 0, 0},
      {"hit count limit 5.9 lets 5 through", {{"NRAX", 5.9f, 12}, {"NZAX", 0, 12}}, -1, 5, 5, 0, 5, false, 0, 1},
      {"stereo", {}, 2, 5, 0, 5, 5, false, 0, 1},
  };
  for (const auto& c : cases) {
    fill(c.card);
    const int l = track(c.code, c.n, c.nax, c.nst, c.nz, c.tanl, c.linked);
    EXPECT_EQ(tcut(l), c.result) << c.what;
  }
  // The counts of a chain: tested of slot k+1 = tested - rejected of slot k.
  fill({});
  // Filling again has cleared the counts of the table above. Both tracks with 7 good z fall in
  // slot 6, so it shows 3 tested and 2 rejected.
  for (int nz : {7, 12, 7}) tcut(track(102, 12, 8, 4, nz, 0.3f, true));
  EXPECT_EQ(count[0], 3);
  EXPECT_EQ(count[8], 3);   // slot 5 tested
  EXPECT_EQ(count[10], 3);  // slot 6 tested
  EXPECT_EQ(count[11], 2);  // slot 6 rejected
}

TEST_F(CvCuts, MissingBanksWarnWithoutCounting) {
  fill({});
  EXPECT_EQ(tcut(0), 0);
  EXPECT_EQ(messages("CVTCUT", 1), 1);
  int r = -1;
  // This track has no hit bank, so asking for hit 1 must warn and reject without touching a count.
  CVLINK.I(cvl::LCVTS) = track(1, 8, 8, 0, 7);
  CVHCUT(1, cut, flags, count, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(messages("CVHCUT", 1), 1);
  for (float c : count) EXPECT_EQ(c, 0);
}

TEST_F(CvCuts, SummaryTable) {
  fill({{"APHI", 0, 0.1f}});
  count[0] = 4, count[1] = 1;
  CVFCUT("Standard Histograms ", cut, flags, count);
  EXPECT_EQ(count_lines(" Track Cuts for the Processor - Standard Histograms"), 1);
  EXPECT_EQ(count_lines(" ABS(Phi wrt anode)      0.0000    0.1000                  1.        4.     0.250"), 1);
  // A cut that was never tested prints a fraction of 0.000 instead of dividing by zero.
  EXPECT_EQ(count_lines(" Tan lambda          -1000.0000 1000.0000                  0.        0.     0.000"), 1);
  EXPECT_EQ(count_lines(" Quantity               Minimum   Maximum    Number Rejected    out of   Fraction"), 2);
}

}  // namespace

namespace {

TEST_F(CvCuts, HitCutsAsATable) {
  // A track with one hit: its hit bank, CVTR with CVR3 and CVR4.
  auto with_hit = [&](int code, int zflag, float z) {
    int32_t l = track(code, 8, 8, 0, 7);
    int32_t lth = 0, lhd = 0, ltr = 0;
    MZBOOK(ixevent(), lth, l, -1, "CVTH", 1, 0, 1, 2, 0);
    MZBOOK(ixevent(), lhd, lhd, 2, "CVHD", 0, 0, 26, 2, 0);
    // The hit is reached in two steps, from the track to this bank and by its link to the hit
    // data.
    LQ(lth - 1) = lhd;
    IQ(lhd + 2) = zflag, Q(lhd + 17) = 20, Q(lhd + 18) = z, Q(lhd + 25) = 0.5f;
    MZBOOK(ixevent(), ltr, l, -2, "CVTR", 8, 8, 0, 2, 0);
    for (int r = 1; r <= 4; ++r) {
      int32_t lr = 0;
      MZBOOK(ixevent(), lr, ltr, -r, "CVRn", 0, 0, 1, 3, 0);
      // Only the third residual bank breaks its limit, so a rejection by residuals can be traced
      // to slot 14.
      Q(lr + 1) = r == 3 ? 0.05f : 0.0f;  // R Dev beyond the default 0.02
    }
    CVLINK.I(cvl::LCVTS) = l;
  };
  struct Case {
    const char* what;
    std::initializer_list<Triple> card;
    int code, zflag;
    float z;
    int result;
    float resi_tested;
  } cases[] = {
      {"axial hit: R Dev beyond the cut", {}, 1, 1, 3, 0, 1},
      {"final track hit: no residual tests", {}, 102, 1, 3, 1, 0},
      {"ZED -99 99 accepts a hit without z", {{"ZED ", -99, 99}}, 102, 0, 0, 1, 0},
      {"ZED -98 99 rejects it", {{"ZED ", -98, 99}}, 102, 0, 0, 0, 0},
      {"AZED takes |z|", {{"AZED", 10, 20}}, 102, 1, -15, 1, 0},
  };
  for (const auto& c : cases) {
    fill(c.card);
    with_hit(c.code, c.zflag, c.z);
    int r = -1;
    CVHCUT(1, cut, flags, count, r);
    EXPECT_EQ(r, c.result) << c.what;
    // Element 26 is the tested count of slot 14. It stays 0 for a final track, whose residuals are
    // not tested.
    EXPECT_EQ(count[26], c.resi_tested) << c.what;
    // The hit routine leaves its link on the hit it examined.
    EXPECT_EQ(CVLINK.I(cvl::LCVHD), LQ(LQ(CVLINK.I(cvl::LCVTS) - 1) - 1)) << c.what;
  }
}

}  // namespace
