// The hadron calorimeter's muon candidates as MM tracks and their merging
// into the chamber tracks.
#include <gtest/gtest.h>

#include <cmath>

#include "muon/mm/tests/mm_fixture.hpp"
#include "tracking/vertex/ce/ce.hpp"

using namespace mmtest;

namespace {
constexpr double kTwoPi = 6.283185307179586;

// The candidates' header under the HB (word 35) or HE (word 36) bank.
int candidate_header(int word, int count) {
  const int lhc = book(RCLINK.I(lk::kREV), 6, "HC  ", 4, 0);
  RCLINK.I(word) = book(lhc, word == lk::kHB ? 1 : 2, word == lk::kHB ? "HB  " : "HE  ", 3, 2);
  const int lh = book(RCLINK.I(word), 3, "HCMH", 1, 1);
  IQ(lh + 1) = count;
  return lh;
}
// A candidate bank: words 1-15 as given (1-based, the rest 0), then the
// strip pairs (k, 10 k).
int candidate(int lh, const char* name, std::vector<float> w, int strips) {
  const int l = book(lh, 1, name, 0, 15 + 2 * strips, {.iod = 3});
  for (size_t k = 0; k < w.size(); ++k) Q(l + 1 + static_cast<int>(k)) = w[k];
  Q(l + 1) = static_cast<float>(strips);
  for (int k = 1; k <= strips; ++k) Q(l + 14 + 2 * k) = static_cast<float>(k), Q(l + 15 + 2 * k) = 10.0f * k;
  return l;
}
// A barrel candidate from radius 400 to 450 cm at azimuth phi.
int hb_candidate(int lh, double phi, int strips, double theta = 1.0) {
  const float c = static_cast<float>(std::cos(phi)), s = static_cast<float>(std::sin(phi));
  return candidate(lh, "HBMU", {0, 0, 0, static_cast<float>(theta), 0.01f, 400 * c, 400 * s, 450 * c, 450 * s}, strips);
}
// A radial barrel track at azimuth phi and polar angle theta.
Line radial(double phi, double theta = 1.0) {
  const double st = std::sin(theta);
  return {{420 * std::cos(phi), 420 * std::sin(phi), 420 / std::tan(theta)},
          {st * std::cos(phi), st * std::sin(phi), std::cos(theta)}};
}
}  // namespace

TEST_F(MmTest, BarrelAndEndcapCandidateTracks) {
  new_event(false, false);
  const int lh = candidate_header(lk::kHB, 1);
  const int lc = candidate(lh, "HBMU", {0, 0, 0, 1.2f, 0.01f, 420, 300, 350, 250}, 4);
  const int le = candidate(candidate_header(lk::kHE, 1), "HEMU", {0, 0, 0.1f, 120, 0.5f, 200, 560, 210, 600}, 3);
  MMBAT();
  ASSERT_EQ(IQ(mm() + 1), 2);
  EXPECT_EQ(IQ(mm() + 4), 1);
  EXPECT_EQ(IQ(mm() + 6), 1);
  // The end points ordered outwards in the candidate bank itself.
  EXPECT_EQ(Q(lc + 6), 350.0f);
  EXPECT_EQ(Q(lc + 8), 420.0f);
  EXPECT_EQ(Q(lc + 7), 250.0f);
  EXPECT_EQ(Q(lc + 9), 300.0f);
  const int lb = tracks()[0];
  EXPECT_EQ(IQ(lb + 1), 200);
  EXPECT_EQ(IQ(lb + 7), 4);
  EXPECT_EQ(link(lb, 4), lc);
  const double th = 1.2, e = 0.01, phi = std::atan2(50.0, 70.0), x = 385, y = 275;
  const double st = std::sin(th), ct = std::cos(th);
  const double want[][2] = {{14, x},
                            {15, y},
                            {16, std::hypot(x, y) / std::tan(th)},
                            {17, st * std::cos(phi)},
                            {18, st * std::sin(phi)},
                            {19, ct},
                            {20, 0.289},
                            {21, 0.289},
                            {22, std::sqrt(e * e / (st * st) + 0.083521 / std::pow(std::tan(th), 2))},
                            {23, std::sqrt(std::pow(std::cos(phi) * ct * e, 2) + std::pow(st * std::sin(phi), 2) * 9e-6)},
                            {24, std::sqrt(std::pow(ct * st * e, 2) + std::pow(st * std::cos(phi), 2) * 9e-6)},
                            {25, e * st},
                            {26, phi},
                            {27, 9e-6},
                            {28, th},
                            {29, e / std::pow(st, 4)},
                            {43, 4},
                            {44, 40},
                            {45, 0}};
  for (const auto& w : want) EXPECT_NEAR(Q(lb + static_cast<int>(w[0])), w[1], 1e-5 * (1 + std::fabs(w[1]))) << w[0];
  EXPECT_EQ(nd(lb), 30 + 16);
  const int lt = tracks()[1];
  EXPECT_EQ(IQ(lt + 1), 20000);
  EXPECT_EQ(IQ(lt + 7), 3);
  EXPECT_EQ(link(lt, 6), le);
  const double r = std::sqrt(120.0 * 120 + 205.0 * 205 + 580.0 * 580);
  const double hw[][2] = {{14, 120}, {15, 205}, {16, 580}, {17, 0}, {20, 0.5}, {21, 0}, {22, 0},
                          {26, std::atan2(205.0, 120.0)}, {27, 0}, {28, std::acos(580 / r)}, {29, 0}, {39, 3}, {40, 30}};
  for (const auto& w : hw) EXPECT_NEAR(Q(lt + static_cast<int>(w[0])), w[1], 1e-5 * (1 + std::fabs(w[1]))) << w[0];
  EXPECT_EQ(IQ(mms() + 17), 1);
  EXPECT_EQ(IQ(mms() + 26), 1);
}

TEST_F(MmTest, BarrelCandidatesMergeWithoutFoldingTheAzimuth) {
  struct Case {
    const char* what;
    double track_phi, cand_phi;
    int strips;
    bool central;
    std::vector<int> codes;
  };
  const Case cases[] = {{"same side of 0", 0.0015, 0.001, 6, false, {202}},
                        {"across 2 pi", kTwoPi - 0.001, 0.001, 6, false, {2, 200}},
                        {"two strips", 0.0015, 0.001, 2, false, {2, 200}},
                        {"associated track", 0.0015, 0.001, 6, true, {2, 200}},
                        {"far away", 2.0, 0.001, 6, false, {2, 200}}};
  for (const Case& c : cases) {
    new_event(true, false);
    for (int k = 1; k <= 50; ++k) IQ(mms() + k) = 0;
    const int lt = barrel_track(radial(c.track_phi));
    const int lc = hb_candidate(candidate_header(lk::kHB, 1), c.cand_phi, c.strips);
    if (c.central) {
      // An MM track associated with a central track takes part in no pass:
      // the association, in charge, sets the link before it merges.
      IQ(RCLINK.I(lk::kCDC) + 11) = 1;
      CCE.I(cce::kMUON) = 4;
      MMBAT();
      IQ(RCLINK.I(lk::kCDC) + 11) = 0;
      CCE.I(cce::kMUON) = 0;
      LQ(tracks()[0] - 7) = lt;
      MMTOHM();
    } else {
      MMBAT();
    }
    EXPECT_EQ(codes(), c.codes) << c.what;
    const bool merged = c.codes.size() == 1;
    EXPECT_EQ(IQ(mm() + 1), static_cast<int>(c.codes.size())) << c.what;
    EXPECT_EQ(IQ(mms() + 34), merged ? 1 : 0) << c.what;
    if (!merged) continue;
    const int l = tracks()[0];
    EXPECT_EQ(link(l, 4), lc);
    EXPECT_EQ(IQ(l + 7), c.strips);
    EXPECT_EQ(nd(l), 30 + 4 * 3 + 4 * c.strips);
    EXPECT_EQ(Q(l + 43), 1.0f);  // the first strip after the three barrel hits
    EXPECT_EQ(Q(l + 44), 10.0f);
    EXPECT_EQ(IQ(mms() + 18), 1);  // code 202
  }
}

TEST_F(MmTest, EndcapCandidateMergesIntoTheEndcapTrack) {
  new_event(false, true);
  const double c = 0.5, z = 0.70710678;
  endcap_tracks({{{539.55 * c / z, 539.55 * c / z, 539.55}, {c, c, z}}});
  candidate(candidate_header(lk::kHE, 1), "HEMU",
            {0, 0, static_cast<float>(c / z), static_cast<float>(600 * c / z), 0.5f, static_cast<float>(560 * c / z),
             560, static_cast<float>(600 * c / z), 600},
            5);
  MMBAT();
  EXPECT_EQ(codes(), (std::vector<int>{20020}));
  const int l = tracks()[0];
  EXPECT_EQ(IQ(l + 7), 5);
  EXPECT_EQ(nd(l), 30 + 16 + 20);
  EXPECT_EQ(Q(l + 47), 1.0f);
  EXPECT_EQ(IQ(mms() + 36), 1);
  EXPECT_EQ(IQ(mms() + 27), 1);
}

TEST_F(MmTest, BrokenCandidateChainsAndUncountedCodes) {
  new_event(false, false);
  const int lh = candidate_header(lk::kHB, 3);
  hb_candidate(lh, 1.0, 4);
  MMBAT();
  EXPECT_EQ(count_lines("HBMU bank screwed"), 2);
  EXPECT_EQ(codes(), (std::vector<int>{200}));
  EXPECT_EQ(IQ(mm() + 4), 3);
  // Codes outside the table add to the total only.
  for (int k = 1; k <= 50; ++k) IQ(mms() + k) = 0;
  const int l = tracks()[0];
  IQ(l + 1) = 2202;
  MMSTHI();
  EXPECT_EQ(IQ(mms() + 1), 1);
  for (int k = 11; k <= 28; ++k) EXPECT_EQ(IQ(mms() + k), 0) << k;
}
