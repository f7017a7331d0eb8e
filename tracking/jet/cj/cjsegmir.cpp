// Mirror test of a segment: the left-right assignment of every point flipped
// and refitted, compared with the stored one; the stagger vote of the drift
// times; the mirrored form of a type-2 segment stored in place.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

using cjs::pr;

namespace cjs {
void type1_records(int npt, const int32_t* list, const float* x, const float* y, float kappa, float phi0, float d0,
                   float tanl, float z0, const float* cov, float chirp, float chisz, float* par, float* end);
void par_and_end(float* par, float* end, int npt, const float* x, const float* y, float kappa, float phi0, float d0,
                 float tanl, float z0, const float* cov, float chirp, float chisz, float e1, float c1, float e2,
                 float c2);
}  // namespace cjs

namespace {

// Size of the per-point stack arrays. CJINVC, invert and present_ratio clamp the list length to it
// and CJINV1 to 160, so points past the limit take no part in the fit.
constexpr int kMax = 200;

// Ratio of two chi-squares; a mirror that fits exactly counts as clearly
// better unless both fit exactly (no infinite ratio).
float chi_ratio(float num, float den) {
  // The callers divide stored by mirror, so a value above 1 favours the mirror: 12 over 4 gives 3,
  // 5 over 0 gives 1000, 0 over 0 gives 1.
  if (den >= 1.0e-6f) return num / den;
  return num >= 1.0e-6f ? 1000.0f : 1.0f;
}

struct Fit {
  // The arrays start uninitialised; refit fills the first n entries, and nothing beyond them may
  // be read.
  float x[kMax], y[kMax], z[kMax], psi[kMax], sig[kMax], sigz[kMax], w[kMax], s[kMax], rr[kMax], rz[kMax];
  float kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0, cov[15] = {}, chirp = 0, chisz = 0;
  int ierr = 0;
};

// Full refit of a signed point list: start circle from the drift-space
// points, calibrated points, fit of the given type.
void refit(int isect, const int32_t* list, int n, int itype, Fit& f) {
  CJCXYE(isect, list, n, 1, f.x, f.y, f.z, f.psi, f.sig, f.sigz);
  int nn = n, e = 0;
  float chi2 = 0.0f;
  QWCHEF(f.x, f.y, nn, f.kappa, f.phi0, f.d0, chi2, e);
  // The circle from QWCHEF must come first, as the points are recomputed along it. It gives no z
  // information, so tanl and z0 enter with Fit's initial zeros.
  CJFXYZ(isect, list, n, f.kappa, f.phi0, f.d0, f.tanl, f.z0, f.x, f.y, f.z, f.psi, f.sig, f.sigz);
  // CJSTRA passes each hit's sector angle in this argument; here the points share one sector and
  // are fitted in its own frame, so it is 0.
  for (int i = 0; i < n; ++i) f.w[i] = 0.0f;
  CJTFIT(n, f.x, f.y, f.z, f.sig, f.sigz, f.w, itype, f.s, f.kappa, f.phi0, f.d0, f.tanl, f.z0, f.cov, f.chirp,
         f.chisz, f.rr, f.rz, f.ierr);
}

// The sign of a list entry is only its side, so it is dropped before indexing. The sector's digit
// bank links must be in place.
int wire_of(int p) { return IQ(CJLBKS.I(cjs::kDN) + std::abs(p)); }

// Quick-fit chi-square of an assignment after dropping its worst points.
float trimmed_chi(int isect, const int32_t* list, int n, int& e2, float* kap) {
  float x[kMax], y[kMax], z[kMax], psi[kMax], sig[kMax], sigz[kMax], res[kMax];
  CJCXYE(isect, list, n, 0, x, y, z, psi, sig, sigz);
  float k, p, d, chi;
  int e = 0;
  CJQQFT(x, y, sig, n, k, p, d, chi, e);
  // Without a first circle there are no residuals to rank, so nothing is dropped and the second
  // fit sees all points.
  if (e != 1) {
    QWRESR(k, p, d, x, y, n, res);
    int idx[kMax];
    std::iota(idx, idx + n, 0);
    std::stable_sort(idx, idx + n, [&](int a, int b) { return res[a] * res[a] > res[b] * res[b]; });
    // At least one point goes: 5 points lose 1, 25 points lose 3.
    const int drop = std::min(n / 10 + 1, n);
    for (int i = 0; i < drop; ++i) sig[idx[i]] = 0.0f;
  }
  CJQQFT(x, y, sig, n, k, p, d, chi, e);
  e2 = e;
  if (kap) kap[0] = k, kap[1] = p, kap[2] = d;
  const float r9 = CJCONS.R(jccard::kResDrift);
  // The scale uses the full n, dropped points included. CJINVC passes the same n for both
  // assignments, so it cancels in their ratio.
  return r9 != 0.0f && n > 0 ? chi / (r9 * r9 * static_cast<float>(n)) : 0.0f;
}

int seg2(int isect, int jseg) { return jc::link(jc::link(CJLBKS.I(cjs::k2S), isect), jseg); }

}  // namespace

// Votes on the side assignment from the second difference of signed drift times on three
// neighbouring wires. Negating all times swaps the two counters, so the vote tells an assignment
// from its mirror. The result is 1 for the stored side, -1 for the mirror and 0 on a tie.
void CJSWAM(int n, const int32_t* wire, const int32_t* dt, int& ires) {
  int a = 0, b = 0;
  for (int i = 1; i + 1 < n; ++i) {
    if (wire[i + 1] != wire[i - 1] + 2) continue;
    const int r1 = dt[i - 1], r2 = dt[i], r3 = dt[i + 1];
    // A triplet whose outer points lie on opposite sides, or with a time below 200, does not vote.
    // The product is taken in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(r1) * r3 < 0 || std::abs(r1) < 200 || std::abs(r2) < 200 || std::abs(r3) < 200) continue;
    // A steady slope cancels and only the wire-to-wire alternation remains: 1000, 1100, 1200 gives
    // 0, while 1000, 500, 1000 gives 1000 and passes the cut of 800.
    const int s = r1 - 2 * r2 + r3;
    if (wire[i - 1] % 2 != 0) {
      if (s > 800) ++a;
      if (s < -800) ++b;
    } else {
      // The alternation has the opposite sign when the triplet starts on an even wire, so the
      // counters trade places.
      if (s > 800) ++b;
      if (s < -800) ++a;
    }
  }
  ires = a < b ? 1 : b < a ? -1 : 0;
}

// Refits a type-1 segment with all sides flipped and returns the stored and mirrored records side
// by side; the banks' own words are not rewritten here. When a bank is missing it returns with
// ratio 0 and the output arrays untouched.
void CJINV1(int isect, int j, float* rec, float* recm, float* parm, float* endm, float* resm, float& ratio) {
  ratio = 0.0f;
  const int h = jc::link(jc::link(CJLBKS.I(cjs::k1S), isect), j);
  const int ll = jc::link(h, 1), lp = jc::link(h, 2), le = jc::link(h, 3);
  if (h <= 0 || ll <= 0 || lp <= 0 || le <= 0) return;
  const int npt = std::min(jc::nd(ll), 160);
  // Each record is four blocks of 15: first end, parameters, second end, and the same parameters
  // again, so that each end is followed by its own copy.
  for (int k = 0; k < 15; ++k) {
    rec[k] = Q(le + 1 + k);
    rec[15 + k] = Q(lp + 8 + k);
    rec[30 + k] = Q(le + 16 + k);
    rec[45 + k] = Q(lp + 8 + k);
  }
  const float stored = Q(lp + 24);
  int32_t mir[kMax];
  for (int i = 0; i < npt; ++i) mir[i] = -IQ(ll + 1 + i);
  Fit f;
  refit(isect, mir, npt, CJCNTL.I(cjcntl::kFitType1), f);
  // chirp is per degree of freedom while the stored word is a total, hence the factor: 1.5 with 23
  // points gives 30.
  const float chim = f.chirp * static_cast<float>(npt - 3);
  ratio = f.ierr == 0 ? chi_ratio(stored, chim) : 0.0f;
  // The records and residuals are written even after a failed fit; only ratio turns 0 then.
  cjs::type1_records(npt, mir, f.x, f.y, f.kappa, f.phi0, f.d0, f.tanl, f.z0, f.cov, f.chirp, f.chisz, parm, endm);
  for (int k = 0; k < 15; ++k) {
    recm[k] = endm[k];
    recm[15 + k] = parm[7 + k];
    recm[30 + k] = endm[15 + k];
    recm[45 + k] = parm[7 + k];
  }
  // resm must hold 2 * npt values, the r-phi residuals first and the z residuals from index npt
  // on.
  for (int i = 0; i < npt; ++i) {
    resm[i] = f.rr[i];
    resm[npt + i] = f.rz[i];
  }
}

// Quick mirror estimate for a type-2 segment, without a full refit or any change to the segment.
// The stagger vote decides if it can; otherwise the trimmed chi-squares are compared and the end
// points are moved onto the mirror's circle.
void CJINVC(int isect, int jseg, float& side1, float& slope1, float* p1, float& side2, float& slope2, float* p2,
            float& edge, float& ratio) {
  CJFDBP(isect);
  CJFPBP(isect);
  ratio = 0.0f;
  const int h = seg2(isect, jseg);
  const int ll = jc::link(h, 1);
  if (h <= 0 || ll <= 0 || CJLBKS.I(cjs::kXL) <= 0) return;
  const int npt = std::min(jc::nd(ll), kMax);
  if (npt < 1) return;
  const float alpha = CJSECT.R(3), beta = CJCONS.R(6);
  int32_t list[kMax], mir[kMax], wires[kMax], dt[kMax];
  for (int i = 0; i < npt; ++i) {
    list[i] = IQ(ll + 1 + i);
    mir[i] = -list[i];
    wires[i] = wire_of(list[i]);
    const int t = IQ(CJLBKS.I(cjs::kDT) + std::abs(list[i]));
    // The time carries the side as its sign, which is the form CJSWAM expects.
    dt[i] = list[i] > 0 ? t : -t;
  }
  auto edge_of = [&](float x, float y, int side) {
    return side > 0 ? x * std::cos(alpha - beta) - y * std::sin(alpha - beta) - CJCONS.R(495)
                    : x * std::cos(alpha + beta) - y * std::sin(alpha + beta) - CJCONS.R(497);
  };
  auto point = [&](int e, float* p, float& side, float& slope) {
    const int q = std::abs(e);
    side = e > 0 ? 1.0f : -1.0f;
    p[0] = e > 0 ? pr(cjs::kXL, q) : pr(cjs::kXR, q);
    p[1] = e > 0 ? pr(cjs::kYL, q) : pr(cjs::kYR, q);
    p[2] = pr(cjs::kZD, q);
    slope = p[0] != 0.0f ? p[1] / p[0] : 0.0f;
  };
  // These raw drift-space end points are what the caller gets when the vote below decides; only
  // the fit path replaces them.
  point(mir[0], p1, side1, slope1);
  point(mir[npt - 1], p2, side2, slope2);
  edge = edge_of(p2[0], p2[1], side2 > 0 ? 1 : -1);
  int ires = 0;
  CJSWAM(npt, wires, dt, ires);
  // The vote is turned into an extreme ratio on the scale of chi_ratio: 0.001 keeps the stored
  // sides, 1000 prefers the mirror.
  if (ires == 1) {
    ratio = 0.001f;
    return;
  }
  if (ires == -1) {
    ratio = 1000.0f;
    return;
  }
  int e1 = 0, e2 = 0;
  float circ[3];
  const float chi1 = trimmed_chi(isect, list, npt, e1, nullptr);
  const float chi2 = trimmed_chi(isect, mir, npt, e2, circ);
  ratio = e2 == 0 ? chi_ratio(chi1, chi2) : (chi2 >= 1.0e-6f ? chi1 / chi2 : 0.0f);
  // Mirror end points from its fitted circle.
  float x[kMax], y[kMax], z[kMax], psi[kMax], sig[kMax], sigz[kMax], s[kMax], res[kMax];
  CJCXYE(isect, mir, npt, 0, x, y, z, psi, sig, sigz);
  int na = npt;
  QWARCL(circ[0], circ[1], circ[2], x, y, na, s);
  float out[7] = {0, 0, 0, 0, 0, 0, 0};
  int lerr = 0;
  // A straight line of z against arc length, with out[0] the intercept and out[1] the slope:
  // intercept 10, slope 0.5 and arc 20 give z = 20 at an end point.
  QWLINF(s, z, sigz, npt, 0, out, res, lerr);
  const float xx[2] = {x[0], x[npt - 1]}, yy[2] = {y[0], y[npt - 1]};
  float xf[2], yf[2], sf[2], dx[2], dy[2];
  CJSWIM(circ[0], circ[1], circ[2], 2, xx, yy, xf, yf, sf, dx, dy);
  p1[0] = xf[0], p1[1] = yf[0], p1[2] = sf[0] * out[1] + out[0];
  slope1 = xf[0] != 0.0f ? yf[0] / xf[0] : 0.0f;
  p2[0] = xf[1], p2[1] = yf[1], p2[2] = sf[1] * out[1] + out[0];
  slope2 = xf[1] != 0.0f ? yf[1] / xf[1] : 0.0f;
  edge = edge_of(xf[1], yf[1], side2 > 0 ? 1 : -1);
}

namespace {

// CJINVS; with chim given, the ratio is left for later (cjs::present_ratio)
// and chim takes the mirrored fit's r-phi chi-square.
void invert(int isect, int jseg, float* endrec, int mode, int& iok, float& ratio, float* chim) {
  iok = 0;
  ratio = 0.0f;
  CJFDBP(isect);
  CJFPBP(isect);
  const int nend = jc::word(CJLBKS.I(cjs::k2S), 3);
  const int s2 = jc::link(CJLBKS.I(cjs::k2S), isect);
  const int h = jc::link(s2, jseg);
  // CJBKTK keeps the banks of the track being stored in these same words, so this must not run
  // between CJBKTK and the end of that storing.
  CJLTRK.I(3) = s2;
  CJLTRK.I(4) = h;
  CJLTRK.I(5) = jc::link(h, 1);
  CJLTRK.I(6) = jc::link(h, 2);
  CJLTRK.I(7) = jc::link(h, 3);
  CJLTRK.I(8) = jc::link(CJLTRK.I(7), 1);
  CJLTRK.I(9) = jc::link(h, 4);
  if (h <= 0 || CJLTRK.I(5) <= 0 || CJLTRK.I(6) <= 0 || CJLBKS.I(cjs::kXL) <= 0) return;
  const int npt = std::min(jc::nd(CJLTRK.I(5)), kMax);
  if (npt < 3) return;
  int32_t mir[kMax];
  for (int i = 0; i < npt; ++i) mir[i] = -IQ(CJLTRK.I(5) + 1 + i);
  Fit f;
  refit(isect, mir, npt, CJCNTL.I(cjcntl::kFitType2), f);
  // A chi-square near zero is refused along with a failed fit, because present_ratio divides by
  // the value made from it.
  if (f.ierr != 0 || f.chirp < 1.0e-6f) return;
  iok = 1;
  if (chim != nullptr) *chim = f.chirp * static_cast<float>(npt - 3);
  else ratio = cjs::present_ratio(isect, jseg, f.chirp * static_cast<float>(npt - 3));
  // Mode 2 wants only iok and the ratio, and leaves endrec unwritten.
  if (mode == 2) return;
  // Exit states and neighbour codes from the crossings of the helix.
  const int wf = wire_of(mir[0]), wl = wire_of(mir[npt - 1]);
  const int lastw = CJCONS.I(3);
  int nb = 0;
  int32_t codes[4] = {};
  float pts[12], wpos[4] = {};
  CJBXYZ(isect, f.kappa, f.phi0, f.d0, f.tanl, f.z0, nb, codes, pts, wpos);
  nb = std::clamp(nb, 0, 4);
  int ord[4] = {0, 1, 2, 3};
  std::stable_sort(ord, ord + nb, [&](int a, int b) { return wpos[a] < wpos[b]; });
  // Splits the crossings between the two ends: wires 10 and 41 give 26. A crossing on the middle
  // wire itself can serve both ends.
  const int mid = (wf + 1 + wl) / 2;
  auto keep = [](int c) { return c >= -1 && c <= 1 ? static_cast<float>(c) : 0.0f; };
  float c1 = 0.0f, c2 = 0.0f;
  // Going down from the highest crossing finds the one nearest the middle on the low side. A
  // segment that starts on wire 1 gets no neighbour code here.
  if (wf > 1)
    for (int k = nb - 1; k >= 0; --k)
      if (codes[ord[k]] != 0 && static_cast<int>(wpos[ord[k]]) <= mid) {
        c1 = keep(codes[ord[k]]);
        break;
      }
  if (wl < lastw)
    for (int k = 0; k < nb; ++k)
      if (codes[ord[k]] != 0 && static_cast<int>(wpos[ord[k]]) >= mid) {
        c2 = keep(codes[ord[k]]);
        break;
      }
  const float e1 = wf > 1 ? 1.0f : 0.0f, e2 = wl < lastw ? 2.0f : 0.0f;
  float par[30], end[30];
  cjs::par_and_end(par, end, npt, f.x, f.y, f.kappa, f.phi0, f.d0, f.tanl, f.z0, f.cov, f.chirp, f.chisz, e1,
                   wf > 1 ? c1 : 0.0f, e2, wl < lastw ? c2 : 0.0f);
  // Must follow par_and_end, which fills the end array, or these two words would be overwritten.
  end[5] = -cjs::sgn(f.kappa);
  end[20] = -cjs::sgn(f.kappa);
  // The record in the common frame.
  const float turn = CJSECT.R(3) + static_cast<float>(2 * isect - 1) * CJCONS.R(6);
  const float c = CJSECT.R(66 + 2 * (isect - 1)), s = CJSECT.R(18 + 2 * (isect - 1));
  const int nsect = CJSECT.I(1);
  auto wrap = [](float a) {
    a = qw::fmod(a, 2 * fortran::pi<float>);
    return a < 0.0f ? a + 2 * fortran::pi<float> : a;
  };
  // Each end grows from 15 words to 20: the x-y pairs at 2 and 7 are rotated, the azimuth is
  // turned, and sector, segment, neighbour and helix are added.
  for (int half = 0; half < 2; ++half) {
    const float* e = end + 15 * half;
    float* r = endrec + 20 * half;
    for (int k = 0; k < 15; ++k) r[k] = e[k];
    r[2] = c * e[2] - s * e[3];
    r[3] = s * e[2] + c * e[3];
    r[7] = c * e[7] - s * e[8];
    r[8] = s * e[7] + c * e[8];
    r[9] = wrap(e[9] + turn);
    r[12] = static_cast<float>(isect);
    r[13] = static_cast<float>(jseg);
    int nb_sect = 0;
    if (e[0] != 0.0f) {
      if (e[1] == 0.0f) nb_sect = isect;
      else {
        // The +1 boundary is the sector's low-azimuth side.
        nb_sect = isect - static_cast<int>(e[1]);
        if (nb_sect < 1) nb_sect += nsect;
        if (nb_sect > nsect) nb_sect -= nsect;
      }
    }
    r[15] = static_cast<float>(nb_sect);
    r[16] = f.kappa;
    r[17] = wrap(f.phi0 + turn);
    r[18] = f.d0;
    r[19] = f.z0;
  }
  // Modes 1 and 3 overwrite the segment with its mirror, and a second such call would flip the
  // sides back. Only mode 1 also sets the header word and updates the hit banks through CJUMRS.
  if (mode != 1 && mode != 3) return;
  if (mode == 1) IQ(CJLTRK.I(4) + 2) = 3;
  for (int i = 0; i < npt; ++i) IQ(CJLTRK.I(5) + 1 + i) = mir[i];
  for (int k = 0; k < std::min(30, jc::nd(CJLTRK.I(6))); ++k) Q(CJLTRK.I(6) + 1 + k) = par[k];
  if (CJLTRK.I(7) > 0)
    for (int k = 0; k < std::min(30, jc::nd(CJLTRK.I(7))); ++k) Q(CJLTRK.I(7) + 1 + k) = end[k];
  if (CJLTRK.I(8) > 0)
    for (int k = 1; k <= jc::nd(CJLTRK.I(8)); ++k) Q(CJLTRK.I(8) + k) = 0.0f;
  // The bank takes both residual sets one after the other, so it is left alone unless it has room
  // for 2 * npt words.
  if (CJLTRK.I(9) > 0 && jc::nd(CJLTRK.I(9)) >= 2 * npt)
    for (int i = 0; i < npt; ++i) {
      Q(CJLTRK.I(9) + 1 + i) = f.rr[i];
      Q(CJLTRK.I(9) + npt + 1 + i) = f.rz[i];
    }
  (void)nend;
  CJSPTS(isect, npt, mir, 0, f.x, f.y, f.z, f.psi);
  if (mode == 1) CJUMRS(isect, npt, mir, 0, 0, f.x, f.y, f.z);
}

}  // namespace

void CJINVS(int isect, int jseg, float* endrec, int mode, int& iok, float& ratio) {
  invert(isect, jseg, endrec, mode, iok, ratio, nullptr);
}

namespace cjs {

// Mode 0 leaves the stored segment as it is. chim stays 0 when iok is 0, so test iok before
// passing chim to present_ratio.
void mirror_record(int isect, int jseg, float* endrec, int& iok, float& chim) {
  float ratio = 0.0f;
  chim = 0.0f;
  invert(isect, jseg, endrec, 0, iok, ratio, &chim);
}

// The present assignment refitted the same way as the mirror, so that both
// chi-squares take the hits' errors of now: the shared-hit flags set since
// the segment's own fit widen the errors of its hits, and the stored
// chi-square of before would favour the mirror by up to that factor squared.
float present_ratio(int isect, int jseg, float chim) {
  const int h = seg2(isect, jseg);
  const int ll = jc::link(h, 1);
  const int npt = std::min(jc::nd(ll), kMax);
  int32_t cur[kMax];
  for (int i = 0; i < npt; ++i) cur[i] = IQ(ll + 1 + i);
  Fit g;
  refit(isect, cur, npt, CJCNTL.I(cjcntl::kFitType2), g);
  // If the refit fails, the stored total chi-square stands in. With a present value of 40 and chim
  // of 20 the result is 2, in favour of the mirror.
  const float present = g.ierr == 0 ? g.chirp * static_cast<float>(npt - 3) : Q(jc::link(h, 2) + 24);
  return present / chim;
}

}  // namespace cjs
