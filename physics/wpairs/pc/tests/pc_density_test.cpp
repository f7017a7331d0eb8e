// Densities: events drawn from known correlated densities (Gaussian
// copulas with chosen correlations and closed-form marginals) fill the
// reference histograms of a two-class selection; on fresh events the
// toolkit's log density and the selection's likelihood follow the truth.
#include <cmath>
#include <random>
#include <vector>

#include "physics/wpairs/pc/tests/pc_fixture.hpp"

namespace {

using pctest::Definition;
using pctest::slot;

// A class: copula correlation rho and the marginals of its two variables
// on [0, 1): the uniform one, f(x) = (1 + x)/1.5 and f(x) = (2 - x)/1.5.
struct Density {
  double rho;
  int m1, m2;   // 0 uniform, 1 rising, 2 falling

  static double pdf(int m, double x) { return m == 0 ? 1.0 : m == 1 ? (1 + x) / 1.5 : (2 - x) / 1.5; }
  static double cdf(int m, double x) { return m == 0 ? x : m == 1 ? (x + x * x / 2) / 1.5 : (2 * x - x * x / 2) / 1.5; }
  static double quantile(int m, double u) {
    return m == 0 ? u : m == 1 ? -1 + std::sqrt(1 + 3 * u) : 2 - std::sqrt(4 - 3 * u);
  }
  static double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
  static double phi_inv(double u) { return std::sqrt(2.0) * pctest::erfinv(2 * u - 1); }

  void draw(std::mt19937_64& rng, double& x1, double& x2) const {
    std::normal_distribution<double> n;
    const double z1 = n(rng), z2 = rho * z1 + std::sqrt(1 - rho * rho) * n(rng);
    x1 = quantile(m1, phi(z1));
    x2 = quantile(m2, phi(z2));
  }
  double log_density(double x1, double x2) const {
    const double z1 = phi_inv(cdf(m1, x1)), z2 = phi_inv(cdf(m2, x2));
    const double r2 = 1 - rho * rho;
    const double copula = -0.5 * std::log(r2) - (rho * rho * (z1 * z1 + z2 * z2) - 2 * rho * z1 * z2) / (2 * r2);
    return copula + std::log(pdf(m1, x1)) + std::log(pdf(m2, x2));
  }
};

class Densities : public pctest::PcTest {};

TEST_F(Densities, LogDensityAndLikelihoodFollowTheTruth) {
  const Density sig{0.6, 0, 1}, bkg{-0.4, 2, 0};
  constexpr int kBins = 40, kEvents = 400000;
  std::mt19937_64 rng(20261229);
  std::vector<float> h[2][2];
  for (auto& c : h)
    for (auto& v : c) v.assign(kBins, 0.0f);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kEvents; ++k) {
      double x1, x2;
      (c == 0 ? sig : bkg).draw(rng, x1, x2);
      h[c][0][size_t(std::min(kBins - 1, int(x1 * kBins)))] += 1;
      h[c][1][size_t(std::min(kBins - 1, int(x2 * kBins)))] += 1;
    }
  Definition d;
  d.nfil = 2;
  d.ifcls = {1, 2};
  d.nlik = 2;
  d.liknam = {slot("X1"), slot("X2")};
  d.weights = {1, 1};
  write_file(d, 9001, [&] {
    reference(d, kBins, 0.0f, 1.0f, [&](int p, int i) { return h[p - 1][i - 1]; },
              [&](int p) {
                const float r = float(p == 1 ? sig.rho : bkg.rho);
                return std::vector<float>{1, r, r, 1};
              });
  });
  const std::vector<std::string> names{"X1", "X2"};
  int id = 0, ierr = 0;
  PCLID(9001, 2, names.data(), id, ierr);
  ASSERT_EQ(ierr, 0) << out;

  // Fresh events of the signal class: PLOGC against the true log density
  // (the bin probabilities carry the bin widths), PLOGP without the copula.
  const double widths = 2 * std::log(1.0 / kBins);
  double dev_c = 0, dev_p = 0, dev_l = 0, worst_l = 0;
  constexpr int kFresh = 2000;
  for (int k = 0; k < kFresh; ++k) {
    double x1, x2;
    (k % 2 ? bkg : sig).draw(rng, x1, x2);
    float x[2] = {float(x1), float(x2)};
    if (k % 2 == 0) {
      PCSOBJ(id, ierr);
      float lp = 0, lc = 0, chi = 0;
      PCPDF(1, x, lp, lc, chi, ierr);
      ASSERT_EQ(ierr, 0);
      const double truth = sig.log_density(x1, x2) + widths;
      dev_c += std::fabs(lc - truth);
      dev_p += std::fabs(lp - truth);
    }
    int ipass = 0, ireg = 0;
    float cor = 0, noc = 0, scl = 0;
    PCLIS(id, x, ipass, ireg, cor, noc, scl, ierr);
    ASSERT_EQ(ierr, 0);
    const double fs = std::exp(sig.log_density(x1, x2)), fb = std::exp(bkg.log_density(x1, x2));
    const double exact = 0.999999 * fs / (fs + fb);
    dev_l += std::fabs(cor - exact);
    worst_l = std::max(worst_l, std::fabs(cor - exact));
  }
  dev_c /= kFresh / 2;
  dev_p /= kFresh / 2;
  dev_l /= kFresh;
  std::printf("mean |PLOGC - log f| %.4f, |PLOGP - log f| %.4f, mean |PLCOR - fs/(fs+fb)| %.4f, worst %.4f\n",
              dev_c, dev_p, dev_l, worst_l);
  EXPECT_LT(dev_c, 0.03);
  EXPECT_GT(dev_p, 0.15);   // the copula term matters
  EXPECT_LT(dev_l, 0.01);
  EXPECT_LT(worst_l, 0.08);
}

}  // namespace
