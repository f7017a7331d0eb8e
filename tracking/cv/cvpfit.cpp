// The track fit of one CV candidate: circle or straight line in r-phi, line
// in s-z, outlier rejection, quality cuts, and the CVTS bank tree with its
// hit list and residual banks. Also the leave-one-out residual factors, the
// deletion of a stored track and the full covariance of a stereo fit.
#include <array>
#include <cmath>
#include <vector>

#include "libs/qw.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

constexpr int kMaxHits = 20;
constexpr float kNoZ = 10000.0f;

struct FitHit {
  int lhit = 0;
  float x = 0, y = 0, z = 0;
  float sig = 0, ang = 0, sigz = kNoZ;
  float e[3] = {};   // xx, xy, yy
  float cp[6] = {};  // full point covariance
  bool use = true, zuse = false, zgood = false;
};

float sgn(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

// Determinant of the moment matrix (line 2x2, parabola 3x3) from the sums
// of the powers 0-4 of the counted abscissae.
double moments_det(const double* m, int mode) {
  if (mode == 1) return m[0] * m[2] - m[1] * m[1];
  return m[0] * (m[2] * m[4] - m[3] * m[3]) - m[1] * (m[1] * m[4] - m[3] * m[2]) +
         m[2] * (m[1] * m[3] - m[2] * m[2]);
}

// The link index of a hit in its sector bank from its hit code; 0 when absent.
int hit_link(int code, int& lhs) {
  const int s = code / 10000, w = (code / 100) % 100, h = code % 100;
  lhs = sector_bank(s);
  if (!live(lhs) || w < 1 || w > IQ(lhs + 1)) return 0;
  const int j = IQ(lhs + 3 + IQ(lhs + 1) + w) + h - 1;
  return j >= 1 && j <= nl(lhs) ? j : 0;
}


}  // namespace

namespace cv::detail {

// DSINV of a 2x2 matrix a (column-major, its lower triangle read), step
// for step: the factorisation a = L D L^T, then the inverse
// L^-T D^-1 L^-1 summed from +0 as DSINV sums it; false where DSINV fails.
static bool invert_2x2(double* a) {
  const double s1 = a[0];
  if (!(s1 > 0)) return false;
  const double d1 = 1.0 / s1, l21 = a[1] / s1;
  double s2 = a[3];
  s2 -= l21 * l21 * s1;
  if (!(s2 > 0)) return false;
  const double d2 = 1.0 / s2;
  double x21 = 0;
  x21 -= l21 * 1.0;
  double o11 = 0, o21 = 0, o22 = 0;
  o11 += 1.0 * 1.0 * d1;
  o11 += x21 * x21 * d2;
  o21 += 1.0 * x21 * d2;
  o22 += 1.0 * 1.0 * d2;
  a[0] = o11, a[1] = o21, a[2] = o21, a[3] = o22;
  return true;
}

bool invert_blocks(int n, int m, double* w) {
  if (n < 1 || n > 6 || m != 2 * n) return false;
  double inv[6][4];
  for (int i = 0; i < n; ++i) {
    // Word (a, b) of the block is word (2i + a) + (2i + b) m of w, as DSINV
    // addresses the whole matrix.
    double* blk = inv[i];
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) blk[a + 2 * b] = w[(2 * i + a) + (2 * i + b) * m];
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(blk[k])) return false;
    if (!invert_2x2(blk)) return false;
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(blk[k])) return false;
  }
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) w[(2 * i + a) + (2 * i + b) * m] = inv[i][a + 2 * b];
  return true;
}

int sector_bank(int s) {
  const int lht = live(LCV()) ? link(LCV(), 1) : 0;
  return live(lht) ? link(lht, s) : 0;
}

int& usage(int lhs, int j) { return IQ(lhs + 3 + 2 * IQ(lhs + 1) + j); }

int sector_type(int s) {
  const int lct = live(L(cvl::LCVCT)) ? L(cvl::LCVCT) : cvct();
  if (!live(lct)) return s <= 36 ? 1 : 2;
  const int n = IQ(lct + 1);
  return s >= 1 && s <= n ? zebra::bank::iword(lct, 1 + n + s) : 0;
}

int sector_wires(int s) {
  const int lct = live(L(cvl::LCVCT)) ? L(cvl::LCVCT) : cvct();
  if (!live(lct)) return s <= 36 ? 12 : 6;
  const int n = IQ(lct + 1);
  return s >= 1 && s <= n ? zebra::bank::iword(lct, 1 + s) : 0;
}

int fit_options(int k) {
  const int lc1 = options(2);
  return live(lc1) ? link(lc1, k) : 0;
}

bool book_track_top() {
  if (!live(LCV())) return false;
  L(cvl::LCVTT) = link(LCV(), 2);
  if (!live(L(cvl::LCVTT))) MZBOOK(ixevent(), L(cvl::LCVTT), LCV(), -2, "CVTT", 3, 3, 3, CVZBIO.I(5), 0);
  const char* names[3] = {"CVTF", "CVTA", "CVTZ"};
  for (int j = 1; j <= 3; ++j) {
    if (live(link(L(cvl::LCVTT), j))) continue;
    int32_t l = 0;
    MZBOOK(ixevent(), l, L(cvl::LCVTT), -j, names[j - 1], 100, 100, 1, CVZBIO.I(6), 0);
  }
  L(cvl::LCVTF) = link(L(cvl::LCVTT), 1);
  L(cvl::LCVTA) = link(L(cvl::LCVTT), 2);
  L(cvl::LCVTZ) = link(L(cvl::LCVTT), 3);
  return true;
}

int list_bank(int type) {
  const int ltt = live(LCV()) ? link(LCV(), 2) : 0;
  return live(ltt) ? link(ltt, type + 1) : 0;
}

}  // namespace cv::detail

void CVPCOR(int n, const float* x, const int* iuse, int mode, float* f) {
  int counted = 0;
  for (int i = 0; i < n; ++i) {
    f[i] = 0;
    if (iuse[i] > 0) ++counted;
  }
  if (counted < 3) return;
  // The powers of each counted abscissa, in order, and the sums over the
  // counted points before each; a sum leaving point i out continues from
  // the one before i and adds the same terms in the same order as a sum
  // from the start. On the stack for the lists of a track fit; longer
  // lists on the heap.
  constexpr int kStack = 32;
  std::array<double, 5> pw_s[kStack], before_s[kStack + 1];
  int at_s[kStack];
  std::vector<std::array<double, 5>> pw_h, before_h;
  std::vector<int> at_h;
  std::array<double, 5>* pw = pw_s;
  std::array<double, 5>* before = before_s;
  int* at = at_s;
  if (counted > kStack) {
    pw_h.resize(counted), before_h.resize(counted + 1), at_h.resize(counted);
    pw = pw_h.data(), before = before_h.data(), at = at_h.data();
  }
  before[0] = {};
  for (int i = 0, q = 0; i < n; ++i) {
    if (iuse[i] <= 0) continue;
    double p = 1;
    for (int k = 0; k < 5; ++k, p *= x[i]) pw[q][k] = p;
    before[q + 1] = before[q];
    for (int k = 0; k < 5; ++k) before[q + 1][k] += pw[q][k];
    at[q++] = i;
  }
  const double d = moments_det(before[counted].data(), mode);
  for (int q = 0; q < counted; ++q) {
    const int i = at[q];
    std::array<double, 5> m = before[q];
    for (int t = q + 1; t < counted; ++t)
      for (int k = 0; k < 5; ++k) m[k] += pw[t][k];
    const double di = moments_det(m.data(), mode);
    // A point whose removal leaves the fit undetermined gets no factor.
    f[i] = di > 0 && d > 0 ? static_cast<float>(std::sqrt(d / di)) : 0.0f;
  }
}

void CVPDEL(int32_t& ltrk) {
  const int l = ltrk;
  if (!live(l)) return;
  const int lth = link(l, 1);
  if (live(lth)) {
    for (int k = 1; k <= nd(lth); ++k) {
      const int lh = link(lth, k);
      if (live(lh)) IQ(lh + 5) = 0;
      const int addr = IQ(lth + k);
      const int lhs = sector_bank(addr / 10000), j = (addr / 100) % 100;
      if (live(lhs) && j >= 1 && j <= IQ(lhs + 2)) --usage(lhs, j);
    }
  }
  int32_t ld = l;
  MZDROP(ixstor(), ld, " ");
}

void CVPERR(int n, const float* xyz, const float* covp, const float* par, float* cov, int& iflag) {
  iflag = 0;
  if (n >= 7) {
    iflag = -1;
    return;
  }
  const double k = par[0], sp = std::sin(par[1]), cp = std::cos(par[1]), d0 = par[2], tl = par[3];
  const int m = 2 * n, p = 3 * n;
  // At most 6 points: the matrices on the stack.
  double A[12 * 18] = {}, B[12 * 5] = {};
  for (int i = 0; i < n; ++i) {
    const double x = xyz[3 * i], y = xyz[3 * i + 1];
    const double s = QWCIRA(par[0], par[1], par[2], xyz[3 * i], xyz[3 * i + 1]);
    const double q = 1 + 2 * k * d0, w = x * sp - y * cp;
    double* af = &A[(2 * i) * p + 3 * i];
    double* ag = &A[(2 * i + 1) * p + 3 * i];
    af[0] = sp * q + 2 * k * x, af[1] = 2 * k * y - cp * q, af[2] = 0;
    ag[0] = -cp * tl, ag[1] = -sp * tl, ag[2] = 1;
    double* bf = &B[(2 * i) * 5];
    double* bg = &B[(2 * i + 1) * 5];
    bf[0] = x * x + y * y + 2 * d0 * w + d0 * d0, bf[1] = q * (x * cp + y * sp), bf[2] = 2 * k * w + q;
    bg[0] = -1.333 * k * tl * s * s * s, bg[1] = w * tl, bg[2] = 0, bg[3] = -s, bg[4] = -1;
  }
  // W = (A V A^T)^-1; V is block diagonal.
  // Each point's 2x2 block; the words between blocks stay 0.
  double W[12 * 12] = {};
  for (int i = 0; i < n; ++i) {
    const float* c6 = covp + 6 * i;
    const float v[9] = {c6[0], c6[1], c6[3], c6[1], c6[2], c6[4], c6[3], c6[4], c6[5]};
    for (int r = 2 * i; r < 2 * i + 2; ++r)
      for (int c = 2 * i; c < 2 * i + 2; ++c) {
        double sum = 0;
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) sum += A[r * p + 3 * i + a] * v[3 * a + b] * A[c * p + 3 * i + b];
        W[r * m + c] = sum;
      }
  }
  int fail = 0;
  // The inverse of the block-diagonal W, block by block: where every block
  // and its inverse are finite, the factorisation of the whole matrix sees
  // exact zeros outside the blocks (each such term a signed zero that leaves
  // its sum as it was), so each block's words are those of the whole
  // inverse and the words between blocks its +0. Otherwise the whole matrix.
  const bool w_finite = invert_blocks(n, m, W);
  if (!w_finite) {
    DSINV(m, W, m, fail);
    if (fail != 0) {
      iflag = 3 + fail;
      return;
    }
  }
  // B^T W B in index order. With every word of B and W finite, a zero word
  // of W (the inverse keeps the points' blocks apart) or of B gives a
  // signed-zero term; a sum begun at +0 is never -0, so leaving such terms
  // out changes no bit.
  bool b_finite = true;
  for (int k = 0; k < m * 5; ++k) b_finite = b_finite && std::isfinite(B[k]);
  const bool sparse = b_finite && w_finite;
  double C[25] = {};
  if (sparse) {
    // For each column a of B, the words (r, c) of W with W and B(r, a) not
    // zero, in index order, with the product B(r, a) W(r, c) that each
    // term of row a begins with (the same product in the same order).
    struct Term {
      double bw;
      int c5;  // 5 c: the start of row c of B
    };
    Term terms[5][4 * 6];
    int nterm[5] = {};
    for (int a = 0; a < 5; ++a)
      for (int i = 0; i < n; ++i)
        for (int r = 2 * i; r < 2 * i + 2; ++r)
          for (int c = 2 * i; c < 2 * i + 2; ++c)
            if (W[r * m + c] != 0 && B[r * 5 + a] != 0) terms[a][nterm[a]++] = {B[r * 5 + a] * W[r * m + c], c * 5};
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        double sum = 0;
        for (int t = 0; t < nterm[a]; ++t) {
          const double bc = B[terms[a][t].c5 + b];
          if (bc != 0) sum += terms[a][t].bw * bc;
        }
        C[a * 5 + b] = sum;
      }
  } else {
    std::vector<int> terms;  // r * m + c of the words of W that are summed
    terms.reserve(m * m);
    for (int rc = 0; rc < m * m; ++rc)
      if (!b_finite || W[rc] != 0) terms.push_back(rc);
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        double sum = 0;
        for (int rc : terms) {
          const int r = rc / m, c = rc % m;
          sum += B[r * 5 + a] * W[rc] * B[c * 5 + b];
        }
        C[a * 5 + b] = sum;
      }
  }
  DSINV(5, C, 5, fail);
  if (fail != 0) {
    iflag = 7 + fail;
    return;
  }
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= j; ++i) cov[qw::pk(i, j) - 1] = static_cast<float>(C[(i - 1) * 5 + (j - 1)]);
}

void CVPFIT(int& islot, int nhit, const int32_t* lhits, const float* prres, int iflag, float ratio) {
  const int lfit = fit_options(5);
  if (!live(options(2)) || !live(lfit)) {
    report("CVPFIT", 3, Severity::error, "Options structure incomplete");
    CVKILL(2);
    return;
  }
  auto word = [&](int k) { return Q(lfit + k); };
  auto count = [&](int k) { return static_cast<int>(Q(lfit + k)); };
  if (!book_track_top()) return;

  // Take the hits.
  std::vector<FitHit> h;
  h.reserve(kMaxHits);
  int t = 0;
  const bool circle_card = count(14) == 2;
  for (int i = 0; i < nhit; ++i) {
    if (static_cast<int>(h.size()) == kMaxHits) {
      report("CVPFIT", 2, Severity::warning, "Too many hits on track = ");
      continue;
    }
    const int l = lhits[i];
    if (!live(l)) continue;
    if (h.empty()) t = sector_type(IQ(l + 3) / 10000);
    FitHit f;
    f.lhit = l;
    f.x = Q(l + 6), f.y = Q(l + 7), f.z = Q(l + 8);
    const float xx = Q(l + 9), xy = Q(l + 10), yy = Q(l + 11);
    for (int k = 0; k < 6; ++k) f.cp[k] = Q(l + 9 + k);
    f.e[0] = xx, f.e[1] = xy, f.e[2] = yy;
    if (t == 1 && circle_card) {
      if (xx + yy == 0) {
        f.sig = 0, f.ang = 0;
      } else {
        float d = xx - yy;
        if (std::fabs(d) < 1e-8f) d = std::signbit(d) ? -1e-8f : 1e-8f;
        const float theta = 0.5f * std::atan2(2 * xy, d);
        float s;
        if (xy <= 0 && d <= 0) s = sgn(f.x);
        else if (xy > 0 && d > 0) s = sgn(-f.y);
        else if (xy <= 0) s = sgn(f.x + f.y);
        else s = sgn(f.x - f.y);
        const float a = theta + GCONST.PIBY2 * s;
        const float sa = std::sin(a), ca = std::cos(a);
        f.ang = a;
        f.sig = std::sqrt(std::max(0.0f, sa * sa * xx + ca * ca * yy - 2 * sa * ca * xy));
      }
    }
    f.zgood = f.zuse = IQ(l + 2) >= 1;
    if (f.zuse) f.sigz = std::sqrt(std::max(0.0f, Q(l + 14)));
    else f.z = 0, f.sigz = kNoZ;
    h.push_back(f);
  }
  const int n = static_cast<int>(h.size());
  if (n == 0 || (t != 1 && t != 2)) return;
  const bool circle = t == 1 && circle_card;

  float x[kMaxHits], y[kMaxHits], z[kMaxHits], sig[kMaxHits], sigz[kMaxHits], ang[kMaxHits];
  float s[kMaxHits] = {}, res[kMaxHits] = {}, resz[kMaxHits] = {};
  float kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0, cov[15] = {}, chi2 = 0, chi2z = 0;
  int npar = 0;
  const int maxfits = count(13);
  int nfits = 0;
  for (;;) {
    int inuse = 0, goodz = 0;
    for (const auto& f : h) inuse += f.use, goodz += f.zuse;
    if (inuse < count(8 + t)) return;
    for (int i = 0; i < n; ++i) {
      x[i] = h[i].x, y[i] = h[i].y, z[i] = h[i].z, sig[i] = h[i].sig, sigz[i] = h[i].sigz, ang[i] = h[i].ang;
    }
    if (circle) {
      int ierr = 0;
      QWFITS(n, x, y, z, sig, sigz, ang, 1, 0.0f, 0.0f, 0.0f, kappa, phi0, d0, tanl, z0, cov, ierr, chi2, chi2z, s,
             res, resz);
      if (ierr >= 1 && ierr <= 80) return;
      if (inuse > 3) chi2 *= static_cast<float>(n - 3) / static_cast<float>(inuse - 3);
      if (goodz > 2) chi2z *= static_cast<float>(n - 2) / static_cast<float>(goodz - 2);
      if (kappa > 0)
        for (int i = 0; i < n; ++i) res[i] = -res[i];
      npar = 5;
    } else {
      float xy[2 * kMaxHits], e[3 * kMaxHits], par[2], c3[3], rv[2 * kMaxHits], c2 = 0;
      for (int i = 0; i < n; ++i) {
        xy[2 * i] = x[i], xy[2 * i + 1] = y[i];
        for (int k = 0; k < 3; ++k) e[3 * i + k] = h[i].e[k];
      }
      QWSL2F(n, xy, e, par, c3, c2, rv);
      phi0 = par[0], d0 = par[1], kappa = 0;
      chi2 = inuse > 2 ? c2 / static_cast<float>(inuse - 2) : 0.0f;
      const float cp = std::cos(phi0), sp = std::sin(phi0);
      for (int i = 0; i < n; ++i) {
        res[i] = cp * rv[2 * i + 1] - sp * rv[2 * i];
        s[i] = x[i] * cp + y[i] * sp;
      }
      for (float& c : cov) c = 0;
      cov[2] = c3[0], cov[4] = c3[1], cov[5] = c3[2];
      if (goodz >= count(10 + t)) {
        float lp[7];
        int le = 0;
        QWLINF(s, z, sigz, n, 1, lp, resz, le);
        tanl = lp[1], z0 = lp[0];
        chi2z = lp[3] != 0 ? lp[2] / lp[3] : 0.0f;
        cov[9] = lp[5], cov[13] = lp[6], cov[14] = lp[4];
        if (t == 2) {
          float pxyz[3 * kMaxHits], pcov[6 * kMaxHits];
          int np = 0;
          for (const auto& f : h) {
            if (!f.use) continue;
            pxyz[3 * np] = f.x, pxyz[3 * np + 1] = f.y, pxyz[3 * np + 2] = f.z;
            std::copy(f.cp, f.cp + 6, pcov + 6 * np);
            ++np;
          }
          const float helix[5] = {kappa, phi0, d0, tanl, z0};
          int pf = 0;
          float full[15];
          CVPERR(np, pxyz, pcov, helix, full, pf);
          if (pf != 0) report("CVPERR", 5, Severity::warning, fortran::format("CVPERR fails with IFLAG =", fortran::I(3, pf)));
          else std::copy(full, full + 15, cov);
        }
      } else {
        tanl = z0 = 0;
        chi2z = 0;
        for (int i = 0; i < n; ++i) resz[i] = 99.0f;
      }
      npar = 4;
    }
    ++nfits;
    if (maxfits > 0 && nfits >= maxfits) break;
    bool dropped = false;
    for (int i = 0; i < n; ++i) {
      auto& f = h[i];
      if (!f.use) continue;
      const float err = circle ? f.sig : std::sqrt(f.e[0] + f.e[2]);
      if (err > 0 && std::fabs(res[i] / err) > word(4 + t)) {
        f.use = false, dropped = true;
        f.zuse = false, f.sigz = kNoZ;
        if (circle) f.sig = 10000.0f;
        else f.e[0] = f.e[2] = 1.0e8f;
        continue;
      }
      if (f.zuse && std::fabs(resz[i] / f.sigz) > word(6 + t)) {
        f.zuse = false, f.sigz = kNoZ, dropped = true;
      }
    }
    if (!dropped) break;
  }

  int inuse = 0, goodz = 0;
  for (const auto& f : h) inuse += f.use, goodz += f.zuse;
  if (!(chi2 <= word(t))) return;
  int ftype = circle ? 2 : 1;
  if (goodz < count(10 + t) || chi2z > word(2 + t)) {
    ftype = -ftype;
    npar -= 2;
    tanl = z0 = chi2z = 0;
    cov[9] = cov[13] = cov[14] = 0;
  }

  // Store.
  const int lw = t == 1 ? cvl::LCVTA : cvl::LCVTZ;
  L(lw) = list_bank(t);
  int slot = islot;
  int32_t& lts = L(cvl::LCVTS);
  lts = 0;
  if (slot == 0) {
    if (IQ(L(lw) + 1) >= nl(L(lw))) {
      MZPUSH(ixstor(), L(lw), 100, 0, "I");
      report("CVPFIT", 1, Severity::warning, fortran::format("Links pushed by", fortran::I(5, 100), " in CVT bank"));
    }
    slot = IQ(L(lw) + 1) + 1;
    MZBOOK(ixevent(), lts, L(lw), -slot, "CVTS", 7, 5, 33, CVZBIO.I(7), 0);
    IQ(L(lw) + 1) = slot;
    ++IQ(L(cvl::LCVTT) + 1 + t);
    islot = slot;
  } else if (slot > 0) {
    if (slot > nl(L(lw))) return;
    int32_t old = LQ(L(lw) - slot);
    if (live(old)) CVPDEL(old);
    MZBOOK(ixevent(), lts, L(lw), -slot, "CVTS", 7, 5, 33, CVZBIO.I(7), 0);
  } else {
    const int k = -slot;
    if (k > nl(L(lw)) || !live(LQ(L(lw) - k))) return;
    int32_t alt = LQ(LQ(L(lw) - k));
    if (live(alt)) CVPDEL(alt);
    MZBOOK(ixevent(), lts, LQ(L(lw) - k), 0, "CVTS", 7, 5, 33, CVZBIO.I(7), 0);
  }
  const int id = std::abs(slot) + 1000 * t;
  const int l = lts;
  IQ(l - 5) = id;
  IQ(l + 1) = t;
  IQ(l + 3) = ftype;
  IQ(l + 4) = inuse;
  IQ(l + 4 + t) = inuse;
  IQ(l + 7) = goodz;
  IQ(l + 10) = npar;
  const float helix[5] = {kappa, phi0, d0, tanl, z0};
  for (int k = 0; k < 5; ++k) Q(l + 11 + k) = helix[k];
  for (int k = 0; k < 15; ++k) Q(l + 16 + k) = cov[k];
  Q(l + 31) = chi2;
  Q(l + 32) = chi2z;
  Q(l + 33) = ratio;

  // Residual banks.
  int32_t& ltr = L(cvl::LCVTR);
  ltr = 0;
  MZBOOK(ixevent(), ltr, lts, -2, "CVTR", 8, 8, 0, CVZBIO.I(9), 0);
  for (int j = 1; j <= 8; ++j) {
    int32_t lr = 0;
    static const char* const kNames[8] = {"CVR1", "CVR2", "CVR3", "CVR4", "CVR5", "CVR6", "CVR7", "CVR8"};
    MZBOOK(ixevent(), lr, L(cvl::LCVTR), -j, kNames[j - 1], 0, 0, inuse, CVZBIO.I(10), 0);
  }
  float u[kMaxHits], fr[kMaxHits], fz[kMaxHits];
  int iu[kMaxHits], izu[kMaxHits];
  for (int i = 0; i < n; ++i) {
    u[i] = Q(h[i].lhit + 24);
    iu[i] = h[i].use, izu[i] = h[i].zuse;
  }
  CVPCOR(n, u, iu, std::abs(ftype), fr);
  CVPCOR(n, u, izu, 1, fz);
  std::vector<int> used;
  used.reserve(n);
  for (int i = 0; i < n; ++i)
    if (h[i].use) used.push_back(i);
  // The residual banks, found once: nothing is booked or dropped until the
  // hit list below.
  int lres[9];
  for (int j = 1; j <= 8; ++j) lres[j] = link(L(cvl::LCVTR), j);
  auto r = [&](int j, int k) -> float& { return Q(lres[j] + k); };
  for (size_t k = 0; k < used.size(); ++k) {
    const int i = used[k], w = static_cast<int>(k) + 1;
    r(1, w) = res[i];
    r(3, w) = (iflag == 1 ? prres[i] : res[i]) * fr[i];
    const bool zok = h[i].zuse && ftype > 0;
    r(2, w) = zok ? resz[i] : 99.0f;
    r(4, w) = zok ? resz[i] * fz[i] : 99.0f;
    for (int j = 5; j <= 8; ++j) r(j, w) = 99.0f;
  }
  auto sect = [&](int i) { return IQ(h[i].lhit + 3) / 10000; };
  // Wire and sector of each used hit, from its hit code.
  const int nu = static_cast<int>(used.size());
  int wires[kMaxHits], sects[kMaxHits];
  for (int k = 0; k < nu; ++k) {
    const int code = IQ(h[used[k]].lhit + 3);
    wires[k] = (code / 100) % 100, sects[k] = code / 10000;
  }
  // The second differences of each hit with the hits `gap` wires before and
  // after it: of the pairs that qualify, the last in the order (before, after)
  // gives the word, and the pair's two members qualify apart, so it is the
  // last hit before that qualifies with the last hit after that does.
  // One pass over the hits finds both gaps' pairs.
  bool zused[kMaxHits];
  for (int k = 0; k < nu; ++k) zused[k] = h[used[k]].zuse;
  for (int b = 0; b < nu; ++b) {
    const int ib = used[b];
    int ars[3] = {-1, -1, -1}, crs[3] = {-1, -1, -1}, azs[3] = {-1, -1, -1}, czs[3] = {-1, -1, -1};
    for (int k = 0; k < nu; ++k) {
      const int d = wires[k] - wires[b];
      if (d < -2 || d > 2 || d == 0) continue;
      const bool same = sects[k] == sects[b], zk = zused[k];
      if (d < 0) {
        if (same) ars[-d] = k;
        if (zk) azs[-d] = k;
      } else {
        if (same) crs[d] = k;
        if (zk) czs[d] = k;
      }
    }
    for (int gap = 1; gap <= 2; ++gap) {
      const int ar = ars[gap], cr = crs[gap], az = azs[gap], cz = czs[gap];
      if (ar >= 0 && cr >= 0) {
        const int ia = used[ar], ic = used[cr];
        const float v = Q(h[ib].lhit + 25) - (Q(h[ia].lhit + 25) + Q(h[ic].lhit + 25)) / 2;
        r(gap == 1 ? 5 : 6, b + 1) = v * 0.8165f;
      }
      if (az >= 0 && cz >= 0 && h[ib].zuse && ftype > 0) {
        const int ia = used[az], ic = used[cz];
        const float v = Q(h[ib].lhit + 26) - (Q(h[ia].lhit + 26) + Q(h[ic].lhit + 26)) / 2;
        r(gap == 1 ? 7 : 8, b + 1) = v * 0.8165f;
      }
    }
  }

  // Hit list and ownership.
  int32_t& lth = L(cvl::LCVTH);
  lth = 0;
  MZBOOK(ixevent(), lth, lts, -1, "CVTH", inuse, 0, inuse, CVZBIO.I(8), 0);
  for (int k = 0; k < nu; ++k) {
    const auto& f = h[used[k]];
    int lhs = 0;
    const int j = hit_link(IQ(f.lhit + 3), lhs);
    int pos = 0;
    for (int lb = j ? link(lhs, j) : 0, p = 1; live(lb); lb = LQ(lb), ++p)
      if (lb == f.lhit) {
        pos = p;
        break;
      }
    if (pos == 0) {
      report("CVPFIT", 4, Severity::error, "Hit version number not found");
      continue;
    }
    ++usage(lhs, j);
    IQ(f.lhit + 5) = slot < 0 ? -id : id;
    if (f.zgood && !f.zuse) IQ(f.lhit + 2) = -2;
    LQ(lth - (k + 1)) = f.lhit;
    IQ(lth + k + 1) = sect(used[k]) * 10000 + j * 100 + pos;
  }

  // Subcode and principal sector.
  int cross = 0, multi = 0, best = 0, principal = 0, run = 0;
  for (int k = 0; k < nu; ++k) {
    const int i = used[k];
    if (k > 0 && sect(i) == sect(used[k - 1])) {
      ++run;
      if (std::signbit(Q(h[i].lhit + 25)) != std::signbit(Q(h[used[k - 1]].lhit + 25))) cross = 1;
    } else {
      if (k > 0) multi = 1;
      run = 1;
    }
    if (run > best) best = run, principal = sect(i);
  }
  IQ(L(cvl::LCVTS) + 2) = cross + 10 * multi;
  IQ(L(cvl::LCVTS) + 8) = principal;
}
