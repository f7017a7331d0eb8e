// Presampler geometry: the Rphi of a wire code in its sector, the strip
// coordinate of a strip number, theta and phi of a U-V crossing.
#include <cmath>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

void PBWPHI(int isect, float wire, float& rphi) {
  const float h = wire / 2;
  const int c = static_cast<int>(std::trunc(h)), e = c / 24;
  rphi = (static_cast<float>(c % 24) + h - static_cast<float>(c)) * PBPARM.KWTOWI + static_cast<float>(e) * PBPARM.KEXGWI +
         PBPARM.KDTW1I;
  const int ldac = RCLINK.I(lk::kDAC);
  if (!live(ldac)) {
    REPORT("PBWPHI", 1, Severity::error, "No Calibration Header bank");
    return;
  }
  const int lct = link(ldac, 5);
  if (!live(lct)) {
    REPORT("PBWPHI", 1, Severity::warning, "No PB Calibration Header Bank");
    return;
  }
  const int lgw = link(lct, 2);
  if (!live(lgw)) {
    REPORT("PBWPHI", 2, Severity::warning, "No PB Wire Geometry Bank");
    return;
  }
  const int p = static_cast<int>(std::trunc(wire + 1.5f)) % 2;
  const int k = 16 * (isect - 1) + 8 * p + 2 * e + 1;
  if (k >= 1 && k <= nd(lgw)) rphi += Q(lgw + k);
}

void PBCNSU(float x, float& u) { u = (x - 239.5f) * PBPARM.KSTWID; }

namespace {
bool g_pbs2tp_first = true;
void forget_pbs2tp() { g_pbs2tp_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_pbs2tp, kProcessor)

void PBS2TP(int isect, float u, float v, float& theta, float& phi) {
  struct Cache {
    int sector = 0;
    double r = 0, z0 = 0, sp = 0, cp = 1;
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  };
  static Cache k;
  if (g_pbs2tp_first) {
    g_pbs2tp_first = false;
    k = Cache{};
    k.r = PBPARM.KRADI;
  }
  if (isect != k.sector) {
    const int ldac = RCLINK.I(lk::kDAC);
    if (!live(ldac)) {
      REPORT("PBS2TP", 1, Severity::error, "No TAVO calibration header bank");
      return;
    }
    if (!live(link(ldac, 5))) {
      REPORT("PBS2TP", 2, Severity::warning, "No PB Calibration Header bank");
      PBCADF("PBCT");
    }
    if (!live(link(link(RCLINK.I(lk::kDAC), 5), 1))) {
      REPORT("PBS2TP", 3, Severity::warning, "No PB Geometry bank - using defaults");
      PBCADF("PBGE");
    }
    const int lge = link(link(RCLINK.I(lk::kDAC), 5), 1);
    if (!live(lge) || isect < 1 || isect > 16 || nd(lge) < 8 * isect) return;
    const int o = lge + 8 * (isect - 1);
    const double pi = fortran::pi<double>;
    k.z0 = Q(o + 2);
    const double a1 = Q(o + 3), a2 = Q(o + 5), phis = Q(o + 6);
    k.r = Q(o + 4);
    double p0 = phis;
    const double d = std::remainder((isect - 0.5) * pi / 8 - phis, 2 * pi);
    if (std::fabs(d) > pi / 16) p0 = phis + std::copysign(pi / 8, d);
    k.sp = std::sin(p0), k.cp = std::cos(p0);
    const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
    const double R[3][3] = {{c2, s1 * s2, c1 * s2}, {0, c1, -s1}, {-s2, s1 * c2, c1 * c2}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) k.R[i][j] = R[i][j];
    k.sector = isect;
  }
  const double sq2 = std::sqrt(2.0);
  const double a = k.r != 0 ? (static_cast<double>(u) - v) / sq2 / k.r : 0;
  const double L[3] = {k.r * (std::cos(a) - 1), k.r * std::sin(a), (static_cast<double>(u) + v) / sq2};
  double G[3];
  for (int i = 0; i < 3; ++i) G[i] = k.R[i][0] * L[0] + k.R[i][1] * L[1] + k.R[i][2] * L[2];
  const double x = (G[0] + k.r) * k.cp - G[1] * k.sp, y = G[1] * k.cp + (G[0] + k.r) * k.sp, z = G[2] + k.z0;
  double ph = std::atan2(y, x);
  if (ph < 0) ph += 2 * fortran::pi<double>;
  phi = static_cast<float>(ph);
  theta = static_cast<float>(std::atan2(std::sqrt(x * x + y * y), z));
}
