// The muon dE/dx weight of the oldest dE/dx version: jet-chamber sectors of
// a track against crossings solved here, the sector sharing, the data and
// simulation parametrisations against their closed forms and the wrap into
// -1..1, their messages, and the recomputed weight through the dE/dx entry.
#include <cmath>
#include <numbers>

#include "dst/fixups/fixups.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/tests/pid_fixture.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

using namespace id::detail;
constexpr double kPi = std::numbers::pi;

class MuonDedx : public idtest::Pid {
 protected:
  void SetUp() override {
    Pid::SetUp();
    saved_ = DXPAR.I(dxp::kCurVersion);
  }
  void TearDown() override {
    DXPAR.I(dxp::kCurVersion) = saved_;
    Pid::TearDown();
  }
  int saved_ = 0;
};

struct Helix {
  double kappa, phi0, d0, r1 = 20, r2 = 180;
};
void put_helix(int n, const Helix& h, double p = 2.0, double pz = 0.5, int nhcz = 10) {
  idtest::put("CTRK", n, {{"NHCZ", double(nhcz)}},
              {{"KAPP", h.kappa}, {"PHI0", h.phi0}, {"D0", h.d0}, {"R1", h.r1}, {"R2", h.r2}, {"P", p}, {"PZ", pz},
               {"DEDX", 10.5}, {"DDED", 0.06}, {"WDMU", 0.4}});
}

// The sector at radius r, the track moving out from its point of closest
// approach: (-d0 sin phi0, d0 cos phi0), turning by 2 kappa per unit length.
int sector_solved(const Helix& h, double r) {
  const double x0 = -h.d0 * std::sin(h.phi0), y0 = h.d0 * std::cos(h.phi0), c = 2 * h.kappa;
  auto at = [&](double s, double& x, double& y) {
    if (std::fabs(c * s) < 1e-9) {
      x = x0 + s * std::cos(h.phi0), y = y0 + s * std::sin(h.phi0);
    } else {
      x = x0 + (std::sin(h.phi0 + c * s) - std::sin(h.phi0)) / c;
      y = y0 - (std::cos(h.phi0 + c * s) - std::cos(h.phi0)) / c;
    }
  };
  double x, y, lo = 0;
  for (double s = 0.05; s < 2000; s += 0.05) {
    at(s, x, y);
    if (std::hypot(x, y) >= r) {
      double hi = s;
      for (int k = 0; k < 60; ++k) {
        const double m = (lo + hi) / 2;
        at(m, x, y);
        (std::hypot(x, y) >= r ? hi : lo) = m;
      }
      at(hi, x, y);
      double phi = std::fmod(std::atan2(y, x) + 0.1308997, 2 * kPi);
      if (phi < 0) phi += 2 * kPi;
      return int(phi * 24 / (2 * kPi)) + 1;
    }
    lo = s;
  }
  return -1;
}

TEST_F(MuonDedx, SectorsAgainstSolvedCrossings) {
  const Helix cases[] = {{0.0, 0.3, 0.0}, {0.002, 1.0, 0.5}, {-0.003, 5.9, -1.2}, {0.0045, 3.0, 2.0}};
  for (const Helix& h : cases) {
    put_helix(1, h);
    int sec[16];
    IDCSEC(1, 0, 200, 16, sec);
    for (int i = 1; i <= 16; ++i) {
      const double r = (i - 0.5) * 200.0 / 16;
      // Outside the track's own radii, or beyond the circle's reach: -1.
      const int want = r < h.r1 || r > h.r2 ? -1 : sector_solved(h, r);
      EXPECT_EQ(sec[i - 1], want) << h.kappa << " " << h.phi0 << " r " << r;
    }
  }
  // A tight circle (radius 50) never reaches radius 120.
  put_helix(1, {0.01, 0.5, 0.0});
  int sec[1];
  IDCSEC(1, 110, 130, 1, sec);
  EXPECT_EQ(sec[0], -1);
}

TEST_F(MuonDedx, SectorSharing) {
  float s = 0;
  // Alone: nothing shared.
  put_helix(1, {0.001, 1.0, 0.1});
  IDCJIS(1, s);
  EXPECT_FLOAT_EQ(s, 0.0f);
  // A twin shares all 20 radii, a track going the opposite way none.
  put_helix(2, {0.001, 1.0, 0.1});
  put_helix(3, {0.001, 1.0 + kPi, 0.1});
  IDCJIS(1, s);
  EXPECT_NEAR(s, 1.0f, 1e-5);
  // Two tight circles that reach none of their radii share every one of
  // them (-1 against -1); the tracks 1-3 crossing there share none.
  put_helix(4, {0.02, 2.0, 0.0, 150, 180});
  put_helix(5, {0.02, 4.0, 0.0, 150, 180});
  IDCJIS(4, s);
  EXPECT_NEAR(s, 1.0f, 1e-5);
}

// The widths and mean of the parametrisation, written from the formulas.
struct Form {
  double minus, plus, mu;
};
Form form(int set, double s, double cost, int nhcz) {
  if (nhcz > 0 || std::fabs(cost) < 0.72) {
    Form f = set == 1 ? Form{1.674 - 4.552e-5 * std::exp(9.624 - 0.1998 * s), 0.9616 + 0.04978 * s, 0.29 - 0.06266 * s}
                      : Form{1.677 - 4.583e-5 * std::exp(9.636 - 0.2465 * s), 0.9228 + 0.0347 * s, 0.32 - 0.07161 * s};
    if (nhcz == 0) f.mu -= 0.06, f.minus += 0.1, f.plus += 0.1;
    return f;
  }
  return set == 1 ? Form{std::min(0.9667 + 0.04996 * s, 1.1), 1.04 + 0.022 * s, 0.34 + 0.022 * s}
                  : Form{std::min(1.041 + 0.04449 * s, 1.2), 0.99 + 0.022 * s, 0.46 - 0.049 * s};
}
double wrap(double d, const Form& f) {
  const double sg = d < 0 ? f.minus : f.plus;
  double w = 2 * (d < 0 ? -1 : 1) * PROB(float((d / sg) * (d / sg)), 1) * sg / (f.minus + f.plus);
  if (w < -1) w += 2;
  if (w > 1) w -= 2;
  return w;
}

TEST_F(MuonDedx, DataWeightByRunSetAndZMeasurement) {
  struct Case {
    float s, dedx, dded, dexp;
    int irun;
    float cost;
    int nhcz;
  };
  const Case cases[] = {
      {0.3f, 10.2f, 0.06f, 9.9f, 1400, 0.3f, 12}, {1.5f, 9.4f, 0.07f, 9.9f, 2000, 0.3f, 0},
      {0.0f, 9.83f, 0.05f, 9.8f, 2001, 0.9f, 0},  {2.0f, 9.85f, 0.08f, 9.9f, 2600, 0.85f, 0},
      {0.0f, 9.83f, 0.05f, 9.8f, 2000, 0.9f, 0},
      {0.5f, 9.95f, 0.06f, 9.9f, 1700, 0.5f, 5},
  };
  for (const Case& c : cases) {
    float w = 9;
    IDDXWT(c.s, c.dedx, c.dded, c.dexp, c.irun, c.cost, c.nhcz, w);
    const Form f = form(c.irun > 2000 ? 2 : 1, c.s, c.cost, c.nhcz);
    const double d = (c.dedx - c.dexp) / (c.dexp * c.dded / c.dedx) - f.mu;
    EXPECT_NEAR(w, wrap(d, f), 2e-5) << c.irun << " " << c.nhcz;
    EXPECT_GE(w, -1.0f);
    EXPECT_LE(w, 1.0f);
  }
  // Just above the mean without a z measurement: the upper width exceeds the
  // lower, the weight beyond 1 is wrapped to a negative one.
  float w = 0;
  const Form f = form(1, 0, 0.9, 0);
  IDDXWT(0, 9.9f * (1 + 0.34f * 0.06f / 9.9f * 1.0001f) , 0.06f, 9.9f, 1500, 0.9f, 0, w);
  EXPECT_LT(w, -0.9f);
  EXPECT_NEAR(w, 2 * f.plus / (f.minus + f.plus) - 2, 2e-3);
  // Bad input: no weight, a message for the expectation and the run.
  for (const auto& [dedx, dded] : {std::pair{0.0f, 0.06f}, std::pair{10.0f, 0.0f}, std::pair{10.0f, -0.1f}}) {
    IDDXWT(0, dedx, dded, 9.9f, 1500, 0.3f, 1, w);
    EXPECT_EQ(w, 0.0f);
  }
  IDDXWT(0, 10, 0.06f, 0, 1500, 0.3f, 1, w);
  EXPECT_EQ(w, 0.0f);
  EXPECT_TRUE(has_message("IDDXWT", 1, 'W', "Invalid theoretical dE/dx =   0.0000E+00"));
  for (int run : {1399, 2601}) {
    w = 9;
    IDDXWT(0, 10, 0.06f, 9.9f, run, 0.3f, 1, w);
    EXPECT_EQ(w, 0.0f);
    EXPECT_TRUE(has_message("IDDXWT", 2, 'W', "Invalid RUN number =     " + std::to_string(run)));
  }
}

TEST_F(MuonDedx, SimulationWeightWithTails) {
  // Period 2 with a z measurement at large sharing: both widths above 1,
  // so both tails move tracks; the test draws the same numbers.
  for (int seed : {11, 12345, 777, 4242, 9001, 31337}) {
    const float s = 3.0f, dexp = 9.9f, dded = 0.06f, cost = 0.3f;
    const int nhcz = 0;
    Form f = form(2, s, cost, nhcz);
    f.mu = 0;
    auto frac = [](double& sg) {
      if (sg < 1) return sg = 1, 0.0;
      return std::min(0.5, (sg - 1) / 2);
    };
    const double fp = frac(f.plus), fm = frac(f.minus);
    RDMIN(seed);
    const double r = RNDM();
    double dedx = 10.1;
    const double e = dexp * dded / dedx;
    if (r < fm) dedx -= e * std::sqrt(((fm + 1) * f.minus * f.minus - (1 - fm)) / (2 * fm) - 1);
    else if (r > 1 - fp) dedx += e * std::sqrt(((fp + 1) * f.plus * f.plus - (1 - fm)) / (2 * fp) - 1);
    RDMIN(seed);
    float d = 10.1f, w = 0;
    IDDXMC(s, d, dded, dexp, 2, cost, nhcz, w);
    EXPECT_NEAR(d, dedx, 1e-4) << seed;
    EXPECT_NEAR(w, wrap((dedx - dexp) / e, f), 1e-4) << seed;
  }
  // At the expectation with widths below 1 (period 1, no tails): weight 1.
  float d = 9.9f, w = 0;
  IDDXMC(0, d, 0.06f, 9.9f, 1, 0.9f, 3, w);
  EXPECT_EQ(d, 9.9f);
  EXPECT_EQ(w, 1.0f);
  IDDXMC(0, d, 0.06f, -1, 1, 0.3f, 3, w);
  EXPECT_EQ(w, 0.0f);
  EXPECT_TRUE(has_message("IDDXMC", 1, 'W', "Invalid theoretical dEdx =  -0.1000E+01"));
  w = 9;
  IDDXMC(0, d, 0.06f, 9.9f, 3, 0.3f, 3, w);
  EXPECT_EQ(w, 0.0f);
  EXPECT_TRUE(has_message("IDDXMC", 2, 'W', "Invalid year =        3"));
}

TEST_F(MuonDedx, RecomputedWeightThroughTheEntry) {
  put_helix(1, {0.001, 1.0, 0.1});
  put_helix(2, {0.001, 1.05, 0.1});
  idtest::put("GNRL", 1, {{"IRUN", 1800}, {"DTYP", 1}, {"IEXP", 1}}, {});
  float s = 0;
  IDCJIS(1, s);
  EXPECT_GT(s, 0.0f);
  // Another dE/dx version: the stored weight and the warning.
  DXPAR.I(dxp::kCurVersion) = 105;
  float w = 0;
  IDDXMU(1, w);
  EXPECT_FLOAT_EQ(w, 0.4f);
  EXPECT_TRUE(has_message("IDDXMU", 1, 'W', "QGDXBT104 not used or not 90 or 91 data. No corr."));
  // Data of 1990 with version 104: the data parametrisation at the run.
  DXPAR.I(dxp::kCurVersion) = 104;
  CRO.I(cro::kExperiment) = 1;
  float want = 0;
  IDDXWT(s, 10.5f, 0.06f, CJDEDX(2.0f, 0.105658f, 1.0f), 1800, 0.25f, 10, want);
  IDDXMU(1, w);
  EXPECT_FLOAT_EQ(w, want);
  // Through the dE/dx entry: release 402, version 104, selector 999.
  const DxResult r = IDDXFL("MU", 1, 402, 1200, 104, 999, 1, 10.5f, 0.06f, 800, 2.0f, 0.4f);
  EXPECT_FLOAT_EQ(r.wout, want);
  EXPECT_TRUE(has_message("IDDXFL", 14 + 70 + 1, 'I', "First muon    14 for exp =    1 TAVO402 QGDX 104 ID 999"));
  // Simulation of the first period: the expectation that gives back the
  // stored weight, then the simulation parametrisation.
  CRO.I(cro::kExperiment) = 1001;
  idtest::put("GNRL", 1, {{"IRUN", 1}, {"DTYP", 5}, {"IEXP", 1001}}, {});
  const float x = std::fabs(GAUSIN(0.2f));
  const float dexp = 10.5f / (1 + x * 0.06f / 10.5f);
  float d = 10.5f;
  RDMIN(99);
  IDDXMC(s, d, 0.06f, dexp, 1, 0.25f, 10, want);
  RDMIN(99);
  IDDXMU(1, w);
  EXPECT_FLOAT_EQ(w, want);
  // Experiment 5 is not covered: stored weight.
  CRO.I(cro::kExperiment) = 5;
  IDDXMU(1, w);
  EXPECT_FLOAT_EQ(w, 0.4f);
}

}  // namespace
