// The wire bowing and relative t0 update: a relative t0 and a bow put
// into one wire of the simulated chamber are found back from the
// deviations of one-sided tracks; the hit counts that decide a wire.
#include <cmath>
#include <random>

#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr double kPi = 3.14159265358979323846;

class CvBow : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UBOW"});
  }
  // A linear time-to-distance relation, in the simulation and in the job.
  void linear_drift(rawsim::CvCalib& cal) {
    const float v = 0.00395f;
    cal.g[13].type = 5;
    cal.g[13].np = 1;
    cal.g[13].v = {v, v};
    int32_t l = group(13);
    MZDROP(cvtest::ixstor(), l, " ");
    l = 0;
    MZBOOK(QVBANK.I(2), l, CVLINK.I(cvl::LCVCT), -13, "CVCG", 0, 0, 4, CVZBIO.I(13), 0);
    IQ(l + 1) = 5;
    IQ(l + 2) = 1;
    Q(l + 3) = Q(l + 4) = v;
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvub() const { return link(CVLINK.I(cvl::LCVUT), 1); }
  void events(const rawsim::CvCalib& cal, int n, unsigned seed) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.rmax = 30;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      const double phi = kPi / 3 * u(rng), c = 1.6 * u(rng) - 0.8, st = std::sqrt(1 - c * c), p = 3 + 5 * u(rng);
      for (int k = 0; k < 2; ++k) {
        const double sg = k == 0 ? 1 : -1;
        const rawsim::Vec3 mom{sg * p * st * std::cos(phi), sg * p * st * std::sin(phi), sg * p * c};
        tr.push_back(rawsim::swim_one({0, 0, 0}, mom, sg, 1e30, sc));
        tr.back().particle = k + 1;
      }
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      xtavo_test::new_event();
      raw(cv.cvra_words());
      int ierr = 0;
      CVBINI(ierr);
      CVHITS();
      CVPATR();
      CVCAUP();
      ASSERT_EQ(kill_code(), 0);
    }
  }
  // Mean over the axial sectors the tracks cross of the change of wire w in group g, with
  // its error from the spread.
  void change(int g, int w, double& mean, double& err) {
    const int lnew = link(lds(), g), lold = group(g);
    double s = 0, s2 = 0;
    int n = 0;
    for (int sect : {1, 2, 3, 4, 5, 6, 19, 20, 21, 22, 23, 24}) {
      const int k = cv::detail::pword(lnew, sect, w, 1);
      const double d = Q(lnew + k) - cv::detail::par(lold, sect, w, 1);
      s += d, s2 += d * d, ++n;
    }
    mean = s / n;
    err = std::sqrt(std::max(s2 / n - mean * mean, 0.0) / n);
  }
};

TEST_F(CvBow, RelativeT0AndBowOfOneWireFoundBack) {
  reals(cvf::CVUBOW, {1, 1});
  job();
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  linear_drift(cal);
  CVICAU();
  ASSERT_TRUE(live(cvub()));
  // Wire 6 of every axial sector 6 ns late; wire 9 bowed 0.02 cm more.
  const double dt = 6.0, bow = 0.02;
  cal.g[18].type = 4;
  cal.g[18].np = 1;
  cal.g[18].v.assign(648, 0.0);
  for (int s = 1; s <= 36; ++s) cal.g[18].v[static_cast<size_t>(rawsim::CvCalib::entry(4, s, 6) - 1)] = dt;
  cal.g[9].v[static_cast<size_t>(rawsim::CvCalib::entry(3, 1, 9) - 1)] += bow;
  events(cal, 200, 21);
  out.clear();
  CVFCAU();
  ASSERT_GT(link(lds(), 9), 0);
  ASSERT_GT(link(lds(), 11), 0);
  // The deviations the track fit leaves answer a shift of one wire by
  // only about 0.6 of it (see the report); the update finds the wire, the
  // sign and the size to within that.
  double m = 0, e = 0;
  change(11, 6, m, e);
  EXPECT_GT(m, 0.4 * dt * 11 / 12) << "error " << e;
  EXPECT_LT(m, 1.1 * dt * 11 / 12) << "error " << e;
  EXPECT_GT(m, 5 * e);
  for (int w : {2, 3, 9, 11}) {
    change(11, w, m, e);
    EXPECT_NEAR(m, -0.6 * dt / 12, std::max(4 * e, 0.1 * dt)) << w << " error " << e;
  }
  change(9, 9, m, e);
  EXPECT_GT(m, 0.4 * bow) << "error " << e;
  EXPECT_LT(m, 1.1 * bow) << "error " << e;
  EXPECT_GT(m, 5 * e);
  for (int w : {2, 4, 6}) {  // away from the bowed wire: its neighbours share the pull of the fit
    change(9, w, m, e);
    EXPECT_NEAR(m, 0, std::max(4 * e, 0.15 * bow)) << w << " error " << e;
  }
  EXPECT_TRUE(printed(" Corrected relative t0"));
  EXPECT_EQ(IQ(link(lds(), 9) + 1), 4);
}

}  // namespace
