// The W-pair constrained kinematic fit: least squares with energy, momentum
// and W-mass constraints by Lagrange multipliers in linearised steps.
#include "physics/wpairs/wwfit.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

using fortran::E;
using fortran::F;
using fortran::G;
using fortran::I;
using fortran::X;

constexpr int kBeamMev = 38;  // /CRO/: beam energy of the event header (MeV)

int jp_of(int code) { return code / 10; }
int iw_of(int code) { return code % 10; }

// Measured slots a particle of parameterisation jp takes.
int measured_slots(int jp) {
  if (jp == 0 || (jp >= 2 && jp <= 9) || jp == 11) return 3;
  if (jp == 1 || jp == 12) return 2;
  return 0;
}

int nparticles() { return (WWCFIT.NM + WWCFIT.NUNM) / 3; }

// The three current values of particle i.
void particle_values(const double* x, int i, double a[3]) {
  for (int l = 1; l <= 3; ++l) a[l - 1] = x[WWCFIT.kslot(l, i) - 1];
}

double norm3(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// Signed mass of a four-momentum, as the package keeps it.
double signed_mass(double e, double px, double py, double pz) {
  const double m2 = e * e - px * px - py * py - pz * pz;
  return m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2);
}

// A symmetric n x n matrix (leading dimension ld) tested on a copy, then
// inverted in place: 0, or 5 / 6 for a failed test / inversion.
int test_and_invert(int n, double* a, int ld) {
  double copy[30 * 30];
  std::memcpy(copy, a, sizeof(double) * static_cast<size_t>(ld) * n);
  if (WWCDET(n, copy, ld) != 1) return 5;
  int ifail = 0;
  DSINV(n, a, ld, ifail);
  return ifail != 0 ? 6 : 0;
}

}  // namespace

// ---------------------------------------------------------------- momentum

void WWPXYZ(int JP, const double* A, double* P, double* DP) {
  for (int k = 0; k < 3; ++k) P[k] = 0;
  for (int k = 0; k < 9; ++k) DP[k] = 0;
  auto dp = [&](int i, int j) -> double& { return DP[(i - 1) + 3 * (j - 1)]; };
  auto warn = [&](const char* text) {
    REPORT("WWPXYZ", 1, Severity::warning, fortran::format(text, E(12, 3, A[0]), " : use absolute value"));
  };
  double a1 = A[0];
  // p, tan(lambda), phi with p = pp; dpp the derivative of pp by a1.
  auto lambda_form = [&](double pp, double dpp) {
    const double t = A[1], cl = 1 / std::sqrt(1 + t * t), sl = t * cl;
    const double cf = std::cos(A[2]), sf = std::sin(A[2]);
    P[0] = pp * cl * cf, P[1] = pp * cl * sf, P[2] = pp * sl;
    dp(1, 1) = dpp * cl * cf, dp(2, 1) = dpp * cl * sf, dp(3, 1) = dpp * sl;
    const double c3 = cl * cl * cl;
    dp(1, 2) = -pp * t * c3 * cf, dp(2, 2) = -pp * t * c3 * sf, dp(3, 2) = pp * c3;
    dp(1, 3) = -P[1], dp(2, 3) = P[0];
  };
  auto theta_form = [&](double pp, double dpp) {
    const double st = std::sin(A[1]), ct = std::cos(A[1]);
    const double cf = std::cos(A[2]), sf = std::sin(A[2]);
    P[0] = pp * st * cf, P[1] = pp * st * sf, P[2] = pp * ct;
    dp(1, 1) = dpp * st * cf, dp(2, 1) = dpp * st * sf, dp(3, 1) = dpp * ct;
    dp(1, 2) = pp * ct * cf, dp(2, 2) = pp * ct * sf, dp(3, 2) = -pp * st;
    dp(1, 3) = -P[1], dp(2, 3) = P[0];
  };
  switch (JP) {
    case 0:
    case 10: lambda_form(a1, 1.0); break;
    case 1: {
      const double cx = A[0], cy = A[1], p = A[2];
      const double c2 = 1 - cx * cx - cy * cy, cz = c2 > 0 ? std::sqrt(c2) : 0;
      P[0] = p * cx, P[1] = p * cy, P[2] = p * cz;
      dp(1, 1) = p, dp(2, 2) = p;
      if (std::fabs(cz) > 1.0e-20) dp(3, 1) = -p * cx / cz, dp(3, 2) = -p * cy / cz;
      dp(1, 3) = cx, dp(2, 3) = cy, dp(3, 3) = cz;
      break;
    }
    case 2: {
      const double pt = a1 > 1.0e-20 ? 1 / a1 : 1.0e20, inv2 = a1 > 1.0e-20 ? 1 / (a1 * a1) : 1.0e40;
      const double t = A[1], cf = std::cos(A[2]), sf = std::sin(A[2]);
      P[0] = pt * cf, P[1] = pt * sf, P[2] = pt * t;
      dp(1, 1) = -cf * inv2, dp(2, 1) = -sf * inv2, dp(3, 1) = -t * inv2;
      dp(3, 2) = pt;
      dp(1, 3) = -P[1], dp(2, 3) = P[0];
      break;
    }
    case 3:
    case 4: theta_form(a1, 1.0); break;
    case 8:
    case 11:
    case 12:
      if (a1 < 0) {
        warn("P negative for JP mode 8;X(1) value");
        a1 = -a1;
      }
      theta_form(a1, 1.0);
      break;
    case 5:
    case 9: {
      const double p = std::exp(a1);
      theta_form(p, p);
      break;
    }
    case 6:
    case 7: {
      if (a1 == 0) {
        REPORT("WWPXYZ", 1, Severity::error,
               fortran::format("1/P is zero for JP mode 7; X(1) value", E(12, 3, a1), " : particle  ignored"));
        return;
      }
      if (a1 < 0) {
        warn(JP == 6 ? "1/P negative for JP mode 6;X(1) value" : "1/P negative for JP mode 7;X(1) value");
        a1 = -a1;
      }
      const double p = 1 / a1;
      // dP/da1 = -p * P
      if (JP == 6) lambda_form(p, -p * p);
      else theta_form(p, -p * p);
      break;
    }
    default:
      REPORT("WWPXYZ", 1, Severity::error, fortran::format("Illegal JP value", I(6, JP), " : particle  ignored"));
      return;
  }
}

// ---------------------------------------------------------------- set-up

void WWFSET(int NP, int NUP, const float* PAR, const float* ERR, int NDP, const float* AM, const int32_t* KCODE,
            const float* WMF, int& IERR) {
  WwCfit& f = WWCFIT;
  IERR = 0;
  f.IERR = 0;
  WWFCTL.I(wwfctl::kExclude) = 0;
  f.NM = 0;
  f.NUNM = 0;
  auto fail = [&](int code, Severity sev, const std::string& text, int status) {
    REPORT("WWFSET", code, sev, text);
    IERR = f.IERR = status;
  };
  // Sizes that would read outside the caller's arrays or our own.
  if (NP < 1 || NUP < 0 || NUP > NP) {
    fail(9, Severity::error, fortran::format("Invalid numbers of particles; NP, NUP = ", I(4, NP), I(4, NUP)), 4);
    return;
  }
  for (int i = 1; i <= NP - NUP; ++i) f.NM += measured_slots(jp_of(KCODE[i - 1]));
  f.NUNM = 3 * NP - f.NM;
  if (NP - NUP >= 1) {
    const int jp = jp_of(KCODE[NP - NUP - 1]);
    if (jp == 5 || jp == 11) WWFCTL.I(wwfctl::kExclude) = 1;
  }
  f.ECMS = CRO.I(kBeamMev) / 500.0;
  if (CRO.I(cro::kRun) == 1801) f.ECMS = 174.0;
  WWFCTL.I(wwfctl::kSetupFlag) = 1;
  f.WMFIX[0] = WMF[0];
  f.WMFIX[1] = WMF[1];

  if (f.NM + f.NUNM > wwfit::kNpMax) return fail(1, Severity::error, "Too many parameters: increase NPMAX", 4);
  if (f.NUNM > wwfit::kNuMax) return fail(2, Severity::error, "Too many unmeasured parameters: increase NUMAX", 4);
  if (NUP > 1) return fail(3, Severity::error, "Cannot have more than one unmeasured particle", 4);
  if (f.NM > NDP) return fail(4, Severity::error, fortran::format("Err Mx too short; NM, NDP = ", I(4, f.NM), I(4, NDP)), 4);
  // The set-up and the results read and write 3*NP rows of the caller's
  // matrices: a shorter leading dimension would run outside them.
  if (3 * NP > NDP)
    return fail(10, Severity::error, fortran::format("Err Mx too short; 3*NP, NDP = ", I(4, 3 * NP), I(4, NDP)), 4);

  for (int i = 1; i <= NP; ++i) {
    f.PMASS[i - 1] = std::fabs(AM[i - 1]);
    const int code = KCODE[i - 1];
    f.KCODE[i - 1] = code;
    const int iw = iw_of(code), jp = jp_of(code);
    if (iw < 0 || iw > 2) return fail(5, Severity::error, "Must specify W 1 or 2 or 0 for each particle", -1);
    if (jp < 0 || jp > 12) return fail(6, Severity::error, "Only parameterisations 0-10 implemented", -1);
  }
  if (NUP == 1) f.KCODE[NP - 1] = 100 + iw_of(f.KCODE[NP - 1]);

  // Slots: measured ones from 1, unmeasured ones after them.
  int m = 1, u = f.NM + 1;
  for (int s = 0; s < wwfit::kNpMax; ++s) WWSYPF.flag[s] = 0, WWSYPF.value[s] = 0;
  for (int i = 1; i <= NP; ++i) {
    const int jp = jp_of(f.KCODE[i - 1]);
    int sl[3];
    if (jp == 1) sl[0] = m, sl[1] = m + 1, sl[2] = u, m += 2, u += 1;
    else if (jp == 12) sl[0] = u, sl[1] = m, sl[2] = m + 1, m += 2, u += 1;
    else if (jp == 10) sl[0] = u, sl[1] = u + 1, sl[2] = u + 2, u += 3;
    else sl[0] = m, sl[1] = m + 1, sl[2] = m + 2, m += 3;
    for (int l = 1; l <= 3; ++l) f.kslot(l, i) = sl[l - 1];
    if (jp == 0 || jp == 8 || jp == 11) WWSYPF.flag[sl[0] - 1] = 1, WWSYPF.value[sl[0] - 1] = 1.0f;
    if (jp == 6 || jp == 7) WWSYPF.flag[sl[0] - 1] = 1, WWSYPF.value[sl[0] - 1] = 0.005f;
  }

  const int n = f.NM + f.NUNM;
  auto slot = [&](int k) { return f.kslot((k - 1) % 3 + 1, (k - 1) / 3 + 1); };
  for (int k = 1; k <= n; ++k) {
    const int s = slot(k);
    f.XMEAS[s - 1] = f.XFIT[s - 1] = PAR[k - 1];
    for (int j = 1; j <= n; ++j) f.vmeas(slot(j), s) = ERR[(j - 1) + static_cast<size_t>(NDP) * (k - 1)];
  }

  std::memcpy(f.VINV, f.VMEAS, sizeof f.VINV);
  double copy[30 * 30];
  std::memcpy(copy, f.VINV, sizeof copy);
  if (WWCDET(f.NM, copy, 30) != 1) return fail(8, Severity::warning, "Matrix V failed singularity check!", -2);
  int ifail = 0;
  DSINV(f.NM, f.VINV, 30, ifail);
  if (ifail != 0) return fail(7, Severity::error, "Error from DSINV for error Mx ", -1);

  if (f.NUNM > 0) {
    WWKUNM();
    if (f.IERR != 0) {
      IERR = f.IERR;
      return;
    }
    for (int j = 0; j < f.NUNM; ++j) f.USTART[j] = f.XFIT[f.NM + j];
  }

  for (int i = 1; i <= NP; ++i) {
    if (AM[i - 1] >= 0) {
      f.BETAP[i - 1] = -1.0;
      continue;
    }
    double a[3], p[3], dp[9];
    particle_values(f.XFIT, i, a);
    WWPXYZ(jp_of(f.KCODE[i - 1]), a, p, dp);
    const double pp = norm3(p), pm = f.PMASS[i - 1];
    // A particle at rest keeps beta 0 away from the divisions by beta.
    f.BETAP[i - 1] = pp > 0 ? pp / std::sqrt(pp * pp + pm * pm) : -1.0;
  }
}

// ---------------------------------------------------------------- start values

void WWKUNM() {
  WwCfit& f = WWCFIT;
  const int np = nparticles();
  int n1 = 0, n12 = 0, n10 = 0, i1[2] = {0, 0}, i12 = 0, i10 = 0;
  double mx = 0, my = 0, mz = 0, me = f.ECMS;
  for (int i = 1; i <= np; ++i) {
    const int jp = jp_of(f.KCODE[i - 1]);
    if (jp == 1) {
      if (n1 < 2) i1[n1] = i;
      ++n1;
      continue;
    }
    if (jp == 12) {
      if (n12++ == 0) i12 = i;
      continue;
    }
    if (jp == 10) {
      if (n10++ == 0) i10 = i;
      continue;
    }
    double a[3], p[3], dp[9];
    particle_values(f.XFIT, i, a);
    WWPXYZ(jp, a, p, dp);
    mx -= p[0], my -= p[1], mz -= p[2];
    const double pm = f.PMASS[i - 1];
    me -= std::sqrt(pm * pm + p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  }
  auto set = [&](int l, int i, double v) { f.XFIT[f.kslot(l, i) - 1] = v; };
  const double pmiss = std::sqrt(mx * mx + my * my + mz * mz);
  if (n1 == 1 && n12 == 0 && n10 == 0) {
    set(3, i1[0], mz);
  } else if (n1 == 2 && n12 == 0 && n10 == 0) {
    set(3, i1[0], (mz + me) / 2);
    set(3, i1[1], (mz - me) / 2);
  } else if (n10 == 1 && n12 == 0 && n1 <= 1) {
    if (n1 == 1) set(3, i1[0], 0.0);
    // No missing momentum leaves the direction along the x axis.
    const double c = pmiss > 0 ? mz / pmiss : 0.0;
    set(1, i10, pmiss);
    set(2, i10, c / std::sqrt(std::max(1 - c * c, 1.0e-12)));
    set(3, i10, std::atan2(my, mx));
  } else if (n12 == 1 && n1 == 0 && n10 == 0) {
    set(1, i12, pmiss);
  } else {
    REPORT("WWKUNM", 1, Severity::error, "Combination of unmeasured parameters not coded");
    f.IERR = 4;
  }
}

// ---------------------------------------------------------------- constraints

void WWKC(int NCON) {
  WwCfit& f = WWCFIT;
  for (int& k : f.KCON) k = 0;
  f.NWMASS = 0;
  auto fail = [&](int code, const char* text) {
    REPORT("WWKC", code, Severity::error, text);
    f.IERR = 4;
  };
  if (NCON > 0) {
    if (NCON >= 3) f.KCON[0] = 1, f.KCON[1] = 2, f.KCON[2] = 3;
    if (NCON >= 4) f.KCON[3] = 4;
    if (NCON == 5) f.KCON[4] = 5;
    if (NCON == 6) f.KCON[5] = 5, f.KCON[6] = 6, f.NWMASS = 2;
    f.NCONS = NCON;
  } else {
    const int64_t c = -static_cast<int64_t>(NCON);
    int row = 0;
    int64_t rest = c;
    for (int d = 1; d <= 5; ++d, rest /= 10)
      if (rest % 10 != 0) f.KCON[d - 1] = ++row;
    if (rest != 0) {
      int iwmax = 0;
      for (int i = 1; i <= nparticles(); ++i) iwmax = std::max(iwmax, iw_of(f.KCODE[i - 1]));
      f.NWMASS = iwmax;
      if (iwmax == 0) return fail(1, "Mass constraints requested but IW not set");
      if (iwmax > 2) return fail(2, "Too many mass constraints for this codes");
      f.KCON[5] = ++row;
      if (iwmax == 2) f.KCON[6] = ++row;
    }
    f.NCONS = row;
  }
  if (f.NCONS <= f.NUNM || f.NCONS > wwfit::kNcMax) return fail(3, "Invalid number of constraints");
  if (f.KCON[0] == 0 || f.KCON[1] == 0 || f.KCON[2] == 0)
    return fail(4, "Fits without px,py,pz constraints not yet allowed");
  if (f.KCON[4] != 0 && f.KCON[5] != 0 && f.KCON[6] != 0) {
    if (f.WMFIX[0] != f.WMFIX[1]) return fail(5, "Invalid constraints on masses");
    f.KCON[4] = 0;
    --f.KCON[5];
    --f.KCON[6];
    --f.NCONS;
  }
}

void WWKCNS() {
  WwCfit& f = WWCFIT;
  const int np = nparticles(), n = f.NM + f.NUNM;
  std::fill(std::begin(f.FCON), std::end(f.FCON), 0.0);
  std::fill(std::begin(f.PWFIT), std::end(f.PWFIT), 0.0);
  std::fill(std::begin(f.DCON), std::end(f.DCON), 0.0);
  double dedx[30] = {};
  int owner[30] = {};  // the particle of each slot
  const int r4 = f.KCON[3];
  for (int j = 1; j <= np; ++j) {
    const int code = f.KCODE[j - 1], iw = iw_of(code);
    double a[3], p[3], dp[9];
    particle_values(f.XFIT, j, a);
    WWPXYZ(jp_of(code), a, p, dp);
    for (int r = 0; r < 3; ++r) f.FCON[r] += p[r];
    const double pp2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    const double beta = f.BETAP[j - 1];
    double e = 0, scale = 0;
    if (beta <= 0) {
      e = std::sqrt(f.PMASS[j - 1] * f.PMASS[j - 1] + pp2);
      scale = e > 0 ? 1 / e : 0;
    } else {
      const double pp = std::sqrt(pp2);
      e = pp / beta;
      scale = pp > 0 ? 1 / (beta * pp) : 0;
    }
    for (int l = 1; l <= 3; ++l) {
      const int s = f.kslot(l, j);
      owner[s - 1] = j;
      for (int r = 1; r <= 3; ++r) f.dcon(r, s) = dp[(r - 1) + 3 * (l - 1)];
      const double pdp = p[0] * dp[3 * (l - 1)] + p[1] * dp[1 + 3 * (l - 1)] + p[2] * dp[2 + 3 * (l - 1)];
      dedx[s - 1] = pdp * scale;
      if (r4 != 0) f.dcon(r4, s) = dedx[s - 1];
    }
    if (r4 != 0) f.FCON[r4 - 1] += e;
    if (iw > 0) {
      for (int c = 1; c <= 3; ++c) f.pwfit(c, iw) += p[c - 1];
      f.pwfit(4, iw) += e;
    }
  }
  if (r4 != 0) f.FCON[r4 - 1] -= f.ECMS;
  // A W space-like by rounding keeps the signed mass and no derivative.
  for (int k = 1; k <= 2; ++k) f.WMFIT[k - 1] = signed_mass(f.pwfit(4, k), f.pwfit(1, k), f.pwfit(2, k), f.pwfit(3, k));
  auto dmass = [&](int k, int s) {
    if (!(f.WMFIT[k - 1] > 0)) return 0.0;
    return (f.pwfit(4, k) * dedx[s - 1] - f.pwfit(1, k) * f.dcon(1, s) - f.pwfit(2, k) * f.dcon(2, s) -
            f.pwfit(3, k) * f.dcon(3, s)) /
           f.WMFIT[k - 1];
  };
  if (const int r5 = f.KCON[4]; r5 != 0) {
    f.FCON[r5 - 1] = f.WMFIT[0] - f.WMFIT[1];
    for (int s = 1; s <= n; ++s) {
      const int iw = owner[s - 1] > 0 ? iw_of(f.KCODE[owner[s - 1] - 1]) : 0;
      f.dcon(r5, s) = iw == 1 ? dmass(1, s) : iw == 2 ? -dmass(2, s) : 0.0;
    }
  }
  for (int k = 1; k <= std::min(f.NWMASS, 2); ++k) {
    const int r = f.KCON[4 + k];
    if (r == 0) continue;
    f.FCON[r - 1] = f.WMFIT[k - 1] - f.WMFIX[k - 1];
    for (int s = 1; s <= n; ++s) {
      const int iw = owner[s - 1] > 0 ? iw_of(f.KCODE[owner[s - 1] - 1]) : 0;
      f.dcon(r, s) = iw == k ? dmass(k, s) : 0.0;
    }
  }
}

// ---------------------------------------------------------------- iterations

namespace {

// S = B V B^T over the measured slots (8 x 8, leading dimension 8).
void make_s(double* s) {
  WwCfit& f = WWCFIT;
  const int nc = f.NCONS, nm = f.NM;
  double bv[8 * 30];  // (B V)(k, t)
  for (int k = 1; k <= nc; ++k)
    for (int t = 1; t <= nm; ++t) {
      double x = 0;
      for (int u = 1; u <= nm; ++u) x += f.dcon(k, u) * f.vmeas(u, t);
      bv[(k - 1) + 8 * (t - 1)] = x;
    }
  for (int k = 1; k <= nc; ++k)
    for (int l = 1; l <= nc; ++l) {
      double x = 0;
      for (int t = 1; t <= nm; ++t) x += bv[(k - 1) + 8 * (t - 1)] * f.dcon(l, t);
      s[(k - 1) + 8 * (l - 1)] = x;
    }
}

// SA = S^-1 A (nc x nu, leading dimension 8) and U = A^T S^-1 A (4 x 4).
void make_u(const double* sinv, double* sa, double* u) {
  WwCfit& f = WWCFIT;
  const int nc = f.NCONS, nm = f.NM, nu = f.NUNM;
  for (int k = 1; k <= nc; ++k)
    for (int j = 1; j <= nu; ++j) {
      double x = 0;
      for (int l = 1; l <= nc; ++l) x += sinv[(k - 1) + 8 * (l - 1)] * f.dcon(l, nm + j);
      sa[(k - 1) + 8 * (j - 1)] = x;
    }
  for (int i = 1; i <= nu; ++i)
    for (int j = 1; j <= nu; ++j) {
      double x = 0;
      for (int k = 1; k <= nc; ++k) x += f.dcon(k, nm + i) * sa[(k - 1) + 8 * (j - 1)];
      u[(i - 1) + 4 * (j - 1)] = x;
    }
}

// The error matrix of the fitted slots: 0 or the failure status.
int error_matrix() {
  WwCfit& f = WWCFIT;
  const int nc = f.NCONS, nm = f.NM, nu = f.NUNM;
  double s[64] = {};
  make_s(s);
  if (const int st = test_and_invert(nc, s, 8); st != 0) {
    if (st == 5) REPORT("WWFGO", 4, Severity::warning, "Matrix S (errs) failed singularity check!");
    else REPORT("WWFGO", 14, Severity::error, "Inversion of S (errs) failed in DSINV.");
    return st;
  }
  // SB = S^-1 B (nc x nm), H = B^T S^-1 B.
  double sb[8 * 30];
  for (int k = 1; k <= nc; ++k)
    for (int t = 1; t <= nm; ++t) {
      double x = 0;
      for (int l = 1; l <= nc; ++l) x += s[(k - 1) + 8 * (l - 1)] * f.dcon(l, t);
      sb[(k - 1) + 8 * (t - 1)] = x;
    }
  static double h[30 * 30];
  for (int a = 1; a <= nm; ++a)
    for (int b = 1; b <= nm; ++b) {
      double x = 0;
      for (int k = 1; k <= nc; ++k) x += f.dcon(k, a) * sb[(k - 1) + 8 * (b - 1)];
      h[(a - 1) + 30 * (b - 1)] = x;
    }
  if (nu >= 1) {
    double sa[8 * 4], u[16] = {};
    make_u(s, sa, u);
    if (const int st = test_and_invert(nu, u, 4); st != 0) {
      if (st == 5) REPORT("WWFGO", 5, Severity::warning, "Matrix U failed singularity check!");
      else REPORT("WWFGO", 15, Severity::error, "Inversion of U failed in DSINV.");
      return st;
    }
    // G = B^T S^-1 A (nm x nu); GU = G U^-1.
    double g[30 * 4], gu[30 * 4];
    for (int a = 1; a <= nm; ++a)
      for (int j = 1; j <= nu; ++j) {
        double x = 0;
        for (int k = 1; k <= nc; ++k) x += f.dcon(k, a) * sa[(k - 1) + 8 * (j - 1)];
        g[(a - 1) + 30 * (j - 1)] = x;
      }
    for (int a = 1; a <= nm; ++a)
      for (int j = 1; j <= nu; ++j) {
        double x = 0;
        for (int i = 1; i <= nu; ++i) x += g[(a - 1) + 30 * (i - 1)] * u[(i - 1) + 4 * (j - 1)];
        gu[(a - 1) + 30 * (j - 1)] = x;
      }
    for (int i = 1; i <= nu; ++i)
      for (int j = 1; j <= nu; ++j) f.vfit(nm + i, nm + j) = u[(i - 1) + 4 * (j - 1)];
    for (int a = 1; a <= nm; ++a)
      for (int j = 1; j <= nu; ++j) {
        double x = 0;
        for (int b = 1; b <= nm; ++b) x += f.vmeas(a, b) * gu[(b - 1) + 30 * (j - 1)];
        f.vfit(a, nm + j) = -x;
        f.vfit(nm + j, a) = -x;
      }
    for (int a = 1; a <= nm; ++a)
      for (int b = 1; b <= nm; ++b) {
        double x = 0;
        for (int j = 1; j <= nu; ++j) x += gu[(a - 1) + 30 * (j - 1)] * g[(b - 1) + 30 * (j - 1)];
        h[(a - 1) + 30 * (b - 1)] -= x;
      }
  }
  // VFIT = V - V H V.
  static double vh[30 * 30];
  for (int a = 1; a <= nm; ++a)
    for (int b = 1; b <= nm; ++b) {
      double x = 0;
      for (int c = 1; c <= nm; ++c) x += f.vmeas(a, c) * h[(c - 1) + 30 * (b - 1)];
      vh[(a - 1) + 30 * (b - 1)] = x;
    }
  for (int a = 1; a <= nm; ++a)
    for (int b = 1; b <= nm; ++b) {
      double x = 0;
      for (int c = 1; c <= nm; ++c) x += vh[(a - 1) + 30 * (c - 1)] * f.vmeas(c, b);
      f.vfit(a, b) = f.vmeas(a, b) - x;
    }
  return 0;
}

}  // namespace

void WWFGO(int NCON, float& prob_out, int& IERR) {
  WwCfit& f = WWCFIT;
  IERR = 0;
  f.IERR = 0;
  WWKC(NCON);
  if (f.IERR != 0) {
    IERR = f.IERR;
    return;
  }
  const double almin = WWFCTL.D(wwfctl::kAlmin), chimax = WWFCTL.D(wwfctl::kChimax);
  const double dchikc = WWFCTL.D(wwfctl::kDchikc), dchitc = WWFCTL.D(wwfctl::kDchitc);
  const double dchikt = WWFCTL.D(wwfctl::kDchikt), dchik = WWFCTL.D(wwfctl::kDchik);
  const int nitmax = WWFCTL.I(wwfctl::kNitmax);
  const int nc = f.NCONS, nm = f.NM, nu = f.NUNM, n = nm + nu;
  WWKCNS();
  double fac = 1.0, cp = 100.0, chip = 100.0;
  int npass = 0, status = 0;
  bool errors = false;
  double save[30];
  auto end = [&](int st) {
    IERR = f.IERR = st;
  };
  for (;;) {
    std::memcpy(save, f.XFIT, sizeof save);
    bool repeat = true;
    bool next = false;
    while (repeat && !next) {
      repeat = false;
      double r[8], s[64] = {};
      for (int k = 1; k <= nc; ++k) {
        double x = f.FCON[k - 1];
        for (int t = 1; t <= nm; ++t) x += f.dcon(k, t) * (f.XMEAS[t - 1] - f.XFIT[t - 1]);
        r[k - 1] = x;
      }
      make_s(s);
      if (const int st = test_and_invert(nc, s, 8); st != 0) {
        if (st == 5) REPORT("WWFGO", 2, Severity::warning, "Matrix S failed singularity check!");
        else REPORT("WWFGO", 12, Severity::error, "Inversion of S failed in DSINV.");
        return end(st);
      }
      double du[4] = {0, 0, 0, 0};
      if (nu >= 1) {
        double sa[8 * 4], u[16] = {};
        make_u(s, sa, u);
        if (const int st = test_and_invert(nu, u, 4); st != 0) {
          if (st == 5) REPORT("WWFGO", 3, Severity::warning, "Matrix W1 failed singularity check!");
          else REPORT("WWFGO", 13, Severity::error, "Inversion of W1 failed in DSINV.");
          return end(st);
        }
        double atsr[4];  // A^T S^-1 r
        for (int j = 1; j <= nu; ++j) {
          double x = 0;
          for (int k = 1; k <= nc; ++k) x += sa[(k - 1) + 8 * (j - 1)] * r[k - 1];
          atsr[j - 1] = x;
        }
        for (int i = 1; i <= nu; ++i) {
          double x = 0;
          for (int j = 1; j <= nu; ++j) x += u[(i - 1) + 4 * (j - 1)] * atsr[j - 1];
          du[i - 1] = -fac * x;
        }
      }
      double ra[8], lam[8];
      for (int k = 1; k <= nc; ++k) {
        double x = r[k - 1];
        for (int j = 1; j <= nu; ++j) x += f.dcon(k, nm + j) * du[j - 1];
        ra[k - 1] = x;
      }
      for (int k = 1; k <= nc; ++k) {
        double x = 0;
        for (int l = 1; l <= nc; ++l) x += s[(k - 1) + 8 * (l - 1)] * ra[l - 1];
        lam[k - 1] = x;
      }
      double btl[30];
      for (int t = 1; t <= nm; ++t) {
        double x = 0;
        for (int k = 1; k <= nc; ++k) x += f.dcon(k, t) * lam[k - 1];
        btl[t - 1] = x;
      }
      for (int t = 1; t <= nm; ++t) {
        double x = 0;
        for (int u2 = 1; u2 <= nm; ++u2) x += f.vmeas(t, u2) * btl[u2 - 1];
        double v = f.XMEAS[t - 1] - x;
        if (v <= 0 && WWSYPF.flag[t - 1] == 1) {
          REPORT("WWFGO", 1, Severity::info,
                 fortran::format("Negative value fixed: I=", I(3, t), ", eta=", G(10, 4, v)));
          v = WWSYPF.value[t - 1];
        }
        f.XFIT[t - 1] = v;
      }
      for (int j = 1; j <= nu; ++j) f.XFIT[nm + j - 1] += du[j - 1];
      WWKCNS();
      double chi2 = 0;
      std::fill(std::begin(f.CHIPAR), std::end(f.CHIPAR), 0.0);
      for (int a = 1; a <= nm; ++a) {
        double row = 0;
        const double da = f.XMEAS[a - 1] - f.XFIT[a - 1];
        for (int b = 1; b <= nm; ++b) row += da * f.vinv(a, b) * (f.XMEAS[b - 1] - f.XFIT[b - 1]);
        chi2 += row;
        f.CHIPAR[(a - 1) / 3] += row;
      }
      double c = 0;
      for (int k = 1; k <= nc; ++k) c += std::fabs(2 * lam[k - 1] * f.FCON[k - 1]);
      f.CHITOT = chi2 + c;
      ++npass;
      const bool conv = std::fabs(c - cp) < dchikc && std::fabs(chi2 - chip) < dchitc * chi2 && c < dchikt * chi2;
      if (!std::isfinite(f.CHITOT)) {
        // A step that ran away counts as a chi-square beyond any limit.
        status = 3;
      } else if (npass > nitmax) {
        status = 1;
        errors = true;
      } else if (conv) {
        errors = true;
      } else if (npass > 2 && f.CHITOT > chimax) {
        status = 3;
      } else if (c > dchik * cp && c > dchikt * chi2 && npass >= 2) {
        if (fac == almin) {
          status = 7;
        } else {
          fac = std::max(fac * 0.5, almin);
          std::memcpy(f.XFIT, save, sizeof save);
          WWKCNS();
          repeat = true;
          continue;
        }
      } else {
        fac = std::min(fac + 0.1, 1.0);
        cp = c;
        chip = chi2;
        next = true;
        continue;
      }
      goto done;
    }
  }
done:
  (void)n;
  if (errors) {
    if (const int st = error_matrix(); st != 0) return end(st);
  }
  {
    float prob = 0;
    if (WWFCTL.I(wwfctl::kExclude) == 1) {
      const double d7 = nm >= 7 ? f.vinv(7, 7) * std::pow(f.XMEAS[6] - f.XFIT[6], 2) : 0.0;
      // The slot-7 term can exceed the total through the correlations.
      const double x = std::max(0.0, f.CHITOT - d7);
      prob = PROB(static_cast<float>(x), f.NCONS - f.NUNM - 1);
      WWFCTL.I(wwfctl::kExclude) = 0;
    } else {
      prob = PROB(static_cast<float>(f.CHITOT), f.NCONS - f.NUNM);
    }
    prob_out = prob;
    if (prob <= WWFCTL.R(wwfctl::kProbCut) && status < 2) status = 2;
  }
  end(status);
}

// ---------------------------------------------------------------- results

void WWMASA(int NP, const float* PARF, const float* ERRF, int NDP, const float* MP, const int32_t* KCODE, float* WM,
            float* WERR) {
  if (NP > wwfit::kNpart) {
    REPORT("WWMASA", 1, Severity::error, "Too many particles, masses not calculated");
    return;
  }
  if (NP < 0) NP = 0;
  double pw[2][4] = {};
  float dq[2][4][30] = {};  // d(px, py, pz, E of W k)/d(parameter)
  for (int i = 1; i <= NP; ++i) {
    const int iw = iw_of(KCODE[i - 1]);
    if (iw != 1 && iw != 2) continue;
    double a[3], p[3], dp[9];
    for (int l = 0; l < 3; ++l) a[l] = PARF[3 * (i - 1) + l];
    WWPXYZ(jp_of(KCODE[i - 1]), a, p, dp);
    const double e = std::sqrt(static_cast<double>(MP[i - 1]) * MP[i - 1] + p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int c = 0; c < 3; ++c) pw[iw - 1][c] += p[c];
    pw[iw - 1][3] += e;
    for (int l = 0; l < 3; ++l) {
      const int j = 3 * (i - 1) + l;
      for (int c = 0; c < 3; ++c) dq[iw - 1][c][j] = static_cast<float>(dp[c + 3 * l]);
      const double pdp = p[0] * dp[3 * l] + p[1] * dp[1 + 3 * l] + p[2] * dp[2 + 3 * l];
      dq[iw - 1][3][j] = e > 0 ? static_cast<float>(pdp / e) : 0.0f;
    }
  }
  float dm[2][30] = {};
  for (int k = 0; k < 2; ++k) {
    const float ex = static_cast<float>(pw[k][3]), px = static_cast<float>(pw[k][0]);
    const float py = static_cast<float>(pw[k][1]), pz = static_cast<float>(pw[k][2]);
    const float m2 = ex * ex - px * px - py * py - pz * pz;
    WM[k] = m2 > 0 ? std::sqrt(m2) : m2;
    for (int j = 0; j < 3 * NP; ++j) {
      float d = ex * dq[k][3][j] - px * dq[k][0][j] - py * dq[k][1][j] - pz * dq[k][2][j];
      if (WM[k] > 0) d /= WM[k];
      dm[k][j] = d;
    }
  }
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      double sum = 0;
      for (int i = 0; i < 3 * NP; ++i)
        for (int j = 0; j < 3 * NP; ++j) {
          const float t = dm[a][i] * ERRF[i + static_cast<size_t>(NDP) * j] * dm[b][j];
          if (std::fabs(t) >= 1.0e-20f) sum += t;
        }
      WERR[a + 2 * b] = static_cast<float>(sum);
    }
}

void WWFRES(float* PARF, float* ERRF, int NDP, float* WM, float* WERR) {
  WwCfit& f = WWCFIT;
  const int n = f.NM + f.NUNM, np = n / 3;
  auto slot = [&](int k) { return f.kslot((k - 1) % 3 + 1, (k - 1) / 3 + 1); };
  for (int k = 1; k <= n; ++k) {
    PARF[k - 1] = static_cast<float>(f.XFIT[slot(k) - 1]);
    for (int j = 1; j <= n; ++j) ERRF[(j - 1) + static_cast<size_t>(NDP) * (k - 1)] = static_cast<float>(f.vfit(slot(j), slot(k)));
  }
  float mp[10] = {};
  for (int i = 1; i <= np; ++i) {
    const double beta = f.BETAP[i - 1];
    if (beta <= 0) {
      mp[i - 1] = static_cast<float>(f.PMASS[i - 1]);
      continue;
    }
    double a[3], p[3], dp[9];
    particle_values(f.XFIT, i, a);
    WWPXYZ(jp_of(f.KCODE[i - 1]), a, p, dp);
    mp[i - 1] = static_cast<float>(norm3(p) * std::sqrt(std::max(0.0, 1 / (beta * beta) - 1)));
  }
  WWMASA(np, PARF, ERRF, NDP, mp, f.KCODE, WM, WERR);
}

// ---------------------------------------------------------------- print

void WWPRTF() {
  WwCfit& f = WWCFIT;
  const int ndf = f.NCONS - f.NUNM;
  print_line(fortran::format(X(10), "WW fit results event ", I(8, CRO.I(cro::kExperiment)), I(8, CRO.I(cro::kRun)),
                             I(8, CRO.I(cro::kEvent))));
  const float prob = ndf > 0 ? PROB(static_cast<float>(std::max(0.0, f.CHITOT)), ndf) : 0.0f;
  print_line(fortran::format(X(10), "Ierr, Chi2, Prob, NDF ", I(4, f.IERR), F(12, 3, f.CHITOT), F(8, 4, prob),
                             I(3, ndf)));
  if (f.IERR > 2) return;
  if (WWFCTL.R(wwfctl::kProbCut) > prob && CRO.I(cro::kDebug) == 0) return;
  print_line(fortran::format(X(2), " NT", " NW ", X(8), X(2), "Mass  ", X(4), "P   ", X(4), "DP  ", X(4), "CtTh",
                             X(3), "DCtTh", X(4), "Phi ", X(4), "DPhi", X(4), "Chi2", X(4), "Px  ", X(4), "Py  ",
                             X(4), "Pz  "));
  const int np = nparticles();
  auto momentum = [&](const double* x, int i, double p[3]) {
    double a[3], dp[9];
    particle_values(x, i, a);
    WWPXYZ(jp_of(f.KCODE[i - 1]), a, p, dp);
  };
  for (int w = 0; w <= 2; ++w) {
    for (int i = 1; i <= np; ++i) {
      const int code = f.KCODE[i - 1];
      if (iw_of(code) != w) continue;
      double pm[3], pf[3];
      momentum(f.XMEAS, i, pm);
      momentum(f.XFIT, i, pf);
      if (jp_of(code) < 10) {
        double v[3], e[3];
        for (int l = 1; l <= 3; ++l) {
          const int s = f.kslot(l, i);
          v[l - 1] = f.XMEAS[s - 1];
          e[l - 1] = std::sqrt(std::fabs(f.vmeas(s, s)));
        }
        print_line(fortran::format(X(2), I(3, i), I(3, w), X(1), "Measd   ", F(8, 3, f.PMASS[i - 1]), F(8, 3, v[0]),
                                   F(8, 3, e[0]), F(8, 4, v[1]), F(8, 4, e[1]), F(8, 4, v[2]), F(8, 4, e[2]), X(8),
                                   F(8, 3, pm[0]), F(8, 3, pm[1]), F(8, 3, pm[2])));
      } else {
        print_line(fortran::format(X(2), I(3, 0), I(3, w), X(1), "Missing ", F(8, 3, f.PMASS[i - 1]),
                                   F(8, 3, f.USTART[0]), X(8), F(8, 4, f.USTART[1]), X(8), F(8, 4, f.USTART[2]), X(8),
                                   X(8), F(8, 3, pm[0]), F(8, 3, pm[1]), F(8, 3, pm[2])));
      }
      double a[3];
      particle_values(f.XFIT, i, a);
      print_line(fortran::format(X(9), "Fitted  ", X(8), F(8, 3, a[0]), X(8), F(8, 4, a[1]), X(8), F(8, 4, a[2]),
                                 X(8), F(8, 3, f.CHIPAR[i - 1]), F(8, 3, pf[0]), F(8, 3, pf[1]), F(8, 3, pf[2])));
    }
    if (w >= 1)
      print_line(fortran::format(X(5), I(3, w), X(1), " <W>    ", F(8, 3, f.WMFIT[w - 1]), X(48), F(8, 3, 0.0),
                                 F(8, 3, f.pwfit(1, w)), F(8, 3, f.pwfit(2, w)), F(8, 3, f.pwfit(3, w)),
                                 F(8, 3, f.pwfit(4, w))));
  }
}

// ---------------------------------------------------------------- the entry

void WWFIT(int NP, int NUP, const float* PAR, const float* ERR, int NDP, const float* AM, const int32_t* KCODE,
           int NCON, const float* WMF, const std::string& option, float* PARF, float* ERRF, float* WM, float* WERR,
           float& prob_out, int& IERR) {
  bool digits = false, print = false;
  for (size_t k = 0; k < std::min<size_t>(2, option.size()); ++k) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(option[k])));
    if (c == 'C') digits = true;
    if (c == 'P') print = true;
  }
  WWFSET(NP, NUP, PAR, ERR, NDP, AM, KCODE, WMF, IERR);
  if (IERR != 0) return;
  WWFGO(digits ? -NCON : NCON, prob_out, IERR);
  WWFRES(PARF, ERRF, NDP, WM, WERR);
  if (print) WWPRTF();
}

namespace wwfctl {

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

}  // namespace wwfctl
