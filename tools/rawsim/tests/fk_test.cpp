// The forward calorimeter of each experiment period in the simulation: the
// sides' faces and displacements, the ratio-radius relation, the radius
// range and the leakage; a job writes the calorimeter of its experiment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "testing/scratch.hpp"
#include "tools/rawsim/fk.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

using namespace rawsim;
using rawsim_test::down;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Period {
  int e;
  double zr, zl, rx, ry, lx, ly;
  bool early_ratio;
  double rmin;
  fk::Leakage leakage;
};

constexpr fk::Leakage kEarly = fk::Leakage::early, kData = fk::Leakage::data, kSim = fk::Leakage::simulation;

const Period kPeriods[] = {
    {1, 2413.0, 2413.0, 0, 0, 0, 0, true, 100, kEarly},
    {3, 2413.0, 2413.0, 0, 0, 0, 0, true, 100, kEarly},
    {4, 2596.0, 2581.0, 0, 0, 0, 0, true, 150, kData},
    {6, 2596.0, 2581.0, 0, 0, 0, 0, true, 150, kData},
    {7, 2596.0, 2581.0, 0.23, 0.0, -6.5, -0.8, true, 150, kData},
    {8, 2596.0, 2581.0, 0.23, 0.0, -6.5, -0.8, false, 150, kData},
    {9, 2586.43, 2584.43, -1.25, 0.4, 0, 0, false, 150, kData},
    {998, 2586.43, 2584.43, -1.25, 0.4, 0, 0, false, 150, kData},
    {1001, 2408.0, 2408.0, 0, 0, 0, 0, false, 100, kEarly},
    {1003, 2408.0, 2408.0, 0, 0, 0, 0, false, 100, kEarly},
    {1004, 2580.0, 2580.0, 0, 0, 0, 0, false, 150, kSim},
    {1007, 2580.0, 2580.0, 0, 0, 0, 0, false, 150, kSim},
};

TEST(FkDetector, EachPeriodItsOwnCalorimeter) {
  for (const Period& p : kPeriods) {
    const fk::Detector d = fk::detector(p.e);
    EXPECT_DOUBLE_EQ(d.z[0], p.zr) << p.e;
    EXPECT_DOUBLE_EQ(d.z[1], p.zl) << p.e;
    EXPECT_DOUBLE_EQ(d.shift[0][0], p.rx) << p.e;
    EXPECT_DOUBLE_EQ(d.shift[0][1], p.ry) << p.e;
    EXPECT_DOUBLE_EQ(d.shift[1][0], p.lx) << p.e;
    EXPECT_DOUBLE_EQ(d.shift[1][1], p.ly) << p.e;
    const std::array<double, 6> early{0.1, 16.08, 1.31, -15.9, 69.0, 0.738}, late{0.1, 12.68, 0.0, 0.0, 67.91, 0.92};
    EXPECT_EQ(d.p, p.early_ratio ? early : late) << p.e;
    EXPECT_DOUBLE_EQ(d.rmin, p.rmin) << p.e;
    EXPECT_DOUBLE_EQ(d.rmax, 420.0) << p.e;
    EXPECT_EQ(d.leakage, p.leakage) << p.e;
  }
}

TEST(FkDetector, RatioRadiusAndLeakageOfThePeriod) {
  // The ratio of a shower at R and offset d: Q = P1 + ((P3 d^2 + P2) / (R - P4 d^2 - P5))^(1/P6).
  const fk::Detector early = fk::detector(1), late = fk::detector(1007);
  EXPECT_NEAR(fk::ratio_of_radius(211.0, 0.5, early), 0.1 + std::pow((1.31 * 0.25 + 16.08) / (211.0 + 15.9 * 0.25 - 69.0), 1 / 0.738),
              1e-12);
  EXPECT_NEAR(fk::ratio_of_radius(211.0, 0.5, late), 0.1 + std::pow(12.68 / (211.0 - 67.91), 1 / 0.92), 1e-12);
  // Visible fractions: the early cubic, the simulation's and real data's
  // energy-radius sets (tube chambers' set down to the calorimeter's own
  // at 400 mm).
  auto cubic = [](double r) { return (2.4339e-6 * r * r * r - 0.0019952 * r * r + 0.44675 * r + 20.233) / 50; };
  auto set = [](double r, double z, double c1, double c2, double c3, double c4) {
    const double x = 1 / std::atan(std::clamp(r, 100.0, 400.0) / z) - 15;
    return c1 + x * (c2 + x * (c3 + x * c4));
  };
  const fk::Detector data = fk::detector(9);
  const struct {
    double r;
    const fk::Detector* d;
    double want;
  } cases[] = {
      {120.0, &early, cubic(120.0)},
      {380.0, &early, cubic(380.0)},
      {200.0, &late, set(200.0, 2580.0, 1.001, 0.005829, -0.002368, 0)},
      {415.0, &late, set(400.0, 2580.0, 0.993, 0.001024, -0.004872, -0.0002919)},
      {200.0, &data, set(200.0, 2586.43, 1.0, 0.003388, -0.003922, 0)},
      {415.0, &data, set(400.0, 2586.43, 0.993, -0.00224, -0.006077, -0.0002512)},
  };
  for (const auto& c : cases) EXPECT_NEAR(fk::visible_fraction(c.r, *c.d), c.want, 1e-12) << c.r;
  // The early calorimeter leaks more at its outer edge than the simulated one.
  EXPECT_LT(fk::visible_fraction(380.0, early), 0.72);
  EXPECT_GT(fk::visible_fraction(380.0, late), 0.79);
}

class FkJob : public rawsim_test::StoresTest {
 protected:
  xtavo_test::ScratchDir dir_{true};
};

// A gun pair at 5 degrees through a job of each period: the truth radius
// is that of the period's faces and displacements, and the shower's
// inner/outer ratio reads back that radius in the period's relation.
TEST_F(FkJob, JobSimulatesTheCalorimeterOfItsExperiment) {
  const int experiments[] = {1, 5, 9, 0};
  for (int e : experiments) {
    RunConfig rc;
    rc.events = 20;
    rc.chambers = {"FK"};
    rc.ee.readout.on = e != 0;
    if (e != 0) rc.ee.readout.experiment = e;
    rc.gun = {.on = true, .pid = 11, .lo = 40, .hi = 40, .theta_lo = 5, .theta_hi = 5, .phi_lo = 30, .phi_hi = 30,
              .multiplicity = 1};
    rc.gun.pair = true;
    const int exp = job_experiment(rc);
    const fk::Detector d = fk::detector(exp);
    RunResult w = write_raw("fk.fz", rc);
    ASSERT_EQ(w.ierr, 0) << w.message;
    int sides = 0;
    double dr = 0;
    const int n = rawsim_test::read_events("fk.fz", [&] {
      const int lex = down(RCLINK.I(lk::kREV), 1), chea = down(down(lex, 2), 4);
      const int mc = down(chea, fk::kTruthLink);
      ASSERT_GT(mc, 0);
      const int fdra = down(down(RCLINK.I(lk::kREV), 3), 14);
      for (int k = 0; k < static_cast<int>(Q(mc + 1)); ++k) {
        const float* t = &Q(mc + 3 + 6 * k);
        const int s = static_cast<int>(t[0]);
        const double phi = s == 1 ? 30.0 : 210.0, rl = d.z[static_cast<size_t>(s - 1)] * std::tan(5 * kPi / 180);
        const double x = rl * std::cos(phi * kPi / 180) - d.shift[static_cast<size_t>(s - 1)][0];
        const double y = rl * std::sin(phi * kPi / 180) - d.shift[static_cast<size_t>(s - 1)][1];
        EXPECT_NEAR(t[2], std::hypot(x, y), 1e-3) << e << " side " << s;
        EXPECT_NEAR(std::remainder(t[3] - std::atan2(y, x) * 180 / kPi, 360.0), 0.0, 1e-3) << e;
        ASSERT_EQ(t[4], 1.0f);
        // The seed segment's inner over outer signal, pedestals off.
        const int seg = static_cast<int>(std::fmod(t[3] + 360.0, 360.0) / 22.5) + 1;
        const int fkr = down(down(down(fdra, s), 1), 5);
        ASSERT_GT(fkr, 0);
        int j = 1;
        while ((j + 3) % 16 + 1 != seg) ++j;
        auto adc = [&](int w) { return static_cast<double>(static_cast<uint32_t>(IQ(fkr + w)) >> 16); };
        const double q = (adc(j) - 100.0) / (adc(16 + j) - 60.0);
        const double off = (std::fmod(t[3] + 360.0, 360.0) - (seg - 0.5) * 22.5) / 11.25, d2 = off * off;
        const double r = (d.p[2] * d2 + d.p[1]) / std::pow(q - d.p[0], d.p[5]) + d.p[3] * d2 + d.p[4];
        dr += r - t[2];
        ++sides;
      }
    });
    EXPECT_EQ(n, rc.events);
    ASSERT_EQ(sides, 2 * rc.events) << e;
    // Radius errors of some 7 mm a shower; the other period's relation
    // reads 30 mm off.
    EXPECT_NEAR(dr / sides, 0.0, 5.0) << e;
  }
}

}  // namespace
