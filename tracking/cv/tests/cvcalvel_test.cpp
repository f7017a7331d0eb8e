// The drift velocity update: a velocity change put into the simulated
// chamber is found back from tracks that cross a cathode plane; unit 25
// is switched on exactly for the events used; the track refusals.
#include <cmath>
#include <random>
#include <vector>

#include "framework/services.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmin = 3, kAspan = 4;

std::vector<std::pair<int, int>> gSel;
void record_sel(int lun, int flag) { gSel.push_back({lun, flag}); }

class CvVelocity : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UVEL"});
    saved_ = services.RIOSEL;
    services.RIOSEL = record_sel;
    gSel.clear();
  }
  void TearDown() override {
    services.RIOSEL = saved_;
    CvTest::TearDown();
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvuv() const { return link(CVLINK.I(cvl::LCVUT), 3); }
  // Linear drift in the simulation with velocity v, and in the job with v0.
  void linear_drift(rawsim::CvCalib& cal, float v, float v0) {
    cal.g[13].type = 5;
    cal.g[13].np = 1;
    cal.g[13].v = {v, v};
    int32_t l = group(13);
    MZDROP(cvtest::ixstor(), l, " ");
    l = 0;
    MZBOOK(QVBANK.I(2), l, CVLINK.I(cvl::LCVCT), -13, "CVCG", 0, 0, 4, CVZBIO.I(13), 0);
    IQ(l + 1) = 5;
    IQ(l + 2) = 1;
    Q(l + 3) = Q(l + 4) = v0;
  }
  // Straight tracks crossing the cathode plane between two axial sectors
  // at mid radius under a few degrees.
  std::vector<int> events(const rawsim::CvCalib& cal, int n, unsigned seed) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.rmax = 30;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<int> used;
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      {
        const int sect = 1 + static_cast<int>(36 * u(rng)) % 36;
        const double fc = 10.0 * sect * kPi / 180, rc = 12.5 + 1.5 * u(rng);
        const double a = fc + (u(rng) < 0.5 ? -1 : 1) * (kAmin + kAspan * u(rng)) * kPi / 180, c = 0.6 * u(rng) - 0.3;
        const rawsim::Vec3 dir{std::cos(a), std::sin(a), 0};
        const rawsim::Vec3 x0{rc * std::cos(fc) - 9 * dir.x, rc * std::sin(fc) - 9 * dir.y, 0};
        const double st = std::sqrt(1 - c * c);
        tr.push_back(rawsim::swim_one(x0, {5 * st * dir.x, 5 * st * dir.y, 5 * c}, 1, 1e30, sc));
        tr.back().particle = 1;
      }
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      xtavo_test::new_event();
      raw(cv.cvra_words());
      int ierr = 0;
      CVBINI(ierr);
      CVHITS();
      CVPATR();
      const double before = total();
      gSel.clear();
      CVCAUP();
      EXPECT_EQ(kill_code(), 0);
      const bool on = !gSel.empty() && gSel.back() == std::make_pair(25, 1);
      EXPECT_EQ(on, total() > before) << e;
      EXPECT_EQ(gSel.front(), std::make_pair(25, 0));
      if (on) used.push_back(e);
    }
    return used;
  }
  double total() const {
    double n = 0;
    for (int s = 1; s <= 36; ++s) n += Q(link(cvuv(), s) + 1);
    return n;
  }
  rawsim::CvCalib::Group dummy_;
  void (*saved_)(int, int) = nullptr;
};

TEST_F(CvVelocity, CathodeCrossersFindTheVelocity) {
  reals(cvf::CVUVEL, {1, 1, 1, 1, 4});
  job();
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  const float v0 = 0.00395f, v = 0.00395f * 1.015f;
  linear_drift(cal, v, v0);
  CVICAU();
  ASSERT_TRUE(live(cvuv()));
  const std::vector<int> used = events(cal, 150, 17);
  EXPECT_GT(used.size(), 60u);
  out.clear();
  CVFVEL();
  const int l13 = link(lds(), 13);
  ASSERT_GT(l13, 0) << out;
  EXPECT_EQ(IQ(l13 + 1), 5);
  EXPECT_EQ(IQ(l13 + 2), 1);
  // The error of the average from the per-sector errors.
  double si = 0;
  for (int s = 1; s <= 36; ++s) {
    const int lv = link(cvuv(), s);
    const double n = Q(lv + 1);
    if (n < 3) continue;
    const double m = Q(lv + 2) / n, var = Q(lv + 3) / n - m * m;
    const double e = std::sqrt(std::max(var, 0.0) / (2 * n)) * v0;
    if (e > 0) si += 1 / (e * e);
  }
  ASSERT_GT(si, 0);
  const double err = 1 / std::sqrt(si);
  // The straight lines of the two halves take up part of the mismatch:
  // about nine tenths of the change is measured (see the report), well
  // beyond the printed errors.
  const double found = (Q(l13 + 3) - v0) / (v - v0);
  EXPECT_GT(found, 0.8) << "error " << err / (v - v0);
  EXPECT_LT(found, 1.05) << "error " << err / (v - v0);
  EXPECT_LT(err, 0.1 * (v - v0));
  EXPECT_FLOAT_EQ(Q(l13 + 4), Q(l13 + 3));  // the stereo velocity scaled alike
  EXPECT_TRUE(printed(" Process type         : Cathode crossers"));
}

TEST_F(CvVelocity, TooFewTracksBookNothing) {
  job();
  CVICAU();
  // Sector 5 with two tracks, sector 6 with three of spread zero.
  Q(link(cvuv(), 5) + 1) = 2, Q(link(cvuv(), 5) + 2) = 0.06f, Q(link(cvuv(), 5) + 3) = 0.0018f;
  out.clear();
  CVFVEL();
  EXPECT_EQ(link(lds(), 13), 0);
  EXPECT_TRUE(printed("Not enough data to perform update"));
  EXPECT_EQ(messages("CVFVEL", 5), 1);
}

}  // namespace
