// The quantities of a cluster: raw energy, direction weighted with the cube
// root of the block energies, extent, the energy and polar angle corrected
// for the response, and their errors.
#include <algorithm>
#include <cmath>

#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/em/em.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "zebra/bank_reads.hpp"

namespace {

// kStep is the azimuth covered by one column, 2 pi / 160.
constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f, kStep = 0.03926991f;

// The phi error (mrad) as a + b / sin(theta) at these energies (GeV).
constexpr float kEnergies[7] = {0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f};
constexpr float kPhiPar[7][2] = {{-3.097f, 12.765f}, {-0.166f, 7.062f}, {1.623f, 4.176f}, {2.123f, 2.073f},
                                 {1.271f, 1.824f},   {1.274f, 1.280f},  {-0.133f, 1.871f}};

// Negative energies weigh nothing, which keeps pow from returning NaN; 8 GeV weighs about 2
// against 1 for 1 GeV.
float weight(float e) { return std::pow(std::max(e, 0.0f), 0.3333f); }

}  // namespace

// RMINFC varies x alone, so EBCORR must first leave type, kind, measured energy and theta in
// /EBCOIN/. The square vanishes where the response to x reproduces the measured energy.
float EBFCOE(float x) {
  float f = EBFCOR(x, EBCOIN.R(4), EBCOIN.I(1), EBCOIN.I(2));
  if (f <= 0.0f) f = 1.0f;
  const float d = f * x - EBCOIN.R(3);
  return d * d;
}

void EBCORR(float e, float theta, float& ecorr, float& thcorr) {
  EBCOIN.I(1) = 1, EBCOIN.I(2) = 1, EBCOIN.R(3) = e, EBCOIN.R(4) = theta;
  if (!(e > 0.0f) || !std::isfinite(e)) {
    ecorr = 0.0f;
  } else if (e <= 0.001f) {
    ecorr = e;
  } else {
    // Solve y response(y) = Em between limits that bracket the root.
    const float em = std::clamp(e, 0.02f, 100.0f);
    EBCOIN.R(3) = em;
    const float x = em / EBFCOR(em, theta, 1, 1);
    float lo = std::min(em, x), hi = std::max(em, x);
    auto g = [&](float y) { return y * EBFCOR(y, theta, 1, 1) - em; };
    // Widened until g changes sign. With em = 10 and a flat response of 0.8 the limits start at 10
    // and 12.5, where g(hi) is 0; one pass gives 9 and 13.75, with g = -2.8 and 1.
    for (int k = 0; k < 101 && g(lo) * g(hi) >= 0.0f; ++k) lo *= 0.9f, hi *= 1.1f;
    const float tol = (hi - lo) * 1e-5f;
    float xmin = 0.0f, ymin = 0.0f;
    bool llm = false;
    RMINFC(EBFCOE, lo, hi, tol, tol, xmin, ymin, llm);
    ecorr = xmin > 0.0f ? xmin : e;
  }
  EBCOIN.I(1) = 2;
  thcorr = theta - EBFCOR(ecorr, theta, 2, 1);
  EBCOIN.I(1) = 1;
  const float f = EBFCOR(ecorr, thcorr, 1, 1);
  // The root only fixes the point where the response is read; the result is the unclamped e over
  // it. For e = 150 the root is sought for 100, but 150 is divided.
  if (f > 0.0f && e > 0.0f) ecorr = e / f;
}

void EBSIGM(float e, float theta, float& sige, float& sigth, float& sigph) {
  sige = e * EBFCOR(e, theta, 3, 1);
  sigth = EBFCOR(e, theta, 4, 1);
  sigph = eb::phi_error(e, theta);
}

float eb::phi_error(float e, float th) {
  const float s = std::sin(th);
  float v = 0.0f;
  if (!(e >= 0.5f)) {
    v = kPhiPar[0][0] + kPhiPar[0][1] / s;
  } else if (e >= 50.0f) {
    v = kPhiPar[6][0] + kPhiPar[6][1] / s;
  } else {
    // Stopping at 5 keeps row k + 1 inside the table. For e = 3, k is 2 and r = ln 1.5 / ln 2.5 =
    // 0.44; with s = 1 this gives about 5.09 mrad.
    int k = 0;
    while (k < 5 && e >= kEnergies[k + 1]) ++k;
    const float r = std::log(e / kEnergies[k]) / std::log(kEnergies[k + 1] / kEnergies[k]);
    v = (1 - r) * (kPhiPar[k][0] + kPhiPar[k][1] / s) + r * (kPhiPar[k + 1][0] + kPhiPar[k + 1][1] / s);
  }
  return 0.001f * v;
}

// Expects the cluster header in word kCalc, with its block and dead counts in words 2 and 3 and
// EBBL at link 2. The loop stops at nlive, so the dead blocks must stand last in EBBL, and the
// first block serves as reference for both angles.
void EBCALC() {
  const int l = EBXLNT.I(eblt::kCalc);
  const int nb = IQ(l + 2);
  if (nb <= 0) return;
  const int nlive = nb - IQ(l + 3);
  EBXLNT.I(eblt::kCalcBL) = zebra::bank::down(l, 2);
  if (nlive < 1) {
    REPORT("EBCALC", 1, Severity::error, "NLIVE (=NBLK-NDEAD) <= 0, which should not happen.");
    return;
  }
  const int bl = EBXLNT.I(eblt::kCalcBL);
  auto block = [&](int k) { return zebra::bank::int_part(Q(bl + 2 * k - 1)); };
  auto energy = [&](int k) { return Q(bl + 2 * k); };
  const int b1 = block(1);
  float th[3], ph[3];
  EBTHPH(b1, th, ph);
  float lo_th = th[0], hi_th = th[2], lo_ph = ph[0], hi_ph = ph[2];
  const float th1 = th[1], ph1 = ph[1];
  float e = energy(1), theta = th1, phi = ph1;
  if (nlive > 1) {
    float w = weight(e), sth = 0.0f, sph = 0.0f;
    int dmin = 0, dmax = 0;
    for (int k = 2; k <= nlive; ++k) {
      const int bk = block(k);
      const float ek = energy(k);
      EBTHPH(bk, th, ph);
      lo_th = std::min(lo_th, th[0]), hi_th = std::max(hi_th, th[2]);
      // Columns close into a circle: from column 1 to column 160 the difference 159 becomes -1.
      // Averaging these steps instead of phi values keeps a cluster across the seam together.
      int d = (bk - 1) / eb::kRings - (b1 - 1) / eb::kRings;
      if (d > 80) d -= 160;
      if (d < -80) d += 160;
      if (d < dmin) lo_ph = ph[0], dmin = d;
      if (d > dmax) hi_ph = ph[2], dmax = d;
      const float wk = weight(ek);
      w += wk, e += ek;
      sth += (th[1] - th1) * wk;
      sph += d * kStep * wk;
    }
    if (w > 0.0f) theta = th1 + sth / w, phi = ph1 + sph / w;
    if (phi > kPi) phi -= kTwoPi;
    if (phi < -kPi) phi += kTwoPi;
  }
  float ec = 0, thc = 0, se = 0, st = 0, sp = 0;
  EBCORR(e, theta, ec, thc);
  EBSIGM(ec, thc, se, st, sp);
  const float words[15] = {e,  0.0f, ec, se, thc, st, phi, sp, std::sin(thc) * std::cos(phi),
                           std::sin(thc) * std::sin(phi), std::cos(thc), lo_th, hi_th, lo_ph, hi_ph};
  const int lc = EBXLNT.I(eblt::kCalc);
  // The results fill header words 5 to 19; word 6 is set to zero.
  for (int k = 0; k < 15; ++k) Q(lc + 5 + k) = words[k];
}
