// Multiple scattering of the inner material layers on a helix covariance.
#include <cmath>
#include <cstdlib>

#include "dst/fixups/fixups.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

// Layer bit value -> its /CTOCR/ words (thickness in radiation lengths, radius).
struct Layer {
  int bit, word;
  bool needs_radius;
};
constexpr Layer kLayers[] = {{1, 7, false},    {2, 5, false},    {4, 3, false},   {8, 9, false},
                             {16, 11, false},  {32, 19, true},   {64, 21, true},  {128, 23, true},
                             {256, 25, false}, {512, 27, false}, {1024, 29, false}};

}  // namespace

void QGADMS(const float par[5], float cov[15], int mask, int& done) {
  done = 0;
  const int m = std::abs(mask);
  const bool rphi = (m & (1 << 29)) == 0, sz = (m & (1 << 28)) == 0;
  const float sgn = mask < 0 ? -1.f : 1.f;
  const float b = CTOCR.R(1), mass = CTOCR.R(2);
  const float kappa = std::abs(par[0]) < 1e-9f ? 1e-9f : std::abs(par[0]);
  const float tanl = par[3], d0 = std::abs(par[2]);
  const double t2 = 1.0 + double(tanl) * tanl;
  const double pt = std::abs(0.00015 * b / kappa);
  const double p2 = pt * pt * t2;
  const double beta = std::sqrt(p2 / (p2 + double(mass) * mass));
  for (const Layer& l : kLayers) {
    if ((m & l.bit) == 0) continue;
    const double x0 = CTOCR.R(l.word), r = CTOCR.R(l.word + 1);
    if (l.needs_radius && !(r > 0)) continue;
    done |= l.bit;
    if (!(x0 > 0) || !(p2 > 0)) continue;
    // Path through the cylinder wall grows with the dip; the Highland width.
    const double t = x0 * std::sqrt(t2);
    const double th = 0.0136 / (beta * std::sqrt(p2)) * std::sqrt(t) * (1 + 0.038 * std::log(t));
    const double th2 = th * th;
    // A kink at radius r (beyond the closest approach) turns phi0 by
    // theta / cos(lambda) and moves d0 by -r' times that; tan(lambda) and z0
    // likewise in the s-z view. r' is the arc from the closest approach.
    const double rr = r > d0 ? std::sqrt(r * r - double(d0) * d0) : 0.0;
    if (rphi) {
      const double vphi = th2 * t2;
      cov[2] += sgn * vphi;
      cov[4] += sgn * -rr * vphi;
      cov[5] += sgn * rr * rr * vphi;
    }
    if (sz) {
      const double vt = th2 * t2 * t2;
      cov[9] += sgn * vt;
      cov[13] += sgn * -rr * vt;
      cov[14] += sgn * rr * rr * vt;
    }
  }
}
