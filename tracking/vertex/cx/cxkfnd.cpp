// The break-point scan of the kink search: the hits of one track split into
// two circle segments that meet at a point, the split scanned along the
// track on linearised normal equations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tracking/vertex/cx/cx.hpp"

namespace {

constexpr float kUnset = 1e12f;

struct Sums {
  double a1[6] = {}, a2[6] = {}, b1[3] = {}, b2[3] = {}, e = 0;
};

// G and EPS of hit (x, y) about segment p (double precision).
void geps(double x, double y, const double* p, double* g, double& eps) {
  const double dx = x - p[0], dy = y - p[1];
  const double t = dx * p[3] - dy * p[2], u = dx * p[2] + dy * p[3], r2 = dx * dx + dy * dy;
  eps = t + p[4] * r2;
  g[0] = -2 * p[4] * t - 1, g[1] = u, g[2] = r2;
}
void add(double* a, double* b, const double* g, double eps, double sign) {
  a[0] += sign * g[0] * g[0], a[1] += sign * g[1] * g[1], a[2] += sign * g[0] * g[1];
  a[3] += sign * g[2] * g[2], a[4] += sign * g[1] * g[2], a[5] += sign * g[0] * g[2];
  for (int k = 0; k < 3; ++k) b[k] += sign * g[k] * eps;
}
void solve(const double* w, const double* b, double* d) {
  d[0] = -(w[0] * b[0] + w[2] * b[1] + w[5] * b[2]);
  d[1] = -(w[2] * b[0] + w[1] * b[1] + w[4] * b[2]);
  d[2] = -(w[5] * b[0] + w[4] * b[1] + w[3] * b[2]);
}

// The value of a split: the linearised chi-square of both segments joined
// at (xk, yk); false when a matrix is singular.
bool value(const Sums& s, const double* p1, const double* p2, double xk, double yk, double& v) {
  double w1[6], w2[6], d1[3], d2[3], q1[5], q2[5], k1[3], k2[3], dchi = 0;
  int e1 = 0, e2 = 0, ek = 0;
  CXINV3(s.a1, w1, e1);
  CXINV3(s.a2, w2, e2);
  if (e1 != 0 || e2 != 0) return false;
  solve(w1, s.b1, d1);
  solve(w2, s.b2, d2);
  CXSHPA(d1, p1, q1);
  CXSHPA(d2, p2, q2);
  CXKNC(xk, yk, q1, q2, s.a1, s.a2, k1, k2, dchi, ek);
  if (ek != 0) return false;
  v = s.e;
  for (int k = 0; k < 3; ++k) v += s.b1[k] * d1[k] + s.b2[k] * d2[k];
  v += dchi;
  return true;
}

}  // namespace

void CXKFND(const float* x, const float* y, int n, const int32_t* iuse, int nmin, int nmax, float sig2, float* par1,
            float& chi1, int& ndf1, float* cov1, float* par2, float& chi2, int& ndf2, float* cov2, int& kink,
            int& k1, int& k2, float& dchi, float* res, int& ierr) {
  ierr = 8;
  auto X = [&](int i) { return double(x[i - 1]); };
  auto Y = [&](int i) { return double(y[i - 1]); };
  auto used = [&](int i) { return i >= 1 && i <= n && iuse[i - 1] > 0; };
  int lo = nmin < 4 ? 5 : nmin;
  int hi = std::min(n - 3, nmax);
  if (hi - lo <= 2) return;
  for (int i = 0; i < n; ++i) res[i] = kUnset;

  // Starting split: both halves must fit.
  double w[20];
  int k = (lo + hi) / 2, moved = 0;
  kink = k;
  bool ok = false;
  for (int attempt = 0; attempt < k - lo; ++attempt) {
    int c1 = 8, c2 = 8;
    OPSFIT(x, y, kink - 1, iuse, par1, w, c1);
    OPSFIT(x + kink - 1, y + kink - 1, n - kink + 1, iuse + kink - 1, par2, w, c2);
    if (c1 < 4 && c2 < 4) {
      ok = true;
      break;
    }
    if (c1 >= 4 && c2 >= 4) return;
    const int dir = c2 >= 4 ? -1 : +1;
    if (moved != 0 && dir != moved) return;
    moved = dir;
    if (dir < 0) {
      kink = kink - 1;
      hi = kink;
    } else {
      kink = kink + 1;
      lo = kink;
    }
  }
  if (!ok) return;
  while (kink <= n && !used(kink)) ++kink;
  int l = kink - 1;
  while (l >= 1 && !used(l)) --l;
  if (l < 1 || kink > n) return;
  double xk = (X(l) + X(kink)) / 2, yk = (Y(l) + Y(kink)) / 2;
  float d = 0, dir1[2], dir2[2];
  int code = 0;
  OPSCLS(static_cast<float>(xk), static_cast<float>(yk), par1, d, dir1, code);
  if (code >= 4) return;
  OPSCLS(static_cast<float>(xk), static_cast<float>(yk), par2, d, dir2, code);
  if (code >= 4) return;
  if (dir1[0] * dir2[0] + dir1[1] * dir2[1] < 0) par2[2] = -par2[2], par2[3] = -par2[3], par2[4] = -par2[4];

  // Linearised sums about the two segments.
  const double p1[5] = {par1[0], par1[1], par1[2], par1[3], par1[4]};
  const double p2[5] = {par2[0], par2[1], par2[2], par2[3], par2[4]};
  Sums start;
  std::vector<double> g1(3 * (n + 1)), e1(n + 1), g2(3 * (n + 1)), e2(n + 1);
  for (int i = 1; i <= n; ++i) {
    geps(X(i), Y(i), p1, &g1[3 * i], e1[i]);
    geps(X(i), Y(i), p2, &g2[3 * i], e2[i]);
  }
  for (int i = 1; i <= l; ++i)
    if (used(i)) add(start.a1, start.b1, &g1[3 * i], e1[i], 1), start.e += e1[i] * e1[i];
  for (int i = kink; i <= n; ++i)
    if (used(i)) add(start.a2, start.b2, &g2[3 * i], e2[i], 1), start.e += e2[i] * e2[i];
  double v0 = 0;
  if (!value(start, p1, p2, xk, yk, v0)) return;
  res[l - 1] = static_cast<float>(v0 / sig2);

  auto previous = [&](int h) {
    for (int j = h - 1; j >= 3; --j)
      if (used(j)) return j;
    return 0;
  };
  // Pass 1: the break moves to later hits.
  Sums s = start;
  for (int h = kink; h <= hi - 1; ++h) {
    if (!used(h)) continue;
    add(s.a1, s.b1, &g1[3 * h], e1[h], 1);
    add(s.a2, s.b2, &g2[3 * h], e2[h], -1);
    s.e += e1[h] * e1[h] - e2[h] * e2[h];
    const int hp = previous(h);
    double v = 0;
    if (hp == 0 || !value(s, p1, p2, (X(h) + X(hp)) / 2, (Y(h) + Y(hp)) / 2, v)) {
      ierr = 3;
      hi = h - 1;
      break;
    }
    res[h - 1] = static_cast<float>(v / sig2);
  }
  // Pass 2: to earlier hits, from the starting sums.
  s = start;
  for (int h = kink - 1; h >= lo; --h) {
    if (!used(h)) continue;
    add(s.a1, s.b1, &g1[3 * h], e1[h], -1);
    add(s.a2, s.b2, &g2[3 * h], e2[h], 1);
    s.e += e2[h] * e2[h] - e1[h] * e1[h];
    const int hp = previous(h);
    double v = 0;
    if (hp == 0 || !value(s, p1, p2, (X(h) + X(hp)) / 2, (Y(h) + Y(hp)) / 2, v)) {
      ierr = 3;
      lo = h + 1;
      break;
    }
    res[hp - 1] = static_cast<float>(v / sig2);
  }

  // The best split and the range within 2 of it.
  int m = l;
  float best = res[l - 1], worst = best;
  for (int i = 3; i <= hi - 1; ++i) {
    if (res[i - 1] < best) best = res[i - 1], m = i;
    if (res[i - 1] < kUnset && res[i - 1] > worst) worst = res[i - 1];
  }
  dchi = worst - best;
  if (m > 2) {
    for (int i = 3; i <= hi; ++i)
      if (res[i - 1] <= best + 2) {
        k1 = i + 1;
        break;
      }
  }
  for (int i = hi; i >= m; --i)
    if (res[i - 1] <= best + 2) {
      k2 = i + 1;
      break;
    }
  kink = m + 1;

  // Final fits of both segments, referred to the kink.
  int c1 = 8, c2 = 8;
  OPSFIT(x, y, m, iuse, par1, w, c1);
  OPSFIT(x + m, y + m, n - m, iuse + m, par2, w, c2);
  ierr = 8;
  if (c1 >= 4 || c2 >= 4) return;
  const float xm = (x[m - 1] + x[kink - 1]) / 2, ym = (y[m - 1] + y[kink - 1]) / 2;
  float q1[5], q2[5];
  OPSREF(xm, ym, par1, q1, code);
  if (code >= 4) return;
  OPSREF(xm, ym, par2, q2, code);
  if (code >= 4) return;
  for (int i = 0; i < 5; ++i) par1[i] = q1[i], par2[i] = q2[i];
  OPSERR(x, y, m, iuse, par1, sig2, cov1, code);
  if (code >= 4) return;
  OPSERR(x + m, y + m, n - m, iuse + m, par2, sig2, cov2, code);
  if (code >= 4) return;
  OPSMSR(x, y, m, iuse, par1, chi1, ndf1, res, code);
  if (code >= 4) return;
  OPSMSR(x + m, y + m, n - m, iuse + m, par2, chi2, ndf2, res + m, code);
  if (code >= 4) return;
  ierr = c2;
}
