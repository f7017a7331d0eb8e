// Gap filling of a type-2 segment: free points picked up along its helix on
// the wires missing inside the segment and between its ends and the places
// where the helix leaves the sector; the end states from those crossings.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

using cjs::pi;
using cjs::pr;

namespace {

// This is the capacity of both the pick-up array and the completed list. CJHPIC and add drop
// entries beyond it without a message, so a caller's found and newlist arrays must hold 200 codes.
constexpr int kMax = 200;

// A point code carries its left-right side as a sign, so the sign is taken off before the wire is
// looked up: 37 and -37 lie on the same wire.
int wire_of(int p) { return IQ(CJLBKS.I(cjs::kDN) + std::abs(p)); }

// Gap ends (xa, ya) and (xb, yb) swum onto the working helix: /CJGAPT/
// words 40-55.
void gap_ends(float xa, float ya, float xb, float yb) {
  const float x[2] = {xa, xb}, y[2] = {ya, yb};
  float xf[2], yf[2], s[2], dx[2], dy[2];
  CJSWIM(CJGAPT.R(56), CJGAPT.R(57), CJGAPT.R(58), 2, x, y, xf, yf, s, dx, dy);
  for (int k = 0; k < 2; ++k) {
    CJGAPT.R(40 + k) = x[k];
    CJGAPT.R(42 + k) = y[k];
    // The feet are stored as x,y pairs (44-45, then 46-47), unlike the words around them, which
    // hold the value of end a and then that of end b.
    CJGAPT.R(44 + 2 * k) = xf[k];
    CJGAPT.R(45 + 2 * k) = yf[k];
    // z is linear in the arc length s, with word 59 as slope and word 60 as offset.
    CJGAPT.R(48 + k) = s[k] * CJGAPT.R(59) + CJGAPT.R(60);
    CJGAPT.R(50 + k) = s[k];
    CJGAPT.R(52 + k) = dx[k];
    CJGAPT.R(54 + k) = dy[k];
  }
}

}  // namespace

// Walks the wires strictly between w1 and w2 and keeps, per wire, the unused point closest to the
// helix. It reads the directions in words 52-55, so gap_ends has to run for the same gap first.
// Codes come back in walking order, which is descending for a negative mode.
void CJHPIC(int isect, int mode, int w1, int w2, float dr, float dz, float maxmiss, int& nf, int32_t* found) {
  (void)isect;
  (void)dz;
  nf = 0;
  // Mean direction of the two gap ends, as the slope angle of the track in
  // (-pi/2, pi/2]: the two directions are averaged as vectors, so that
  // directions on both sides of zero do not average to the opposite one.
  const float a1 = QWATG2(CJGAPT.R(54), CJGAPT.R(52)), a2 = QWATG2(CJGAPT.R(55), CJGAPT.R(53));
  float psi = std::atan2(std::sin(a1) + std::sin(a2), std::cos(a1) + std::cos(a2));
  // A line has the same slope after half a turn, so a direction of 3.0 becomes -0.14 here.
  if (psi > fortran::pi<float> / 2.0f) psi -= fortran::pi<float>;
  if (psi <= -fortran::pi<float> / 2.0f) psi += fortran::pi<float>;
  if (w2 <= w1) {
    REPORT("CJHPIC", 1, Severity::warning,
           fortran::format("input wires not in correct order", fortran::X(1), fortran::I(4, w1), fortran::X(1),
                           fortran::I(4, w2)));
    return;
  }
  // ref is the wire where the road is narrowest. Outside the segment it is the first wire scanned;
  // in an inner gap it lies near the middle: w1 = 10 and w2 = 20 scan 11 to 19 with ref = 16.
  int first, last, step, ref;
  if (mode < 0) {
    first = w2 - 1, last = w1 + 1, step = -1, ref = w2 - 1;
  } else {
    first = w1 + 1, last = w2 - 1, step = 1;
    ref = mode > 0 ? w1 + 1 : w1 + 1 + (w2 - w1) / 2;
  }
  // Adjacent wires leave nothing between them: w1 = 10 and w2 = 11 give first = 11 and last = 10
  // in mode 1, hence a negative product.
  if ((last - first) * step < 0 || maxmiss < 1.0f) return;
  if (CJLBKS.I(cjs::kSA) <= 0 || CJLBKS.I(cjs::kPC) <= 0) return;
  const int nwire = jc::nd(CJLBKS.I(cjs::kPC));
  // The count starts at 1 and returns to 1 after a pick-up, so maxmiss = 10 ends the walk at the
  // tenth consecutive wire without one.
  float misses = 1.0f;
  const float kappa = CJGAPT.R(56), phi0 = CJGAPT.R(57), d0 = CJGAPT.R(58);
  for (int w = first;; w += step) {
    // A wire number outside the bank counts as empty instead of being read.
    const int np = w >= 1 && w <= nwire ? pi(cjs::kPC, w) : 0;
    if (np <= 0) {
      misses += 1.0f;
    } else {
      const int p0 = pi(cjs::kSA, w);
      float best = 1.0e30f;
      int pick = 0;
      for (int p = p0; p < p0 + np; ++p) {
        if (pr(cjs::kUS, p) != 0.0f) continue;
        const float x[2] = {pr(cjs::kXL, p), pr(cjs::kXR, p)};
        const float y[2] = {cjs::corrected_y(pr(cjs::kYL, p), 1, w, psi, pr(cjs::kDR, p)),
                            cjs::corrected_y(pr(cjs::kYR, p), -1, w, psi, pr(cjs::kDR, p))};
        float res[2];
        QWRESR(kappa, phi0, d0, x, y, 2, res);
        // The sign of the code records which drift solution lies closer; equal residuals give the
        // negative side.
        const bool plus = std::fabs(res[0]) < std::fabs(res[1]);
        const float r = std::fabs(plus ? res[0] : res[1]);
        if (r < best) {
          best = r;
          pick = plus ? p : -p;
        }
      }
      // The road widens by a tenth of dr per wire away from ref: five wires off, a residual below
      // 1.5 dr is accepted.
      if (pick != 0 && best < (0.1f * static_cast<float>(std::abs(w - ref)) + 1.0f) * dr) {
        if (nf < kMax) found[nf++] = pick;
        misses = 1.0f;
      } else {
        misses += 1.0f;
      }
    }
    if (w == last || misses > maxmiss) break;
  }
}

// Builds newlist in the order inner fill, input points with their gaps filled, outer fill. On
// entry /CJGAPT/ must hold the helix in words 56-60 and the segment's first and last wire in words
// 3 and 4.
void CJGAPF(int isect, int n, const int32_t* list, const float* x, const float* y, const float* z, int& nnew,
            int32_t* newlist) {
  (void)z;
  nnew = 0;
  if (n < 1) return;
  for (int k = 5; k <= 8; ++k) CJGAPT.I(k) = 0;
  int nb = 0;
  int32_t codes[4] = {};
  float pts[12] = {}, wpos[4] = {};
  CJBXYZ(isect, CJGAPT.R(56), CJGAPT.R(57), CJGAPT.R(58), CJGAPT.R(59), CJGAPT.R(60), nb, codes, pts, wpos);
  nb = std::clamp(nb, 0, 4);
  CJGAPT.I(9) = nb;
  for (int k = 0; k < 4; ++k) {
    CJGAPT.I(10 + k) = codes[k];
    CJGAPT.R(30 + k) = wpos[k];
    for (int j = 0; j < 3; ++j) CJGAPT.R(18 + 3 * k + j) = pts[3 * k + j];
  }
  int ord[4] = {0, 1, 2, 3};
  // Only the index array is sorted; codes, pts and wpos keep CJBXYZ's order, so they are addressed
  // through ord.
  std::stable_sort(ord, ord + nb, [&](int a, int b) { return wpos[a] < wpos[b]; });
  for (int k = 0; k < 4; ++k) CJGAPT.I(14 + k) = k < nb ? ord[k] + 1 : 0;
  const int lastw = CJCONS.I(3);
  const int wf = CJGAPT.I(3), wl = CJGAPT.I(4);
  const int mid = (wf + wl + 1) / 2;
  // Without a crossing the end points themselves stand for the crossing.
  for (int j = 0; j < 2; ++j) {
    CJGAPT.R(34 + j) = j == 0 ? x[0] : y[0];
    CJGAPT.R(37 + j) = j == 0 ? x[n - 1] : y[n - 1];
  }
  // This default applies when the segment starts at wire 1 or nothing was crossed. Otherwise w1
  // falls back to wf, which leaves no inner gap to fill.
  int w1 = CJCONS.I(2);
  if (wf > 1 && nb > 0) {
    w1 = wf;
    // Searching downwards finds the crossing closest to the middle on the inner side. With wf = 10
    // and wl = 21, mid is 16, and crossings at 3.7 and 8.2 give w1 = 8.
    for (int k = nb - 1; k >= 0; --k) {
      const int c = ord[k];
      if (codes[c] != 0 && static_cast<int>(wpos[c]) <= mid) {
        w1 = static_cast<int>(wpos[c]);
        for (int j = 0; j < 3; ++j) CJGAPT.R(34 + j) = pts[3 * c + j];
        CJGAPT.I(7) = codes[c];
        if (w1 > 0) CJGAPT.I(5) = 1;
        break;
      }
    }
  }
  int w2 = lastw;
  if (wl <= lastw && nb > 0) {
    w2 = wl;
    // Mirror of the inner search: the lowest crossing at or beyond mid bounds the outer fill.
    for (int k = 0; k < nb; ++k) {
      const int c = ord[k];
      if (codes[c] != 0 && static_cast<int>(wpos[c]) >= mid) {
        w2 = static_cast<int>(wpos[c]);
        for (int j = 0; j < 3; ++j) CJGAPT.R(37 + j) = pts[3 * c + j];
        CJGAPT.I(8) = codes[c];
        if (w2 < lastw) CJGAPT.I(6) = 2;
        break;
      }
    }
  }
  CJGAPT.I(1) = w1;
  CJGAPT.I(2) = w2;
  const float dr = CJMCUT.R(cjmcut::kFillRoadR) * CJCONS.R(jccard::kResDrift),
              dz = CJMCUT.R(cjmcut::kFillRoadZ) * CJCONS.R(jccard::kResZ);
  // Above this curvature no gap is filled, and the input list is passed through unchanged.
  const bool fill = std::fabs(CJGAPT.R(56)) < 0.02f;
  int32_t found[kMax];
  int nf = 0;
  auto add = [&](int32_t p) {
    if (nnew < kMax) newlist[nnew++] = p;
  };
  if (fill && w1 < wf) {
    const int wa = std::max(w1, 0), wb = wf;
    if (wb - wa > 1) {
      gap_ends(CJGAPT.R(34), CJGAPT.R(35), x[0], y[0]);
      CJHPIC(isect, -1, wa, wb, dr, dz, CJMCUT.R(cjmcut::kFillEmpty), nf, found);
      // The inward walk found these from the segment outwards, so they are added backwards to keep
      // newlist in ascending wire order.
      for (int i = nf - 1; i >= 0; --i) add(found[i]);
    }
  }
  add(list[0]);
  for (int i = 1; i < n; ++i) {
    const int wa = wire_of(list[i - 1]), wb = wire_of(list[i]);
    // A step backwards in wire number also gets here, but CJHPIC then warns and returns no points.
    if (fill && std::abs(wb - wa) > 1) {
      gap_ends(x[i - 1], y[i - 1], x[i], y[i]);
      CJHPIC(isect, 0, wa, wb, dr, dz, 10.0f, nf, found);
      for (int k = 0; k < nf; ++k) add(found[k]);
    }
    add(list[i]);
  }
  if (fill && wl < w2) {
    const int wa = wl, wb = w2 < lastw ? w2 : lastw;
    if (wb - wa > 1) {
      gap_ends(x[n - 1], y[n - 1], CJGAPT.R(37), CJGAPT.R(38));
      CJHPIC(isect, 1, wa, wb, dr, dz, CJMCUT.R(cjmcut::kFillEmpty), nf, found);
      for (int k = 0; k < nf; ++k) add(found[k]);
    }
  }
  // newlist holds at least list[0], so both lookups are valid. The wires are taken again because
  // the fills may have extended the segment.
  CJGAPT.I(3) = wire_of(newlist[0]);
  CJGAPT.I(4) = wire_of(newlist[nnew - 1]);
  if (CJGAPT.I(3) > 1) CJGAPT.I(5) = 1;
  if (CJGAPT.I(4) < lastw) CJGAPT.I(6) = 2;
}
