// The FK calorimeter's position and energy-correction functions: radius
// from the inner/outer ratio, azimuth offset (in half segments, 1 = 11.25
// degrees) from the azimuthal asymmetry, their errors, and the energy
// correction against the radius.
#include <cmath>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

float rmin() { return FKRECN.R(fkr::kRmin); }
float rmax() { return FKRECN.R(fkr::kRmax); }
// Parameters count from 1, so p(1) to p(6) are the six values FKSETP stores from kP on.
float p(int k) { return FKRECN.R(fkr::kP + k - 1); }

// Rows 1 and 2 serve experiments up to 1000 and rows 3 and 4 those above; within a pair, the first
// row is for fb = 0.
constexpr float kCoef[4][5] = {{0.993f, -0.00224f, -0.006077f, -0.0002512f, 0.0f},
                               {1.0f, 0.003388f, -0.003922f, 0.0f, 0.0f},
                               {0.993f, 0.001024f, -0.004872f, -0.0002919f, 0.0f},
                               {1.001f, 0.005829f, -0.002368f, 0.0f, 0.0f}};
constexpr int kCode[4] = {1, 2, 5, 6};

}  // namespace

void FKSETP() {
  FKRECN.R(fkr::kB) = 1.1f, FKRECN.R(fkr::kB + 1) = -0.0915f, FKRECN.R(fkr::kB + 2) = 0.00435f, FKRECN.R(fkr::kB + 3) = 80.0f;
  static constexpr float kEarly[6] = {0.1f, 16.08f, 1.31f, -15.9f, 69.0f, 0.738f};
  static constexpr float kLate[6] = {0.1f, 12.68f, 0.0f, 0.0f, 67.91f, 0.92f};
  const bool early = CRO.I(cro::kExperiment) < 8;
  for (int k = 0; k < 6; ++k) FKRECN.R(fkr::kP + k) = early ? kEarly[k] : kLate[k];
  REPORT("FKSETP", 1, Severity::info, early ? "FKR parameters for Expt < 8 selected " : "FKR parameters for Expt > 7 selected ");
}

// A negative result is a flag: minus the upper limit for a ratio too small or a radius too large,
// minus the lower limit for a radius too small. Callers must take the magnitude or test the sign.
float FKR(float q, float d) {
  // This keeps the base of the power below positive.
  if (q <= p(1)) return -rmax();
  // With the later parameters, q = 0.2 and d = 0 give 12.68 / 0.1^0.92 + 67.91, about 173 mm.
  const float r = (p(3) * d * d + p(2)) / std::pow(q - p(1), p(6)) + (p(4) * d * d + p(5));
  if (r > rmax()) return -rmax();
  if (r < rmin()) return -rmin();
  return r;
}

float FKPHI(float a, float r) {
  const float b0 = FKRECN.R(fkr::kB), c0 = FKRECN.R(fkr::kB + 1), c1 = FKRECN.R(fkr::kB + 2), rphi = FKRECN.R(fkr::kB + 3);
  // Beyond 80 mm the exponent pw is above 0.25, so its reciprocal below is well defined.
  if (r <= rphi || a == 0.0f) return 0.0f;
  const float pw = c1 * r + c0;
  const float b = 0.5f / (1.0f - std::pow(b0 / (b0 - 1.0f), pw));
  const float c = std::pow(b0, pw);
  // An asymmetry near 0 brings e to b0 and the offset to 0; one of 0.5 gives e = 0.1 and an offset
  // of 1, half a segment.
  const float e = std::pow(-c * b / (std::fabs(a) - b), 1.0f / pw);
  // An asymmetry beyond the shape's reach gives no offset.
  if (!std::isfinite(e)) return 0.0f;
  return std::copysign(b0 - e, a);
}

void FKRPHI(float ratio, float asym, float& r, float& dphi) {
  dphi = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // Radius and offset depend on each other, so three passes starting from offset 0 refine both.
    // The magnitude of r is passed on because FKR may return a negative flag.
    r = FKR(ratio, dphi);
    dphi = FKPHI(asym, std::fabs(r));
  }
}

float FKSR(float q, float r, float d) {
  if (q <= 0.1f) return 0.0f;
  const float s = (r - (67.91f - 15.9f * d * d)) * 0.85f * 0.004f / (q - 0.1f);
  // The constant term keeps the error at 2.5 or more.
  return std::sqrt(s * s + 6.25f);
}

float FKSPHI(float a, float r, float d, float dr) {
  // This also catches the negative radii that FKR returns as flags.
  if (r <= 80.0f) return 0.0f;
  const float g = std::pow(10.999998f, 0.00435f * r - 0.0915f);
  const float b = 0.5f / (std::fabs(a) - 0.5f / (1.0f - g));
  return (1.1f - std::fabs(d)) * (2.3f / r) * std::sqrt(dr * dr + b * b);
}

void FKSRPH(float ratio, float asym, float r, float dphi, float& dr, float& ddphi) {
  dr = FKSR(ratio, r, dphi);
  ddphi = FKSPHI(asym, r, dphi, dr);
}

float FKER93(float r, const float* c) {
  // Outside 100 to 400 the correction is held at its edge value, so a negative flag radius is
  // treated as 100.
  const float rc = std::fmin(std::fmax(r, 100.0f), 400.0f);
  const float theta = std::atan(rc / FDGCON.R(fdg::kFkFront));
  const float x = 1.0f / theta - 15.0f;
  const float pl = c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4])));
  return 1.0f / pl;
}

float FKFER(float r) {
  // At r = 100 the polynomial is about 47.4 and the factor about 1.055.
  if (r > 80.0f && r < 500.0f) return 50.0f / (2.4339e-6f * r * r * r - 0.0019952f * r * r + 0.44675f * r + 20.233f);
  return 1.0f;
}

void FKENRG(float& factor, float r, int fb, int& code) {
  // Code 0 remains when the correction is suppressed; otherwise it tells which parametrisation was
  // used.
  code = 0;
  if (FKRECN.I(fkr::kApply) == 0) {
    factor = 1.0f;
    REPORT("FKENRG", 1, Severity::warning, "FK E(R) correction suppressed");
    return;
  }
  const int e = CRO.I(cro::kExperiment);
  if (e % 1000 < 4) {
    factor = FKFER(r);
    code = 3;
  } else {
    // Experiment 1005 with fb = 0 gives kind 3, hence the third coefficient row and code 5.
    const int kind = (fb == 0 ? 1 : 2) + (e > 1000 ? 2 : 0);
    factor = FKER93(r, kCoef[kind - 1]);
    code = kCode[kind - 1];
  }
  if (factor <= 0.2f) factor = 0.2f;
  if (factor >= 5.0f) factor = 5.0f;
}

namespace fk {
// Kind runs from 1 to 4, and the pointer leads to five coefficients, constant term first.
const float* coefficients(int kind) { return kCoef[kind - 1]; }
}  // namespace fk
