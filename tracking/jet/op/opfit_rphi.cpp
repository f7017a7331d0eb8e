// Circle fit in r-phi: a parabola fit in a conformal (or, for nearly
// straight pieces, the plain) plane with circle corrections; residuals,
// error matrices and the small symmetric inverters.
#include <cmath>

#include "tracking/jet/op/op_fit.hpp"

namespace {

bool used(const int32_t* use, int i) { return use[i - 1] > 0; }

}  // namespace

// s holds the sums of u to the powers 0 to 5 and t those of v, u*v and u*u*v. The fit is v = a +
// b*u + c*u*u; the returned c is half the curvature at u = 0 and is not negative, with the sign
// moved into cosa.
void OPSSOL(double u1, double u2, const double* s, const double* t, double* w, double& a, double& cosa,
            double& tana, double& c, int& code) {
  const double n = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5];
  const double t0 = t[0], t1 = t[1], t2 = t[2];
  if (n < 3) {
    code = 8;
    return;
  }
  if (n < 4) {
    // Three points: a straight line.
    const double d = n * s2 - s1 * s1;
    // The limit is relative, so it does not depend on the units of u. It catches points that share
    // nearly one value of u.
    if (d <= 1e-6 * n * s2) {
      code = 8;
      return;
    }
    a = (s2 * t0 - s1 * t1) / d;
    const double b = (n * t1 - s1 * t0) / d;
    tana = b;
    cosa = 1 / std::sqrt(1 + b * b);
    c = 0;
    code = 2;
  } else {
    const double c00 = s2 * s4 - s3 * s3, c01 = s2 * s3 - s1 * s4, c02 = s1 * s3 - s2 * s2;
    const double c11 = n * s4 - s2 * s2, c12 = s1 * s2 - n * s3, c22 = n * s2 - s1 * s1;
    const double det = n * c00 + s1 * c01 + s2 * c02;
    if (std::fabs(det) <= 1e-12 * n * s2 * s4) {
      code = 8;
      return;
    }
    // The c terms are the cofactors of the symmetric normal matrix, so each row times t over det
    // solves for one coefficient.
    const double a0 = (c00 * t0 + c01 * t1 + c02 * t2) / det;
    const double b0 = (c01 * t0 + c11 * t1 + c12 * t2) / det;
    const double cc = (c02 * t0 + c12 * t1 + c22 * t2) / det;
    // A circle is no parabola: remove the bias of its third and fourth
    // order terms.
    const double h = (u1 - u2) / 2, h2 = h * h;
    const double g = 1 / (1 + b0 * b0);
    const double e = (1 + 5 * b0 * b0) * g * g * cc * cc * cc * h2;
    // Over an even spread on [-h, h] the best parabola to u**4 is 6/7*h2*u*u - 3/35*h2*h2. These
    // two factors remove the fourth-order term, which assumes u is measured from about the middle.
    // The cubic term is removed through the actual sums s3 to s5.
    const double c1 = cc - 0.857143 * e;
    const double q = 2 * b0 * c1 * c1 * g / det;
    a = a0 + 0.085714 * e * h2 - q * (c00 * s3 + c01 * s4 + c02 * s5);
    const double b1 = b0 - q * (c01 * s3 + c11 * s4 + c12 * s5);
    tana = b1;
    const double g1 = 1 / (1 + b1 * b1);
    cosa = std::sqrt(g1);
    // Half the second derivative times cosa cubed is half the curvature of a sloping curve.
    c = g1 * std::sqrt(g1) * (c1 - q * (c02 * s3 + c12 * s4 + c22 * s5));
    if (c < 0) {
      c = -c;
      cosa = -cosa;
    }
    code = 0;
  }
  for (int k = 0; k < 6; ++k) w[k] = s[k];
  for (int k = 0; k < 3; ++k) w[6 + k] = t[k];
}

void OPSFIT(const float* x, const float* y, int n, const int32_t* use, float* par, double* w, int& code) {
  code = 8;
  if (n < 2) return;
  int i1 = 0;
  for (int i = 1; i <= n - 1 && i1 == 0; ++i)
    if (used(use, i)) i1 = i;
  if (i1 == 0) return;
  int i2 = 0;
  for (int i = n; i >= i1 + 1 && i2 == 0; --i)
    if (used(use, i)) i2 = i;
  if (i2 == 0 || i2 - i1 < 3) return;

  // The middle point: the used point nearest the middle of the range.
  const int mid = (i1 + i2) / 2;
  int im = 0;
  for (int k = 0; k < i2 - i1 - 2; ++k) {
    // Candidates alternate around mid: for i1 = 1 and i2 = 10 they are 5, 4, 6, 3, 7, 2, 8. The
    // two end points are not reached, so the three points are distinct.
    const int cand = mid + (k % 2 == 0 ? k / 2 : -(k + 1) / 2);
    if (cand >= 1 && cand <= n && used(use, cand)) {
      im = cand;
      break;
    }
  }
  if (im == 0) return;

  const double x1 = x[i1 - 1], y1 = y[i1 - 1], xm = x[im - 1], ym = y[im - 1], x2 = x[i2 - 1], y2 = y[i2 - 1];
  const double ax = xm - x1, ay = ym - y1, bx = x2 - xm, by = y2 - ym;
  const double dot = ax * bx + ay * by;
  // The chords to and from the middle point turn by 90 degrees or more, too much for this fit.
  if (dot <= 0) {
    code = 4;
    return;
  }
  // t is the tangent of the angle between the two chords. Below 0.1 the opposite point would move
  // far away, as its formula divides by t.
  const double t = (ax * by - ay * bx) / dot;
  const bool plane = std::fabs(t) < 0.1;

  double x0 = 0, y0 = 0, um = 0, u1, u2;
  if (plane) {
    w[9] = xm;
    u1 = x1;
    u2 = x2;
  } else {
    // The point of the circle through the three points opposite the middle.
    x0 = x1 + x2 - xm - (y2 - y1) / t;
    y0 = y1 + y2 - ym + (x2 - x1) / t;
    const double rm = (xm - x0) * (xm - x0) + (ym - y0) * (ym - y0);
    um = -(xm - x0) / rm;
    w[9] = um;
    const double r1 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
    const double r2 = (x2 - x0) * (x2 - x0) + (y2 - y0) * (y2 - y0);
    u1 = -(x1 - x0) / r1;
    u2 = -(x2 - x0) / r2;
  }

  double s[6] = {0, 0, 0, 0, 0, 0}, tt[3] = {0, 0, 0};
  for (int i = i1; i <= i2; ++i) {
    if (!used(use, i)) continue;
    double u, v;
    if (plane) {
      u = x[i - 1] - xm;
      v = y[i - 1];
    } else {
      const double dx = x[i - 1] - x0, dy = y[i - 1] - y0;
      const double r2 = dx * dx + dy * dy;
      // A point at the centre of inversion would map to infinity.
      if (r2 <= 1e-6) {
        code = 4;
        return;
      }
      // Subtracting um puts the middle point at u = 0, as the corrections in OPSSOL expect.
      u = -dx / r2 - um;
      v = -dy / r2;
    }
    double p = 1;
    s[0] += 1;
    for (int k = 1; k <= 5; ++k) {
      p *= u;
      s[k] += p;
    }
    tt[0] += v;
    tt[1] += u * v;
    tt[2] += u * u * v;
  }

  double a = 0, cosa = 0, tana = 0, c = 0;
  int sol = 8;
  OPSSOL(u1, u2, s, tt, w, a, cosa, tana, c, sol);
  if (sol == 8) return;

  if (plane) {
    par[0] = static_cast<float>(xm);
    // In the plain plane the solution is already a point, direction and half curvature at x = xm;
    // OPSSOL has put the sign of c into cosa.
    par[1] = static_cast<float>(a);
    par[2] = static_cast<float>(cosa);
    par[3] = static_cast<float>(cosa * tana);
    par[4] = static_cast<float>(std::fabs(c));
    w[10] = w[11] = kOpNoValue;
    code = sol;
    return;
  }
  const double a2 = a * a + um * um;
  // g is the half curvature after mapping back. In the example above the points map to v = -0.5,
  // so a = -0.5, um = 0 and g = -0.5; sigma then reverses the direction to (-1, 0) and k is 0.5,
  // right for radius 1.
  const double g = c * a2 + (a - um * tana) * cosa;
  const double sigma = g < 0 ? -cosa : cosa;
  const double c2 = (a * a - um * um) / a2, s2 = -2 * um * a / a2;
  // The reference point is the fitted line's point at u = 0 mapped back,
  // which lies on the fitted circle (the middle point itself need not).
  par[0] = static_cast<float>(x0 - um / a2);
  par[1] = static_cast<float>(y0 - a / a2);
  par[2] = static_cast<float>(sigma * (c2 + tana * s2));
  par[3] = static_cast<float>(sigma * (s2 - tana * c2));
  par[4] = static_cast<float>(std::fabs(g));
  w[10] = x0;
  w[11] = y0;
  // Codes 0 and 1 tell a plain from a conformal circle fit; 2 means a three-point solution in
  // either plane.
  code = sol == 0 ? 1 : 2;
}

void OPSMSR(const float* x, const float* y, int n, const int32_t* use, const float* par, float& var, int& nused,
            float* res, int& code) {
  code = 0;
  nused = 0;
  double sum = 0;
  const double k = par[4];
  for (int i = 1; i <= n; ++i) {
    if (!used(use, i)) {
      res[i - 1] = kOpNoValue;
      continue;
    }
    const double dx = x[i - 1] - par[0], dy = y[i - 1] - par[1];
    const double f = par[3] * dx - par[2] * dy + k * (dx * dx + dy * dy);
    // This is the distance to first order in k*F, cheaper than the root in OPSCLS. At k*F = 0.05
    // the factor is 0.95 against an exact 0.954.
    const double r = f * (1 - k * f);
    res[i - 1] = static_cast<float>(r);
    // Such a point keeps its residual in res but does not enter the variance.
    if (std::fabs(k * f) > 0.1) {
      code = 2;
      continue;
    }
    ++nused;
    sum += r * r;
  }
  // Three circle parameters are fitted, so a variance needs at least four points. Code 8 here
  // replaces an earlier 2.
  if (nused > 3) {
    var = static_cast<float>(sum / (nused - 3));
  } else {
    var = 0;
    code = 8;
  }
}

void OPSERR(const float* x, const float* y, int n, const int32_t* use, const float* par, float var, float* err,
            int& code) {
  code = 8;
  int i1 = 0, i2 = 0;
  for (int i = 1; i <= n - 2 && i1 == 0; ++i)
    if (used(use, i)) i1 = i;
  if (i1 == 0) return;
  for (int i = n; i >= i1 + 2 && i2 == 0; --i)
    if (used(use, i)) i2 = i;
  if (i2 == 0) return;
  const double c = par[2], sn = par[3], k = par[4];
  double m[6] = {0, 0, 0, 0, 0, 0};
  int nu = 0;
  for (int i = i1; i <= i2; ++i) {
    if (!used(use, i)) continue;
    ++nu;
    const double dx = x[i - 1] - par[0], dy = y[i - 1] - par[1];
    const double u = c * dx + sn * dy, v = c * dy - sn * dx;
    const double r2 = u * u + v * v, wv = 1 - 2 * k * v;
    // A point's distance changes by wv, -u and -r2 per unit of distance, angle and k. These sums
    // of products form the normal matrix in err's packing, and its inverse times var is the error
    // matrix.
    m[0] += wv * wv;
    m[1] += u * u;
    m[2] -= u * wv;
    m[3] += r2 * r2;
    m[4] += u * r2;
    m[5] -= wv * r2;
  }
  if (nu < 4) return;
  float mf[6], inv[6];
  for (int j = 0; j < 6; ++j) mf[j] = static_cast<float>(m[j]);
  int ic = 0;
  OPINV3(mf, inv, ic);
  if (ic == 8) return;
  for (int j = 0; j < 6; ++j) err[j] = inv[j] * var;
  code = 0;
}

void OPSACC(const float* x, const float* y, int n, const int32_t* use, const float* par, float var, float* err,
            int& code) {
  code = 8;
  if (n < 3) return;
  int i1 = 0, i2 = 0;
  for (int i = 1; i <= n - 2 && i1 == 0; ++i)
    if (used(use, i)) i1 = i;
  if (i1 == 0) return;
  for (int i = n; i >= i1 + 2 && i2 == 0; --i)
    if (used(use, i)) i2 = i;
  if (i2 == 0) return;
  const double x1 = x[i1 - 1], y1 = y[i1 - 1], x2 = x[i2 - 1], y2 = y[i2 - 1];
  const double l2 = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
  const double d1 = (x1 - par[0]) * (x1 - par[0]) + (y1 - par[1]) * (y1 - par[1]);
  const double d2 = (x2 - par[0]) * (x2 - par[0]) + (y2 - par[1]) * (y2 - par[1]);
  int c = 0;
  // A reference at the chord's middle gives d1 + d2 = 0.5*l2; 0.53 is reached about 12 percent of
  // the chord away from it. Code 4 still fills err, but the formulas below assume the middle.
  if (d1 + d2 > 0.53 * l2) c = 4;
  if (l2 < 1e-6) return;
  // The errors come from the chord length and n alone, as for evenly spread points. Unused points
  // count in n too. About the middle the angle is uncorrelated with distance and k, hence the
  // zeros.
  const double a = static_cast<double>(var) / n;
  err[0] = static_cast<float>(2.25 * a);
  err[1] = static_cast<float>(12 * a / l2);
  err[2] = 0;
  err[3] = static_cast<float>(180 * a / (l2 * l2));
  err[4] = 0;
  err[5] = static_cast<float>(15 * a / l2);
  code = c;
}

// The packing is (11, 22, 12, 33, 23, 13) for both arrays. The input is copied first, so a and
// ainv may be the same array. The determinant is judged against the product of the diagonal, which
// makes the test independent of units and rejects a zero matrix.
void OPINV3(const float* a, float* ainv, int& code) {
  const double a1 = a[0], a2 = a[1], a3 = a[2], a4 = a[3], a5 = a[4], a6 = a[5];
  const double det = a1 * (a2 * a4 - a5 * a5) - a3 * (a3 * a4 - a5 * a6) + a6 * (a3 * a5 - a2 * a6);
  if (std::fabs(det) <= 1e-10 * std::fabs(a1 * a2 * a4)) {
    code = 8;
    return;
  }
  const double r[6] = {a2 * a4 - a5 * a5,    a1 * a4 - a6 * a6,    -(a3 * a4 - a5 * a6),
                       a1 * a2 - a3 * a3,    a3 * a6 - a1 * a5,    a3 * a5 - a2 * a6};
  for (int k = 0; k < 6; ++k) ainv[k] = static_cast<float>(r[k] / det);
  code = 0;
}

// The packing is (11, 22, 12): (4, 1, 0) gives (0.25, 1, 0).
void OPINV2(const float* a, float* ainv, int& code) {
  const double a1 = a[0], a2 = a[1], a3 = a[2];
  const double det = a1 * a2 - a3 * a3;
  if (std::fabs(det) <= 1e-8 * std::fabs(a1 * a2)) {
    code = 8;
    return;
  }
  ainv[0] = static_cast<float>(a2 / det);
  ainv[1] = static_cast<float>(a1 / det);
  ainv[2] = static_cast<float>(-a3 / det);
  code = 0;
}
