// The expected jet-chamber dE/dx of the selected parameter set, and the
// particle weights of a measured dE/dx: FAST from its error alone, FULL with
// the momentum fitted within its error.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

// The hypotheses p, K, pi, mu, e (GeV), all of charge 1.
constexpr float kMass[5] = {0.9382796f, 0.493667f, 0.1395685f, 0.105658f, 0.000511f};

float expected(float p, float mass) {
  return QGDXTH(p, mass, 1.0f, CRO.I(cro::kRun), CRO.I(cro::kExperiment), DXMEAS.R(9));
}

// The signed weight of a chi-square of one degree of freedom.
float weight(float chi2, float d) {
  const float w = PROB(chi2, 1);
  return d < 0 || (d == 0 && std::signbit(d)) ? -w : w;
}

}  // namespace

namespace qgdx {

bool parameters_selected(const char* routine) {
  if (DXDAT.I(1) == 0) QGDXSX();
  const auto valid = [] { return DXPAR.I(12) >= 1 && DXPAR.I(12) <= 50; };
  if (!valid()) {
    int ierr = 0;
    QGDXDT(ierr);
  }
  if (valid() && DXDAT.I(1) != 0) return true;
  REPORT(routine, 1, Severity::error, "missing dE/dx parameters");
  return false;
}

}  // namespace qgdx

float QGDEDX(float p, float mass, float charge) {
  if (DXFFRD.I(dx::kWeights) == 0) {
    if (!qgdx::parameters_selected("QGDEDX")) return 0.0f;
    return qgdx::expectation_of_set(DXPAR.I(12), p, mass, charge);
  }
  return CJDEDX(p, mass, charge);
}

float qgdx::expectation_of_set(int set, float p, float mass, float charge) {
  if (DXDAT.I(1) == 0) QGDXSX();
  if (set < 1 || set > 50) return 0.0f;
  for (int k = 1; k <= 7; ++k) CJDX.R(k) = DXDAT.R(50 * (k - 1) + set);
  CJDX.R(5) *= 0.25f;
  return CJDEDX(p, mass, charge);
}

void QGDXW1(float dedx, float sigma, float p, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (dedx <= 1e-6f || sigma <= 1e-6f || !(dedx == dedx && sigma == sigma)) return;
  for (int i = 0; i < 5; ++i) {
    const float e = expected(p, kMass[i]);
    DXMEAS.R(7) = e;
    const float s = e * sigma / dedx;
    DXMEAS.R(8) = s;
    const float d = dedx - e;
    w[i] = s > 0 ? weight((d / s) * (d / s), d) : 0.0f;
  }
}

float QGDXC2(float x) {
  const float p = DXMEAS.R(1), sp = DXMEAS.R(2), dedx = DXMEAS.R(3), sdedx = DXMEAS.R(4);
  const float e = QGDXTH(x, DXMEAS.R(5), DXMEAS.R(6), CRO.I(cro::kRun), CRO.I(cro::kExperiment), DXMEAS.R(9));
  DXMEAS.R(7) = e;
  DXMEAS.R(8) = sdedx * e / dedx;
  const float ep = x * sp / p, ee = sdedx * e / dedx;
  if (ep == 0 || ee == 0) return 1e30f;
  const float a = (p - x) / ep, b = (dedx - e) / ee;
  return a * a + b * b;
}

void QGDXW2(float dedx, float sigma, float p, float sigmap, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (dedx <= 1e-6f || sigma <= 1e-6f || sigmap <= 1e-6f || !(dedx == dedx && sigma == sigma && sigmap == sigmap))
    return;
  DXMEAS.R(1) = p;
  DXMEAS.R(2) = sigmap;
  DXMEAS.R(3) = dedx;
  DXMEAS.R(4) = sigma;
  for (int i = 0; i < 5; ++i) {
    DXMEAS.R(5) = kMass[i];
    DXMEAS.R(6) = 1.0f;
    float x = p, y = 0, r = 0;
    MINVAR(x, y, r, 0.001f / (1 / std::fabs(p) + 1), 0.1f * p, 500, 0.75f * p, 1.25f * p,
           [](float t, int) { return QGDXC2(t); });
    QGDXC2(x);  // the expectation at the fitted momentum
    const float e = DXMEAS.R(7);
    const float s = sigma * e / dedx;
    DXMEAS.R(8) = s;
    const float d = dedx - e, ep = x * sigmap / p;
    if (s <= 0 || ep == 0) continue;
    const float chi2 = (d / s) * (d / s) + ((x - p) / ep) * ((x - p) / ep);
    w[i] = weight(chi2, d);
  }
}
