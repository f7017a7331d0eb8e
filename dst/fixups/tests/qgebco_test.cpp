// The barrel lead-glass response: the polar-angle samples, the coefficient
// fetch, one parameter with its interpolation and edge fall, the inversion
// (and Bhabhas made with the same response coming back at their energy),
// the errors, the Monte-Carlo high-energy correction and the EBCO fix-up on
// hand-made ECAL blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dst/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/eb_fixture.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/qg.hpp"
#include "testing/job_fixture.hpp"

namespace {

constexpr float kPi = 3.1415927f;

// A cubic in ln E, the form in which the tests rebuild the response from fetched coefficients. At
// 1 GeV the logarithm is 0 and c[0] alone is left; e must be above 0.
float cubic(const float c[4], float e) {
  const float x = std::log(e);
  return c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x;
}
// QGEBCM hands its factor back through the last argument. It is 1 at u below 0 and 1 - 0.03456 u^3
// from there up to u = 1, beyond which it stays at 0.96544.
float fall(float u) {
  float g;
  QGEBCM(u, 0, g);
  return g;
}
// thr holds the lower edge, centre and upper edge of the sample in theta, in the order
// qgebco::sample gives them; c holds the four coefficients that cubic() takes.
struct Row {
  float thr[3], c[4];
};
// The count and the failure code are dropped, so this is for valid arguments only: a refused fetch
// leaves its outputs untouched and the row would come back as zeros.
Row row(int ip, int type, int part, float e) {
  Row r{};
  int n = 0, ifail = 0;
  QGEBCD(ip, type, part, e, r.thr, r.c, n, ifail);
  return r;
}

class Qgebco : public xtavo_test::JobTest {
 protected:
  // The forget calls drop answers kept from an earlier test, since QGEBCP may repeat its last one
  // for a nearly equal angle. Word 2 of QGEBCI is the particle hypothesis, and 1, for e+-, is what
  // the expectations with part 1 rely on.
  void SetUp() override {
    JobTest::SetUp();
    qgebsm::forget();
    qgebco::forget();
    QGEBCI.I(2) = 1;
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
  }
  // Matches error messages only, the severity being fixed at E.
  bool said(const char* routine, int code, const std::string& text) {
    return fixuptest::reported(lines(), routine, code, 'E', text);
  }
};

// Sample numbers rise as theta falls towards 90 degrees. The neighbour ip2 therefore has the
// higher number when the angle lies below the centre of ip1, and the lower number when it lies
// above.
TEST_F(Qgebco, PolarAngleSamples) {
  float t[3];
  const struct {
    int ip;
    float lo, c, hi;
  } rows[] = {{1, 2.3039f, 2.3086f, 2.3133f}, {3, 1.5621f, 1.5708f, 1.5795f}, {4, 2.529f, 2.530f, 2.531f},
              {68, 2.333f, 2.334f, 2.335f},   {69, 2.303f, 2.318f, 2.332f},   {90, 1.548f, 1.571f, 1.593f}};
  for (const auto& r : rows) {
    qgebco::sample(r.ip, t);
    EXPECT_NEAR(t[0], r.lo, 5e-4f) << r.ip;
    EXPECT_NEAR(t[1], r.c, 5e-4f) << r.ip;
    EXPECT_NEAR(t[2], r.hi, 5e-4f) << r.ip;
  }
  // Rings 9-30 of the -z half, exactly.
  float b[3], ph[3];
  // Ring r of the -z half is sample r + 60 here, so ring 20 is compared with sample 80.
  QGTHPH(20, b, ph);
  qgebco::sample(80, t);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t[k], b[k]);
  const float r80 = b[1];
  // Samples 1 to 3 are the special ones: they return their own number as iflag and no neighbour.
  // 2.60 lies beyond the centre of sample 4, the outermost, which is then its own neighbour.
  // Angles of the other half are mirrored first: kPi - r80 + 0.001 becomes r80 - 0.001 and gives
  // 80 and 81 again.
  const struct {
    float th;
    int ip1, ip2, iflag;
  } cases[] = {
      {kPi / 2, 3, 0, 3},          {kPi / 2 - 0.008f, 3, 0, 3}, {2.3086f, 1, 0, 1},   {kPi - 2.0f, 2, 0, 2},
      {2.60f, 4, 4, 0},            {2.5295f, 4, 5, 0},          {2.5285f, 5, 4, 0},   {r80 - 0.001f, 80, 81, 0},
      {kPi - r80 + 0.001f, 80, 81, 0}, {r80 + 0.001f, 80, 79, 0}, {1.5805f, 90, 89, 0}, {1.5801f, 90, 89, 0},
  };
  for (const auto& c : cases) {
    int ip1 = -1, ip2 = -1, iflag = -1, ifail = -1;
    QGEBCP(c.th, ip1, ip2, iflag, ifail);
    EXPECT_EQ(ifail, 0) << c.th;
    EXPECT_EQ(ip1, c.ip1) << c.th;
    EXPECT_EQ(ip2, c.ip2) << c.th;
    EXPECT_EQ(iflag, c.iflag) << c.th;
  }
  // The last answer while the angle repeats: just below sample 1 it still
  // says sample 1.
  int ip1, ip2, iflag, ifail;
  // 2.3039 is the lower edge of sample 1 and the next angle is only 0.000005 less, close enough to
  // count as the same. Once the memory is cleared, the same angle falls in sample 69, which spans
  // 2.303 to 2.332.
  QGEBCP(2.3039f, ip1, ip2, iflag, ifail);
  QGEBCP(2.303895f, ip1, ip2, iflag, ifail);
  EXPECT_EQ(ip1, 1);
  qgebco::forget();
  QGEBCP(2.303895f, ip1, ip2, iflag, ifail);
  EXPECT_EQ(ip1, 69);
  // Outside 0 to pi, and no angle at all.
  for (float th : {-0.1f, 3.2f}) {
    QGEBCP(th, ip1, ip2, iflag, ifail);
    EXPECT_EQ(ifail, 1010);
  }
  EXPECT_TRUE(said("QGEBCP", 1, "Bad input TH=   -0.1000, return without correction.")) << out;
  EXPECT_TRUE(said("QGEBCP", 1, "Bad input TH=    3.2000, return without correction.")) << out;
  QGEBCP(std::numeric_limits<float>::quiet_NaN(), ip1, ip2, iflag, ifail);
  EXPECT_EQ(ifail, 2010);
  // Only the head of the message is looked for, so the way a NaN is printed does not matter.
  EXPECT_NE(out.find("QGEBCP-   2- E"), std::string::npos) << out;
}

TEST_F(Qgebco, CoefficientFetch) {
  // One wrong argument at a time, on both sides of each range: IP 1 to 90, ICTYP 1 to 4, IPART 1
  // to 2. The failure code is 1000 plus ten times the message number.
  const struct {
    int ip, type, part, code, ifail;
    const char* text;
  } bad[] = {{0, 1, 1, 1, 1010, "Bad input IP=    0, return without correction."},
             {91, 1, 1, 1, 1010, "Bad input IP=   91, return without correction."},
             {5, 0, 1, 2, 1020, "Bad input ICTYP=    0, return without correction."},
             {5, 5, 1, 2, 1020, "Bad input ICTYP=    5, return without correction."},
             {5, 1, 0, 3, 1030, "Bad input IPART=    0, return without correction."},
             {5, 1, 3, 3, 1030, "Bad input IPART=    3, return without correction."}};
  for (const auto& b : bad) {
    // The sevens and the -1 are marks: after a refused fetch they must still be there, so 7 + 7
    // gives the 14 below.
    float thr[3] = {7, 7, 7}, c[4] = {7, 7, 7, 7};
    int n = -1, ifail = 0;
    QGEBCD(b.ip, b.type, b.part, 10, thr, c, n, ifail);
    EXPECT_EQ(ifail, b.ifail) << b.text;
    EXPECT_TRUE(said("QGEBCD", b.code, b.text)) << out;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(thr[2] + c[3], 14);
  }
  // The telling rows, at most 50 GeV or above.
  const struct {
    int type, part, ip;
    float e, c[4];
  } rows[] = {{1, 1, 3, 50, {0.6683f, 0.1928f, -0.04386f, 0.003801f}},
              {1, 1, 90, 50.01f, {1.021933f, -0.006175f, 0, 0}},
              {2, 1, 3, 1, {0, 0, 0, 0}},
              {3, 1, 90, 0.2f, {0.1701f, -0.09972f, 0.02853f, -0.003265f}},
              {4, 2, 4, 100, {-0.009885f, 0.008984f, 0, 0}}};
  for (const auto& r : rows) {
    const Row got = row(r.ip, r.type, r.part, r.e);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got.c[k], r.c[k]) << r.type << " " << r.ip << " " << k;
    float t[3];
    qgebco::sample(r.ip, t);
    EXPECT_EQ(got.thr[1], t[1]);
  }
  // Above 50 GeV only the linear terms.
  for (int type = 1; type <= 4; ++type)
    for (int ip : {1, 40, 77}) EXPECT_EQ(row(ip, type, 1, 80).c[2] + row(ip, type, 2, 80).c[3], 0.0f);
}

TEST_F(Qgebco, OneParameter) {
  // A special sample: its own polynomial, no interpolation, no edge fall.
  const Row s3 = row(3, 1, 1, 10);
  for (float th : {kPi / 2, kPi / 2 + 0.005f, kPi / 2 - 0.008f})
    for (float e : {1.0f, 10.0f, 45.0f}) EXPECT_FLOAT_EQ(QGEBFC(e, th, 1, 1), cubic(s3.c, e)) << th << " " << e;
  EXPECT_EQ(QGEBFC(10, kPi / 2, 2, 1), 0.0f);
  // Energies held within 0.5 to 120 GeV.
  EXPECT_FLOAT_EQ(QGEBFC(0.3f, kPi / 2, 1, 1), cubic(s3.c, 0.5f));
  EXPECT_FLOAT_EQ(QGEBFC(0.55f, kPi / 2, 1, 1), cubic(s3.c, 0.55f));
  EXPECT_FLOAT_EQ(QGEBFC(130.0f, kPi / 2, 1, 1), QGEBFC(120.0f, kPi / 2, 1, 1));
  // Between rings 20 and 21 (samples 80 and 81), and in sample 90 beside
  // the special one, with the fall towards the block edge.
  float b[3], ph[3];
  QGTHPH(20, b, ph);
  // ip1 is the sample that holds the angle and ip2 the neighbour on the side towards which the
  // angle lies. They are written out so that the expectation does not lean on QGEBCP.
  const struct {
    float th;
    int ip1, ip2;
  } cases[] = {{b[1] - 0.004f, 80, 81}, {b[1] + 0.003f, 80, 79}, {1.5805f, 90, 89}, {2.5295f, 4, 5}, {2.34f, 66, 65}};
  for (const auto& c : cases)
    for (int type = 1; type <= 4; ++type)
      for (float e : {0.7f, 20.0f, 70.0f}) {
        SCOPED_TRACE(testing::Message() << c.th << " " << type << " " << e);
        const Row r1 = row(c.ip1, type, 1, e), r2 = row(c.ip2, type, 1, e);
        // The interpolation is linear in 1/sin(theta). Each sample is weighted by the distance to
        // the other one, so at the centre of ip1 w2 is 0 and its polynomial alone remains.
        const float w1 = std::fabs(1 / std::sin(c.th) - 1 / std::sin(r2.thr[1]));
        const float w2 = std::fabs(1 / std::sin(c.th) - 1 / std::sin(r1.thr[1]));
        float f = (cubic(r2.c, e) * w2 + cubic(r1.c, e) * w1) / (w1 + w2);
        // Only the response, type 1, falls towards the block edge, and only up to theta 2.346,
        // which leaves out the case at 2.5295. The argument runs from 0 at the sample's centre to
        // 1 at the edge on the angle's side.
        if (type == 1 && c.th <= 2.346f) {
          const float edge = c.th >= r1.thr[1] ? r1.thr[2] : r1.thr[0];
          f *= fall((c.th - r1.thr[1]) / (edge - r1.thr[1]));
          // Sample 90 is normalised to the fall at 0.46875 of the way to its edge, so its factor
          // is 1 there and slightly above 1 nearer the centre.
          if (c.ip1 == 90) f /= fall(0.46875f);
        }
        // The absolute 1e-6 keeps the comparison meaningful where the value, such as a small angle
        // shift, is close to zero.
        EXPECT_NEAR(QGEBFC(e, c.th, type, 1), f, 5e-5f * std::fabs(f) + 1e-6f);
        // The +z half: the same, the angle shift reversed.
        EXPECT_NEAR(QGEBFC(e, kPi - c.th, type, 1), type == 2 ? -f : f, 5e-5f * std::fabs(f) + 1e-6f);
      }
  // The edge fall and the energy clamps.
  EXPECT_EQ(fall(-1), 1.0f);
  EXPECT_FLOAT_EQ(fall(0.5f), 1 - 0.03456f * 0.125f);
  EXPECT_FLOAT_EQ(fall(3), 1 - 0.03456f);
  EXPECT_EQ(QGEBFC(0.1f, 2.2f, 1, 1), QGEBFC(0.5f, 2.2f, 1, 1));
  EXPECT_EQ(QGEBFC(500, 2.2f, 3, 1), QGEBFC(120, 2.2f, 3, 1));
  // Bad types, particles and angles: the defaults with the messages.
  EXPECT_EQ(QGEBFC(10, 2.2f, 5, 1), 0.0f);
  EXPECT_TRUE(said("QGEBFC", 1, "Bad ICTYP=    5. No correction.")) << out;
  EXPECT_EQ(QGEBFC(10, 2.2f, 0, 1), 0.0f);
  EXPECT_TRUE(said("QGEBFC", 3, "Fail in QGEBCD with IFAIL= 1020. No correction.")) << out;
  EXPECT_EQ(QGEBFC(10, 2.2f, 1, 3), 1.0f);
  EXPECT_EQ(QGEBFC(10, std::numeric_limits<float>::quiet_NaN(), 1, 1), 1.0f);
  EXPECT_TRUE(said("QGEBFC", 2, "Fail in QGEBCP with IFAIL= 2010. No correction.")) << out;
}

// The solution is checked by putting it back: the response at the corrected energy and angle,
// times that energy, must give the measured energy again. This needs no second copy of the
// minimiser.
TEST_F(Qgebco, InversionOfTheResponse) {
  for (float th : {kPi / 2, 2.0f, 2.45f, 2.5295f, 2.6f, 1.2f, 0.7f})
    for (float e : {0.3f, 2.0f, 10.0f, 45.0f, 49.9f, 80.0f, 200.0f}) {
      SCOPED_TRACE(testing::Message() << th << " " << e);
      float eout = 0, thout = 0;
      QGEBCR(e, th, eout, thout);
      // Measured energies are held within 0.1 to 120 GeV before the inversion, so 200 GeV must
      // come back as the solution for 120.
      const float ep = std::clamp(e, 0.1f, 120.0f);
      // Within 0.2 %, or the minimiser's own tolerance at the lowest energies.
      EXPECT_NEAR(QGEBFC(eout, thout, 1, 1) * eout, ep, std::max(0.002f * ep, 0.001f));
      // The angle shift is taken at the corrected energy but at the measured angle.
      EXPECT_NEAR(thout, th - QGEBFC(eout, th, 2, 1), 2e-5f);
      EXPECT_EQ(QGEBCI.I(1), 1);
    }
  // No energy: 0, only the angle shifted; a trace is left as it is, then
  // divided by the response at the shifted angle.
  float eout = 1, thout = 0;
  QGEBCR(0, 2.2f, eout, thout);
  EXPECT_EQ(eout, 0.0f);
  EXPECT_FLOAT_EQ(thout, 2.2f - QGEBFC(0, 2.2f, 2, 1));
  QGEBCR(0.0005f, 2.2f, eout, thout);
  // QGEBFC holds energies at 0.5 GeV or more, so the divisor is in fact the response at 0.5 GeV.
  EXPECT_FLOAT_EQ(eout, 0.0005f / QGEBFC(0.0005f, thout, 1, 1));
}

// The particle type used for making the showers, 1, must agree with word 2 of QGEBCI, which SetUp
// sets.
TEST_F(Qgebco, BhabhasComeBackAtTheirEnergy) {
  // Showers made with the response: measured R(E, theta) E with type 3's
  // relative spread, at the angle shifted by type 2.
  std::mt19937 rng(80);
  std::uniform_real_distribution<float> cth(-0.8f, 0.8f);
  std::normal_distribution<float> g;
  const float etrue = 45.6f;
  double sum = 0, sum2 = 0, width = 0, dth = 0;
  const int n = 400;
  for (int k = 0; k < n; ++k) {
    const float th = std::acos(cth(rng));
    const float sig = QGEBFC(etrue, th, 3, 1);
    const float em = QGEBFC(etrue, th, 1, 1) * etrue * (1 + sig * g(rng));
    const float thm = th + QGEBFC(etrue, th, 2, 1);
    float eout, thout;
    QGEBCR(em, thm, eout, thout);
    const double r = eout / etrue;
    sum += r, sum2 += r * r, width += sig;
    // The shift is added at the true energy and taken off at the smeared, corrected one, so a
    // small difference in angle remains.
    dth = std::max(dth, std::fabs(static_cast<double>(thout - th)));
  }
  const double mean = sum / n, rms = std::sqrt(sum2 / n - mean * mean);
  // The summed spreads become their average here, before both checks use it. With 400 showers the
  // mean may be off by 3 / sqrt(400) = 0.15 of that width, the same allowance as for the rms.
  width /= n;
  EXPECT_NEAR(mean, 1.0, 3 * width / std::sqrt(n));
  EXPECT_NEAR(rms, width, 0.15 * width);
  EXPECT_LT(dth, 2e-4);
}

// The phi error is 0.001 (a + b / sin(theta)) with a and b tabulated in energy. Below 0.5 and
// above 50 GeV the end nodes hold, so 0.2 and 90 GeV repeat their numbers. It is the same for both
// particles, while the other two errors come from QGEBFC for the particle in word 2 of QGEBCI.
TEST_F(Qgebco, Errors) {
  const float th = 2.0f, s = std::sin(th);
  const struct {
    float e, a, b;
  } nodes[] = {{0.5f, -3.097f, 12.765f}, {1, -0.166f, 7.062f}, {2, 1.623f, 4.176f}, {5, 2.123f, 2.073f},
               {10, 1.271f, 1.824f},     {20, 1.274f, 1.28f},  {50, -0.133f, 1.871f}, {0.2f, -3.097f, 12.765f},
               {90, -0.133f, 1.871f}};
  for (int part : {1, 2}) {
    QGEBCI.I(2) = part;
    for (const auto& n : nodes) {
      float sige, sigth, sigphi;
      QGEBSG(n.e, th, sige, sigth, sigphi);
      EXPECT_NEAR(sigphi, 0.001f * (n.a + n.b / s), 1e-7f) << n.e;
      EXPECT_FLOAT_EQ(sige, n.e * QGEBFC(n.e, th, 3, part));
      EXPECT_FLOAT_EQ(sigth, QGEBFC(n.e, th, 4, part));
    }
    // Halfway in ln E between nodes 3 and 4.
    float sige, sigth, sigphi;
    // sqrt(10) is the geometric mean of 2 and 5 GeV, so both nodes weigh one half, which turns the
    // 0.001 into 0.0005.
    QGEBSG(std::sqrt(10.0f), th, sige, sigth, sigphi);
    EXPECT_NEAR(sigphi, 0.0005f * (1.623f + 4.176f / s + 2.123f + 2.073f / s), 1e-7f);
  }
  EXPECT_NE(QGEBFC(20, th, 4, 1), QGEBFC(20, th, 4, 2));
}

TEST_F(Qgebco, MonteCarloCorrectionNearABlockCentre) {
  // A plain search over all 160 columns of 59 rings for the closest block centre. The theta step
  // is divided by sin(theta) because the distance to a cylinder of radius 2388 grows that way.
  // Starting at 65, above the largest base of 60, makes a direction far from any centre count as
  // uncorrected.
  auto nearest = [](float th, float phi) {
    if (phi >= 3.14159f) phi -= 6.28318f;
    float d = 65;
    for (int b = 1; b <= 9440; ++b) {
      float t[3], p[3];
      QGTHPH(b, t, p);
      const float u = (th - t[1]) / std::sin(t[1]), v = phi - p[1];
      d = std::min(d, 2388 * std::sqrt(u * u + v * v));
    }
    return d;
  };
  float t[3], p[3];
  // Blocks are numbered ring by ring within a column: 59 * (column - 1) + ring.
  QGTHPH(59 * 80 + 30, t, p);  // column 81, at 90 degrees
  const float th90 = t[1], ph90 = p[1];
  QGTHPH(59 * 159 + 55, t, p);  // column 160, ring 55
  // scale and corr are the changes per 43 GeV above 50 GeV, and base is the distance from the
  // block centre beyond which nothing is corrected. All three depend on |cos(theta)|; zeros mark
  // the angles at which the energy must stay as it is.
  const struct {
    float e, th, phi, scale, corr, base;
  } cases[] = {
      {50, th90, ph90, 0, 0, 60},
      {50.8f, th90, ph90, 0.004f, 0.000583f, 60},
      {80, th90, ph90, 0.004f, 0.000583f, 60},
      {80, th90 + 0.003f, ph90 - 0.008f, 0.004f, 0.000583f, 60},
      {100, t[1] + 0.002f, p[1] + 6.28318f, -0.003f, 0.00125f, 40},  // |cos| 0.75, PHI beyond pi
      {100, 1.2f, 0.3f, 0.004f, 0.0008f, 50},
      {100, 1.0f, 0.3f, 0.004f, 0.00072f, 50},
      {100, 0.6f, 0.3f, 0, 0, 60},
      {70, 0.2f, 0.3f, 0, 0, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e << " " << c.th << " " << c.phi);
    const float d = nearest(c.th, c.phi);
    float eout = 0;
    QGEBMC(c.e, c.th, c.phi, eout);
    // At d = base the denominator is 1 and only the scale acts; nearer the centre it grows and
    // lowers the energy. Exactly 50 GeV is still left alone.
    const float want = c.e > 50 && d <= c.base ? c.e * (1 + (c.e - 50) * c.scale / 43) /
                                                     (1 - (c.e - 50) * c.corr / 43 * (d - c.base))
                                               : c.e;
    EXPECT_NEAR(eout, want, 2e-5f * c.e);
  }
  float eout;
  QGEBMC(80, th90, ph90, eout);
  // At the centre itself d is 0: 80 * 1.00279 / 1.02440, about 78.31 GeV.
  EXPECT_NEAR(eout, 80 * (1 + 30 * 0.004f / 43) / (1 + 30 * 0.000583f / 43 * 60), 1e-4f);
}

TEST_F(Qgebco, FixupOfPureBarrelClusters) {
  using ebtest::Cluster;
  // Only the first two clusters, flagged 128 alone, are corrected; 128 with 256 and 64 must keep
  // their words. The first starts with energy 30 and raw energy 29, so the two can be told apart;
  // the second has no blocks and so no raw energy.
  const std::vector<Cluster> cl = {{128, 2, 30, 29, 2.0f, 1.0f}, {128, 0, 5, 5, 2.2f, 1.0f},
                                   {128 | 256, 1, 9, 9, 2.0f, 1.0f}, {64, 1, 9, 9, 2.0f, 1.0f}};
  // Energy, its error, theta, its error and the raw energy, the same order as in expected().
  auto words = [](int k) {
    const auto& r = QGERPA;
    return std::vector<float>{fixups::rword("ECAL", k, r.JEE), fixups::rword("ECAL", k, r.JEDE),
                              fixups::rword("ECAL", k, r.JETHET), fixups::rword("ECAL", k, r.JEDTHE),
                              fixups::rword("ECAL", k, r.JEERAW)};
  };
  // The fix-up overwrites the cluster words, so each round books the event anew and clears what
  // was remembered of the last one. Blocks 17 and 4000 of the first cluster sum to 1.3 * mev: 26
  // GeV for 20000, below the 50 GeV threshold, and 78 GeV for 60000, above it.
  auto make = [&](int exp, int mev) {
    qgebsm::forget();
    ebtest::event(exp, cl, 5, 9);
    ebtest::packed({1, 4, 0, 17, 4000, 2000, 2001});
    ebtest::ebng({{17, mev}, {4000, 3 * mev / 10}, {2000, 900}, {2001, 800}});
  };
  // QGEBSG must follow QGEBCR, as the errors are taken at the corrected energy and angle. Both
  // work for the particle in word 2 of QGEBCI, so the caller sets that first.
  auto expected = [](float e, float th, float eraw) {
    float eout, thout, sige, sigth, sigphi;
    QGEBCR(e, th, eout, thout);
    QGEBSG(eout, thout, sige, sigth, sigphi);
    return std::vector<float>{eout, sige, thout, sigth, eraw};
  };
  float eo = 0, to = 0, se = 0, st = 0;
  // The high-energy correction for the simulation of 1008 to 1014 only.
  for (int exp : {10, 1007, 1008, 1010, 1014, 1015}) {
    const bool mc = exp >= 1008 && exp <= 1014;
    for (int mev : {20000, 60000}) {
      SCOPED_TRACE(testing::Message() << exp << " " << mev);
      make(exp, mev);
      float e = 0, th = 0;
      QGEBRA(1, e, th);
      float emc = e;
      if (mc) QGEBMC(e, th, 1.0f, emc);
      if (mc && mev > 50000) {
        EXPECT_NE(emc, e);
      }
      // For data the stored raw energy stays at 29; for simulation it is replaced by the block sum
      // after the high-energy correction.
      const std::vector<float> first = expected(emc, th, mc ? emc : 29.0f);
      const std::vector<float> none = expected(0, 2.2f, mc ? 0.0f : 5.0f);
      QGEBCO(1, 0, 0, 0, 0, eo, to, se, st);
      EXPECT_EQ(words(1), first);
      EXPECT_EQ(words(2), none);
      EXPECT_EQ(words(2)[0], 0.0f);
      EXPECT_NE(words(2)[2], 2.2f);
      EXPECT_EQ(words(3), (std::vector<float>{9, 0, 2.0f, 0, 9}));
      EXPECT_EQ(words(4), words(3));
    }
  }
  // A packed DST's blocks (whole MeV above the block number), unpacked
  // on the way: the cluster's raw energy in GeV.
  qgebsm::forget();
  ebtest::event(10, cl, 5, 10);
  // The block number sits in the low 14 bits and the MeV above them: 1500 + 500 MeV make the 2.0
  // GeV below.
  ebtest::packed({1, 2, 0, 17 | (1500 << 14), 4000 | (500 << 14)});
  {
    float e = 0, th = 0;
    QGEBRA(1, e, th);
    EXPECT_FLOAT_EQ(e, 2.0f) << out;
  }
  // Mode 1: that cluster alone; mode 2: from the energy and angle given,
  // ERAW from them for simulation; mode 3: the outputs only.
  make(1010, 20000);
  QGEBCO(2, 1, 2, 0, 0, eo, to, se, st);
  EXPECT_EQ(words(1)[0], 30.0f);
  EXPECT_EQ(words(2)[0], 0.0f);
  // expected() has to use particle 2, the one just passed to QGEBCO; the word goes back to 1
  // before the next expectation for e+-.
  QGEBCI.I(2) = 2;
  EXPECT_EQ(words(2), expected(0, 2.2f, 0));
  QGEBCO(1, 2, 1, 70, 2.1f, eo, to, se, st);
  QGEBCI.I(2) = 1;
  float eraw;
  // In mode 2 the high-energy correction reaches ERAW only: the given 70 GeV go uncorrected into
  // the inversion.
  QGEBMC(70, 2.1f, 1.0f, eraw);
  EXPECT_EQ(words(1), expected(70, 2.1f, eraw));
  const std::vector<float> w1 = words(1);
  // The outputs repeat the first four stored words; the end() - 1 leaves out ERAW, which is not
  // among them.
  EXPECT_EQ((std::vector<float>{eo, se, to, st}), std::vector<float>(w1.begin(), w1.end() - 1));
  QGEBCO(1, 2, 3, 70, 2.1f, eo, to, se, st);
  // Cluster 3 is not a pure barrel one, so even an explicit request in mode 2 leaves its energy at
  // 9.
  EXPECT_EQ(words(3)[0], 9.0f);
  make(10, 20000);
  QGEBCO(1, 3, 1, 12, 2.4f, eo, to, se, st);
  const std::vector<float> three = expected(12, 2.4f, 0);
  EXPECT_EQ((std::vector<float>{eo, se, to, st}), std::vector<float>(three.begin(), three.end() - 1));
  EXPECT_EQ(words(1)[0], 30.0f);
  // Bad particle and mode.
  QGEBCO(7, 3, 0, 12, 2.4f, eo, to, se, st);
  EXPECT_TRUE(said("QGEBCO", 1, "Bad IPART=    7. Set default particle e+-.")) << out;
  EXPECT_EQ(QGEBCI.I(2), 1);
  QGEBCO(1, 4, 1, 12, 2.4f, eo, to, se, st);
  EXPECT_TRUE(said("QGEBCO", 2, "Bad IMODE =    4. No correction.")) << out;
  EXPECT_EQ(words(1)[0], 30.0f);
}

}  // namespace
