// The stereo drift-velocity study: straight simulated tracks with a
// changed stereo drift velocity give it back; the track selection, the
// side and bin sums, the printed fit and the refusals.
#include <cmath>
#include <random>

#include "hbook/hbook.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

class CvSte : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";
    card(cvf::CVCAUP, {"USTE"});
    card(cvf::CV, {"HITS"});
  }
  void TearDown() override {
    HCDIR("//PAWC", " ");
    CvTest::TearDown();
  }
  // The simulation's calibration with the stereo drift velocity v.
  static rawsim::CvCalib calib(double v) {
    rawsim::CvCalib c = rawsim::CvCalib::defaults();
    c.g[13].v[static_cast<size_t>(c.g[13].np)] = v;  // first value of entry 2
    return c;
  }
  struct Track {
    rawsim::truth::Helix h;
  };
  // One event of n straight tracks from (0, 0.13, z) through simulation and
  // hits, with CT banks of their true helices (100 jet-chamber hits).
  std::vector<rawsim::truth::Helix> event(rawsim::CvChamber& cv, std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> u(0, 1);
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.rmax = 30;
    std::vector<rawsim::Trajectory> tr;
    std::vector<rawsim::truth::Helix> hel;
    for (int k = 0; k < n; ++k) {
      const double phi = 6.283 * u(rng), c = 1.0 * u(rng) - 0.5, st = std::sqrt(1 - c * c), p = 60;
      const double q = u(rng) < 0.5 ? 1 : -1;
      const rawsim::Vec3 x0{0, 0.13, 3.6 * u(rng) - 1.8}, mom{p * st * std::cos(phi), p * st * std::sin(phi), p * c};
      tr.push_back(rawsim::swim_one(x0, mom, q, 1e30, sc));
      tr.back().particle = k + 1;
      hel.push_back(rawsim::truth::helix_of(x0, mom, q, sc.bz));
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    xtavo_test::new_event();
    raw(cv.cvra_words());
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    ct(hel, 100);
    return hel;
  }
  void ct(const std::vector<rawsim::truth::Helix>& hel, int ncj) {
    if (!live(RCLINK.I(lk::kCD))) {
      int32_t l = 0;
      MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -4, "CD  ", 9, 9, 11, 2, 0);
      RCLINK.I(lk::kCD) = l;
    }
    const int n = static_cast<int>(hel.size());
    int32_t lct = 0;
    MZBOOK(QVBANK.I(1), lct, RCLINK.I(lk::kCD), -4, "CT  ", n, n, 1, 2, 0);
    RCLINK.I(lk::kCT) = lct;
    IQ(lct + 1) = n;
    for (int k = 1; k <= n; ++k) {
      int32_t l = 0;
      MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kCT), -k, "CTTS", 5, 5, 48, 3, 0);
      const auto& h = hel[static_cast<size_t>(k - 1)];
      IQ(l + 1) = 12345, IQ(l + 6) = ncj;
      const double w[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
      for (int j = 0; j < 5; ++j) Q(l + 11 + j) = static_cast<float>(w[j]);
    }
  }
  int rows() {
    HCDIR("//CVSTER", " ");
    int n = 0;
    HNOENT(99, n);
    HCDIR("//PAWC", " ");
    return n;
  }
  static float& cell(int table, int side, int bin) { return CVFCNC.R(200 * table + 100 * side + bin); }
  double counted() {
    double n = 0;
    for (int k = 601; k <= 800; ++k) n += CVFCNC.R(k);
    return n;
  }
  // The value after "label" on the printed line holding it.
  double value(const std::string& label, double* err = nullptr) {
    for (const std::string& l : lines()) {
      const size_t p = l.find(label);
      if (p == std::string::npos) continue;
      const std::string rest = l.substr(p + label.size());
      const size_t pm = rest.find("+-");
      if (err && pm != std::string::npos) *err = std::stod(rest.substr(pm + 2));
      return std::stod(rest.substr(0, pm));
    }
    ADD_FAILURE() << "no line with " << label;
    return 0;
  }
};

// A stereo drift velocity of 0.00400 cm/ns in the simulation (0.00425 in
// the reconstruction's calibration) is found back within its printed error.
TEST_F(CvSte, ChangedStereoVelocityFoundBack) {
  job();
  CVICAU();
  ASSERT_EQ(kill_code(), 0);
  const double v = 0.00400;
  rawsim::CvChamber cv(calib(v), rawsim::CvConfig{});
  std::mt19937 rng(11);
  for (int e = 0; e < 60; ++e) {
    event(cv, rng, 4);
    CVCAUP();
    ASSERT_EQ(kill_code(), 0);
  }
  EXPECT_GT(rows(), 400);
  EXPECT_GT(counted(), 300);
  out.clear();
  CVFCAU();
  double err = 0;
  const double got = value("Velocity = ", &err);
  EXPECT_GT(err, 0);
  EXPECT_LT(err, 1e-4);
  EXPECT_NEAR(got, v, 3 * err + 2e-6);
  EXPECT_NEAR(value("T0       = "), 405.0, 0.01);
  EXPECT_NEAR(value("D        = "), 1.263, 1e-5);
}

}  // namespace
