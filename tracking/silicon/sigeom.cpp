// Silicon geometry lookups: barrels, ladder sides and detectors found by
// number in the banked geometry, detector frames turned to global points.
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

// A corrupt next link never makes a walk run for ever.
constexpr int kMaxChain = 10000;

// The first bank of the chain at link 1 of `up` whose word 1 is `number`.
int find(int up, int number) {
  int l = down(up, 1);
  for (int n = 0; live(l) && n < kMaxChain; ++n, l = LQ(l))
    if (iword(l, 1) == number) return l;
  return 0;
}

// SICT and SIGE under link 20 of DAC, 0 when the structure is not there.
int geometry() {
  const int dac = RCLINK.I(lk::kDAC);
  if (zebra::bank::ns(dac) < 20) return 0;
  const int sict = down(dac, 20);
  if (!live(sict)) return 0;
  SILINK.I(silk::kSict) = sict;
  const int sige = down(sict, 1);
  if (!live(sige)) return 0;
  SILINK.I(silk::kSige) = sige;
  return sige;
}

struct Axes {
  double u[3][3];
  explicit Axes(const float* ang) {
    constexpr double kRad = 0.017453292519943295;
    for (int k = 0; k < 3; ++k) {
      const double th = ang[2 * k] * kRad, ph = ang[2 * k + 1] * kRad;
      u[k][0] = std::sin(th) * std::cos(ph);
      u[k][1] = std::sin(th) * std::sin(ph);
      u[k][2] = std::cos(th);
    }
  }
};

double fold_pi(double d) {
  if (d > fortran::pi<double>) return d - 2 * fortran::pi<double>;
  if (d < -fortran::pi<double>) return d + 2 * fortran::pi<double>;
  return d;
}

void swap_corner(float* x, int a, int b) {
  for (int k = 0; k < 3; ++k) std::swap(x[3 * (a - 1) + k], x[3 * (b - 1) + k]);
}

// Detector frame: finds barrel, side and detector under SIGE and calls f
// with the detector bank, or warns under the routine's name.
template <class F>
void on_detector(const char* routine, int ibarrel, int ladder, int idet, F f) {
  const int sige = SILINK.I(silk::kSige);
  const int siba = live(sige) ? find(sige, ibarrel) : 0;
  if (!siba) return REPORT(routine, 1, Severity::warning, fortran::format("Unknown barrel number", fortran::I(6, ibarrel)));
  SILINK.I(silk::kSiba) = siba;
  const int sila = find(siba, ladder);
  if (!sila) return REPORT(routine, 2, Severity::warning, fortran::format("Unknown ladder number", fortran::I(6, ladder)));
  SILINK.I(silk::kSila) = sila;
  const int side = find(sila, idet);
  if (!side) return REPORT(routine, 3, Severity::warning, fortran::format("Unknown detector number", fortran::I(6, idet)));
  SILINK.I(silk::kSide) = side;
  float cen[3], ang[6];
  for (int k = 0; k < 3; ++k) cen[k] = rword(side, 5 + k);
  for (int k = 0; k < 6; ++k) ang[k] = rword(side, 8 + k);
  f(cen, ang);
}

}  // namespace

void SITRLV(const float* xloc, const float* ang, const float* xcen, float* xglob) {
  const Axes a(ang);
  for (int i = 0; i < 3; ++i) {
    double g = xcen[i];
    for (int k = 0; k < 3; ++k) g += double(xloc[k]) * a.u[k][i];
    xglob[i] = float(g);
  }
}

void SITROV(const float* xglob, const float* ang, const float* xcen, float* xloc) {
  const Axes a(ang);
  for (int k = 0; k < 3; ++k) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += (double(xglob[i]) - xcen[i]) * a.u[k][i];
    xloc[k] = float(s);
  }
}

void SILTOO(const float* xloc, int ibarrel, int ladder, int idet, float* xglob) {
  const float in[3] = {xloc[0], xloc[1], xloc[2]};
  xglob[0] = xglob[1] = xglob[2] = 0;
  on_detector("SILTOO", ibarrel, ladder, idet,
              [&](const float* cen, const float* ang) { SITRLV(in, ang, cen, xglob); });
}

void SIOTOL(const float* xglob, int ibarrel, int ladder, int idet, float* xloc) {
  const float in[3] = {xglob[0], xglob[1], xglob[2]};
  xloc[0] = xloc[1] = xloc[2] = 0;
  on_detector("SIOTOL", ibarrel, ladder, idet,
              [&](const float* cen, const float* ang) { SITROV(in, ang, cen, xloc); });
}

void SILTOB(int ladder, int& ibarrel) {
  ibarrel = 0;
  const int sige = geometry();
  if (!sige) return;
  int b = down(sige, 1);
  for (int n = 0; live(b) && n < kMaxChain; ++n, b = LQ(b)) {
    if (const int sila = find(b, ladder)) {
      ibarrel = iword(b, 1);
      SILINK.I(silk::kSiba) = b;
      SILINK.I(silk::kSila) = sila;
      return;
    }
  }
  REPORT("SILTOB", 1, Severity::error, fortran::format("No geometry information found for ladder number", fortran::I(4, ladder)));
}

void SIDTOX(int ladder, int idet, float* xcorn, int& ierr) {
  for (int k = 0; k < 12; ++k) xcorn[k] = 0;
  ierr = 1;
  if (const int sige = geometry()) {
    const int gen = nd(sige) > 3 ? iword(sige, 4) : 0;
    int ibarrel = 0;
    SILTOB(ladder, ibarrel);
    const int siba = ibarrel ? find(sige, ibarrel) : 0;
    const int sila = siba ? find(siba, ladder) : 0;
    const int side = sila ? find(sila, idet) : 0;
    if (side) {
      SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSila) = sila, SILINK.I(silk::kSide) = side;
      if (gen > 0) {
        const double x = rword(side, 5), y = rword(side, 6), z = rword(side, 7);
        const double r = std::hypot(x, y), phi = std::atan2(y, x);
        const double x1 = rword(sila, 24), z1 = rword(sila, 25);
        const double a = r > 0 ? phi - x1 / r : phi, b = r > 0 ? phi + x1 / r : phi;
        const double c[4][3] = {{r * std::cos(a), r * std::sin(a), z - z1},
                                {r * std::cos(b), r * std::sin(b), z + z1},
                                {r * std::cos(b), r * std::sin(b), z - z1},
                                {r * std::cos(a), r * std::sin(a), z + z1}};
        for (int i = 0; i < 4; ++i)
          for (int k = 0; k < 3; ++k) xcorn[3 * i + k] = float(c[i][k]);
        ierr = 0;
      } else {
        const int w = ladder <= 99 ? 24 : 32;
        const float x1 = rword(sila, w), z1 = rword(sila, w + 1), x2 = rword(sila, w + 2), z2 = rword(sila, w + 3);
        const float loc[4][3] = {{x1, 0, z1}, {x2, 0, z2}, {x2, 0, z1}, {x1, 0, z2}};
        for (int i = 0; i < 4; ++i) SILTOO(loc[i], ibarrel, ladder, idet, xcorn + 3 * i);
        auto phi = [&](int i) { return std::atan2(double(xcorn[3 * i - 2]), double(xcorn[3 * i - 3])); };
        const float zc[5] = {0, xcorn[2], xcorn[5], xcorn[8], xcorn[11]};
        const double d13 = fold_pi(phi(3) - phi(1)), d24 = fold_pi(phi(2) - phi(4));
        if (d13 < 0) swap_corner(xcorn, 1, 3);
        if (d24 < 0) swap_corner(xcorn, 2, 4);
        if (zc[4] - zc[1] < 0) swap_corner(xcorn, 1, 4);
        if (zc[2] - zc[3] < 0) swap_corner(xcorn, 2, 3);
        ierr = 0;
      }
    }
  }
  if (ierr == 1)
    REPORT("SIDTOX", 1, Severity::error,
           fortran::format("Error for ladder", fortran::I(7, ladder), " detector", fortran::I(3, idet)));
}

void SILTOX(int ladder, int& ndet, float* xcorn, int& ierr) {
  ndet = 0, ierr = 1;
  for (int k = 0; k < 12; ++k) xcorn[k] = 0;
  int ibarrel = 0;
  SILINK.I(silk::kSila) = 0;
  SILTOB(ladder, ibarrel);
  if (const int sila = SILINK.I(silk::kSila); ibarrel && live(sila)) {
    ndet = iword(sila, 3);
    float a[12], b[12];
    SIDTOX(ladder, 1, a, ierr);
    if (ierr == 0) SIDTOX(ladder, ndet, b, ierr);
    if (ierr == 0) {
      const float* first = b[2] > a[2] ? a : b;
      const float* second = b[2] > a[2] ? b : a;
      for (int k = 0; k < 3; ++k) {
        xcorn[k] = first[k], xcorn[3 + k] = second[3 + k];
        xcorn[6 + k] = first[6 + k], xcorn[9 + k] = second[9 + k];
      }
    }
  }
  if (ierr == 1) REPORT("SILTOX", 1, Severity::error, fortran::format("Error for ladder", fortran::I(4, ladder)));
}
