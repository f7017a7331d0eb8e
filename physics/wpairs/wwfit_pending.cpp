// Stand-ins of the W-pair frame for the fit (see wwfit_pending.hpp).
#include "physics/wpairs/wwfit_pending.hpp"

#include <cmath>

namespace wwfctl {

// Fills the fit's control words during static initialisation, factorises a symmetric matrix in
// place, and turns a jet into fit parameters with variances. The six card values are held in
// single precision and mirrored as doubles by copy_card, which must run again after a card value
// changes. The matrix and jet routines touch only their arguments.
void defaults() {
  WWFCTL.I(kNitmax) = 20;
  WWFCTL.R(kProbCut) = 0.0f;
  const float card[6] = {0.05f, 100.0f, 0.001f, 0.0001f, 0.01f, 1.05f};
  for (int k = 0; k < 6; ++k) WWFCTL.R(kCard + k) = card[k];
  WWFCTL.I(kSetupFlag) = 0;
  WWFCTL.I(kExclude) = 0;
  copy_card();
}

void copy_card() {
  for (int k = 0; k < 6; ++k) WWFCTL.setD(1 + 2 * k, static_cast<double>(WWFCTL.R(kCard + k)));
}

namespace {
// The defaults are in place before any card is read.
const bool kDefaultsSet = (defaults(), true);
}  // namespace

}  // namespace wwfctl

int WWCDET(int N, double* A, int IDIM) {
  if (N <= 0 || IDIM < N) return N;
  auto a = [&](int i, int j) -> double& { return A[(i - 1) + IDIM * (j - 1)]; };
  for (int j = 1; j <= N; ++j) {
    const double d = a(j, j);
    // The negated test also stops on a NaN pivot; A is then already partly overwritten.
    if (!(static_cast<float>(d) > 1.0e-15f)) return 0;
    a(j, j) = 1.0 / d;
    if (j == N) return 1;
    for (int k = j + 1; k <= N; ++k) {
      // Only the input's lower triangle is read. For 4, 2, 3 (a11, a21, a22), a12 becomes 0.5, a22
      // becomes 3 - 2*0.5 = 2, and the diagonal ends as reciprocals 0.25 and 0.5.
      a(j, k) = a(k, j) / d;
      double s = 0;
      for (int c = 1; c <= j; ++c) s += a(k, c) * a(c, j + 1);
      a(k, j + 1) -= s;
    }
  }
  return 1;
}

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
  if (c > 0.92) {
    // The shift uses the variance before it is widened by 1.4 squared, so this order matters.
    par1 = ep + 0.25 * std::sqrt(v11);
    v11 *= 1.96;
    v22 *= 1.96;
  } else if (c > 0.7) {
    v11 *= 1.21;
  }
  PAR[0] = static_cast<float>(par1);
  PAR[1] = static_cast<float>(cot);
  PAR[2] = static_cast<float>(std::atan2(py, px));
  // Only the diagonal is written; off-diagonal elements keep the caller's values.
  V[0] = static_cast<float>(v11);
  V[4] = static_cast<float>(v22);
  V[8] = static_cast<float>(v33);
}
