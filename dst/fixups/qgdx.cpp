// Energy-loss helpers of the DST fix-ups: the truncation correction of a
// truncated mean, the particle weights and the dip-angle correction.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

// Masses of the hypotheses p, K, pi, mu, e (GeV).
constexpr float kMass[5] = {0.93828f, 0.493667f, 0.139568f, 0.105658f, 0.000511f};

// The energy-loss term of the chi-square: the measurement against the
// expectation e, whose error scales with it.
double dedx_chi2(float dedx, float sigma, double e) {
  const double err = e * sigma / dedx;
  const double d = (dedx - e) / err;
  return d * d;
}

float signed_prob(double chi2, int ndf, double diff) {
  const float p = PROB(static_cast<float>(chi2), ndf);
  return diff < 0 ? -p : p;
}

}  // namespace

float QGDXTC(float dedx, int n, int nused, float /*flo*/, float fhi, const float par[2]) {
  if (n <= 1 || nused <= 0 || par[0] == 0.0f) return dedx;
  const float den = par[0] + par[1] / static_cast<float>(n);
  if (den == 0.0f) return dedx;
  return par[0] * (dedx * (static_cast<float>(nused) + static_cast<float>(n) * fhi) * 0.5f /
                   static_cast<float>(nused)) /
         den;
}

void QGDXW1(float dedx, float sigma, float p, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (!(dedx > 1e-6f) || !(sigma > 1e-6f)) return;
  for (int k = 0; k < 5; ++k) {
    const double e = CJDEDX(p, kMass[k], 1.0f);
    if (!(e > 0)) continue;
    w[k] = signed_prob(dedx_chi2(dedx, sigma, e), 1, dedx - e);
  }
}

void QGDXW2(float dedx, float sigma, float p, float sigmap, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (!(dedx > 1e-6f) || !(sigma > 1e-6f) || !(sigmap > 1e-6f)) return;
  for (int k = 0; k < 5; ++k) {
    auto chi2 = [&](double x) {
      const double e = CJDEDX(static_cast<float>(x), kMass[k], 1.0f);
      if (!(e > 0)) return HUGE_VAL;
      const double dp = (x - p) / sigmap;
      return dp * dp + dedx_chi2(dedx, sigma, e);
    };
    // A coarse scan of the window, then golden sections around its best point.
    const double lo = 0.75 * p, hi = 1.25 * p;
    constexpr int kScan = 20;
    double best = p, cbest = chi2(p);
    for (int i = 0; i <= kScan; ++i) {
      const double x = lo + (hi - lo) * i / kScan, c = chi2(x);
      if (c < cbest) best = x, cbest = c;
    }
    double a = std::max(lo, best - (hi - lo) / kScan), b = std::min(hi, best + (hi - lo) / kScan);
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double x1 = b - g * (b - a), x2 = a + g * (b - a), f1 = chi2(x1), f2 = chi2(x2);
    for (int it = 0; it < 40; ++it) {
      if (f1 < f2) {
        b = x2, x2 = x1, f2 = f1, x1 = b - g * (b - a), f1 = chi2(x1);
      } else {
        a = x1, x1 = x2, f1 = f2, x2 = a + g * (b - a), f2 = chi2(x2);
      }
    }
    if (f1 < cbest) best = x1, cbest = f1;
    if (f2 < cbest) best = x2, cbest = f2;
    if (!std::isfinite(cbest)) continue;
    const double e = CJDEDX(static_cast<float>(best), kMass[k], 1.0f);
    w[k] = signed_prob(cbest, 2, dedx - e);
  }
}

void QGCHCR(float dedx, float tanl0, float tanl1, float& dedxn) {
  dedxn = dedx;
  // Without tables set up the version is the default, a current one.
  const int version = DXPAR.I(4) == 0 ? 205 : DXPAR.I(4);
  if (version >= 202) return;
  REPORT("QGCHCR", 1, Severity::warning, "Obsolete dE/dx correction used.");
  const double c0 = 1.0 / std::sqrt(static_cast<double>(tanl0) * tanl0 + 1);
  const double c1 = 1.0 / std::sqrt(static_cast<double>(tanl1) * tanl1 + 1);
  if (c0 == 0) return;
  const double d = dedx / std::fabs(c0);
  if (CRO.I(cro::header(2)) > 999) {
    dedxn = static_cast<float>(d * std::fabs(c1));
    return;
  }
  const double s0 = std::sin(std::fabs(std::asin(std::fabs(c0)) - 1.570796));
  const double s1 = std::sin(std::fabs(std::asin(std::fabs(c1)) - 1.570796));
  int pver = 0, oki = 0, okr = 0;
  float rv = 0;
  const int pos = gnrl_int_pos("PVER");
  if (pos > 0) QGFWRD("GNRL", 1, pos, pver, oki, 0, rv, okr);
  const bool set1 = oki != 0 && pver <= 588;
  const double lower = set1 ? 3.765 : 3.291, upper = set1 ? 9.7 : 8.62;
  const double slope = set1 ? 0.1313 : 0.1398, cap = set1 ? 0.17 : 0.20;
  const double f = (d - lower) * slope / (upper - lower);
  double g0 = std::min(f, cap), g1 = g0;
  if (g0 <= -1) {
    g0 = s0 != 0 ? 1 / s0 : 0;
    g1 = s1 != 0 ? 1 / s1 : 0;
  }
  const double den = (1 + g1 * s1) * (1 + g0);
  if (den == 0) return;
  dedxn = static_cast<float>(std::fabs(c1) * d * (1 + g0 * s0) * (1 + g1) / den);
}
