// The field map: region choice, the series and slab regions, the
// quadrupole window and the assembly of (Bx, By, Bz).
#include "tracking/vertex/field/field.hpp"

#include <cmath>

#include "geant/geant.hpp"
#include "tracking/vertex/field/detail/region.hpp"
#include "tracking/vertex/field/detail/table.hpp"

namespace {

using field::detail::Series;
using field::detail::Term;

// The solenoid volume.
constexpr Term kR01z[] = {{0, 0, 0.43292f}, {1, 0, 0.00104f}, {0, 2, -0.00104f}, {1, 2, -0.00156f}};
constexpr Term kR01r[] = {{0, 1, -0.00148f}, {1, 1, -0.00206f}};
constexpr Series kRegion1 = {1, 12.0f, 0.0092593f, 6.25f, 0.0103226f, kR01z, 4, kR01r, 2};

const Series* series_of(int region) {
  if (region == 1) return &kRegion1;
  for (int k = 0; k < field::detail::kSeriesCount; ++k)
    if (field::detail::kSeries[k].region == region) return &field::detail::kSeries[k];
  return nullptr;
}

double sum(const Term* t, int n, const double* tu, const double* tv) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += t[k].c * tu[t[k].i] * tv[t[k].j];
  return s;
}

void chebyshev(double x, double* t) {
  t[0] = 1;
  t[1] = x;
  for (int n = 2; n <= 5; ++n) t[n] = 2 * x * t[n - 1] - t[n - 2];
}

void eval_series(const Series& s, const float* zr, float* f) {
  double tu[6], tv[6];
  chebyshev((zr[0] - s.z0) * s.sz - 1.0, tu);
  chebyshev((zr[1] - s.r0) * s.sr - 1.0, tv);
  f[0] = static_cast<float>(sum(s.bz, s.nbz, tu, tv));
  f[1] = static_cast<float>(sum(s.br, s.nbr, tu, tv));
}

// A slab: lower < value <= upper; Bz = a1 + b1 w + c1 w^2, Br likewise.
struct Slab {
  double lo, hi;
  double a1, b1, c1, a2, b2, c2;
};

// The barrel yoke's return flux as a quadratic in w = |z| - 188.5, and the
// end-cap iron's radial flux as one in w = r - 256.5; the same functions
// re-centred serve the other slabs of iron. In a gap between plates the
// component along the plates is that of the iron over its permeability
// (taken as 100); the one across the plates is the iron's.
constexpr double kGap = 0.01;
struct Quad {
  double a, b, c;
};
constexpr Quad kYokeBz = {-0.3528, -0.000121, 2.159e-6};
constexpr Quad kYokeBr = {-0.008953, 1.752e-5, 7.508e-7};
constexpr Quad kCapBz = {0.0474, -0.001539, -5.43e-5};
constexpr Quad kCapBr = {0.9826, -0.003996, 2.181e-5};

// q(w + shift) as a quadratic in w.
constexpr Quad shifted(Quad q, double shift) {
  return {q.a + q.b * shift + q.c * shift * shift, q.b + 2 * q.c * shift, q.c};
}
constexpr Quad scaled(Quad q, double f) { return {q.a * f, q.b * f, q.c * f}; }
constexpr Slab slab(double lo, double hi, Quad z, Quad r) { return {lo, hi, z.a, z.b, z.c, r.a, r.b, r.c}; }

// Barrel yoke plates (slabs in r, w = |z| - wc): iron or gap.
constexpr Slab yoke(double lo, double hi, double wc, bool iron) {
  const Quad z = shifted(kYokeBz, wc - 188.5), r = shifted(kYokeBr, wc - 188.5);
  return slab(lo, hi, iron ? z : scaled(z, kGap), r);
}
// End-cap plates (slabs in |z|, w = r - 256.5).
constexpr Slab cap(double lo, double hi, bool iron) { return slab(lo, hi, kCapBz, iron ? kCapBr : scaled(kCapBr, kGap)); }

constexpr Slab kR17[] = {cap(421.499, 428.249, false), cap(428.249, 429.999, false), cap(429.999, 439.999, true),
                         cap(439.999, 443.501, false)};
constexpr Slab kR18[] = {cap(439.999, 443.501, false), cap(443.499, 453.499, true), cap(453.499, 456.999, false),
                         cap(456.999, 467.001, true)};
constexpr Slab kR21[] = {cap(456.999, 467.001, true),  cap(466.999, 470.499, false), cap(470.499, 480.499, true),
                         cap(480.499, 483.999, false), cap(483.999, 493.999, true),  cap(493.999, 497.499, false),
                         cap(497.499, 507.499, true),  cap(507.499, 511.499, false), cap(511.499, 521.001, true)};
constexpr Slab barrel(int k, double wc, double last) {
  constexpr double lo[] = {322.499, 328.749, 329.999, 339.999, 342.499, 352.499};
  constexpr double hi[] = {328.749, 329.999, 339.999, 342.499, 352.499, 0};
  return yoke(lo[k], k == 5 ? last : hi[k], wc, k % 2 == 0);
}
constexpr Slab kR24[] = {barrel(0, 188.5, 0), barrel(1, 188.5, 0), barrel(2, 188.5, 0),
                         barrel(3, 188.5, 0), barrel(4, 188.5, 0), barrel(5, 188.5, 355.001)};
constexpr Slab kR25[] = {barrel(0, 401.0, 0), barrel(1, 401.0, 0), barrel(2, 401.0, 0),
                         barrel(3, 401.0, 0), barrel(4, 401.0, 0), barrel(5, 401.0, 355.003)};
constexpr Slab kR26[] = {barrel(0, 455.0, 0), barrel(1, 455.0, 0), barrel(2, 455.0, 0),
                         barrel(3, 455.0, 0), barrel(4, 455.0, 0), barrel(5, 455.0, 355.005)};
constexpr Slab kR27[] = {
    yoke(352.499, 355.005, 242.5, false), yoke(354.999, 364.999, 242.5, true),  yoke(364.999, 367.499, 242.5, false),
    yoke(367.499, 377.499, 242.5, true),  yoke(377.499, 379.999, 242.5, false), yoke(379.999, 389.999, 242.5, true),
    yoke(389.999, 392.499, 242.5, false), yoke(392.499, 402.499, 242.5, true),  yoke(402.499, 404.999, 242.5, false),
    yoke(404.999, 414.999, 242.5, true),  yoke(414.999, 417.499, 242.5, false), yoke(417.499, 427.499, 242.5, true),
    slab(427.499, 428.751, {0, 0, 0}, {0, 0, 0})};

template <int N>
void eval_slabs(const Slab (&s)[N], double value, double w, float* f) {
  for (const Slab& x : s) {
    if (value > x.lo && value <= x.hi) {
      f[0] = static_cast<float>(x.a1 + (x.b1 + x.c1 * w) * w);
      f[1] = static_cast<float>(x.a2 + (x.b2 + x.c2 * w) * w);
      return;
    }
  }
  f[0] = f[1] = 0;
}

void series(int region, const float* zr, float* f) {
  const Series* s = series_of(region);
  if (s) {
    eval_series(*s, zr, f);
  } else {
    f[0] = f[1] = 0;
  }
}

}  // namespace

// The region holding (|z|, r) inside the map; 0 for none.
int field::detail::region_of(float az, float r) {
  if (r <= 203.749f) {
    if (az <= 232.499f) return 1;
    if (az <= 306.749f) return r <= 47.499f ? 2 : 3;
    if (az <= 421.499f) {
      if (r <= 53.749f) return 5;
      if (r <= 178.749f) return az <= 347.249f ? 6 : 7;
      return az <= 380.999f ? 8 : 9;
    }
  } else if (r <= 234.999f) {
    if (az <= 306.749f) return 4;
    if (az <= 421.499f) return az <= 380.999f ? 8 : 9;
  } else if (r <= 322.499f) {
    if (az <= 232.499f) return 10;
    if (az <= 380.999f) return r <= 284.999f ? 11 : 12;
    if (az <= 421.499f) return 13;
  } else {
    if (r <= 353.749f) {
      if (az <= 374.249f) return 24;
      if (az <= 428.249f) return 25;
      if (az <= 482.249f) return 26;
      return 29;
    }
    if (r <= 366.249f) return az <= 482.249f ? 27 : 29;
    if (r <= 428.749f) return az <= 482.249f ? 27 : 30;
    return az <= 482.249f ? 28 : 30;
  }
  // Beyond |z| 421.499, inside r 322.499.
  if (r <= 53.749f) return az <= 468.749f ? 14 : 0;
  if (r <= 191.249f) {
    if (az <= 455.249f) return 15;
    if (az <= 468.749f) return 16;
    if (az <= 482.249f) return r > 72.499f ? 19 : 0;
    if (az <= 495.749f) return r > 84.999f ? 20 : 0;
    if (az <= 515.999f) return r > 97.499f ? 22 : 0;
    return r > 116.249f ? 23 : 0;
  }
  if (az <= 441.749f) return 17;
  if (az <= 461.999f) return 18;
  if (az <= 515.999f) return 21;
  return 23;
}

namespace {

using Rapd = void (*)(const float*, float*);
constexpr Rapd kRapd[] = {RAPD01, RAPD02, RAPD03, RAPD04, RAPD05, RAPD06, RAPD07, RAPD08, RAPD09, RAPD10,
                          RAPD11, RAPD12, RAPD13, RAPD14, RAPD15, RAPD16, RAPD17, RAPD18, RAPD19, RAPD20,
                          RAPD21, RAPD22, RAPD23, RAPD24, RAPD25, RAPD26, RAPD27, RAPD28, RAPD29, RAPD30};

bool in_quadrupole(float az, float r) { return FFCONS.R(7) < az && az < FFCONS.R(8) && r < FFCONS.R(9); }

}  // namespace

void RAPD01(const float* ZR, float* F) { series(1, ZR, F); }
void RAPD02(const float* ZR, float* F) { series(2, ZR, F); }
void RAPD03(const float* ZR, float* F) { series(3, ZR, F); }
void RAPD04(const float* ZR, float* F) { series(4, ZR, F); }
void RAPD05(const float* ZR, float* F) { series(5, ZR, F); }
void RAPD06(const float* ZR, float* F) { series(6, ZR, F); }
void RAPD07(const float* ZR, float* F) { series(7, ZR, F); }
void RAPD08(const float* ZR, float* F) { series(8, ZR, F); }
void RAPD09(const float* ZR, float* F) { series(9, ZR, F); }
void RAPD10(const float* ZR, float* F) { series(10, ZR, F); }
void RAPD11(const float* ZR, float* F) { series(11, ZR, F); }
void RAPD12(const float* ZR, float* F) { series(12, ZR, F); }
void RAPD13(const float* ZR, float* F) { series(13, ZR, F); }
void RAPD14(const float* ZR, float* F) { series(14, ZR, F); }
void RAPD15(const float* ZR, float* F) { series(15, ZR, F); }
void RAPD16(const float* ZR, float* F) { series(16, ZR, F); }
void RAPD17(const float* ZR, float* F) { eval_slabs(kR17, ZR[0], ZR[1] - 256.5, F); }
void RAPD18(const float* ZR, float* F) { eval_slabs(kR18, ZR[0], ZR[1] - 256.5, F); }
void RAPD19(const float* ZR, float* F) { series(19, ZR, F); }
void RAPD20(const float* ZR, float* F) { series(20, ZR, F); }
void RAPD21(const float* ZR, float* F) { eval_slabs(kR21, ZR[0], ZR[1] - 256.5, F); }
void RAPD22(const float* ZR, float* F) { series(22, ZR, F); }
void RAPD23(const float* ZR, float* F) { series(23, ZR, F); }
void RAPD24(const float* ZR, float* F) { eval_slabs(kR24, ZR[1], ZR[0] - 188.5, F); }
void RAPD25(const float* ZR, float* F) { eval_slabs(kR25, ZR[1], ZR[0] - 401.0, F); }
void RAPD26(const float* ZR, float* F) { eval_slabs(kR26, ZR[1], ZR[0] - 455.0, F); }
void RAPD27(const float* ZR, float* F) { eval_slabs(kR27, ZR[1], ZR[0] - 242.5, F); }
void RAPD28(const float*, float* F) { F[0] = F[1] = F[2] = 0; }
void RAPD29(const float* ZR, float* F) { series(29, ZR, F); }
void RAPD30(const float* ZR, float* F) { series(30, ZR, F); }

void QS0MAG(const float* X, float* F) {
  F[0] = F[1] = F[2] = 0;
  const float az = std::fabs(X[2]);
  const float r = std::sqrt(X[0] * X[0] + X[1] * X[1]);
  if (!in_quadrupole(az, r)) return;
  const float g = FFCONS.R(3) * FFCONS.R(4) / 0.299793f;
  F[0] = X[1] * g * FFCONS.R(5) / 100.0f * 10.0f;
  F[1] = X[0] * g * FFCONS.R(6) / 100.0f * 10.0f;
}

void field::GUFLD(const float* X, float* F) {
  const float az = std::fabs(X[2]);
  const float r = std::sqrt(X[0] * X[0] + X[1] * X[1]);
  if (in_quadrupole(az, r)) {
    QS0MAG(X, F);
    return;
  }
  float f[3] = {0, 0, 0};
  const bool outside = az > 549.7501f || r > 441.2501f || (az > 468.7499f && r <= 116.2501f && az > 1.08f * r + 390.45f);
  if (!outside) {
    const int region = field::detail::region_of(az, r);
    if (region > 0) {
      const float zr[2] = {az, r};
      kRapd[region - 1](zr, f);
    }
  }
  const float bz = 10.0f * f[0];
  const float br = X[2] < 0 ? -10.0f * f[1] : 10.0f * f[1];
  if (r >= 1e-8f) {
    F[0] = X[0] * br / r;
    F[1] = X[1] * br / r;
  } else {
    F[0] = F[1] = 0;
  }
  F[2] = bz;
  if (GOFLD.R(1) != 0) {
    for (int k = 0; k < 3; ++k) F[k] *= GOFLD.R(1);
  }
}

void field::install() { geant::set_field(field::GUFLD); }
