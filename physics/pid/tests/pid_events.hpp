// Hand-made DST blocks of the identification's tests and benchmarks: blocks
// put by word name, tracks through a point, photon conversions and Lambda
// decays, their helices about the origin.
#pragma once
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "libs/qw.hpp"
#include "testing/dst_blocks.hpp"

namespace idtest {

using xtavo_test::Words;
using xtavo_test::put_words;

// A photon converting at radius rc on the x axis into two tracks of
// transverse momentum pt each, curving opposite ways (half-curvature kappa
// of the first; the second the opposite), helices about the origin. Both
// first measured points at radius r1; tanl the common slope.
inline void put_conversion(int n1, int n2, float rc, float r1 = 6.0f, float kappa = 0.0015f, float pt = 1.0f,
                           float tanl = 0.3f, float phi = 0.0f, bool opposite = true) {
  const float cov[15] = {};
  for (int m = 0; m < 2; ++m) {
    const float k = m == 0 || !opposite ? kappa : -kappa;
    float ko, phio, d0o, tlo, z0o, covo[15];
    // The helix through (rc cos phi, rc sin phi) with direction phi, moved to the origin.
    QWMOVE(k, phi, 0.0f, tanl, 0.0f, cov, -rc * std::cos(phi), -rc * std::sin(phi), 0.0f, 0, ko, phio, d0o, tlo,
           z0o, covo);
    const float ptrk = pt;
    put_words("CTRK", m == 0 ? n1 : n2, {{"NHCJ", 100}},
        {{"KAPP", ko}, {"PHI0", phio}, {"D0", d0o}, {"TLAM", tlo}, {"Z0", z0o}, {"PX", ptrk * std::cos(phio)},
         {"PY", ptrk * std::sin(phio)}, {"PZ", ptrk * tanl}, {"P", ptrk * std::sqrt(1 + tanl * tanl)},
         {"Q", k > 0 ? 1.0 : -1.0}, {"R1", r1}, {"R2", 150.0}});
  }
}

// One charged track through point x (cm) with momentum p (GeV) and
// charge q, its helix about the origin; first measured radius r1.
inline void put_track_through(int n, const float* x, const float* p, int q, float r1) {
  const float cov[15] = {1e-8f, 0, 1e-6f, 0, 0, 1e-4f, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1e-2f};
  const float pt = std::hypot(p[0], p[1]), tanl = p[2] / pt;
  float ko, phio, d0o, tlo, z0o, covo[15];
  QWMOVE(q * 0.0015f / pt, std::atan2(p[1], p[0]), 0.0f, tanl, x[2], cov, -x[0], -x[1], 0.0f, 0, ko, phio, d0o, tlo,
         z0o, covo);
  const double ptot = std::sqrt(pt * pt + p[2] * p[2]);
  put_words("CTRK", n, {{"NHCJ", 100}},
      {{"KAPP", ko}, {"PHI0", phio}, {"D0", d0o}, {"TLAM", tlo}, {"Z0", z0o}, {"PX", pt * std::cos(phio)},
       {"PY", pt * std::sin(phio)}, {"PZ", p[2]}, {"P", ptot}, {"Q", double(q)}, {"R1", r1}, {"R2", 150.0},
       {"EM11", 1e-8}, {"EM22", 1e-6}, {"EM33", 1e-4}, {"EM44", 1e-4}, {"EM55", 1e-2}});
}

// A Lambda (sign +1) or anti-Lambda (-1) of momentum plam along (phi,
// theta) decaying at radius r with the proton at cos theta* cst in the
// plane of the flight direction and the x-y plane: proton track np, pion np2.
inline void put_lambda(int np, int npi, float r = 10.0f, float phi = 0.7f, float theta = 1.3f, float plam = 3.0f,
                       float cst = 0.3f, int sign = 1) {
  const double ml = 1.115683, mp = 0.938272, mpi = 0.13957;
  const double ps = std::sqrt((ml * ml - (mp + mpi) * (mp + mpi)) * (ml * ml - (mp - mpi) * (mp - mpi))) / (2 * ml);
  const double el = std::sqrt(plam * plam + ml * ml), beta = plam / el, gamma = el / ml;
  const double nvec[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  const double mvec[3] = {-std::sin(phi), std::cos(phi), 0};
  const double snt = std::sqrt(1 - cst * cst);
  float x[3] = {float(r * std::cos(phi)), float(r * std::sin(phi)), float(r * std::cos(theta) / std::sin(theta))};
  for (int d = 0; d < 2; ++d) {
    const double m = d == 0 ? mp : mpi, sgn = d == 0 ? 1 : -1;
    const double e = std::sqrt(ps * ps + m * m);
    const double par = gamma * (sgn * ps * cst + beta * e), perp = sgn * ps * snt;
    float p[3];
    for (int c = 0; c < 3; ++c) p[c] = float(par * nvec[c] + perp * mvec[c]);
    put_track_through(d == 0 ? np : npi, x, p, d == 0 ? sign : -sign, r + 2.0f);
  }
}

}  // namespace idtest
