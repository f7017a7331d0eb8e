// Crossings of a helix with the outline of a sector in its drift frame:
// the two side lines and the inner and outer wire limits.
#include <cmath>

#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"

void CJBXYZ(int isect, float kappa, float phi0, float d0, float tanl, float z0, int& nb, int32_t* flag, float* p,
            float* w) {
  (void)isect;
  nb = 0;
  float A, B, C, D, U;
  QWKABG(kappa, phi0, d0, nullptr, 0, A, B, C, D, U, nullptr);
  const float x10 = CJSECT.R(10), x11 = CJSECT.R(11);
  const int lastw = CJCONS.I(3);
  auto store = [&](float x, float y, int f, bool side) {
    if (nb >= 4) return;
    const float wp = x11 != 0.0f ? (x - x10) / x11 : 0.0f;
    if (side && (wp < 0.0f || wp > static_cast<float>(lastw + 1))) return;
    const float s = QWCIR2(A, B, C, D, U, x, y);
    flag[nb] = f;
    p[3 * nb] = x, p[3 * nb + 1] = y, p[3 * nb + 2] = s * tanl + z0;
    w[nb] = wp;
    ++nb;
  };
  const float tl[2] = {CJCONS.R(492), CJCONS.R(493)};
  const int fl[2] = {1, -1};
  for (int k = 0; k < 2; ++k) {
    const float t = tl[k], bc = B + C * t;
    if (A == 0.0f) {
      if (bc != 0.0f) store(-D / bc, -D / bc * t, fl[k], true);
      continue;
    }
    const float a = 2.0f * A * (1.0f + t * t);
    if (bc == 0.0f) continue;
    const float q = 1.0f - 2.0f * D * a / (bc * bc);
    if (q < 0.0f) continue;
    const float x1 = -(1.0f - std::sqrt(q)) * bc / a, x2 = -(1.0f + std::sqrt(q)) * bc / a;
    store(x1, t * x1, fl[k], true);
    store(x2, t * x2, fl[k], true);
  }
  const float xl[2] = {x10, static_cast<float>(lastw + 1) * x11 + x10};
  const int fr[2] = {2, 4};
  for (int k = 0; k < 2; ++k) {
    const float X = xl[k];
    const float c0 = A * X * X + B * X + D;
    float ys[2];
    int ny = 0;
    if (A == 0.0f) {
      if (C != 0.0f) ys[ny++] = -(B * X + D) / C;
    } else {
      const float e = C * C - 4.0f * A * c0;
      if (e >= 0.0f) {
        ys[ny++] = (-C - std::sqrt(e)) / (2.0f * A);
        ys[ny++] = (std::sqrt(e) - C) / (2.0f * A);
      }
    }
    for (int i = 0; i < ny; ++i)
      if (tl[0] * X <= ys[i] && ys[i] <= tl[1] * X) store(X, ys[i], fr[k], false);
  }
}
