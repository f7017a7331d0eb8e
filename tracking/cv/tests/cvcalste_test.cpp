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
    const rawsim::SwimConfig sc = cvtest::chamber_swim();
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
      MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -4, "CD  ", 9, 9, 11, 2, 0);
      RCLINK.I(lk::kCD) = l;
    }
    const int n = static_cast<int>(hel.size());
    int32_t lct = 0;
    MZBOOK(ixevent(), lct, RCLINK.I(lk::kCD), -4, "CT  ", n, n, 1, 2, 0);
    RCLINK.I(lk::kCT) = lct;
    IQ(lct + 1) = n;
    for (int k = 1; k <= n; ++k) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, RCLINK.I(lk::kCT), -k, "CTTS", 5, 5, 48, 3, 0);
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
  // Every accumulated hit is in histogram 21; histogram 20 stays empty.
  HCDIR("//CVSTER", " ");
  int n21 = 0;
  HNOENT(21, n21);
  EXPECT_EQ(n21, counted());
  EXPECT_EQ(HSUM(20), 0);
  HCDIR("//PAWC", " ");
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

// Bin sums made from a known model on both sides: the fit gives it back,
// and the printed lines are exact. A bin of 4 entries is not fitted; one of
// 2 entries gets its means; a bin without spread is marked.
TEST_F(CvSte, KnownModelPrintedExactly) {
  job();
  CVICAU();
  const double a[2] = {-0.03, -0.05}, b[2] = {0.013, 0.02}, c = 0.0041, d = 1.263;
  for (int side = 0; side < 2; ++side)
    for (int bin = 1; bin <= 70; ++bin) {
      const double tdc = 600 + 10 * bin - 5, t = 0.6675 * tdc - 405;
      const double m = c * t + a[side] * (1 - std::exp(-b[side] * std::pow(std::fabs(t), d)));
      const float n = side == 0 && bin == 70 ? 4 : side == 0 && bin == 69 ? 2 : 10;
      cell(3, side, bin) = n;
      cell(7, side, bin) = static_cast<float>(n * m), cell(8, side, bin) = static_cast<float>(n * (m * m + 1e-4));
      cell(9, side, bin) = static_cast<float>(n * tdc), cell(10, side, bin) = static_cast<float>(n * (tdc * tdc + 4));
    }
  cell(8, 1, 5) = cell(7, 1, 5) * cell(7, 1, 5) / 10;  // no spread of the distance
  out.clear();
  CVFCAU();
  EXPECT_EQ(CVFCNC.I(2202), 137);
  EXPECT_LT(CVFCNC.R(2203), 1.0);
  EXPECT_EQ(cell(3, 1, 5), -1);
  EXPECT_NEAR(cell(1, 0, 69), 0.0041 * (0.6675 * 1285 - 405) - 0.03, 1e-4);
  EXPECT_NEAR(cell(6, 0, 69), 0.01 / std::sqrt(2.0), 1e-3);
  EXPECT_EQ(cell(5, 0, 69), 0);  // not fitted
  const std::string h(21, ' ');
  std::vector<std::string> want = {h + "STEREO DRIFT VELOCITY FIT", h + "Full fit to full region",
                                   h + "Velocity = 0.004100+-0.000", h + "T0       =   405.00+-    0.00",
                                   h + "A Near   = -0.03000+- 0.000", h + "A Far    = -0.05000+- 0.000",
                                   h + "B Near   =  0.01300+- 0.00", h + "B Far    =  0.02000+- 0.00",
                                   h + "D        =  1.26300+- 0.00000", h + "Chisq =    0.00 NDF = 134 Chisq/NDF =   0.000"};
  const auto l = lines();
  size_t at = 0;
  while (at < l.size() && l[at] != want[0]) ++at;
  ASSERT_LT(at + want.size(), l.size() + 1) << out;
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(l[at + k].substr(0, want[k].size()), want[k]) << k;
  EXPECT_EQ(FUNCOM.I(8), 2);
  EXPECT_NEAR(CVDFIT(1285), 0.0041 * (0.6675 * 1285 - 405) - 0.05, 1e-4);
}

// The track selection on one simulated event: rows of the ntuple by the
// track's curvature, offset and jet-chamber hits.
TEST_F(CvSte, TrackSelection) {
  job();
  CVICAU();
  rawsim::CvChamber cv(calib(0.00425), rawsim::CvConfig{});
  std::mt19937 rng(3);
  const auto hel = event(cv, rng, 1);
  struct Case {
    float kappa, doff;
    int ncj;
    bool used;
  };
  const Case cases[] = {{3.0e-5f, 0, 100, true},  {3.1e-5f, 0, 100, false}, {-3.0e-5f, 0, 80, true},
                        {0, 0, 79, false},        {0, 0.099f, 100, true},   {0, -0.11f, 100, false}};
  for (const Case& k : cases) {
    auto h = hel;
    h[0].kappa = k.kappa;
    h[0].d0 = 0.13 * std::cos(h[0].phi0) + k.doff;
    ct(h, k.ncj);
    const int before = rows();
    CVCAUP();
    EXPECT_EQ(rows() > before, k.used) << k.kappa << " " << k.doff << " " << k.ncj;
  }
  EXPECT_EQ(kill_code(), 0);
}

// Without central tracks the event is skipped with the message; a missing
// calibration group stops it.
TEST_F(CvSte, Refusals) {
  job();
  CVICAU();
  rawsim::CvChamber cv(calib(0.00425), rawsim::CvConfig{});
  std::mt19937 rng(4);
  event(cv, rng, 1);
  int32_t lct = RCLINK.I(lk::kCT);
  MZDROP(ixstor(), lct, " ");
  RCLINK.I(lk::kCT) = 0;
  CVCAUP();
  EXPECT_EQ(messages("CVUSTE", 2), 1);
  EXPECT_TRUE(printed("No LCT link for this event"));
  EXPECT_EQ(kill_code(), 0);
  event(cv, rng, 1);
  int32_t l14 = group(14);
  MZDROP(ixstor(), l14, " ");
  CVCAUP();
  EXPECT_EQ(messages("CVUSTE", 1), 1);
  EXPECT_EQ(kill_code(), 2);
}

// No stereo wire with a t0 above 10: the mean of all stereo wires is used.
TEST_F(CvSte, LowT0sGiveTheirMean) {
  job();
  const int l12 = group(12);
  for (int k = 3; k <= zebra::bank::nd(l12); ++k) Q(l12 + k) = 4.5f;
  CVICAU();
  EXPECT_EQ(CVFCNC.R(2204), 4.5f);
  EXPECT_EQ(CVFCNC.I(2201), 70);
  EXPECT_EQ(kill_code(), 0);
}

}  // namespace
