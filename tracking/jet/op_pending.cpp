// Stand-ins of the steps of OP still to be built: the first fit fails every
// element (so that no element is linked), the second pass finds nothing to
// merge and the conversion writes no CJ track.
#include <cstdint>

#include "tracking/jet/op.hpp"

void OPFIT1(int nt, const int32_t*, const int32_t* s, int32_t*, const float*, const float*, const float*, int32_t*,
            float*, float* par, int32_t* flag) {
  const float fail[17] = {1e6f, 1e6f, 1.0f, 0, 0, 1e15f, 1e15f, 0, 1e15f, 0, 0, 1e6f, 1.0f, 0, 1e15f, 1e15f, 0};
  for (int k = 0; k < 2 * nt; ++k)
    for (int w = 0; w < 20; ++w) par[20 * k + w] = w < 17 ? fail[w] : 0.0f;
  for (int k = 0; k < nt; ++k) flag[k] = 1 | 2 | (s[k] < 1 ? 1 << 14 : 0);
}
void OPCEL2(int, float, int) { OPMBNK.clear(); }
void OPTCJ4(int, int) {}

// The circle-segment crossing of the circle geometry, until it comes.
#include <cmath>

namespace {
float resid(const float* par, float x, float y) {
  const float dx = x - par[0], dy = y - par[1];
  return par[3] * dx - par[2] * dy + par[4] * (dx * dx + dy * dy);
}
float slope(const float* par, const float* p, float dx, float dy) {
  return (par[2] + 2 * par[4] * (par[1] - p[1])) * dy - (par[3] + 2 * par[4] * (p[0] - par[0])) * dx;
}
bool outside(const float* par, float f) { return par[4] >= 0 ? f >= 0 : f < 0; }
}  // namespace

void OPSWIN(const float* p1, const float* p2, const float* par, int mode, int& ncross, float* xy, int& code) {
  code = 1;
  ncross = 0;
  const float k = par[4];
  const float f1 = resid(par, p1[0], p1[1]), f2 = resid(par, p2[0], p2[1]);
  const bool o1 = outside(par, f1), o2 = outside(par, f2);
  const float* ps = p1;
  float dx = p2[0] - p1[0], dy = p2[1] - p1[1];
  if (o1 != o2) {
    ncross = 1;
    if (mode == 1) return;
    if (!o1) {
      ps = p2;
      dx = -dx;
      dy = -dy;
    }
  } else if (!o1) {
    return;
  } else {
    const float l2 = dx * dx + dy * dy;
    const float g1 = slope(par, p1, dx, dy), g2 = slope(par, p2, dx, dy);
    if (!(g1 * g2 < 0 && 4 * f1 * l2 * k < g1 * g1)) return;
    if (k == 0) {
      code = 8;
      return;
    }
    ncross = 2;
    if (mode == 1) return;
  }
  const float fs = resid(par, ps[0], ps[1]);
  const float l2 = dx * dx + dy * dy;
  const float g = slope(par, ps, dx, dy);
  float t1, t2;
  if (std::fabs(fs * l2 * k) < 0.02f * g * g) {
    const float q = fs * l2 * k / (g * g);
    t1 = (fs / g) * (1 + q + 2 * q * q);
    t2 = k != 0 ? g / (k * l2) - t1 : 9e12f;
  } else {
    const float r = std::sqrt(std::fmax(g * g - 4 * fs * l2 * k, 0.0f));
    t1 = g / (2 * k * l2) - std::fabs(1 / (2 * k * l2)) * r;
    t2 = g / (2 * k * l2) + std::fabs(1 / (2 * k * l2)) * r;
  }
  xy[0] = ps[0] + t1 * dx;
  xy[1] = ps[1] + t1 * dy;
  if (ncross == 2) {
    xy[2] = p1[0] + t2 * dx;
    xy[3] = p1[1] + t2 * dy;
  } else {
    xy[2] = xy[3] = 9e12f;
  }
  code = 0;
}
