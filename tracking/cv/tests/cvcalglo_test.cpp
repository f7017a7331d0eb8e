// The global t0 update: a t0 shift put into the simulated chamber is found
// back from the anode-crossing tracks and from the TDC edges; the card
// selections, the anode-crossing fit and the refusals.
#include <cmath>
#include <random>

#include "hbook/hbook.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvtrack.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr double kPi = 3.14159265358979323846;

class CvGlobalT0 : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    card(cvf::CVCAUP, {"UGLO"});
  }
  void TearDown() override {
    std::string top = "//PAWC";
    HCDIR(top, " ");
    CvTest::TearDown();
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
  int cvug() const { return link(CVLINK.I(cvl::LCVUT), 2); }
  // Simulated events, each then through hits, tracks and the update.
  // Crossers: two straight tracks per event, each crossing the anode plane
  // of a random axial sector at mid radius under a few degrees; otherwise
  // muon pairs from the origin.
  void events(const rawsim::CvCalib& cal, int n, bool crossers, unsigned seed) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.rmax = 30;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      for (int k = 0; k < 2; ++k) {
        const double sg = k == 0 ? 1 : -1, p = 5;
        if (crossers) {
          const int sect = 1 + static_cast<int>(36 * u(rng)) % 36;
          const double fa = (10.0 * (sect - 1) + 5) * kPi / 180, rc = 12.5 + 1.5 * u(rng);
          const double a = fa + (u(rng) < 0.5 ? -1 : 1) * (3 + 4 * u(rng)) * kPi / 180, c = 0.6 * u(rng) - 0.3;
          const rawsim::Vec3 dir{std::cos(a), std::sin(a), 0};
          const rawsim::Vec3 x0{rc * std::cos(fa) - 9 * dir.x, rc * std::sin(fa) - 9 * dir.y, 0};
          const double st = std::sqrt(1 - c * c);
          tr.push_back(rawsim::swim_one(x0, {p * st * dir.x, p * st * dir.y, p * c}, sg, 1e30, sc));
        } else {
          const double phi = 2 * kPi * u(rng), c = 1.6 * u(rng) - 0.8, st = std::sqrt(1 - c * c);
          const rawsim::Vec3 mom{sg * p * st * std::cos(phi), sg * p * st * std::sin(phi), sg * p * c};
          tr.push_back(rawsim::swim_one({0, 0, 0}, mom, sg, 1e30, sc));
        }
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
};

TEST_F(CvGlobalT0, AnodeCrossersFindTheShift) {
  reals(cvf::CVUGLO, {1, 1, 3, 1, 4, 2, 550, 700, 10, 20});
  job();
  CVICAU();
  ASSERT_TRUE(live(cvug()));
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  linear_drift(cal);
  const double shift = 4.0;
  cal.g[16].v[0] += shift;  // the standard t0 of every wire, in ns
  events(cal, 150, true, 11);
  out.clear();
  CVFGLO();
  // The sectors with tracks: the weighted mean change is the shift.
  double sw = 0, si = 0;
  int used = 0;
  const int l12 = link(lds(), 12), old = group(12);
  ASSERT_TRUE(live(l12));
  EXPECT_EQ(IQ(l12 + 1), 2);
  EXPECT_EQ(IQ(l12 + 2), 4);
  for (int s = 1; s <= 72; ++s) {
    const int lg1 = link(cvug(), s);
    const double n = Q(lg1 + 1);
    const float d = Q(l12 + 3 + 4 * (s - 1)) - cv::detail::par(old, s, 1, 1);
    for (int p = 2; p <= 4; ++p) EXPECT_EQ(Q(l12 + 2 + 4 * (s - 1) + p), cv::detail::par(old, s, 1, p));
    if (n < 3) {
      EXPECT_EQ(d, 0) << s;
      continue;
    }
    const double mean = Q(lg1 + 2) / n, var = Q(lg1 + 3) / n - mean * mean;
    const double err = std::sqrt(std::max(var, 1e-12) / (2 * n)) / Q(group(13) + 3);
    sw += d / (err * err);
    si += 1 / (err * err);
    ++used;
  }
  ASSERT_GE(used, 10);
  const double mean = sw / si, err = 1 / std::sqrt(si);
  EXPECT_NEAR(mean, shift, std::max(3 * err, 0.15 * shift)) << "error " << err;
  EXPECT_TRUE(printed(" Process type         : Anode crossers"));
  EXPECT_TRUE(printed(" Difference between old and new global t0's"));
}

}  // namespace
