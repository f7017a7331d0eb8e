// The neural photon-conversion finder: every other track as the partner of
// a track, described by nine pair variables (the partner's electron network
// output, the pair's separation, radius, pointing and mass at the common
// point, the first measured radii and the signed momenta) and judged by a
// 9-10-1 network; the partner of the highest output wins.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/finders.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/idnn.hpp"
#include "physics/pid/pid.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using id::detail::Blk;
using id::detail::count;

namespace {

bool& first_fill() {
  static bool f = true;
  return f;
}

float sigmoid(float s) { return 1 / (1 + std::exp(-std::clamp(s, -50.0f, 50.0f))); }

}  // namespace

namespace id::detail {
void reset_conversions() {
  first_fill() = true;
  NNCVCO.clear();
}
XTAVO_JOB_RESET(reset_conversions, kProcessor)
}  // namespace id::detail

void IDCVIN() {
  const id::nn::ConversionTable& t = id::nn::kConversion;
  for (int k = 0; k < 100; ++k) NNCVCO.R(nncvco::kW + k) = t.w[k];
  for (int k = 0; k < 11; ++k) NNCVCO.R(nncvco::kK + k) = t.k[k];
  for (int k = 0; k < 9; ++k) NNCVCO.R(nncvco::kSig + k) = t.sig[k];
  NNCVCO.I(nncvco::kDim) = 9, NNCVCO.I(nncvco::kDim + 1) = 10, NNCVCO.I(nncvco::kDim + 2) = 1;
  NNCVCO.I(1) = 1;
  REPORT("IDCVIN", 1, Severity::info, "Neural conversion Finder initialized");
}

float IDCVOU(const float* x) {
  if (NNCVCO.I(1) != 1) IDCVIN();
  float u[9], s = NNCVCO.R(nncvco::kK + 10);
  for (int i = 0; i < 9; ++i) {
    const float sig = NNCVCO.R(nncvco::kSig + i);
    u[i] = 1 / (1 + std::fabs(x[i]) / std::sqrt(sig > 0 ? sig : 1.0f));
  }
  for (int j = 0; j < 10; ++j) {
    float a = NNCVCO.R(nncvco::kK + j);
    for (int i = 0; i < 9; ++i) a += NNCVCO.R(nncvco::kW + 9 * j + i) * u[i];
    s += NNCVCO.R(nncvco::kW + 90 + j) * sigmoid(a);
  }
  return sigmoid(s);
}

void IDCVFL(int ictrk, int jctrk, float* x, int& iok) {
  const int net = IDELCT.I(idel::kCvNn);
  if (first_fill()) {
    first_fill() = false;
    if (net >= 1)
      REPORT("IDCVFL", 1, Severity::info,
             fortran::format("Using eID net", I(3, net), " in conversion finder."));
    else
      REPORT("IDCVFL", 2, Severity::info, "No eID information used. Network input set to 0.5");
  }
  iok = 0;
  std::fill(x, x + 9, 0.0f);
  Blk a, b;
  if (!a.fetch(qg::kCTRK, ictrk) || !b.fetch(qg::kCTRK, jctrk)) return;
  x[7] = a.R(QGCRPA.JCQ) * a.R(QGCRPA.JCP);
  x[8] = b.R(QGCRPA.JCQ) * b.R(QGCRPA.JCP);
  x[5] = QGR1SI(ictrk);
  x[6] = QGR1SI(jctrk);
  float vtx[3] = {}, cov[6] = {};
  int istat = 0;
  CXGPRI(vtx, cov, 6, istat);
  // Both circles in the algebraic form and their common point.
  float kap[2], bet[2], gam[2], g[2], del, point[6], dxdp[6], dydp[6], pc[6], sxy = 0, sz = 0;
  const Blk* t[2] = {&a, &b};
  for (int m = 0; m < 2; ++m)
    QWKABG(t[m]->R(QGCRPA.JCKAPP), t[m]->R(QGCRPA.JCPHI0), t[m]->R(QGCRPA.JCD0), nullptr, 0, kap[m], bet[m],
           gam[m], del, g[m], nullptr);
  if (kap[0] == 0 || kap[1] == 0) return;  // no circle to touch
  IDPHG(1, ictrk, jctrk, kap, bet, gam, g, point, dxdp, dydp, pc, sxy, sz);
  float d2 = 0;
  for (int c = 0; c < 3; ++c) d2 += (point[c] - point[3 + c]) * (point[c] - point[3 + c]);
  x[1] = d2;
  if (!(d2 <= 10)) return;
  const float xm = 0.5f * (point[0] + point[3]), ym = 0.5f * (point[1] + point[4]);
  x[2] = std::hypot(xm, ym);
  // The momenta along the circles' tangents at the common point.
  float p[2][3];
  for (int m = 0; m < 2; ++m) {
    const float px = point[3 * m], py = point[3 * m + 1];
    float tx = -(2 * kap[m] * py + gam[m]), ty = 2 * kap[m] * px + bet[m];
    const float n = std::hypot(tx, ty);
    if (n > 0) tx /= n, ty /= n;
    const float pt = std::hypot(t[m]->R(QGCRPA.JCPX), t[m]->R(QGCRPA.JCPY));
    p[m][0] = pt * tx, p[m][1] = pt * ty, p[m][2] = t[m]->R(QGCRPA.JCPZ);
  }
  // The pair's pointing: its transverse momentum across the line from the
  // primary vertex to the common point, over sqrt(1 + t^2), t = pz / pt of
  // the pair.
  const float sx = p[0][0] + p[1][0], sy = p[0][1] + p[1][1], sz2 = p[0][2] + p[1][2];
  const float lx = xm - vtx[0], ly = ym - vtx[1], ll = std::hypot(lx, ly);
  const float across = ll > 0 ? (sx * ly - sy * lx) / ll : std::hypot(sx, sy);
  const float spt = std::hypot(sx, sy), tr = spt > 0 ? sz2 / spt : 0.0f;
  x[3] = across / std::sqrt(1 + tr * tr);
  constexpr float kMe2 = 0.000511f * 0.000511f;
  x[4] = CXMASS(kMe2, p[0], kMe2, p[1]);
  if (net == 0) {
    x[0] = 0.5f;
  } else if (net == 3 || (net >= 5 && net <= 8)) {
    IDELFL(jctrk);
    const float y = id::detail::IDNNEL(jctrk, net);
    x[0] = net == 3 ? y : 1.5555556f * y - 0.5555555f * y * y;
    if (net < 6) REPORT("IDCVFL", 3, Severity::warning, "Obsolete eID net in conversion finder. Try 7-8");
  } else {
    REPORT("IDCVFL", 4, Severity::error, fortran::format("eID Net number", I(4, net), " invalid"));
  }
  iok = 1;
}

void IDNCON(int ictrk, int& ipart, float& outmax) {
  ipart = 0;
  outmax = 0;
  const int n = count(qg::kCTRK);
  for (int j = 1; j <= n; ++j) {
    if (j == ictrk) continue;
    float x[9];
    int iok = 0;
    IDCVFL(ictrk, j, x, iok);
    if (iok != 1) continue;
    const float y = IDCVOU(x);
    if (y > outmax) outmax = y, ipart = j;
  }
}
