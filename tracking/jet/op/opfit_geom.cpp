// Geometry of a track circle: distances, closest points, arc lengths and
// crossings with circles about the origin and with straight segments.
#include <cmath>

#include "tracking/jet/op/op_fit.hpp"

namespace {

// The residual function: K times the difference of the squared distances
// of (x, y) and of the circle from the centre.
double resid(double x, double y, const float* par) {
  // With a unit direction in par[2], par[3], the centre lies 1/(2k) to the left of it for positive
  // k, so k is half the curvature. A point at signed distance d from the circle gives F = d +
  // k*d*d, with d positive on the right-hand side.
  const double dx = x - par[0], dy = y - par[1];
  return par[3] * dx - par[2] * dy + par[4] * (dx * dx + dy * dy);
}

// Arc length of a chord: distance a along the direction, x the cosine-like
// term; false on the degenerate case.
bool arc(double k, double a, double x, double& s) {
  // The series is atan(e) / (2k) with k cancelled, so it stays finite as k goes to zero. Small or
  // negative x is left to atan2, which keeps the quadrant that atan(e) would lose.
  if (x > 0.3) {
    const double e = k * a / x;
    if (std::fabs(e) < 0.01) {
      const double e2 = e * e;
      s = (a / (2 * x)) * (1 - e2 / 3 + e2 * e2 / 5);
      return true;
    }
  }
  // k*a and x are proportional to the sine and cosine of the turning angle. Both vanish at the
  // circle's centre, where no angle is defined.
  if (std::fabs(x) <= 1e-6 && std::fabs(k * a) < 1e-6) return false;
  s = std::atan2(k * a, x) / (2 * k);
  return true;
}

}  // namespace

void OPSCLS(float x, float y, const float* par, float& d, float* dir, int& code) {
  const double k = par[4];
  if (k == 0) {
    dir[0] = par[2];
    dir[1] = par[3];
    d = static_cast<float>(par[3] * (double(x) - par[0]) - par[2] * (double(y) - par[1]));
    code = 0;
    return;
  }
  const double f = resid(x, y, par), u = k * f;
  double dd;
  // d is the root of F = d + k*d*d. For k = 0.005, reference (0, 0), direction (1, 0) and point
  // (0, -10), F is 10.5 and u is 0.0525, so the root branch gives (1.1 - 1) / 0.01 = 10. For
  // smaller u the series avoids subtracting nearly equal numbers.
  if (std::fabs(u) < 0.02) {
    dd = f * (1 - u + 2 * u * u);
    code = 0;
  } else if (std::fabs(u) < 0.1) {
    dd = (std::sqrt(1 + 4 * u) - 1) / (2 * k);
    code = 1;
  } else {
    // Here d holds the raw F and dir is not written, so a caller must test for code 8 before it
    // uses dir.
    d = static_cast<float>(f);
    code = 8;
    return;
  }
  d = static_cast<float>(dd);
  const double nrm = 1 + 2 * k * dd;
  dir[0] = static_cast<float>((par[2] + 2 * k * (par[1] - double(y))) / nrm);
  dir[1] = static_cast<float>((par[3] + 2 * k * (double(x) - par[0])) / nrm);
}

void OPSREF(float x, float y, const float* par, float* parout, int& code) {
  float d = 0, dir[2];
  OPSCLS(x, y, par, d, dir, code);
  if (code == 8) {
    for (int k = 0; k < 5; ++k) parout[k] = 0;
    return;
  }
  const float k = par[4];
  parout[2] = dir[0];
  parout[3] = dir[1];
  // Going back by d along the right-hand normal (dir[1], -dir[0]) lands on the circle.
  parout[0] = x - dir[1] * d;
  parout[1] = y + dir[0] * d;
  parout[4] = k;
}

void OPAREF(float x, float y, const float* par, float& s, int& code) {
  const double dx = double(x) - par[0], dy = double(y) - par[1], k = par[4];
  const double a = par[2] * dx + par[3] * dy;
  if (k == 0) {
    s = static_cast<float>(a);
    code = 0;
    return;
  }
  // The point need not lie on the circle: atan2 sees only its angle about the centre, so s belongs
  // to its radial projection and reaches at most half a turn either way.
  const double xx = 0.5 + k * (par[3] * dx - par[2] * dy);
  double r;
  if (!arc(k, a, xx, r)) {
    code = 8;
    return;
  }
  s = static_cast<float>(r);
  code = 0;
}

void ZELMEN(const float* x, const float* y, int n, const int32_t* use, const float* par, float* s, int& code) {
  code = 8;
  int i1 = 0, i2 = 0;
  for (int i = 1; i <= n && i1 == 0; ++i)
    if (use[i - 1] > 0) i1 = i;
  if (i1 == 0) return;
  for (int i = n; i >= i1 + 1 && i2 == 0; --i)
    if (use[i - 1] > 0) i2 = i;
  if (i2 == 0) return;
  const double x0 = par[0], y0 = par[1], c = par[2], sn = par[3], k = par[4];
  auto dist2 = [&](int i) {
    const double dx = x[i - 1] - x0, dy = y[i - 1] - y0;
    return dx * dx + dy * dy;
  };
  // Starting at the end nearer the reference keeps the one absolute arc length, taken from OPAREF,
  // within its half-turn range.
  const bool up = dist2(i1) <= dist2(i2);
  const int first = up ? i1 : i2, last = up ? i2 : i1, step = up ? 1 : -1;

  float s0 = 0;
  int ic = 0;
  OPAREF(x[first - 1], y[first - 1], par, s0, ic);
  if (ic == 8) return;
  double sum = std::fabs(s0) < 1e-6 ? 0.0 : double(s0);
  s[first - 1] = static_cast<float>(sum);
  double b = x[first - 1] - x0, cc = y[first - 1] - y0;
  for (int i = first + step; i != last + step; i += step) {
    if (use[i - 1] <= 0) {
      s[i - 1] = kOpNoValue;
      continue;
    }
    const double e = x[i - 1] - x0, g = y[i - 1] - y0;
    // f and xx come from the cross and dot products of the radii to the previous and the current
    // used point. Summing these signed steps carries s past half a turn, provided each single step
    // stays below it.
    const double f = 2 * k * (b * g - cc * e) + sn * (g - cc) + c * (e - b);
    double inc;
    if (std::fabs(k) < 1e-8) {
      inc = f;
    } else {
      const double xx = 0.5 + 2 * k * k * (cc * g + b * e) + k * sn * (b + e) - k * c * (cc + g);
      bool series = false;
      if (xx > 0.3) {
        const double ee = k * f / xx;
        if (std::fabs(ee) < 0.01) {
          const double e2 = ee * ee;
          inc = (f / (2 * xx)) * (1 - e2 / 3 + e2 * e2 / 5);
          series = true;
        }
      }
      if (!series) {
        // Leaving here keeps code 8, with s filled only up to the previous point.
        if (std::fabs(xx) < 1e-6 && std::fabs(k * f) < 1e-6) return;
        inc = std::atan2(k * f, xx) / (2 * k);
      }
    }
    sum += inc;
    if (std::fabs(sum) < 1e-6) sum = 0;
    s[i - 1] = static_cast<float>(sum);
    b = e;
    cc = g;
  }
  // The turning angle is 2k times the arc, so code 4 marks a track of more than one full turn.
  code = std::fabs(k * (double(s[last - 1]) - double(s[first - 1]))) > 3.1415925 ? 4 : 0;
}

void OPRCUT(float r, const float* par, int& ncross, float* xy, int& code) {
  const double x0 = par[0], y0 = par[1], c = par[2], sn = par[3], k = par[4];
  const double e = double(r) * r - x0 * x0 - y0 * y0;
  const double m = x0 * c + y0 * sn;
  const double h = 0.5 + k * (y0 * c - x0 * sn);
  // A tangent circle, q = 0, counts as no crossing. For the line y = 3 with reference (0, 3),
  // direction (1, 0) and r = 5, e and q are 16 and the crossings are (4, 3), then (-4, 3).
  const double q = m * m + e * (2 * h - e * k * k);
  code = 0;
  ncross = 0;
  if (q <= 0) return;
  const double rr = k * m, t = h * h + rr * rr;
  // t is k squared times the squared distance of the centre from the origin when k is not zero;
  // concentric circles have no definite crossing points.
  if (t < 1e-8) {
    code = 8;
    return;
  }
  const double w = std::sqrt(q) / (2 * t);
  const double a0 = (e * k * k - h) * m / (2 * t);
  const double b0 = (h * e * k + m * rr) / (2 * t);
  const double a[2] = {a0 + h * w, a0 - h * w}, b[2] = {b0 - rr * w, b0 + rr * w};
  for (int j = 0; j < 2; ++j) {
    const int slot = e >= 0 ? j : 1 - j;
    xy[2 * slot] = static_cast<float>(x0 + a[j] * c - b[j] * sn);
    xy[2 * slot + 1] = static_cast<float>(y0 + a[j] * sn + b[j] * c);
  }
  ncross = 2;
}

void OPSWIN(const float* p1, const float* p2, const float* par, int mode, int& ncross, float* xy, int& code) {
  const double x0 = par[0], y0 = par[1], c = par[2], sn = par[3], k = par[4];
  const double f1 = resid(p1[0], p1[1], par), f2 = resid(p2[0], p2[1], par);
  // F takes the sign of k outside the circle, so the test depends on that sign.
  auto outside = [k](double f) { return k >= 0 ? f >= 0 : f < 0; };
  // g: the negative rate of change of F along d at (x, y).
  auto grate = [&](double x, double y, double dx, double dy) {
    return (c + 2 * k * (y0 - y)) * dy - (sn + 2 * k * (x - x0)) * dx;
  };
  code = 1;
  ncross = 0;
  const bool o1 = outside(f1), o2 = outside(f2);
  double psx, psy, dx, dy, fs;
  // One end on each side means one crossing. Starting from the outside end makes it the smaller
  // root in t.
  if (o1 != o2) {
    ncross = 1;
    if (mode == 1) return;
    psx = o1 ? p1[0] : p2[0];
    psy = o1 ? p1[1] : p2[1];
    fs = o1 ? f1 : f2;
    dx = (o1 ? p2[0] : p1[0]) - psx;
    dy = (o1 ? p2[1] : p1[1]) - psy;
  } else if (!o1) {
    return;
  } else {
    dx = double(p2[0]) - p1[0];
    dy = double(p2[1]) - p1[1];
    const double l2 = dx * dx + dy * dy;
    const double g1 = grate(p1[0], p1[1], dx, dy), g2 = grate(p2[0], p2[1], dx, dy);
    // With both ends outside, the line must approach the circle at one end and recede at the
    // other, and the quadratic must have two real roots.
    if (!(g1 * g2 < 0 && 4 * f1 * l2 * k < g1 * g1)) return;
    if (k == 0) {
      code = 8;
      return;
    }
    ncross = 2;
    if (mode == 1) return;
    psx = p1[0];
    psy = p1[1];
    fs = f1;
  }
  const double l2 = dx * dx + dy * dy;
  const double g = grate(psx, psy, dx, dy);
  const double kl = k * l2;
  double t1, t2 = 0;
  // Along the segment F is fs - g*t + kl*t*t. The series gives the smaller root without dividing
  // by kl, which also covers k = 0; the second root follows from the sum g / kl.
  if (std::fabs(fs * kl) < 0.02 * g * g) {
    if (g == 0) {
      ncross = 0;
      code = 8;
      return;
    }
    const double q = fs * kl / (g * g);
    t1 = (fs / g) * (1 + q + 2 * q * q);
    if (ncross == 2) t2 = g / kl - t1;
  } else {
    const double root = std::sqrt(std::fmax(0.0, g * g - 4 * fs * kl));
    const double ainv = std::fabs(1 / (2 * kl));
    t1 = g / (2 * kl) - ainv * root;
    t2 = g / (2 * kl) + ainv * root;
  }
  xy[0] = static_cast<float>(psx + t1 * dx);
  xy[1] = static_cast<float>(psy + t1 * dy);
  if (ncross == 2) {
    xy[2] = static_cast<float>(p1[0] + t2 * dx);
    xy[3] = static_cast<float>(p1[1] + t2 * dy);
  } else {
    xy[2] = xy[3] = kOpNoValue;
  }
  code = 0;
}
