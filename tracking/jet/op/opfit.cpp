// OP's first fit of the track elements of a sector: r-phi on the side of the
// wire plane given by the stagger, the half-cell correction, then s-z with
// the worst z points taken out.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"

namespace {

// A record has 20 words: 1 to 11 hold the r-phi parameters and errors, 12 to 17 those of s-z, and
// 18 to 20 the ends. These patterns fill the first two parts when a fit fails.
const float kRphiFail[11] = {1e6f, 1e6f, 1.0f, 0.0f, 0.0f, 1e15f, 1e15f, 0.0f, 1e15f, 0.0f, 0.0f};
const float kSzFail[6] = {1e6f, 1.0f, 0.0f, 1e15f, 1e15f, 0.0f};

void rphi_failed(float* rec, int32_t& flag) {
  for (int k = 0; k < 11; ++k) rec[k] = kRphiFail[k];
  flag |= 3;
}
void sz_failed(float* rec, int32_t& flag) {
  for (int k = 0; k < 6; ++k) rec[11 + k] = kSzFail[k];
  flag |= 2;
}

// The s-z part of a record from the element's points (arc lengths into s).
void fit_sz(int n, const float* x, const float* y, const float* z, int32_t* c, int32_t* g, float* s, float* rec,
            int32_t& flag, bool drop_worst = true) {
  int code = 0;
  ZELMEN(x, y, n, c, rec, s, code);
  if (code > 0) return sz_failed(rec, flag);
  float zpar[3], zerr[3];
  double wz[6];
  OPZFIT(s, z, n, g, zpar, wz, code);
  if (code > 0) return sz_failed(rec, flag);
  float chi2 = 0.0f;
  int m = 0;
  std::vector<float> r(n, 0.0f);
  OPZMSZ(s, z, n, g, zpar, chi2, m, r.data(), code);
  if (code > 0) return sz_failed(rec, flag);
  OPZERR(wz, chi2, zerr, code);
  if (code > 0) return sz_failed(rec, flag);
  if (drop_worst && chi2 > 2.0f * OPFI04.R(5)) {
    std::vector<int32_t> gone;
    float sum = 0.0f;
    for (int k = 0; k < n && gone.size() < 10; ++k) {
      // Points at least twice the rms away are taken out, ten at most. Their marks are cleared in
      // the caller's array, so later users of it see them as dropped.
      if (g[k] > 0 && r[k] * r[k] >= 4.0f * chi2) {
        g[k] = 0;
        gone.push_back(k + 1);
        sum += r[k] * r[k];
      }
    }
    const int nr = static_cast<int>(gone.size());
    if (nr > 0 && m - nr > 2) {
      // chi2 is per degree of freedom, with two used up by the line. For m = 12, chi2 = 2 and one
      // point with squared residual 11 it becomes (20 - 11) / 9 = 1. The test above keeps the
      // divisor positive.
      chi2 = ((m - 2) * chi2 - sum) / static_cast<float>(m - nr - 2);
      double wz2[6];
      OPZUPD(s, z, n, wz, nr, gone.data(), zpar, wz2, code);
      if (code > 0) return sz_failed(rec, flag);
      OPZERR(wz2, chi2, zerr, code);
      if (code > 0) return sz_failed(rec, flag);
    }
  }
  // The record is written only once every step has succeeded; each failure returns earlier with
  // the failure pattern in its place.
  for (int k = 0; k < 3; ++k) {
    rec[11 + k] = zpar[k];
    rec[14 + k] = zerr[k];
  }
}

// r-phi: the circle fit, its residuals and its errors; false when it fails.
bool fit_rphi(int n, const float* xe, const float* ye, const int32_t* ce, float* rec) {
  double w[12];
  int code = 0;
  OPSFIT(xe, ye, n, ce, rec, w, code);
  if (code > 3) return false;
  float var = 0.0f;
  int nused = 0;
  std::vector<float> res(n);
  OPSMSR(xe, ye, n, ce, rec, var, nused, res.data(), code);
  if (code > 2) return false;
  OPSACC(xe, ye, n, ce, rec, var, rec + 5, code);
  // The second error calculation is a fallback that writes to the same words; the fit is lost only
  // if both fail. On false the record may be partly filled, so the caller must overwrite or ignore
  // it.
  if (code > 0) {
    OPSERR(xe, ye, n, ce, rec, var, rec + 5, code);
    if (code > 0) return false;
  }
  return true;
}

// Words 18-20 of a record: the x of the points where the track enters and
// leaves, in its order of travel; true when it runs inwards (cos phi < 0).
bool ends(int n, const float* xe, const int32_t* ce, float* rec) {
  int first = -1, last = -1;
  for (int k = 0; k < n; ++k)
    if (ce[k] > 0) {
      if (first < 0) first = k;
      last = k;
    }
  const float xf = first >= 0 ? xe[first] : xe[0], xl = last >= 0 ? xe[last] : xe[n - 1];
  const bool inwards = rec[2] < 0;
  rec[17] = inwards ? xl : xf;
  rec[18] = inwards ? xf : xl;
  rec[19] = 0.0f;
  return inwards;
}

}  // namespace

// Shifts the fitted y away from the wire plane and turns the direction by a small angle. A track
// nearly perpendicular to x, or a point exactly on the plane, gives code 8 and leaves the
// parameters untouched.
void OPABER(float* par, int& ierr) {
  const float c = par[2], s = par[3], k = par[4];
  const float yp = OPCVXY.R(165) != 0.0f ? par[0] * OPCVXY.R(164) / OPCVXY.R(165) : 0.0f;
  if (std::fabs(c) < 0.01f || par[1] == yp) {
    ierr = 8;
    return;
  }
  ierr = 0;
  const float d = OPCVXY.R(1);
  // The shift vanishes for a cosine of 1 and grows with the slant: 0.8 gives (0.625 - 0.5) * d, an
  // eighth of d.
  float a = (std::fabs(0.5f / c) - 0.5f) * d;
  float b = d * k * s;
  const bool u = (k < 0 && c > 0) || (k >= 0 && c < 0);
  // The shift points away from the plane on either side. The angle changes sign when exactly one
  // of two things holds: the point is below the plane, or curvature and cosine have opposite
  // signs.
  if (par[1] < yp) {
    a = -a;
    if (!u) b = -b;
  } else if (u) {
    b = -b;
  }
  par[1] += a;
  const float cb = std::cos(b), sb = std::sin(b);
  par[2] = c * cb - s * sb;
  par[3] = s * cb + c * sb;
}

// Each element has three words in f: its highest wire, its lowest wire and the position, from 1,
// of its first point. Slots run down the wires one by one.
void OPFIT1(int nt, const int32_t* f, const int32_t* st, int32_t* c, const float* x, const float* y, const float* z,
            int32_t* g, float* arc, float* par, int32_t* flag) {
  for (int e = 0; e < nt; ++e) {
    const int w1 = f[3 * e], wl = f[3 * e + 1], p = f[3 * e + 2] - 1;
    const int n = w1 - wl + 1;
    float* rec = par + 20 * e;
    int32_t fl = st[e] < 1 ? 1 << 14 : 0;
    for (int k = 17; k < 20; ++k) rec[k] = 0.0f;
    if (n < 5) {
      rphi_failed(rec, fl);
      sz_failed(rec, fl);
      flag[e] = fl;
      continue;
    }
    int32_t* ce = c + p;
    int32_t* ge = g + p;
    // Long elements are fitted without wires 151 and up: from 155 to 130 the first five points are
    // negated. They stay non-zero, so OPFIT2 still finds them. A second call on the same arrays
    // would turn the signs back.
    if (w1 > 150 && wl < 141) {
      for (int k = 0; k < n; ++k)
        if (w1 - k >= 151) ce[k] = -ce[k], ge[k] = -ge[k];
    }
    const float* xe = x + p;
    const float* ye = y + p;
    if (!fit_rphi(n, xe, ye, ce, rec)) {
      rphi_failed(rec, fl);
      sz_failed(rec, fl);
      flag[e] = fl;
      continue;
    }
    int ierr = 0;
    // The correction changes the cosine, so it has to come before the direction test and the s-z
    // fit that use it.
    OPABER(rec, ierr);
    fl = op::with_bit(fl, 12, ends(n, xe, ce, rec));
    fit_sz(n, xe, ye, z + p, ce, ge, arc + p, rec, fl);
    flag[e] = fl;
  }
}

void OPOMY4(int iw1, int n, const int32_t* c, const float* y, float* ym) {
  for (int k = 0; k < n; ++k) {
    const int wire = iw1 - k;
    // The reflection is about the wire itself: with the wire at 0.5, a y of 3.5 becomes -2.5.
    // Slots without a hit are copied unchanged.
    ym[k] = c[k] != 0 && wire >= 1 && wire <= 160 ? 2.0f * op::wire_y(wire) - y[k] : y[k];
  }
}

namespace {

// The angular position of a drift-frame point against the sector's half
// opening: beyond OPCVXY word 162 it lies outside the sector.
float angular(float x, float y) {
  const float ca = OPCROT.R(49), sa = OPCROT.R(50);
  const float den = x * ca - y * sa;
  if (den == 0.0f) return 1e6f;
  return (std::fabs(y * ca + x * sa) - 0.2f) / den;
}

// The smallest stagger weight that settles the side of an element.
int certain_weight(float sinphi) { return static_cast<int>(std::fabs(sinphi) * OPFI04.R(2)) + OPFI04.I(1); }

}  // namespace

// Tries the mirrored points for elements whose side is in doubt. If the first side lies outside
// the sector, the mirrored fit replaces it; otherwise both are kept, with the mirrored record nt
// places further on, so par needs room for 2 * nt records.
void OPFIT2(int nt, const int32_t* f, const int32_t* w, int32_t* c, const float* x, float* y, const float* z,
            int32_t* g, float* arc, float* par, int32_t* flag) {
  const float h = OPCVXY.R(162);
  for (int e = 0; e < nt; ++e) {
    int32_t fl = flag[e];
    if (op::bit(fl, 1)) continue;
    const int w1 = f[3 * e], wl = f[3 * e + 1], p = f[3 * e + 2] - 1;
    const int n = w1 - wl + 1;
    if (n < 1) continue;
    float* rec = par + 20 * e;
    float* mir = par + 20 * (nt + e);
    int32_t* ce = c + p;
    const float* xe = x + p;
    float* ye = y + p;
    int first = -1, last = -1;
    for (int k = 0; k < n; ++k)
      if (ce[k] != 0 && ye[k] < 1e11f) {
        if (first < 0) first = k;
        last = k;
      }
    if (first < 0) continue;
    const float a_first = angular(xe[first], ye[first]), a_last = angular(xe[last], ye[last]);
    const bool outside = a_first > h || a_last > h;
    const bool doubtful = outside || w[e] <= certain_weight(rec[3]);
    if (!doubtful) continue;
    std::vector<float> ym(n);
    OPOMY4(w1, n, ce, ye, ym.data());
    // The mirrored ends against the sector's edge.
    bool keep_first = false, edge = false;
    for (int k : {first, last}) {
      const float au = k == first ? a_first : a_last, am = angular(xe[k], ym[k]);
      if (am <= h) continue;
      // With h = 0.20, an end at 0.205 whose mirror is at 0.23 keeps the first side. An end at
      // 0.25 with the same mirror fits neither side and the element fails.
      if (!outside || (au < am && au <= h + 0.01f)) keep_first = true;
      else if (am >= h + 0.01f) edge = true;
    }
    if (keep_first) continue;
    float fit[20] = {};
    bool failed = edge;
    if (!edge && fit_rphi(n, xe, ym.data(), ce, fit)) {
      int ierr = 0;
      OPABER(fit, ierr);
      const bool inwards = ends(n, xe, ce, fit);
      float* into = outside ? rec : mir;
      fl = op::with_bit(fl, outside ? 12 : 13, inwards);
      for (int k = 0; k < 11; ++k) into[k] = fit[k];
      for (int k = 17; k < 20; ++k) into[k] = fit[k];
      if (outside)
        for (int k = 0; k < n; ++k) ye[k] = ym[k];
      std::vector<float> s(n, 0.0f);
      int32_t zfl = 0;
      // The z marks are shared by both sides, so no points are dropped here. Arc lengths go to a
      // scratch array unless the mirrored side replaces the first.
      fit_sz(n, xe, ym.data(), z + p, ce, g + p, outside ? arc + p : s.data(), into, zfl, false);
      if (op::bit(zfl, 2)) {
        sz_failed(rec, fl);
        sz_failed(mir, fl);
      }
    } else {
      failed = true;
    }
    if (failed) {
      rphi_failed(rec, fl);
      sz_failed(rec, fl);
      rphi_failed(mir, fl);
      sz_failed(mir, fl);
    }
    if (!outside || edge) fl = op::with_bit(fl, 16, true);
    if (outside) fl = op::with_bit(fl, 15, !op::bit(fl, 15));
    flag[e] = fl;
  }
}

// Settles the side for whole chains, starting from elements with bit 16 set. The members vote with
// their stagger weights, and a negative sum moves the chain to the other side.
void OPLLRA(int nt, float* par, const int32_t* nch, const int32_t* next, int32_t* flag, const int32_t* s,
            const int32_t* w) {
  for (int k = 0; k < nt; ++k) {
    if (nch[k] <= 1 || !op::bit(flag[k], 16)) continue;
    std::vector<int> members;
    for (int m = k; m >= 0 && m < nt && static_cast<int>(members.size()) < nch[k]; m = next[m] - 1)
      members.push_back(m);
    int64_t wsum = 0, signed_sum = 0;
    for (int m : members) {
      wsum += w[m];
      // A member already switched by OPFIT2 votes with its sign reversed. Weights 3 and 5 with
      // signs 1 and -1 give -2 and swap the chain; weights 5 and 3 give 2 and leave it.
      const int64_t ws = static_cast<int64_t>(w[m]) * s[m];
      signed_sum += op::bit(flag[m], 15) ? -ws : ws;
    }
    if (certain_weight(par[20 * k + 3]) <= wsum) flag[k] = op::with_bit(flag[k], 16, false);
    if (signed_sum >= 0) continue;
    // The other side for the whole chain.
    for (int m : members) {
      const bool b12 = op::bit(flag[m], 12), b13 = op::bit(flag[m], 13);
      flag[m] = op::with_bit(op::with_bit(flag[m], 12, b13), 13, b12);
      flag[m] = op::with_bit(flag[m], 15, !op::bit(flag[m], 15));
      for (int j = 17; j < 20; ++j) std::swap(par[20 * m + j], par[20 * (nt + m) + j]);
    }
    // Words 1 to 17 are exchanged for the first element alone, while the end words above are
    // exchanged for each member.
    for (int j = 0; j < 17; ++j) std::swap(par[20 * k + j], par[20 * (nt + k) + j]);
  }
}
