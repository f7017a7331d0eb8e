// The default road's per-track routines: electron tag, closest cluster,
// candidate lists and windows, resolutions, the pion shower model and the
// compensation factors. Objects are read from /MTTRAK/.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"

using namespace mt;
using mt::detail::cos_bin20;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

float T(Track a, int t) { return MTTRAK.R(ct(a, t)); }

// abs(phi difference) folded into 0..pi.
float dphi(float a, float b) {
  // One fold is enough for angles less than a full turn apart: 0.1 and 6.2 differ by 6.1, which
  // folds to about 0.18.
  float d = std::fabs(a - b);
  if (d > kPi) d = kTwoPi - d;
  return d;
}

// The window margin max(0, c0 + c1 x + c2 x^2) of a table row.
float margin(const float (*tab)[3], int bin, float x) {
  const float* c = tab[bin - 1];
  return std::max(0.0f, c[0] + c[1] * x + c[2] * x * x);
}

// The angle inside the cluster's extent widened by the track error and
// the margin; an extent in phi that crosses zero is opened up past 2 pi.
bool inside(float th, float ph, float dth, float dph, float at, float ap, float t1, float t2, float p1, float p2) {
  // The negated test also rejects angles that are no number.
  if (!(t1 - dth - at <= th && th <= t2 + dth + at)) return false;
  if (p1 > p2) {
    p2 += kTwoPi;
    if (ph < p1) ph += kTwoPi;
  }
  return p1 - dph - ap <= ph && ph <= p2 + dph + ap;
}

// The track's angles and errors at the HCAL, or at the ECAL when it has no
// HCAL impact point.
void hcal_angles(int t, float& th, float& ph, float& dth, float& dph) {
  th = T(THHC, t);
  ph = T(PHHC, t);
  dth = T(DTHH, t);
  dph = T(DPHH, t);
  // Theta on the beam axis together with phi 0 marks a missing HCAL point. Both are required, so a
  // track along the axis with another phi keeps its HCAL values. Angles and errors are replaced
  // together, so they describe the same surface.
  if (std::fabs(std::fabs(std::cos(th)) - 1.0f) < 1e-7f && std::fabs(ph) < 1e-7f) {
    th = T(THEC, t);
    ph = T(PHEC, t);
    dth = T(DTHE, t);
    dph = T(DPHE, t);
  }
}

// Beyond 0.5 and 100 the margins stay at their end values, so the quadratic in margin is not
// extrapolated.
float window_x(float p) { return std::log(std::min(std::max(p, 0.5f), 100.0f)); }

// A sort key that is a number (no number sorts last).
float key(float d) { return std::isnan(d) ? 1e30f : d; }

void too_many(const char* routine, int ictr, int n) {
  REPORT(routine, 2, Severity::warning,
         fortran::format("Too many Number of MaTching CANdidate", " ICTR=", fortran::I(2, ictr), " NMTCAN=",
                         fortran::I(2, n)));
}

}  // namespace

// Sets the remaining energy of each cluster to its starting value, overwriting whatever was left
// there before.
void MTFECL(int nec, int nhc) {
  for (int k = 1; k <= nec; ++k) MTCTCL.R(ec_rem(k)) = MTTRAK.R(ec(EE, k));
  const bool mc = MTTRAK.I(kIexp) >= 1000;
  for (int k = 1; k <= nhc; ++k) {
    const int sour = MTTRAK.I(hc(HSOUR, k));
    float f = 1.0f;
    if (mc) {
      // The first matching bit decides: a source word with both 0x200 and 0x400 set takes kSmhb.
      // With none of the three set the factor stays 1.
      if (sour & 0x200) f = MTPRM.R(kSmhb);
      else if (sour & 0x400) f = MTPRM.R(kSmhe);
      else if (sour & 0x800) f = MTPRM.R(kSmhp);
    }
    MTCTCL.R(hc_rem(k)) = f * MTTRAK.R(hc(HET, k));
  }
}

// Combines an angular and an energy term in quadrature and keeps the smallest. With no cluster in
// the window keca stays 0 and dist 9999, so callers must test keca before using it as an index.
void MTLC2E(int ictr, int nec, int& keca, float& dist) {
  keca = 0;
  dist = 9999.0f;
  const float th = T(THEC, ictr), ph = T(PHEC, ictr), p = T(P, ictr);
  const float wt = std::max(T(DTHE, ictr), 0.05f), wp = std::max(T(DPHE, ictr), 0.05f);
  for (int k = 1; k <= nec; ++k) {
    const float dt = std::fabs(th - MTTRAK.R(ec(ETHET, k))), dp = dphi(ph, MTTRAK.R(ec(EPHI, k)));
    if (!(dt < wt && dp < wp)) continue;
    const float e = MTTRAK.R(ec(EE, k));
    // Both differences passed their cuts, so this term is below 1, and the energy term decides as
    // soon as the mismatch exceeds a few s.
    const float w = std::sqrt(dt * dt + dp * dp) / std::sqrt(wt * wt + wp * wp);
    // The cluster's own error counts only when it is above 6 % of sqrt(E). With p = 10, e = 9 and
    // a small error, s is 0.18 and the energy term about 5.6.
    const float s = std::max(0.06f * std::sqrt(e), MTTRAK.R(ec(EDE, k)));
    const float tt = std::fabs(p - e) / s;
    const float d = std::sqrt(w * w + tt * tt);
    // The strict comparison leaves a tie with the lower cluster number, and a distance that is no
    // number is not accepted.
    if (d < dist) {
      dist = d;
      keca = k;
    }
  }
}

void MTPID(int ictr, int nec, std::string& code) {
  code = "PI";
  int k = 0;
  float d = 0;
  MTLC2E(ictr, nec, k, d);
  if (k == 0) return;
  const float e = MTTRAK.R(ec(EE, k)), p = T(P, ictr);
  // Only the closest cluster is tested, and both limits are exclusive: at P = 10 its energy must
  // lie between 7 and 13.
  if (0.7f * p < e && e < 1.3f * p) code = "EL";
}

namespace {

// A track's window at a calorimeter: its angles and their errors, with the
// margins of its momentum and dip (one track is tried on every cluster).
struct Window {
  float th, ph, dth, dph, at, ap;
};

// Depends on the track alone, which lets MTMC2E build it once ahead of its cluster loop.
Window ec_window(int ictr) {
  const float th = T(THEC, ictr), ph = T(PHEC, ictr), p = T(P, ictr);
  const int b = cos_bin20(std::fabs(std::cos(th)));
  const float x = window_x(p);
  return {th, ph, T(DTHE, ictr), T(DPHE, ictr), margin(detail::kEcTheta, b, x), margin(detail::kEcPhi, b, x)};
}

Window hc_window(int ictr) {
  float th, ph, dth, dph;
  hcal_angles(ictr, th, ph, dth, dph);
  // The bin comes from the angles hcal_angles settled on, so a track without an HCAL point is
  // binned by its ECAL theta.
  const int b = cos_bin20(std::fabs(std::cos(th)));
  const float x = window_x(T(P, ictr));
  return {th, ph, dth, dph, margin(detail::kHcTheta, b, x), margin(detail::kHcPhi, b, x)};
}

bool ec_inside(const Window& w, int k) {
  return inside(w.th, w.ph, w.dth, w.dph, w.at, w.ap, MTTRAK.R(ec(ETHE1, k)), MTTRAK.R(ec(ETHE2, k)),
                MTTRAK.R(ec(EPHI1, k)), MTTRAK.R(ec(EPHI2, k)));
}

bool hc_inside(const Window& w, int k) {
  return inside(w.th, w.ph, w.dth, w.dph, w.at, w.ap, MTTRAK.R(hc(HTHE1, k)), MTTRAK.R(hc(HTHE2, k)),
                MTTRAK.R(hc(HPHI1, k)), MTTRAK.R(hc(HPHI2, k)));
}

}  // namespace

void MTEMT(int ictr, int keca, int& iok) { iok = ec_inside(ec_window(ictr), keca) ? 1 : 0; }

void MTHMT(int ictr, int khca, int& iok) { iok = hc_inside(hc_window(ictr), khca) ? 1 : 0; }

// Lists the clusters inside the track's window, nearest first in angle and in energy against the
// expected pion shower. The caller's list and dist need room for nmax entries.
void MTMC2E(int ictr, int nec, int nmax, int& nmt, int* list, float* dist) {
  nmt = 0;
  const float th = T(THEC, ictr), ph = T(PHEC, ictr), p = T(P, ictr);
  // The momentum-dependent widths act as lower limits, so a very small track error does not blow
  // up the angular term.
  const float wt = std::max(T(DTHE, ictr), MTDTEM(p)), wp = std::max(T(DPHE, ictr), MTDPEM(p));
  const float cost = std::cos(th);
  const float exp = MTHSHW(1, p, cost), sig = MTHSHW(3, p, cost);
  struct Cand {
    int k;
    float d;
  };
  std::vector<Cand> c;
  int count = 0;
  const Window w = ec_window(ictr);
  for (int k = 1; k <= nec; ++k) {
    if (!ec_inside(w, k)) continue;
    // The limit applies in cluster order, before the sort. Each further candidate is reported and
    // dropped, and count goes back to nmax.
    if (++count > nmax) {
      too_many("MTMC2E", ictr, count);
      count = nmax;
      continue;
    }
    const float dt = std::fabs(th - MTTRAK.R(ec(ETHET, k))), dp = dphi(ph, MTTRAK.R(ec(EPHI, k)));
    const float e = std::fabs(exp - MTTRAK.R(ec(EE, k))) / sig;
    c.push_back({k, std::sqrt((dt * dt + dp * dp) / (wt * wt + wp * wp) + e * e)});
  }
  // MTHSHW can return 0 for sig, and 0 / 0 is no number. Comparing such values directly would
  // break the ordering std::stable_sort relies on, so key maps them to 1e30. Equal distances keep
  // cluster order.
  std::stable_sort(c.begin(), c.end(), [](const Cand& a, const Cand& b) { return key(a.d) < key(b.d); });
  nmt = int(c.size());
  for (int i = 0; i < nmt; ++i) {
    list[i] = c[i].k;
    dist[i] = c[i].d;
  }
}

// Works like MTMC2E but ranks by energy alone, highest first, and returns the energies in place of
// distances.
void MTMC2H(int ictr, int nhc, int nmax, int& nmt, int* list, float* engy) {
  nmt = 0;
  struct Cand {
    int k;
    float e;
  };
  std::vector<Cand> c;
  int count = 0;
  const Window w = hc_window(ictr);
  for (int k = 1; k <= nhc; ++k) {
    if (!hc_inside(w, k)) continue;
    if (++count > nmax) {
      too_many("MTMC2H", ictr, count);
      count = nmax;
      continue;
    }
    // HET is used only for a cluster with a positive HNTOW; otherwise HE stands in, both for the
    // ranking and for the returned energy.
    c.push_back({k, MTTRAK.I(hc(HNTOW, k)) > 0 ? MTTRAK.R(hc(HET, k)) : MTTRAK.R(hc(HE, k))});
  }
  // The negated energies turn the ascending sort into a descending one.
  std::stable_sort(c.begin(), c.end(), [](const Cand& a, const Cand& b) { return key(-a.e) < key(-b.e); });
  nmt = int(c.size());
  for (int i = 0; i < nmt; ++i) {
    list[i] = c[i].k;
    engy[i] = c[i].e;
  }
}

// Upper limits are exclusive in these step functions: P = 4 already takes 0.0536. The width is not
// monotonic, being largest between 1.5 and 4.
float MTDTEM(float p) { return p < 1.5f ? 0.04422f : p < 4.0f ? 0.067f : p < 6.0f ? 0.0536f : 0.03685f; }
float MTDPEM(float p) { return p < 1.5f ? 0.0871f : p < 2.5f ? 0.0938f : p < 4.5f ? 0.0804f : 0.06432f; }
float MTDTHM(float p) { return p < 2.0f ? 0.05695f : p < 8.0f ? 0.12395f : p < 15.0f ? 0.1407f : 0.1072f; }
float MTDPHM(float p) {
  return p < 2.0f ? 0.134f : p < 4.0f ? 0.2144f : p < 8.0f ? 0.1474f : p < 15.0f ? 0.134f : 0.1005f;
}

float MTHSHW(int mode, float p, float costh) {
  // Above 1000 the parametrisation is bypassed and P itself is returned, whatever the mode.
  if (p > 1000.0f) return p;
  if (!(p > 0.0f)) return 0.0f;
  const int b = cos_bin20(std::fabs(costh));
  // The floor applies to the logarithm only: P = 0.2 uses the fractions at ln 0.5, still
  // multiplied by 0.2.
  const float x = std::log(std::max(p, 0.5f));
  auto cubic = [&](const float (*tab)[4]) {
    const float* c = tab[b - 1];
    return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
  };
  const float m = cubic(detail::kShMean);
  const float f1 = m * MT200D.R(8);
  float f;
  if (mode == 1) f = f1;
  else if (mode == 2) f = cubic(detail::kShQ60) - m;
  else if (mode == 3) f = cubic(detail::kShQ70) - f1;
  else f = 0.0f;
  // Modes 2 and 3 are differences and may be negative; they are cut off at 0, so a caller dividing
  // by the result must expect 0.
  return std::max(f * p, 0.0f);
}

namespace {

// The compensation ramp and its calorimeter response, 0 when off.
bool compensation(float p, float& c, float& e) {
  // On a false return c and e are left unset, so callers may read them only after true.
  if (MTCNTL.I(kCmpn) == 0 || !(p > MT200D.R(6))) return false;
  const float p0 = MT200D.R(4), p1 = MT200D.R(5), cmax = MT200D.R(7);
  // Linear from 1 at p0 to cmax at p1. With p0 = 2, p1 = 10 and cmax = 1.4, P = 6 gives c = 1.2.
  if (p < p0) c = 1.0f;
  else if (p > p1) c = cmax;
  else c = (cmax - 1.0f) * (p - p0) / (p1 - p0) + 1.0f;
  // The constants add up so that c = 1 gives e = 1 and both factors below become 1. For c = 1.2, e
  // is about 1.158, MTJCEC about 1.036 and MTJCHC about 0.864.
  e = (49.21f * c + 13.12f) / 62.33f;
  return true;
}

}  // namespace

float MTJCCT(float) { return 1.0f; }
float MTJCEC(float p) {
  float c, e;
  return compensation(p, c, e) ? c / e : 1.0f;
}
float MTJCHC(float p) {
  float c, e;
  return compensation(p, c, e) ? 1.0f / e : 1.0f;
}
