// Error tuning of a track fitted without silicon: the reconstruction's
// systematic terms taken out, the errors scaled to the measured resolution
// of the track's class of hits and the systematic terms put back; in
// simulation the silicon hits lost as in the data, and Gaussian scatter and
// tails added to match the enlarged errors.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace {

using Table = std::array<float, 8>;

// Per-class tables shared by this file's functions and refilled by set_tables at each call of
// QGSIZT. zscal scales the z errors and zscalm the z scatter; rscal and rsmf are the r-phi
// counterparts at the low end of the momentum scale, rse and rsmfe at the high end. mzsca and psmf
// are the shares of the excess scatter given to TLAM and PHI0, and the pa and ps tables hold tail
// probabilities and widths.
Table zscal, zscalm, mzsca, zpa, zps, rscal, rse, rsmf, rsmfe, psmf, rpa, rps;

// Every table is first given its defaults, so nothing survives from a previous model. Models below
// 3 keep the defaults; the others overwrite single entries.
void set_tables(int m) {
  zscal = {1.4f, 1.4f, 1.4f, 1.5f, 2.5f, 3.0f, 2.0f, 3.0f};
  zscalm = {1.2f, 1.4f, 1.4f, 1.5f, 2.5f, 3.0f, 2.0f, 2.2f};
  mzsca.fill(1.0f);
  zpa = {0.1f, 0.05f, 0.03f, 0.05f, 0, 0, 0, 0};
  zps = {10, 7, 7, 5, 0, 0, 0, 0};
  rscal = {1.0f, 1.0f, 0.9f, 1.05f, 1.0f, 1.8f, 1.0f, 0.9f};
  rse = {1.3f, 1.3f, 1.0f, 1.0f, 1.0f, 1.8f, 2.0f, 1.0f};
  rsmf = {1.0f, 1.0f, 1.0f, 1.1f, 1.1f, 1.0f, 1.0f, 1.1f};
  rsmfe = {1.3f, 1.3f, 1.0f, 1.0f, 1.2f, 1.0f, 1.0f, 1.4f};
  psmf.fill(0.2f);
  rpa = {0.03f, 0.03f, 0, 0, 0.02f, 0, 0, 0};
  rps = {5, 5, 0, 0, 5, 0, 0, 0};
  // Class D is entry D - 1.
  auto both = [](Table& a, Table& b, int d, float v) { a[d - 1] = b[d - 1] = v; };
  if (m == 3) {
    rse[7] = 1.0f, zscalm[0] = 1.1f, zpa[0] = 0.13f, zpa[2] = 0.06f, zps[3] = 10, zpa[7] = 0.1f, zps[7] = 10;
    both(zscal, zscalm, 5, 1.8f);
    zscalm[7] = 3;
  } else if (m == 4) {
    both(zscal, zscalm, 5, 1.9f);
    zscalm[0] = 1.1f, rse[7] = 1.0f, zscal[6] = 1.5f, zscalm[6] = 1.0f, zscalm[7] = 2.8f;
    psmf.fill(0.22f);
  } else if (m == 5 || m == 6) {
    both(zscal, zscalm, 4, 1.6f);
    rse[7] = 1.2f;
    both(zscal, zscalm, 5, 2.5f);
    zscal[7] = 3.5f, zscalm[7] = 3;
    psmf.fill(0.22f);
  } else if (m == 7) {
    zscalm[0] = 1.1f, rse[7] = 1.0f;
    both(zscal, zscalm, 5, 2.0f);
    zscal[7] = 3.5f, zscalm[7] = 3, zpa[7] = 0.05f, zps[7] = 10;
  } else if (m == 8) {
    rse[7] = 1.0f, zscalm[0] = 1.4f;
    both(zscal, zscalm, 5, 2.0f);
    zscal[7] = 3.5f, zscalm[7] = 3;
    mzsca[0] = 1.2f, mzsca[2] = 2.0f, mzsca[4] = 1.5f, mzsca[6] = 1.2f, mzsca[7] = 1.2f;
  } else if (m >= 9) {
    // Thresholds nest from the newest model down: class 3 gets 1.4 for model 9, 1.5 for model 10
    // and 2.0 from model 11.
    zscalm[0] = 1.1f, zscalm[1] = m > 9 ? 1.5f : 1.4f, zscalm[2] = m > 10 ? 2.0f : m > 9 ? 1.5f : 1.4f;
    zscalm[3] = 1.3f;
    both(zscal, zscalm, 5, 2.0f);
    both(zscal, zscalm, 6, 3.0f);
    rscal[5] = 1.0f, rse[6] = 1.5f, zscal[7] = 2.2f, zscalm[7] = 3;
    both(rscal, rse, 8, 1.2f);
    both(rsmf, rsmfe, 6, 1.3f);
    both(rsmf, rsmfe, 7, 1.1f);
    both(rsmf, rsmfe, 8, 1.0f);
    zpa[1] = 0.12f, zps[1] = 3.5f, zpa[2] = 0.05f, zps[2] = 6, zpa[3] = 0.04f, zps[3] = 4.5f;
    rpa[0] = 0.06f, rps[0] = 5, rpa[1] = 0.03f, rps[1] = 5, rpa[4] = 0.02f, rps[4] = 7, rpa[5] = 0.02f, rps[5] = 5;
    if (m > 9) zpa[7] = 0.02f, zps[7] = 15;
  }
}

// Fixed tables.
constexpr Table kZotl = {0.02f, 0, 0, 0.02f, 0, 0, 0, 0};
constexpr Table kZoff = {0.15f, 0, 2.3f, 0.15f, 2.3f, 0, 0, 0};
constexpr Table kTotl = {0.0004f, 0, 0, 0.0004f, 0, 0, 0, 0};
constexpr Table kToff = {0.0009f, 0, 0.012f, 0.0009f, 0.012f, 0, 0, 0};
constexpr Table kTzrho = {0.92f, 0.999f, 0.999f, 0.92f, 0.999f, 0.999f, 0.999f, 0.999f};
constexpr float kPsf = 0.3f;

// Exponential tail of the inflated z error: t = t0 - k ln(u) / 2.303 up to tmax.
float draw_t(float t0, float k, float tmax) {
  for (;;) {
    const float t = t0 - k * std::log(QGSZRU()) / 2.303f;
    if (t <= tmax) return t;
  }
}

// Draws a number even when p is zero, so the length of the random sequence does not depend on
// which table entries are zero.
bool chance(float p) { return QGSZRU() < p; }

}  // namespace

namespace qgsizl {

// Classes 1, 2, 4 and 7 have silicon; their partners without it are 5, 6, 3 and 8, a pairing that
// QGSIZT relies on when the silicon hits are dropped.
int track_class(bool cz, bool cv, bool si) {
  if (cz) return cv ? (si ? 1 : 5) : (si ? 4 : 3);
  return cv ? (si ? 2 : 6) : (si ? 7 : 8);
}

}  // namespace qgsizl

// Works on h and e in place and returns in nsi the silicon hits that remain. nsi is written only
// once the error checks have passed, so after an early return it still holds the caller's value.
void QGSIZT(int itrk, int iflag, float* h, float* e, int& nsi) {
  const int m = QGSIZC.I(qgsz::kModel);
  set_tables(m);
  const float px = fixups::rword("CTRK", itrk, QGCRPA.JCPX), py = fixups::rword("CTRK", itrk, QGCRPA.JCPY);
  const float pt = std::sqrt(px * px + py * py);
  // The logarithm of pt is taken further down.
  if (pt == 0) return;
  const int nhcv = fixups::iword("CTRK", itrk, QGCIPA.JCNHCV);
  // The count word holds the silicon hits in the hundreds and above: 412 means 4 silicon and 12 CV
  // hits.
  const int n_si = nhcv / 100, n_cv = nhcv % 100, n_cz = fixups::iword("CTRK", itrk, QGCIPA.JCNHCZ);
  float in[15];
  std::copy(e, e + 15, in);
  if (!(iflag & 32)) {
    // The terms are variances: 0.01 is an error of 0.1 on Z0. A track without any of the three
    // kinds of hits also loses 0.015 squared on TLAM and 3 squared on Z0. Bit 32 of iflag skips
    // the subtraction.
    e[14] -= 0.01f;
    if (n_cv == 0 && n_si == 0 && n_cz == 0) e[9] -= 0.000225f, e[14] -= 9;
  }
  using fortran::E;
  using fortran::I;
  using fortran::X;
  // The subtraction can leave a matrix that is no longer positive; the caller then gets its own
  // errors back from the copy. The negated test also catches NaN.
  if (!(e[9] > 0 && e[14] > 0 && e[9] * e[14] - e[13] * e[13] > 0)) {
    REPORT("QGSIZT", 14, Severity::warning,
           fortran::format("Errors wrong after subtracting syst errors: trk", I(4, itrk), X(2), E(10, 2, e[9]),
                           E(10, 2, e[13]), E(10, 2, e[14])));
    std::copy(in, in + 15, e);
    return;
  }
  if (!(e[2] > 0 && e[5] > 0 && e[2] * e[5] - e[4] * e[4] > 0)) {
    REPORT("QGSIZT", 14, Severity::warning,
           fortran::format("Rphi Errors wrong after subtracting syst errors: trk", I(4, itrk), X(2), E(10, 2, e[2]),
                           E(10, 2, e[4]), E(10, 2, e[5])));
    std::copy(in, in + 15, e);
    return;
  }
  float ep[15];  // the errors without the systematic terms
  std::copy(e, e + 15, ep);
  int d = qgsizl::track_class(n_cz > 0, n_cv > 0, n_si > 0);
  // Logarithmic momentum scale, 0 at pt = 0.15 and 1 at pt = 45. It is not clamped, so the tables
  // are extrapolated outside that range.
  const float x = (std::log(pt) + 1.89712f) / 5.7037826f;
  const bool sim = qgsizl::simulation();
  const bool later = m > 9 || QGSIZC.I(qgsz::kLaterTune) != 0;
  float h_in[5];
  std::copy(h, h + 5, h_in);

  // z errors with the systematic terms of the class.
  const float tl = std::fabs(h[3]);
  // Systematic errors of TLAM (a) and Z0 (b), growing with the dip. For class 1 at |TLAM| = 0.5, a
  // is 0.0011 and b is 0.16.
  const float a = tl * kTotl[d - 1] + kToff[d - 1], b = tl * kZotl[d - 1] + kZoff[d - 1], rho = kTzrho[d - 1];
  const float g2 = zscal[d - 1] * zscal[d - 1], c21 = QGSIZC.R(qgsz::kResCtZ) * QGSIZC.R(qgsz::kResCtZ);
  e[9] = (g2 * e[9] + a * a) * c21;
  // The systematic parts are anticorrelated, hence the minus sign; the scatter of a and b below
  // must use the same sign.
  e[13] = (g2 * e[13] - a * rho * b) * c21;
  e[14] = (g2 * e[14] + b * b) * c21;
  // r-phi errors: the scale I of the class at this momentum, a share of it on PHI0.
  const float sc = rscal[d - 1] + (rse[d - 1] - rscal[d - 1]) * x, sj = (sc - 1) * kPsf + 1,
              c20 = QGSIZC.R(qgsz::kResCtRphi);
  // With sc = 1.15 the PHI0 scale sj is 1.045, as it takes 0.3 of the excess. The curvature
  // covariances below get one factor each because the curvature variance is not scaled.
  e[2] *= sj * sj * c20 * c20;
  e[4] *= sc * sj * c20 * c20;
  e[5] *= sc * sc * c20 * c20;
  e[1] *= sj * c20;
  e[3] *= sc * c20;

  // z information lost at random: class 5 always, class 3 in the later
  // simulation periods. Real data keep their errors: there is no scatter to
  // go with an inflated error.
  bool inflated = false;
  auto inflate = [&](float t) {
    // Raises the Z0 error to t but does not shrink it: t = 5 on a variance of 4 gives f = 6.25 and
    // a variance of 25. One factor on all three terms keeps the correlation.
    const float f = std::max(1.0f, t * t / e[14]);
    e[9] *= f, e[13] *= f, e[14] *= f;
    inflated = true;
  };
  if (sim && ((later && d == 3) || d == 5)) inflate(draw_t(4, 1, 10));

  nsi = n_si;
  if (sim) {
    // The clamp keeps the square from overflowing a float for extremely steep tracks.
    const float tlb = std::clamp(h[3], -1e9f, 1e9f), cth = std::fabs(tlb / std::sqrt(tlb * tlb + 1));
    const int gen = CRO.I(cro::kSimVersion);
    if (gen <= 141 && (m > 10 || (QGSIZC.I(qgsz::kLaterTune) != 0 && m == 10))) {
      // The two pieces meet at cth = 0.2, where both give 0.64.
      const float keep = cth > 0.2f ? 0.3f * cth + 0.58f : 0.64f;
      nsi = 0;
      for (int j = 0; j < n_si; ++j)
        if (QGSZRU() < keep) ++nsi;
      // Only one step of this chain acts: 4 hits may become 5 but are not then tried for 6, and 3
      // or fewer count as no silicon at all.
      if (nsi == 4 && chance(0.33f)) ++nsi;
      else if (nsi == 5 && chance(0.35f)) ++nsi;
      else if (nsi <= 3) nsi = 0;
    } else if (gen >= 142 && nsi != 0) {
      float p = 0;
      // The loss fades out towards forward tracks: at cth = 0.37 it is 10 %, and from 0.77 on
      // zero.
      if (pt < 1) p = std::max(0.0f, 0.77f - cth) * 0.25f;
      else if (pt < 2) p = std::max(0.0f, 0.6f - cth) * 0.15f;
      if (p > 0 && chance(p)) nsi = 0;
    }
  }
  // Reached only in simulation, since in data nsi equals n_si.
  if (n_si > 0 && nsi == 0) {
    inflate(inflated ? draw_t(4, 1, 10) : draw_t(5.5f, 3, 20));
    // Only the tables read from here on follow the new class; the scaled errors and a, b and rho
    // stay those of the class with silicon.
    d = d == 1 ? 5 : d == 2 ? 6 : d == 4 ? 3 : d == 7 ? 8 : d;
  }

  if (!sim || QGSIZC.I(qgsz::kNoCtSmear) != 0) return;
  {
    float q1, q2;
    const float r = inflated ? e[13] / std::sqrt(e[9] * e[14]) : ep[13] / std::sqrt(ep[9] * ep[14]);
    const float rc = std::sqrt(std::max(0.0f, 1 - r * r));
    QGSZRG(q1, q2);
    if (inflated) {
      // Scatters by the difference in variance, so that the residuals match the inflated error:
      // from 1 to 25 the added width is the root of 24.
      h[4] += q1 * std::sqrt(std::max(0.0f, e[14] - ep[14]));
      h[3] += std::sqrt(std::max(0.0f, e[9] - ep[9])) * (rc * q2 + r * q1);
    } else {
      const float s = zscalm[d - 1] * QGSIZC.R(qgsz::kSmearCtZ);
      if (s > 1) h[4] += q1 * std::sqrt(ep[14] * (s * s - 1));
      // TLAM takes its own share of the excess: s = 1.5 with a share of 2 gives s1 = 2.
      const float s1 = std::max(s - 1, 0.0f) * mzsca[d - 1] + 1;
      h[3] += std::sqrt(std::max(0.0f, ep[9] * (s1 * s1 - 1))) * (rc * q2 + r * q1);
      // A fresh pair, since the systematic scatter must be independent of the scaled one above.
      QGSZRG(q1, q2);
      h[4] += b * q1;
      h[3] += a * (std::sqrt(1 - rho * rho) * q2 - rho * q1);
    }
    // Tails move Z0 alone, in units of its error without the systematic terms.
    if (chance(zpa[d - 1])) QGSZRG(q1, q2), h[4] += zps[d - 1] * std::sqrt(ep[14]) * q1;
    if (QGSIZC.R(qgsz::kCtTailZ) > 1e-5f && chance(QGSIZC.R(qgsz::kCtTailZ)))
      QGSZRG(q1, q2), h[4] += QGSIZC.R(qgsz::kCtTailZWidth) * std::sqrt(ep[14]) * q1;

    const float rr = (rsmf[d - 1] + (rsmfe[d - 1] - rsmf[d - 1]) * x) * QGSIZC.R(qgsz::kSmearCtRphi);
    // PHI0 takes only the psmf share of the excess: rr = 1.5 with 0.2 gives ss = 1.1, while D0
    // below takes rr in full.
    const float ss = std::max(rr - 1, 0.0f) * psmf[d - 1] + 1;
    const float r32 = ep[4] / std::sqrt(ep[2] * ep[5]), r32c = std::sqrt(std::max(0.0f, 1 - r32 * r32));
    QGSZRG(q1, q2);
    h[1] += std::sqrt(std::max(0.0f, ep[2] * (ss * ss - 1))) * q1;
    h[2] += std::sqrt(std::max(0.0f, (rr > 1 ? rr * rr - 1 : 0.0f) * ep[5])) * (r32c * q2 + r32 * q1);
    if (chance(rpa[d - 1])) QGSZRG(q1, q2), h[2] += rps[d - 1] * std::sqrt(ep[5]) * (r32c * q2 + r32 * q1);
    if (QGSIZC.R(qgsz::kCtTailRphi) > 1e-5f && chance(QGSIZC.R(qgsz::kCtTailRphi)))
      QGSZRG(q1, q2), h[2] += QGSIZC.R(qgsz::kCtTailRphiWidth) * std::sqrt(ep[5]) * (r32c * q2 + r32 * q1);
    h[1] = qgsizl::wrap_phi(h[1]);
  }

  // Compares the helix before and after the scatter; data and runs with kNoCtSmear set have
  // already returned.
  if (QGSIZC.I(qgsz::kHistos) != 0) qgsizl::fill_residuals(itrk, 1100, h_in, h);
}
