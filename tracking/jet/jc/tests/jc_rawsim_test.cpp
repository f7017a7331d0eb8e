// The jet chamber against the raw-level simulation: crossings of simulated
// tracks made into Monte-Carlo digits and constants, expanded by JCPACK,
// turned back into points by JCCFTI and z by JCCFSZ, compared with the
// crossing each digit came from.
#include <cmath>
#include <vector>

#include "mathlib/mathlib.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

using jct::JcTest;

struct Residuals {
  std::vector<double> d, z;
  int digits = 0, failed = 0;
  double mean(const std::vector<double> &v) const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  }
  double rms(const std::vector<double> &v) const {
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return v.empty() ? 0 : std::sqrt(s / static_cast<double>(v.size()));
  }
};

rawsim::SwimConfig straight_swim() {
  rawsim::SwimConfig c;
  c.scatter = false;
  c.zmax = 210;
  return c;
}

class JcRawsim : public JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    set_event(samples::kExperiment);
    CRO.I(cro::kExperiment) = samples::kExperiment;
    const int ex = book_words("EX  ", rev(), 1, {0}, 2);
    book_words("MC  ", ex, 2, {0, 0, 0, 0, 0, 0, rawsim::kSimVersion}, 4);
    // No jet-chamber calibration: simulated runs have none.
    for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
  }

  // Simulated tracks through the chamber, its digits expanded, every digit
  // measured again with its true side, z and slope.
  Residuals round_trip(const rawsim::JcConfig &cfg, int seed) {
    std::vector<rawsim::Trajectory> tracks;
    // Tracks over sectors and sides: azimuth, cos(theta), momentum, charge.
    const double cases[][4] = {{0.13, 0.0, 5, 1},   {1.0, 0.3, 2, -1},  {2.2, -0.5, 1.2, 1},
                               {3.5, 0.6, 0.8, -1}, {4.4, -0.1, 3, 1},  {5.9, 0.2, 0.6, -1}};
    int k = 0;
    for (const auto &c : cases) {
      const double s = std::sqrt(1 - c[1] * c[1]);
      rawsim::Vec3 p{c[2] * s * std::cos(c[0]), c[2] * s * std::sin(c[0]), c[2] * c[1]};
      rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, p, c[3], 1e30, straight_swim());
      t.particle = ++k;
      tracks.push_back(t);
    }
    rawsim::JcChamber jc(cfg);
    rawsim::Counters n;
    RMARIN(seed, 0, 0);
    jc.simulate(tracks, n);
    jc.book(book_da(), 0);
    jc.book_constants();
    // The description and the simulation constants from the constants tree.
    for (int w = 1; w <= 388; ++w) CJKONS.R(w) = 1.0e10f;
    int iok = 0;
    CJFDPA(iok);
    EXPECT_EQ(iok, 1);
    CJGDCC();
    CJGENC();
    jc::reset_simc();
    for (int s = 1; s <= 24; ++s) CJSECC(s);
    JCPACK("U");

    Residuals r;
    const int dg = jc::cjdg();
    for (const rawsim::JcHit &h : jc.hits()) {
      const int ds = jc::link(dg, h.sector);
      const int N = jc::word(ds, 1);
      std::vector<int32_t> wire(static_cast<size_t>(N) + 1), time(wire), zmm(wire), flag(wire);
      for (int i = 1; i <= N; ++i) {
        wire[static_cast<size_t>(i)] = jc::word(jc::link(ds, 3), i);
        time[static_cast<size_t>(i)] = jc::word(jc::link(ds, 4), i);
        zmm[static_cast<size_t>(i)] = jc::word(jc::link(ds, 5), i);
        flag[static_cast<size_t>(i)] = jc::word(jc::link(ds, 7), i);
      }
      EXPECT_EQ(wire[static_cast<size_t>(h.digit)], h.wire);
      EXPECT_EQ(time[static_cast<size_t>(h.digit)], h.time);
      ++r.digits;
      const int32_t list[1] = {h.d >= 0 ? h.digit : -h.digit};
      float z[1] = {static_cast<float>(zmm[static_cast<size_t>(h.digit)] / 10.0)};
      const float slope[1] = {static_cast<float>(h.slope)};
      float x[1], y[1], zo[1], tof = 0;
      int ierr = -1;
      JCCFTI(h.sector, N, time.data() + 1, wire.data() + 1, flag.data() + 1, 1, list, z, slope, 0.0f, tof, x, y,
             zo, ierr);
      const float phi[1] = {0};
      JCCFSZ(1, list, h.sector, phi, z, ierr);
      if (ierr != 0) {
        ++r.failed;
        continue;
      }
      double xt, yt;
      jc.geometry().point(h.sector, h.wire, h.d, h.z, xt, yt);
      // Along the drift direction (-sin alpha, cos alpha).
      const double a = jc.geometry().alpha;
      r.d.push_back((x[0] - xt) * -std::sin(a) + (y[0] - yt) * std::cos(a));
      r.z.push_back(z[0] - h.z);
    }
    return r;
  }
};

TEST_F(JcRawsim, ExactDigitsGiveBackTheCrossing) {
  rawsim::JcConfig cfg;
  cfg.smear = false;
  const Residuals r = round_trip(cfg, 11);
  EXPECT_GT(r.digits, 600);
  EXPECT_EQ(r.failed, 0);
  double worst_d = 0, worst_z = 0;
  for (double v : r.d) worst_d = std::max(worst_d, std::fabs(v));
  for (double v : r.z) worst_z = std::max(worst_z, std::fabs(v));
  // The time count is 0.01 ns, z is stored in mm.
  EXPECT_LT(worst_d, 2e-4);
  EXPECT_LT(worst_z, 0.051);
}

TEST_F(JcRawsim, SmearedDigitsScatterByTheSetWidths) {
  rawsim::JcConfig cfg;
  cfg.sigma_d = 0.02;
  cfg.sigma_z = 3.0;
  const Residuals r = round_trip(cfg, 12);
  ASSERT_GT(r.d.size(), 600u);
  EXPECT_NEAR(r.mean(r.d), 0, 3 * cfg.sigma_d / std::sqrt(static_cast<double>(r.d.size())) + 2e-4);
  EXPECT_NEAR(r.rms(r.d), cfg.sigma_d, 0.1 * cfg.sigma_d);
  EXPECT_NEAR(r.mean(r.z), 0, 3 * cfg.sigma_z / std::sqrt(static_cast<double>(r.z.size())) + 0.01);
  EXPECT_NEAR(r.rms(r.z), cfg.sigma_z, 0.1 * cfg.sigma_z);
}

}  // namespace
