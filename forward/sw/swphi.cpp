// The shower azimuth from the sharing of its energy between neighbouring
// towers: energy weighting, the linearized formula or the smoothing
// formula (SWPPOSM), and the conversions between a tower and an azimuth.
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr float kPi = fortran::pi<float>;

float into_circle(float phi) { return PROXIM(phi, kPi); }

// Weight of a layer in the tower energies: deeper layers carry the shower.
float layer_weight(int l) { return l <= 5 ? 0.1f : l <= 10 ? 0.5f : l <= 15 ? 1.0f : 2.0f; }

// Radiation lengths in front of layer l.
float depth_x0(int l) { return SWSURV.R(3686 + l); }

// The energy-weighted tower sums of the listed pad columns (pads above 20
// counts): ET and its depth moment RT by tower, the largest tower B (0 when
// none is positive) and the energies of B and its neighbours.
struct Towers {
  float et[33] = {}, rt[33] = {};
  int b = 0;
  float eb = 0, el = 0, eh = 0;
};
Towers tower_energies(int iend, const int* rows, const int* tows, int n) {
  Towers s;
  for (int i = 0; i < n; ++i) {
    const int r = rows[i], t = tows[i];
    if (r < 1 || r > 32 || t < 1 || t > 32) continue;
    for (int l = 1; l <= 19; ++l) {
      const float v = sww::PCOR(r, l, t, iend);
      if (!(v > 20)) continue;
      s.et[t] += layer_weight(l) * v;
      s.rt[t] += layer_weight(l) * v * depth_x0(l);
    }
  }
  float best = 0;
  for (int t = 1; t <= 32; ++t)
    if (s.et[t] > best) best = s.et[t], s.b = t;
  if (s.b > 0) s.eb = s.et[s.b], s.el = s.et[sw_wrap(s.b - 1)], s.eh = s.et[sw_wrap(s.b + 1)];
  return s;
}

float centre(int iend, int t) {
  float phi = 0;
  SWT2PH(iend, t, phi);
  return phi;
}

// The shower's tower from the tower energies: false after the routine's
// message when none holds energy; otherwise the tower, its centre and the
// mean depth, and whether the energy is shared with a neighbour at all.
enum class Share { none, alone, shared };
Share shower_tower(const char* routine, int code, const Towers& s, int iend, int& itmax, float& phi, float& dphi,
                   float& ratio) {
  if (s.b == 0 || s.eb <= 0.1f) {
    itmax = -1, phi = 0, dphi = -1;
    REPORT(routine, code, Severity::warning, fortran::format("Failed to Determine Phi ", F(9, 3, s.eb)));
    return Share::none;
  }
  itmax = s.b, ratio = s.rt[s.b] / s.et[s.b], phi = centre(iend, s.b);
  if (2 * s.eb - s.el - s.eh <= 10) {
    dphi = 0.05f;
    return Share::alone;
  }
  return Share::shared;
}

// The smoothing formula's parameters (C, D, E, F) by end and by the range
// of the row carrying most of the energy.
struct Smooth {
  float c, d, e, f;
};
constexpr int kRowTop[6] = {8, 12, 16, 20, 24, 32};
constexpr Smooth kSmooth[2][6] = {
    {{0.1703f, 9055, 23.42f, 0.007111f},
     {0.1683f, 10260, 20.32f, 0.006997f},
     {0.1754f, 10960, 18.01f, 0.006331f},
     {0.169f, 12580, 15.57f, 0.006428f},
     {0.1426f, 15820, 12.08f, 0.007183f},
     {0.128f, 18880, 10.02f, 0.007761f}},
    {{0.1733f, 8951, 23.76f, 0.007028f},
     {0.1803f, 9447, 21.78f, 0.006534f},
     {0.1932f, 10110, 19.91f, 0.005979f},
     {0.1917f, 11600, 17.08f, 0.005857f},
     {0.1479f, 15760, 13.24f, 0.007684f},
     {0.1333f, 17640, 10.92f, 0.00766f}},
};
Smooth smoothing(int iend, int mr) {
  for (int k = 0; k < 6; ++k)
    if (mr <= kRowTop[k]) return kSmooth[iend - 1][k];
  return kSmooth[iend - 1][0];
}

}  // namespace

void SWT2PH(int iend, int itower, float& phi) {
  if (iend != 1 && iend != 2) {
    REPORT("SWT2PH", 1, Severity::error, fortran::format(I(12, iend), " is a bad end"));
    return;
  }
  if (itower < 1 || itower > 32) {
    REPORT("SWT2PH", 2, Severity::error, fortran::format(I(12, itower), " is a bad tower number"));
    return;
  }
  phi = into_circle(iend == 1 ? kPi / 2 + itower * kPi / 16 : kPi / 2 - itower * kPi / 16);
}

void SWPH2T(int iend, float phi, float& t) {
  if (iend != 1 && iend != 2) {
    REPORT("SWPH2T", 1, Severity::error, fortran::format(I(12, iend), " is a bad end"));
    return;
  }
  const float a = PROXIM(phi - 17 * kPi / 32, kPi);
  t = a * 16 / kPi + 1;
  if (iend == 2) t = 33 - t;
  while (t < 1) t += 32;
  while (t >= 33) t -= 32;
}

void SWPPO1(int iend, const int* tows, int n, int& itmax, float& phi) {
  bool marked[33] = {};
  for (int i = 0; i < n; ++i)
    if (tows[i] >= 1 && tows[i] <= 32) marked[tows[i]] = true;
  itmax = -1;
  float best = -99999.0f;
  for (int t = 1; t <= 32; ++t)
    if (marked[t] && swd::tsum(t, iend) > best) best = swd::tsum(t, iend), itmax = t;
  if (itmax < 0) {
    phi = 0;
    return;
  }
  // The energy of the back half of the shower in the tower and its two
  // neighbours, the weights unwrapped so that tower 32 and tower 1 average.
  double se = 0, sk = 0;
  for (int k = itmax - 1; k <= itmax + 1; ++k) {
    float e = 0;
    for (int l = 10; l <= 19; ++l) e += (l >= 16 ? 2.0f : 1.0f) * sww::TLSUM(l, sw_wrap(k), iend);
    se += e, sk += k * e;
  }
  const float p = se > 0 ? static_cast<float>(sk / se) : static_cast<float>(itmax);
  phi = into_circle(iend == 1 ? kPi / 2 + p * kPi / 16 : kPi / 2 - p * kPi / 16);
}

void SWPPO2(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio) {
  const Towers s = tower_energies(iend, rows, tows, n);
  const Share share = shower_tower("SWPPO2", 2, s, iend, itmax, phi, dphi, ratio);
  if (share == Share::none) pdw = 0;
  if (share != Share::shared) return;
  const float eb = s.eb, el = s.el, eh = s.eh;
  if (el > 10 && eh > 10 && eb > eh && eb > el) {
    pdw = (eh - el) / (2 * eb - el - eh);
    if (std::abs(pdw) < 1) {
      const float step = (iend == 1 ? 1 : -1) * kPi / 32;
      phi += pdw * step / (0.9f * std::abs(pdw) + 0.1f);
    } else {
      REPORT("SWPPO2", 1, Severity::warning,
             fortran::format("BOGUS value of PDW ", F(9, 3, pdw), F(9, 3, el), F(9, 3, eb), F(9, 3, eh)));
    }
    dphi = 0.025f;
    phi = into_circle(phi);
    return;
  }
  const int partner = el > 10 ? sw_wrap(s.b - 1) : eh > 10 ? sw_wrap(s.b + 1) : 0;
  if (partner == 0) {
    dphi = 0.05f;
    return;
  }
  float a = phi;
  const float b = centre(iend, partner);
  if (std::abs(a - b) > 1) a += 2 * kPi;
  phi = into_circle((a + b) / 2);
  dphi = 0.04f;
}

void SWPPO3(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio) {
  float srow[33] = {};
  for (int i = 0; i < n; ++i) {
    const int r = rows[i], t = tows[i];
    if (r < 1 || r > 32 || t < 1 || t > 32) continue;
    for (int l = 1; l <= 19; ++l)
      if (const float v = sww::PCOR(r, l, t, iend); v > 20) srow[r] += v;
  }
  int mr = 0;
  float best = 0;
  for (int r = 1; r <= 32; ++r)
    if (srow[r] > best) best = srow[r], mr = r;
  if (mr == 0 || best <= 0.1f) {
    itmax = -2, pdw = -5, phi = 0, dphi = -2, ratio = 0;
    REPORT("SWPPO3", 5, Severity::warning, fortran::format("Failed to Determine Radial Range ", F(9, 3, best)));
    return;
  }
  const Smooth c = smoothing(iend, mr);
  const Towers s = tower_energies(iend, rows, tows, n);
  const Share share = shower_tower("SWPPO3", 4, s, iend, itmax, phi, dphi, ratio);
  if (share == Share::none) pdw = -4, ratio = 0;
  if (share != Share::shared) return;
  const float eb = s.eb, el = s.el, eh = s.eh;
  const float p = (eh - el) / (2 * eb - el - eh);
  auto bogus = [&](int code, const char* text) {
    REPORT("SWPPO3", code, Severity::warning,
           fortran::format(text, F(9, 3, p), F(9, 3, el), F(9, 3, eb), F(9, 3, eh)));
  };
  bool allowed = false;
  if (el <= 10 && eh <= 10) {
    dphi = 0.05f;
    return;
  } else if (el <= 10) {
    dphi = 0.04f, pdw = p, allowed = std::abs(p) <= 1;
    if (!allowed) bogus(2, "BOGUS value of PDW for 2-tower(case.A)");
  } else if (eh > 10 && eb > eh && eb > el) {
    dphi = 0.025f, pdw = p, allowed = std::abs(p) < 1;
    if (!allowed) bogus(1, "BOGUS value of PDW for 3-tower");
  } else {
    dphi = 0.04f, pdw = p, allowed = std::abs(p) <= 1;
    if (!allowed) bogus(3, "BOGUS value of PDW for 2-tower(case.B)");
  }
  if (!allowed) return;
  // A sum of two arctangents: the core and the halo of the shower's
  // transverse profile, normalised so that full sharing is half a tower.
  const double k1 = c.f * c.c, y = std::sqrt(c.d / c.e), k2 = y / c.d;
  auto g = [&](double x) { return k1 * std::atan(x / c.c) + k2 * std::atan(x * y); };
  phi = into_circle(phi + static_cast<float>((iend == 1 ? 1 : -1) * (kPi / 32) * g(p) / g(1.0)));
}

void SWPPOS(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio) {
  const int m = SWCARD.I(swc::kPposm);
  if (m == 3) {
    SWPPO3(iend, rows, tows, n, itmax, pdw, phi, dphi, ratio);
  } else if (m >= 2) {
    SWPPO2(iend, rows, tows, n, itmax, pdw, phi, dphi, ratio);
  } else {
    SWPPO1(iend, tows, n, itmax, phi);
    pdw = dphi = ratio = 0;
  }
}
