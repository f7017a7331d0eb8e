// The hadron-calorimeter corrections: the 1998/1999 rescaling by run on
// hand-made HCAL blocks, the response functions against their polynomials
// evaluated here term by term, and the pole-tip sectors of a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/hcal.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

double sum(const std::vector<double>& c, double x) {
  double s = 0;
  for (std::size_t i = 0; i < c.size(); ++i) s += c[i] * std::pow(x, static_cast<double>(i));
  return s;
}

class Qghtco : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qghtco::forget();
  }
  struct Block {
    int sour, ntow;
    float e, de, unc;
  };
  static void event(int exp, int run, const std::vector<Block>& blocks) {
    fixuptest::gnrl_event({.exp = exp, .run = run, .event = 1});
    CRO.I(cro::header(hword::kExpt)) = exp;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const int n = static_cast<int>(k) + 1;
      std::vector<int32_t> iw(qg::int_positions(qg::kHCAL)[0]);
      std::vector<float> rw(qg::real_positions(qg::kHCAL)[0]);
      int a, b;
      QGSBLK("HCAL", n, static_cast<int>(iw.size()), iw.data(), a, static_cast<int>(rw.size()), rw.data(), b);
      fixups::set_iword("HCAL", n, QGHIPA.JHSOUR, blocks[k].sour);
      fixups::set_iword("HCAL", n, QGHIPA.JHNTOW, blocks[k].ntow);
      for (auto [w, v] : {std::pair{QGHRPA.JHE, blocks[k].e}, {QGHRPA.JHET, blocks[k].e},
                          {QGHRPA.JHDE, blocks[k].de}, {QGHRPA.JHEUNC, blocks[k].unc}})
        fixups::set_rword("HCAL", n, w, v);
    }
    QGFUNS();
  }
  static float r(int k, int w) { return fixups::rword("HCAL", k, w); }
};

TEST_F(Qghtco, RescaledByRun) {
  const struct {
    int run;
    float divisor;
  } cases[] = {{9150, 1}, {9151, 1}, {10544, 1.043f}, {10600, 1}, {11006, 1.029f}, {12771, 1.029f + 0.0691f}, {12772, 1}};
  for (const auto& c : cases)
    for (int det : {1, 2}) EXPECT_NEAR(QGHTSC(20, det, c.run), 20 / c.divisor, 2e-5f) << c.run << " " << det;
  EXPECT_EQ(QGHTSC(20, 3, 10000), 20);
  EXPECT_EQ(QGHTSC(-1, 1, 10000), -1);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTSC", 1, 'E', "Invalid detector ID detected       3")) << out;
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTSC", 2, 'E', "Negative Tower Energy detected  -0.100E+01")) << out;

  // HB and HE tower clusters of 1998: E, DE, ET and EUNC rescaled; the pole
  // tips and a cluster without towers stay.
  const float f = 1 + (10000 - 9151) * 0.043f / 1393;
  event(10, 10000, {{512, 3, 20, 2, 4}, {1024, 2, 10, 1, 3}, {2048, 1, 8, 1, 1}, {512, 0, 6, 1, 1}});
  QGHTCO();
  for (int k : {1, 2}) {
    const float e = k == 1 ? 20 : 10, de = k == 1 ? 2 : 1, unc = k == 1 ? 4 : 3;
    EXPECT_NEAR(r(k, QGHRPA.JHE), e / f, 1e-5f) << k;
    EXPECT_NEAR(r(k, QGHRPA.JHET), e / f, 1e-5f) << k;
    EXPECT_NEAR(r(k, QGHRPA.JHDE), de / f, 1e-6f) << k;
    EXPECT_NEAR(r(k, QGHRPA.JHEUNC), unc / f, 1e-6f) << k;
  }
  EXPECT_EQ(r(3, QGHRPA.JHE), 8);
  EXPECT_EQ(r(4, QGHRPA.JHE), 6);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTCO", 1, 'I', "Called for 1998/1999 Data. FIXUP HB/HE        10"))
      << out;
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTCO", 2, 'I', "FIXUP for 1998/99 Data, HB    0.200E+02   0.195E+02"))
      << out;
  EXPECT_EQ(count_lines("FIXUP for 1998/99 Data, HE "), 1) << out;
  // Twice: a warning, nothing changed.
  QGHTCO();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTCO", 1, 'W', "Fixup already done for run10000 event         1"))
      << out;
  EXPECT_NEAR(r(1, QGHRPA.JHE), 20 / f, 1e-5f);
  // Other years.
  event(9, 9000, {{512, 3, 20, 2, 4}});
  QGHTCO();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTCO", 1, 'I', "Not 1998/1999 Data. Nothing fixed         9")) << out;
  EXPECT_EQ(r(1, QGHRPA.JHE), 20);
}

TEST_F(Qghtco, ResponseFunctions) {
  auto bfx = [](double e) {
    double b = 0.9727 - 0.01434 * e + 0.0001557 * e * e - 6.058e-7 * e * e * e, c = b / 2;
    if (b < 0.51181) b = 0.51181, c = 0.255905;
    if (b > 1) b = 1, c = 0.5;
    double bb = e > 75 ? 0.56535935
                       : std::max(1.0464 - 0.012265 * e + 0.000078015 * e * e, 0.95329 + 0.013182 * e - 0.0014643 * e * e);
    const double cc = e * std::min(bb, 0.98);
    const double d = cc > 40 ? cc * 0.95608634 / e
                             : cc * std::min(1.0126 - 0.0026986 * cc + 0.000032144 * cc * cc, 0.98) / e;
    const double t = std::tanh(0.07 * e);
    return e * std::min(t * b + (1 - t) * (c + d / 2), 0.96);
  };
  // Below and above the clamps of b, the 40 GeV and 75 GeV branches.
  for (double e : {0.5, 5.0, 30.0, 45.0, 60.0, 80.0, 150.0}) EXPECT_NEAR(QGHBFX(float(e)), bfx(e), 2e-5 * e) << e;
  // The second HB function at its edges: a corrected energy of 40 GeV
  // (reached between 70 and 71 GeV) and 75 GeV.
  auto c02 = [](double e) {
    const double bb = e > 75 ? 0.56535935
                             : std::max(1.0464 - 0.012265 * e + 0.000078015 * e * e, 0.95329 + 0.013182 * e - 0.0014643 * e * e);
    const double cc = e * std::min(bb, 0.98);
    return cc > 40 ? cc * 0.95608634 / e : cc * std::min(1.0126 - 0.0026986 * cc + 0.000032144 * cc * cc, 0.98) / e;
  };
  for (double e : {10.0, 70.0, 71.0, 75.0, 75.5}) EXPECT_NEAR(QGHC02(float(e)), c02(e), 2e-6) << e;
  auto efx = [](double e) {
    const double a = std::clamp(e, 0.5, 35.0);
    return e * sum({0.87775, 0.080194, -0.0074671, 0.0003213, -6.7868e-6, 5.6364e-8}, a);
  };
  for (double e : {0.2, 3.0, 20.0, 35.0}) EXPECT_NEAR(QGHEFX(float(e)), efx(e), 2e-5 * e) << e;
  // 100 GeV takes the factor of 35 GeV.
  EXPECT_NEAR(QGHEFX(100) / 100, QGHEFX(35) / 35, 1e-6);
  auto bfq = [](double e) {
    const double a = std::min(e, 53.0);
    const double s = sum({12.91438961, -0.6964448094, 0.08852068335, -0.008043351583, 0.0004391244147, -1.4514947e-05,
                          2.828580534e-07, -2.987123882e-09, 1.318235104e-11},
                         a);
    const double t = sum({27.73635674, 12.74261665, 4.892316341, -4.006484985, 0.8919366002, -0.09514314681,
                          0.005005584098, -0.0001040413845},
                         s);
    return t / a <= 0.2 ? 0.2 * e : e * t / a;
  };
  for (double e : {0.3, 2.0, 10.0, 53.0, 70.0}) EXPECT_NEAR(QGHBFQ(float(e)), bfq(e), 2e-5 * e) << e;
  auto efq = [](double e) {
    const double a = std::clamp(e, 0.2, 30.0);
    const double s = sum({11.45257759, -0.8845778108, 0.04856894165, -0.0008185414481, -5.424238043e-05, 1.541944926e-06}, a);
    return e * sum({30.08281326, -1.449003696, -0.500251472, 0.01479777694, 0.004279122222, -0.0002208396763}, s) / a;
  };
  for (double e : {0.1, 4.0, 30.0, 40.0}) EXPECT_NEAR(QGHEFQ(float(e)), efq(e), 2e-5 * e) << e;
  EXPECT_EQ(count_lines("QGHEFQ called. Old HE:"), 4) << out;
  // The models by detector, and what they refuse.
  EXPECT_EQ(QGHTEC(10, 1), QGHBFX(10));
  EXPECT_EQ(QGHTEC(10, 2), QGHEFX(10));
  EXPECT_EQ(QGHTEQ(10, 1), QGHBFQ(10));
  EXPECT_EQ(QGHTEC(10, 0), 0);
  EXPECT_EQ(QGHTEQ(0, 1), 0);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGHTEQ", 2, 'E', "Negative Tower Energy detected   0.000E+00")) << out;
}

TEST_F(Qghtco, PoleTipSectors) {
  const struct {
    float theta, phi;
    int end, s0, s1, flag;
  } cases[] = {
      {1.0f, 0.785398f, 0, 2, 5, 1},          // on the octant centre: 4k - 2 and 4k + 1
      {1.0f, 0.85f, 0, 4, 5, 0},              // just above it
      {1.0f, 0.70f, 0, 2, 3, 0},              // just below it
      {2.0f, 0.02f, 1, 30, 1, 1},             // octant 0, the first sector wrapped
      {2.0f, -0.2f, 1, 30, 31, 0},            // below 0: octant 7's last sectors
      {2.0f, 6.0f - 6.283184f, 1, 30, 31, 0}, // the same azimuth a turn lower
      // At theta pi/2 the distance from the octant centre is the azimuth's:
      // 0.035 either side of it.
      {1.570796f, 0.785398f + 0.033f, 0, 2, 5, 1},
      {1.570796f, 0.785398f + 0.037f, 0, 4, 5, 0},
      {1.570796f, 0.785398f - 0.034f, 0, 2, 5, 1},
      {1.570796f, 0.785398f - 0.036f, 0, 2, 3, 0},
  };
  for (const auto& c : cases) {
    int end = -1, s[2] = {-1, -1}, flag = -1;
    QGHPCC(c.theta, c.phi, end, s, flag);
    EXPECT_EQ(end, c.end) << c.phi;
    EXPECT_EQ(s[0], c.s0) << c.phi;
    EXPECT_EQ(s[1], c.s1) << c.phi;
    EXPECT_EQ(flag, c.flag) << c.phi;
  }
}

}  // namespace
