// The charge corrections of the jet-chamber hits of a track, and the
// momentum and azimuth correction of its truncated mean.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "tracking/central/dx/detail/store.hpp"
#include "tracking/central/dx/dx.hpp"
#include "fortran/job_state.hpp"

using namespace dx::detail;
namespace f = fortran;

namespace {
float gn(int k) { return dx::con(dx::kDXGN, k); }
float ag(int k) { return dx::con(dx::kDXAG, k); }
float gs(int k) { return dx::con(dx::kDXGS, k); }
float sc(int s, int k) { return s >= 1 && s <= 24 ? dx::con(dx::kDXSC - 1 + s, k) : 0.0f; }
float rg(int s, int w) { return s >= 1 && s <= 24 ? dx::con(dx::kDXRG - 1 + s, w) : 0.0f; }
float wb(int s, int w) { return s >= 1 && s <= 24 ? dx::con(dx::kDXWB - 1 + s, w) : 0.0f; }
bool mc() { return DXFFRD.I(dx::kMc) != 0; }
int version() { return DXLICO.I(dx::kDXCT) > 0 ? IQ(DXLICO.I(dx::kDXCT) + 3) : 0; }

// The saturation model of real data: 1 for the early constants of the first
// two experiments, 2 otherwise; 0 for simulated data.
int saturation_model() {
  if (mc()) return 0;
  const int e = CRO.I(cro::kExperiment), v = version();
  return (e == 1 && v < 58) || (e == 2 && v <= 28) ? 1 : 2;
}
bool dip_polynomial() {
  if (mc()) return true;
  const int e = CRO.I(cro::kExperiment);
  return e >= 4 || (e == 3 && version() >= 29);
}
}  // namespace

void DXQEFF(const float* q, const int32_t* sectors, const float* other, float* qout, float& occ, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const int s = sectors[i];
    const float o = s >= 1 && s <= 24 ? other[s - 1] : 0.0f;
    qout[i] = q[i] + gn(18) * o;
    sum += o;
  }
  occ = n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

namespace {
bool g_dxmcsr_seeded = false;
void forget_dxmcsr() { g_dxmcsr_seeded = false; }
}  // namespace
XTAVO_JOB_RESET(forget_dxmcsr, kProcessor)

void DXMCSR(float mres, float mexp, float dres, float dexp, float occterm, int n, float occ, float& factor) {
  factor = 1.0f;
  if (n <= 0) return;
  const double b = 159.0 / n;
  const double m = mres * std::pow(b, mexp);
  const double d = dres * std::pow(b, dexp) * (occterm * occ + 1);
  if (!(d - m > 0.0001)) return;
  if (!g_dxmcsr_seeded) {
    int s1 = 12345, s2 = 67890;
    GRNDMQ(s1, s2, 1, "S");
    g_dxmcsr_seeded = true;
  }
  float g = 0, g2 = 0;
  GRANOR(g, g2);
  factor = static_cast<float>(std::max(0.00001, 1 + std::sqrt(d * d - m * m) * g));
}

void DXANGL(const float* q, const float* ang, float costh, const float* /*times*/, float* qout, int n, int32_t mask,
            int32_t& applied) {
  const double c = std::fabs(costh);
  const int model = saturation_model();
  if (mask & dx::kSatur) {
    double dpol = 1;
    const bool use_pol = dip_polynomial() && c > 1e-6;
    if (use_pol) dpol = 1 + c * (ag(41) + c * (ag(42) + c * (ag(43) + c * (ag(44) + c * ag(45)))));
    for (int i = 0; i < n; ++i) {
      const double qi = q[i];
      double fct = 1;
      if (model == 1) {
        const double den = ag(4) - ag(3);
        double g = den != 0 ? (qi - ag(3)) * ag(2) / den : 0;
        g = std::min(g, static_cast<double>(ag(1)));
        fct = g <= -1 ? 1 : (1 + g) / (1 + c * g);
      } else if (model == 2 && qi > 0) {
        double qq = qi;
        for (int it = 0; it < 10; ++it) {
          const double h = (std::tanh(ag(6) * std::log10(qq) + ag(5)) + 1) / 2;
          fct = (1 + h) / (1 + h * c);
          const double qn = qi * fct;
          if (qn <= 0) {
            fct = 1;
            break;
          }
          if (std::fabs(qn - qq) / qq < 0.001) break;
          qq = qn;
        }
      }
      if (use_pol && dpol != 0) fct /= dpol;
      qout[i] = static_cast<float>(fct * qi);
    }
    applied |= dx::kSatur;
  } else if (qout != q) {
    std::copy(q, q + n, qout);
  }
  if (mask & dx::kAngle) {
    for (int i = 0; i < n; ++i) {
      const double x = ang[i];
      if (std::fabs(x) > ag(11)) continue;
      double v = qout[i];
      if (model == 1) {
        const double x2 = x * x;
        double p = 0;
        for (int k = 27; k >= 21; --k) p = p * x2 + ag(k);
        if (ag(12) != 0) v *= 2 - p / ag(12);
        p = 0;
        for (int k = 35; k >= 31; --k) p = p * x2 + ag(k);
        if (ag(13) != 0) v *= 2 - p / ag(13);
      } else {
        double p = 0;
        for (int k = 29; k >= 21; --k) p = p * x + ag(k);
        v *= p;
      }
      qout[i] = static_cast<float>(v);
    }
    applied |= dx::kAngle;
  }
}

void DXATT(const float* q, const float* times, float* qout, int n) {
  if (gs(1) <= 0) {
    if (qout != q) std::copy(q, q + n, qout);
    return;
  }
  const double g1 = gs(1), lambda = gs(2) > 0 ? gs(2) : 1e9, g3 = gs(3), g4 = gs(4), g5 = gs(5), g6 = gs(6);
  const double base = g1 * std::exp(-g5 / lambda);
  for (int i = 0; i < n; ++i) {
    const double t = times[i];
    double fct;
    if (t >= g5) fct = std::exp(t / lambda);
    else if (t >= g6) fct = g1 / (base + (t - g5) * g3);
    else fct = g1 / (base + (g6 - g5) * g3 + (t - g6) * g4);
    qout[i] = static_cast<float>(fct * q[i]);
  }
}

void DXRELG(const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n) {
  for (int i = 0; i < n; ++i) qout[i] = q[i] * rg(sectors[i], wires[i]);
}

void DXDENS(const float* q, const int32_t* sectors, const int32_t* /*wires*/, float* qout, int n, int& ierr) {
  ierr = 1;
  if (qout != q) std::copy(q, q + n, qout);
  const int sl = lq(RCLINK.I(lk::kDA), 17);
  if (sl <= 0 || nd(sl) < 10) {
    if (DXFFRD.I(dx::kDebugOn) != 0) REPORT("DXDENS", 1, Severity::warning, "NO slow controls bank found.");
    return;
  }
  if (IQ(sl + 10) == 0) {
    if (DXFFRD.I(dx::kFirst) != 0) REPORT("DXDENS", 2, Severity::warning, "NO gas density information from slow controls.");
    return;
  }
  const double rho = IQ(sl + 10) / 1000.0;
  if (rho < 13.258542 || rho > 13.938467) {
    REPORT("DXDENS", 3, Severity::warning, f::format("Gas density out of range: ", f::F(15, 7, rho)));
    return;
  }
  for (int i = 0; i < n; ++i) {
    const double g = sc(sectors[i], 2) + sc(sectors[i], 3) * rho;
    if (g != 0) qout[i] = static_cast<float>(q[i] / g);
  }
  ierr = 0;
}

float dx_days(int32_t date, int32_t time) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int hours, minutes, seconds, month, day;
  if (date >= 1000000 && date <= 19999999) {
    // A Julian day number; the time word counts hundredths of a second.
    long l = date + 68569L;
    const long nn = 4 * l / 146097;
    l -= (146097 * nn + 3) / 4;
    const long y = 4000 * (l + 1) / 1461001;
    l = l - 1461 * y / 4 + 31;
    const long m = 80 * l / 2447;
    day = static_cast<int>(l - 2447 * m / 80);
    month = static_cast<int>(m + 2 - 12 * (m / 11));
    hours = time / 360000, minutes = (time % 360000) / 6000, seconds = (time % 6000) / 100;
  } else {
    hours = time / 10000, minutes = (time / 100) % 100, seconds = time % 100;
    const int md = date % 10000;
    month = md / 100, day = md % 100;
  }
  if (month < 1 || month > 12) {
    REPORT("DXRELS", 1, Severity::warning, "QVDATE conversion failed.");
    return 0.0f;
  }
  return static_cast<float>(kBefore[month - 1] + day - 1 + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0);
}

void DXRELS(const float* q, const int32_t* sectors, const int32_t* /*wires*/, float* qout, int n) {
  const double t = dx_days(CRO.I(cro::header(hword::kDate)), CRO.I(cro::header(hword::kTime)));
  const double g = dx::con(dx::kDXST, 1) + dx::con(dx::kDXST, 2) * t + dx::con(dx::kDXST, 3) * t * t;
  for (int i = 0; i < n; ++i) qout[i] = static_cast<float>(q[i] * sc(sectors[i], 1) * g);
}

void DXQWB(const int32_t* codes, const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n) {
  for (int i = 0; i < n; ++i) {
    const float x = wb(sectors[i], wires[i]);
    const bool odd = wires[i] % 2 != 0;
    const bool plus = (odd && codes[i] <= 0) || (!odd && codes[i] >= 0);
    qout[i] = (plus ? 1 + x : 1 - x) * q[i];
  }
}

void DXASYM(const float* q, const int32_t* sectors, const int32_t* wires, float costh, float* qout, int n) {
  const double st = std::sqrt(std::fabs(1.0 - static_cast<double>(costh) * costh));
  for (int i = 0; i < n; ++i) {
    const double a = sc(sectors[i], 4), r = wires[i] + 24.5;
    if (!(st > 0)) {
      qout[i] = q[i];
      continue;
    }
    const double d = (1 + a) / 2 + (costh * r / st) * (1 - a) / (0.5358984 * r + 435.4);
    qout[i] = d > 0 ? static_cast<float>(q[i] / d) : q[i];
  }
}

float dx_momentum_phi(float dedx, float p, float phi0, float costh) {
  if (!(p > 0) || !(std::log10(p) > 0)) return dedx;
  const double lp = std::log10(p), tw = 2 * fortran::pi<double> / 24;
  const double delta = std::fabs(std::fmod(static_cast<double>(phi0), tw) - fortran::pi<double> / 24);
  const double ac = std::fabs(costh);
  auto gauss = [](double x, double w) {
    if (w == 0) return 0.0;
    const double a = (x / w) * (x / w) / 2;
    return a > 25 ? 0.0 : std::exp(-a);
  };
  const double e1 = gauss(ac, gs(12)), e2 = gauss(delta, gs(13));
  const double den =
      1 + lp * gs(18) * ((gs(17) * delta + gs(16)) * (gs(15) * ac + gs(14)) + gs(11) * e1 * e2);
  return den != 0 ? static_cast<float>(dedx / den) : dedx;
}
