// Error tuning of a track refitted with silicon hits: errors scaled to the
// measured silicon resolution by the numbers of r-phi and z hits, and in
// simulation scatter and tails added so that the residuals match the data.
#include <algorithm>
#include <array>
#include <cmath>

#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

// Latch for the tuning message: QGSIZS sets it at its first call, and qgsizs::forget() clears it
// so that the next call reports again.
bool told = false;

// Indexed by the number of hits less one, so a count of zero must be excluded before the lookup.
constexpr float kZScale[2] = {1.12f, 0.98f}, kRScale[2] = {0.82f, 0.78f};
constexpr float kZSmear[2] = {1.0f, 1.0f}, kRSmear[2] = {1.0f, 1.0f};

// Each pair holds the value for one hit, then for two. The pa members are probabilities and the ps
// members widths in units of the errors before tuning; zpa2 and zps2 describe a second z tail
// drawn independently of the first.
struct Tails {
  float zpa[2] = {0.03f, 0.015f}, zps[2] = {15, 15}, zpa2[2] = {0, 0}, zps2[2] = {2, 2};
  float rpa[2] = {0, 0}, rps[2] = {0, 15};
};

Tails tails(int m) {
  Tails t;
  const int period = CRO.I(cro::header(hword::kPver));
  if (m == 5 || m == 6) t.zpa2[1] = 0.07f, t.zps2[1] = 3.0f;
  else if (m == 7) t.zpa2[1] = 0.05f, t.zps2[1] = 3.0f;
  else if (m == 8) t.zpa[1] = 0.035f, t.zpa2[0] = 0.1f, t.zps2[0] = 5.0f, t.zpa2[1] = 0.45f, t.zps2[1] = 2.2f;
  else if (m >= 9 && period < 2514) {
    t.zpa[0] = 0.055f, t.zpa[1] = 0.04f, t.zpa2[0] = 0.05f, t.zpa2[1] = 0.17f, t.zps2[0] = 5.0f, t.zps2[1] = 2.8f;
    t.rpa[0] = 0, t.rps[0] = 12, t.rps[1] = 7;
  } else if (m >= 9) {
    t.zpa[0] = 0.03f, t.zpa[1] = 0.035f, t.zpa2[0] = 0, t.zpa2[1] = 0.17f, t.zps2[0] = 5.0f, t.zps2[1] = 2.8f;
    t.rpa[0] = 0.035f, t.rps[0] = 30, t.rps[1] = 7;
  }
  // Runs on top of the branch for model 9 and above and overwrites each value in which its two
  // periods differ, so from model 11 on the period no longer matters.
  if (m >= 11) {
    t.rpa[0] = 0.05f, t.rps[0] = 20, t.zpa[0] = 0.07f, t.zpa[1] = 0, t.zps[0] = 5, t.zps[1] = 0;
    t.zpa2[0] = 0, t.zpa2[1] = 0.1f, t.zps2[1] = 3.0f;
  }
  t.rpa[1] = 0;
  return t;
}

// A probability of zero or less returns before QGSZRU is called, so a tail that is switched off
// draws no random number.
bool chance(float p) { return p > 0 && QGSZRU() < p; }

// Scatter steps of width w in units of the errors e0 before tuning.
struct Steps {
  // The helix h is changed in place. e0 must be the copy taken before scaling, with positive
  // diagonal terms, because both steps divide by their square root.
  float* h;
  const float* e0;
  void z(float w) const {
    float q1, q2;
    QGSZRG(q1, q2);
    // Correlation of TLAM and Z0. Sharing q1 between the two shifts reproduces it: with r = 0.8,
    // TLAM moves by 0.8 q1 + 0.6 q2 in units of its own error. The max() guards the root against r
    // * r rounding to just above 1.
    const float r = e0[13] / std::sqrt(e0[9] * e0[14]);
    h[4] += w * std::sqrt(e0[14]) * q1;
    h[3] += w * std::sqrt(e0[9]) * (r * q1 + std::sqrt(std::max(0.0f, 1 - r * r)) * q2);
  }
  void rphi(float w) const {
    float q1, q2;
    QGSZRG(q1, q2);
    const float r = e0[4] / std::sqrt(e0[2] * e0[5]);
    h[1] += w * std::sqrt(e0[2]) * q1;
    h[2] += w * std::sqrt(e0[5]) * (r * q1 + std::sqrt(std::max(0.0f, 1 - r * r)) * q2);
  }
};

// g multiplies errors, so the variances and the PHI0-D0 term take its square. The covariances with
// the curvature take g once, because the curvature's own variance e[0] stays as it is; this leaves
// the correlations unchanged. With g = 0.82 the variances shrink to 0.6724.
void scale_rphi(float* e, float g) {
  e[2] *= g * g, e[4] *= g * g, e[5] *= g * g;
  e[1] *= g, e[3] *= g;
}
// Unlike scale_rphi, this takes the factor on the variances, so callers square their error scale
// first.
void scale_z(float* e, float f) { e[9] *= f, e[13] *= f, e[14] *= f; }

// The scatter-factor sets (KAPP, PHI0, D0, TLAM, Z0) for QGSMGT.
using F5 = std::array<float, 5>;
// Each set departs from 1 either in the three r-phi factors or in the two z factors, not in both.
constexpr F5 smg2{1, 1, 1, 0.7f, 0.7f}, smglv{1, 1, 1, 0.5f, 0.5f}, smg3{0.5f, 0.5f, 0.5f, 1, 1},
    smg4{0.75f, 0.75f, 0.75f, 1, 1}, smg5{1.6f, 1.6f, 1.6f, 1, 1}, smg6{0.5f, 0.5f, 0.5f, 1, 1},
    smg7{1.15f, 1.15f, 1.15f, 1, 1}, smg8{0.75f, 0.75f, 0.75f, 1, 1}, smg9{0.75f, 0.75f, 0.75f, 1, 1},
    smg10{1.1f, 1.1f, 1.1f, 1, 1}, smg11{1.05f, 1.05f, 1.05f, 1, 1}, smg12{1, 1, 1, 0.75f, 0.75f},
    smg13{1, 1, 1, 1.3f, 1.3f}, smg14{1, 1, 1, 1.15f, 1.15f}, smg15{1, 1, 1, 1.05f, 1.05f},
    smg16{1, 1, 1, 0.95f, 0.95f}, smg17{0.95f, 0.95f, 0.95f, 1, 1};

// The scatter factors of the latest models, applied in bins of transverse
// momentum (open intervals), polar angle and hit pattern; each acts on the
// helix the previous one left.
void cascade(int itrk, float* h, const Steps& step, float pt, float c, int nr, int nz) {
  // Repeated application passes the same helix back in, so the count is part of the tuning and
  // cannot be dropped as a duplicate.
  auto apply = [&](const F5& f, int times = 1) {
    for (int i = 0; i < times; ++i) QGSMGT(itrk, f.data(), h);
  };
  // The limits belong to no bin: a pt of exactly 1, 2 or 5 matches none of these flags, and c =
  // 0.8 is neither hi nor lo. Tests written out with <= or >= below do take in the limit, so
  // replacing them by a flag changes the result.
  const bool b1 = pt < 1, b12 = pt > 1 && pt < 2, b25 = pt > 2 && pt < 5, b515 = pt > 5 && pt < 15;
  const bool r1 = nr == 1, r2 = nr == 2, hi = c > 0.8f, lo = c < 0.8f;
  if (b1 && r1) {
    if (c <= 0.8f) {
      if (nz == 0) apply(smg4);
      else apply(smg7);
    } else if (nz == 1) {
      apply(smg5);
    } else if (nz == 2) {
      apply(smg6), apply(smg7);
    }
  }
  if (b1 && r2 && nz == 2) apply(smg7);
  if (b1 && nz == 2 && nr > 0 && hi) apply(smg7);
  if (b515 && r2 && nz == 2 && hi) apply(smg7);
  // Lets a track with c exactly 0.8, for which hi is false, into the block below once smg9 has
  // acted on it.
  bool smg9_applied = false;
  if (pt >= 1 && r2 && nz == 2 && c >= 0.8f) apply(smg9), smg9_applied = true;
  if (smg9_applied || hi) {
    if (b12 && r2 && nz == 2) apply(smg7, 4);
    if (b25 && r2 && nz == 2) apply(smg5), apply(smg7);
    if (b1 && r1 && nz == 2) apply(smg7, 2);
  }
  if (lo && nz == 2 && nr > 0) {
    if (b12) apply(smg10, r2 ? 2 : 1);
    if (b25) {
      apply(smg11);
      if (r2) apply(smg10);
    }
  }
  if (hi && nz == 2 && nr > 0) {
    if (b515) {
      apply(smg7);
      if (r2) apply(smg10);
    }
    if (b25) apply(smg11);
    if (b12) apply(smg10);
    if (b1 && r2) apply(smg10);
    if (b1 && r1) apply(smg10, 2);
  }
  if (lo && b1) {
    if (r1 && nz == 0) apply(smg7, 2), apply(smg10);
    if (r1 && nz == 2) apply(smg4);
    if (r2 && nz == 2) apply(smg17, 3);
    if (r1 && nz == 1) apply(smg17);
  }
  if (hi && b1) {
    if (r2 && nz == 2) apply(smg8);
    if (r1 && nz == 2) apply(smg8), apply(smg17, 2);
    if (r1 && nz == 1) apply(smg17, 2);
  }
  if (lo && b12) {
    if (r2 && nz == 2) apply(smg17, 2);
    if (r1 && nz == 2) apply(smg17);
    if (r1 && nz == 0) apply(smg10);
  }
  if (hi) {
    if (b12 && r1 && nz == 2) apply(smg17, 2);
    if (pt > 2 && r1 && nz == 1) apply(smg10);
  }
  if (lo && b25 && r2 && nz == 2) apply(smg17);
  if (hi && b515 && r1 && nz == 1) apply(smg7);
  if (lo) {
    // The width enters in quadrature: this step adds 0.2996 of the PHI0 and D0 variances held in
    // e0, whatever the factors before it did.
    if (pt < 2 && r2 && nz == 2) apply(smg8, 3), step.rphi(std::sqrt(0.2996f));
    if (b515 && r2 && nz == 1) apply(smg7, 2);
    if (b1 && r2 && nz == 1) step.rphi(std::sqrt(0.2544f));
    // One z hit between 5 and 15 takes the larger step; the else gives the small one to the
    // remaining two-hit r-phi tracks above 5, including those with one z hit at 15 or more.
    if (b515 && r2 && nz == 1) step.rphi(std::sqrt(0.3456f));
    else if (pt > 5 && r2) step.rphi(std::sqrt(0.0609f));
    if (r2 && (nz == 1 || nz == 2)) {
      // The two momentum bins exclude each other, so at most one random number is drawn here.
      if (b12 && chance(0.035f)) step.rphi(4);
      else if (b1 && chance(0.015f)) step.rphi(4);
      if (nz == 1 && pt < 5) {
        apply(smg17, 2);
        if (chance(0.06f)) step.rphi(5);
      }
    }
  }
  // From here on the polar angle is split without a gap: c = 0.8 goes with the forward tracks.
  if (c >= 0.8f) {
    if (b1 && r1 && nz == 1) apply(smg13), apply(smg14), apply(smg16);
    if (b1 && r2 && nz == 2) apply(smg15);
    if (b515 && r1 && nz == 1) apply(smg16, 2);
  } else {
    if (pt >= 5 && r2 && nz == 2) apply(smg16, 2);
    if (pt >= 5 && r2 && nz == 1) apply(smg14, 2);
    if (b25) {
      if (r1 && nz == 1) apply(smg14);
      if (r2 && nz == 2) apply(smg16);
      if (r2 && nz == 1) apply(smg13);
    }
    if (b12) {
      if (r2 && nz == 2) apply(smg15);
      if (r1 && nz == 2) apply(smg14);
      if (r1 && nz == 1) apply(smg14, 2);
      if (r2 && nz == 1) apply(smg13);
    }
    if (b1) {
      if (nz == 0) apply(smg12);
      if (r2 && nz == 1) apply(smg13);
      if (r1 && nz == 1) apply(smg14);
      if (r2 && nz == 2) apply(smg15);
    }
  }
}

}  // namespace

namespace qgsizs {
void forget() { told = false; }
}  // namespace qgsizs

// Changes h and e in place. iflag is written only on failure, as -1, and then h and e are still as
// they came in. For data only the errors change; the helix is scattered in simulation alone.
void QGSIZS(int itrk, int& iflag, float* h, float* e, int nsi) {
  if (!told) {
    told = true;
    REPORT("QGSIZS", 10, Severity::info, "QGSIZL Tune 21 May 2000");
  }
  const int m = QGSIZC.I(qgsz::kModel);
  const Tails tl = tails(m);
  int nz = 0, nr = 0;
  for (int w : {QGCIPA.JCSIH1, QGCIPA.JCSIH2}) {
    const int hw = fixups::iword("CTRK", itrk, w);
    // Each word packs both views in decimal fields. For 1200034 the z field is 12 and the r-phi
    // field 34, so both count; for 4000000 the z field is 40, which gives 0 modulo 40 and no z
    // hit.
    if ((hw / 100000) % 40 != 0) ++nz;
    if (hw % 100 != 0) ++nr;
  }
  // Leaves the track untouched, and keeps nr - 1 a valid index in all that follows.
  if (nr == 0) return;
  using fortran::E;
  using fortran::I;
  using fortran::X;
  // The negated form also rejects NaN. Passing both this test and the r-phi one is what makes the
  // square roots and divisions by e0 below valid.
  if (!(e[9] > 0 && e[14] > 0 && e[9] * e[14] - e[13] * e[13] > 0)) {
    REPORT("QGSIZS", 14, Severity::warning,
           fortran::format("Z errors wrong after CS track refit: trk", I(4, itrk), X(2), E(10, 2, e[9]), E(10, 2, e[13]),
                           E(10, 2, e[14])));
    iflag = -1;
    return;
  }
  if (!(e[2] > 0 && e[5] > 0 && e[2] * e[5] - e[4] * e[4] > 0)) {
    REPORT("QGSIZS", 15, Severity::warning,
           fortran::format("Rphi errors wrong after CS track refit: trk", I(4, itrk), X(2), E(10, 2, e[2]),
                           E(10, 2, e[4]), E(10, 2, e[5])));
    iflag = -1;
    return;
  }
  // Taken before any scaling, since scatter and tails are measured in the errors of the refit and
  // not in the tuned ones.
  float e0[15];
  std::copy(e, e + 15, e0);
  const bool sim = qgsizl::simulation(), later = m > 10 || QGSIZC.I(qgsz::kLaterTune) != 0;
  const float px = fixups::rword("CTRK", itrk, QGCRPA.JCPX), py = fixups::rword("CTRK", itrk, QGCRPA.JCPY);
  const float pz = fixups::rword("CTRK", itrk, QGCRPA.JCPZ), p = fixups::rword("CTRK", itrk, QGCRPA.JCP);
  const float pt = std::sqrt(px * px + py * py), c = p > 0 ? std::fabs(pz / p) : 0;
  const int ncv = fixups::iword("CTRK", itrk, QGCIPA.JCNHCV) % 100, ncz = fixups::iword("CTRK", itrk, QGCIPA.JCNHCZ);

  if (nz > 0) {
    const float g = kZScale[nz - 1] * QGSIZC.R(qgsz::kResCsZ);
    // With one z hit and a measured resolution factor of 1, the variances grow by 1.12 squared, or
    // 1.2544.
    scale_z(e, g * g);
    if (sim && nz == 1) {
      scale_z(e, QGSIZC.R(qgsz::kSimErr + 2) * QGSIZC.R(qgsz::kSimErr + 2));
      // These two scatter calls come before the kNoCtSmear test, so that switch does not suppress
      // them.
      if (later && nsi == 0) QGSMGT(itrk, (ncv == 0 ? smg2 : smglv).data(), h);
      if (m > 10 && pt < 1 && nr == 1) QGSMGT(itrk, (c <= 0.8f ? smg4 : smg3).data(), h);
    } else if (sim && nz == 2) {
      scale_z(e, QGSIZC.R(qgsz::kSimErr + 3) * QGSIZC.R(qgsz::kSimErr + 3));
    }
  }
  scale_rphi(e, kRScale[nr - 1] * QGSIZC.R(qgsz::kResCsRphi));
  if (sim) scale_rphi(e, QGSIZC.R(nr == 1 ? 28 : 29));

  // The momentum term of two-hit tracks.
  float s = 1;
  if (((!sim && m >= 9) || (sim && m >= 10)) && nr == 2 && p > 0) {
    // The pieces join up: 1 + 0.721 ln 2 is about 1.5, the plateau holds that value, and the last
    // piece starts from 1.5 at 5 and falls to 1 at 12.
    if (p > 1 && p < 2) s = 1 + 0.721f * std::log(p);
    else if (p > 2 && p < 5) s = 1.5f;
    else if (p > 5 && p < 12) s = 1 - 0.571f * std::log(p / 12);
    // Order matters, as later lines override earlier ones. At p = 7 with two z hits s goes from
    // 1.8 to 1.5 and ends at 1.0.
    if (m > 10) {
      if (p >= 10 && p < 20) s = 2.0f;
      if (p >= 20) s = 1.4f;
      if (p > 5 && p < 10) s = 1.8f;
      if (p < 20 && nz == 2) s = 1.5f;
      if (p < 10 && nz == 2) s = 1.0f;
    }
    if (c < 0.78f) s = 1;
    else if (c < 0.82f) s = (s - 1) * (c - 0.78f) / 0.04f + 1;
    if (m > 10 && c < 0.8f && nz == 1 && pt < 5 && pt > 0) {
      s *= 1.7f - 0.15f * std::log(pt);
      if (pt < 1) s *= 0.7f;
    }
    // s is used again below as a factor on the r-phi scatter, so the residuals widen along with
    // the errors.
    scale_rphi(e, s);
  }
  if (!sim || QGSIZC.I(qgsz::kNoCtSmear) != 0) return;

  const Steps step{h, e0};
  float q1, q2;
  if (nz > 0) {
    const float t = kZSmear[nz - 1] * QGSIZC.R(qgsz::kSmearCsZ);
    const float r = e0[13] / std::sqrt(e0[9] * e0[14]);
    QGSZRG(q1, q2);
    // Adds t * t - 1 of the variance, so that the total width becomes t times the old one: t = 1.2
    // adds 0.44. For t of 1 or less the max() makes the added scatter zero.
    h[4] += std::sqrt(std::max(0.0f, e0[14] * (t * t - 1))) * q1;
    h[3] += std::sqrt(std::max(0.0f, e0[9] * (t * t - 1))) * (r * q1 + std::sqrt(std::max(0.0f, 1 - r * r)) * q2);
    float pa = tl.zpa[nz - 1];
    // Low-momentum tracks with two z hits get only 30 % of the tail below 1 and half of it between
    // 1 and 2.
    if (m > 8 && nz == 2) pa *= p < 1 ? 0.3f : p < 2 ? 0.5f : 1.0f;
    if (chance(pa)) step.z(tl.zps[nz - 1]);
    if (chance(tl.zpa2[nz - 1])) step.z(m > 8 && nz == 2 ? 1.8f : tl.zps2[nz - 1]);
    if ((m >= 11 || (m == 10 && QGSIZC.I(qgsz::kLaterTune) != 0)) && nz == 2) {
      float pr = 0, w = 0;
      // With no silicon hits counted in nsi the tail depends on which chamber hits are present;
      // otherwise both ncv and ncz must be non-zero for the 3 % tail of width 10.
      if (nsi == 0) {
        if (ncv == 0) pr = ncz == 0 ? 0.05f : 0, w = ncz == 0 ? 5 : 0;
        else pr = ncz == 0 ? 0.08f : 0.03f, w = 7;
      } else if (ncv > 0 && ncz > 0) {
        pr = 0.03f, w = 10;
      }
      if (chance(pr)) step.z(w);
    }
  }
  if (QGSIZC.R(qgsz::kCsTailZ) > 1e-5f && chance(QGSIZC.R(qgsz::kCsTailZ))) step.z(QGSIZC.R(qgsz::kCsTailZWidth));
  {
    const float t = QGSIZC.R(qgsz::kSmearCsRphi) * s * kRSmear[nr - 1];
    const float r = e0[4] / std::sqrt(e0[2] * e0[5]);
    QGSZRG(q1, q2);
    h[1] += std::sqrt(std::max(0.0f, e0[2] * (t * t - 1))) * q1;
    h[2] += std::sqrt(std::max(0.0f, e0[5] * (t * t - 1))) * (r * q1 + std::sqrt(std::max(0.0f, 1 - r * r)) * q2);
  }
  float pr = tl.rpa[nr - 1];
  if (m > 8 && nr == 2) {
    pr *= p > 0.12f ? std::min(1.0f, 0.226f * std::log(p / 0.12f)) : 0.0f;
    if (m > 10) pr *= p > 0.12f ? std::min(1.0f, 0.268f * std::log(p / 0.12f)) : 0.0f;
  }
  if (chance(pr)) step.rphi(tl.rps[nr - 1]);
  // Comes after the general scatter and tails because its factors act on the helix as it stands at
  // this point.
  if (m >= 11) cascade(itrk, h, step, pt, c, nr, nz);
  if (QGSIZC.R(qgsz::kCsTailRphi) > 1e-5f && chance(QGSIZC.R(qgsz::kCsTailRphi)))
    step.rphi(QGSIZC.R(qgsz::kCsTailRphiWidth));
  // The r-phi steps may have carried PHI0 out of its range.
  h[1] = qgsizl::wrap_phi(h[1]);
}
