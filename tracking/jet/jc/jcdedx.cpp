// The expected specific ionisation of a particle: a Bethe-Bloch curve in
// the velocity with a density-effect term, parameters in /CJDX/.
#include <cmath>

#include "tracking/jet/jc/jc.hpp"

namespace {
constexpr double kTwoLn10 = 4.6051702;
}

float CJDENS(float b2, float g2, float c5, float xa, float a) {
  // Without a cubic part (a <= 0) or a velocity to take the logarithm of,
  // there is no density term.
  if (!(a > 0.0f) || !(b2 * g2 > 0.0f) || !(c5 > 0.0f)) return 0.0f;
  const double x = 0.5 * (std::log10(static_cast<double>(b2) * g2) + std::log10(static_cast<double>(c5)));
  const double d = std::sqrt(kTwoLn10 / (3.0 * a));
  const double x0 = xa - a * d * d * d / kTwoLn10;
  const double x1 = x0 + d;
  double delta = 0.0;
  if (x >= x1) {
    delta = kTwoLn10 * (x - xa);
  } else if (x >= x0) {
    delta = kTwoLn10 * (x - xa) + a * (x1 - x) * (x1 - x) * (x1 - x);
  }
  return static_cast<float>(delta);
}

float CJDEDX(float p, float am, float q) {
  const float c1 = CJDX.R(1), c2 = CJDX.R(2), c3 = CJDX.R(3), c4 = CJDX.R(4), c5 = CJDX.R(5);
  const float c6 = CJDX.R(6), c7 = CJDX.R(7);
  if (c1 == 0.0f || c2 == 0.0f || c3 == 0.0f || c4 == 0.0f || c5 == 0.0f) return 0.0f;
  if (std::fabs(q) < 1.0e-6f || p <= 1.0e-6f || am <= 1.0e-6f) return 0.0f;
  const double f = c6 == 0.0f ? 1.0 : c6;
  const double pp = f * p;
  const double b2 = pp * pp / (static_cast<double>(am) * am + pp * pp);
  const double g2 = (pp / am) * (pp / am) / b2;
  const double delta = CJDENS(static_cast<float>(b2), static_cast<float>(g2), c5, c3, c4);
  const double q2 = static_cast<double>(q) * q;
  const double r = c1 * c5 * q2 / std::pow(b2, (c7 + 2.0) / 2.0) *
                   (c2 + std::log(static_cast<double>(c5)) + std::log(q2) + std::log(g2) - b2 - delta);
  // A scale or momentum factor of the wrong sign gives no value.
  return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}
