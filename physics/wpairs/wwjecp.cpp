// The fit parameters of a jet and their errors.
#include <cmath>

#include "physics/wpairs/wpairs.hpp"

// Turns a jet four-momentum and mass into a shifted energy, cot theta and phi, and fills only the
// diagonal words 0, 4 and 8 of V with their variances.
void WWJECP(const float* PJ, float* PAR, float* V) {
  const double px = PJ[0], py = PJ[1], pz = PJ[2], e = PJ[3], m = PJ[4];
  const double ep = e + 5.0 * (1 - 0.1 * m);
  const double pt = std::sqrt(px * px + py * py);
  const double cot = pt > 0 ? pz / pt : 0;
  const double s = 1 / std::sqrt(1 + cot * cot);
  double v11 = std::pow(0.5 * std::pow(std::fabs(ep), 0.7), 2);
  double v22 = std::pow(1.35 * s / ep, 2) * std::pow(1 + cot * cot, 3);
  const double v33 = std::pow(1.25 / s / ep, 2);
  double par1 = ep;
  const double p = std::sqrt(px * px + py * py + pz * pz);
  const double c = p > 0 ? std::fabs(pz) / p : 0;
  // The shift uses the error before it is widened; swapping the lines would raise it 1.4 times,
  // since 1.96 is 1.4 squared.
  if (c > 0.92) {
    par1 = ep + 0.25 * std::sqrt(v11);
    v11 *= 1.96;
    v22 *= 1.96;
  } else if (c > 0.7) {
    v11 *= 1.21;
  }
  PAR[0] = static_cast<float>(par1);
  PAR[1] = static_cast<float>(cot);
  PAR[2] = static_cast<float>(std::atan2(py, px));
  V[0] = static_cast<float>(v11);
  V[4] = static_cast<float>(v22);
  V[8] = static_cast<float>(v33);
}
