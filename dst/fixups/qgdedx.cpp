// The expected jet-chamber dE/dx of a particle, standing in until the
// expectation by data period and parameter set is built: the chamber's own
// parameterisation with the nominal parameter set of the current running.
#include "dst/fixups/fixups.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

// /CJDX/ words 1-7: scale, constant term, density-effect start and cubic
// coefficient, charge and velocity scale, momentum factor, extra power of
// 1/beta.
constexpr float kNominal[7] = {0.472726f, 11.62683f, 2.262988f, 0.159558f, 1.0f, 1.171145f, 0.46092f};

}  // namespace

float QGDEDX(float p, float mass, float charge) {
  for (int k = 1; k <= 7; ++k) CJDX.R(k) = kNominal[k - 1];
  return CJDEDX(p, mass, charge);
}
