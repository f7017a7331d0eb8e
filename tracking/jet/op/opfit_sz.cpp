// Straight-line fit of z against the arc length, its residuals, errors and
// the refit after adding or removing single points.
#include <cmath>

#include "tracking/jet/op/op_fit.hpp"

namespace {

// The line from the five sums; false when they do not determine it.
bool line_from_sums(double* w, float* zpar) {
  const double n = w[0], s = w[1], s2 = w[2], z = w[3], sz = w[4];
  const double d = n * s2 - s * s;
  // Written as a negated test so that a NaN in the sums also fails. Equal arc lengths give d = 0.
  // On failure zpar stays as it was and w[5] = 0 marks the sums as unsolved.
  if (!(n >= 2 && d > 1e-6 * n * s2)) {
    w[5] = 0;
    return false;
  }
  // Points (s, z) = (0, 1) and (10, 6) give d = 100, slope 0.5 and z = 1 at s = 0.
  const double b = (n * sz - z * s) / d;
  const double cosl = 1 / std::sqrt(1 + b * b);
  zpar[0] = static_cast<float>((s2 * z - s * sz) / d);
  zpar[1] = static_cast<float>(cosl);
  zpar[2] = static_cast<float>(b * cosl);
  w[5] = d;
  return true;
}

}  // namespace

void OPZFIT(const float* s, const float* z, int n, const int32_t* use, float* zpar, double* wz, int& code) {
  double w[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    if (use[i] <= 0) continue;
    w[0] += 1;
    w[1] += s[i];
    w[2] += double(s[i]) * s[i];
    w[3] += z[i];
    w[4] += double(s[i]) * z[i];
  }
  const bool ok = line_from_sums(w, zpar);
  if (ok) {
    for (int k = 0; k < 6; ++k) wz[k] = w[k];
  } else {
    // The other sums in wz are left untouched, so they do not describe this failed fit.
    wz[5] = 0;
  }
  code = ok ? 0 : 8;
}

void OPZMSZ(const float* s, const float* z, int n, const int32_t* use, const float* zpar, float& var, int& nused,
            float* res, int& code) {
  code = 0;
  nused = 0;
  if (zpar[1] == 0) {
    var = 0;
    code = 8;
    return;
  }
  const double t = double(zpar[2]) / zpar[1];
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (use[i] <= 0) continue;
    // The residual is taken along z at fixed arc length, not perpendicular to the line.
    const double r = z[i] - zpar[0] - t * s[i];
    res[i] = static_cast<float>(r);
    ++nused;
    sum += r * r;
  }
  if (nused > 2) {
    var = static_cast<float>(sum / (nused - 2));
  } else {
    var = 0;
    code = 8;
  }
}

void OPZERR(const double* wz, float var, float* zerr, int& code) {
  if (wz[5] == 0) {
    code = 8;
    return;
  }
  // wz[5] is the determinant left by the fit, so this is var times the inverse normal matrix. In
  // the two-point example the errors are var times (1, 0.02, -0.1).
  const double f = var / wz[5];
  zerr[0] = static_cast<float>(f * wz[2]);
  zerr[1] = static_cast<float>(f * wz[0]);
  zerr[2] = static_cast<float>(-f * wz[1]);
  code = 0;
}

void OPZUPD(const float* s, const float* z, int n, const double* wz, int nl, const int32_t* list, float* zpar,
            double* wzout, int& code) {
  // Working on a copy lets wz and wzout be the same array.
  double w[6] = {wz[0], wz[1], wz[2], wz[3], wz[4], 0};
  for (int k = 0; k < nl; ++k) {
    // Entries are one-based: a positive one adds its point, a negative one removes it. Nothing
    // checks that a removed point was in the sums, so the caller must ensure it.
    const int j = list[k] < 0 ? -list[k] : list[k];
    if (j == 0 || j > n) {
      // A bad entry stops the update; wzout then holds the sums with the earlier entries applied.
      for (int i = 0; i < 5; ++i) wzout[i] = w[i];
      wzout[5] = 0;
      code = 8;
      return;
    }
    const double sign = list[k] > 0 ? 1 : -1, sj = s[j - 1], zj = z[j - 1];
    w[0] += sign;
    w[1] += sign * sj;
    w[2] += sign * sj * sj;
    w[3] += sign * zj;
    w[4] += sign * sj * zj;
  }
  const bool ok = line_from_sums(w, zpar);
  for (int i = 0; i < 6; ++i) wzout[i] = w[i];
  code = ok ? 0 : 8;
}
