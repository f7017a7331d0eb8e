// The barrel lead-glass energy response and the EBCO fix-up: the true energy
// of a pure EB cluster from its raw block energy by inverting a response
// parameterised in ln E over 90 polar-angle samples, the shifted angle and
// the errors; simulated clusters above 50 GeV first get the response near
// a block centre.
#include <algorithm>
#include <array>
#include <cmath>

#include "calorimetry/em/eb/eb.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"

namespace {

constexpr float kPi = 3.1415927f;

using fortran::F;
using fortran::I;
using fortran::format;

// The polar-angle samples of the -z half: three special ones (near the
// ends of ring 8, at 114.4 and 90 degrees), 65 narrow ones 0.002 wide near
// the barrel end, then the block rings 9-30.
struct Samples {
  // Each sample holds lower edge, centre and upper edge in theta. Sample numbers run from 1, so
  // sample ip sits at index ip - 1.
  std::array<std::array<float, 3>, 90> thr{};
  Samples() {
    thr[0] = {2.3039f, 2.3086f, 2.3133f};
    thr[1] = {1.9902f, 1.9974f, 2.0046f};
    thr[2] = {1.5621f, 1.5708f, 1.5795f};
    // Centres fall from 2.530 for sample 4 to 2.334 for sample 68 in steps of about 0.0031, wider
    // than the samples themselves. The gaps this leaves are covered by QGEBCP, which tests only
    // the lower edge here.
    for (int j = 4; j <= 68; ++j) {
      const float c = 2.530f - static_cast<float>(j - 4) * 0.196f / 64;
      thr[j - 1] = {c - 0.001f, c, c + 0.001f};
    }
    for (int ring = 9; ring <= 30; ++ring) {
      float th[3], ph[3];
      QGTHPH(ring, th, ph);
      // Ring 9 lands at index 68, which is sample 69, and ring 30 at index 89, which is sample 90.
      thr[ring + 59] = {th[0], th[1], th[2]};
    }
  }
};
const Samples& samples() {
  static const Samples s;
  return s;
}

// QGEBCP's last angle and its answer.
struct LastSample {
  // No valid angle lies near -1000, so the first call cannot match the stored answer.
  float th = -1000;
  int ip1 = 0, ip2 = 0, iflag = 0;
} last_sample;

// The block centres for the nearest-block search.
struct Centres {
  std::array<float, 9440> th{}, phi{};
  Centres() {
    for (int b = 1; b <= 9440; ++b) {
      float t[3], p[3];
      QGTHPH(b, t, p);
      th[b - 1] = t[1], phi[b - 1] = p[1];
    }
  }
};

// The high-energy Monte-Carlo correction by region of |cos theta|.
struct McRegion {
  float cos_max, base, scale, correction;
};
// Ordered by rising cos_max, because QGEBMC takes the first region that fits. The zeros of the
// last region make its factor exactly 1.
constexpr McRegion kMcRegions[6] = {{0.3f, 60, 0.004f, 0.000583f}, {0.5f, 50, 0.004f, 0.0008f},
                                    {0.72f, 50, 0.004f, 0.00072f}, {0.78f, 40, -0.003f, 0.00125f},
                                    {0.81f, 60, 0.004f, 0},        {1.0f, 60, 0, 0}};

float cubic(const float c[4], float x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }

float qgebcm(float u) {
  float g;
  QGEBCM(u, 0, g);
  return g;
}

}  // namespace

namespace qgebco {
void sample(int ip, float thr[3]) {
  for (int k = 0; k < 3; ++k) thr[k] = ip >= 1 && ip <= 90 ? samples().thr[ip - 1][k] : 0.0f;
}
void forget() { last_sample = {}; }
}  // namespace qgebco

// The loss grows with the cube of u, the relative distance from centre to edge: 1 at u = 0 and
// 0.96544 at u = 1. Values outside 0 to 1 are clamped; the second argument is not used.
void QGEBCM(float u, float, float& g) {
  const float t = std::min(std::max(u, 0.0f), 1.0f);
  g = 1 - 0.03456f * t * t * t;
}

// Fetches the four cubic coefficients and the edges of one sample. On a bad argument only ifail is
// set, and thr, c and n stay as the caller left them. QGEBFC's callers use type 1 for the
// response, 2 for the angle shift, 3 for the relative energy error and 4 for the angle error.
void QGEBCD(int ip, int type, int part, float e, float thr[3], float c[4], int& n, int& ifail) {
  if (ip < 1 || ip > 90) {
    ifail = 1010;
    return REPORT("QGEBCD", 1, Severity::error, format("Bad input IP=", I(5, ip), ", return without correction."));
  }
  if (type < 1 || type > 4) {
    ifail = 1020;
    return REPORT("QGEBCD", 2, Severity::error,
                  format("Bad input ICTYP=", I(5, type), ", return without correction."));
  }
  if (part < 1 || part > 2) {
    ifail = 1030;
    return REPORT("QGEBCD", 3, Severity::error,
                  format("Bad input IPART=", I(5, part), ", return without correction."));
  }
  ifail = 0;
  qgebco::sample(ip, thr);
  // There are separate fits up to 50 and above it; exactly 50 still uses the lower one.
  const float* k = qgebco::kCoefficients[type - 1][e > 50 ? 1 : 0][part - 1][ip - 1];
  std::copy(k, k + 4, c);
  n = 4;
}

void QGEBCP(float th, int& ip1, int& ip2, int& iflag, int& ifail) {
  if (std::fabs(th - last_sample.th) < 0.00001f) {
    ip1 = last_sample.ip1, ip2 = last_sample.ip2, iflag = last_sample.iflag;
    ifail = 0;
    return;
  }
  if (th < 0 || th > kPi) {
    ifail = 1010;
    return REPORT("QGEBCP", 1, Severity::error, format("Bad input TH=", F(10, 4, th), ", return without correction."));
  }
  // The samples cover one half only, so an angle below 90 degrees is mirrored: 1.0 becomes 2.1416.
  const float c = th < kPi / 2 ? kPi - th : th;
  const auto& thr = samples().thr;
  int found = 0;
  // The special samples are tried first and win over the others. A nonzero iflag tells QGEBFC to
  // use the sample alone; ip2 = 0 is no valid sample then.
  for (int s = 1; s <= 3 && !found; ++s)
    if (thr[s - 1][0] <= c && c <= thr[s - 1][2]) {
      found = s;
      ip1 = s, iflag = s, ip2 = 0;
    }
  // The search relies on lower edges falling as j rises. For c = 2.5285, sample 4 starts at 2.529
  // and fails, sample 5 starts at about 2.5259 and is taken; c lies above its centre, so the
  // partner is sample 4.
  for (int j = 4; j <= 90 && !found; ++j)
    if (c >= thr[j - 1][0]) {
      found = j;
      ip1 = j, iflag = 0;
      ip2 = c < thr[j - 1][1] ? std::min(j + 1, 90) : std::max(j - 1, 4);
    }
  if (!found) {
    ifail = 2010;
    return REPORT("QGEBCP", 2, Severity::error, format("Fail in finding the sample number at TH=", F(10, 4, th)));
  }
  ifail = 0;
  // Only a successful search is remembered, so a failing angle is searched and reported again.
  last_sample = {th, ip1, ip2, iflag};
}

float QGEBFC(float e, float th, int type, int part) {
  // The value for a failed lookup leaves the energy unscaled, or gives a zero shift or error.
  const float def = type == 1 ? 1.0f : 0.0f;
  if (type > 4) {
    REPORT("QGEBFC", 1, Severity::error, format("Bad ICTYP=", I(5, type), ". No correction."));
    return 0.0f;
  }
  const float ep = std::clamp(e, 0.5f, 120.0f);
  const float tp = std::clamp(th < kPi / 2 ? kPi - th : th, 0.0f, kPi);
  int ip1 = 0, ip2 = 0, iflag = 0, ifail = 0, n = 0;
  QGEBCP(tp, ip1, ip2, iflag, ifail);
  if (ifail != 0) {
    REPORT("QGEBFC", 2, Severity::error, format("Fail in QGEBCP with IFAIL=", I(5, ifail), ". No correction."));
    return def;
  }
  float thr1[3], c1[4];
  QGEBCD(ip1, type, part, ep, thr1, c1, n, ifail);
  if (ifail != 0) {
    REPORT("QGEBFC", 3, Severity::error, format("Fail in QGEBCD with IFAIL=", I(5, ifail), ". No correction."));
    return def;
  }
  const float x = std::log(ep);
  float f = cubic(c1, x);
  if (iflag == 0) {
    float thr2[3], c2[4];
    QGEBCD(ip2, type, part, ep, thr2, c2, n, ifail);
    if (ifail != 0) {
      REPORT("QGEBFC", 4, Severity::error, format("Fail in QGEBCD. IFAIL=", I(5, ifail), ". No correction."));
      return def;
    }
    if (ip2 != ip1) {
      // Weighted by the other sample's distance in 1/sin theta.
      const float w1 = std::fabs(1 / std::sin(tp) - 1 / std::sin(thr2[1]));
      const float w2 = std::fabs(1 / std::sin(tp) - 1 / std::sin(thr1[1]));
      // The nearer sample counts more: at the centre of the first, w2 is 0 and its own value
      // remains.
      if (w1 + w2 > 0) f = (cubic(c2, x) * w2 + f * w1) / (w1 + w2);
    }
  }
  // The shift is fitted in the -z half, so its sign turns over for the mirrored half.
  if (type == 2 && th < kPi / 2) f = -f;
  if (type == 1 && iflag == 0 && tp <= 2.346f) {
    // The response falls towards the edges of the sample's block.
    const float edge = tp >= thr1[1] ? thr1[2] : thr1[0];
    // The argument is 0 at the centre and 1 at the edge on either side; in a gap beyond the edge
    // QGEBCM clamps it to 1.
    f *= qgebcm((tp - thr1[1]) / (edge - thr1[1]));
    if (ip1 == 90) f /= qgebcm(0.46875f);
  }
  return f;
}

// The function MINVAR minimises: the squared gap between the energy measured at true energy x and
// the target. It reads type, particle, target and angle from QGEBCI, which QGEBCR must fill first.
float QGEBFE(float x) {
  float r = QGEBFC(x, QGEBCI.R(4), QGEBCI.I(1), QGEBCI.I(2));
  if (r <= 0) r = 1;
  const float d = x * r - QGEBCI.R(3);
  return d * d;
}

// QGEBCI.I(2) must hold the particle before the call. The energy is found at the incoming angle,
// the angle is then shifted using that energy, and the energy is recomputed once at the new angle.
void QGEBCR(float e, float th, float& eout, float& thout) {
  QGEBCI.I(1) = 1;
  QGEBCI.R(4) = th;
  QGEBCI.R(3) = e;
  const int part = QGEBCI.I(2);
  if (e <= 0) {
    eout = 0;
  } else if (e <= 0.001f) {
    eout = e;
  } else {
    const float ep = std::clamp(e, 0.1f, 120.0f);
    QGEBCI.R(3) = ep;
    // Measured energy at true energy x, the response taken as 1 where it
    // is not positive.
    const auto measured = [&](float x) {
      const float r = QGEBFC(x, th, 1, part);
      return (r > 0 ? r : 1.0f) * x;
    };
    // This is ep divided by the response at ep: with ep = 10 and a response of 0.95 it gives about
    // 10.53. The two values start the bracket.
    const float x1 = ep * ep / measured(ep);
    float lo = std::min(ep, x1), hi = std::max(ep, x1);
    // The bracket widens until measured energy minus target changes sign between its ends, within
    // 0.1 to 120 and for at most 101 steps.
    for (int k = 0; k < 101 && (measured(lo) - ep) * (measured(hi) - ep) >= 0; ++k) {
      lo = std::max(0.1f, 0.9f * lo);
      hi = std::min(120.0f, 1.1f * hi);
    }
    float x = (lo + hi) / 2, y = 0, r = 0;
    MINVAR(x, y, r, 0.001f, std::max(0.002f * hi, 0.005f * (hi - lo)), 500, lo, hi,
           [](float t, int) { return QGEBFE(t); });
    eout = x > 0 ? x : e;
  }
  QGEBCI.I(1) = 2;
  thout = th - QGEBFC(eout, th, 2, part);
  QGEBCI.I(1) = 1;
  const float r = QGEBFC(eout, thout, 1, part);
  // The target in QGEBCI.R(3) is the clamped energy after an inversion, so inputs above 120 are
  // corrected as 120.
  if (r > 0) eout = QGEBCI.R(3) / r;
}

void QGEBMC(float e, float th, float phi, float& eout) {
  eout = e;
  if (!(e > 50)) return;
  if (phi >= 3.14159f) phi -= 6.28318f;
  static const Centres centres;
  // The starting 65 exceeds each region's base, so a cluster far from all block centres gets no
  // correction.
  float d = 65;
  for (int b = 0; b < 9440; ++b) {
    const float u = (th - centres.th[b]) / std::sin(centres.th[b]), v = phi - centres.phi[b];
    const float sum = u * u + v * v;
    d = std::min(d, sum > 0 ? 2388 * std::sqrt(sum) : 0.0f);
  }
  const float ac = std::fabs(std::cos(th));
  const McRegion* g = &kMcRegions[5];
  for (const McRegion& m : kMcRegions)
    if (ac <= m.cos_max) {
      g = &m;
      break;
    }
  // At e = 93, |cos theta| below 0.3 and d = 0 the factor is 1.004 / 1.03498, giving about 90.2.
  if (d <= g->base)
    eout = e * (1 + (e - 50) * g->scale / 43) / (1 - (e - 50) * g->correction / 43 * (d - g->base));
}

void QGEBSG(float e, float th, float& sige, float& sigth, float& sigphi) {
  const int part = QGEBCI.I(2);
  sige = e * QGEBFC(e, th, 3, part);
  sigth = QGEBFC(e, th, 4, part);
  // The lead-glass package's azimuthal errors.
  sigphi = eb::phi_error(e, th);
}

// Mode 0 treats all pure EB blocks, 1 only iblk, 2 iblk with the given energy and angle, and 3
// computes without touching the bank. After mode 0 the output arguments hold the last cluster
// treated.
void QGEBCO(int ipart, int imode, int iblk, float ein, float thin, float& eout, float& thout, float& sige,
            float& sigth) {
  QGFUNS();
  if (ipart != 1 && ipart != 2) {
    REPORT("QGEBCO", 1, Severity::error, format("Bad IPART=", I(5, ipart), ". Set default particle e+-."));
    ipart = 1;
  }
  QGEBCI.I(2) = ipart;
  if (imode < 0 || imode > 3) {
    REPORT("QGEBCO", 2, Severity::error, format("Bad IMODE =", I(5, imode), ". No correction."));
    return;
  }
  float sigphi = 0;
  if (imode == 3) {
    QGEBCR(ein, thin, eout, thout);
    QGEBSG(eout, thout, sige, sigth, sigphi);
    return;
  }
  const int exp = fixups::iword("GNRL", 1, QGGIPA.JGIEXP);
  const bool mc = exp >= 1008 && exp <= 1014;
  const auto& er = QGERPA;
  int n = 0;
  QGNBLK("ECAL", n);
  // An iblk below 1 or above n makes last smaller than first, so nothing is done.
  const int first = imode == 0 ? 1 : std::max(iblk, 1), last = imode == 0 ? n : std::min(iblk, n);
  for (int k = first; k <= last; ++k) {
    if (!pure_eb(fixups::iword("ECAL", k, QGEIPA.JESOUR))) continue;
    if (imode == 2) {
      QGEBCR(ein, thin, eout, thout);
      if (mc) {
        float eraw = ein;
        QGEBMC(ein, thin, fixups::rword("ECAL", k, er.JEPHI), eraw);
        fixups::set_rword("ECAL", k, er.JEERAW, eraw);
      }
    } else {
      float e = 0, th = 0;
      QGEBRA(k, e, th);
      if (mc) {
        // e can be both input and output because QGEBMC takes its input by value. The correction
        // must precede QGEBCR, which inverts the corrected energy.
        QGEBMC(e, th, fixups::rword("ECAL", k, er.JEPHI), e);
        fixups::set_rword("ECAL", k, er.JEERAW, e);
      }
      QGEBCR(e, th, eout, thout);
    }
    QGEBSG(eout, thout, sige, sigth, sigphi);
    fixups::set_rword("ECAL", k, er.JEE, eout);
    fixups::set_rword("ECAL", k, er.JEDE, sige);
    fixups::set_rword("ECAL", k, er.JETHET, thout);
    fixups::set_rword("ECAL", k, er.JEDTHE, sigth);
  }
}
