// The final corrections of the luminometer clusters: energy response,
// radial linearity and pad-row polynomials, the azimuth within a tower, a
// scale for one range of reconstruction versions, and the early runs'
// leading azimuths found on a tower edge.
#include <cmath>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/selection/lumisw.hpp"
#include "fortran/job_state.hpp"

namespace {
using namespace qvswva;
using fortran::F;
using fortran::I;
constexpr double kPi = 3.14159265358979323846;
bool g_first = true;
int g_printed = 0;

// The face of the luminometer, cm.
constexpr double kFace = 246.00224;

// Radius after the linearity term, then the period's pad-row polynomial.
float radius(float r, float eb, const fortran::Common<1387>& rec, int flag, float (*poly)(int, float)) {
  // The cosine ripple repeats about every 0.25 cm of radius, and its size falls with the fourth
  // power of the radius: at 7.38 cm, where a is 0.03, it is at most about 0.003 cm. The division
  // by a needs a nonzero radius.
  const double a = r / kFace;
  const float s = static_cast<float>(kFace * (a - 1.1526001e-5 * std::cos(6159.986 * (a + 0.0002)) * std::pow(0.03 / a, 4)));
  const int run = rec.I(kRun);
  auto by_energy = [&](int lo, int mid, int hi) { return eb < 45 ? lo : eb > 46 ? hi : mid; };
  // -1 means no table, so a run outside the ranges below, such as 5800, gets the linearity term
  // alone. A nonzero flag bypasses the choice by beam energy: run 5005 at 45.6 takes table 2 with
  // flag 0, but table 0 with flag 1.
  int n = -1;
  if (run >= 4035 && run <= 5013) n = flag != 0 ? 0 : by_energy(1, 2, 3);
  else if (run >= 5014 && run <= 5194) n = 4;
  else if (run >= 5195 && run <= 5599) n = 5;
  else if (run >= 5600 && run <= 5712) n = 6;
  else if (run >= 6002 && run <= 6603) n = flag != 0 ? 7 : by_energy(8, 9, 10);
  return n < 0 ? s : poly(n, s);
}

// Both ends of the remainder are tested because rounding can leave a multiple of pi/16 slightly
// above zero or slightly below pi/16.
bool on_edge(float phi) {
  const double m = std::fmod(static_cast<double>(phi), kPi / 16);
  return m < 0.0001 || m > kPi / 16 - 0.0001;
}
}  // namespace

void lumisw::reset() { g_first = true, g_printed = 0; }
XTAVO_JOB_RESET(lumisw::reset, kProcessor)

float RSWPSR(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  const int run = rec.I(kRun);
  const float out = run >= 6000 ? RSWPR5(e, s, r, eb, rec) : RSWPR4(e, s, r, eb, rec);
  if (g_printed < 20) {
    ++g_printed;
    REPORT("RSWPSR", 1, Severity::info,
           fortran::format("IRUN,ER,PRER,RADR,EBEAM,RSWPSR", I(5, run), F(10, 6, e), F(10, 6, s), F(10, 6, r),
                           F(10, 6, eb), F(10, 6, out)));
  }
  return out;
}

float RSWPSL(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  return rec.I(kRun) >= 6000 ? RSWPL5(e, s, r, eb, rec) : RSWPL4(e, s, r, eb, rec);
}

float RSWUR(float r, float eb, const fortran::Common<1387>& rec, int flag) { return radius(r, eb, rec, flag, RSWURN); }
float RSWUL(float r, float eb, const fortran::Common<1387>& rec, int flag) { return radius(r, eb, rec, flag, RSWULN); }

// Corrects the clusters of QVSWVA in place, so a second call on the same event would apply the
// corrections twice.
void RSWCOR() {
  const int run = QVSWVA.I(kRun), version = QVSWVA.I(kVersion);
  if (run < 4000) return;
  const int a = run <= 4999 || run >= 6000 ? 1 : 0, b = run <= 5999 ? 1 : 0;
  if (g_first) {
    g_first = false;
    REPORT("RSWCOR", 1, Severity::info, "Corrections last updated 10-Oct-97");
    if (run < 7000) REPORT("RSWCOR", 2, Severity::info, "Applying final ZOR I corrections");
    else REPORT("RSWCOR", 3, Severity::warning, "Applying last known corrections, may not be final");
  }
  const float eb = QVSWVA.R(kEbeam);
  const bool scaled = version > 1886 && run <= 5999;
  for (int s = 1; s <= 2; ++s)
    for (int k = 1; k <= std::min(QVSWVA.I(s == 1 ? kNRight : kNLeft), 7); ++k) {
      float& e = QVSWVA.R(at(kEnergy, s, k));
      float& r = QVSWVA.R(at(kRadius, s, k));
      float& phi = QVSWVA.R(at(kPhi, s, k));
      const float shower = QVSWVA.R(at(kShower, s, k));
      if (s == 1) {
        // The order matters: the energy response is looked up with the radius as it came in, while
        // RPHCOR below gets the radius already corrected.
        e = RSWPSR(e, shower, r, eb, QVSWVA);
        r = RSWUR(r, eb, QVSWVA, a);
        if (b == 1) phi = RPHCOR(phi, r, 1);
        if (scaled) e = e * 1282.5f / 1250;
      } else {
        // For runs 5604 to 5999 the left side borrows the right side's response. RSWPR4 has then
        // divided by 0.9985, so this product takes that factor out and divides by the left side's
        // 1.0133 instead.
        e = run >= 5604 && run <= 6000 ? RSWPSR(e, shower, r, eb, QVSWVA) * 0.9985f / 1.0133f : RSWPSL(e, shower, r, eb, QVSWVA);
        if (scaled) e = e * 1282.5f / 1250;
        r = RSWUL(r, eb, QVSWVA, a);
        if (b == 1) phi = RPHCOR(phi, r, 2);
      }
    }
  // Leading azimuths on a tower edge: half a tower towards back to back.
  if (run > 4999 || version > 2088 || QVSWVA.I(kNRight) < 1 || QVSWVA.I(kNLeft) < 1) return;
  if (!(QVSWVA.R(at(kEnergy, 1, 1)) / eb > 0.5f && QVSWVA.R(at(kEnergy, 2, 1)) / eb > 0.5f)) return;
  float& pr = QVSWVA.R(at(kPhi, 1, 1));
  float& pl = QVSWVA.R(at(kPhi, 2, 1));
  const double h = 0.09817477;
  double d = pr - pl;
  if (d < 0) d += 2 * kPi;
  // For azimuths within one turn, d is now the departure from back to back, between -pi and pi.
  d -= kPi;
  const double da = std::abs(d + h), db = std::abs(d - h), dd = std::abs(d);
  // The step is whichever of +h, -h or none leaves the smallest departure. With d = -0.08 the
  // three results are 0.018, 0.178 and 0.08, so the step is 1.
  const int step = da < db && da < dd ? 1 : db < da && db < dd ? -1 : 0;
  // Only one side moves, the right one first. Raising pr or lowering pl by the same amount changes
  // d equally.
  if (on_edge(pr)) pr = static_cast<float>(pr + step * h);
  else if (on_edge(pl)) pl = static_cast<float>(pl - step * h);
}
