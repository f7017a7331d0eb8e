// A charged track state moved along its helix in the solenoid field to the
// envelope of a cylinder (radius r) and the planes z = +-zmax.
#include <cmath>
#include <numbers>

#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/pid.hpp"

namespace {

constexpr float kDefaultField = 4.35f;  // kG along +z

// The event's field (GNRL BZ), the solenoid's nominal value without it.
float field() {
  id::detail::Blk g;
  const float b = g.fetch(qg::kGNRL, 1) ? g.R(QGGRPA.JGBZ) : 0.0f;
  return b > 0 ? b : kDefaultField;
}

}  // namespace

void IDHELX(const float* state, float charge, float r, float zmax, float* state2, float& s, int& icode) {
  for (int k = 0; k < 7; ++k) state2[k] = state[k];
  s = 0;
  icode = 0;
  const double x = state[0], y = state[1], z = state[2], p = state[6];
  if (std::hypot(x, y) >= r || std::fabs(z) >= zmax) return;
  const double ut = std::hypot(double(state[3]), double(state[4])), uz = state[5];
  const double pt = p * ut;
  // Turning rate per unit transverse path: a positive track turns clockwise
  // about +z.
  const double w = pt > 0 ? -charge * 0.0003 * field() / pt : 0.0;
  if (std::fabs(w) < 1.0e-10) {
    REPORT("IDHELX", 1, Severity::error, "Straight line track!!!");
    return;
  }
  if (std::fabs(uz) > 0.9999) {
    const double zp = uz > 0 ? zmax : -zmax;
    s = float((zp - z) / uz);
    state2[2] = float(zp);
    icode = s >= 1.0e-4f ? 2 : 0;
    if (icode == 0) state2[2] = state[2], s = 0;
    return;
  }
  const double phi = std::atan2(double(state[4]), double(state[3]));
  // Transverse path to the plane in the direction of motion.
  double tz = uz != 0 ? ((uz > 0 ? zmax : -zmax) - z) * ut / uz : INFINITY;
  // Transverse path to the cylinder: the circle of the track meets the
  // circle of radius r.
  const double cx = x - std::sin(phi) / w, cy = y + std::cos(phi) / w, rho = 1 / std::fabs(w);
  const double d = std::hypot(cx, cy);
  double tc = INFINITY;
  const double a = (r * r - rho * rho + d * d) / (2 * d);
  const double h2 = r * r - a * a;
  if (d > 0 && h2 >= 0) {
    const double h = std::sqrt(h2);
    const double mx = a * cx / d, my = a * cy / d;
    for (int sgn : {-1, 1}) {
      const double px = mx + sgn * h * (-cy / d), py = my + sgn * h * (cx / d);
      // Turning angle from the start to the crossing, in the sense of motion.
      const double a0 = std::atan2(y - cy, x - cx), a1 = std::atan2(py - cy, px - cx);
      double da = (a1 - a0) * (w > 0 ? 1 : -1);
      da = std::fmod(da, 2 * std::numbers::pi);
      if (da < 0) da += 2 * std::numbers::pi;
      tc = std::fmin(tc, da / std::fabs(w));
    }
  }
  const double t = std::fmin(tc, tz);
  if (!std::isfinite(t) || t / ut < 1.0e-4) return;
  icode = tc <= tz ? 1 : 2;
  const double f = phi + w * t;
  state2[0] = float(x + (std::sin(f) - std::sin(phi)) / w);
  state2[1] = float(y - (std::cos(f) - std::cos(phi)) / w);
  state2[2] = float(icode == 2 ? (uz > 0 ? zmax : -zmax) : z + t * uz / ut);
  state2[3] = float(ut * std::cos(f));
  state2[4] = float(ut * std::sin(f));
  s = float(t / ut);
}
