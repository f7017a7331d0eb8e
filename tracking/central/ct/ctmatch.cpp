// Matching set-up: the work and match banks of the event, the preparation
// of the CJ track parameters, and the extrapolation of CJ and CV tracks to
// the matching cylinders with the readers of the stored states.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

constexpr int kI = 2, kF = 3;
constexpr int kCtmpWords = 104;
// First word and status word of the state of match type 1-3 in CTMP.
constexpr int kStateAt[4] = {0, 21, 49, 77};
constexpr int kStatusAt[4] = {0, 48, 76, 104};

int book_under(int sup_word, int jb, const char* name, int nl, int ndata, int iod) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, CTLTMP.I(sup_word), jb, name, nl, nl, ndata, iod, 0);
  return l;
}

// The CV track list of type 0 (all), 1 (axial) or 2 (stereo).
int cv_list(int type) { return lq(lq(RCLINK.I(lk::kCV), 2), type + 1); }

}  // namespace

void CTADSY(const float* /*par*/, const float* cov, float* covout, int igrp) {
  for (int j = 0; j < 15; ++j) covout[j] = cov[j];
  const int first = igrp == 3 ? 1 : igrp == 1 ? 10 : igrp == 5 ? 19 : 0;
  if (first == 0) return;
  float g[9];
  for (int j = 0; j < 9; ++j) g[j] = CTOCS.R(first + j);
  for (int j = 0; j < 6; ++j) covout[j] += g[j];
  covout[9] += g[6];
  covout[13] += g[7];
  covout[14] += g[8];
}

void CTZUPD(const float* par, const float* cov, float* parout, float* covout) {
  float p[5], c[15];
  std::copy(par, par + 5, p);
  std::copy(cov, cov + 15, c);
  std::copy(p, p + 5, parout);
  std::copy(c, c + 15, covout);
  const float xb = CTOCR.R(ctocr::kBeamX), yb = CTOCR.R(ctocr::kBeamY), zb = CTOCR.R(ctocr::kBeamZ);
  const float sx = CTOCR.R(ctocr::kSigX), sy = CTOCR.R(ctocr::kSigY), sz = CTOCR.R(ctocr::kSigZ);
  if (std::abs(p[2] + xb * std::sin(p[1]) - yb * std::cos(p[1])) > 1.0f) return;
  const int mode = CTLMAC.I(ctuse::kMupd);
  if (mode & 2) {
    const float xp[2] = {xb, yb}, vp[3] = {sx * sx, 0, sy * sy};
    float po[3], co[6], chi2 = 0;
    int ierr = 0;
    QWTCXY(p, c, xp, vp, po, co, chi2, ierr);
    if (ierr == 0 && chi2 <= 100) {
      std::copy(po, po + 3, parout);
      std::copy(co, co + 6, covout);
    }
  }
  if (mode & 4) {
    const float s = QWCIRB(p[0], p[1], p[2], xb, yb);
    const float tz[2] = {p[3], p[4]}, ctz[3] = {c[9], c[13], c[14]};
    float tzo[2], co[3], chi2 = 0;
    int iflag = 0;
    QWTCSZ(tz, ctz, s, zb, sz, tzo, co, chi2, iflag);
    if (iflag >= 0 && chi2 <= 100) {
      parout[3] = tzo[0], parout[4] = tzo[1];
      covout[9] = co[0], covout[13] = co[1], covout[14] = co[2];
    }
  }
}

void CTEXRD(float r2, float zlim, const float* par, const float* cov, float* x, int& istat) {
  QWEXRD(r2, zlim, par, x, istat);
  if (istat != 0) QWERRP(par[0], par[1], par[2], par[3], par[4], cov, x, x + 6);
}

void CTEXRJ(float r2, float zlim, float /*a3*/, float /*a4*/, const float* par, const float* cov, float* x,
            int& istat) {
  float c[15];
  std::copy(cov, cov + 15, c);
  int done = 0;
  QGADMS(par, c, 6, done);
  CTEXRD(r2, zlim, par, c, x, istat);
}

void CTMSET() {
  const int lcj = RCLINK.I(lk::kCJ);
  const int n = cj_count();
  if (lcj <= 0 || cj_header() <= 0 || n <= 0) return;
  int32_t dummy = 0;
  MZBOOK(ixevent(), CTLTMP.I(ct::kMTOP), dummy, 2, "MTOP", 4, 4, 0, kI, 0);
  static const char* kLists[3] = {"JVML", "JWML", "JZML"};
  for (int t = 0; t < 3; ++t) CTLTMP.I(ct::kJVML + t) = book_under(ct::kMTOP, -(t + 1), kLists[t], n, n + 1, kI);
  CTLTMP.I(ct::kTMPR) = book_under(ct::kMTOP, -4, "TMPR", n, 0, kI);
  MZBOOK(ixevent(), CTLTMP.I(ct::kCTCV), dummy, 2, "CTCV", n, n, n + 1, kI, 0);
  for (int i = 1; i <= n; ++i) {
    float par[5], cov[15];
    int ierr = 0;
    CJFPTP(i, par, cov, ierr);
    if (ierr != 0) continue;
    const int l = book_under(ct::kTMPR, -i, "CTMP", 0, kCtmpWords, kF);
    CTADSY(par, cov, cov, 3);
    CTZUPD(par, cov, par, cov);
    int done = 0;
    QGADMS(par, cov, 6, done);
    for (int j = 0; j < 5; ++j) Q(l + 1 + j) = par[j];
    for (int j = 0; j < 15; ++j) Q(l + 6 + j) = cov[j];
  }
}

void CTEXTV(int itype, float r2, float zlim) {
  if (itype < 1 || itype > 2) return;
  const int ltmpr = CTLTMP.I(ct::kTMPR);
  for (int i = 1; i <= ns(ltmpr); ++i) {
    const int l = lq(CTLTMP.I(ct::kTMPR), i);
    if (l <= 0 || nd(l) < kCtmpWords) {
      REPORT("CTEXTV", 2, Severity::error, f::format("error in fetching LCTMPR track parameters", f::I(3, i)));
      return;
    }
    float par[5], cov[15], x[27] = {};
    for (int j = 0; j < 5; ++j) par[j] = Q(l + 1 + j);
    for (int j = 0; j < 15; ++j) cov[j] = Q(l + 6 + j);
    Q(l + kStatusAt[itype]) = 0;
    int istat = 0;
    CTEXRD(r2, zlim, par, cov, x, istat);
    Q(l + kStatusAt[itype]) = static_cast<float>(istat);
    if (istat != 0)
      for (int j = 0; j < 27; ++j) Q(l + kStateAt[itype] + j) = x[j];
  }
}

void CTEXVJ(int itype, float r2, float zlim) {
  const int lst = cv_list(itype);
  if (lst <= 0) return;
  for (int i = 1; i <= ns(cv_list(itype)); ++i) {
    for (int sol = 1; sol <= 2; ++sol) {
      int nhit = 0;
      float x3[3], par[5], cov[15];
      CVGETT(itype, sol == 1 ? i : -i, nhit, x3, par, cov);
      if (nhit == 0) continue;
      if (nhit < 0) cov[9] = 4.0f, cov[14] = 625.0f;
      int lt = lq(cv_list(itype), i);
      if (sol == 2 && lt > 0) lt = LQ(lt);
      if (lt <= 0 || lq(lt, 5) > 0 || ns(lt) < 5) continue;
      float x[27] = {};
      int istat = 0;
      QWEXRD(r2, zlim, par, x, istat);
      if (istat != 1) continue;
      QWERRP(par[0], par[1], par[2], par[3], par[4], cov, x, x + 6);
      int32_t l = 0, sup = lt;
      MZBOOK(ixevent(), l, sup, -5, "CVXS", 0, 0, 27, kF, -1);
      for (int j = 0; j < 27; ++j) Q(l + 1 + j) = x[j];
    }
  }
}

void CTFXCT(int itrk, int itype, int& istat, int n, float* x, int& ierr) {
  istat = 0;
  if (itype < 1 || itype > 3) {
    ierr = -1;
    return;
  }
  const int ltmpr = CTLTMP.I(ct::kTMPR);
  if (ltmpr > 0 && (itrk < 1 || itrk > ns(ltmpr))) {
    ierr = 2;
    return;
  }
  const int l = lq(ltmpr, itrk);
  if (ltmpr <= 0 || l <= 0 || nd(l) < kCtmpWords) {
    ierr = 1;
    return;
  }
  ierr = 0;
  istat = static_cast<int>(Q(l + kStatusAt[itype]));
  const int m = std::clamp(n, 0, 27);
  for (int j = 0; j < m; ++j) x[j] = Q(l + kStateAt[itype] + j);
}

void CTFXVJ(int j, int itype, int k, float* x, int& ifound) {
  ifound = 0;
  const int lst = cv_list(itype);
  if (lst <= 0 || j < 1 || j > ns(lst)) return;
  int l = LQ(lst - j);
  for (int s = 1; s < k && l > 0; ++s) l = LQ(l);
  const int lx = lq(l, 5);
  if (lx <= 0 || nd(lx) < 27) return;
  for (int w = 0; w < 27; ++w) x[w] = Q(lx + 1 + w);
  ifound = 1;
}

void CTEXJV(int itype, float r2, float zlim) {
  if (itype < 1 || itype > 2) return;
  const int ncj = cj_count();
  for (int i = 1; i <= ncj; ++i) {
    float p[3], d[3], a = 0, b = 0, v1[6], v2[6];
    int ierr = 0;
    CJGTEP(i, 1, p, d, a, b, v1, v2, ierr);
    if (ierr != 0) REPORT("CTEXJV", 1, Severity::warning, f::format("error in fetching endpoints info for CJ track", f::I(3, i)));
    float par[5], cov[15];
    CJFPTP(i, par, cov, ierr);
    if (ierr != 0) {
      REPORT("CTEXJV", 2, Severity::warning, f::format("error in fetching CJ track track parameters", f::I(3, i)));
      continue;
    }
    float x[27] = {};
    int istat = 0;
    CTEXRJ(r2, zlim, 0, 0, par, cov, x, istat);
    if (istat != 1) continue;
    int e = 0;
    CTSEXY(i, itype + 1, 27, x, istat, e);
    if (e != 0) REPORT("CTEXJV", 3, Severity::warning, f::format("no space to store extrapolated info for track", f::I(3, i)));
  }
}

namespace {

// The extrapolation of kind 1 (CZ plane) or 2 (CV-axial cylinder) of the raw
// CJ track itrk, with the status stored under its CJTX.
void fetch_raw(int itrk, int kind, int& istat, int n, float* x, int& ierr) {
  istat = 0;
  if (itrk < 1 || itrk > cj_count()) {
    ierr = 2;
    return;
  }
  const int ltx = lq(cj_track(itrk), 5), lx = lq(ltx, kind);
  if (lx <= 0 || nd(ltx) < kind) {
    ierr = 1;
    return;
  }
  ierr = 0;
  istat = IQ(ltx + kind);
  const int m = std::clamp(n, 0, nd(lx));
  for (int j = 0; j < m; ++j) x[j] = Q(lx + 1 + j);
}

}  // namespace

void CTFXJV(int itrk, int& istat, int n, float* x, int& ierr) { fetch_raw(itrk, 2, istat, n, x, ierr); }
void CTFXJZ(int itrk, int& istat, int n, float* x, int& ierr) { fetch_raw(itrk, 1, istat, n, x, ierr); }
