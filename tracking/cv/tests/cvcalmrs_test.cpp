// The CV-CJ alignment update: residual histograms filled, as the central
// tracks fill them, from CV points shifted and turned against their CJ
// points give the shifts and the angle back with both kinds of fit.
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "testing/scratch.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;


// Each test is a job with the alignment update switched on, its histograms filled directly by
// fill() instead of by tracks, and its results read back from the printout and the update
// structure.
class CvAlign : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    hbook::reset_all();
    card(cvf::CVCAUP, {"UMRS"});
    // fill() puts its CJ points on this same radius, so the cut bank and the generated points have
    // to agree.
    CTMCUT.R(ctmcut::kRadvj) = kR;
  }
  // The update structure. Group g hangs from its link g, so link 5 stays zero until the alignment
  // has been stored.
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  // n pairs: the CV point is the CJ point turned by alpha and shifted.
  // The histograms and profiles are filled with the package's own fill.
  void fill(int n, double dx, double dy, double dz, double alpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::string dir = "//PAWC/CV/UMRS";
    HCDIR(dir, " ");
    for (int i = 0; i < n; ++i) {
      const double phi = 2 * fortran::pi<double> * u(rng), z = 80 * u(rng) - 40;
      const double xj = kR * std::cos(phi), yj = kR * std::sin(phi), zj = z;
      const double xv = xj * std::cos(alpha) - yj * std::sin(alpha) + dx + 0.02 * g(rng);
      const double yv = xj * std::sin(alpha) + yj * std::cos(alpha) + dy + 0.02 * g(rng);
      const double zv = zj + dz + 2 * g(rng);
      // Cross product over dot product is the tangent of the angle between the two points, which
      // equals the angle at this size. A pure turn of 0.0004 gives 0.0004, or 0.01 along the arc
      // at radius 25.
      const double dphi = (xj * yv - yj * xv) / (xj * xv + yj * yv);
      // The same entries go into both sets, 1 to 9 and 11 to 19; number 10 is not touched.
      for (int b : {0, 10}) {
        hbook::fill(b + 1, static_cast<float>(dphi), 0, 1);
        hbook::fill(b + 7, static_cast<float>(phi), static_cast<float>(kR * dphi), 1);
        hbook::fill(b + 8, static_cast<float>(z), static_cast<float>(kR * dphi), 1);
        hbook::fill(b + 9, static_cast<float>(std::fmod(phi, fortran::pi<double> / 18)), static_cast<float>(kR * dphi), 1);
        hbook::fill(b + 6, static_cast<float>(zv - zj), 0, 1);
        // Near the top and bottom the arc runs mostly along x, so the x residual is taken there
        // and the y residual in the remaining quadrants. A turn moves x by about -0.01 at the top
        // and +0.01 at the bottom, so it nearly cancels in the mean and leaves the shift.
        if ((phi > 0.78 && phi < 2.36) || (phi > 3.9 && phi < 5.5)) {
          hbook::fill(b + 4, static_cast<float>(xv - xj), 0, 1);
          hbook::fill(b + 2, static_cast<float>(z), static_cast<float>(xv - xj), 1);
        } else {
          hbook::fill(b + 5, static_cast<float>(yv - yj), 0, 1);
          hbook::fill(b + 3, static_cast<float>(z), static_cast<float>(yv - yj), 1);
        }
      }
    }
    HCDIR("//PAWC", " ");
  }
  // Reads the last printed value in a fixed layout: 8 characters of value, 9 skipped, 8 of error.
  // A missing line gives 1e9, which fails the comparisons.
  static double value(const std::string& text, const std::string& name, double* err = nullptr) {
    const std::string key = " New value of " + name + " = ";
    const size_t at = text.rfind(key);
    if (at == std::string::npos) return 1e9;
    if (err) *err = std::stod(text.substr(at + key.size() + 17, 8));
    return std::stod(text.substr(at + key.size(), 8));
  }
  static constexpr double kR = 25;
  xtavo_test::ScratchDir scratch{true};
};

TEST_F(CvAlign, ShiftsAndAngleFoundByBothFits) {
  const double dx = 0.05, dy = -0.03, dz = 0.8, alpha = 0.0004;
  double x[2] = {}, y[2] = {};
  for (int pass = 0; pass < 2; ++pass) {
    const float type = pass == 0 ? 1.0f : 2.0f;
    drop_job_banks();
    CVIDEF();
    hbook::reset_all();
    card(cvf::CVCAUP, {"UMRS"});
    // The third word selects the kind of fit, and the second decides whether the result is stored.
    reals(cvf::CVUMRS, {1, 1, type, 1, 100});
    job();
    CVICAU();
    // It must follow CVICAU, since it enters the histogram directory and books nothing itself. The
    // fixed seed gives both fits the same points.
    fill(4000, dx, dy, dz, alpha, 3);
    out.clear();
    CVFCAU();
    double ex = 0, ey = 0, ez = 0, ea = 0;
    x[pass] = value(out, "XMRS", &ex);
    y[pass] = value(out, "YMRS", &ey);
    // Each within three of its printed errors (the angle's error is near
    // the last printed digit).
    EXPECT_NEAR(x[pass], -dx, 3 * ex) << type << out;
    EXPECT_NEAR(y[pass], -dy, 3 * ey) << type;
    const double z = value(out, "ZMRS", &ez), a = value(out, "ALPH", &ea);
    EXPECT_NEAR(z, -dz, 3 * ez) << type;
    EXPECT_NEAR(a, -alpha, std::max(3 * ea, 0.00002)) << type;
    EXPECT_GT(ex, 0);
    EXPECT_GT(ez, 0);
    const int l5 = link(lds(), 5);
    ASSERT_GT(l5, 0);
    EXPECT_EQ(IQ(l5 + 1), 1);
    EXPECT_EQ(IQ(l5 + 2), 6);
    EXPECT_NEAR(Q(l5 + 3), x[pass], 1e-5);
    // ALIGN.HIST holds the residual histograms as the update saw them.
    ASSERT_TRUE(std::filesystem::exists("ALIGN.HIST"));
    std::vector<float> sums;
    HCDIR("//PAWC/CV/UMRS", " ");
    // Taken before the file is read, so these are the sums in memory; -1 marks a histogram that
    // does not exist.
    for (int id = 1; id <= 19; ++id) sums.push_back(HEXIST(id) ? HSUM(id) : -1.0f);
    HCDIR("//PAWC", " ");
    int lrecl = 0, istat = 0;
    HROPEN(41, "RDAL", "ALIGN.HIST", "P", lrecl, istat);
    ASSERT_EQ(istat, 0);
    HRIN(0, 9999, 0);
    HCDIR("//PAWC", " ");
    for (int id = 1; id <= 19; ++id) {
      if (id == 10) continue;
      ASSERT_TRUE(HEXIST(id)) << id;
      EXPECT_NE(sums[static_cast<size_t>(id - 1)], 0.0f) << id;  // filled
      EXPECT_FLOAT_EQ(HSUM(id), sums[static_cast<size_t>(id - 1)]) << id;
    }
    HREND("RDAL");
    // Otherwise the second pass would find the first one's file.
    std::filesystem::remove("ALIGN.HIST");
  }
  EXPECT_TRUE(printed(" Fit Type 2: Combined fit for r-phi plane parameters."));
}

TEST_F(CvAlign, NotEnoughEntriesAndNoUpdate) {
  for (float flag : {1.0f, 0.0f}) {
    drop_job_banks();
    CVIDEF();
    hbook::reset_all();
    card(cvf::CVCAUP, {"UMRS"});
    reals(cvf::CVUMRS, {1, flag, 2, 1, 100});
    job();
    CVICAU();
    // With these cards 100 pairs are too few for a fit, while 500 are enough, so the second case
    // is held back by its flag alone.
    fill(flag > 0 ? 100 : 500, 0.05, 0, 0, 0, 4);
    out.clear();
    CVFCAU();
    EXPECT_EQ(link(lds(), 5), 0);
    if (flag > 0) {
      EXPECT_TRUE(printed("Not enough data for CV-CJ alignment"));
      EXPECT_FALSE(printed(" New value of XMRS"));
    } else {
      // With the flag at zero the fit still runs and prints, and the histogram file is written,
      // but group 5 is not stored.
      EXPECT_TRUE(printed(" New value of GAMM"));
      EXPECT_TRUE(std::filesystem::exists("ALIGN.HIST"));
    }
  }
}

}  // namespace
