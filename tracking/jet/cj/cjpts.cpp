// Drift-space points of a sector: both left-right solutions of every digit
// in the drift frame, with the per-wire index; the coordinates of one digit
// in the global frame; the frame rotation; the resolution factors and the
// near-wire drift correction.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

using cjs::pi;
using cjs::pr;

// Correction to a drift distance d at velocity v, a cubic in the drift time t = d / v and scaled
// by v. For t = 10 the bracket is 14.16 - 3.819 - 0.109 + 0.057, so delta is about 10.29 v. It is
// zero from t = 67 on, and below -25 the time is held at -25.
void CJNRAN(float d, float v, float& delta) {
  delta = 0.0f;
  if (CRO.I(cro::kExperiment) > 999 || v == 0.0f) return;
  const float t = d / v;
  if (t >= 67.0f) return;
  const float u = std::fmax(t, -25.0f);
  delta = v * (14.16f - 0.3819f * u - 0.001093f * u * u + 0.000057f * u * u * u);
}

// Changes its argument: d comes back as its absolute value, at least 0.001, so a caller that still
// needs the signed distance must pass a copy. The factor is about 5.4 at the wire and 1.27 at d =
// 10. The exponential is left out from 3 on, where it has fallen to some 0.00004.
float CJRFIF(float& d) {
  d = std::fmax(std::fabs(d), 0.001f);
  float r = 1.0f + 0.002336f * d + 0.0033128f * d * d - 0.000086921f * d * d * d;
  if (d < 3.0f) r += 4.4406f * std::exp(-3.918f * d);
  return r;
}

float CJLOPH(float& psi) { return cjs::local_angle_factor(psi); }

// Rotates p about the z axis with the cosine and sine stored for half k of the sector. A sector or
// half out of range copies the point unchanged.
void CJDTOM(int isect, int k, const float* p, float* q) {
  if (isect < 1 || isect > 24 || k < 1 || k > 2) {
    q[0] = p[0], q[1] = p[1], q[2] = p[2];
    return;
  }
  if (CJCONS.I(1) != isect) {
    int found = 0;
    CJFCON(isect, found);
  }
  // Two entries per sector: sector 3, half 2 gives j = 5, hence the cosine in word 71 and the sine
  // in word 23.
  const int j = 2 * (isect - 1) + k - 1;
  const float c = CJSECT.R(66 + j), s = CJSECT.R(18 + j);
  // Copied first, so p and q may be the same array.
  const float x = p[0], y = p[1], z = p[2];
  q[0] = c * x - s * y;
  q[1] = c * y + s * x;
  q[2] = z;
}

// Makes the points of one sector from its digit banks, whose links must already be set. Under CJPM
// it books one CJSW bank with 19 point banks below; the segment finder reads these through the
// /CJLBKS/ links.
void CJSDRS(int isect, int& ierr) {
  ierr = 0;
  const int ds = CJLBKS.I(cjs::kDS);
  if (ds <= 0 || isect < 1 || isect > 24) return;
  const int npt = jc::word(ds, 1);
  int found = 0;
  CJFSCA(isect, found);
  const int nsect = CJSECT.I(1);
  const int pm = CJLBKS.I(cjs::kPM);
  if (pm <= 0) return;
  // Sector 3 writes its count to word 6, and the sum of the sectors grows in the last word. Both
  // are set before the booking, so they also stand for a sector that gets no points.
  if (2 * isect <= jc::nd(pm)) IQ(pm + 2 * isect) = npt;
  if (2 * nsect + 1 <= jc::nd(pm)) IQ(pm + 2 * nsect + 1) += npt;
  CJLBKS.I(cjs::kSW) = cjs::book(CJLBKS.I(cjs::kPM), -isect, "CJSW", 20, 1, 2, false, isect);
  if (CJLBKS.I(cjs::kSW) <= 0 || npt <= 0) return;
  const int nwire = CJSECT.I(2);
  static const char* const kNames[19] = {"CJSA", "CJPC", "CJXL", "CJYL", "CJXR", "CJYR", "CJZD",
                                         "CJXD", "CJYD", "CJFI", "CJTS", "CJXS", "CJYS", "CJDR",
                                         "CJSF", "CJRF", "CJUS", "CJCO", "CJDI"};
  static const bool kInt[19] = {true, true, false, false, false, false, false, false, false, false,
                                true, false, false, false, true, false, false, true, false};
  for (int k = 1; k <= 19; ++k) {
    // The first two banks are indexed by wire, the others by digit number. The order of the names,
    // of the kInt flags and of link words 26 to 44 must stay the same.
    const int nd = k <= 2 ? nwire : npt;
    // All are zero filled: a point skipped below leaves no stale word.
    CJLBKS.I(25 + k) =
        cjs::book(CJLBKS.I(cjs::kSW), -k, kNames[k - 1], 0, nd, kInt[k - 1] ? 2 : 3, true, 100 * isect + k);
    if (CJLBKS.I(25 + k) <= 0) return;
  }
  for (int w = 1; w <= nwire; ++w) {
    // A wire that gets no digit keeps count 0, which is what tells it from a wire starting at
    // point 1.
    pi(cjs::kSA, w) = 1;
    pi(cjs::kPC, w) = 0;
  }
  const float sa = CJSECT.R(4), ca = CJSECT.R(5);
  const float sp = CJSECT.R(18 + 2 * (isect - 1)), cp = CJSECT.R(66 + 2 * (isect - 1));
  int prev = 0;
  // The banks and constants the points are made of (nothing below books,
  // drops or sets them, but the time offset CJSECT word 122 that the
  // control word may clear).
  const int dn = CJLBKS.I(cjs::kDN), dt = CJLBKS.I(cjs::kDT), dz = CJLBKS.I(cjs::kDZ), df = CJLBKS.I(cjs::kDF);
  const int sa_bank = CJLBKS.I(cjs::kSA), pc = CJLBKS.I(cjs::kPC), xl = CJLBKS.I(cjs::kXL), xr = CJLBKS.I(cjs::kXR),
            yl = CJLBKS.I(cjs::kYL), yr = CJLBKS.I(cjs::kYR), zd = CJLBKS.I(cjs::kZD), di = CJLBKS.I(cjs::kDI),
            drb = CJLBKS.I(cjs::kDR), fi = CJLBKS.I(cjs::kFI), rf = CJLBKS.I(cjs::kRF), co = CJLBKS.I(cjs::kCO),
            us = CJLBKS.I(cjs::kUS);
  const int wlo = CJCONS.I(2), whi = CJCONS.I(3), dead_flags = CJCONS.I(jccard::kMask);
  const float r8 = CJSECT.R(8), r9 = CJSECT.R(9), r13 = CJSECT.R(13), r14 = CJSECT.R(14), r123 = CJSECT.R(123),
              r124 = CJSECT.R(124), r125 = CJSECT.R(125), r126 = CJSECT.R(126), r127 = CJSECT.R(127),
              alpha = CJSECT.R(3), toff = CJCONS.R(505 + isect), res0 = CJCONS.R(jccard::kResDrift);
  const bool clear_offset = CJCNTL.I(cjcntl::kT0Cal) != 0;
  // CJNRAN's correction is zero throughout where the experiment number or
  // the mean drift velocity turns it off.
  const float vmean = (r123 + r124) / 2.0f;
  const bool near_wire = !(CRO.I(cro::kExperiment) > 999 || vmean == 0.0f);
  float offset = CJSECT.R(122);
  // Digits beyond the shortest of the three banks cannot be computed; the loop marks them with US
  // = -1.
  const int ndig = std::min({npt, jc::nd(dn), jc::nd(dt), jc::nd(dz)});
  const int ndf = df > 0 ? jc::nd(df) : 0;
  for (int i = 1; i <= npt; ++i) {
    if (i > ndig) {
      Q(us + i) = -1.0f;
      continue;
    }
    const int w = IQ(dn + i);
    if (w < wlo || w > whi) {
      // The finder takes only points with US equal to zero, so -1 shuts this one out. It is
      // skipped before the wire index, which therefore does not count it.
      Q(us + i) = -1.0f;
      continue;
    }
    // Wire index.
    if (w == prev) {
      IQ(pc + prev) += 1;
    } else if (w > prev) {
      // Needs digits in rising wire order. Wires 3, 3, 5 give start 1 and count 2 for wire 3,
      // start 3 and count 1 for wire 5, while the empty wire 4 gets start 3 and count 0.
      for (int v = prev + 1; v < w; ++v) IQ(sa_bank + v) = i;
      IQ(sa_bank + w) = i;
      IQ(pc + w) = 1;
    }
    prev = w;
    const float fw = static_cast<float>(w);
    const float r = r8 + fw * r9;
    // The bank holds tenths: 1234 becomes 123.4. The drift time below is held in hundredths.
    const float z = 0.1f * static_cast<float>(IQ(dz + i));
    const float lz = z / (fw * r9 * r14 + r13);
    // Equal to 1 in the middle of the wire and 0 where z reaches the length computed for this
    // wire, so the terms in u are bows that vanish at the ends.
    const float u = 1.0f - lz * lz;
    // Odd and even wires are displaced to opposite sides; this alternation is what later separates
    // the true side from its mirror.
    const float sigma = (w % 2 == 1) ? 1.0f : -1.0f;
    const float f = sigma * r126 + sigma * r127 * u;
    const float g = -r125 * u;
    if (clear_offset) CJSECT.R(122) = offset = 0.0f;
    const float t = 0.01f * static_cast<float>(IQ(dt + i)) + offset + toff;
    // The two sides have their own velocities. With dl = 5.0 and dr = 5.2 the left point lies 5.0
    // above the wire, the right one 5.2 below, and the stored distance is 5.1.
    const float dl = t * r123, dr = t * r124;
    const float d = (dl + dr) / 2.0f;
    float delta = 0.0f;
    if (near_wire) CJNRAN(d, vmean, delta);
    const float x = sp * g + r * ca + sa * f;
    Q(xl + i) = x;
    Q(xr + i) = x;
    Q(yl + i) = dl - r * sa + ca * f + cp * g + delta;
    // The near-wire correction moves both solutions away from the wire, hence plus on the left and
    // minus on the right.
    Q(yr + i) = cp * g - r * sa - dr + ca * f - delta;
    Q(zd + i) = z;
    Q(di + i) = d + delta;
    Q(drb + i) = d;
    Q(fi + i) = -alpha;
    // CJRFIF overwrites its argument, so it gets a copy.
    float dd = d;
    Q(rf + i) = CJRFIF(dd) * res0;
    IQ(co + i) = 0;
    // A missing or short flag bank counts as no flags.
    const int flags = df > 0 && i <= ndf ? IQ(df + i) : 0;
    Q(us + i) = (flags & dead_flags) != 0 ? -1.0f : 0.0f;
    // One word per wire and sector, from word 530 for wire 1 of sector 1. A negative value shuts
    // out all points of the wire.
    if (CJCONS.R(369 + w + 160 * isect) < 0.0f) Q(us + i) = -1.0f;
  }
}

// Global coordinates of both solutions of one digit, left in xyz1 and right in xyz2, computed
// straight from the digit banks. It can therefore run without the point banks of CJSDRS. On ierr 1
// or 2 the outputs are not written.
void CJCHIT(int isect, int ihit, float* xyz1, float* xyz2, int& ierr) {
  ierr = 0;
  if (CJCONS.I(1) != isect) {
    int found = 0;
    CJFCON(isect, found);
  }
  const int top = jc::cjdg();
  const int ds = jc::link(top, isect);
  const int dn = jc::link(ds, 3), dt = jc::link(ds, 4), dz = jc::link(ds, 5);
  if (top <= 0 || ds <= 0 || dn <= 0 || dt <= 0 || dz <= 0 || ihit < 1 || ihit > jc::nd(dn) ||
      ihit > jc::nd(dt) || ihit > jc::nd(dz)) {
    ierr = 1;
    REPORT("CJCHIT", 1, Severity::warning, "Cannot access DIGITS banks");
    return;
  }
  const int w = IQ(dn + ihit);
  if (w < 0 || w > CJCONS.I(3)) {
    ierr = 2;
    REPORT("CJCHIT", 2, Severity::warning, "Wire number out of range");
    return;
  }
  const float z = 0.1f * static_cast<float>(IQ(dz + ihit));
  if (CJCNTL.I(cjcntl::kT0Cal) != 0) CJSECT.R(122) = 0.0f;
  // The mean velocity serves both sides, and CJNRAN is not applied, so the points can differ
  // slightly from those of CJSDRS.
  const float d = (CJSECT.R(123) + CJSECT.R(124)) / 2.0f *
                  (0.01f * static_cast<float>(IQ(dt + ihit)) + CJSECT.R(122) +
                   (isect >= 1 && isect <= 24 ? CJCONS.R(505 + isect) : 0.0f));
  const float fw = static_cast<float>(w);
  const float r = CJSECT.R(8) + fw * CJSECT.R(9);
  const float lz = z / (fw * CJSECT.R(9) * CJSECT.R(14) + CJSECT.R(13));
  const float u = 1.0f - lz * lz;
  const float g = -CJSECT.R(125) * u;
  const float sigma = (w % 2 == 1) ? 1.0f : -1.0f;
  const float st = sigma * CJSECT.R(126);
  const float tau = std::signbit(st) ? -1.0f : 1.0f;
  // The bow takes the sign of the displacement st; for a positive word 126 that is the alternation
  // used in CJSDRS.
  const float f = st + CJSECT.R(127) * u * tau;
  const float sa = CJSECT.R(4), ca = CJSECT.R(5);
  const float sp = CJSECT.R(18 + 2 * (isect - 1)), cp = CJSECT.R(66 + 2 * (isect - 1));
  const float x = sp * g + r * ca + sa * f;
  const float y = cp * g + ca * f + d - r * sa;
  // The mirror lies as far below the wire as the first point lies above it, hence twice d.
  const float p1[3] = {x, y, z}, p2[3] = {x, y - 2.0f * d, z};
  CJDTOM(isect, 1, p1, xyz1);
  CJDTOM(isect, 1, p2, xyz2);
}
