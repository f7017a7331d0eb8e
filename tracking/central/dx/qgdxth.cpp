// The expected dE/dx of a hypothesis with the polar-angle correction of
// the data-taking period of the run.
#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "framework/framework.hpp"
#include "tracking/central/dx/dx.hpp"

namespace {

struct Period {
  int first, last, period;
};

// The period table: 98 periods in run order. Periods 5-94 share the runs
// from 1181 to 10120 in blocks of 99 runs.
const std::array<Period, 98>& periods() {
  static const std::array<Period, 98> table = [] {
    std::array<Period, 98> t{};
    t[0] = {1031, 1040, 1}, t[1] = {1049, 1049, 2}, t[2] = {1058, 1059, 3}, t[3] = {1099, 1180, 4};
    for (int n = 5; n <= 94; ++n) {
      const int first = 1181 + (n - 5) * 99;
      t[n - 1] = {first, n == 94 ? 10120 : first + 98, n};
    }
    t[94] = {10121, 10231, 95}, t[95] = {10232, 10402, 96}, t[96] = {10403, 10421, 97}, t[97] = {10423, 99999, 98};
    return t;
  }();
  return table;
}

// The correction factor of table A (first word 719) or B (1319) for period
// n at cos theta c: base, slope by the sign of c from the first threshold,
// a step from the second.
double factor(int first, int n, float c) {
  const auto a = [&](int k) { return static_cast<double>(DXDAT.R(first + 6 * n + k)); };
  const double x = std::fabs(c), s = c > 0 ? a(4) : a(5);
  if (x < a(1)) return a(3);
  return a(3) + s * (x - a(1)) + (x >= a(2) ? a(6) : 0.0);
}

}  // namespace

int QGDXPE(int run) {
  static int last_run = 0, last_period = 0;
  static bool any = false;
  if (any && run == last_run) return last_period;
  any = true, last_run = run, last_period = 0;
  for (const Period& p : periods())
    if (p.first <= run && run <= p.last) {
      last_period = p.period;
      break;
    }
  return last_period;
}

float QGDXTH(float p, float mass, float charge, int run, int exp, float costh) {
  const float e = QGDEDX(p, mass, charge);
  if (DXFFRD.I(dx::kWeights) != 0 || DXPAR.I(dxp::kVersion) < 203) return e;
  if (!qgdx::parameters_selected("QGDXTH")) return e;
  if (exp > 999 || DXPAR.I(dxp::kPeriod) < 1) return e;
  const int n = QGDXPE(run);
  if (n < 1 || n > 100) {
    REPORT("QGDXTH", 3, Severity::error, "period number not found");
    return e;
  }
  const double r = DXDAT.R(1925 + n);
  return static_cast<float>(std::max(0.0, r * factor(1319, n, costh) + (e - r) * factor(719, n, costh)));
}
