// Hit preparation: the neighbour map of the CJ tracks, the error growth of
// CJ hits near the chamber's boundary, the CV hit limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

using xtavo_test::book;

using ctt::CjTrack;
using ctt::CtTest;
using ctt::lq;


class CtHitPrep : public CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    const int lcd = RCLINK.I(lk::kCD);
    if (lq(lcd, 1) <= 0) book(lcd, 1, "CV  ", 10, 10);
    RCLINK.I(lk::kCV) = lq(lcd, 1);
  }
  // Tracks at the given azimuths (straight enough to keep them at the CV).
  struct At {
    double phi, d0;
    float z0 = 0, vphi = 1e-7f;
  };
  void tracks(const std::vector<At>& at) {
    std::vector<CjTrack> v;
    for (const At& a : at) {
      CjTrack t;
      t.h = {1e-5f, static_cast<float>(a.phi), static_cast<float>(a.d0), 0.1f, a.z0};
      // Precise enough for the map's error limit.
      const float diag[5] = {1e-12f, a.vphi, 1e-4f, 1e-4f, 0.1f};
      std::copy(diag, diag + 5, t.cov_diag);
      v.push_back(t);
    }
    book_cj(v);
    CTMSET();
    CTEXTV(1, CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj));
    CTCVJM();
  }
  static std::vector<int> neighbours(int j) {
    std::vector<int> v;
    for (int k = 1; k <= CTJMAP.I(j); ++k) v.push_back(CTJMAP.I(j + 200 * k));
    return v;
  }
};

TEST_F(CtHitPrep, NeighboursWithinAQuarterRadian) {
  // 1 and 2 are 0.24 apart, 2 and 3 0.26; 4 and 5 straddle 2 pi; 6 passes
  // 6 cm from the beam and gets no azimuth. Pairs 7-8 and 9-10 are 0.1
  // apart, one of each with z 41 or 56 cm at the cylinder; 11-12 and 13-14
  // the same with an azimuth variance of 1e-4 or 1e-3 at the cylinder.
  tracks({{1.0, 0}, {1.24, 0}, {1.50, 0}, {0.05, 0}, {2 * fortran::pi<double> - 0.1, 0}, {1.1, 6.0},
          {3.0, 0, 40}, {3.1, 0}, {4.0, 0, 55}, {4.1, 0}, {5.0, 0, 0, 1e-4f}, {5.1, 0}, {5.6, 0, 0, 1e-3f},
          {5.7, 0}});
  EXPECT_EQ(neighbours(1), (std::vector<int>{2}));
  EXPECT_EQ(neighbours(2), (std::vector<int>{1}));
  EXPECT_TRUE(neighbours(3).empty());
  EXPECT_EQ(neighbours(4), (std::vector<int>{5}));
  EXPECT_EQ(neighbours(5), (std::vector<int>{4}));
  EXPECT_TRUE(neighbours(6).empty());
  EXPECT_EQ(neighbours(8), (std::vector<int>{7}));
  EXPECT_TRUE(neighbours(10).empty());
  EXPECT_EQ(neighbours(12), (std::vector<int>{11}));
  EXPECT_TRUE(neighbours(14).empty());
}

TEST_F(CtHitPrep, MapCoversTheFirst200Tracks) {
  std::vector<At> v(201, {1.0, 0.0});
  tracks(v);
  EXPECT_EQ(count_lines(" Too many CJ tracks =  201  Only  200 used"), 1);
  EXPECT_EQ(CTJMAP.I(1), 20);
  EXPECT_EQ(CTJMAP.I(200), 20);
}

TEST(CtHitPrepErrors, CjHitsNearTheOuterWallGetGrowingErrors) {
  // Hits out to 195 cm at z = 0: the innermost of the ten outermost within
  // 15 cm of 184 cm is the one at r = 175.
  std::vector<float> xyz, cov;
  std::vector<double> r;
  for (double ri : {100, 110, 120, 130, 140, 150, 160, 175, 180, 185, 190, 195}) {
    r.push_back(ri);
    xyz.insert(xyz.end(), {static_cast<float>(ri), 0.f, 0.f});
    const float v = ri == 190 ? 2.0f : 0.0004f;  // one hit with large errors stays
    cov.insert(cov.end(), {v, 0.f, 0.f, 0.f, v, 0.f, 0.f, 0.f, 2.56f});
  }
  const int n = static_cast<int>(r.size());
  const std::vector<float> before = cov;
  std::vector<int32_t> codes(n, 2010001);
  int ok = 0;
  CTUPJH(n, codes.data(), nullptr, xyz.data(), cov.data(), ok);
  EXPECT_EQ(ok, 1);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(r[i]);
    const int k = r[i] >= 175 ? static_cast<int>((r[i] - 175) / 5 + 1.5) : 0;
    const double g = r[i] == 190 || k == 0 ? 1.0 : std::pow(std::sqrt(2.0), k);
    EXPECT_NEAR(cov[9 * i], before[9 * i] * g, 1e-6 * g);
    EXPECT_EQ(cov[9 * i + 8], before[9 * i + 8]);
  }
  EXPECT_NEAR(cov[9 * 7] / before[9 * 7], std::sqrt(2.0), 1e-5);  // r = 175
  CTUPJH(201, codes.data(), nullptr, xyz.data(), cov.data(), ok);
  EXPECT_EQ(ok, 0);
}

TEST(CtHitPrepErrors, GrowthStartsAmongTheTenOutermostOrNearTheCone) {
  struct Case {
    std::vector<float> r;
    float dzdr;
    float first;  // the radius of the first hit to grow
  } const cases[] = {
      // All within 15 cm of 184 cm: the start is the innermost of the ten outermost.
      {{170, 172, 174, 176, 178, 180, 182, 184, 186, 188, 190, 192}, 0.0f, 174},
      // Along a steep track: 153.51 + 43.1 r / 158.5 - z falls below 20 cm at r = 110.
      {{70, 75, 80, 85, 90, 95, 100, 105, 110}, 1.5f, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<float> xyz, cov;
    for (float ri : c.r) {
      xyz.insert(xyz.end(), {ri, 0.f, c.dzdr * ri});
      cov.insert(cov.end(), {0.0004f, 0.f, 0.f, 0.f, 0.0004f, 0.f, 0.f, 0.f, 2.56f});
    }
    const int n = static_cast<int>(c.r.size());
    std::vector<int32_t> codes(n, 2010001);
    int ok = 0;
    CTUPJH(n, codes.data(), nullptr, xyz.data(), cov.data(), ok);
    ASSERT_EQ(ok, 1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(cov[9 * i] > 0.0004f * 1.01f, c.r[i] >= c.first) << c.r[i];
  }
  // Errors with Vxx^2 + Vyy^2 above 1 are left as they are.
  for (float v : {0.7f, 0.71f}) {
    std::vector<float> xyz = {180, 0, 0}, cov = {v, 0, 0, 0, v, 0, 0, 0, 2.56f};
    int32_t code = 2010001;
    int ok = 0;
    CTUPJH(1, &code, nullptr, xyz.data(), cov.data(), ok);
    EXPECT_EQ(cov[0] > v, 2 * v * v <= 1) << v;
  }
}

TEST(CtHitPrepErrors, OuterHitsGrowByRadiusWhateverTheListsOrder) {
  // The same hits listed inwards, outwards and shuffled: each hit's errors
  // grow by its place in radius. Two hits at one radius keep the list's
  // order between them (the earlier one nearer the start).
  auto run = [](const std::vector<float>& radii) {
    std::vector<float> xyz, cov;
    for (float ri : radii) {
      xyz.insert(xyz.end(), {0.f, ri, 0.f});
      cov.insert(cov.end(), {0.0004f, 0.f, 0.f, 0.f, 0.0004f, 0.f, 0.f, 0.f, 2.56f});
    }
    const int n = static_cast<int>(radii.size());
    std::vector<int32_t> codes(n, 2010001);
    int ok = 0;
    CTUPJH(n, codes.data(), nullptr, xyz.data(), cov.data(), ok);
    EXPECT_EQ(ok, 1);
    std::vector<float> factor(n);
    for (int i = 0; i < n; ++i) factor[i] = cov[9 * i] / 0.0004f;
    return factor;
  };
  const std::vector<float> out = {100, 120, 140, 160, 172, 176, 180, 186, 192};
  const std::vector<float> grow = run(out);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(grow[i], i < 4 ? 1.0 : std::pow(std::sqrt(2.0), i - 3), 1e-5) << i;
  const std::vector<float> in(out.rbegin(), out.rend());
  const std::vector<float> shuffled = {176, 100, 192, 140, 172, 186, 120, 180, 160};
  for (const auto* order : {&in, &shuffled}) {
    const std::vector<float> f = run(*order);
    for (size_t i = 0; i < order->size(); ++i) {
      const size_t at = std::find(out.begin(), out.end(), (*order)[i]) - out.begin();
      EXPECT_FLOAT_EQ(f[i], grow[at]) << (*order)[i];
    }
  }
  // Equal radii inwards: the list's order between them, not the reverse.
  const std::vector<float> ties = {192, 186, 186, 180, 176, 172, 160};
  const std::vector<float> t = run(ties);
  EXPECT_LT(t[1], t[2]);
  EXPECT_LT(t[0], t[1] * 2.01f);
}

TEST_F(CtHitPrep, TooManyCvHitsAreRefused) {
  std::vector<int32_t> codes(21, 1010101);
  std::vector<float> xyz(63), par(5, 0.f);
  int ok = 1;
  // A missing hit chain already refuses the first hit; the count is
  // checked before the chain.
  CTUPVH(21, codes.data(), par.data(), xyz.data(), ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(printed(" Missing link"));
  CTUPVH(0, codes.data(), par.data(), xyz.data(), ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(printed(" Too few points:  NHIT =    0"));
}

}  // namespace
