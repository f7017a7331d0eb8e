// The muon dE/dx weight of the oldest dE/dx version: the asymmetric
// parametrisations of data and simulation, with their widths growing with
// the track's sharing of jet-chamber sectors with the other tracks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/pid.hpp"
#include "tracking/jet/jc/jc.hpp"

using fortran::E;
using fortran::I;

namespace id::detail {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Widths and mean shift of one run set or period.
struct Par {
  float sigp1, sigp2, sigm1, sigm2, sigm3, sigm4, mu1, mu2, hcsm1, hcsm2, hcsm3, hcsp1, hcsp2, hcmu1, hcmu2;
};
constexpr Par kPar[2] = {
    {0.9616f, 0.04978f, 1.674f, -4.552e-5f, 9.624f, 0.1998f, 0.29f, -0.06266f, 0.9667f, 0.04996f, 1.1f, 1.04f,
     0.022f, 0.34f, 0.022f},
    {0.9228f, 0.0347f, 1.677f, -4.583e-5f, 9.636f, 0.2465f, 0.32f, -0.07161f, 1.041f, 0.04449f, 1.2f, 0.99f,
     0.022f, 0.46f, -0.049f},
};

struct Widths {
  float minus, plus, mu;
};
// With a z measurement (NHCZ > 0 or a central track) the exponential and
// linear forms, without it the hadron-calorimeter-like ones.
Widths widths(const Par& p, float s, float cost, int nhcz) {
  Widths w;
  if (nhcz > 0 || std::fabs(cost) < 0.72f) {
    w.minus = p.sigm1 + p.sigm2 * std::exp(p.sigm3 - p.sigm4 * s);
    w.plus = p.sigp1 + p.sigp2 * s;
    w.mu = p.mu1 + p.mu2 * s;
    if (nhcz == 0) {
      w.mu -= 0.06f;
      w.minus += 0.1f;
      w.plus += 0.1f;
    }
  } else {
    w.minus = std::min(p.hcsm1 + p.hcsm2 * s, p.hcsm3);
    w.plus = p.hcsp1 + p.hcsp2 * s;
    w.mu = p.hcmu1 + p.hcmu2 * s;
  }
  return w;
}

// The signed two-sided probability of the deviation d, wrapped into -1..1.
float weight(float d, const Widths& w) {
  if (!std::isfinite(d)) return 0;
  const float sigma = d < 0 ? w.minus : w.plus;
  const float x = d / sigma;
  float r = 2.0f * std::copysign(1.0f, d) * PROB(x * x, 1) * sigma / (w.minus + w.plus);
  if (r < -1) r += 2;
  if (r > 1) r -= 2;
  return r;
}

}  // namespace

void IDCSEC(int ictrk, float r1, float r2, int n, int* isec) {
  Blk t;
  const bool ok = t.fetch(qg::kCTRK, ictrk);
  float k = 0, b = 0, g = 0, d = 0, u = 0;
  if (ok) QWKABG(t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), nullptr, 0, k, b, g, d, u, nullptr);
  const float tr1 = t.R(QGCRPA.JCR1), tr2 = t.R(QGCRPA.JCR2);
  const float step = n > 0 ? (r2 - r1) / float(n) : 0.0f;
  for (int i = 1; i <= n; ++i) {
    isec[i - 1] = -1;
    const float r = r1 + (float(i) - 0.5f) * step;
    if (!ok || !(r >= tr1 && r <= tr2) || u == 0) continue;
    // The crossing reached first moving out from the point of closest
    // approach (as the helix library's cylinder extrapolation takes it).
    const float r2 = r * r, h = k * r2 + d, l = u * u * r2 - h * h;
    if (!(l > 0)) continue;
    const float sl = std::sqrt(l);
    const float x = (-h * b - sl * g) / (u * u), y = (sl * b - h * g) / (u * u);
    float phi = std::fmod(std::atan2(y, x) + 0.1308997f, kTwoPi);
    if (phi < 0) phi += kTwoPi;
    if (!std::isfinite(phi)) continue;
    isec[i - 1] = std::clamp(int(phi * 24.0f / kTwoPi) + 1, 1, 24);
  }
}

void IDCJIS(int ictrk, float& s) {
  constexpr int kRadii = 20;
  s = 0;
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float r1 = t.R(QGCRPA.JCR1), r2 = t.R(QGCRPA.JCR2);
  int own[kRadii], other[kRadii];
  IDCSEC(ictrk, r1, r2, kRadii, own);
  const int n = count(qg::kCTRK);
  for (int j = 1; j <= n; ++j) {
    if (j == ictrk) continue;
    IDCSEC(j, r1, r2, kRadii, other);
    for (int i = 0; i < kRadii; ++i)
      if (own[i] == other[i]) s += 0.05f;
  }
}

void IDDXWT(float s, float dedx, float dded, float dexp, int irun, float cost, int nhcz, float& w) {
  w = 0;
  if (!(dedx > 0 && dded > 0)) return;
  if (!(dexp > 0)) {
    REPORT("IDDXWT", 1, Severity::warning, fortran::format("Invalid theoretical dE/dx = ", E(12, 4, dexp)));
    return;
  }
  if (irun < 1400 || irun > 2600) {
    REPORT("IDDXWT", 2, Severity::warning, fortran::format("Invalid RUN number = ", I(8, irun)));
    return;
  }
  const Widths ws = widths(kPar[irun > 2000 ? 1 : 0], s, cost, nhcz);
  const float d = (dedx - dexp) / (dexp * dded / dedx) - ws.mu;
  w = weight(d, ws);
}

void IDDXMC(float s, float& dedx, float dded, float dexp, int iper, float cost, int nhcz, float& w) {
  w = 0;
  if (!(dedx > 0 && dded > 0)) return;
  if (!(dexp > 0)) {
    REPORT("IDDXMC", 1, Severity::warning, fortran::format("Invalid theoretical dEdx = ", E(12, 4, dexp)));
    return;
  }
  if (iper != 1 && iper != 2) {
    REPORT("IDDXMC", 2, Severity::warning, fortran::format("Invalid year = ", I(8, iper)));
    return;
  }
  Widths ws = widths(kPar[iper - 1], s, cost, nhcz);
  ws.mu = 0;
  // Tails: a fraction of the tracks moved out so that the width of the
  // simulated distribution grows to the measured one.
  auto tail = [](float& sigma) {
    if (sigma < 1) {
      sigma = 1;
      return 0.0f;
    }
    return std::min(0.5f, (sigma - 1) / 2);
  };
  const float fp = tail(ws.plus), fm = tail(ws.minus);
  const float e = dexp * dded / dedx;
  {
    const float r = RNDM();
    if (r < fm)
      dedx -= e * std::sqrt(std::max(0.0f, ((fm + 1) * ws.minus * ws.minus - (1 - fm)) / (2 * fm) - 1));
    else if (r > 1 - fp)
      dedx += e * std::sqrt(std::max(0.0f, ((fp + 1) * ws.plus * ws.plus - (1 - fm)) / (2 * fp) - 1));
  }
  const float d = (dedx - dexp) / e;
  if (d == 0) {
    w = 1;
    return;
  }
  w = weight(d, ws);
}

void IDDXMU(int ictrk, float& wmu) {
  Blk t, g;
  wmu = 0;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  wmu = t.R(QGCRPA.JCWDMU);
  const int iexp = IDEXP();
  if (DXPAR.I(dxp::kCurVersion) != 104 || (iexp > 2 && iexp <= 9)) {
    REPORT("IDDXMU", 1, Severity::warning, "QGDXBT104 not used or not 90 or 91 data. No corr.");
    return;
  }
  g.fetch(qg::kGNRL, 1);
  float s = 0;
  IDCJIS(ictrk, s);
  float dedx = t.R(QGCRPA.JCDEDX);
  const float dded = t.R(QGCRPA.JCDDED), p = t.R(QGCRPA.JCP), wdmu = t.R(QGCRPA.JCWDMU);
  const float cost = p != 0 ? t.R(QGCRPA.JCPZ) / p : 0.0f;
  float dexp = CJDEDX(p, 0.105658f, 1.0f);
  if (g.I(QGGIPA.JGDTYP) == 5) {
    if (wdmu != 0 && dedx != 0) {
      // The expectation that reproduces the stored weight; a damaged weight
      // beyond 1 in size is taken as a deviation of none.
      const float x = std::fabs(GAUSIN(std::min(std::fabs(wdmu) / 2, 0.5f)));
      dexp = dedx / (1 + std::copysign(1.0f, wdmu) * x * dded / dedx);
    }
    IDDXMC(s, dedx, dded, dexp, g.I(QGGIPA.JGIEXP) == 1001 ? 1 : 2, cost, t.I(QGCIPA.JCNHCZ), wmu);
  } else {
    IDDXWT(s, dedx, dded, dexp, g.I(QGGIPA.JGIRUN), cost, t.I(QGCIPA.JCNHCZ), wmu);
  }
}

}  // namespace id::detail
