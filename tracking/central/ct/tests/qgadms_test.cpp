// The multiple scattering of the material cylinders on a helix covariance,
// against the pipe scattering summed here cylinder by cylinder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

using Cov = std::array<float, 15>;

class QgMultipleScattering : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = CTOCR;
    for (int j = 1; j <= 30; ++j) CTOCR.R(j) = 0;
    CTOCR.R(ctocr::kField) = 4.35f;
    CTOCR.R(ctocr::kMass) = 0.1395f;
    // thickness, radius: bits 4, 2, 1, 64 (no radius), 256
    CTOCR.R(ctocr::kThick4) = 0.0104f, CTOCR.R(ctocr::kRad4) = 23.5f;
    CTOCR.R(ctocr::kThick2) = 0.004f, CTOCR.R(ctocr::kRad2) = 8.0f;
    CTOCR.R(ctocr::kThick1) = 0.002f, CTOCR.R(ctocr::kRad1) = 5.5f;
    CTOCR.R(ctocr::kThick64) = 0.0031f;
    CTOCR.R(ctocr::kThick256) = 0.02f, CTOCR.R(ctocr::kRad256) = 30.0f;
    for (int i = 0; i < 15; ++i) base[i] = 1e-4f * (i + 1);
  }
  void TearDown() override { CTOCR = saved; }
  // The cylinders given as (thickness word, radius word), outermost first.
  Cov summed(std::initializer_list<std::pair<int, int>> cylinders) const {
    Cov c = base;
    for (auto [t, r] : cylinders) {
      Cov o;
      int ierr = 0;
      QWPIPE(par[0], par[2], par[3], CTOCR.R(ctocr::kMass), CTOCR.R(ctocr::kField), CTOCR.R(r), CTOCR.R(t), c.data(),
             o.data(), ierr);
      if (ierr == 0) c = o;
    }
    return c;
  }
  static void near(const Cov& a, const Cov& b) {
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f * (1 + std::fabs(b[i]))) << "word " << i;
  }
  decltype(CTOCR) saved;
  const float par[5] = {0.0015f, 0.3f, 0.05f, 0.5f, 1.0f};
  Cov base;
};

TEST_F(QgMultipleScattering, CylindersOfTheMode) {
  struct Case {
    int mode, done;
    std::initializer_list<std::pair<int, int>> cylinders;
  } cases[] = {
      {0, 0, {}},
      {2048, 0, {}},
      {4096 + 1, 0, {}},
      {3, 3, {{5, 6}, {7, 8}}},
      {256 + 64 + 4, 260, {{25, 26}, {3, 4}}},  // 64 without a radius: skipped
      {8, 0, {}},                               // no radius: the pipe routine refuses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Cov cov = base;
    int done = -1;
    QGADMS(par, cov.data(), c.mode, done);
    EXPECT_EQ(done, c.done);
    near(cov, summed(c.cylinders));
  }
}

TEST_F(QgMultipleScattering, RemovalAndParts) {
  Cov cov = base;
  int done = 0;
  QGADMS(par, cov.data(), 3, done);
  ASSERT_NE(cov[5], base[5]);
  QGADMS(par, cov.data(), -3, done);
  EXPECT_EQ(done, 3);
  near(cov, base);
  // 2^28: the r-phi part only; 2^29: the s-z part only.
  const Cov all = summed({{3, 4}});
  cov = base;
  QGADMS(par, cov.data(), (1 << 28) + 4, done);
  for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(cov[i], i == 9 || i == 13 || i == 14 ? base[i] : all[i]) << i;
  cov = base;
  QGADMS(par, cov.data(), (1 << 29) + 4, done);
  for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(cov[i], i < 6 ? base[i] : all[i]) << i;
  // A track that does not reach the cylinder: no change.
  const float inside[5] = {0.0015f, 0.3f, 23.49f, 0.5f, 1.0f};
  cov = base;
  QGADMS(inside, cov.data(), 4, done);
  EXPECT_EQ(done, 0);
  near(cov, base);
}

}  // namespace
