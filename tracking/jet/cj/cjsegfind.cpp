// Segment finding by conformal mapping: seeds of three points on three
// consecutive wires, followed wire by wire with a running straight-line fit
// in the conformal plane about a reference point near the outer end, a
// left-right test of the whole candidate, and storing as type-1 segments.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

using cjs::pi;
using cjs::pr;

namespace {

// CJCMGO refuses a sector with more points than this, so point numbers can index the arrays below
// without further tests.
constexpr int kMaxFree = 3000;
// Bounds both the wire groups and the points of one candidate.
constexpr int kMaxList = 160;

// Working lists of the sector being searched (fixed sizes).
struct Work {
  // Numbers of the points still unused, in point order and hence grouped by wire. Like the other
  // lists it is filled from element 1.
  int free[kMaxFree + 1];
  int nfree;
  // Points of seeds already followed in this pass; cleared for the free points when the pass
  // changes.
  bool tried[kMaxFree + 1];  // by point number
  // For each wire with free points, from the innermost: the wire number, how many points, and the
  // position of the first in free.
  int gw[kMaxList + 1], gn[kMaxList + 1], gpos[kMaxList + 1];
  int ngroup;
  // Combination count of the wire triple whose outer wire is the index. The ends 0 and kMaxList +
  // 1 catch wire numbers out of range.
  int comb[kMaxList + 2];  // by wire
  // Points in the order the current sweep met them, the three seed points first. An entry is the
  // point number, positive for the left solution and negative for the right.
  int sweep[kMaxList + 1];
  // The whole candidate, innermost first once the inward sweep is done.
  int cand[kMaxList + 1];
  int mirror[kMaxList + 1];
  // Conformal coordinates and their errors; w is an error, not a weight.
  float u[kMaxList + 2], v[kMaxList + 2], w[kMaxList + 2];
  float x[kMaxList + 1], y[kMaxList + 1], psi[kMaxList + 1], sig[kMaxList + 1];
  int nc;  // entries of the conformal arrays
};
// One shared instance: CJCMGO fills it and the grouping, seeding, sweep and left-right routines
// work on it, so only one sector can be searched at a time.
Work wk;

// Line-fit sums of the two instances.
struct LineSums {
  // Weighted sums kept between calls, so that a point can be added to a fit without going through
  // the earlier ones. Double precision limits the loss in the differences taken from them.
  double sw, swx, swy, swxx, swxy, swyy;
  int n;
};
// The left-right test fits the mirror candidate in its own sums, so the running fit of the sweep
// is not disturbed.
LineSums line_main, line_other;

[[gnu::always_inline]] inline void line_fit(LineSums& s, const float* x, const float* y, const float* e, int i1, int i2, float* res, int mode) {
  // Mode 1 starts a new fit; any other mode adds to the sums already there.
  if (mode == 1) s = {};
  for (int i = i1; i <= i2; ++i) {
    const float ei = e[i - 1];
    // A zero error marks an entry without weight, such as the image of a point lying on the
    // reference point.
    if (ei == 0.0f) continue;
    const double wt = 1.0 / (static_cast<double>(ei) * ei), xi = x[i - 1], yi = y[i - 1];
    s.sw += wt;
    s.swx += wt * xi;
    s.swy += wt * yi;
    s.swxx += wt * xi * xi;
    s.swxy += wt * xi * yi;
    s.swyy += wt * yi * yi;
    ++s.n;
  }
  // With fewer than two points, or all at one x, res is not written. Callers therefore load it
  // with the previous record first.
  if (s.n < 2) return;
  const double det = s.swxx * s.sw - s.swx * s.swx;
  if (det == 0.0) return;
  const double d = 1.0 / det;
  // Points (1,1), (2,3), (3,5) with unit errors give det = 3 * 14 - 6 * 6 = 6, slope (3 * 22 - 6 *
  // 9) / 6 = 2 and intercept (14 * 9 - 6 * 22) / 6 = -1.
  const double b = (s.sw * s.swxy - s.swx * s.swy) * d;
  const double a = (s.swxx * s.swy - s.swx * s.swxy) * d;
  const double chi =
      a * a * s.sw + 2.0 * a * b * s.swx + b * b * s.swxx - 2.0 * b * s.swxy + s.swyy - 2.0 * a * s.swy;
  res[0] = static_cast<float>(a);
  res[1] = static_cast<float>(b);
  // Rounding can bring the chi square of a nearly perfect fit just below zero.
  res[2] = static_cast<float>(std::max(chi, 0.0));
  res[3] = static_cast<float>(s.n - 2);
  res[4] = static_cast<float>(s.swxx * d);
  res[5] = static_cast<float>(s.sw * d);
  res[6] = static_cast<float>(-s.swx * d);
}

// The cuts of the current pass, copied to /CJRDON/ by copy_road; the values change with the pass.
float R(int k) { return CJRDON.R(k); }
int RI(int k) { return static_cast<int>(CJRDON.R(k)); }
float sig0() { return CJCONS.R(jccard::kTolUnit); }
// Wires 1 to 160 take words 172 to 331 for x and 332 to 491 for y; the words after them hold the
// sector limits.
float xw(int w) { return CJCONS.R(171 + w); }
float yw(int w) { return CJCONS.R(331 + w); }
int wire_of(int p) { return IQ(CJLBKS.I(cjs::kDN) + p); }
float kill(int isect, int w) { return isect >= 1 && isect <= 24 && w >= 1 && w <= 160 ? CJCONS.R(369 + w + 160 * isect) : 0.0f; }
int qsign(int w) { return (w % 2 == 1) ? 1 : -1; }

// Side solutions of point p.
float xs(int p, int side) { return side > 0 ? pr(cjs::kXL, p) : pr(cjs::kXR, p); }
float ys(int p, int side) { return side > 0 ? pr(cjs::kYL, p) : pr(cjs::kYR, p); }

// Without degrees of freedom the answer is 0, which passes the chi cuts.
float chi_of(const float* rec) { return rec[3] > 0.0f ? rec[2] / rec[3] : 0.0f; }

void copy_road(int pass) {
  // Each pass has its own block of 20 words: pass 2 reads words 71 to 90. The two words set after
  // the loop are the same for all passes.
  for (int k = 1; k <= 20; ++k) CJRDON.R(k) = CJROAD.R(50 + 20 * (pass - 1) + k);
  CJRDON.R(21) = CJROAD.R(cjroad::kZRoad);
  CJRDON.R(22) = CJROAD.R(42);
}

// Isolation on its wire: the DI of the point at group position k (1-based
// within group g) against the next and, from the third on, the previous one.
[[gnu::always_inline]] inline bool isolated(int g, int k) {
  const int pos = wk.gpos[g] + k - 1;
  const float di = pr(cjs::kDI, wk.free[pos]);
  // A neighbour closer than R(4) in drift distance makes the point ambiguous as a seed. The second
  // point of a wire is not compared with the first, only with the third.
  if (k < wk.gn[g] && std::fabs(pr(cjs::kDI, wk.free[pos + 1]) - di) < R(4)) return false;
  if (k >= 3 && std::fabs(pr(cjs::kDI, wk.free[pos - 1]) - di) < R(4)) return false;
  return true;
}

bool usable(int p) { return pr(cjs::kUS, p) == 0.0f && !wk.tried[p]; }

void mark_seed() {
  // Words 10 to 12 hold the three seed points. Once marked they cannot seed again in this pass, so
  // a rejected candidate is not built a second time from them.
  for (int k = 10; k <= 12; ++k) wk.tried[CJTMP1.I(k)] = true;
}

// The conformal image of the candidate's current coordinates about (x0, y0).
void map_candidate(int nt, float x0, float y0) {
  // The lists count from 1 and CJCFMP from 0, hence the offsets.
  CJCFMP(x0, y0, nt, wk.x + 1, wk.y + 1, wk.sig + 1, wk.u + 1, wk.v + 1, wk.w + 1);
  wk.nc = nt;
}

void set_current_fit(const float* rec) {
  // Words 64 to 70 keep the full record for the next update; intercept, slope and chi per degree
  // of freedom are copied to words 56, 58 and 60, which the sweep reads.
  for (int k = 0; k < 7; ++k) CJTMP1.R(64 + k) = rec[k];
  CJTMP1.R(56) = rec[0];
  CJTMP1.R(58) = rec[1];
  CJTMP1.R(60) = chi_of(rec);
}

struct Pt {
  float x, y;
};

// Reasons for ending a sweep: too wide a wire gap, the extrapolation outside the sector, too large
// a chi, or no wires left. A full list also ends with kDone.
enum SweepEnd { kGap = 2, kLeaves = 3, kChi = 5, kDone = 6 };

// One sweep; returns its end code; k the sweep-list length on return.
int sweep(int isect, int dir, int nin, int& k, bool& lrdone, int& last_fit_wire) {
  const int c = CJTMP1.I(1);
  Pt p1, p2;
  int last;
  // p1 and p2 are the last two points in sweep direction, p2 the newer. Words 31 and 34 hold the
  // outermost seed point, 33 and 36 the innermost, so the two directions take them in opposite
  // order.
  if (dir < 0) {
    p1 = {CJTMP1.R(31), CJTMP1.R(34)};
    p2 = {CJTMP1.R(33), CJTMP1.R(36)};
    last = CJTMP1.I(6);
  } else {
    p1 = {CJTMP1.R(33), CJTMP1.R(36)};
    p2 = {CJTMP1.R(31), CJTMP1.R(34)};
    last = CJTMP1.I(4);
  }
  k = 3;
  const float alpha = CJSECT.R(3);
  // The road, the wire positions and the point banks, read once: nothing
  // below sets them (each store of the sweep made the loop read them again).
  const float r3 = R(3), r7 = R(7), r8 = R(8), r9 = R(9), r10 = R(10), r15 = R(15), r19 = R(19), s0 = sig0();
  const int ri2 = RI(2), ri11 = RI(11), ri12 = RI(12);
  const float lo = CJCONS.R(492), hi = CJCONS.R(493);
  const float* const xwire = CJCONS.rat(171);
  const float* const ywire = CJCONS.rat(331);
  const float limits[4] = {CJSECT.R(118), CJSECT.R(119), CJSECT.R(120), CJSECT.R(121)};
  const int xl = CJLBKS.I(cjs::kXL), xr = CJLBKS.I(cjs::kXR), yl = CJLBKS.I(cjs::kYL), yr = CJLBKS.I(cjs::kYR),
            us = CJLBKS.I(cjs::kUS), dib = CJLBKS.I(cjs::kDI), rf = CJLBKS.I(cjs::kRF), drb = CJLBKS.I(cjs::kDR);
  // The seed occupies groups c, c - 1 and c - 2. With c = 10 the inward sweep starts at group 7
  // and the outward one at 11.
  const int g_first = dir < 0 ? c - 3 : c + 1;
  const int g_end = dir < 0 ? 0 : wk.ngroup + 1;
  int code = kDone;
  for (int g = g_first; g != g_end; g += dir) {
    const int w = wk.gw[g];
    const int gap = std::abs(w - last);
    // The road widens with each wire passed over: with r9 = 0.5 a gap of 3 wires gives (2 * 0.5 +
    // 1) * r15, twice the road of the next wire.
    const float road = (static_cast<float>(gap - 1) * r9 + 1.0f) * r15;
    if (gap > r7) {
      code = kGap;
      break;
    }
    const float dxp = p2.x - p1.x;
    const float m = dxp != 0.0f ? (p2.y - p1.y) / dxp : 0.0f;
    // Straight extrapolation from the last two points to the x of this wire. Equal x values give
    // slope 0, not a division by zero.
    const float yp = p2.y + m * (xwire[w] - p2.x);
    const float e = (std::fabs(m) / 2.0f + 1.0f) * 0.01f;
    const float tq = yp / xwire[w];
    // The ratio y / x must stay between the sector's limits, with a margin of 0.01 for a flat
    // track that doubles at slope 2.
    if (tq < lo - e || tq > hi + e) {
      code = kLeaves;
      break;
    }
    const float dp = yp - ywire[w];
    // The predicted distance from the wire decides the side: 1 left, 2 right, 3 too close to the
    // wire to tell.
    const int cls = dp > r10 * s0 ? 1 : dp < -r10 * s0 ? 2 : 3;
    const float a = CJTMP1.R(56), b = CJTMP1.R(58);
    const float x0 = CJTMP1.R(52), y0 = CJTMP1.R(54);
    // The local angle, its secant and the angle factor of the wire's points,
    // taken at its first candidate (a wire without one needs none of them).
    float psi = 0.0f, sec1 = 0.0f;
    // Residual of point p on side sd; its conformal image into u, v, r.
    auto residual = [&](int p, int sd, float e1, float& u, float& v, float& r, Pt& cp) __attribute__((always_inline)) {
      cp = {Q((sd > 0 ? xl : xr) + p), cjs::corrected_y(Q((sd > 0 ? yl : yr) + p), sd, w, psi, sec1, Q(drb + p), limits)};
      const float dx = cp.x - x0, dy = cp.y - y0;
      const float d2 = dx * dx + dy * dy;
      r = d2 > 0.0f ? 1.0f / d2 : 0.0f;
      u = dx * r;
      v = dy * r;
      // Deviation from the fitted line in units of the conformal error. Where that error is zero
      // the huge value keeps the point from being accepted.
      return r * e1 != 0.0f ? std::fabs((v - (a + b * u)) / (r * e1)) : 1.0e30f;
    };
    const int n_pts = wk.gn[g];
    bool accepted = false;
    float lf = 0.0f;
    bool have_lf = false;
    // At most one point per wire is taken, hence the stop at the first acceptance.
    for (int kk = 1; kk <= n_pts && !accepted; ++kk) {
      const int pos = wk.gpos[g] + kk - 1;
      const int p = wk.free[pos];
      if (Q(us + p) != 0.0f) continue;
      const float di = Q(dib + p);
      // Leaves the wire instead of going on to the next point, which is right only if the points
      // of a wire come in rising drift distance.
      if (di - std::fabs(dp) > r19 * s0) break;
      if (std::fabs(std::fabs(dp) - di) > r19 * s0) continue;
      if (!have_lf) {
        psi = std::atan(m);
        sec1 = cjs::secant_less_one(psi);
        float ang = psi + alpha;
        lf = cjs::local_angle_factor(ang);
        have_lf = true;
      }
      const float e1 = Q(rf + p) * lf;
      int side = cls == 2 ? -1 : 1;
      float u, v, r;
      Pt cp;
      float res;
      if (cls == 3) {
        // Both sides tried; the nearer one's residual and image taken.
        float u2, v2, r2;
        Pt cp2;
        const float rp = residual(p, 1, e1, u, v, r, cp);
        const float rm = residual(p, -1, e1, u2, v2, r2, cp2);
        side = rm < rp ? -1 : 1;
        if (side < 0) {
          res = rm, u = u2, v = v2, r = r2, cp = cp2;
        } else {
          res = rp;
        }
      } else {
        res = residual(p, side, e1, u, v, r, cp);
      }
      // A candidate with fewer than ri12 points has a poorly known line, so its limit is loosened,
      // more so for steep tracks: slope 0.4 doubles it. The cap r3 still holds.
      const float h = nin + k < ri12 ? 2.0f * std::fabs(m) + 1.2f : 1.0f;
      const float limit = cjs::fmin(road * h, r3);
      if (res >= limit) continue;
      int take = p;
      // The next point of the wire, when free and closer.
      if (kk < n_pts) {
        const int pn = wk.free[pos + 1];
        if (Q(us + pn) == 0.0f) {
          const float en = Q(rf + pn) * lf;
          float un, vn, rn;
          Pt cpn;
          // Tested on the side already chosen for the first point. If it is closer, its image and
          // coordinates replace those of the first together, since all of them are used below.
          const float resn = residual(pn, side, en, un, vn, rn, cpn);
          if (resn < res) {
            take = pn;
            res = resn, u = un, v = vn, r = rn, cp = cpn;
          }
        }
      }
      accepted = true;
      const float et = Q(rf + take) * lf;
      const int kn = k + 1;
      // Returns before writing past the lists; the trimming of trailing points is skipped here.
      if (kn > kMaxList || nin + kn - 3 > kMaxList) {
        code = kDone;
        return code;
      }
      wk.sweep[kn] = side * take;
      if (dir < 0) wk.cand[kn] = side * take;
      else wk.cand[nin + kn - 3] = side * take;
      if (wk.nc < kMaxList) {
        ++wk.nc;
        wk.u[wk.nc] = u;
        wk.v[wk.nc] = v;
        wk.w[wk.nc] = r * et;
      }
      // A candidate of up to ri12 points is refitted with each new point, a longer one only when
      // ri2 wires have passed since the last fit. With ri2 = 3 and a fit at wire 40, the next
      // comes at wire 37.
      if (nin + kn <= ri12 || std::abs(w - last_fit_wire) >= ri2) {
        float rec[7];
        for (int q = 0; q < 7; ++q) rec[q] = CJTMP1.R(64 + q);
        const float uu[1] = {u}, vv[1] = {v}, ww[1] = {r * et};
        // Mode 2 adds to line_main, so nothing else may use those sums during a sweep.
        line_fit(line_main, uu, vv, ww, 1, 1, rec, 2);  // CJLINE of the one point, written in
        set_current_fit(rec);
        last_fit_wire = w;
      }
      p1 = p2;
      p2 = cp;
      last = w;
      if (!lrdone) {
        k = kn;
        // Words 20 and 21 count odd and even wires. Both must reach ri11 before the left-right
        // test, because only their opposite displacement tells a track from its mirror.
        if (w % 2 == 1) ++CJTMP1.I(20);
        else ++CJTMP1.I(21);
        ++CJTMP1.I(19);
        if (CJTMP1.I(19) >= ri12 && CJTMP1.I(20) >= ri11 && CJTMP1.I(21) >= ri11) {
          const int nt = dir < 0 ? nin + k : nin + k - 3;
          CJCMTA(isect, dir < 0 ? 1 : 2, nt, nin);
          lrdone = true;
          // CJCMTA may have turned the candidate to the other side and has computed its
          // coordinates again, so the extrapolation restarts from the new values.
          p1 = {wk.x[std::max(nt - 2, 1)], wk.y[std::max(nt - 2, 1)]};
          p2 = {wk.x[nt], wk.y[nt]};
          if (CJTMP1.R(60) > r8) {
            code = kChi;
            break;
          }
        }
      } else {
        // k is not raised here, so the point that spoiled the chi stays out of the list, though it
        // is already in the fit sums.
        if (CJTMP1.R(60) > r8) {
          code = kChi;
          break;
        }
        k = kn;
      }
    }
    if (code == kChi) break;
  }
  // Trailing points cut off by a wire gap.
  if ((code == kGap || code == kChi || code == kDone) && R(17) != 0.0f && k > 3) {
    // Drops end points separated from their neighbour by more than one wire: a list ending in
    // wires 12, 11, 8 loses wire 8. A point on the first or last wire of the range is kept, and
    // the three seed points are never removed.
    while (k > 3) {
      const int wl = wire_of(std::abs(wk.sweep[k]));
      const int wp = wire_of(std::abs(wk.sweep[k - 1]));
      if (wl == CJCONS.I(2) || wl == CJCONS.I(3) || std::abs(wl - wp) <= 1) break;
      --k;
    }
  }
  return code;
}

}  // namespace

// Works on the same sums as the sweep: mode 1 here sets the start from which the sweep goes on
// adding points. The unnamed argument is ignored.
void CJLINE(const float* x, const float* y, const float* s, int i1, int i2, float* res, float*, int mode) {
  line_fit(line_main, x, y, s, i1, i2, res, mode);
}

void CJLINO(const float* x, const float* y, const float* s, int i1, int i2, float* res, float*, int mode) {
  line_fit(line_other, x, y, s, i1, i2, res, mode);
}

// Inversion about (x0, y0), which turns circles through that point into straight lines. An offset
// of (3, 4) has d2 = 25 and maps to (0.12, 0.16), and an error of 0.5 becomes 0.02. A point on the
// reference point gets all zeros, which the line fit leaves out.
void CJCFMP(float x0, float y0, int n, const float* x, const float* y, const float* s, float* u, float* v, float* w) {
  for (int i = 0; i < n; ++i) {
    const float dx = x[i] - x0, dy = y[i] - y0;
    const float d2 = dx * dx + dy * dy;
    const float r = d2 > 0.0f ? 1.0f / d2 : 0.0f;
    u[i] = dx * r;
    v[i] = dy * r;
    w[i] = s[i] * r;
  }
}

// Coordinates and errors of a signed point list, with the drift correction for the local track
// angle. In a mode other than 0 the z arrays are not touched and may be null.
void CJCXYE(int isect, const int32_t* list, int n, int mode, float* x, float* y, float* z, float* psi, float* sig,
            float* sigz) {
  (void)isect;
  const float alpha = CJSECT.R(3);
  // The point banks and constants, read once (the loop writes none of them).
  const int xl = CJLBKS.I(cjs::kXL), xr = CJLBKS.I(cjs::kXR), yl = CJLBKS.I(cjs::kYL), yr = CJLBKS.I(cjs::kYR),
            dn = CJLBKS.I(cjs::kDN), drb = CJLBKS.I(cjs::kDR), rf = CJLBKS.I(cjs::kRF), zd = CJLBKS.I(cjs::kZD);
  const float limits[4] = {CJSECT.R(118), CJSECT.R(119), CJSECT.R(120), CJSECT.R(121)};
  const float sigz0 = CJCONS.R(jccard::kResZ);
  auto px = [xl, xr](int p, int side) { return Q((side > 0 ? xl : xr) + p); };
  auto py = [yl, yr](int p, int side) { return Q((side > 0 ? yl : yr) + p); };
  float ang = 0.0f;
  // The angle factor, taken anew when the local angle changes (every fourth point).
  float a = ang + alpha;
  float factor = cjs::local_angle_factor(a);
  float sec1 = cjs::secant_less_one(ang);
  for (int i = 1; i <= n; ++i) {
    const int e = list[i - 1];
    const int p = std::abs(e);
    const int side = e > 0 ? 1 : -1;
    // The angle comes from the chord to the point four places on, or to the last one. With 10
    // points the chords are 1-5, 5-9 and 9-10, and the points between keep the angle of their
    // chord.
    if ((i - 1) % 4 == 0 && i != n) {
      const int j = std::min(i + 4, n);
      const int ej = list[j - 1];
      const int pj = std::abs(ej), sj = ej > 0 ? 1 : -1;
      const float dx = px(pj, sj) - px(p, side), dy = py(pj, sj) - py(p, side);
      // A chord without extent in x gets a fixed angle of plus or minus 1, so nothing is divided
      // by zero.
      ang = dx != 0.0f ? std::atan(dy / dx) : (dy >= 0.0f ? 1.0f : -1.0f);
      a = ang + alpha;
      factor = cjs::local_angle_factor(a);
      sec1 = cjs::secant_less_one(ang);
    }
    x[i - 1] = px(p, side);
    y[i - 1] = cjs::corrected_y(py(p, side), side, IQ(dn + p), ang, sec1, Q(drb + p), limits);
    psi[i - 1] = ang;
    sig[i - 1] = Q(rf + p) * factor;
    if (mode == 0) {
      z[i - 1] = Q(zd + p);
      sigz[i - 1] = sigz0;
    }
  }
}

// Makes the mirror solution the current one by exchanging the two sets that CJCMT2 prepared:
// coordinates, errors, signed points, bank links and reference points.
void CJCMOP() {
  // Exchanged as integer words, which also carries the real values over bit by bit.
  auto swap = [](int a, int b) { std::swap(CJTMP1.I(a), CJTMP1.I(b)); };
  for (int k = 0; k < 3; ++k) {
    swap(31 + k, 40 + k);
    swap(34 + k, 43 + k);
    swap(46 + k, 49 + k);
    swap(13 + k, 16 + k);
  }
  swap(24, 26);
  swap(25, 27);
  swap(52, 53);
  swap(54, 55);
  swap(20, 21);
  const int other = CJTMP1.I(23);
  CJTMP1.I(22) = other;
  CJTMP1.I(23) = -other;
  CJTMP1.R(61) = CJTMP1.R(60);
  CJTMP1.I(19) = 3;
}

// Cuts the free list into groups of one wire and counts, for each triple of neighbouring wires,
// the combinations a seed search would face. CJCMT2 uses these counts to leave out crowded
// triples.
void CJCMT1(int nfree, int& ngroup, int& ncomb) {
  ngroup = 0;
  int prev = -1;
  for (int i = 1; i <= nfree; ++i) {
    const int w = wire_of(wk.free[i]);
    // Once kMaxList groups exist a new wire is ignored, and its points with it, because prev stays
    // on the last stored wire.
    if (w != prev && ngroup < kMaxList) {
      ++ngroup;
      wk.gw[ngroup] = w;
      wk.gn[ngroup] = 1;
      wk.gpos[ngroup] = i;
      prev = w;
    } else if (w == prev) {
      ++wk.gn[ngroup];
    }
  }
  wk.ngroup = ngroup;
  ncomb = RI(5);
  for (int& c : wk.comb) c = 0;
  auto cw = [](int w) -> int& { return wk.comb[std::clamp(w, 0, kMaxList + 1)]; };
  int smallest = 1000;
  int c = ngroup;
  while (c >= 3) {
    if (wk.gw[c] - wk.gw[c - 1] != 1) {
      cw(wk.gw[c]) = 0;
      c -= 1;
    } else if (wk.gw[c - 1] - wk.gw[c - 2] != 1) {
      // The break between the two inner wires spoils the triples starting at c and at c - 1, so
      // both get 0 and the walk moves on by two.
      cw(wk.gw[c]) = 0;
      cw(wk.gw[c - 1]) = 0;
      c -= 2;
    } else {
      // With 2, 3 and 4 points from the inner to the outer wire this is 2 * 4 = 8.
      const int n = wk.gn[c - 2] * std::max(wk.gn[c - 1], wk.gn[c]);
      cw(wk.gw[c]) = n;
      smallest = std::min(smallest, n);
      c -= 1;
    }
  }
  // If even the least crowded triple exceeds the limit, the limit rises just above it: 30 against
  // 20 gives 36. Otherwise no seed at all would be tried.
  if (smallest > ncomb) ncomb = static_cast<int>(1.2f * static_cast<float>(smallest));
}

// Looks for the next seed, moving inward from the group in /CJTMP1/ word 1, and leaves it in that
// block with iend = 0; iend = 1 means no triple is left. Groups already passed are not visited
// again until CJCMGO groups the points anew.
void CJCMT2(int isect, int ipass, int ncomb, int& iend) {
  (void)ipass;
  const float alpha = CJSECT.R(3), beta = CJCONS.R(6);
  const float ca = CJSECT.R(5), sa = CJSECT.R(4);
  int c = CJTMP1.I(1);
  int step = 1;
  for (;;) {
    // Steps before testing, so a start value of ngroup + 1 begins at the outermost group, and a
    // call after a rejected seed goes on one group further in.
    c -= step;
    step = 1;
    if (c < 3) {
      CJTMP1.I(1) = c;
      iend = 1;
      return;
    }
    const int w0 = wk.gw[c], w1 = wk.gw[c - 1], w2 = wk.gw[c - 2];
    const int cnt = wk.comb[std::clamp(w0, 0, kMaxList + 1)];
    if (cnt < 1 || cnt > ncomb || std::abs(w0 - w1) != 1 || kill(isect, w0) != 0.0f || kill(isect, w1) != 0.0f ||
        kill(isect, w2) != 0.0f)
      continue;
    if (std::abs(w1 - w2) != 1) {
      // The wire at c - 1 has no direct inner neighbour either, so its triple is jumped over too.
      step = 2;
      continue;
    }
    const int q0 = qsign(w0);
    bool give_up = false;
    // Whether the points of the two inner wires may seed, found once each
    // (nothing a seed test reads changes before a seed is taken).
    bool have2 = false, have1 = false;
    static bool ok2[kMaxFree + 1], ok1[kMaxFree + 1];
    auto seeds = [](int g, bool* ok) {
      // Filled by position within the group, not by point number.
      for (int k = 1; k <= wk.gn[g]; ++k) ok[k] = usable(wk.free[wk.gpos[g] + k - 1]) && isolated(g, k);
    };
    for (int k0 = 1; k0 <= wk.gn[c] && !give_up; ++k0) {
      const int p0 = wk.free[wk.gpos[c] + k0 - 1];
      if (!usable(p0) || !isolated(c, k0)) continue;
      const float t = pr(cjs::kZD, p0) / (static_cast<float>(w0) * CJSECT.R(9) * CJSECT.R(14) + CJSECT.R(13));
      const float f4 = 1.0f - t * t;
      const float g = static_cast<float>(q0) * CJSECT.R(15);
      const float gs = cjs::sgn(g);
      const float di0 = pr(cjs::kDI, p0);
      const float y0 = yw(w0) + di0;
      if (!have2) seeds(c - 2, ok2), have2 = true;
      for (int k2 = 1; k2 <= wk.gn[c - 2] && !give_up; ++k2) {
        const int p2 = wk.free[wk.gpos[c - 2] + k2 - 1];
        if (!ok2[k2]) continue;
        const float di2 = pr(cjs::kDI, p2);
        // Compares the inner point with a line from the origin through the outer one. With wires
        // at x = 100 and 98, y0 = 10 and the inner wire at y = 0, a distance near 9.8 is expected.
        if (std::fabs(di2 - ((xw(w2) - xw(w0)) * y0 / xw(w0) + y0 - yw(w2))) > R(20) * sig0()) continue;
        if (std::fabs(di0 - di2) > R(16)) continue;
        for (int s = 1; s >= -1; s -= 2) {
          if (s > 0) {
            // A left solution above the sector's upper limit is passed over, and the right one is
            // still tried.
            if (!(pr(cjs::kYL, p0) / pr(cjs::kXL, p0) <= CJCONS.R(493))) continue;
          } else {
            if (!(pr(cjs::kXR, p0) * std::cos(alpha + beta) - pr(cjs::kYR, p0) * std::sin(alpha + beta) <
                  CJCONS.R(497))) {
              // A right solution beyond its limit ends the whole triple, not just this point.
              give_up = true;
              break;
            }
          }
          const float fs = static_cast<float>(s);
          const float m = ((fs * di0 + yw(w0)) - (fs * di2 + yw(w2))) / (xw(w0) - xw(w2));
          // The middle point's expected drift distance: mid - di1 - bend.
          const float mid = (di0 + di2) / 2.0f;
          // The middle wire is displaced opposite to its neighbours, so its distance differs from
          // their mean by this amount, with the sign given by side and wire parity. Distances 5.0
          // and 5.4 have the mean 5.2; with a bend of 0.4 the middle point should be at 4.8.
          const float bend = (ca - m * sa) *
                             std::fabs(g + CJSECT.R(16) * f4 * gs - f4 * CJSECT.R(17) * CJSECT.R(65 + 2 * isect)) *
                             R(13) * fs * static_cast<float>(q0);
          if (!have1) seeds(c - 1, ok1), have1 = true;
          for (int k1 = 1; k1 <= wk.gn[c - 1]; ++k1) {
            const int p1 = wk.free[wk.gpos[c - 1] + k1 - 1];
            if (!ok1[k1]) continue;
            const float di1 = pr(cjs::kDI, p1);
            const float delta = mid - di1 - bend;
            if (std::fabs(delta) > R(14) * sig0()) continue;
            // The seed.
            CJTMP1.I(1) = c;
            CJTMP1.I(2) = c - 1;
            CJTMP1.I(3) = c - 2;
            CJTMP1.I(4) = w0;
            CJTMP1.I(5) = w1;
            CJTMP1.I(6) = w2;
            CJTMP1.I(7) = wk.gpos[c] - 1;
            CJTMP1.I(8) = wk.gpos[c - 1] - 1;
            CJTMP1.I(9) = wk.gpos[c - 2] - 1;
            CJTMP1.I(10) = p0;
            CJTMP1.I(11) = p1;
            CJTMP1.I(12) = p2;
            CJTMP1.I(22) = s;
            CJTMP1.I(23) = -s;
            CJTMP1.I(24) = s > 0 ? cjs::kXL : cjs::kXR;
            CJTMP1.I(25) = s > 0 ? cjs::kYL : cjs::kYR;
            CJTMP1.I(26) = s > 0 ? cjs::kXR : cjs::kXL;
            CJTMP1.I(27) = s > 0 ? cjs::kYR : cjs::kYL;
            const int pts[3] = {p0, p1, p2};
            const int wires[3] = {w0, w1, w2};
            // Both sides are prepared now, so the left-right test can change over by a plain
            // exchange in CJCMOP.
            for (int side_i = 0; side_i < 2; ++side_i) {
              const int sd = side_i == 0 ? s : -s;
              const float dx = xs(p0, sd) - xs(p2, sd);
              const float phi = dx != 0.0f ? std::atan((ys(p0, sd) - ys(p2, sd)) / dx) : 0.0f;
              float a = phi + alpha;
              const float lf = cjs::local_angle_factor(a);
              const int xo = side_i == 0 ? 31 : 40, yo = side_i == 0 ? 34 : 43, eo = side_i == 0 ? 46 : 49;
              const int so = side_i == 0 ? 13 : 16;
              float sx = 0.0f, sy = 0.0f;
              for (int kk = 0; kk < 3; ++kk) {
                const int p = pts[kk];
                CJTMP1.R(xo + kk) = xs(p, sd);
                CJTMP1.R(yo + kk) = cjs::corrected_y(ys(p, sd), sd, wires[kk], phi, pr(cjs::kDR, p));
                CJTMP1.R(eo + kk) = pr(cjs::kRF, p) * lf;
                CJTMP1.I(so + kk) = sd * p;
                // The outer point counts three times, which pulls the reference point outward: x
                // values of 100, 99 and 98 give 497 / 5 = 99.4.
                const float wt = kk == 0 ? 3.0f : 1.0f;
                sx += wt * CJTMP1.R(xo + kk);
                sy += wt * CJTMP1.R(yo + kk);
              }
              CJTMP1.R(side_i == 0 ? 52 : 53) = sx / 5.0f;
              CJTMP1.R(side_i == 0 ? 54 : 55) = sy / 5.0f;
            }
            CJTMP1.I(19) = 3;
            // Three neighbouring wires hold one odd and two even numbers when the outer one is
            // even, and the reverse when it is odd.
            CJTMP1.I(20) = w0 % 2 == 0 ? 1 : 2;
            CJTMP1.I(21) = w0 % 2 == 0 ? 2 : 1;
            CJTMP1.R(28) = di0;
            CJTMP1.R(29) = di1;
            CJTMP1.R(30) = di2;
            iend = 0;
            return;
          }
        }
      }
    }
  }
}

// Fits the candidate with all its sides flipped, keeps the better of the two, then moves the
// reference point and fits again. It leaves coordinates, conformal arrays and running sums
// consistent, so that the sweep can go on from them.
void CJCMTA(int isect, int isweep, int nt, int nin) {
  for (int i = 1; i <= nt; ++i) wk.mirror[i] = -wk.cand[i];
  float xm[kMaxList], ym[kMaxList], psim[kMaxList], sigm[kMaxList];
  CJCXYE(isect, wk.mirror + 1, nt, 1, xm, ym, nullptr, psim, sigm, nullptr);
  float um[kMaxList], vm[kMaxList], wm[kMaxList];
  CJCFMP(CJTMP1.R(53), CJTMP1.R(55), nt, xm, ym, sigm, um, vm, wm);
  float rec[7];
  for (int q = 0; q < 7; ++q) rec[q] = CJTMP1.R(74 + q);
  CJLINO(um, vm, wm, 1, nt, rec, nullptr, 1);
  for (int q = 0; q < 7; ++q) CJTMP1.R(74 + q) = rec[q];
  CJTMP1.R(61) = chi_of(rec);
  // An equal chi keeps the present side. The seed points are marked as tried on both branches.
  if (CJTMP1.R(60) <= CJTMP1.R(61)) {
    mark_seed();
  } else {
    // Saved because CJCMOP overwrites word 61 with the chi of the side being left.
    const float alt = CJTMP1.R(61);
    CJCMOP();
    if (isweep == 1) {
      for (int i = 1; i <= nt; ++i) wk.sweep[i] = wk.mirror[i];
    } else {
      // The outward list begins with the seed points, so candidate position nin + 1 belongs at
      // sweep position 4.
      for (int i = nin + 1; i <= nt; ++i) wk.sweep[3 + i - nin] = wk.mirror[i];
    }
    for (int i = 1; i <= nt; ++i) wk.cand[i] = wk.mirror[i];
    CJTMP1.R(56) = CJTMP1.R(74);
    CJTMP1.R(58) = CJTMP1.R(75);
    CJTMP1.R(60) = alt;
    mark_seed();
  }
  CJCXYE(isect, wk.cand + 1, nt, 1, wk.x + 1, wk.y + 1, nullptr, wk.psi + 1, wk.sig + 1, nullptr);
  map_candidate(nt, CJTMP1.R(52), CJTMP1.R(54));
  // The reference point moved onto the fitted circle.
  const int j = std::clamp((nin - 2) * (isweep - 1) + 1, 1, std::max(nt - 1, 1));
  // The midpoint of two neighbouring points near the outer end of the seed: the first two in the
  // inward sweep, positions nin - 1 and nin in the outward one. Its v is taken from the fitted
  // line, so the point lies on the track.
  const float u = (wk.u[j] + wk.u[j + 1]) / 2.0f;
  const float v = CJTMP1.R(58) * u + CJTMP1.R(56);
  const float d2 = u * u + v * v;
  if (d2 > 0.0f) {
    // The inversion undone: u = 0.12 and v = 0.16 have d2 = 0.04 and lead back to the offset (3,
    // 4).
    CJTMP1.R(52) += u / d2;
    CJTMP1.R(54) += v / d2;
  }
  // The candidate's coordinates stand (they do not depend on the reference
  // point); mapped again about the moved one.
  map_candidate(nt, CJTMP1.R(52), CJTMP1.R(54));
  for (int q = 0; q < 7; ++q) rec[q] = CJTMP1.R(64 + q);
  // A new reference point changes every conformal coordinate, so the sums start again from all nt
  // points. The extra fourth entry of the early passes is no longer among them.
  CJLINE(wk.u + 1, wk.v + 1, wk.w + 1, 1, nt, rec, nullptr, 1);
  set_current_fit(rec);
}

// Finds the type-1 segments of one sector in passes with their own cuts. Each pass groups the free
// points, takes seeds, follows them inward and then outward, and stores what passes; used points
// leave the free list, and a pass repeats until it stores nothing more.
void CJCMGO(int isect, int& ierr) {
  int pass = 1;
  copy_road(pass);
  ierr = 0;
  const int ds = CJLBKS.I(cjs::kDS);
  const int n = jc::word(ds, 1);
  if (n <= 0 || CJLBKS.I(cjs::kUS) <= 0) return;
  if (n > kMaxFree) {
    REPORT("CJCMGO", 1, Severity::warning,
           fortran::format(" sector", fortran::I(3, isect), "  has more than", fortran::I(6, kMaxFree), "  hits"));
    // A non-zero code here also ends the sector loop of CJPSTE, and with it the event.
    ierr = 1;
    return;
  }
  wk.nfree = 0;
  for (int p = 1; p <= n; ++p) {
    wk.tried[p] = false;
    if (pr(cjs::kUS, p) == 0.0f) wk.free[++wk.nfree] = p;
  }
  if (wk.nfree == 0) return;
  for (;;) {
    // Passes with too few free points are skipped.
    while (wk.nfree < RI(1)) {
      ++pass;
      if (pass > CJCNTL.I(cjcntl::kPasses)) return;
      copy_road(pass);
      for (int i = 1; i <= wk.nfree; ++i) wk.tried[wk.free[i]] = false;
    }
    int ngroup = 0, ncomb = 0;
    CJCMT1(wk.nfree, ngroup, ncomb);
    // One past the last group, since CJCMT2 steps inward before it looks.
    CJTMP1.I(1) = ngroup + 1;
    bool stored = false;
    for (;;) {
      int iend = 0;
      CJCMT2(isect, pass, ncomb, iend);
      if (iend != 0) break;
      // Seed fit in the conformal plane.
      wk.x[1] = CJTMP1.R(31), wk.x[2] = CJTMP1.R(32), wk.x[3] = CJTMP1.R(33);
      wk.y[1] = CJTMP1.R(34), wk.y[2] = CJTMP1.R(35), wk.y[3] = CJTMP1.R(36);
      wk.sig[1] = CJTMP1.R(46), wk.sig[2] = CJTMP1.R(47), wk.sig[3] = CJTMP1.R(48);
      const float x0 = CJTMP1.R(52), y0 = CJTMP1.R(54);
      map_candidate(3, x0, y0);
      // The first three passes add an entry toward the origin as a fourth point. With R(18) = 1 it
      // is the origin's image with unit error: a reference point (30, 40) gives (-0.012, -0.016)
      // and error 0.0004. R(18) scales position and error alike.
      if (pass <= 3) {
        const float d2 = x0 * x0 + y0 * y0;
        const float w = d2 > 0.0f ? R(18) / d2 : 0.0f;
        wk.u[4] = -x0 * w;
        wk.v[4] = -y0 * w;
        wk.w[4] = w;
        wk.nc = 4;
      }
      float rec[7] = {0, 0, 0, 0, 0, 0, 0};
      CJLINE(wk.u + 1, wk.v + 1, wk.w + 1, 1, wk.nc, rec, nullptr, 1);
      set_current_fit(rec);
      // Later passes have no such entry; they start with intercept 0, a straight track, until the
      // first update of the fit writes the word again.
      if (pass >= 4) CJTMP1.R(56) = 0.0f;
      // Words 13 to 15 are the signed seed points, the outermost first.
      for (int k = 1; k <= 3; ++k) wk.sweep[k] = wk.cand[k] = CJTMP1.I(12 + k);
      bool lrdone = false;
      int last_fit_wire = CJTMP1.I(6);
      int k = 3;
      const int code_in = sweep(isect, -1, 0, k, lrdone, last_fit_wire);
      // Innermost first.
      for (int i = 1; i <= k; ++i) wk.cand[i] = wk.sweep[k + 1 - i];
      const int nin = k;
      if (code_in == kChi && lrdone) {
        float r2[7];
        for (int q = 0; q < 7; ++q) r2[q] = CJTMP1.R(64 + q);
        // The point that raised the chi is still in the sums, so they are built again from the
        // first entries. Word 19 stops counting once the left-right test is done, so later points
        // are left out too.
        CJLINE(wk.u + 1, wk.v + 1, wk.w + 1, 1, std::min(CJTMP1.I(19), wk.nc), r2, nullptr, 1);
        set_current_fit(r2);
      }
      // The outer sweep starts from the outer seed points again.
      wk.sweep[1] = CJTMP1.I(13), wk.sweep[2] = CJTMP1.I(14), wk.sweep[3] = CJTMP1.I(15);
      last_fit_wire = CJTMP1.I(4);
      int ko = 3;
      sweep(isect, 1, nin, ko, lrdone, last_fit_wire);
      // The three seed points are in both lists and count once: 10 inward and 8 outward make 15.
      const int nt = nin + ko - 3;
      // Acceptance.
      const int span = wire_of(std::abs(wk.cand[nt])) - wire_of(std::abs(wk.cand[1])) + 1;
      // Rejects candidates that are too short, too thin along their wires, or of poor chi without
      // a left-right test. Thinness is points per wire spanned: 20 points on 25 wires give 0.8, to
      // be compared with R(6).
      const bool reject = nt < RI(1) || (span > 0 && static_cast<float>(nt) / static_cast<float>(span) < R(6)) ||
                          (!lrdone && CJTMP1.R(60) > R(8));
      if (reject) {
        mark_seed();
        continue;
      }
      float res[7];
      for (int q = 0; q < 7; ++q) res[q] = CJTMP1.R(64 + q);
      int jerr = 0;
      // The reference point is read from words 52 and 54, not from x0 and y0 above, since CJCMTA
      // may have moved it and the fit refers to the new place.
      CJSLAD(isect, CJCNTL.I(cjcntl::kMethod), nt, wk.cand + 1, CJTMP1.R(52), CJTMP1.R(54), res, jerr);
      if (jerr != 0) {
        REPORT("CJCMGO", 2, Severity::warning, fortran::format(" could not store track for sector ", fortran::I(3, isect)));
        ierr = 2;
        return;
      }
      // Any non-zero US takes the point out of the search; adding 100 also tells a used point from
      // one shut out with -1.
      for (int i = 1; i <= nt; ++i) pr(cjs::kUS, std::abs(wk.cand[i])) += 100.0f;
      if (pass >= 1 && pass <= 30) ++CJCALC.I(pass);
      // Closes the gaps in place. The order is kept, as the grouping by wire needs it.
      int m = 0;
      for (int i = 1; i <= wk.nfree; ++i)
        if (pr(cjs::kUS, wk.free[i]) == 0.0f) wk.free[++m] = wk.free[i];
      wk.nfree = m;
      stored = true;
      // The groups still list the used points, so the same pass starts over with a new grouping.
      break;
    }
    // Only a pass that stored nothing gives way to the next one, whose cuts may suit points that
    // failed here; hence their tried marks are cleared.
    if (!stored) {
      ++pass;
      if (pass > CJCNTL.I(cjcntl::kPasses)) return;
      copy_road(pass);
      for (int i = 1; i <= wk.nfree; ++i) wk.tried[wk.free[i]] = false;
    }
  }
}
