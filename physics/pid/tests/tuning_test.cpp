// The normalised cone energy over momentum of an electron candidate: the
// closed form per definition and block-count digit, the low-energy error
// factor, the missing cases, and the smearing of simulated events.
#include <cmath>

#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/tests/pid_fixture.hpp"

namespace {

using id::detail::IDELEN;

// The expected value written from the resolution formulas.
double epn(int d, double e, double p, double c, int n, bool cvcz, double f) {
  const double se = d == 1 ? std::sqrt(e) * 0.28 : std::sqrt(e * (std::pow(0.6 * c * c, 2) + 0.0625));
  const double g = cvcz ? 0.003 : 0.05;
  const double j = std::pow(std::sqrt(720.0 / (n + 4)) * (1 - c * c) * p * 0.000694, 2) + 0.0004 +
                   g * g * c * c / (1 - c * c);
  const double sp = p * std::sqrt(j);
  const double k = e < 0.05 ? 20 : 1 / e;
  const double err = std::max(0.001, std::hypot(k * se, k * k * sp * e));
  return (e / p - f) / err;
}

class Tuning : public idtest::Pid {};

TEST_F(Tuning, NormalisedConeEnergyByDefinitionAndBlockDigit) {
  struct Case {
    int def;  // ELEPND
    double e, p, c;
    int nbec;
    bool cvcz;
    int used;  // definition used
    double f;
  };
  const Case cases[] = {
      {0, 4.7, 5.0, 0.3, 10000, true, 2, 0.944},   {2, 4.7, 5.0, 0.3, 20013, true, 2, 0.965},
      {2, 9.0, 9.5, 0.5, 30000, false, 2, 0.982},  {2, 9.0, 9.5, 0.5, 41000, true, 2, 0.982},
      {1, 4.7, 5.0, 0.3, 0, true, 1, 0.902 + 0.0108 * 4.7}, {1, 30, 31, 0.3, 0, true, 1, 0.971},
      {2, 4.7, 5.0, 0.8, 0, true, 1, 0.902 + 0.0108 * 4.7},  // beyond the barrel: definition 1
      {2, 0.03, 0.04, 0.2, 10000, true, 2, 0.944},             // below 0.05 GeV: k = 20
  };
  for (const Case& x : cases) {
    IDELDF.I(idel::kEpnD) = x.def;
    float used = 0;
    const float v = IDELEN(float(x.e), float(x.p), float(x.c), 100, x.cvcz, x.nbec, 1, false, used);
    EXPECT_NEAR(v, epn(x.used, x.e, x.p, x.c, 100, x.cvcz, x.f), 2e-4 * (1 + std::fabs(v))) << x.e << " " << x.nbec;
    EXPECT_EQ(used, float(x.e)) << "recorded data are not smeared";
  }
  EXPECT_TRUE(has_message("IDELEN", 2, 'I', "Normalized Econe/p IDEF= 2"));
}

TEST_F(Tuning, MissingConeEnergyAndBadDigits) {
  float used = 0;
  EXPECT_EQ(IDELEN(0.0f, 5.0f, 0.3f, 100, true, 10000, 1, false, used), -999.0f) << "no cone energy";
  EXPECT_EQ(IDELEN(4.0f, 5.0f, 0.3f, 0, true, 10000, 1, false, used), -999.0f) << "no hits";
  EXPECT_EQ(IDELEN(4.0f, 5.0f, 0.3f, 100, true, 3, 1, false, used), -999.0f) << "digit 0";
  EXPECT_EQ(IDELEN(4.0f, 5.0f, 0.3f, 100, true, 70000, 1, false, used), -999.0f);
  EXPECT_TRUE(has_message("IDELEN", 4, 'W', "unreasonable Nblk=  7 at CosTh=  0.300"));
  IDELDF.I(idel::kEpnD) = 5;
  EXPECT_EQ(IDELEN(4.0f, 5.0f, 0.3f, 100, true, 10000, 1, false, used), -999.0f);
  EXPECT_TRUE(has_message("IDELEN", 1, 'W', "Unknown EPN definition requested ELEPND=   5"));
}

TEST_F(Tuning, SimulatedConeEnergiesAreSmearedAboutThePeak) {
  double sum = 0, sum2 = 0;
  const int n = 4000;
  for (int k = 0; k < n; ++k) {
    float used = 0;
    IDELEN(4.0f, 5.0f, 0.3f, 100, true, 10000, 3, true, used);
    const double z = (used - 4.0) / std::sqrt(4.0 * (std::pow(0.6 * 0.09, 2) + 0.0625));
    sum += z, sum2 += z * z;
  }
  // Class 3 of definition 2: widths 0.13 below, 0.04 above the peak.
  const double mean = (0.04 - 0.13) / std::sqrt(2 * 3.14159265);
  EXPECT_NEAR(sum / n, mean, 0.005);
  EXPECT_NEAR(sum2 / n, (0.13 * 0.13 + 0.04 * 0.04) / 2, 0.001);
  EXPECT_TRUE(has_message("IDELEN", 6, 'I', "IDELEN MC Smearing Peak= 0.130  0.040"));
}

}  // namespace

namespace {

TEST(ProcessingVersion, ReleasesAtTheirEdges) {
  const int cases[][2] = {{1267, 402}, {1268, 403}, {1357, 403}, {1358, 404}, {1676, 405}, {1677, 407},
                          {2188, 411}, {2189, 412}, {2549, 415}, {2550, 416}, {99999, 416}};
  for (const auto& c : cases) EXPECT_EQ(IDTAVO(c[0]), c[1]) << c[0];
}

}  // namespace
