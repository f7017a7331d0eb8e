// The z of a hit along its wire from its raw Z, and the drift-distance and
// ADC dependent z shift of axial hits.
#include <bit>
#include <cmath>
#include <cstdint>

#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

int sector_of(int l) { return IQ(l + 3) / 10000; }
int wire_of(int l) { return (IQ(l + 3) / 100) % 100; }

double poly(const double* a, int n, double x) {
  double v = 0;
  for (int k = n - 1; k >= 0; --k) v = v * x + a[k];
  return v;
}

// The z of the last hit of the running hit pass whose z was found without a
// word said, with its input and the row of its errors: the other drift
// solution of a hit has the same raw Z on the same wire.
struct LastZ {
  uint64_t pass = 0, shape = 0;
  int s = 0, w = 0;
  float raw = 0, z = 0, err[2] = {};
};
LastZ g_last;

}  // namespace

void CVHZED(int l, int istep) {
  if (!live_kept<10>(l)) {
    report("CVHZED", 2, Severity::error, "Link less or equal zero");
    return;
  }
  auto bad = [](int lg) {
    report("CVHZED", 1, Severity::error, not_found(lg));
    CVKILL(2);
  };
  if (!live_kept(L(cvl::LCVCT))) {
    bad(0);
    return;
  }
  if (IQ(l + 2) < 1) {
    Q(l + 18) = 0;
    Q(l + 19) = 20.412415f;
    set_step(l, istep);
    return;
  }
  const int s = sector_of(l), w = wire_of(l);
  const uint64_t pass = running_pass();
  LastZ& last = g_last;
  if (pass != 0 && last.pass == pass && last.shape == zebra::store_generation && last.s == s && last.w == w &&
      std::bit_cast<uint32_t>(last.raw) == std::bit_cast<uint32_t>(Q(l + 16))) {
    Q(l + 18) = last.z;
    Q(l + 19) = last.err[IQ(l + 1) == 1 ? 0 : 1];
    set_step(l, istep);
    return;
  }
  const int lg2 = group(2), lg8 = group(8);
  if (!gvalid(lg2)) {
    bad(lg2);
    return;
  }
  // Each group below is found valid (live) before its row is read.
  const ParRow p2(lg2, s, w, ParRow::kLive);
  const double e1 = p2(1), e2 = p2(2);
  if (!gvalid(lg8)) {
    bad(lg8);
    return;
  }
  const int np = IQ(lg8 + 2);
  if (np < 2) {
    report("CVHZED", 3, Severity::error, fortran::format("Number of parameters =", fortran::I(5, np), " not supported"));
    return;
  }
  const double r = Q(l + 16);
  const ParRow p8(lg8, s, w, ParRow::kLive);
  double z = 0;
  if (np <= 6) {
    double c[4] = {};
    for (int k = 0; k < 4 && k < np; ++k) c[k] = p8(k + 1);
    z = c[0] + c[1] * r + c[2] * r * r + c[3] * r * r * r * r;
  } else {
    const int fit = zebra::bank::int_part(p8(1));
    if (fit > 9) {
      report("CVHZED", 4, Severity::error, fortran::format("Fit type =", fortran::I(5, fit), " not supported"));
      return;
    }
    const int lo = zebra::bank::int_part(p8(2)), hi = zebra::bank::int_part(p8(3));
    double a[13] = {};
    const int na = std::min(np, 15) - 3;
    for (int k = 0; k < na; ++k) a[k] = p8(4 + k);
    const double zl = poly(a, na, lo), zu = poly(a, na, hi);
    const double A = lo != 0 ? (zl - e2) / (double(lo) * lo) : 0;
    const double B = hi != 63 ? (zu - e1) / (double(63 - hi) * (63 - hi)) : 0;
    const int n = static_cast<int>(r);
    if (n >= lo && n <= hi) z = poly(a, na, r);
    else if (n < lo) z = e2 <= zl ? zl : e2 + A * r * r;
    else z = zu <= e1 ? zu : e1 + B * (63 - r) * (63 - r);
  }
  const int lg6 = group(6);
  if (!gvalid(lg6)) {
    bad(lg6);
    return;
  }
  const ParRow p6(lg6, s, w, ParRow::kLive);
  Q(l + 18) = static_cast<float>(z);
  Q(l + 19) = p6(IQ(l + 1) == 1 ? 3 : 4);
  set_step(l, istep);
  if (pass != 0) {
    last.pass = pass, last.shape = zebra::store_generation, last.s = s, last.w = w;
    last.raw = Q(l + 16), last.z = Q(l + 18), last.err[0] = p6(3), last.err[1] = p6(4);
  }
}

void CVHZCR(int l) {
  if (!live_kept<10>(l)) {
    report("CVHZCR", 2, Severity::error, "LINK not provided correctly - cannot correct z ");
    return;
  }
  const int s = sector_of(l), w = wire_of(l);
  if (s < 1 || s > 36 || IQ(l + 2) < 1) return;
  const int lct = L(cvl::LCVCT);
  const int lg = group(22);
  if (!live_kept(lct) || (lg > 0 && !gvalid(lg))) {
    report("CVHZCR", 1, Severity::error, "Calibration constants screwed-up");
    CVKILL(2);
    return;
  }
  if (lg <= 0) {
    if (!simulated() && !gState.hzcr_told) {
      report("CVHZCR", 3, Severity::warning, "HZCR group not provided - will not correct z ");
      gState.hzcr_told = true;
    }
    return;
  }
  const int np = IQ(lg + 2);  // lg was found valid above
  if (np < 2) {
    report("CVHZCR", 4, Severity::error, fortran::format("Number of parameters =", fortran::I(5, np), " not supported"));
    return;
  }
  const ParRow row(lg, s, w, ParRow::kLive);
  auto p = [&](int k) -> double { return k >= 1 && k <= np ? row(k) : 0.0; };
  auto count = [&](int k) { return k >= 1 && k <= np ? static_cast<int>(p(k) + 0.1) : 0; };
  const double D = std::min(std::fabs(static_cast<double>(Q(l + 22))), 1.4);
  const double A = Q(l + 17);
  auto series = [&](int first, int n, double x) {
    double v = 0, xp = 1;
    for (int k = 0; k < n; ++k, xp *= x) v += p(first + k) * xp;
    return v;
  };
  const int c = count(1);
  const int e = c >= 1 ? count(c + 1) : 0;
  double corr = 0;
  if (c > 1 && p(2) > D) {
    corr = series(3, c - 2, A);
  } else if (e > 1 && A > p(c + 2)) {
    corr = series(c + 3, e - 2, D);
  } else {
    int at = c + e + 1;
    const int m = c >= 1 && e >= 1 ? count(at) : 0;
    ++at;
    double dj = 1;
    for (int j = 0; j < m && at <= np; ++j, dj *= D) {
      const int cnt = count(at);
      if (cnt < 1) break;
      if (cnt > 1) corr += dj * series(at + 1, cnt - 1, A);
      at += cnt;
    }
  }
  Q(l + 18) -= static_cast<float>(corr);
}
