// The lepton-pair work record, the momentum-rescaling significance, the
// topology variables and the cut masks of the l nu l nu selection, read
// from a work record set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wwll.hpp"

namespace {

using namespace wwll;
using wwtest::WwTest;

// Base fixture of the tests here. Its helpers write straight into the shared record WWLLN2, so a
// test states only the words that matter to it and SetUp leaves the rest cleared. The helpers are
// static because the case tables below hold lambdas without captures, which can call static
// members but not ones that need the object.
class LeptonPair : public WwTest {
 protected:
  // Several tests call this again in the middle of a loop to return to an empty event. The blocks
  // are global, so without the clearing a jet or hit of one case would carry over into the next.
  void SetUp() override {
    WwTest::SetUp();
    WWLLN2.clear();
    WWLL2D.clear();
    WWLL3D.clear();
    WWMIP.clear();
    // With a beam energy of 100 GeV a momentum in GeV is also its percentage of the beam: pT 20 is
    // a fraction X of 0.20. The expected values below rely on this, and a test that needs another
    // beam energy sets it after SetUp.
    n2(kEbeam) = 100.0f;
  }
  // Word w is counted from 1, and the record is read as floats throughout, counts and
  // identification codes included. The blocks WWLL2D and WWLL3D differ: some of their words are
  // integers and must be reached through I().
  static float& n2(int w) { return WWLLN2.R(w); }
  // Jet j: momentum, energy (|p| when 0), mass, tracks.
  static void jet(int j, float px, float py, float pz, float e = 0, int ntrk = 1) {
    const float p = std::sqrt(px * px + py * py + pz * pz);
    // Each jet takes five consecutive words (px, py, pz, energy, mass), so jet 2 starts five words
    // after kPx1.
    float* v = WWLLN2.rat(kPx1 + 5 * (j - 1));
    v[0] = px, v[1] = py, v[2] = pz, v[3] = e > 0 ? e : p;
    // An energy not above |p| would give a zero or negative square, so the mass is then set to 0
    // and no NaN gets into the record. With p 40 and energy 41 the square is 1681 - 1600 = 81 and
    // the mass 9.
    const float m2 = v[3] * v[3] - p * p;
    v[4] = m2 > 0 ? std::sqrt(m2) : 0.0f;
    n2(kNctrk1 + j - 1) = float(ntrk);
  }
  // A track resolution: DP/P, curvature significance, chi2 per hit.
  static void track(int j, float dpp, float ksig, float chir = 1.0f) {
    // Unlike the momenta, these words lie one per jet, hence the step of j - 1. jet() does not
    // touch them, so a resolution set once stays valid when the momentum of that jet is changed
    // later.
    n2(kDpp1 + j - 1) = dpp;
    n2(kKsig1 + j - 1) = ksig;
    n2(kChir1 + j - 1) = chir;
  }
  static float xt(float x, int ip) {
    float s = 0;
    WWLLXT(x, ip, s);
    return s;
  }
  // The distance between p and q is measured in curvature 1/p, in units of its error s. For p 20,
  // q 10 and s 0.01 it is |0.05 - 0.1| / 0.01 = 5. Callers pass s as an error on 1/p, that is DP/P
  // divided by p, not as DP/P itself.
  static float sig(float p, float q, float s) { return std::fabs((1.0f / p - 1.0f / q) / s); }
};

TEST_F(LeptonPair, WorkRecordWords) {
  float vec[130];
  // Every input word holds its own number, so the value found in an output word names the input it
  // was copied from. Numbers up to 130 are exact in a float, which allows the exact comparison
  // below.
  for (int c = 1; c <= 130; ++c) vec[c - 1] = float(c);
  WWLLNF(vec);
  std::vector<int> want = {3};
  for (int c = 10; c <= 34; ++c) want.push_back(c);
  // The copy is not a plain run: 84 comes before 83, and inputs four apart such as 107, 111, 115
  // end up side by side. Changing one entry here moves no other word, but leaving one out shifts
  // all that follow.
  for (int c : {65, 66, 67, 37, 38, 39, 40, 41, 72, 73, 74, 78, 79, 80, 69, 70, 71, 42, 43, 82, 84, 83, 85, 86, 87,
                88, 89, 90, 91, 92, 107, 111, 115, 108, 112, 116, 105, 109, 113, 106, 110, 114, 120, 121})
    want.push_back(c);
  // This has to be fatal, since the loop below indexes want up to 70 entries.
  ASSERT_EQ(want.size(), 70u);
  for (int w = 1; w <= 70; ++w) EXPECT_EQ(WWLLN2.R(w), float(want[w - 1])) << "word " << w;
}

TEST_F(LeptonPair, RescalingSignificanceRoots) {
  // Jet 1 alone along x (p 20, DP/P 0.01 gives s = 0.0005): the event goes
  // below X Eb = 10 at q = 10.
  jet(1, 20, 0, 0);
  // Two errors on 1/p compete: DP/P over p, here 0.01 / 20 = 0.0005, and 1 / (p KSIG), here 1 /
  // 20000 = 0.00005. The larger one is used.
  track(1, 0.01f, 1000.0f);
  EXPECT_NEAR(xt(0.1f, 1), sig(20, 10, 0.0005f), 1e-3f);
  // Curvature significance wins when it is the larger error; CHIR scales it.
  track(1, 0.01f, 10.0f, 2.0f);
  // With KSIG 10 the curvature error is 1 / 200 = 0.005, above 0.0005, and CHIR 2 doubles it to
  // 0.01, so the result is 5. With CHIR 0.5 in the next step the factor is held at 1 and the
  // result is 10.
  EXPECT_NEAR(xt(0.1f, 1), sig(20, 10, 2.0f * 0.005f), 1e-3f);
  // A chi2 below 1 does not sharpen it.
  track(1, 0.01f, 10.0f, 0.5f);
  EXPECT_NEAR(xt(0.1f, 1), sig(20, 10, 0.005f), 1e-3f);
  // Jet 2 pulls with t against jet 1, so the momenta that bring the event to X are t - 10 and t +
  // 10. For t 50 these are 40 and 60, and the one nearer to the lepton's 20 is taken: |1/20 -
  // 1/40| / 0.0005 = 50. For t 150 even the nearer one, 140, exceeds the beam energy and the
  // result is the ceiling of 100.
  struct Case {
    float p1, t, x;
    int ntrk;
    float want;  // -1: the root q below
    float q;
  } cases[] = {
      {5, 0, 0.1f, 1, -0.01f, 0},     // already below X
      {20, 0, 0.1f, 0, 100.0f, 0},    // no track
      {20, 150, 0.1f, 1, 100.0f, 0},  // both roots above 1, r1 p = 140 beyond Eb
      {20, 50, 0.1f, 1, -1, 40},      // both above 1: r1 p = 40
      {20, 105, 0.1f, 1, -1, 95},     // both above 1: r1 p = 95, within the beam energy
      {20, 10, 0.1f, 1, 0, 0},        // exactly at X: roots 0 and 1, the lepton as it is
  };
  for (const Case& c : cases) {
    SetUp();
    jet(1, c.p1, 0, 0, 0, c.ntrk);
    jet(2, -c.t, 0, 0);
    track(1, 0.01f, 1000.0f);
    const float s = xt(c.x, 1);
    // Only exactly -1 asks for the computed value. The -0.01 of the first case is a real result,
    // the small negative answer for an event that is already below X.
    const float want = c.want == -1 ? sig(c.p1, c.q, 0.01f / c.p1) : c.want;
    // The tolerance is absolute up to 1 and relative above it, as a float result near 100 cannot
    // be held to 0.001.
    EXPECT_NEAR(s, want, 1e-3f * std::max(1.0f, want)) << c.p1 << " " << c.t;
  }
  // No real root: jet 2 alone carries more than X Eb across.
  SetUp();
  jet(1, 5, 0, 0);
  jet(2, 0, 50, 0);
  track(1, 0.01f, 1000.0f);
  // Whatever factor scales jet 1 along x, the 50 GeV of jet 2 along y remain, so the transverse
  // sum cannot fall to 10. The quadratic has no real root and the ceiling of 100 is returned.
  EXPECT_EQ(xt(0.1f, 1), 100.0f);
  // A jet without transverse momentum cannot be rescaled into the fraction.
  jet(1, 0, 0, 20);
  EXPECT_EQ(xt(0.1f, 1), 100.0f);
  EXPECT_EQ(out.find("nan"), std::string::npos);
}

TEST_F(LeptonPair, SectorMiddleTriplesTheResolution) {
  auto at = [](float deg) {
    const float a = deg * 3.1415927f / 180.0f;
    jet(1, 20 * std::cos(a), 20 * std::sin(a), 0);
    track(1, 0.01f, 1000.0f);
    return xt(0.1f, 1);
  };
  // The reference is taken at 33 degrees, 3 degrees into a 15 degree sector and so well away from
  // its middle at 37.5. Momentum and resolution are the same at all angles, so a difference
  // between two results can come only from the azimuth.
  const float plain = at(30.0f + 3.0f);
  // These angles lie within half a degree of 7.5 modulo 15. There the resolution is three times
  // worse, so the significance falls to a third. The value 352.5 checks the last sector before the
  // full turn.
  for (float d : {7.1f, 7.5f, 7.9f, 22.5f, 352.5f}) EXPECT_NEAR(at(d), plain / 3.0f, 1e-3f) << d;
  // 15 degrees is 0.2617994 rad here, a little more than pi/12: 8.0 degrees
  // falls just inside the middle degree, 7.0 just outside.
  for (float d : {6.9f, 7.0f, 8.1f, 0.0f, 15.0f}) EXPECT_NEAR(at(d), plain, 1e-3f) << d;
  EXPECT_NEAR(at(8.0f), plain / 3.0f, 1e-3f);
}

TEST_F(LeptonPair, SmallestOverJets) {
  // Jet 1 goes to 15 (33.3), jet 2 to 10 (50, or 10 with DP/P 0.05).
  jet(1, 20, 0, 0);
  jet(2, -5, 0, 0);
  track(1, 0.01f, 1000.0f);
  track(2, 0.01f, 1000.0f);
  const float s1 = xt(0.1f, 1);
  EXPECT_NEAR(s1, sig(20, 15, 0.0005f), 1e-3f);
  EXPECT_NEAR(xt(0.1f, 2), sig(5, 10, 0.002f), 1e-3f);
  float s = 0;
  // WWLLX2 returns the smaller of the two values, 33.3 from jet 1. Once the error of jet 2 grows
  // fivefold its value falls from 50 to 10 and jet 2 decides instead.
  WWLLX2(0.1f, s);
  EXPECT_EQ(s, s1);
  track(2, 0.05f, 1000.0f);
  WWLLX2(0.1f, s);
  EXPECT_NEAR(s, sig(5, 10, 0.01f), 1e-3f);
  EXPECT_LT(s, s1);
  // Equal values: that value.
  jet(1, 20, 0, 0, 0, 0);
  jet(2, -5, 0, 0, 0, 0);
  WWLLX2(0.1f, s);
  EXPECT_EQ(s, 100.0f);
  // Jet 1 is still without tracks and jet 3 is added without any, so both stand at 100. Jet 2 gets
  // its track back, with the DP/P of 0.05 set earlier, and supplies the smallest value of the
  // three. Jet 3 lies along the beam so that the transverse balance stays as it was.
  jet(2, -5, 0, 0, 0, 1);
  jet(3, 0, 0, 10, 0, 0);
  WWLLX3(0.1f, s);
  EXPECT_EQ(s, xt(0.1f, 2));
}

TEST_F(LeptonPair, TwoJetVariables) {
  // Jet 1 above the beam energy: only the masses use its rescaled copy.
  n2(kNljet) = 2;
  jet(1, 90, 0, 60);
  jet(2, -20, 30, -10);
  n2(kElphot) = 12;
  // The count 247 comes back as 47 in word 19, so only its remainder by 100 is kept, while 3 stays
  // 3 in word 20. A value of 100 or more must therefore not be read as a large number of hits.
  n2(kNhcv1) = 247, n2(kNhcv1 + 1) = 3;
  n2(kSihi1) = 1, n2(kSiho1) = 102, n2(kSihi2) = 0, n2(kSiho2) = 0;
  WWLLD2();
  const float p1 = std::sqrt(90.f * 90 + 60 * 60), p2 = std::sqrt(20.f * 20 + 30 * 30 + 10 * 10);
  EXPECT_NEAR(WWLL2D.R(1), 60 / p1, 1e-6f);
  EXPECT_NEAR(WWLL2D.R(2), 10 / p2, 1e-6f);
  EXPECT_NEAR(WWLL2D.R(3), p1 / 100, 1e-6f);
  EXPECT_NEAR(WWLL2D.R(4), p2 / 100, 1e-6f);
  EXPECT_NEAR(WWLL2D.R(5), (p1 + p2) / 200, 1e-6f);
  // Only the masses see this factor. Jet 1 has |p| 108.2, above the beam energy of 100, and is
  // scaled by 0.924 for them, while word 3 keeps the unscaled 1.082.
  const float s = 100 / p1;
  const float ex = 100 + p2, sx = 90 * s - 20, sy = 30, sz = 60 * s - 10;
  EXPECT_NEAR(WWLL2D.R(6), std::sqrt(ex * ex - sx * sx - sy * sy - sz * sz), 1e-3f);
  // The missing mass squared is negative: raised to 0.001.
  ASSERT_LT((200 - ex) * (200 - ex) - sx * sx - sy * sy - sz * sz, 0.0f);
  EXPECT_FLOAT_EQ(WWLL2D.R(7), std::sqrt(0.001f));
  // The angle in space uses the momenta as they were set. The product is 90 x (-20) + 60 x (-10) =
  // -2400, which gives an acollinearity near 53.6 degrees. The transverse one below leaves out pz
  // and gives 56.3.
  const float c12 = (-1800 - 600) / (p1 * p2);
  EXPECT_NEAR(WWLL2D.R(8), std::fabs(3.1415925f - std::acos(c12)) * 57.295784f, 1e-3f);
  const float ct = -1800 / (90 * std::sqrt(1300.f));
  const float acop = std::fabs(3.1415925f - std::acos(ct)) * 57.295784f;
  EXPECT_NEAR(WWLL2D.R(9), acop, 1e-3f);
  EXPECT_NEAR(WWLL2D.R(10), std::sqrt(70.f * 70 + 30 * 30) / 100, 1e-6f);
  EXPECT_NEAR(WWLL2D.R(11), 50 / std::sqrt(70.f * 70 + 30 * 30 + 50 * 50), 1e-6f);
  // ACOP below 90: the reference is the difference of the two directions.
  const float ref = std::atan2(30.f - 0, -20.f - 90);
  // This sums the parts of both transverse momenta perpendicular to the reference axis. With the
  // difference (-110, 30) as axis each lepton contributes 2700 / 114.0 = 23.7, so word 12 is near
  // 0.474.
  const float at = std::fabs(90 * std::sin(0 - ref)) + std::fabs(std::sqrt(1300.f) * std::sin(std::atan2(30.f, -20.f) - ref));
  ASSERT_LT(acop, 90.0f);
  EXPECT_NEAR(WWLL2D.R(12), at / 100, 1e-5f);
  EXPECT_NEAR(WWLL2D.R(13), std::cos(std::atan2(at, 50.f)), 1e-5f);
  // The subtracted term is 91.19 squared over the square of twice the beam energy, here 40000. The
  // photon fraction 0.12 is thus divided by 0.792 and becomes about 0.151.
  EXPECT_NEAR(WWLL2D.R(14), 0.12f / (1 - 8315.616f / 40000), 1e-6f);
  const float t1 = std::acos(60 / p1), t2 = std::acos(-10 / p2);
  const float r = (std::sin(t1) + std::sin(t2)) / std::fabs(std::sin(t1 + t2));
  // sqrt(s') follows from the two polar angles alone, 56.3 and 105.5 degrees here, and comes to
  // about 168 GeV. When the angles add up to nearly 180 degrees the sine in the denominator of r
  // vanishes, r grows without limit and the result tends to the full 200.
  EXPECT_NEAR(WWLL2D.R(15), 200 * std::sqrt(1 - 2 / (1 + r)), 1e-3f);
  EXPECT_EQ(WWLL2D.I(19), 47);
  EXPECT_EQ(WWLL2D.I(20), 3);
  EXPECT_EQ(WWLL2D.I(21), 2);
  EXPECT_EQ(WWLL2D.I(22), 0);
  // Not two jets: the block stays.
  n2(kNljet) = 3;
  jet(1, 1, 1, 1);
  WWLLD2();
  EXPECT_NEAR(WWLL2D.R(3), p1 / 100, 1e-6f);
}

TEST_F(LeptonPair, TwoJetEdgeValues) {
  n2(kNljet) = 2;
  // Massless collinear jets: the visible mass is raised to sqrt(0.001).
  jet(1, 10, 0, 0);
  jet(2, 20, 0, 0);
  WWLLD2();
  EXPECT_FLOAT_EQ(WWLL2D.R(6), std::sqrt(0.001f));
  // A mass squared of 0.0015 is kept.
  jet(1, 0.01f, 0, 0, 0.04f);
  jet(2, 0, 0, 0);
  WWLLD2();
  EXPECT_NEAR(WWLL2D.R(6), std::sqrt(0.0015f), 1e-5f);
  // ACOP exactly 90: the summed momentum is the reference of a_T.
  jet(1, 10, 0, 5);
  jet(2, 0, 20, -5);
  WWLLD2();
  EXPECT_NEAR(WWLL2D.R(9), 90.0f, 1e-4f);
  const float ref = std::atan2(20.f, 10.f);
  const float at = std::fabs(10 * std::sin(-ref)) + std::fabs(20 * std::sin(1.5707964f - ref));
  EXPECT_NEAR(WWLL2D.R(12), at / 100, 1e-5f);
  // ACOP 85: still the difference of the two directions.
  const float c95 = std::cos(95 * 3.1415927f / 180), s95 = std::sin(95 * 3.1415927f / 180);
  jet(1, 10, 0, 0);
  jet(2, 20 * c95, 20 * s95, 0);
  WWLLD2();
  ASSERT_NEAR(WWLL2D.R(9), 85.0f, 1e-3f);
  // Here the choice of axis shows in the result. The difference of the directions gives 0.172 for
  // word 12, while the sum would give 0.185, far outside the tolerance.
  const float ref85 = std::atan2(20 * s95, 20 * c95 - 10);
  const float at85 = std::fabs(10 * std::sin(-ref85)) + std::fabs(20 * std::sin(std::atan2(s95, c95) - ref85));
  EXPECT_NEAR(WWLL2D.R(12), at85 / 100, 1e-5f);
  // The three rescaling significances of lepton 1 (p 30, s 0.01) at X of
  // WWXT (0.05), 0.15 and 0.23: q = 5, 15 and 23; lepton 2 has no pT.
  jet(1, 30, 0, 0);
  jet(2, 0, 0, 10);
  track(1, 0.3f, 1000.0f);
  WWLLD2();
  // With s 0.01 the three results are 16.7, 3.33 and 1.01. Lepton 2 has no transverse momentum and
  // counts as 100, so lepton 1 supplies the smallest value each time.
  EXPECT_NEAR(WWLL2D.R(16), sig(30, 5, 0.01f), 1e-3f);
  EXPECT_NEAR(WWLL2D.R(17), sig(30, 15, 0.01f), 1e-3f);
  EXPECT_NEAR(WWLL2D.R(18), sig(30, 23, 0.01f), 1e-3f);
  // Zero momenta and no beam energy give numbers, not NaN.
  jet(1, 0, 0, 0);
  jet(2, 0, 0, 0);
  n2(kEbeam) = 0;
  WWLLD2();
  for (int w = 1; w <= 18; ++w) EXPECT_TRUE(std::isfinite(WWLL2D.R(w))) << w;
}

TEST_F(LeptonPair, ThreeJetVariables) {
  n2(kNljet) = 3;
  // Leptons 1 and 3, a photon (jet 2) nearest to jet 1.
  jet(1, 40, 0, 10, 0, 1);
  jet(2, 20, 10, 0, 0, 0);
  jet(3, -30, -20, 5, 0, 1);
  n2(kPid1) = 1, n2(kPid1 + 2) = 2;
  n2(kQ1) = 1, n2(kQ1 + 2) = -1;
  // Word 20 is the largest cluster count among the jets with tracks, not their sum: 2 and 1 give
  // 2. Once jet 2 gets a track further down its 4 clusters count too and the word becomes 4.
  n2(kNecal1) = 2, n2(kNecal1 + 1) = 4, n2(kNecal1 + 2) = 1;
  int flag = 5;
  WWLLD3(flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(WWLL3D.I(19), 2);
  EXPECT_EQ(WWLL3D.I(3), 2);  // a = jet 3, b = jet 1 (nearest the photon)
  EXPECT_EQ(WWLL3D.I(4), 1);
  EXPECT_EQ(WWLL3D.R(17), -1.0f);
  EXPECT_EQ(WWLL3D.R(18), 1.0f);
  EXPECT_EQ(WWLL3D.I(20), 2);  // the photon's 4 clusters do not count
  EXPECT_NEAR(WWLL3D.R(16), std::sqrt(30.f * 30 + 10 * 10) / 100, 1e-6f);
  EXPECT_NEAR(WWLL3D.R(14), 15 / std::sqrt(30.f * 30 + 10 * 10 + 15 * 15), 1e-6f);
  // Azimuths 0, 26.6 and 213.7 degrees: the largest gap 187.1.
  const float ph2 = std::atan2(10.f, 20.f) * 57.295784f, ph3 = std::atan2(-20.f, -30.f) * 57.295784f + 360;
  EXPECT_NEAR(WWLL3D.R(7), std::max({ph2, ph3 - ph2, 360 - ph3}), 1e-3f);
  // Three charged jets: only the always-written words change.
  for (int w : {3, 4}) WWLL3D.I(w) = 77;
  // The value 77 marks words the routine has to leave alone. With three charged jets there is no
  // photon to tell apart from a lepton pair, so a caller that reads these words then gets whatever
  // an earlier event left in them.
  for (int w : {5, 6, 8, 9, 10, 11, 12, 13, 15, 17, 18}) WWLL3D.R(w) = 77.0f;
  n2(kNctrk1 + 1) = 1;
  WWLLD3(flag);
  EXPECT_EQ(WWLL3D.I(19), 3);
  EXPECT_EQ(WWLL3D.I(20), 4);
  for (int w : {3, 4}) EXPECT_EQ(WWLL3D.I(w), 77);
  for (int w : {5, 6, 8, 9, 10, 11, 12, 13, 15, 17, 18}) EXPECT_EQ(WWLL3D.R(w), 77.0f) << w;
  n2(kNljet) = 2;
  WWLLD3(flag);
  EXPECT_EQ(flag, -1);
}

// Beam energy 50: lepton 1 (60 GeV along x) is rescaled to 50, the photon
// (jet 2, 20 GeV along y) lies nearest to it, lepton 3 is a.
TEST_F(LeptonPair, ThreeJetLeptonAndPhotonWords) {
  n2(kEbeam) = 50, n2(kNljet) = 3, n2(kElphot) = 5;
  jet(1, 60, 0, 0, 0, 1);
  jet(2, 0, 20, 0, 0, 0);
  jet(3, -10, -15, 5, 0, 1);
  n2(kPid1) = 1, n2(kPid1 + 2) = 1;
  n2(kNecal1) = 3, n2(kNecal1 + 1) = 5, n2(kNecal1 + 2) = 2;
  int flag = -1;
  WWLLD3(flag);
  ASSERT_EQ(flag, 0);
  const float p3 = std::sqrt(350.0f), pt3 = std::sqrt(325.0f), deg = 57.295784f;
  EXPECT_EQ(WWLL3D.I(3), 1);
  EXPECT_EQ(WWLL3D.I(4), 1);
  EXPECT_NEAR(WWLL3D.R(1), 0.1f / (1 - 8315.616f / 10000), 1e-5f);
  const float c13 = -600 / (60 * p3), c23 = -300 / (20 * p3);
  // The three opening angles are 90, 122.3 and 143.3 degrees, together about 355.6. Three vectors
  // in one plane around the origin would give 360, so the shortfall measures how far the event is
  // from planar.
  EXPECT_NEAR(WWLL3D.R(2), 90 + (std::acos(c13) + std::acos(c23)) * 180 / 3.1415927f, 1e-3f);
  EXPECT_NEAR(WWLL3D.R(5), p3 / 50, 1e-5f);          // a, not rescaled
  EXPECT_NEAR(WWLL3D.R(6), (50 + 20) / 50.0f, 1e-5f);  // b rescaled, and the photon
  EXPECT_NEAR(WWLL3D.R(7), 90 + std::atan2(15.f, 10.f) * deg, 1e-3f);  // 90 to 236.3 degrees
  EXPECT_NEAR(WWLL3D.R(8), 5 / p3, 1e-6f);
  EXPECT_EQ(WWLL3D.R(9), 0.0f);
  EXPECT_NEAR(WWLL3D.R(11), 0.4f, 1e-6f);
  // h is b (pT 50 against 18): the photon at -90 degrees from it, a at
  // -236.3 degrees.
  EXPECT_NEAR(WWLL3D.R(12), -20.0f, 1e-3f);
  EXPECT_NEAR(WWLL3D.R(13), 15.0f, 1e-3f);
  EXPECT_NEAR(WWLL3D.R(15), 180 - std::acos(-10 / pt3) * deg, 1e-3f);
  EXPECT_EQ(WWLL3D.I(20), 3);
  // Word 21: the smallest of |-20 + 15|, |50 - 10| and |-41.6 + 11.1| over Eb.
  EXPECT_NEAR(WWLL3D.R(21), 0.1f, 1e-4f);
  // Without identification words 5 and 6 are 0.
  n2(kPid1) = n2(kPid1 + 2) = 0;
  WWLLD3(flag);
  EXPECT_EQ(WWLL3D.R(5), 0.0f);
  EXPECT_EQ(WWLL3D.R(6), 0.0f);
  // Equal lepton pT: h is a (jet 1 here; the photon below is nearest jet 3).
  n2(kEbeam) = 100;
  jet(1, 30, 40, 0, 0, 1);
  jet(2, 0, -20, 0, 0, 0);
  jet(3, -50, 0, 0, 0, 1);
  WWLLD3(flag);
  // The sign and size tell which lepton was taken. From jet 1 at 53.1 degrees the photon at -90 is
  // 143.1 degrees away, with sine 0.6, hence +12. Had jet 3 at 180 degrees been h, the result
  // would be -20.
  EXPECT_NEAR(WWLL3D.R(12), 20 * 0.6f, 1e-3f);
}

TEST_F(LeptonPair, NearestJetOfOmega) {
  const float a[3] = {1, 0, 0}, b[3] = {1, 1, 0}, c[3] = {-1, 0, 0};
  // The angles are 45 between a and b, 180 between a and c and 135 between b and c. The photon
  // index ig picks the vector whose nearest neighbour is returned in ib. An index outside 1 to 3
  // gives ib 0, yet the sum of angles is still filled in.
  struct Case {
    int ig, ib;
  } cases[] = {{1, 2}, {2, 1}, {3, 2}, {0, 0}, {4, 0}};
  for (const Case& k : cases) {
    float sum = 0;
    int ib = -1;
    WWOMEG(a, b, c, sum, k.ig, ib);
    EXPECT_EQ(ib, k.ib) << k.ig;
    EXPECT_NEAR(sum, 45 + 180 + 135, 1e-3f);
  }
  // Parallel vectors: rounding never turns the angle into NaN.
  const float d[3] = {0.1f, 0.7f, 0.3f};
  float sum = 0;
  int ib = 0;
  WWOMEG(d, d, d, sum, 1, ib);
  EXPECT_TRUE(std::isfinite(sum));
}

// A two-jet event that passes every cut of class 1, and one change per case.
class TwoJetCuts : public LeptonPair {
 protected:
  // The derived words are written by hand and need not agree with the jets. A case can so move one
  // variable across its cut without dragging the others along. Cuts that read WWLLN2 directly
  // still see the jets, which is why both blocks are filled.
  void SetUp() override {
    LeptonPair::SetUp();
    n2(kNljet) = 2;
    jet(1, 30, 0, 10, 0, 1);
    jet(2, -20, 10, -5, 0, 1);
    n2(kNlctrk) = 2, n2(kNlecal) = 4, n2(kEclus1) = 10;
    n2(kNecal1) = 1, n2(kNecal1 + 1) = 1, n2(kEcal1) = 5, n2(kEcal1 + 1) = 5;
    n2(kQ1) = 1, n2(kQ1 + 1) = -1;
    n2(kEgcmax) = -999;
    // The leading 0 is padding that lets the index equal the word number. Words 19 to 22 are
    // integers and are therefore filled through I() in a loop of their own.
    const float d2[19] = {0, 0.5f, 0.3f, 0.4f, 0.3f, 0.35f, 40, 120, 40, 60, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 190, 5, 5, 5};
    for (int w = 1; w <= 18; ++w) WWLL2D.R(w) = d2[w];
    for (int w = 19; w <= 22; ++w) WWLL2D.I(w) = 10;
  }
  static int mask(int iw = 1) {
    // A pass is 0 and failed cuts set bits, so starting from -7 makes it visible if the routine
    // did not write the mask at all.
    int m = -7;
    WWLLCU(iw, m);
    return m;
  }
  static float& d2(int w) { return WWLL2D.R(w); }
};

TEST_F(TwoJetCuts, ClassesByIdentification) {
  // Class 1 is tried for every pair and class 6 as soon as one lepton is identified. Class 5 takes
  // two equal codes, class 2 two different ones, class 3 exactly one identified lepton and class 4
  // none. The pair 3 and 0 shows that code 3 also counts as identified. Classes not tried must
  // hold -1, since 0 would read as a pass.
  struct Case {
    float pid1, pid2;
    std::vector<int> tried;
  } cases[] = {{1, 1, {1, 5, 6}}, {1, 2, {1, 2, 6}}, {0, 2, {1, 3, 6}}, {0, 0, {1, 4}}, {2, 2, {1, 5, 6}},
               {3, 0, {1, 3, 6}}};
  for (const Case& c : cases) {
    n2(kPid1) = c.pid1, n2(kPid1 + 1) = c.pid2;
    int32_t m[6];
    WWLLDJ(m);
    for (int k = 1; k <= 6; ++k) {
      const bool tried = std::find(c.tried.begin(), c.tried.end(), k) != c.tried.end();
      EXPECT_EQ(m[k - 1] != -1, tried) << c.pid1 << " " << c.pid2 << " class " << k;
      if (tried) { EXPECT_EQ(m[k - 1], 0); }
    }
  }
}

TEST_F(TwoJetCuts, EachCutAtAndBeside) {
  ASSERT_EQ(mask(), 0);
  // Each case expects the whole mask, so it also shows that no other cut responds. Where one
  // change would trip two cuts a second word is moved with it: a jet made trackless lowers kNlctrk
  // to 1, as the lost track would otherwise count as one outside the jets. The set of variables
  // used for ACOP switches just above 90 degrees: 90 is still judged by words 12 and 13, 90.01 by
  // word 11.
  struct Case {
    const char* what;
    std::function<void()> change;
    int want;
  } cases[] = {
      {"XT at WWXT", [] { d2(10) = 0.05f; }, 0},
      {"XT at WWXT, R1 below 1", [] { d2(10) = 0.05f, d2(16) = 0.5f; }, 131072},
      {"XT below WWXT, R1 below 1", [] { d2(10) = 0.049f, d2(16) = 0.5f; }, 4},
      {"ACOL below", [] { d2(8) = 4.99f; }, 2},
      {"ACOP at WWBTB, COSMIA", [] { d2(9) = 90, d2(13) = 0.999f; }, 16},
      {"ACOP at WWBTB, XA", [] { d2(9) = 90, d2(12) = 0.02f; }, 32},
      {"ACOP beyond WWBTB, COSMIA", [] { d2(9) = 90.01f, d2(13) = 0.999f, d2(12) = 0.02f; }, 0},
      {"ACOP beyond WWBTB, COSMIP", [] { d2(9) = 90.01f, d2(11) = 0.96f; }, 16},
      {"Z mass", [] { d2(7) = 91.19f, WWLLCT.R(8 * (kZcut - 1) + 1) = 1.0f; }, 8},
      {"photon jet at 0.84", [] { jet(1, 30 * 0.5426f, 0, 30 * 0.84f, 0, 0), n2(kNlctrk) = 1; }, 128},
      {"photon jet at 0.86", [] { jet(1, 30 * 0.5103f, 0, 30 * 0.86f, 0, 0), n2(kNlctrk) = 1; }, 0},
      {"extra track", [] { n2(kNlctrk) = 3; }, 64},
      {"forward HCAL, XT 0.25", [] { n2(kNveha) = 1, n2(kCosvha) = -0.96f, d2(10) = 0.25f; }, 0},
      {"forward HCAL, XT 0.249", [] { n2(kNveha) = 1, n2(kCosvha) = -0.96f, d2(10) = 0.249f; }, 512},
      {"HCAL at 0.95", [] { n2(kNveha) = 1, n2(kCosvha) = 0.95f; }, 0},
      {"little ECAL", [] { n2(kEclus1) = 4, n2(kNlecal) = 1; }, 1024},
      {"ECAL beyond the beam", [] { n2(kEcal1) = 93; }, 2048},
      {"no vertex evidence", [] { WWLL2D.I(19) = WWLL2D.I(20) = 2; }, 4096},
      {"no hits, wide OPMX", [] { WWLL2D.I(19) = 2, WWLL2D.I(21) = 0, n2(kOpmx) = 3.1f; }, 8192},
      {"forward muon", [] { n2(kNvemu) = 1, n2(kCosvmu) = 0.951f; }, 16384},
      {"SiW block", [] { n2(kNvswmp) = 1; }, 16384},
      {"gamma catcher", [] { d2(18) = 0.9f, n2(kEgcmax) = 5.1f; }, 32768},
      {"forward fraction", [] { n2(kXswfd) = 0.81f; }, 65536},
      {"heavy jet", [] { n2(kPx1 + 4) = 15.1f; }, 524288},
      {"little energy", [] { d2(5) = 0.079f; }, 1048576},
  };
  for (const Case& c : cases) {
    // The changes write to global blocks and would pile up from case to case without this reset.
    SetUp();
    c.change();
    EXPECT_EQ(mask(), c.want) << c.what;
  }
}

// The trackless-jet energy test of bit 8, the ECAL and tile tests and the
// terms of the vertex-evidence count, each on both sides.
TEST_F(TwoJetCuts, PhotonVertexAndCalorimeterTests) {
  // This lambda and the two below are static so that the lambdas of the table can use them without
  // a capture. The angle of 0.9 is beyond the 0.85 region where a trackless jet sets bit 128, so
  // the energy test of bit 8 can be seen alone.
  static auto photon = [](int j) {  // jet j without tracks at |cos| 0.9
    jet(j, 10, 0, 20.647f, 0, 0);
    n2(kNlctrk) = 1;
  };
  static auto h = [](int h1, int h2) { WWLL2D.I(19) = h1, WWLL2D.I(20) = h2; };
  // The cut table holds eight words per cut. These are the first words of two rows, the ones that
  // apply to class 1, which mask() asks for by default.
  static auto window = [] { WWLLCT.R(8 * (kSpmi - 1) + 1) = -5, WWLLCT.R(8 * (kSpma - 1) + 1) = 5; };
  // Vertex evidence is not a plain sum of hits. NHCV 4 together with a silicon hit passes when
  // both belong to the same side, and fails when the hit is on side 1 and the NHCV 4 on side 2.
  // The ECLUS1 limit depends on the cluster count too: 4 GeV fails with one cluster and passes
  // with two.
  struct Case {
    const char* what;
    std::function<void()> change;
    int want;
  } cases[] = {
      {"photon 1, X1 0.81, ACOP 29", [] { photon(1), d2(3) = 0.81f, d2(9) = 29; }, 8},
      {"photon 1, X1 0.79, ACOP 29", [] { photon(1), d2(3) = 0.79f, d2(9) = 29; }, 0},
      {"photon 1, X1 0.81, ACOP 31", [] { photon(1), d2(3) = 0.81f, d2(9) = 31; }, 0},
      {"photon 1, X1 0.81, ACOP 31, ACOL 14.9", [] { photon(1), d2(3) = 0.81f, d2(9) = 31, d2(8) = 14.9f; }, 8},
      {"photon 1, X1 0.81, ACOP 31, ACOL 15.1", [] { photon(1), d2(3) = 0.81f, d2(9) = 31, d2(8) = 15.1f; }, 0},
      {"photon 2, X2 0.81, ACOP 29", [] { photon(2), d2(3) = 0.85f, d2(4) = 0.81f, d2(9) = 29; }, 8},
      {"tracks, X1 0.85, ACOP 29", [] { d2(3) = 0.85f, d2(9) = 29; }, 0},
      {"ECLUS1 5.0, one cluster", [] { n2(kEclus1) = 5.0f, n2(kNlecal) = 1; }, 1024},
      {"ECLUS1 5.1, one cluster", [] { n2(kEclus1) = 5.1f, n2(kNlecal) = 1; }, 0},
      {"ECLUS1 4, two clusters", [] { n2(kEclus1) = 4, n2(kNlecal) = 2; }, 0},
      {"ECLUS1 below WWECLUS", [] { n2(kEclus1) = 0.39f; }, 1024},
      {"ECLUS1 above WWECLUS", [] { n2(kEclus1) = 0.41f; }, 0},
      {"two electrons, one cluster", [] { n2(kEclus1) = 4, n2(kNlecal) = 1, n2(kPid1) = n2(kPid1 + 1) = 1; }, 0},
      {"no cluster in either jet", [] { n2(kNecal1) = n2(kNecal1 + 1) = 0, n2(kEclus1) = 4; }, 1024},
      {"no cluster in jet 1", [] { n2(kNecal1) = 0, n2(kEclus1) = 4; }, 1024},
      {"no cluster in the electron's partner", [] { n2(kNecal1) = 0, n2(kEclus1) = 4, n2(kPid1 + 1) = 1; }, 0},
      {"ECAL sum 0.86 of the beams", [] { n2(kEcal1) = n2(kEcal1 + 1) = 86; }, 2048},
      {"ECAL sum 0.84 of the beams", [] { n2(kEcal1) = n2(kEcal1 + 1) = 84; }, 0},
      {"outer tile charge 2500", [] { d2(18) = 0.9f, WWMIP.I(2) = 1, n2(kQtile5) = 2500; }, 32768},
      {"outer tile charge 2499", [] { d2(18) = 0.9f, WWMIP.I(2) = 1, n2(kQtile5) = 2499; }, 0},
      {"outer tile charge 2500, R23 1", [] { d2(18) = 1.0f, WWMIP.I(2) = 1, n2(kQtile5) = 2500; }, 0},
      {"fired octants, R15 0.9", [] { d2(18) = d2(17) = 0.9f, WWMIP.I(1) = 1, WWMIP.I(3) = 0xFF; }, 256},
      {"fired octants, R15 1.0", [] { d2(18) = 0.9f, d2(17) = 1.0f, WWMIP.I(1) = 1, WWMIP.I(3) = 0xFF; }, 0},
      {"fired quadrants, R15 1.0", [] { d2(18) = 0.9f, d2(17) = 1.0f, WWMIP.I(2) = 1, WWMIP.I(3) = 0xF00; }, 256},
      // Vertex evidence with NHCV below 4 on one or both sides.
      {"OPMX, ACSMAX 0.955", [] { h(2, 2), n2(kOpmx) = 0.1f, d2(1) = 0.955f; }, 0},
      {"OPMX, ACSMAX 0.96", [] { h(2, 2), n2(kOpmx) = 0.1f, d2(1) = 0.96f; }, 4096},
      {"silicon on both sides", [] { h(2, 2), n2(kSihi1) = 1, n2(kSiho2) = 1; }, 0},
      {"silicon on one side", [] { h(2, 2), n2(kSihi1) = 1; }, 4096},
      {"both silicon layers on one side", [] { h(2, 2), n2(kSihi1) = n2(kSiho1) = 1; }, 0},
      {"NHCV 4 on one side", [] { h(4, 2); }, 4096},
      {"NHCV 4 and silicon on that side", [] { h(4, 2), n2(kSiho1) = 1; }, 0},
      {"NHCV 4 on the other side and silicon", [] { h(2, 4), n2(kSiho1) = 1; }, 4096},
      {"forward pair, NHCV 4", [] { h(4, 2), d2(2) = 0.91f, d2(1) = 0.951f; }, 0},
      {"forward pair at ACSMIN 0.89", [] { h(4, 2), d2(2) = 0.89f, d2(1) = 0.951f; }, 4096},
      {"forward pair at ACSMAX 0.95", [] { h(4, 2), d2(2) = 0.91f, d2(1) = 0.95f; }, 4096},
      {"both along the beam", [] { h(2, 2), d2(2) = 0.951f, d2(1) = 0.97f; }, 0},
      {"both along the beam at 0.95", [] { h(2, 2), d2(2) = 0.95f, d2(1) = 0.97f; }, 4096},
      // The hit test of bit 8192.
      {"lepton 1 by NHCV 4, wide OPMX", [] { h(4, 10), WWLL2D.I(21) = 0, n2(kOpmx) = 3.1f; }, 0},
      {"lepton 2 without hits, wide OPMX", [] { WWLL2D.I(22) = 0, h(10, 3), n2(kOpmx) = 3.1f; }, 8192},
      {"no hits, OPMX 3.05", [] { h(2, 10), WWLL2D.I(21) = 0, n2(kOpmx) = 3.05f; }, 0},
      // The radiative-return window of sqrt(s') about the Z, opened to +-5 GeV.
      {"sqrt(s') 4.9 above the Z, ACOP 14", [] { window(), d2(15) = 96.09f, d2(9) = 14; }, 8},
      {"sqrt(s') 5.1 above the Z, ACOP 14", [] { window(), d2(15) = 96.29f, d2(9) = 14; }, 0},
      {"sqrt(s') 4.9 below the Z, ACOP 14", [] { window(), d2(15) = 86.29f, d2(9) = 14; }, 8},
      {"sqrt(s') at the Z, ACOP 15", [] { window(), d2(15) = 91.19f, d2(9) = 15; }, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change();
    EXPECT_EQ(mask(), c.want) << c.what;
  }
}

TEST_F(TwoJetCuts, LikeSignPairConditions) {
  // Like-sign, R23 0.5, jet 1 at cos 0.5 (not forward: rejected) unless a
  // condition of the test fails.
  struct Case {
    const char* what;
    float r23, c1, ecal1;
    int ntrk2;
    float ksig2;
    int want;
  } cases[] = {
      {"not forward", 0.5f, 0.5f, 36, 1, -10, 1},
      {"cos 0.85", 0.5f, 0.85f, 36, 1, -10, 1},
      {"forward electron-like", 0.5f, 0.91f, 36, 1, -10, 0},
      {"forward, ECAL 0.49 of E", 0.5f, 0.91f, 19.6f, 1, -10, 1},
      {"forward, ECAL 0.51 of E", 0.5f, 0.91f, 20.4f, 1, -10, 0},
      {"R23 1.0", 1.0f, 0.5f, 36, 1, -10, 1},
      {"R23 1.01", 1.01f, 0.5f, 36, 1, -10, 0},
      {"two tracks in jet 2", 0.5f, 0.5f, 36, 2, -10, 1},
      {"three tracks in jet 2", 0.5f, 0.5f, 36, 3, -10, 0},
      {"significance 3.0", 0.5f, 0.5f, 36, 2, -3.0f, 1},
      {"significance 2.9", 0.5f, 0.5f, 36, 2, -2.9f, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    d2(18) = c.r23;
    const float s = std::sqrt(1 - c.c1 * c.c1);
    // The momentum stays at 40 while the polar angle changes, so the ECAL share of the energy is
    // ecal1 / 40 in each case: 36 is 0.9, and 19.6 and 20.4 lie on either side of one half.
    jet(1, 40 * s, 0, 40 * c.c1, 0, 1);
    jet(2, -20, 10, -5, 0, c.ntrk2);
    n2(kEcal1) = c.ecal1;
    n2(kQ1) = n2(kQ1 + 1) = 1;
    track(1, 0.01f, 10.0f);
    track(2, 0.01f, c.ksig2);
    int irej = -1;
    WWDQ12(irej);
    EXPECT_EQ(irej, c.want) << c.what;
  }
}

TEST_F(TwoJetCuts, LikeSignPairs) {
  // The sign of the cosine matters, not just its size: a like-sign pair with a positive jet 1 is
  // kept at +0.95 and rejected at -0.95. Opposite charges are not tested for this at all.
  struct Case {
    float q2, c1;
    int want;
  } cases[] = {{-1, 0.95f, 0}, {1, 0.95f, 0}, {1, -0.95f, 1}, {1, 0.5f, 1}};
  for (const Case& c : cases) {
    SetUp();
    d2(18) = 0.5f;
    const float s = std::sqrt(1 - c.c1 * c.c1);
    jet(1, 40 * s, 0, 40 * c.c1, 0, 1);
    n2(kEcal1) = 36;
    n2(kQ1 + 1) = c.q2;
    n2(kQ1) = 1;
    track(1, 0.01f, 10.0f);
    track(2, 0.01f, -10.0f);
    int irej = -1;
    WWDQ12(irej);
    EXPECT_EQ(irej, c.want) << c.q2 << " " << c.c1;
  }
  // The significances: with one track |KSIG| (1 + pT / (Eb sin theta)),
  // at most twice |KSIG|; with more tracks |KSIG|.
  float s1 = 0, s2 = 0;
  n2(kNctrk1 + 1) = 2;
  WWCSIG(s1, s2);
  // Jet 1 is left over from the last case with |p| 40 and one track, so 10 x (1 + 40 / 100) = 14.
  // At 300 GeV below the factor would be 4 and is limited to 2, giving 20.
  EXPECT_NEAR(s1, 14.0f, 1e-3f);
  EXPECT_EQ(s2, 10.0f);
  jet(1, 300, 0, 0, 0, 1);
  WWCSIG(s1, s2);
  EXPECT_EQ(s1, 20.0f);
}

TEST_F(TwoJetCuts, FiredSectorAlongTheMissingMomentum) {
  // Missing direction at a from the x axis: jets summing to its opposite.
  auto along = [](float deg) {
    const float a = deg * 3.1415927f / 180;
    // Jet 2 has only pz and adds nothing across the beam, so the missing transverse momentum
    // points exactly along deg.
    jet(1, -10 * std::cos(a), -10 * std::sin(a), 0);
    jet(2, 0, 0, 5);
  };
  // In mode 5 bit 8 answers at 149 and -59 degrees but not at 151, and bit 9 also answers at 149,
  // so the regions of neighbouring bits overlap. Bit 0 is ignored in mode 5 and read in mode 45.
  // Mode 7 reports nothing.
  struct Case {
    int word3, mode;
    float deg;
    int want;
  } cases[] = {{1 << 8, 5, 149, 1}, {1 << 8, 5, 151, 0}, {1 << 8, 5, -59, 1}, {1 << 9, 5, 149, 1},
               {1, 5, 20, 0},       {1, 45, 20, 1},      {1, 45, 106, 0},     {1 << 8, 7, 45, 0}};
  for (const Case& c : cases) {
    // No SetUp is needed here, as each case overwrites everything WWMPDI is shown to depend on:
    // the fired word and both jets.
    WWMIP.I(3) = c.word3;
    along(c.deg);
    int f = -1;
    WWMPDI(c.mode, f);
    EXPECT_EQ(f, c.want) << c.word3 << " " << c.mode << " " << c.deg;
  }
}

class OneJetCuts : public LeptonPair {
 protected:
  void SetUp() override {
    LeptonPair::SetUp();
    n2(kNljet) = 1;
  }
  // The three masks belong to variants A, B and C in that order. An event passes when at least one
  // of them is 0, and this rule is checked on every call. The same bit can stand for different
  // cuts in different variants: 4 is the missing forward object in A and B, but too few tracks in
  // C.
  static void masks(int32_t* m) {
    int ipass = 0;
    WWLLMJ(ipass, m);
    EXPECT_EQ(ipass, m[0] == 0 || m[1] == 0 || m[2] == 0 ? 1 : 0);
  }
};

TEST_F(OneJetCuts, PolarAngleTimeOfFlightAndRescaling) {
  int32_t m[3];
  // |cos| 0.85: variants A and B, not C.
  jet(1, 30 * 0.5268f, 0, 30 * 0.85f);
  masks(m);
  EXPECT_TRUE(m[0] & 1);
  EXPECT_TRUE(m[1] & 1);
  EXPECT_FALSE(m[2] & 1);
  EXPECT_FALSE(m[0] & 64);  // forward: no time-of-flight test
  // Central without a time of flight; with the expected one.
  jet(1, 40, 0, 0);
  n2(kTof1) = -999;
  masks(m);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(m[k] & 64);
  // A time 19 above the expected 7.8 still passes; the table further down shows that 20.5 above
  // does not.
  n2(kTof1) = 7.8f + 19.0f;
  masks(m);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(m[k] & 64);
  // Variant B rescales instead of cutting xt: 0.4 with a good and a poor
  // resolution.
  track(1, 0.01f, 1000.0f);
  masks(m);
  EXPECT_FALSE(m[0] & 2);
  EXPECT_FALSE(m[1] & 2);
  // Only the resolution changes. The error on 1/p of this 40 GeV jet goes from 0.00025 to 0.025,
  // and a hundredfold smaller significance is enough for variant B to reject it although its xt is
  // still 0.4.
  track(1, 1.0f, 1000.0f);
  masks(m);
  EXPECT_TRUE(m[1] & 2);
  // Below xt 0.25 only A and C cut it.
  jet(1, 22, 0, 0);
  masks(m);
  EXPECT_TRUE(m[0] & 2);
  EXPECT_FALSE(m[2] & 2);
}

TEST_F(OneJetCuts, ForwardObjectBackToBack) {
  jet(1, 40, 0, 0);
  struct Case {
    // The jet lies at azimuth 0, so pi is exactly opposite. An object 0.1 rad away from that
    // counts as back to back and one 0.2 away does not.
    float phi;
    bool fwd, btb;
  } cases[] = {{3.1415927f - 0.1f, true, true}, {3.1415927f - 0.2f, true, false}, {1.5707964f, true, false}};
  int32_t m[3];
  for (const Case& c : cases) {
    n2(kNvemu) = 1, n2(kCosvmu) = 0.97f, n2(kPhivmu) = c.phi;
    masks(m);
    EXPECT_FALSE(m[0] & 4);
    EXPECT_EQ(bool(m[0] & 8), c.btb) << c.phi;
  }
  n2(kNvemu) = 0;
  masks(m);
  EXPECT_TRUE(m[0] & 4);
  EXPECT_TRUE(m[1] & 4);
  // A fired tile word replaces the missing forward object for variant B, while variant A still
  // demands the object itself.
  WWMIP.I(1) = 1;
  masks(m);
  EXPECT_FALSE(m[1] & 4);
}

class ThreeJetCuts : public LeptonPair {
 protected:
  void SetUp() override {
    LeptonPair::SetUp();
    n2(kNljet) = 3;
    jet(1, 30, 0, 0, 0, 1);
    jet(2, 0, 10, 0, 0, 0);
    jet(3, 0, -40, 0, 0, 1);
    track(1, 0.01f, 1000.0f);
    track(3, 0.01f, 1000.0f);
    n2(kNlctrk) = 2, n2(kNlecal) = 3, n2(kEclus1) = 10;
    n2(kNhcv1) = 10, n2(kNhcv1 + 2) = 10;
    n2(kQ1) = 1, n2(kQ1 + 2) = -1;
    const float w[22] = {0, 0.1f, 300, 0, 0, 0.3f, 0.3f, 182, 0.1f, 0.1f, 0, 0.1f, 0.1f, 0.2f, 0.3f, 20, 0.3f,
                         1, -1, 0, 0, 0.1f};
    for (int k = 1; k <= 21; ++k) WWLL3D.R(k) = w[k];
    // These two words are integers and must be written after the loop, which has just put a float
    // 0 into them.
    WWLL3D.I(19) = 2, WWLL3D.I(20) = 1;
  }
  static int mask() {
    int m = -7, ipass = -1;
    WWLLTJ(ipass, m);
    // Unlike the one-jet selection there is a single mask, so ipass has to be 1 exactly when it is
    // 0.
    EXPECT_EQ(ipass, m == 0 ? 1 : 0);
    return m;
  }
  static float& w(int k) { return WWLL3D.R(k); }
};

TEST_F(ThreeJetCuts, GapRanges) {
  ASSERT_EQ(mask(), 0);
  // The gap selects which cuts apply. From 185 degrees only OPMX decides, so the first case passes
  // the charged-jet and word 21 tests although 3 and 0.0 would fail them. From 180 to 185 the
  // acoplanarity in word 15 is tested. Below 180 word 12 is compared with word 13 instead.
  struct Case {
    float gap;
    int charged;
    float w12, w13, w15, w21, opmx;
    int want;
  } cases[] = {
      {185, 3, 0.1f, 0.1f, 20, 0.0f, 2.9f, 512},  // the wide gap is judged by OPMX alone
      {185, 3, 0.1f, 0.1f, 20, 0.0f, 2.8f, 0},
      {180, 2, 0.2f, 0.1f, 4, 0.1f, 0, 2048},  // 180: not the 1024 test
      {179.9f, 2, 0.2f, 0.1f, 4, 0.1f, 0, 1024},
      {179.9f, 2, 0.05f, 0.1f, 4, 0.1f, 0, 0},
      {184.9f, 3, 0.1f, 0.1f, 20, 0.1f, 0, 256},
      {184.9f, 2, 0.1f, 0.1f, 20, 0.01f, 0, 4096},
  };
  for (const Case& c : cases) {
    SetUp();
    w(7) = c.gap, WWLL3D.I(19) = c.charged, w(12) = c.w12, w(13) = c.w13, w(15) = c.w15, w(21) = c.w21;
    n2(kOpmx) = c.opmx;
    EXPECT_EQ(mask(), c.want) << c.gap << " " << c.charged;
  }
}

TEST_F(ThreeJetCuts, LikeSignCurvature) {
  float s = 0;
  WWKSIG(s);
  // The value 0.0001 stands for no like-sign pair and is too small to trip the curvature cut, so
  // callers need no separate flag.
  EXPECT_EQ(s, 0.0001f);
  n2(kQ1 + 2) = 1;
  track(3, 0.01f, -7.0f);
  WWKSIG(s);
  // Of the two significances, 1000 and 7, the smaller comes back without its sign. It sets bit
  // 8192, but only below a gap of 185 degrees.
  EXPECT_EQ(s, 7.0f);
  EXPECT_EQ(mask(), 8192);
  w(7) = 185;
  EXPECT_EQ(mask(), 0);
  // A third charged jet: no longer a pair.
  n2(kNctrk1 + 1) = 1;
  WWKSIG(s);
  EXPECT_EQ(s, 0.0001f);
}

TEST_F(LeptonPair, PairClassAndIdentificationRevisions) {
  // The codes 1 and 2 of both leptons arrive as product and sum, and both are needed: a sum of 2
  // is 1 + 1 with product 1 but 2 + 0 with product 0. A product of 0 with sum 3, or 9 with sum 6,
  // fits no class and gives 0.
  struct Case {
    int prod, sum, want;
  } cases[] = {{0, 0, 3}, {1, 2, 1}, {4, 4, 2}, {2, 3, 4}, {0, 1, 5}, {0, 2, 6}, {0, 3, 0}, {9, 6, 0}};
  for (const Case& c : cases) {
    int k = -1;
    WWLLAS(c.prod, c.sum, k);
    EXPECT_EQ(k, c.want) << c.prod << " " << c.sum;
  }
  // An unbalanced e e pair at small acollinearity loses the softer lepton,
  // and a soft leading one too.
  WWLL2D.R(8) = 10, WWLL2D.R(3) = 0.3f, WWLL2D.R(4) = 0.01f;
  int id1 = 1, id2 = 1, prod = 1, sum = 2;
  WWLLAC(id1, id2, prod, sum);
  EXPECT_EQ(id1, 0);
  EXPECT_EQ(id2, 0);
  EXPECT_EQ(sum, 0);
  WWLL2D.R(3) = 0.4f;
  // The sum is left at 0 from the call before. WWLLAC works it out again from the two codes, so it
  // is an output and not a condition.
  id1 = id2 = 1, prod = 1;
  WWLLAC(id1, id2, prod, sum);
  EXPECT_EQ(id1, 1);
  EXPECT_EQ(id2, 0);
  EXPECT_EQ(prod, 0);
  EXPECT_EQ(sum, 1);
  WWLL2D.R(4) = 0.35f;
  id1 = id2 = 1, prod = 1;
  WWLLAC(id1, id2, prod, sum);
  EXPECT_EQ(prod, 1);
}

// At an acollinearity of 10 degrees the softer lepton's identification goes
// when X1 > 2.09878 X2 - 0.260139, the harder one's too when also
// X1 < 0.35257.
TEST_F(LeptonPair, IdentificationRevisionAtItsLines) {
  // For X2 0.3 the line lies at 0.3695, so X1 0.375 drops the softer lepton and 0.364 keeps both.
  // For X2 0.2 it lies at 0.1596 and both X1 values are above it; 0.35 is also below 0.35257 and
  // loses the harder lepton too.
  struct Case {
    float x1, x2;
    int id1, id2;
  } cases[] = {{0.375f, 0.3f, 1, 0}, {0.364f, 0.3f, 1, 1}, {0.35f, 0.2f, 0, 0}, {0.355f, 0.2f, 1, 0}};
  for (const Case& c : cases) {
    WWLL2D.R(8) = 10, WWLL2D.R(3) = c.x1, WWLL2D.R(4) = c.x2;
    int id1 = 1, id2 = 1, prod = 1, sum = 2;
    WWLLAC(id1, id2, prod, sum);
    EXPECT_EQ(id1, c.id1) << c.x1 << " " << c.x2;
    EXPECT_EQ(id2, c.id2) << c.x1 << " " << c.x2;
    EXPECT_EQ(prod, c.id1 * c.id2);
    EXPECT_EQ(sum, c.id1 + c.id2);
  }
  // A pair that was not two identified leptons is left as it is.
  int id1 = 1, id2 = 0, prod = 0, sum = 7;
  // These are the values that drop both leptons in the table above, so keeping id1 here is due to
  // the product being 0. The sum is still refreshed, from 7 to 1.
  WWLL2D.R(3) = 0.35f, WWLL2D.R(4) = 0.2f;
  WWLLAC(id1, id2, prod, sum);
  EXPECT_EQ(id1, 1);
  EXPECT_EQ(sum, 1);
}

TEST_F(LeptonPair, SplitCorrectAndGammaCatcher) {
  int lo = 0, hi = 0;
  // The top bit is set, which makes the word negative. The upper half must come out as 0xFEDC and
  // not with its sign extended.
  WWBSPL(int32_t(0xFEDC1234u), lo, hi);
  EXPECT_EQ(lo, 0x1234);
  EXPECT_EQ(hi, 0xFEDC);
  float v[5] = {60, 0, 80, 101, 3};
  WWCOR(v, 100);  // |p| = EB stays
  EXPECT_EQ(v[0], 60.0f);
  EXPECT_EQ(v[3], 101.0f);
  float w[5] = {120, 0, 160, 201, 3};
  WWCOR(w, 100);
  EXPECT_FLOAT_EQ(w[0], 60.0f);
  EXPECT_FLOAT_EQ(w[2], 80.0f);
  // Halving the momentum from 200 to 100 keeps the mass of 3, so the energy is worked out again as
  // sqrt(100 x 100 + 9) rather than halved.
  EXPECT_FLOAT_EQ(w[3], std::sqrt(10009.0f));
  float e = 0, phi = 0;
  // This block is not among those LeptonPair clears, so the test empties it itself. Without
  // objects both results are -999.
  WWTRKS.clear();
  WWLLGC(e, phi);
  EXPECT_EQ(e, -999.0f);
  EXPECT_EQ(phi, -999.0f);
  struct Obj {
    float px, py, pz, e;
    // The third object has the highest energy but flag 0, so it has to be passed over.
    int flag;
  } objs[] = {{1, 1, -3, 4, 1}, {0, -2, 0, 6, 1}, {5, 0, 5, 9, 0}, {-3, 0, 0, 6, 1}};
  WWTRKS.I(wwt::kNgc) = 4;
  for (int n = 1; n <= 4; ++n) {
    // n starts at 1, so the first object begins five words after kGcP and its flag one word after
    // kGcFlag.
    float* p = WWTRKS.rat(wwt::kGcP + 5 * n);
    p[0] = objs[n - 1].px, p[1] = objs[n - 1].py, p[2] = objs[n - 1].pz, p[3] = objs[n - 1].e;
    WWTRKS.I(wwt::kGcFlag + n) = objs[n - 1].flag;
  }
  WWLLGC(e, phi);
  EXPECT_EQ(e, 6.0f);  // the first of the equal ones, pz 0: forward
  // The direction (0, -2) has azimuth 1.5 pi. The further 2 pi encodes the forward side, so a
  // caller must take it off before using the angle.
  EXPECT_NEAR(phi, 1.5f * 3.1415927f + 2 * 3.1415927f, 1e-5f);
}

TEST_F(OneJetCuts, VariantCMultiplicityAndMass) {
  int32_t m[3];
  jet(1, 40, 0, 0, 0, 1);
  masks(m);
  EXPECT_TRUE(m[2] & 4);
  EXPECT_TRUE(m[2] & 8);  // a massless jet
  EXPECT_FALSE(m[2] & 512);
  jet(1, 40, 0, 0, 41, 2);
  n2(kNlctrk) = 3;
  masks(m);
  EXPECT_FALSE(m[2] & 4);
  EXPECT_FALSE(m[2] & 8);
  EXPECT_TRUE(m[2] & 512);
  EXPECT_FALSE(m[0] & 512);
}

// A central two-track electron of pT 40 GeV and mass 4 GeV with a forward
// muon at 90 degrees in azimuth passes all three variants; each case
// changes one thing on one side of a cut.
TEST_F(OneJetCuts, EachCutOfTheThreeVariants) {
  // The lepton at polar cosine c with transverse momentum pt, azimuth 0.
  static auto lepton = [](float c, float pt, int ntrk = 2) {
    // The transverse momentum is held fixed and pz follows from the cosine, so a case can move the
    // polar angle without moving xt. The 16 in the energy below is the square of the 4 GeV mass.
    const float pz = pt * c / std::sqrt(1 - c * c);
    jet(1, pt, 0, pz, std::sqrt(pt * pt + pz * pz + 16), ntrk);
  };
  // This lambda needs the object because SetUp is not static. It runs before every case, and the
  // changes then start from an event whose three masks are 0.
  auto base = [this] {
    SetUp();
    lepton(0, 40);
    track(1, 0.01f, 1000.0f);
    n2(kPid1) = 1, n2(kNecal1) = 1, n2(kEcal1) = 30, n2(kOpmx) = 1;
    n2(kTof1) = 7.8f, n2(kSihi1) = 1, n2(kNlctrk) = 2, n2(kNlecal) = 1;
    n2(kNvemu) = 1, n2(kCosvmu) = 0.97f, n2(kPhivmu) = 1.5707964f;
  };
  // The variants differ in their limits: the polar cut falls between 0.81 and 0.83 for A and B and
  // between 0.89 and 0.91 for C, the xt cut between 0.249 and 0.251 for A and between 0.199 and
  // 0.201 for C. Counts are floats, so 1.5 clusters or 2.5 tracks probe the comparison between
  // whole numbers: half an object outside the jet does not count as one.
  struct Case {
    const char* what;
    std::function<void()> change;
    int a, b, c;
  } cases[] = {
      {"as it is", [] {}, 0, 0, 0},
      {"|cos| 0.81", [] { lepton(0.81f, 40); }, 0, 0, 0},
      {"|cos| 0.83", [] { lepton(-0.83f, 40); }, 1, 1, 0},
      {"|cos| 0.89", [] { lepton(0.89f, 40); }, 1, 1, 0},
      {"|cos| 0.91", [] { lepton(-0.91f, 40); }, 1, 1, 1},
      {"xt 0.249", [] { lepton(0, 24.9f); }, 2, 2, 0},
      {"xt 0.251", [] { lepton(0, 25.1f); }, 0, 2, 0},
      {"xt 0.199", [] { lepton(0, 19.9f); }, 2, 2, 2},
      {"xt 0.201", [] { lepton(0, 20.1f); }, 2, 2, 0},
      {"tile, xt 0.249", [] { lepton(0, 24.9f), WWMIP.I(1) = 1; }, 2 + 256, 2, 256},
      {"tile, xt 0.251", [] { lepton(0, 25.1f), WWMIP.I(2) = 1; }, 0, 2, 0},
      {"no forward object", [] { n2(kNvemu) = 0; }, 4, 4, 0},
      {"no forward object, a tile", [] { n2(kNvemu) = 0, WWMIP.I(2) = 1; }, 4, 0, 0},
      {"muon at 0.95", [] { n2(kCosvmu) = 0.95f; }, 4, 4, 0},
      {"muon at -0.951", [] { n2(kCosvmu) = -0.951f; }, 0, 0, 0},
      {"ECAL cluster at -0.951", [] { n2(kNvemu) = 0, n2(kNlecal) = 2, n2(kCosthe) = -0.951f, n2(kPhie) = 2; }, 0, 0, 0},
      {"ECAL cluster at 0.95", [] { n2(kNvemu) = 0, n2(kNlecal) = 2, n2(kCosthe) = 0.95f; }, 4, 4, 0},
      {"ECAL cluster in the jet", [] { n2(kNvemu) = 0, n2(kNlecal) = 1.5f, n2(kCosthe) = 0.99f; }, 4, 4, 0},
      {"HCAL cluster at 0.951", [] { n2(kNvemu) = 0, n2(kNveha) = 1, n2(kCosvha) = 0.951f, n2(kPhivha) = 2; }, 0, 0, 0},
      {"HCAL cluster at -0.95", [] { n2(kNvemu) = 0, n2(kNveha) = 1, n2(kCosvha) = -0.95f; }, 4, 4, 0},
      // The muon comes first: its azimuth, not the cluster's, is compared.
      {"muon back to back, cluster not",
       [] { n2(kPhivmu) = 3.1415927f, n2(kNlecal) = 2, n2(kCosthe) = 0.99f, n2(kPhie) = 1.5707964f; }, 8, 0, 0},
      {"no ECAL cluster", [] { n2(kNecal1) = 0; }, 16, 16, 16},
      {"unidentified, ECAL 5.0", [] { n2(kPid1) = 0, n2(kEcal1) = 5.0f; }, 16, 16, 16},
      {"unidentified, ECAL 5.1", [] { n2(kPid1) = 0, n2(kEcal1) = 5.1f; }, 0, 0, 16},
      {"OPMX 2.80", [] { n2(kOpmx) = 2.80f; }, 32, 32, 32},
      {"OPMX 2.78", [] { n2(kOpmx) = 2.78f; }, 0, 0, 0},
      {"no time of flight, |cos| 0.81", [] { lepton(0.81f, 40), n2(kTof1) = -999; }, 64, 64, 64},
      {"no time of flight, |cos| 0.83", [] { lepton(0.83f, 40), n2(kTof1) = -999; }, 1, 1, 0},
      {"time of flight 20.5 late", [] { n2(kTof1) = 7.8f + 20.5f; }, 64, 64, 64},
      {"no silicon", [] { n2(kSihi1) = 0; }, 128, 128, 128},
      {"silicon of the second word", [] { n2(kSihi1) = 0, n2(kSihi2) = 1; }, 0, 0, 0},
      {"no silicon, |cos| 0.89", [] { lepton(0.89f, 40), n2(kSihi1) = 0; }, 1 + 128, 1 + 128, 128},
      {"no silicon, |cos| 0.91", [] { lepton(0.91f, 40), n2(kSihi1) = 0; }, 1, 1, 1},
      {"one track", [] { lepton(0, 40, 1), n2(kNlctrk) = 1; }, 0, 0, 4},
      {"mass 2.9", [] { n2(kPx1 + 4) = 2.9f; }, 0, 0, 8},
      {"mass 3.0", [] { n2(kPx1 + 4) = 3.0f; }, 0, 0, 0},
      {"unidentified", [] { n2(kPid1) = 0; }, 0, 0, 16},
      {"a track outside the jet", [] { n2(kNlctrk) = 3; }, 0, 0, 512},
      {"half a track outside the jet", [] { n2(kNlctrk) = 2.5f; }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    base();
    c.change();
    int32_t m[3] = {-7, -7, -7};
    masks(m);
    EXPECT_EQ(m[0], c.a) << c.what;
    EXPECT_EQ(m[1], c.b) << c.what;
    EXPECT_EQ(m[2], c.c) << c.what;
  }
}

TEST_F(ThreeJetCuts, EachCut) {
  // The hit word 103 in the vertex case stands for 3, as only the remainder by 100 counts. Read as
  // a whole it would pass and the case would lose its point.
  struct Case {
    const char* what;
    std::function<void()> change;
    int want;
  } cases[] = {
      {"forward fraction", [] { n2(kXswfd) = 0.81f; }, 1},
      {"one big cluster", [] { n2(kEclus1) = 91; }, 1},
      {"little transverse momentum", [] { w(16) = 0.04f; }, 2},
      {"opening angles", [] { w(2) = 360; }, 4},
      {"along the beam", [] { w(14) = -0.96f; }, 8},
      {"forward muon", [] { n2(kNvemu) = 1, n2(kCosvmu) = 0.96f; }, 32},
      {"SiW block", [] { n2(kNvswmp) = 1; }, 32},
      {"extra track", [] { n2(kNlctrk) = 3; }, 64},
      {"no vertex evidence", [] { n2(kNhcv1) = 3, n2(kNhcv1 + 2) = 103; }, 128},
      {"vertex by OPMX", [] { n2(kNhcv1) = 3, n2(kNhcv1 + 2) = 103, n2(kOpmx) = 0.1f; }, 0},
      {"small cluster", [] { n2(kEclus1) = 0.3f; }, 16384},
      {"one cluster", [] { n2(kNlecal) = 1; }, 16384},
      {"no cluster with the leptons", [] { WWLL3D.I(20) = 0; }, 16384},
      {"forward HCAL", [] { n2(kNveha) = 1, n2(kCosvha) = -0.96f, w(16) = 0.2f; }, 65536},
      {"forward HCAL, large pT", [] { n2(kNveha) = 1, n2(kCosvha) = -0.96f, w(16) = 0.25f; }, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change();
    EXPECT_EQ(mask(), c.want) << c.what;
  }
}

// The other side of each three-jet cut, and the rescaling tests with one
// lepton (pT 30, azimuth 0) carrying all the transverse momentum: with a
// resolution s of 1/p its significances are |1/30 - 1/q| / s for q = 100 X.
TEST_F(ThreeJetCuts, EachCutOnTheOtherSide) {
  // Jets 2 and 3 lie along the beam, so lepton 3 cannot be rescaled and counts as 100, which
  // leaves lepton 1 to give the smallest value. KSIG 1000 keeps the curvature error far below
  // DP/P, so dpp / 30 is the error used.
  static auto alone = [](float dpp) {
    jet(1, 30, 0, 0, 0, 1);
    jet(2, 0, 0, -5, 0, 0);
    jet(3, 0, 0, 40, 0, 1);
    track(1, dpp, 1000.0f);
  };
  // Only the energy words change and the momenta stay, so the visible energy moves while the
  // transverse balance does not: 5 + 5 + 5.8 is 15.8, or 0.079 of the 200 GeV of both beams.
  static auto energies = [](float e1, float e2, float e3) {
    n2(kPx1 + 3) = e1, n2(kPx2 + 3) = e2, n2(kPx3 + 3) = e3;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    int want;
  } cases[] = {
      {"a cluster of 0.89 beams", [] { n2(kEclus1) = 89; }, 0},
      {"pT 0.05 of the beam", [] { w(16) = 0.05f; }, 0},
      {"gap 185, OPMX 2.880", [] { w(7) = 185, WWLL3D.I(19) = 3, w(21) = 0, n2(kOpmx) = 2.880f; }, 512},
      {"gap 185, OPMX 2.879", [] { w(7) = 185, WWLL3D.I(19) = 3, w(21) = 0, n2(kOpmx) = 2.879f; }, 0},
      {"gap 179.9, 0.8 |w13| just above |w12|", [] { w(7) = 179.9f, w(12) = 0.079f, w(13) = 0.1f; }, 0},
      {"gap 179.9, 0.8 |w13| just below |w12|", [] { w(7) = 179.9f, w(12) = -0.081f, w(13) = -0.1f; }, 1024},
      {"gap 180, acoplanarity 5.0", [] { w(7) = 180, w(15) = 5.0f; }, 0},
      {"gap 180, acoplanarity 4.9", [] { w(7) = 180, w(15) = 4.9f; }, 2048},
      {"gap 184.9, acoplanarity 4.9", [] { w(7) = 184.9f, w(15) = 4.9f; }, 2048},
      {"gap 184.9, w21 0.016", [] { w(7) = 184.9f, w(21) = 0.016f; }, 0},
      {"gap 184.9, w21 0.014", [] { w(7) = 184.9f, w(21) = 0.014f; }, 4096},
      {"visible energy 0.079 of 2 beams", [] { energies(5, 5, 5.8f); }, 131072},
      {"visible energy 0.081 of 2 beams", [] { energies(5, 5, 6.2f); }, 0},
      // s 0.00667: S23 1.52.
      {"S23 1.5, outer tile", [] { alone(0.2f), WWMIP.I(2) = 1; }, 0},
      // s 0.015: S05 11.1, S15 2.22, S23 0.68.
      {"S23 0.68, inner tile", [] { alone(0.45f), WWMIP.I(1) = 1; }, 0},
      {"S23 0.68, outer tile", [] { alone(0.45f), WWMIP.I(2) = 1; }, 16},
      // s 0.04: S15 0.83, S23 0.25.
      {"S15 0.83, inner tile", [] { alone(1.2f), WWMIP.I(1) = 1; }, 16},
      // s 0.1: S05 1.67; s 0.2: S05 0.83.
      {"S05 1.67", [] { alone(3.0f); }, 0},
      {"S05 0.83", [] { alone(6.0f); }, 32768},
      {"S05 0.83, pT 0.055 of the beam", [] { alone(6.0f), w(16) = 0.055f; }, 32768},
      {"S05 0.83, pT 0.049 of the beam", [] { alone(6.0f), w(16) = 0.049f; }, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change();
    EXPECT_EQ(mask(), c.want) << c.what;
  }
}

TEST_F(LeptonPair, PairClassOfTheRecord) {
  // The class numbers are those of WWLLAS: an electron and a muon, codes 1 and 2, give 4. A jet
  // with three tracks loses its identification, so the muon with a busy jet ends in 6, the class
  // of a 2 and a 0. With three jets the one without tracks is left out wherever it stands, and
  // four jets give 0.
  struct Case {
    const char* what;
    int njet;
    float pid[3], e[3], ecal[3];
    int ntrk[3];
    float x1, x2;
    int want;
  } cases[] = {
      {"one electron", 1, {1, 0, 0}, {50, 0, 0}, {45, 0, 0}, {1, 0, 0}, 0, 0, 4},
      {"one soft muon", 1, {2, 0, 0}, {20, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0, 0, 6},
      {"one hard unidentified, ECAL", 1, {0, 0, 0}, {50, 0, 0}, {40, 0, 0}, {1, 0, 0}, 0, 0, 4},
      {"one hard unidentified, no ECAL", 1, {0, 0, 0}, {50, 0, 0}, {10, 0, 0}, {1, 0, 0}, 0, 0, 2},
      {"one busy electron", 1, {1, 0, 0}, {50, 0, 0}, {45, 0, 0}, {3, 0, 0}, 0, 0, 6},
      {"e e", 2, {1, 1, 0}, {40, 35, 0}, {38, 33, 0}, {1, 1, 0}, 0.4f, 0.35f, 1},
      {"none, a hard electron-like jet", 2, {0, 0, 0}, {60, 30, 0}, {50, 1, 0}, {1, 1, 0}, 0.6f, 0.3f, 5},
      {"e and a hard muon-like jet", 2, {1, 0, 0}, {50, 60, 0}, {45, 10, 0}, {1, 1, 0}, 0.5f, 0.6f, 4},
      {"e and a soft jet", 2, {1, 0, 0}, {50, 20, 0}, {45, 1, 0}, {1, 1, 0}, 0.5f, 0.2f, 5},
      {"mu and a busy jet", 2, {2, 1, 0}, {50, 40, 0}, {1, 38, 0}, {1, 3, 0}, 0.5f, 0.4f, 6},
      {"three jets, photon in the middle", 3, {1, 0, 2}, {40, 10, 40}, {38, 10, 1}, {1, 0, 1}, 0, 0, 4},
      {"three jets, photon first", 3, {0, 2, 2}, {10, 40, 40}, {10, 1, 1}, {0, 1, 1}, 0, 0, 2},
      {"four jets", 4, {1, 1, 0}, {40, 40, 0}, {38, 38, 0}, {1, 1, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    n2(kNljet) = float(c.njet);
    for (int j = 0; j < 3; ++j) {
      n2(kPid1 + j) = c.pid[j];
      // Just the energy word of each jet is set and the momenta stay 0, as the hard and soft cases
      // are told apart by energy and its ECAL share.
      n2(kPx1 + 5 * j + 3) = c.e[j];
      n2(kEcal1 + j) = c.ecal[j];
      n2(kNctrk1 + j) = float(c.ntrk[j]);
      n2(kNecal1 + j) = 1;
    }
    // These words feed the revision of a two-jet pair at an acollinearity of 10 degrees. For the e
    // e case the line lies at 0.474, above X1 0.4, so both electrons are kept and the class stays
    // 1.
    WWLL2D.R(3) = c.x1, WWLL2D.R(4) = c.x2, WWLL2D.R(8) = 10;
    int k = -1, k2 = -1;
    WWLLCL(k, k2);
    EXPECT_EQ(k, c.want) << c.what;
    EXPECT_EQ(k2, 0);
  }
}

}  // namespace
