// The expected specific ionisation of a particle: a Bethe-Bloch curve in
// the velocity with a density-effect term, parameters in /CJDX/.
#include <cmath>

#include "fortran/common.hpp"

#include "tracking/jet/jc/jc.hpp"

namespace {

constexpr double kTwoLn10 = 4.6051702;

bool same(float a, float b) { return fortran::as_int(a) == fortran::as_int(b); }

// What the curve takes from its constants alone, kept for those of the last
// call that needed it (a job asks for one set many times in a row): the
// density term's logarithm of c5, width and ends, the logarithms of c5 and
// of the charge squared.
struct Density {
  bool set = false;
  float c5 = 0, xa = 0, a = 0;
  double log10_c5 = 0, d = 0, x0 = 0, x1 = 0;
};
struct Logs {
  bool c5_set = false, q_set = false;
  float c5 = 0, q = 0;
  double log_c5 = 0, log_q2 = 0;
};
Density density;
Logs logs;

const Density& density_of(float c5, float xa, float a) {
  Density& k = density;
  if (!k.set || !same(k.c5, c5) || !same(k.xa, xa) || !same(k.a, a)) {
    k.set = true;
    k.c5 = c5, k.xa = xa, k.a = a;
    k.log10_c5 = std::log10(static_cast<double>(c5));
    k.d = std::sqrt(kTwoLn10 / (3.0 * a));
    k.x0 = xa - a * k.d * k.d * k.d / kTwoLn10;
    k.x1 = k.x0 + k.d;
  }
  return k;
}

double log_of(float c5) {
  if (!logs.c5_set || !same(logs.c5, c5)) {
    logs.c5_set = true;
    logs.c5 = c5;
    logs.log_c5 = std::log(static_cast<double>(c5));
  }
  return logs.log_c5;
}

double log_q2_of(float q) {
  if (!logs.q_set || !same(logs.q, q)) {
    logs.q_set = true;
    logs.q = q;
    const double q2 = static_cast<double>(q) * q;
    logs.log_q2 = std::log(q2);
  }
  return logs.log_q2;
}

}  // namespace

float CJDENS(float b2, float g2, float c5, float xa, float a) {
  // Without a cubic part (a <= 0) or a velocity to take the logarithm of,
  // there is no density term.
  if (!(a > 0.0f) || !(b2 * g2 > 0.0f) || !(c5 > 0.0f)) return 0.0f;
  const Density& k = density_of(c5, xa, a);
  const double x = 0.5 * (std::log10(static_cast<double>(b2) * g2) + k.log10_c5);
  double delta = 0.0;
  if (x >= k.x1) {
    delta = kTwoLn10 * (x - xa);
  } else if (x >= k.x0) {
    delta = kTwoLn10 * (x - xa) + a * (k.x1 - x) * (k.x1 - x) * (k.x1 - x);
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
                   (c2 + log_of(c5) + log_q2_of(q) + std::log(g2) - b2 - delta);
  // A scale or momentum factor of the wrong sign gives no value.
  return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}
