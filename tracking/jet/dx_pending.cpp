// The expected dE/dx, standing in until the jet-chamber package provides
// it: a Bethe-Bloch curve in the velocity without the density term.
#include "tracking/jet/dx_pending.hpp"

#include <cmath>


float CJDEDX(float p, float am, float q) {
  const float c1 = CJDX.R(1), c2 = CJDX.R(2), c3 = CJDX.R(3), c4 = CJDX.R(4), c5 = CJDX.R(5);
  if (c1 == 0.0f || c2 == 0.0f || c3 == 0.0f || c4 == 0.0f || c5 == 0.0f) return 0.0f;
  if (std::fabs(q) < 1.0e-6f || p <= 1.0e-6f || am <= 1.0e-6f) return 0.0f;
  const double f = CJDX.R(6) == 0.0f ? 1.0 : CJDX.R(6);
  const double pp = f * p;
  const double b2 = pp * pp / (static_cast<double>(am) * am + pp * pp);
  const double g2 = (pp / am) * (pp / am) / b2;
  const double q2 = static_cast<double>(q) * q;
  const double r = c1 * c5 * q2 / std::pow(b2, (CJDX.R(7) + 2.0) / 2.0) *
                   (c2 + std::log(static_cast<double>(c5)) + std::log(q2) + std::log(g2) - b2);
  return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}
