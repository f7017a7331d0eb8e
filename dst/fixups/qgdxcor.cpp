// The corrections of the DST dE/dx chain: the tanh correction and its
// removal, the hit-number and quadrant factors, the 1990 period factor and
// the error of a dE/dx value, the rescaling of simulated dE/dx to data.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

float sin_of(float c) { return std::sqrt(std::max(0.0f, 1 - c * c)); }

// The tanh model's share t of the polar-angle effect at dE/dx x, set n.
double tanh_share(double x, int n) {
  return (1 + std::tanh(DXDAT.R(546 + n) + DXDAT.R(550 + n) * std::log10(x))) / 2;
}

constexpr float kRelper[19] = {1, 1, 1, 1, 1, 1, 1, 1.0502f, 1, 1, 1, 0.9985f, 0.9923f, 1.0553f, 1.075f,
                               1.0394f, 1.0394f, 1.0394f, 1.0394f};

}  // namespace

namespace qgdx {

float log_term() {
  if (DXPAR.I(dxp::kLengthTerm) == 1 && DXDAT.R(538) > 0) return DXDAT.R(538);
  const int w12 = DXPAR.I(dxp::kExpSet);
  return w12 >= 1 && w12 <= 50 ? DXDAT.R(w12) : 0.0f;
}

}  // namespace qgdx

void QGDXST(float d, float c, float& dout, int& ierr) {
  dout = d;
  const int n = DXPAR.I(dxp::kSatFamily);
  if (n < 1) {
    ierr = 1;
    return;
  }
  if (sin_of(c) == 0) {
    ierr = 2;
    return;
  }
  if (!(d > 0)) return;
  const double ac = std::fabs(c);
  double x = d;
  for (int k = 0; k < 10; ++k) {
    const double t = tanh_share(x, n);
    const double next = d * (1 + t) / (1 + t * ac);
    const bool done = std::fabs(next - x) / x < 1e-6;
    x = next;
    if (done) break;
  }
  dout = static_cast<float>(x);
}

void QGDXUS(float d, float c, float& dout, int& ierr) {
  dout = d;
  if (sin_of(c) == 0) {
    ierr = 2;
    return;
  }
  const double ac = std::fabs(c);
  const int m = DXPAR.I(dxp::kSatMode);
  if (m >= 1) {
    double s = DXDAT.R(538 + m);
    const double k = DXDAT.R(540 + m), d1 = DXDAT.R(542 + m), d2 = DXDAT.R(544 + m);
    if (k != 0 && d2 != d1 && d < d1 + (d2 - d1) * s / k) s = k * (d - d1) / (d2 - d1);
    if (s > -1) dout = static_cast<float>(d * (1 + s * ac) / (1 + s));
    return;
  }
  const int n = DXPAR.I(dxp::kSatFamily);
  if (n >= 1 && d > 0) {
    const double t = tanh_share(d, n);
    dout = static_cast<float>(d * (1 + t * ac) / (1 + t));
  }
}

float QGDXNH(int nh, float c) {
  const int a = DXPAR.I(dxp::kNhitSet);
  if (!(nh > 0 && a >= 1 && a <= 20 && std::fabs(c) < 0.8f)) return 1.0f;
  const double f = DXDAT.R(455 + 3 * a) + DXDAT.R(456 + 3 * a) * nh - std::pow(double(nh), double(DXDAT.R(457 + 3 * a)));
  return f < 1e-30 ? 1.0f : static_cast<float>(f);
}

float QGDXAY(float r1, float r2, float c, float phi0) {
  if (std::fabs(c) >= 1) return 1.0f;
  // The quadrant of the azimuth; an azimuth outside 0..2 pi takes the
  // nearest quadrant.
  const float q = 2 * phi0 / 3.14159265f;
  const int j = q == q ? static_cast<int>(std::clamp(q, 0.0f, 3.0f)) : 0;
  const double e = DXDAT.R(686 + j), h = (e + 1) / 2, s = sin_of(c);
  const double den = 0.5 * (2 * h + (1 - e) * (c * r1 / s) / (0.5358984 * r1 + 435.4) +
                            (1 - e) * (c * r2 / s) / (0.5358984 * r2 + 435.4));
  return den == 0 ? 1.0f : static_cast<float>(DXDAT.R(690 + j) / den);
}

void QGDXFU(float& f) {
  const int w9 = DXPAR.I(dxp::kRange1);
  f = w9 >= 1 ? kRelper[std::min(w9, 19) - 1] : 1.0f;
}

float QGDXDE(float d, int nh, float qeff, float c, float em44, int nhcv) {
  if (nh == 0) {
    REPORT("QGDXDE", 1, Severity::error, "no dE/dx hits for this track");
    return 0;
  }
  const int w14 = DXPAR.I(dxp::kResSet), w16 = DXPAR.I(dxp::kHitClass);
  // A set outside the tables counts as none.
  if (w14 < 1 || w14 > 50 || w16 < 1 || w16 > 50) {
    REPORT("QGDXDE", 2, Severity::error, "unknown dE/dx resolution parameters");
    return 0;
  }
  const double s = sin_of(c), ac = std::fabs(c);
  double sd = d * DXDAT.R(350 + w14) * std::pow(159.0 / nh, double(DXDAT.R(400 + w14))) *
              (1 + DXDAT.R(452 + w16) * qeff);
  if (DXDAT.R(451) > 0) sd *= std::max(std::pow(s, double(DXDAT.R(451))), double(DXDAT.R(452)));
  const double l = qgdx::log_term();
  double st2 = 0;
  if (DXPAR.I(dxp::kVersion) < 203) {
    st2 = 4 * em44 * c * c * (1 + (l * s) * (l * s));
  } else {
    const double g = nhcv < 101 ? DXDAT.R(2027 + w14) : DXDAT.R(2077 + w14);
    const double v = ac <= DXDAT.R(2027) ? em44 : em44 * g;
    // s^2 (L c / s + T c)^2 written without the division by s.
    const double t = s > 0 ? std::min(d / s, double(DXDAT.R(2026))) : double(DXDAT.R(2026));
    st2 = (l * c + t * c * s) * (l * c + t * c * s) * v;
  }
  return static_cast<float>(std::sqrt(sd * sd + std::max(st2, 0.0)));
}

namespace qgdx {

int estimated_hits(float dedx, float dded) {
  if (!(dedx > 0) || !(dded > 0)) return 0;
  const double x = std::pow(159.0, 0.43) * 0.05 * dedx / dded;
  const double n = std::round(std::pow(x, 1 / 0.43));
  return n < 1e9 ? static_cast<int>(n) : 1000000000;
}

}  // namespace qgdx

void QGDXMC(int itrk, float d, float& dout, int& ierr) {
  dout = d;
  ierr = 0;
  const auto& c = QGCRPA;
  int nh = fixups::iword(qg::kCTRK, itrk, QGCIPA.JCNHDE);
  if (nh == 0) nh = qgdx::estimated_hits(fixups::rword(qg::kCTRK, itrk, c.JCDEDX), fixups::rword(qg::kCTRK, itrk, c.JCDDED));
  char line[80];
  if (nh <= 0) {
    std::snprintf(line, sizeof line, "No dE/dx hits for track %3d, dE/dx not updated", itrk);
    REPORT("QGDXMC", 1, Severity::warning, line);
    ierr = 1;
    return;
  }
  const int w12 = DXPAR.I(dxp::kExpSet), w17 = DXPAR.I(dxp::kDataSet), w14 = DXPAR.I(dxp::kResSet),
            w15 = DXPAR.I(dxp::kMcSet), w16 = DXPAR.I(dxp::kHitClass);
  if (w12 < 1 || w12 > 50) {
    std::snprintf(line, sizeof line, "dE/dx parameters not found for track %3d, dE/dx not rescaled", itrk);
    REPORT("QGDXMC", 2, Severity::warning, line);
    ierr = 2;
    return;
  }
  int32_t iw[10];
  float rw[12];
  int ni = 0, nr = 0;
  const int imct = fixups::iword(qg::kCTRK, itrk, QGCIPA.JCIMCT);
  if (imct >= 1) QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
  if (imct < 1 || nr < 6) {
    std::snprintf(line, sizeof line, "No TREE information for track %3d, dE/dx not rescaled", itrk);
    REPORT("QGDXMC", 3, Severity::warning, line);
    ierr = 3;
    return;
  }
  const float p = std::sqrt(rw[0] * rw[0] + rw[1] * rw[1] + rw[2] * rw[2]), mass = rw[4], q = rw[5];
  if (!(p >= 1e-6f) || q == 0) {
    std::snprintf(line, sizeof line, "Neutral particle in TREE for track %3d, dE/dx not rescaled", itrk);
    REPORT("QGDXMC", 4, Severity::warning, line);
    ierr = 4;
    return;
  }
  const float ed = QGDEDX(p, mass, q);
  float em = ed;
  if (w17 >= 1 && w17 <= 50 && w17 != w12) {
    DXPAR.I(dxp::kExpSet) = w17;
    em = QGDEDX(p, mass, q);
    DXPAR.I(dxp::kExpSet) = w12;
  }
  double out = em != 0 ? static_cast<double>(d) * ed / em : d;
  if (w14 >= 1 && w14 <= 50 && w15 >= 1 && w15 <= 50) {
    const double t = fixups::rword(qg::kCTRK, itrk, c.JCTLAM), s = 1 / std::sqrt(1 + t * t);
    const double qeff = DXPAR.R(223 + std::clamp(itrk, 1, 200));
    const double qf = w16 > 0 && w16 <= 50 ? 1 + DXDAT.R(452 + w16) * qeff : 1.0;
    const double sm = DXDAT.R(350 + w15) * std::pow(159.0 / nh, double(DXDAT.R(400 + w15))) * qf;
    const double floor = CRO.I(cro::kSimVersion) < 133 ? 0.6 : DXDAT.R(452);
    const double fm = std::max(floor, std::pow(s, double(DXDAT.R(451))));
    double sd = DXDAT.R(350 + w14) * std::pow(159.0 / nh, double(DXDAT.R(400 + w14))) * qf;
    if (DXDAT.R(451) > 0) sd *= std::max(double(DXDAT.R(452)), std::pow(s, double(DXDAT.R(451))));
    if (fm * sm != 0) out = ed + (out - ed) * sd / (fm * sm);
  }
  dout = static_cast<float>(out);
}
