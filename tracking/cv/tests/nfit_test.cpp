// The 3-D helix fit of the matching on hits of simulated tracks: the true
// helix back within its errors with a sound chi-square, and the matching
// with the 3-D fit option against the simulation's truth.
#include <cmath>
#include <map>
#include <random>

#include "fortran/intrinsics.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;


class CvNfit : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
  }
  // The hit bank of a hit code (sector, wire, hit on the wire).
  int hit_bank(int code) {
    int l = link(lhs(code / 10000), (code / 100) % 100);
    for (int k = 1; live(l) && k < code % 100; ++k) l = LQ(l);
    return live(l) ? l : 0;
  }
  // One event of tracks from the origin through the simulation and the hits.
  std::vector<rawsim::CvTruthHit> event(rawsim::CvChamber &cv, const std::vector<rawsim::Vec3> &moms,
                                        const std::vector<double> &charges, const rawsim::SwimConfig &sc,
                                        std::map<int, rawsim::truth::Helix> &helix) {
    std::vector<rawsim::Trajectory> tr;
    for (size_t k = 0; k < moms.size(); ++k) {
      tr.push_back(rawsim::swim_one({0, 0, 0}, moms[k], charges[k], 1e30, sc));
      tr.back().particle = static_cast<int>(k) + 1;
      helix[static_cast<int>(k) + 1] = rawsim::truth::helix_of({0, 0, 0}, moms[k], charges[k], sc.bz);
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    xtavo_test::new_event();
    raw(cv.cvra_words());
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    return cv.hits();
  }
};

double wrap(double d) {
  while (d > fortran::pi<double>) d -= 2 * fortran::pi<double>;
  while (d < -fortran::pi<double>) d += 2 * fortran::pi<double>;
  return d;
}

TEST_F(CvNfit, TrueHelixBackWithinErrorsAndChiSquareNearOne) {
  rawsim::CvConfig cfg;
  cfg.smear = false;
  cfg.efficiency = 1.0;
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), cfg);
  const rawsim::SwimConfig sc = cvtest::chamber_swim();
  struct Case {
    double p, phi, cost, q;
    int npar;
  } cases[] = {{3.0, 0.7, 0.3, 1, 5}, {1.2, 4.0, -0.5, -1, 5}, {8.0, 2.9, 0.0, 1, 5}, {1.0e5, 5.5, 0.4, 1, 4}};
  std::mt19937 rng(11);
  std::normal_distribution<double> g(0, 1);
  const float sd0 = 0.006f, sz0 = 2.5f;
  for (const auto &c : cases) {
    const double s = std::sqrt(1 - c.cost * c.cost);
    const rawsim::Vec3 mom{c.p * s * std::cos(c.phi), c.p * s * std::sin(c.phi), c.p * c.cost};
    std::map<int, rawsim::truth::Helix> truth;
    const auto hits = event(cv, {mom}, {c.q}, sc, truth);
    const auto &th = truth[1];
    std::vector<int32_t> l;
    std::vector<float> dt, zt;
    int nstereo = 0;
    for (const auto &h : hits) {
      if (h.particle != 1) continue;
      const int lh = hit_bank(h.code);
      ASSERT_NE(lh, 0) << h.code;
      l.push_back(lh), dt.push_back(static_cast<float>(h.d)), zt.push_back(static_cast<float>(h.z));
      nstereo += h.code / 10000 > 36;
      // The hit position for the true drift distance and z is the true point.
      float xyz[3], der[6];
      const float dz[2] = {dt.back(), zt.back()};
      CVNXYZ(lh, dz, xyz, der);
      EXPECT_NEAR(xyz[0], h.x.x, 2e-3) << h.code;
      EXPECT_NEAR(xyz[1], h.x.y, 2e-3) << h.code;
      EXPECT_NEAR(xyz[2], h.x.z, 2e-2) << h.code;
    }
    const int n = static_cast<int>(l.size());
    ASSERT_GE(n, 12);
    ASSERT_GE(nstereo, 4);
    const double t5[5] = {th.kappa, th.phi0, th.d0, th.tanl, th.z0};
    const double *t = c.npar == 5 ? t5 : t5 + 1;
    const int np = c.npar;
    std::vector<float> d(n), z(n), sd(n, sd0), sz(n, sz0), df(n), zf(n), work(4 * n * n + 64 * n + 60);
    double pull2[5] = {}, chi = 0;
    const int trials = 150;
    for (int i = 0; i < trials; ++i) {
      for (int k = 0; k < n; ++k) d[k] = dt[k] + sd0 * g(rng), z[k] = zt[k] + sz0 * g(rng);
      float par[5], cov[15] = {}, chi2 = 0, delchi = 0;
      const double start[5] = {3e-4, 2e-3, 0.01, 0.02, 1.0};
      for (int k = 0; k < np; ++k) par[k] = static_cast<float>(t[k] + start[k + 5 - np]);
      CVNFIT(l.data(), 3, n, d.data(), z.data(), sd.data(), sz.data(), np, par, cov, df.data(), zf.data(), chi2, delchi,
             work.data());
      ASSERT_TRUE(std::isfinite(chi2));
      EXPECT_LT(std::abs(delchi), 0.05 * chi2 + 1e-3) << "not converged, case p=" << c.p;
      chi += chi2;
      for (int k = 0; k < np; ++k) {
        const double diff = k == np - 4 ? wrap(par[k] - t[k]) : par[k] - t[k];
        const double var = cov[k * (k + 1) / 2 + k];
        ASSERT_GT(var, 0);
        pull2[k] += diff * diff / var;
      }
    }
    EXPECT_NEAR(chi / trials, 1.0, 0.12) << "p=" << c.p;
    for (int k = 0; k < np; ++k) EXPECT_NEAR(std::sqrt(pull2[k] / trials), 1.0, 0.2) << "p=" << c.p << " par " << k;
  }
}

TEST_F(CvNfit, NullHitLinkIsRefused) {
  float xyz[3] = {1, 1, 1}, der[6] = {1, 1, 1, 1, 1, 1};
  const float dz[2] = {0.1f, 0};
  xtavo_test::new_event();
  int ierr = 0;
  CVBINI(ierr);
  CVNXYZ(0, dz, xyz, der);
  EXPECT_EQ(messages("CVNXYZ", 1), 1);
  EXPECT_TRUE(printed("CVHD Link less or equal zero"));
  EXPECT_EQ(kill_code(), 2);
  for (float v : xyz) EXPECT_EQ(v, 0.0f);
}

TEST_F(CvNfit, MatchingWithTheHelixFitAgainstTruth) {
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  const rawsim::SwimConfig sc = cvtest::chamber_swim();
  const int lv = link(link(RCLINK.I(lk::kCDCLinks), 3), 1);
  ASSERT_TRUE(live(lv));
  Q(lv + 5) = 3;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  int matched = 0, events = 30, nz = 0, tanl_n = 0;
  double z2 = 0, tanl_pull2 = 0;
  for (int e = 0; e < events; ++e) {
    const double phi = 2 * fortran::pi<double> * u(rng), c = 1.6 * u(rng) - 0.8, p = 2 + 8 * u(rng), s = std::sqrt(1 - c * c);
    std::map<int, rawsim::truth::Helix> truth;
    const auto hits = event(cv,
                            {{p * s * std::cos(phi), p * s * std::sin(phi), p * c},
                             {-p * s * std::cos(phi), -p * s * std::sin(phi), -p * c}},
                            {1, -1}, sc, truth);
    std::map<int, const rawsim::CvTruthHit *> by_code;
    for (const auto &h : hits) by_code[h.code] = &h;
    CVPATR();
    CVMATC();
    ASSERT_EQ(kill_code(), 0);
    const int lf = link(link(lcv(), 2), 1);
    for (int n = 1; live(lf) && n <= IQ(lf + 1); ++n) {
      const int l = LQ(lf - n);
      if (IQ(l + 1) % 100 == 0) continue;
      ++matched;
      EXPECT_EQ(IQ(l + 3), 4);
      EXPECT_TRUE(std::isfinite(Q(l + 33)));
      const int lth = link(l, 1);
      std::map<int, int> owner;
      for (int k = 1; k <= nd(lth); ++k) {
        const int lh = LQ(lth - k);
        EXPECT_EQ(IQ(lh + 5), n);
        EXPECT_NE(IQ(lh + 4) & 32, 0);
        const auto it = by_code.find(IQ(lh + 3));
        if (it == by_code.end() || it->second->particle == 0) continue;
        ++owner[it->second->particle];
        if (IQ(lh + 3) / 10000 > 36) z2 += std::pow(Q(lh + 8) - it->second->x.z, 2), ++nz;
      }
      int best = 0, most = 0;
      for (auto [pt, cnt] : owner)
        if (cnt > most) best = pt, most = cnt;
      if (best == 0) continue;
      const double v = Q(l + 16 + 9);
      if (v > 0) tanl_pull2 += std::pow(Q(l + 14) - truth[best].tanl, 2) / v, ++tanl_n;
    }
  }
  EXPECT_GE(matched, events);
  ASSERT_GT(nz, 100);
  EXPECT_LT(std::sqrt(z2 / nz), 4.0);
  ASSERT_GT(tanl_n, 20);
  EXPECT_NEAR(std::sqrt(tanl_pull2 / tanl_n), 1.0, 0.5);
}

}  // namespace
