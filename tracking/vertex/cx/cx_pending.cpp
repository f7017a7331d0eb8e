// Routines of neighbouring packages that the vertex processor calls,
// standing in until those packages provide them.
#include "tracking/vertex/cx/cx.hpp"

// ---- r-phi segment routines of the jet chamber's fits ----
#include <cmath>
#include <vector>

namespace {

bool used(const int32_t* use, int i) { return use[i - 1] > 0; }

struct Seg {
  double x0, y0, c, s, rho;
};
Seg seg(const float* p) { return {p[0], p[1], p[2], p[3], p[4]}; }
void put(const Seg& g, float* p) {
  p[0] = static_cast<float>(g.x0), p[1] = static_cast<float>(g.y0), p[2] = static_cast<float>(g.c);
  p[3] = static_cast<float>(g.s), p[4] = static_cast<float>(g.rho);
}
void offsets(const Seg& g, double x, double y, double& t, double& u, double& r2) {
  const double dx = x - g.x0, dy = y - g.y0;
  t = dx * g.s - dy * g.c, u = dx * g.c + dy * g.s, r2 = dx * dx + dy * dy;
}

// Inverse of a packed symmetric 3x3 (11, 22, 12, 33, 23, 13).
bool inv3(const double* a, double* w) {
  const double m[3][3] = {{a[0], a[2], a[5]}, {a[2], a[1], a[4]}, {a[5], a[4], a[3]}};
  double cof[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
    }
  const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
  if (!(std::fabs(det) > 1e-30)) return false;
  w[0] = cof[0][0] / det, w[1] = cof[1][1] / det, w[2] = cof[0][1] / det;
  w[3] = cof[2][2] / det, w[4] = cof[1][2] / det, w[5] = cof[0][2] / det;
  return true;
}

// The normal sums of the used points about a segment.
void normal(const float* x, const float* y, int n, const int32_t* use, const Seg& g, double* a, double* b,
            int& nused) {
  for (int k = 0; k < 6; ++k) a[k] = 0;
  for (int k = 0; k < 3; ++k) b[k] = 0;
  nused = 0;
  for (int i = 1; i <= n; ++i) {
    if (!used(use, i)) continue;
    double t, u, r2;
    offsets(g, x[i - 1], y[i - 1], t, u, r2);
    const double e = t + g.rho * r2, G[3] = {-2 * g.rho * t - 1, u, r2};
    a[0] += G[0] * G[0], a[1] += G[1] * G[1], a[2] += G[0] * G[1];
    a[3] += G[2] * G[2], a[4] += G[1] * G[2], a[5] += G[0] * G[2];
    for (int k = 0; k < 3; ++k) b[k] += G[k] * e;
    ++nused;
  }
}

void shift(Seg& g, const double* d) {
  const double c = g.c, s = g.s;
  g.x0 += s * d[0];
  g.y0 -= c * d[0];
  g.c = c * std::cos(d[1]) - s * std::sin(d[1]);
  g.s = s * std::cos(d[1]) + c * std::sin(d[1]);
  g.rho += d[2];
}

}  // namespace

void OPINV3(const float* a, float* ainv, int& code) {
  const double d[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
  double w[6];
  code = inv3(d, w) ? 0 : 8;
  if (code == 0)
    for (int k = 0; k < 6; ++k) ainv[k] = static_cast<float>(w[k]);
}

void OPINV2(const float* a, float* ainv, int& code) {
  const double det = double(a[0]) * a[1] - double(a[2]) * a[2];
  code = 8;
  if (!(std::fabs(det) > 1e-8 * std::fabs(double(a[0]) * a[1]))) return;
  ainv[0] = static_cast<float>(a[1] / det), ainv[1] = static_cast<float>(a[0] / det);
  ainv[2] = static_cast<float>(-a[2] / det);
  code = 0;
}

void OPSFIT(const float* x, const float* y, int n, const int32_t* use, float* par, double*, int& code) {
  code = 8;
  std::vector<int> idx;
  for (int i = 1; i <= n; ++i)
    if (used(use, i)) idx.push_back(i - 1);
  if (idx.size() < 3) return;
  const int i1 = idx.front(), i2 = idx[idx.size() / 2], i3 = idx.back();
  const double ax = x[i2] - x[i1], ay = y[i2] - y[i1], bx = x[i3] - x[i2], by = y[i3] - y[i2];
  const double len = std::hypot(x[i3] - x[i1], y[i3] - y[i1]);
  if (len == 0) return;
  // Start: the chord's direction turned back by half the turning angle.
  const double cross = ax * by - ay * bx, la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return;
  const double rho0 = cross / (la * lb * len);
  Seg g{x[i1], y[i1], (x[i3] - x[i1]) / len, (y[i3] - y[i1]) / len, rho0};
  const double half = std::asin(std::max(-1.0, std::min(1.0, rho0 * len)));
  const double d[3] = {0, -half, 0};
  shift(g, d);
  for (int it = 0; it < 8; ++it) {
    double a[6], b[3], w[6];
    int nu = 0;
    normal(x, y, n, use, g, a, b, nu);
    if (!inv3(a, w)) return;
    const double step[3] = {-(w[0] * b[0] + w[2] * b[1] + w[5] * b[2]), -(w[2] * b[0] + w[1] * b[1] + w[4] * b[2]),
                            -(w[5] * b[0] + w[4] * b[1] + w[3] * b[2])};
    shift(g, step);
  }
  put(g, par);
  code = 0;
}

void OPSMSR(const float* x, const float* y, int n, const int32_t* use, const float* par, float& var, int& nused,
            float* res, int& code) {
  const Seg g = seg(par);
  code = 0;
  nused = 0;
  double sum = 0;
  for (int i = 1; i <= n; ++i) {
    if (!used(use, i)) {
      res[i - 1] = 9e12f;
      continue;
    }
    double t, u, r2;
    offsets(g, x[i - 1], y[i - 1], t, u, r2);
    const double e = t + g.rho * r2;
    res[i - 1] = static_cast<float>(e * (1 - g.rho * e));
    if (std::fabs(g.rho * e) > 0.1) {
      code = 2;
      continue;
    }
    sum += double(res[i - 1]) * res[i - 1];
    ++nused;
  }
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
  if (n < 3) return;
  double a[6], b[3], w[6];
  int nu = 0;
  normal(x, y, n, use, seg(par), a, b, nu);
  if (nu < 3 || !inv3(a, w)) return;
  for (int k = 0; k < 6; ++k) err[k] = static_cast<float>(w[k] * var);
  code = 0;
}

void OPSCLS(float x, float y, const float* par, float& d, float* dir, int& code) {
  const Seg g = seg(par);
  code = 0;
  if (std::fabs(g.rho) < 1e-12) {
    double t, u, r2;
    offsets(g, x, y, t, u, r2);
    d = static_cast<float>(t);
    dir[0] = par[2], dir[1] = par[3];
    return;
  }
  const double r = 1 / (2 * g.rho);
  const double cx = g.x0 - r * g.s, cy = g.y0 + r * g.c;
  const double dx = x - cx, dy = y - cy, nn = std::hypot(dx, dy);
  if (nn == 0) {
    code = 8;
    return;
  }
  d = static_cast<float>(g.rho > 0 ? nn - std::fabs(r) : std::fabs(r) - nn);
  const double sg = g.rho > 0 ? 1 : -1;
  dir[0] = static_cast<float>(-sg * dy / nn), dir[1] = static_cast<float>(sg * dx / nn);
}

void OPSREF(float x, float y, const float* par, float* parout, int& code) {
  float d = 0, dir[2];
  OPSCLS(x, y, par, d, dir, code);
  if (code >= 2) {
    for (int k = 0; k < 4; ++k) parout[k] = 0;
    parout[4] = par[4];
    return;
  }
  // The nearest circle point lies d to the left of (x, y) across the direction.
  parout[0] = x - d * dir[1];
  parout[1] = y + d * dir[0];
  parout[2] = dir[0], parout[3] = dir[1], parout[4] = par[4];
}

void ZELMEN(const float* x, const float* y, int n, const int32_t* use, const float* par, float* s, int& code) {
  const Seg g = seg(par);
  int nu = 0;
  for (int i = 1; i <= n; ++i) {
    if (!used(use, i)) continue;
    ++nu;
    double t, u, r2;
    offsets(g, x[i - 1], y[i - 1], t, u, r2);
    if (std::fabs(g.rho) < 1e-12) {
      s[i - 1] = static_cast<float>(u);
    } else {
      // Turning angle from the reference point to the point, times the radius.
      const double ang = std::atan2(2 * g.rho * u, 1 - 2 * g.rho * (-t));
      s[i - 1] = static_cast<float>(ang / (2 * g.rho));
    }
  }
  code = nu < 2 ? 8 : 0;
}

void OPSORI(const float* par, const float* zpar, const float* err, const float* zerr, float* helix, float* hcov,
            int& code) {
  code = 8;
  const Seg g = seg(par);
  if (std::fabs(zpar[1]) < 1e-6) return;
  const double kappa = g.rho, phi = std::atan2(g.s, g.c), tanl = zpar[2] / zpar[1];
  double phi0, d0, sarc;
  if (std::fabs(kappa) < 1e-12) {
    phi0 = phi;
    d0 = g.y0 * g.c - g.x0 * g.s;
    sarc = g.x0 * g.c + g.y0 * g.s;
  } else {
    const double rho = 1 / (2 * kappa);
    const double cx = g.x0 - rho * g.s, cy = g.y0 + rho * g.c, cn = std::hypot(cx, cy);
    if (cn == 0) return;
    const double sg = rho > 0 ? 1 : -1;
    phi0 = std::atan2(-sg * cx / cn, sg * cy / cn);
    const double p0x = cx + rho * std::sin(phi0), p0y = cy - rho * std::cos(phi0);
    d0 = -(p0x * std::sin(phi0) - p0y * std::cos(phi0));
    sarc = rho * std::remainder(phi - phi0, 2 * M_PI);
  }
  if (phi0 < 0) phi0 += 2 * M_PI;
  helix[0] = static_cast<float>(kappa), helix[1] = static_cast<float>(phi0), helix[2] = static_cast<float>(d0);
  helix[3] = static_cast<float>(tanl), helix[4] = static_cast<float>(zpar[0] - sarc * tanl);
  for (int k = 0; k < 15; ++k) hcov[k] = 0;
  // Errors at the reference point taken for those at closest approach.
  hcov[0] = err[3], hcov[2] = err[1], hcov[5] = err[0];
  hcov[1] = err[4], hcov[3] = -err[5], hcov[4] = -err[2];
  hcov[9] = zerr[1], hcov[14] = zerr[0], hcov[13] = zerr[2];
  code = 0;
}
