// The fit engine on points laid on a known helix: the measurement
// directions and errors of the points, the flags that keep a point out of a
// view, the circle fit with a two-point line, and the silicon additions of
// method 5 with their failures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"

namespace {

struct Points {
  std::vector<int32_t> codes;
  std::vector<float> xyz, err;
  // A point of the helix at radius r, with errors of s in r-phi, sz in z.
  void add(const float* h, int32_t code, float r, float s, float sz) {
    float p[6];
    int ist = 0;
    QWEXRD(r * r, 500, h, p, ist);
    codes.push_back(code);
    xyz.insert(xyz.end(), {p[0], p[1], p[2]});
    const float phi = std::atan2(p[1], p[0]), c = std::cos(phi), sn = std::sin(phi);
    // r-phi error along the tangent of the circle of radius r.
    const float v[9] = {s * s * sn * sn, -s * s * sn * c, 0, -s * s * sn * c, s * s * c * c, 0, 0, 0, sz * sz};
    err.insert(err.end(), v, v + 9);
  }
};

struct Fit {
  std::array<float, 400> resxy{}, resz{}, s{}, sigxy{}, sigz{}, alpha{}, xms{}, work{};
  float chi2xy = 0, chi2z = 0;
  int ifail = -1;
  void run(Points& p, int ikb, float* helix, float* cov, float b = 4.35f) {
    CSFIT2(1, int(p.codes.size()), ikb, p.codes.data(), b, p.xyz.data(), p.err.data(), helix, cov,
           resxy.data(), resz.data(), s.data(), chi2xy, chi2z, ifail, sigxy.data(), sigz.data(), alpha.data(),
           xms.data(), work.data(), 1);
  }
};

const float kTrue[5] = {-0.002f, 0.7f, 0.01f, 0.3f, 0.5f};

TEST(CsFitEngine, MeasurementsOfThePoints) {
  Points p;
  for (int k = 0; k < 8; ++k) p.add(kTrue, 2000001 + k, 30.0f + 10 * k, 0.02f, 1.0f);
  // Vxx = Vyy with Vxy > 0: the angle a quarter turn from pi/4.
  const float v[9] = {1e-4f, 5e-5f, 0, 5e-5f, 1e-4f, 0, 0, 0, 1};
  std::copy(v, v + 9, p.err.begin() + 9 * 2);
  p.codes[3] += 100000000;   // no r-phi measurement
  p.codes[4] += 10000000;    // no z measurement
  float h[5], cov[15] = {};
  std::copy(kTrue, kTrue + 5, h);
  Fit f;
  f.run(p, 1, h, cov);
  EXPECT_EQ(f.ifail, 0);
  const float pi = 3.14159265f;
  EXPECT_NEAR(std::fabs(std::remainder(f.alpha[2] - pi / 4, pi)), pi / 2, 1e-4) << "measured across pi/4";
  EXPECT_EQ(f.sigxy[3], 0.0f);
  EXPECT_EQ(f.alpha[3], 0.0f);
  EXPECT_GT(f.sigz[3], 0.0f);
  EXPECT_EQ(f.sigz[4], 0.0f);
  EXPECT_NEAR(f.sigxy[0], 0.02f, 1e-4);
  // The circle through the points comes back.
  EXPECT_NEAR(h[0], kTrue[0], 1e-5);
  EXPECT_NEAR(h[1], kTrue[1], 1e-3);
  EXPECT_NEAR(h[3], kTrue[3], 1e-3);
  EXPECT_NEAR(h[4], kTrue[4], 1e-2);
}

TEST(CsFitEngine, TwoPointLineHasNoChiSquare) {
  Points p;
  for (int k = 0; k < 8; ++k) p.add(kTrue, 2000001 + k, 30.0f + 10 * k, 0.02f, k < 2 ? 1.0f : 0.0f);
  for (int k = 2; k < 8; ++k) p.codes[k] += 10000000;
  float h[5], cov[15] = {};
  std::copy(kTrue, kTrue + 5, h);
  Fit f;
  f.run(p, 1, h, cov);
  EXPECT_EQ(f.ifail, 0);
  EXPECT_EQ(f.chi2z, 0.0f);
  Points one;
  one.add(kTrue, 2000001, 30, 0.02f, 1.0f);
  for (int k = 1; k < 4; ++k) one.add(kTrue, 2000001 + k, 30.0f + 10 * k, 0.02f, 0);
  for (int k = 1; k < 4; ++k) one.codes[k] += 10000000;
  std::copy(kTrue, kTrue + 5, h);
  f.run(one, 1, h, cov);
  EXPECT_EQ(f.ifail, 2) << "one point with a z error";
}

TEST(CsFitEngine, SiliconAdditionsOfMethod5) {
  // Without material in front of the silicon.
  const fortran::Common<30> material = CTOCR;
  CTOCR.clear();
  // The start: the true helix with central-track errors, and a silicon
  // point of the outer barrel.
  const float c0[15] = {1e-8f, 0, 1e-6f, 0, 0, 1e-3f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f, 0.05f};
  Points p;
  p.add(kTrue, 4002001, 7.6f, 0.001f, 0.002f);
  p.add(kTrue, 2000001, 30, 0.02f, 1.0f);
  p.add(kTrue, 2000002, 60, 0.02f, 1.0f);
  float h[5], cov[15];
  std::copy(kTrue, kTrue + 5, h);
  std::copy(c0, c0 + 15, cov);
  Fit f;
  f.run(p, 5, h, cov);
  ASSERT_EQ(f.ifail, 0);
  EXPECT_LT(cov[5], 1e-4f) << "D0 much better known with the silicon point";
  EXPECT_LT(cov[14], 0.01f) << "Z0 constrained by the silicon z";
  EXPECT_NEAR(h[2], kTrue[2], 5e-3);
  EXPECT_NEAR(h[4], kTrue[4], 5e-3);

  // A helix that never reaches 10 cm.
  float curl[5] = {0.2f, 0.7f, 0, 0.3f, 0};
  std::copy(c0, c0 + 15, cov);
  Points q = p;
  f.run(q, 5, curl, cov);
  EXPECT_EQ(f.ifail, 71);
  CTOCR = material;
}

// The groups of the point list decide which points each step adds: the
// silicon barrels split at 7 cm, the CV axial and stereo layers at wire
// code 370000; the field defaults to 4.35 kG.
TEST(CsFitEngine, GroupsOfThePointList) {
  const fortran::Common<30> material = CTOCR;
  CTOCR.clear();
  // Curvature and azimuth well known, so that each silicon point halves the
  // D0 variance.
  const float c0[15] = {1e-12f, 0, 1e-10f, 0, 0, 1e-3f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f, 0.05f};
  auto d0_variance = [&](Points p, int ikb, float b = 4.35f) {
    float h[5], cov[15];
    std::copy(kTrue, kTrue + 5, h);
    std::copy(c0, c0 + 15, cov);
    Fit f;
    f.run(p, ikb, h, cov, b);
    EXPECT_EQ(f.ifail, 0);
    return cov[5];
  };
  // Method 5 adds the outer point (the last silicon point) and the inner
  // one (the first): both weigh only when they fall on either side of 7 cm.
  Points si;
  si.add(kTrue, 4001001, 6.95f, 0.001f, 0.002f);
  si.add(kTrue, 4002001, 7.05f, 0.001f, 0.002f);
  si.add(kTrue, 2000001, 30, 0.02f, 1.0f);
  si.add(kTrue, 2000002, 60, 0.02f, 1.0f);
  const float both = d0_variance(si, 5);
  for (int k : {0, 1}) {
    Points one = si;
    one.codes[k] += 100000000;
    EXPECT_LT(both, 0.7f * d0_variance(one, 5)) << "silicon point " << k << " left out";
  }

  // Methods 3 and 4 fit the CJ points, then add the CV axial points; the
  // stereo points stay out of the r-phi fit.
  CTOCR.R(ctocr::kThick8) = 1;   // gas beyond the beam pipe: scattering terms
  auto cv = [&](std::vector<int32_t> codes) {
    Points p;
    for (size_t k = 0; k < codes.size(); ++k) p.add(kTrue, codes[k], 12.0f + 2 * float(k), 0.002f, 1.0f);
    for (int k = 0; k < 6; ++k) p.add(kTrue, 2000001 + k, 30.0f + 10 * k, 0.02f, 1.0f);
    return p;
  };
  const float cj = d0_variance(cv({}), 3);
  EXPECT_LT(d0_variance(cv({1369999}), 3), 0.5f * cj) << "an axial CV point";
  EXPECT_EQ(d0_variance(cv({1370000}), 3), cj) << "a stereo CV point";
  // A field of 0 is the default field.
  EXPECT_EQ(d0_variance(cv({1100001}), 3, 0.0f), d0_variance(cv({1100001}), 3, 4.35f));
  CTOCR = material;
}

// Method 5 needs the crossing of the 10 cm cylinder: a helix that turns
// back at 10.5 cm still gets its silicon point, one that leaves through the
// end plane before it fails with 72.
TEST(CsFitEngine, CrossingOfTheTenCentimetreCylinder) {
  const fortran::Common<30> material = CTOCR;
  CTOCR.clear();
  const float c0[15] = {1e-6f, 0, 1e-6f, 0, 0, 1e-3f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f, 0.05f};
  struct Case {
    float kappa, tanl;
    int ifail;
  } cases[] = {{1 / 10.5f, 0.3f, 0}, {1 / 9.5f, 0.3f, 71}, {-0.002f, 30.0f, 72}};
  for (const Case& c : cases) {
    const float h0[5] = {c.kappa, 0.7f, 0.0f, c.tanl, 0.0f};
    Points p;
    p.add(h0, 4002001, 7.2f, 0.001f, 0.002f);
    p.add(h0, 4001001, 6.0f, 0.001f, 0.002f);
    std::swap(p.codes[0], p.codes[1]);
    std::swap_ranges(p.xyz.begin(), p.xyz.begin() + 3, p.xyz.begin() + 3);
    std::swap_ranges(p.err.begin(), p.err.begin() + 9, p.err.begin() + 9);
    float h[5], cov[15];
    std::copy(h0, h0 + 5, h);
    std::copy(c0, c0 + 15, cov);
    Fit f;
    f.run(p, 5, h, cov);
    EXPECT_EQ(f.ifail, c.ifail) << c.kappa << " " << c.tanl;
  }
  CTOCR = material;
}

}  // namespace
