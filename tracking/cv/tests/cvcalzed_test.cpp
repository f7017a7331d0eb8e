// The z calibration update at the end of the job: bin sums of a known
// z(ZDC) relation give its polynomial back; too few entries, a slope that
// turns inside the data, and the refusals.
#include <cmath>
#include <random>

#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

class CvZed : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UZED"});
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvuz() const { return link(CVLINK.I(cvl::LCVUT), 4); }
  // n hits a bin over bins first..last of wire w of sector s, z from the
  // polynomial c of the bin's ZDC value with a spread of 1 cm.
  void hits(int s, int w, int first, int last, int n, const std::vector<double>& c, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1);
    const int l = link(cvuz(), s) + 192 * (w - 1);
    for (int b = first; b <= last; ++b)
      for (int k = 0; k < n; ++k) {
        double z = 0, p = 1;
        for (double ck : c) z += ck * p, p *= b;
        z += g(rng);
        Q(l + 3 * b + 1) += 1, Q(l + 3 * b + 2) += static_cast<float>(z), Q(l + 3 * b + 3) += static_cast<float>(z * z);
      }
  }
};

TEST_F(CvZed, PolynomialOfOneWireFoundBack) {
  reals(cvf::CVUZED, {1, 1, 3, 5, 59, 25, 0});
  job();
  CVICAU();
  ASSERT_TRUE(live(cvuz()));
  const std::vector<double> c = {52.0, -1.9, 0.004, -0.00002};
  hits(5, 3, 8, 55, 6, c, 1);
  hits(5, 4, 20, 27, 3, c, 2);  // 24 entries: not fitted
  out.clear();
  CVFCAU();
  const int l8 = link(lds(), 8);
  ASSERT_GT(l8, 0);
  EXPECT_EQ(IQ(l8 + 1), 4);
  EXPECT_EQ(IQ(l8 + 2), 7);
  const int old = group(8);
  const int k3 = cv::detail::pword(l8, 5, 3, 1), k4 = cv::detail::pword(l8, 5, 4, 1);
  EXPECT_EQ(Q(l8 + k3), cv::detail::par(old, 5, 3, 1));
  EXPECT_EQ(Q(l8 + k3 + 1), 8);
  EXPECT_EQ(Q(l8 + k3 + 2), 55);
  // The fit against the truth where the data are.
  for (double x : {10.0, 30.0, 50.0}) {
    double want = 0, got = 0, p = 1;
    for (int k = 0; k < 4; ++k) want += c[static_cast<size_t>(k)] * p, got += Q(l8 + k3 + 3 + k) * p, p *= x;
    EXPECT_NEAR(got, want, 0.3) << x;
  }
  // The wire of 24 entries keeps the old values.
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(Q(l8 + k4 + p - 1), cv::detail::par(old, 5, 4, p)) << p;
  EXPECT_TRUE(printed(" Process type         : 4 parameter using MINUIT"));
  EXPECT_TRUE(printed(" Entries"));
}

TEST_F(CvZed, SlopeTurningInsideTheDataIsRefused) {
  reals(cvf::CVUZED, {0, 1, 2, 5, 59, 25, 0});
  job();
  CVICAU();
  // z falls to a minimum at bin 20 and rises after: the data run from 10.
  hits(7, 2, 10, 40, 4, {60.0, -2.0, 0.05}, 3);
  CVFCAU();
  const int l8 = link(lds(), 8);
  ASSERT_GT(l8, 0);
  const int k = cv::detail::pword(l8, 7, 2, 1);
  // Three coefficients and the ZDC limits of the old calibration; the
  // seventh value, beyond those read, is 0.
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(Q(l8 + k + p - 1), cv::detail::par(group(8), 7, 2, p)) << p;
  EXPECT_EQ(Q(l8 + k + 6), 0);
}

TEST_F(CvZed, Refusals) {
  reals(cvf::CVUZED, {0, 1, 10, 5, 59, 25, 0});
  job();
  CVICAU();
  CVFCAU();
  EXPECT_EQ(messages("CVFZED", 6), 1);
  EXPECT_TRUE(printed("Fit type ="));
  EXPECT_EQ(link(lds(), 8), 0);
}

}  // namespace

namespace {

// Simulated muon pairs through hits, tracks and matching: the hits of
// matched tracks fill the bins of their wires and layers inside the ZDC
// cuts only.
TEST_F(CvZed, MatchedTracksFillTheBins) {
  card(cvf::CV, {"HITS", "PATR", "MATC"});
  job();
  CVICAU();
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  rawsim::SwimConfig sc;
  sc.scatter = false;
  sc.rmax = 30;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(0, 1);
  for (int e = 0; e < 40; ++e) {
    const double phi = 6.283 * u(rng), c = 1.4 * u(rng) - 0.7, st = std::sqrt(1 - c * c), p = 4;
    std::vector<rawsim::Trajectory> tr;
    for (int k = 0; k < 2; ++k) {
      const double sg = k == 0 ? 1 : -1;
      tr.push_back(rawsim::swim_one({0, 0, 0}, {sg * p * st * std::cos(phi), sg * p * st * std::sin(phi), sg * p * c},
                                    sg, 1e30, sc));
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
    CVMATC();
    CVCAUP();
    ASSERT_EQ(kill_code(), 0);
  }
  const int ls = link(cvuz(), 73);
  double axial = 0, stereo = 0, outside = 0;
  for (int layer = 1; layer <= 18; ++layer)
    for (int b = 0; b < 64; ++b) {
      const float n = Q(ls + 192 * (layer - 1) + 3 * b + 1);
      (layer <= 12 ? axial : stereo) += n;
      if (b < 5 || b > 59) outside += n;
    }
  EXPECT_GT(axial, 100);
  EXPECT_GT(stereo, 50);
  EXPECT_EQ(outside, 0);
  // The summed layers hold exactly what the wires hold.
  double wires = 0;
  for (int s = 1; s <= 72; ++s) {
    const int l = link(cvuz(), s);
    for (int k = 0; k < zebra::bank::nd(l); k += 3) wires += Q(l + k + 1);
  }
  EXPECT_EQ(wires, axial + stereo);
  EXPECT_EQ(IQ(cvuz() + 2), 40);
}

}  // namespace
