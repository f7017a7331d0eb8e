// Routines of the result tree, the final fit and the pick-up along tracks
// that the sector steps call; small complete versions until their owners'
// are in.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj_sector.hpp"
#include "tracking/jet/detail/cjseg.hpp"
#include "tracking/jet/detail/jc.hpp"

void CJFDBP(int isect) {
  CJLBKS.I(5) = 0;
  CJLBKS.I(14) = 0;
  const int da = RCLINK.I(lk::kDA);
  if (da < 1) {
    REPORT("CJFDBP", 3, "WARNING", "raw data banks do NOT exist");
    return;
  }
  CJLBKS.I(3) = jc::link(da, 2);
  if (CJLBKS.I(3) <= 0) {
    REPORT("CJFDBP", 1, "WARNING", "Cannot access DIGITS banks");
    return;
  }
  CJLBKS.I(4) = jc::link(CJLBKS.I(3), 3);
  if (CJLBKS.I(4) <= 0) {
    REPORT("CJFDBP", 2, "WARNING", "Cannot access DIGITS banks");
    return;
  }
  for (int k = 6; k <= 13; ++k) CJLBKS.I(k) = 0;
  CJLBKS.I(5) = jc::link(CJLBKS.I(4), isect);
  if (CJLBKS.I(5) > 0) {
    for (int k = 1; k <= 8; ++k) CJLBKS.I(5 + k) = jc::link(CJLBKS.I(5), k);
    if (jc::nl(CJLBKS.I(5)) > 14) CJLBKS.I(14) = jc::link(CJLBKS.I(5), 15);
  }
  for (int k = 15; k <= 23; ++k) CJLBKS.I(k) = 0;
  if (CJLBKS.I(14) > 0) {
    CJLBKS.I(15) = jc::link(CJLBKS.I(14), 1);
    CJLBKS.I(22) = jc::link(CJLBKS.I(14), 2);
    CJLBKS.I(23) = jc::link(CJLBKS.I(14), 3);
    for (int k = 5; k <= 10; ++k) CJLBKS.I(11 + k) = jc::link(CJLBKS.I(14), k);
  }
}

void CJFPBP(int isect) {
  for (int k = 24; k <= 44; ++k) CJLBKS.I(k) = 0;
  const int cd = RCLINK.I(lk::kCD);
  if (cd <= 0) {
    REPORT("CJFPBP", 4, "WARNING", "Top CD result bank not available");
    return;
  }
  const int cj = cjs::cj_bank();
  if (cj == 0) {
    REPORT("CJFPBP", 3, "WARNING", "Cannot access Pat.Rec. working banks");
    return;
  }
  CJLBKS.I(24) = jc::link(cj, 5);
  if (CJLBKS.I(24) <= 0) {
    REPORT("CJFPBP", 1, "WARNING", "Cannot access Pat.Rec. working banks");
  } else {
    CJLBKS.I(25) = jc::link(CJLBKS.I(24), isect);
    if (CJLBKS.I(25) > 0)
      for (int k = 1; k <= 19; ++k) CJLBKS.I(25 + k) = jc::link(CJLBKS.I(25), k);
  }
  CJLBKS.I(49) = jc::link(cj, 2);
  if (CJLBKS.I(49) == 0) {
    REPORT("CJFPBP", 2, "ERROR", "Cannot access CJ HITS banks");
    return;
  }
  CJLBKS.I(50) = jc::link(CJLBKS.I(49), isect);
  for (int k = 1; k <= 6; ++k) CJLBKS.I(50 + k) = CJLBKS.I(50) > 0 ? jc::link(CJLBKS.I(50), k) : 0;
}

namespace {
bool bad_wire(int isect, int ihit, int& w) {
  const int dn = CJLBKS.I(8);
  w = dn > 0 && ihit >= 1 && ihit <= jc::nd(dn) ? IQ(dn + ihit) : 0;
  if (w >= 1 && w <= 159) return false;
  REPORT(isect >= 0 ? "CJFAER" : "CJFAEZ", 1, "W",
         fortran::format("wire ", fortran::I(4, w), " out of range in sector", fortran::I(3, std::abs(isect)),
                         " hit #", fortran::I(5, ihit)));
  return true;
}
}  // namespace

void CJFAER(int isect, int ihit, int mode, float ang, float& sigma) {
  sigma = 0.0f;
  int w = 0;
  if (bad_wire(isect, ihit, w)) return;
  float theta;
  if (mode == 0) {
    const int hf = CJLBKS.I(54);
    theta = hf > 0 && ihit <= jc::nd(hf) ? Q(hf + ihit) - static_cast<float>(2 * isect - 1) * CJCONS.R(6) : 0.0f;
  } else {
    theta = ang + CJSECT.R(3);
  }
  if (isect >= 1 && isect <= 24 && CJCONS.R(530 + 160 * (isect - 1) + w - 1) > 0.0f) return;
  sigma = CJLOPH(theta) * CJCONS.R(9);
  const int dq = CJLBKS.I(11), df = CJLBKS.I(12);
  const int q = dq > 0 && ihit <= jc::nd(dq) ? IQ(dq + ihit) : 100;
  const int f = df > 0 && ihit <= jc::nd(df) ? IQ(df + ihit) : 0;
  if (q >= 3201) sigma *= 10.0f;
  else if (q < 20) sigma *= 2.0f;
  if (f & 3) sigma *= 10.0f;
  if (f & (1 << 20)) sigma *= 2.25f;
  else if (f & ((1 << 2) | (1 << 3) | (1 << 11) | (1 << 12) | (1 << 15) | (1 << 16) | (1 << 17) | (1 << 18)))
    sigma *= 1.28f;
}

void CJFAEZ(int isect, int ihit, float& sigmaz) {
  sigmaz = 0.0f;
  int w = 0;
  if (bad_wire(-isect, ihit, w)) return;
  if (isect >= 1 && isect <= 24 && CJCONS.R(530 + 160 * (isect - 1) + w - 1) > 0.0f) return;
  sigmaz = CJCONS.R(10);
}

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

void CJUMRS(int isect, int n, const int32_t* hits, int itrk, int flag, const float* x, const float* y,
            const float* z) {
  const int cj = cjs::cj_bank();
  const int hs = jc::link(jc::link(cj, 2), isect);
  if (hs <= 0 || isect < 1 || isect > 24) return;
  const int k = 2 * isect - 3 + CJCNTL.I(25);
  const float c = CJSECT.R(66 + k), s = CJSECT.R(18 + k);
  const int hx = jc::link(hs, 1), hy = jc::link(hs, 2), hz = jc::link(hs, 3), hf = jc::link(hs, 4),
            hc = jc::link(hs, 5);
  const int fi = CJLBKS.I(35);
  for (int i = 0; i < n; ++i) {
    const int p = std::abs(hits[i]);
    if (hx <= 0 || p < 1 || p > jc::nd(hx)) continue;
    Q(hx + p) = c * x[i] - s * y[i];
    if (hy > 0) Q(hy + p) = s * x[i] + c * y[i];
    if (hz > 0) Q(hz + p) = z[i];
    if (hf > 0) {
      const float ang = CJSECT.R(3) + (fi > 0 && p <= jc::nd(fi) ? Q(fi + p) : 0.0f) +
                        static_cast<float>(2 * isect - 1) * CJCONS.R(6);
      Q(hf + p) = std::fmod(ang, cjs::kTwoPi);
    }
    if (hc > 0) IQ(hc + p) += 1000 * itrk + flag;
  }
}
