// Matching of the CJ tracks with the z-chamber segments: the CJ track is
// carried to the plane of the chamber it reaches and compared there with
// both solutions of every segment of that chamber.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

// Finds, for each CJ track, the z-chamber segments that agree with it, and uses the chosen one to
// improve the track's z parameters. CTMJZ drives the work: CTEXJZ and CTEXTZ must run first,
// because the matching loop fetches extrapolated states and the later update reads words CTEXTZ
// put in the kTMPR banks. CTMAJZ scores one segment solution against one track, and accepted pairs
// become a chain of banks per track under kJZML, sorted by score. CTAMBR(3) follows, and CTMUPD(3)
// comes last, reaching update_from_segment for each track.
constexpr int kF = 3;

// Gives the 1-based place of element (i, j) in a packed symmetric matrix; the order of i and j
// does not matter. Both pk(2, 3) and pk(3, 2) give 3 + 2 = 5, so callers subtract 1 to index a C
// array.
int pk(int i, int j) { return i <= j ? j * (j - 1) / 2 + i : i * (i - 1) / 2 + j; }

// The chamber point of a circle (kappa, beta, gamma) nearest to the
// cylinder crossing xch (chamber frame); false when the circle misses the
// chamber plane.
bool plane_point(float kappa, float beta, float gamma, int ich, int icell, const float xch[3], float p[3],
                 float& cx) {
  // The circle's centre follows from its general equation by completing the square, so kappa must
  // not be zero.
  const float g[3] = {-beta / (2 * kappa), -gamma / (2 * kappa), 0};
  float c[3] = {};
  CZMTOD(g, ich, icell, 1, c);
  cx = c[0];
  // In the chamber frame the plane is x = 0, so the circle cuts it at c[1] plus or minus sqrt(r^2
  // - c[0]^2). With kappa = 0.001 and c[0] = 300, r is 500 and the root is 400.
  const double r = std::abs(1 / (2.0 * kappa)), disc = r * r - double(c[0]) * c[0];
  if (disc < 0) return false;
  const double y1 = c[1] + std::sqrt(disc), y2 = c[1] - std::sqrt(disc);
  p[0] = 0;
  // Of the two cuts, the one closer to the cylinder crossing lies on the track's own branch. With
  // cuts at 10 and -790 and xch[1] = 12, y becomes 10.
  p[1] = static_cast<float>(std::abs(y1 - xch[1]) <= std::abs(y2 - xch[1]) ? y1 : y2);
  p[2] = xch[2];
  return true;
}

// z = z0 + tanl s from the line fit's words and a weighted mean with (t, z).
bool wtav(float& t, float& z, float& vtt, float& vtz, float& vzz, float t2, float z2, float a, float b, float c) {
  // Inverts a symmetric 2x2 matrix held as (11, 12, 22). The negated test also turns down a NaN
  // determinant.
  auto inv = [](double m0, double m1, double m2, double* r) {
    const double d = m0 * m2 - m1 * m1;
    if (!(d > 0)) return false;
    r[0] = m2 / d, r[1] = -m1 / d, r[2] = m0 / d;
    return true;
  };
  double w1[3], w2[3], w[3], cm[3];
  if (!inv(vtt, vtz, vzz, w1) || !inv(a, b, c, w2)) return false;
  for (int k = 0; k < 3; ++k) w[k] = w1[k] + w2[k];
  if (!inv(w[0], w[1], w[2], cm)) return false;
  // Both sums must be formed before t and z are overwritten below. Without correlations, t = 1 and
  // t2 = 3 with unit variances give t = 2 and a variance of 0.5. A false return leaves the
  // caller's values untouched.
  const double r0 = w1[0] * t + w1[1] * z + w2[0] * t2 + w2[1] * z2;
  const double r1 = w1[1] * t + w1[2] * z + w2[1] * t2 + w2[2] * z2;
  t = static_cast<float>(cm[0] * r0 + cm[1] * r1);
  z = static_cast<float>(cm[1] * r0 + cm[2] * r1);
  vtt = static_cast<float>(cm[0]), vtz = static_cast<float>(cm[1]), vzz = static_cast<float>(cm[2]);
  return true;
}

// Hangs the first match of track i from structural link i of the list and later ones from the end
// of the chain, then raises the track's count in word i + 1. The list address is read again from
// CTLTMP after booking, since ZEBRA may move banks.
int book_match(int i) {
  int32_t l = 0;
  int last = lq(CTLTMP.I(ct::kJZML), i);
  if (last <= 0) {
    MZBOOK(ixevent(), l, CTLTMP.I(ct::kJZML), -i, "JZMC", 0, 0, 10, kF, -1);
  } else {
    while (LQ(last) > 0) last = LQ(last);
    int32_t sup = last;
    MZBOOK(ixevent(), l, sup, 0, "JZMC", 0, 0, 10, kF, -1);
  }
  IQ(CTLTMP.I(ct::kJZML) + i + 1) += 1;
  return l;
}

// Orders the matches of track i by increasing word 3, moving the bank contents and leaving links
// and addresses alone. Equal scores keep their booking order. The ten words copied must agree with
// the size booked in book_match.
void sort_chain(int i) {
  const int l1 = lq(CTLTMP.I(ct::kJZML), i);
  if (l1 <= 0 || LQ(l1) <= 0) return;
  std::vector<int> banks;
  for (int l = l1; l > 0; l = LQ(l)) banks.push_back(l);
  std::vector<std::vector<int32_t>> words;
  for (int l : banks) words.emplace_back(&IQ(l + 1), &IQ(l + 1) + 10);
  std::stable_sort(words.begin(), words.end(), [](const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    return fortran::as_real(a[2]) < fortran::as_real(b[2]);
  });
  for (std::size_t k = 0; k < banks.size(); ++k) std::copy(words[k].begin(), words[k].end(), &IQ(banks[k] + 1));
}

}  // namespace

// Stores ndw words as daughter number kind, 1 to 3, of the bank on link 5 of the track. ierr is 2
// when that parent is absent and 1 when the booking gives no bank.
void CTSEXY(int itrk, int kind, int ndw, const float* x, int istat, int& ierr) {
  ierr = 0;
  const int lt = cj_track(itrk);
  const int ltx = lq(lt, 5);
  if (ltx <= 0) {
    REPORT("CTSEXY", 2, Severity::warning, "The Jet to Vertex extrapolation bank not booked");
    ierr = 2;
    return;
  }
  if (ns(ltx) < 3) {
    // The parent needs one structural link for each kind. The push may move the bank, hence the
    // fresh lookup of l2 afterwards.
    int32_t l = ltx;
    MZPUSH(ixstor(), l, 3 - ns(ltx), 0, " ");
  }
  const int l2 = lq(cj_track(itrk), 5);
  // The status is written before the booking, so it stands even if the daughter cannot be booked.
  if (nd(l2) >= kind) IQ(l2 + kind) = istat;
  static const char* kNames[4] = {"", "CJXZ", "CJXV", "CJXW"};
  int32_t l = 0, sup = l2;
  MZBOOK(ixevent(), l, sup, -kind, kNames[kind], 0, 0, ndw, kF, -1);
  if (l <= 0) {
    REPORT("CTSEXY", 1, Severity::warning,
           f::format(" no space for extrapolation bank", " for the sel.flag =", f::I(3, kind), " the CJ track = ",
                     f::I(3, itrk)));
    ierr = 1;
    return;
  }
  // The word five below a ZEBRA bank's address is its numeric identifier, here set to the track
  // number.
  IQ(l - 5) = itrk;
  for (int j = 0; j < ndw; ++j) Q(l + 1 + j) = x[j];
}

// iret stays 1 until the state has been stored. A track that does not reach the cylinder with
// status 1 leaves quietly, without a stored bank.
void CTEXJZ(int itrk, int& iret) {
  iret = 1;
  float par[5], cov[15];
  int ierr = 0;
  CJFPTP(itrk, par, cov, ierr);
  if (ierr != 0) {
    REPORT("CTEXJZ", 1, Severity::warning, f::format("error in fetching track track parameters: ", f::I(3, itrk)));
    return;
  }
  // The z limit is widened by the same tolerance CTMAJZ allows between track and segment, so a
  // track ending just past the chamber can still match.
  const float r2 = CTMCUT.R(ctmcut::kRadzj) * CTMCUT.R(ctmcut::kRadzj),
              zlim = CTMCUT.R(ctmcut::kZmaxzj) + CTMCUT.R(ctmcut::kDiszzj);
  float kap, beta, gamma, delta, u, c4[10];
  QWKABG(par[0], par[1], par[2], cov, 0, kap, beta, gamma, delta, u, c4);
  float x[27] = {};
  int istat = 0;
  CTEXRD(r2, zlim, par, cov, x, istat);
  if (istat != 1) return;
  float xch[3], p[3], cx = 0;
  int ich = 0, icell = 0, iflag = 0;
  CZWHER(x, xch, ich, icell, iflag);
  // Keeps the cell within 1 to 8 for the frame transformations that follow.
  icell = std::clamp(icell, 1, 8);
  if (plane_point(kap, beta, gamma, ich, icell, xch, p, cx)) {
    // Status 2 means the state was moved to the chamber plane; status 1 remains when the circle
    // misses it. Only position and direction are replaced, and the errors from x[6] on stay those
    // at the cylinder.
    istat = 2;
    float xm[3], dir[3], s = 0;
    CZDTOM(p, ich, icell, xm);
    QWEXPO(par[0], par[1], par[2], par[3], par[4], xm, x, dir, s);
    std::copy(dir, dir + 3, x + 3);
  }
  int e = 0;
  CTSEXY(itrk, 1, 27, x, istat, e);
  if (e != 0) {
    REPORT("CTEXJZ", 1, Severity::warning, f::format("no space to store extrapolated info for track: ", f::I(3, itrk)));
    return;
  }
  iret = 0;
}

void CTEXTZ(int& iret) {
  iret = 1;
  const float r2 = CTMCUT.R(ctmcut::kRadzj) * CTMCUT.R(ctmcut::kRadzj),
              zlim = CTMCUT.R(ctmcut::kZmaxzj) + CTMCUT.R(ctmcut::kDiszzj);
  const int ltmpr = CTLTMP.I(ct::kTMPR);
  for (int i = 1; i <= ns(ltmpr); ++i) {
    const int l = lq(CTLTMP.I(ct::kTMPR), i);
    if (l <= 0) {
      REPORT("CTEXTZ", 2, Severity::warning, "error in fetching CTMPR track parameters");
      return;
    }
    float par[5], cov[15];
    for (int j = 0; j < 5; ++j) par[j] = Q(l + 1 + j);
    for (int j = 0; j < 15; ++j) cov[j] = Q(l + 6 + j);
    // Clearing the status word first means a track that drops out below shows 0 and not a value
    // left from before.
    Q(l + 104) = 0;
    // The track tied to its outermost hit with a usable x-y error.
    const int lt = cj_track(i);
    const int lp = lq(lt, 1);
    const int n = lt > 0 && nd(lt) >= 6 ? std::min(static_cast<int>(Q(lt + 6)), nd(lp)) : 0;
    float hit[3] = {}, e[9] = {};
    bool found = false;
    for (int k = n; k >= 1 && lp > 0; --k) {
      const int32_t code = IQ(lp + k);
      int iok = 0;
      if (code != 0) CJGETH(1, &code, 2, hit, e, iok);
      // An empty code or a failed fetch ends the search; only hits with zero x and y errors are
      // stepped over.
      if (code == 0 || !iok) break;
      if (e[0] + e[4] != 0) {
        found = true;
        break;
      }
    }
    if (!found) {
      REPORT("CTEXTZ", 1, Severity::warning, f::format("error in fetching CJ track track parameters: ", f::I(3, i)));
      return;
    }
    {
      // Shrinking the xy term keeps the 2x2 error matrix invertible for a hit measured along one
      // direction only. With all three terms equal to 1 the determinant would be 0; with 0.999 it
      // is about 0.002.
      const float xp[2] = {hit[0], hit[1]}, vp[3] = {e[0], 0.999f * e[3], e[4]};
      float po[3], co[6], chi2 = 0;
      int ierr = 0;
      QWTCXY(par, cov, xp, vp, po, co, chi2, ierr);
      // If the constraint fails, the track goes on with its unconstrained parameters. Only the
      // local copies change, never words 1 to 20 of the bank.
      if (ierr == 0) {
        std::copy(po, po + 3, par);
        std::copy(co, co + 6, cov);
      }
    }
    float kap, beta, gamma, delta, u, c4[10];
    QWKABG(par[0], par[1], par[2], cov, 0, kap, beta, gamma, delta, u, c4);
    float x[27] = {};
    int istat = 0;
    CTEXRD(r2, zlim, par, cov, x, istat);
    if (istat != 1) continue;
    float xch[3], p[3], cx = 0;
    int ich = 0, icell = 0, iflag = 0;
    CZWHER(x, xch, ich, icell, iflag);
    icell = std::clamp(icell, 1, 8);
    if (plane_point(kap, beta, gamma, ich, icell, xch, p, cx)) {
      istat = 2;
      float xm[3];
      CZDTOM(p, ich, icell, xm);
      const float uy = std::abs(p[1]) - CTMCUT.R(ctmcut::kCzyend);
      if (uy > 0) {
        const double r = std::abs(1 / (2.0 * kap)), c = cx / r;
        const double psi = std::atan2(2 * kap * xm[0] + beta, -2 * kap * xm[1] - gamma);
        const double d = psi - par[1];
        const double g[3] = {std::sin(d) / par[0], std::cos(d) * (1 + 2 * par[0] * par[2]), -2 * par[0] * std::sin(d)};
        double v = 0;
        // Propagates the errors of the first three track parameters through the derivatives g,
        // taking each element from the packed matrix.
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b) v += g[a - 1] * cov[pk(a, b) - 1] * g[b - 1];
        // When the circle just touches the plane, c * c reaches 1 and the division is impossible;
        // sig is then 0 and kCzysys alone sets the scale below.
        const double sig = 1 - c * c > 0 ? std::sqrt(std::max(0.0, v / (1 - c * c))) : 0.0;
        // Status 3 marks a crossing beyond the chamber's y end by more than the errors allow. With
        // uy = 3, sig = 0.5 and a kCzysys of 0.5, the value compared with the cut is 3. CTMJZ
        // takes only status 2.
        if (uy / (sig + CTMCUT.R(ctmcut::kCzysys)) > CTMCUT.R(ctmcut::kCzycut)) istat = 3;
      }
      float dir[3], s = 0, pt[3];
      QWEXPO(par[0], par[1], par[2], par[3], par[4], xm, pt, dir, s);
      std::copy(pt, pt + 3, x);
      std::copy(dir, dir + 3, x + 3);
    }
    // Words 77 to 103 hold the state and 104 its status. update_from_segment later reads the
    // direction x[3], x[4] back from words 80 and 81.
    for (int j = 0; j < 27; ++j) Q(lq(CTLTMP.I(ct::kTMPR), i) + 77 + j) = x[j];
    Q(lq(CTLTMP.I(ct::kTMPR), i) + 104) = static_cast<float>(istat);
    iret = 0;
  }
}

// Scores the track state x against segment |iseg|, the sign choosing the solution. Both are
// compared in the chamber frame. The early exits leave chi at 1e12, which can never beat the
// starting value in CTMJZ.
void CTMAJZ(int /*itrk*/, const float* x, int iseg, float& chi, float& chiy, float& chiz, float* xd) {
  chi = chiy = chiz = 1.0e12f;
  const int k = std::abs(iseg), s = iseg < 0 ? -1 : 1;
  float xs[6], es[21];
  int ok = 0, ich = 0, icell = 0;
  CZGSPL(k, s, xs, es, ok);
  if (!ok) return;
  CZGSPC(k, ich, icell, ok);
  if (!ok) return;
  float xt[27] = {};
  CZSMTD(ich, icell, x, xt);
  const float* et = xt + 6;
  if (std::abs(xs[1] - xt[1]) > CTMCUT.R(ctmcut::kDphizj)) return;
  for (int j = 0; j < 6; ++j) xd[j] = xt[j] - xs[j];
  if (std::abs(xd[2]) > CTMCUT.R(ctmcut::kDiszzj)) return;
  // The slopes below are ratios to the direction component normal to the plane, so it must be
  // nonzero on both sides.
  if (xt[3] == 0 || xs[3] == 0) return;
  // One view: the coordinate c (3 z, 2 y) and the slope of direction word w.
  auto view = [&](int c, int w, double& d1, double& d2, double& v11, double& v22, double& v12) {
    d1 = xt[c - 1] - xs[c - 1];
    d2 = xt[w - 1] / xt[3] - xs[w - 1] / xs[3];
    v11 = v22 = v12 = 0;
    // Segment and track errors are summed as independent. v22 is the variance of the ratio uw / u4
    // and v12 its covariance with the coordinate; for uw = 0 and u4 = 2, v22 gains V(w, w) / 4.
    for (const auto& state : {std::pair<const float*, const float*>{xs, es}, {xt, et}}) {
      const float* u = state.first;
      const float* v = state.second;
      const double u4 = u[3], uw = u[w - 1];
      auto V = [&](int a, int b) { return double(v[pk(a, b) - 1]); };
      v11 += V(c, c);
      v22 += (uw * uw * V(4, 4) - 2 * u4 * uw * V(4, w) + u4 * u4 * V(w, w)) / (u4 * u4 * u4 * u4);
      v12 += (u4 * V(c, w) - uw * V(c, 4)) / (u4 * u4);
    }
  };
  double d1, d2, v11, v22, v12;
  view(3, 6, d1, d2, v11, v22, v12);
  double det = v11 * v22 - v12 * v12;
  if (det > 0) {
    const double c2 = (v22 * d1 * d1 - 2 * v12 * d1 * d2 + v11 * d2 * d2) / det;
    // The logarithm charges for large errors, so a poorly measured pair does not win merely
    // through a small c2. With det = 1e-6 it vanishes, and c2 = 4 gives 1.
    chiz = static_cast<float>((c2 - std::log(1.0e-6 / det)) / 4);
  }
  chiy = 0;
  // A segment y of exactly 0 skips this view and leaves chiy at 0, so the score then rests on z
  // alone.
  if (xs[1] != 0) {
    view(2, 5, d1, d2, v11, v22, v12);
    det = v11 * v22 - v12 * v12;
    if (!(det > 0)) return;
    const double c2 = (v22 * d1 * d1 - 2 * v12 * d1 * d2 + v11 * d2 * d2) / det;
    chiy = static_cast<float>((c2 - std::log(1 / det)) / 4);
  }
  float q1 = 0, q2 = 0;
  int ok1 = 0, ok2 = 0;
  CZGSCZ(k, s, q1, ok1);
  if (!ok1) q1 = 0;
  CZGSCZ(k, -s, q2, ok2);
  if (!ok2) q2 = q1;
  // Only the solution with the larger CZGSCZ value pays. Values 10 and 4 add 3 times kFambjz to
  // the first and nothing to the second; a missing partner was set equal above and costs nothing.
  chi = (chiy + chiz) / 2 + CTMCUT.R(ctmcut::kFambjz) * std::max(0.f, q1 - q2) / 2;
}

void CTMJZ() {
  const int ncj = cj_count();
  if (RCLINK.I(lk::kCJ) <= 0 || RCLINK.I(lk::kCZ) <= 0 || CTLTMP.I(ct::kJZML) <= 0 || ncj == 0) return;
  for (int i = 1; i <= ncj; ++i) {
    int iret = 0;
    CTEXJZ(i, iret);
  }
  int iret = 0;
  CTEXTZ(iret);
  int nseg = 0;
  CZGSNO(nseg);
  if (nseg <= 0) return;
  for (int i = 1; i <= ncj; ++i) {
    float x[27];
    int istat = 0, ierr = 0;
    CTFXCT(i, 3, istat, 27, x, ierr);
    // x[11] is the z variance, the sixth packed error after the six state words, so tracks with a
    // z error above 100 are left out.
    if (ierr != 0 || istat != 2 || x[11] > 10000) continue;
    float xch[3];
    int ich = 0, icell = 0, iflag = 0;
    CZWHER(x, xch, ich, icell, iflag);
    for (int k = 1; k <= nseg; ++k) {
      int sch = 0, scell = 0, ok = 0;
      CZGSPC(k, sch, scell, ok);
      if (!ok || sch != ich) continue;
      float qm = 0, qp = 0;
      int okm = 0, okp = 0;
      CZGSCZ(k, -1, qm, okm);
      CZGSCZ(k, 1, qp, okp);
      float best = 1.0e12f, by = 1.0e12f, bz = 1.0e12f, xd[6] = {};
      int bs = 0;
      for (int s : {1, -1}) {
        // A solution is dropped when its CZGSCZ value exceeds the other's by more than 1e6. With
        // qp = 2e6 and qm = 5, only the minus solution is tried.
        const bool tried = s == 1 ? okp && qp - qm <= 1.0e6f : okm && qm - qp <= 1.0e6f;
        if (!tried) continue;
        float chi, cy, cz;
        CTMAJZ(i, x, s * k, chi, cy, cz, xd);
        if (chi < best) best = chi, by = cy, bz = cz, bs = s;
      }
      if (bs == 0 || best > CTMCUT.R(ctmcut::kRmzj) || by > CTMCUT.R(ctmcut::kRmxyzj) || bz > CTMCUT.R(ctmcut::kRmzszj))
        continue;
      int nz = 0, okn = 0;
      CZGSNZ(k, bs, nz, okn);
      const int l = book_match(i);
      IQ(l + 1) = k;
      // Stores sign +1 as 1 and -1 as 2; update_from_segment turns it back with 3 - 2 * word.
      IQ(l + 2) = (3 - bs) / 2;
      // This word is the key sort_chain orders by.
      Q(l + 3) = best;
      IQ(l + 4) = nz;
      for (int j = 0; j < 6; ++j) Q(l + 5 + j) = xd[j];
    }
    sort_chain(i);
  }
  CTAMBR(3);
  CTMUPD(3);
}

namespace ct::detail {
// The match update of type 3: the CJ track's z corrected with the hits of
// its chosen segment.
void update_from_segment(int i) {
  // Takes the first bank of the track's chain, so sorting and CTAMBR must be done before this
  // runs.
  const int lmp = lq(CTLTMP.I(ct::kTMPR), i), b = lq(CTLTMP.I(ct::kJZML), i);
  if (lmp <= 0 || b <= 0) return;
  const int k = IQ(b + 1), s = 3 - 2 * IQ(b + 2);
  int n = 0, ok = 0;
  // The buffers here hold six hits, which is the largest n they can serve.
  int32_t codes[6];
  CZHITL(k, s, n, codes, ok);
  if (!ok || n <= 0) return;
  float xyz[6][3], cov[6][9];
  CZGETH(n, codes, 2, xyz, cov, ok);
  if (!ok) return;
  float x[6], y[6], z[6], sz[6], res[6], sarc[6], s2[6];
  for (int h = 0; h < n; ++h) x[h] = xyz[h][0], y[h] = xyz[h][1], z[h] = xyz[h][2], sz[h] = std::sqrt(std::max(0.f, cov[h][8]));
  const float kap = Q(lmp + 1), phi0 = Q(lmp + 2), d0 = Q(lmp + 3);
  QWRESR(kap, phi0, d0, x, y, n, res);
  int m = n;
  QWARCL(kap, phi0, d0, x, y, m, sarc);
  int ich = 0, icell = 0;
  CZGSPC(k, ich, icell, ok);
  if (!ok) return;
  const float sign = kap < 0 ? -1.f : 1.f;
  // The track direction at the chamber comes from the state CTEXTZ stored, not from phi0.
  const float phi = std::atan2(Q(lmp + 81), Q(lmp + 80));
  CTARCZ(ich, n, phi, sign, res, sarc, s2);
  float out[7];
  int ierr = 0;
  QWLINF(s2, z, sz, n, 0, out, nullptr, ierr);
  // Gives up when the fitted intercept's variance is over 10000 times the track's own, an error
  // 100 times larger, as it could add nothing useful.
  if (ierr != 0 || out[4] > 1.0e4f * Q(lmp + 20)) return;
  float t = Q(lmp + 4), z0 = Q(lmp + 5), vtt = Q(lmp + 15), vtz = Q(lmp + 19), vzz = Q(lmp + 20);
  // The line fit returns intercept before slope, while the track keeps slope first, hence the
  // crossed order of the out words.
  if (!wtav(t, z0, vtt, vtz, vzz, out[1], out[0], out[5], out[6], out[4])) return;
  // Words 15, 19 and 20 are packed elements (4,4), (4,5) and (5,5) of the covariance; the
  // correlations with the first three parameters stay as they were.
  Q(lmp + 4) = t, Q(lmp + 5) = z0, Q(lmp + 15) = vtt, Q(lmp + 19) = vtz, Q(lmp + 20) = vzz;
}
}  // namespace ct::detail
