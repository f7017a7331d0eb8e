// Matching of the CJ tracks with the axial and stereo CV tracks at their
// common cylinders, and the match update of the CJ work parameters.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;

namespace {

constexpr int kF = 3;

int cv_header() { return lq(RCLINK.I(lk::kCV), 2); }
int cv_list(int type) { return lq(cv_header(), type + 1); }

// The bank of solution k of CV track j of list type, 0 when missing.
int cv_solution(int type, int j, int k) {
  const int lst = cv_list(type);
  if (lst <= 0 || j < 1 || j > ns(lst)) return 0;
  int l = LQ(lst - j);
  for (int s = 1; s < k && l > 0; ++s) l = LQ(l);
  return l;
}

// The two-solution penalty of solution k of CV track j.
float penalty(int type, int j, int k) {
  const int l1 = cv_solution(type, j, 1);
  if (l1 <= 0 || nd(l1) < 33) return 0;
  const int l2 = LQ(l1);
  const float q1 = Q(l1 + 33), q2 = l2 > 0 && nd(l2) >= 33 ? Q(l2 + 33) : 0.f;
  float d = q1 - q2;
  if (k >= 2) d = -d;
  return d >= 0 ? d / 2 : 0.f;
}

// Books a match bank after the last one of CJ track i in the list at
// /CTLTMP/ word w; returns its address.
int book_match(int w, int i, const char* name) {
  int32_t l = 0;
  const int lst = CTLTMP.I(w);
  int last = lq(lst, i);
  if (last <= 0) {
    MZBOOK(ixevent(), l, CTLTMP.I(w), -i, name, 0, 0, 10, kF, -1);
  } else {
    while (LQ(last) > 0) last = LQ(last);
    int32_t sup = last;
    MZBOOK(ixevent(), l, sup, 0, name, 0, 0, 10, kF, -1);
  }
  IQ(CTLTMP.I(w) + i + 1) += 1;
  return l;
}

// Sorts the chain of CJ track i by increasing word 3 (stable), relinking it.
void sort_chain(int w, int i) {
  const int l1 = lq(CTLTMP.I(w), i);
  if (l1 <= 0 || LQ(l1) <= 0) return;
  std::vector<int> banks;
  for (int l = l1; l > 0; l = LQ(l)) banks.push_back(l);
  std::vector<std::array<int32_t, 10>> words(banks.size());
  for (std::size_t k = 0; k < banks.size(); ++k) std::copy(&IQ(banks[k] + 1), &IQ(banks[k] + 1) + 10, words[k].begin());
  std::vector<std::size_t> order(banks.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return fortran::as_real(words[a][2]) < fortran::as_real(words[b][2]);
  });
  // Same banks, contents rewritten in sorted order.
  for (std::size_t k = 0; k < banks.size(); ++k)
    std::copy(words[order[k]].begin(), words[order[k]].end(), &IQ(banks[k] + 1));
}

// The stereo hits of a CV solution prepared once for the matching of all
// CJ tracks: the hit list it was made for and each hit's words.
struct StereoList {
  std::vector<int32_t> codes;
  std::vector<cv::StereoHit> hits;
};

void wmat(int j, int k, const float* par, const float* cov, float& chi, int& ierr, StereoList* kept);

struct Best {
  float chi = 1.0e12f, a = 1.0e12f, b = 1.0e12f;
  int k = 0, word4 = 0;
};

void match_type(int itype) {
  const int w = itype == 1 ? ct::kJVML : ct::kJWML;
  const int ncj = cj_count();
  if (RCLINK.I(lk::kCJ) <= 0 || RCLINK.I(lk::kCV) <= 0 || CTLTMP.I(w) <= 0 || cv_header() <= 0 || ncj <= 0) return;
  const int ncv = nd(cv_header()) >= 3 ? IQ(cv_header() + 1 + itype) : 0;
  if (ncv <= 0) return;
  const float rad = CTMCUT.R(itype == 1 ? 1 : 3), zlim = CTMCUT.R(itype == 1 ? 2 : 4);
  const float r2 = rad * rad;
  CTEXJV(itype, r2, zlim);
  CTEXVJ(itype, r2, zlim);
  CTEXTV(itype, r2, zlim);
  const float road = CTMCUT.R(itype == 1 ? 16 : 18), dz = CTMCUT.R(itype == 1 ? 17 : 19);
  const float famb = CTMCUT.R(itype == 1 ? 22 : 23);
  const float cut = CTMCUT.R(itype == 1 ? 7 : 10), cut_a = CTMCUT.R(itype == 1 ? 8 : 11),
              cut_b = CTMCUT.R(itype == 1 ? 9 : 12);
  const int amb = CTLMAC.I(3 + itype);
  std::map<int, StereoList> stereo;  // by 16 j + k
  // The CV solutions' extrapolations, read once for all CJ tracks (nothing
  // in the loop writes them): those of track j are sol[first[j-1]..first[j]).
  const int nj = std::min(ncv, ns(cv_list(itype)));
  std::vector<std::array<float, 27>> sol;
  std::vector<int> first(static_cast<size_t>(std::max(nj, 0)) + 1, 0);
  for (int j = 1; j <= nj; ++j) {
    for (int k = 1;; ++k) {
      std::array<float, 27> xv;
      int found = 0;
      CTFXVJ(j, itype, k, xv.data(), found);
      if (!found) break;
      sol.push_back(xv);
    }
    first[j] = static_cast<int>(sol.size());
  }
  for (int i = 1; i <= ncj; ++i) {
    float xj[27];
    int istat = 0, ierr = 0;
    CTFXCT(i, itype, istat, 27, xj, ierr);
    if (ierr != 0 || istat == 0) continue;
    float par[5] = {}, cov[15] = {};
    const int lmp = lq(CTLTMP.I(ct::kTMPR), i);
    for (int j = 0; j < 5; ++j) par[j] = Q(lmp + 1 + j);
    for (int j = 0; j < 15; ++j) cov[j] = Q(lmp + 6 + j);
    for (int j = 1; j <= nj; ++j) {
      Best best;
      // The state of the solution evaluated last for this CV track (its
      // stored extrapolation, or that with the CJ curvature), whichever
      // solution was best: the match's differences are taken from it.
      float last[6] = {};
      for (int k = 1; k <= first[j] - first[j - 1]; ++k) {
        const float* kept = sol[first[j - 1] + k - 1].data();
        std::copy(kept, kept + 6, last);
        const float dx = xj[0] - kept[0], dy = xj[1] - kept[1], d2 = dx * dx + dy * dy;
        const bool in_road = (itype == 1 && d2 <= 0) || (d2 <= road * road && std::abs(xj[2] - kept[2]) <= dz);
        if (!in_road) continue;
        float xv[27];
        std::copy(kept, kept + 27, xv);
        float chi = 0, a = 0, b = 0;
        if (itype == 1) {
          if (amb % 8 > 3) {
            int ok = 0;
            CTKAVJ(j, i, k, xv, r2, zlim, ok);
            if (!ok) break;
            std::copy(xv, xv + 6, last);
          }
          CTMCYL(xj, xv, chi, a, b);
        } else if (amb & 4) {
          int e = 0;
          wmat(j, k, par, cov, chi, e, k < 16 ? &stereo[16 * j + k] : nullptr);
          if (e != 0) chi = 10001;
          a = b = 0;
        } else {
          CTMERG(xj, xv, chi, a, b);
        }
        if (chi > 10000) continue;
        chi += famb * penalty(itype, j, k);
        if (chi < best.chi) {
          best.chi = chi, best.a = a, best.b = b, best.k = k;
          const int ls = cv_solution(itype, j, k);
          best.word4 = ls > 0 && nd(ls) >= 4 ? IQ(ls + 4) : 0;
        }
      }
      if (best.k == 0 || best.chi > cut || best.a > cut_a || best.b > cut_b) continue;
      const int l = book_match(w, i, itype == 1 ? "JVMC" : "JWMC");
      IQ(l + 1) = j;
      IQ(l + 2) = best.k;
      Q(l + 3) = itype == 1 ? best.a : best.chi;
      IQ(l + 4) = best.word4;
      for (int m = 0; m < 6; ++m) Q(l + 5 + m) = xj[m] - last[m];
    }
    sort_chain(w, i);
  }
  CTAMBR(itype);
  CTMUPD(itype);
}

}  // namespace

void CTMJV() { match_type(1); }
void CTMJW() { match_type(2); }

void CTKAVJ(int j, int i, int k, float* xv, float r2, float zlim, int& ok) {
  ok = 0;
  const int lmp = lq(CTLTMP.I(ct::kTMPR), i);
  if (cv_header() <= 0 || lmp <= 0 || i > cj_count()) return;
  const double kcj = Q(lmp + 1);
  int n = 0;
  float chi[3], p[5], v[15];
  CVGETT(1, (3 - 2 * k) * j, n, chi, p, v);
  if (n == 0) return;
  if (n < 0) v[9] = 4.0f, v[14] = 625.0f;
  // The (KAPPA, PHI0, D0) block and its inverse by cofactors.
  const double a11 = v[0], a12 = v[1], a22 = v[2], a13 = v[3], a23 = v[4], a33 = v[5];
  const double c11 = a22 * a33 - a23 * a23, c12 = -(a12 * a33 - a23 * a13), c13 = a12 * a23 - a22 * a13;
  const double det = a11 * c11 + a12 * c12 + a13 * c13;
  if (!(det > 0)) return;
  const double i12 = c12 / det, i13 = c13 / det;
  const double i22 = (a11 * a33 - a13 * a13) / det, i23 = -(a11 * a23 - a12 * a13) / det,
               i33 = (a11 * a22 - a12 * a12) / det;
  const double dd = i22 * i33 - i23 * i23;
  if (dd == 0) return;
  const double s22 = i33 / dd, s23 = -i23 / dd, s33 = i22 / dd;
  const double dk = p[0] - kcj;
  p[1] = static_cast<float>(p[1] + (s22 * i12 + s23 * i13) * dk);
  p[2] = static_cast<float>(p[2] + (s23 * i12 + s33 * i13) * dk);
  p[0] = static_cast<float>(kcj);
  v[0] = v[1] = v[3] = 0;
  v[2] = static_cast<float>(s22), v[4] = static_cast<float>(s23), v[5] = static_cast<float>(s33);
  float x[27] = {};
  int istat = 0;
  QWEXRD(r2, zlim, p, x, istat);
  if (istat != 1) return;
  QWERRP(p[0], p[1], p[2], p[3], p[4], v, x, x + 6);
  std::copy(x, x + 27, xv);
  ok = 1;
}

void CTWMAT(int j, int k, const float* par, const float* cov, float& chi, int& ierr) {
  wmat(j, k, par, cov, chi, ierr, nullptr);
}

namespace {

// CTWMAT; with `kept`, the stereo hits' words are those kept for the same
// hit list (nothing the matching does writes the hits or the calibration).
void wmat(int j, int k, const float* par, const float* cov, float& chi, int& ierr, StereoList* kept) {
  chi = 1.0e20f;
  ierr = -1;
  static std::vector<int32_t> list(100000);
  int n = 0;
  CVHITL((j + 2000) * (k > 1 ? -1 : 1), n, list.data());
  if (n <= 0) return;
  if (kept && !(static_cast<int>(kept->codes.size()) == n && std::equal(list.begin(), list.begin() + n, kept->codes.begin()))) {
    kept->codes.assign(list.begin(), list.begin() + n);
    kept->hits.resize(n);
    for (int h = 0; h < n; ++h) cv::stereo_hit(list[h], kept->hits[h]);
  }
  // Kept from call to call: the lists grow to the longest hit list.
  static std::vector<float> s, z, sig;
  if (static_cast<int>(s.size()) < n) s.resize(n), z.resize(n), sig.resize(n);
  for (int h = 0; h < n; ++h) {
    float xyz[3], e[6];
    int e2 = 0;
    if (kept) cv::stereo_z(kept->hits[h], par, cov, xyz, e, e2);
    else CVHSTZ(list[h], 0, par, cov, xyz, e, e2);
    if (e2 != 0) return;
    s[h] = QWCIRB(par[0], par[1], par[2], xyz[0], xyz[1]);
    z[h] = xyz[2];
    sig[h] = std::sqrt(std::max(0.f, e[5]));
  }
  float out[7];
  int e3 = 0;
  QWLINF(s.data(), z.data(), sig.data(), n, 0, out, nullptr, e3);
  if (e3 != 0) return;
  const double vtt = cov[9] + out[5], vtz = cov[13] + out[6], vzz = cov[14] + out[4];
  const double d = vtt * vzz - vtz * vtz;
  if (!(d > 0)) return;
  const double dt = par[3] - out[1], dzz = par[4] - out[0];
  const double chi2 = (vzz * dt * dt - 2 * vtz * dt * dzz + vtt * dzz * dzz) / d;
  chi = static_cast<float>(0.5 * (0.5 * chi2 - std::log(0.01 / d)));
  ierr = 0;
}

}  // namespace

void CTMUPD(int itype) {
  if ((CTLMAC.I(ctuse::kMupd) & 1) == 0) return;
  if (itype == 3) {
    for (int i = 1; i <= ns(CTLTMP.I(ct::kTMPR)); ++i) ct::detail::update_from_segment(i);
    return;
  }
  if (itype != 1) return;
  const int lst = CTLTMP.I(ct::kJVML);
  for (int i = 1; i <= ns(CTLTMP.I(ct::kTMPR)); ++i) {
    const int lmp = lq(CTLTMP.I(ct::kTMPR), i), b = lq(lst, i);
    if (lmp <= 0 || b <= 0) continue;
    int n = 0;
    float chi[3], p[5], v[15];
    CVGETT(1, IQ(b + 2) == 2 ? -IQ(b + 1) : IQ(b + 1), n, chi, p, v);
    if (n == 0) continue;
    float x[27] = {};
    int istat = 0;
    QWEXRD(CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj), p, x, istat);
    if (istat == 0) continue;
    QWERRP(p[0], p[1], p[2], p[3], p[4], v, x, x + 6);
    float w[20];
    for (int m = 0; m < 20; ++m) w[m] = Q(lmp + 1 + m);
    const float xp[2] = {x[0], x[1]}, vp[3] = {x[6], x[7], x[8]};
    float po[3], co[6], c2 = 0;
    int ierr = 0;
    QWTCXY(w, w + 5, xp, vp, po, co, c2, ierr);
    if (ierr != 0) continue;
    for (int m = 0; m < 3; ++m) Q(lmp + 1 + m) = po[m];
    for (int m = 0; m < 6; ++m) Q(lmp + 6 + m) = co[m];
  }
}
