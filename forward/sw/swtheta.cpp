// The shower's polar angle by the method SWTPOSM selects. Method 2
// (linearized formula A): in each layer the radius from the two-tower pad
// sums around the row of maximum through the shower-shape offset function,
// a weighted straight line of radius against depth with outliers dropped,
// theta from layers 5-13. Method 3 (formula B): the radius of each layer
// from its tower's three pads corrected by a shower-profile model, theta the
// mean of the layers' angles, and the same line.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"

namespace {

using fortran::F;
using fortran::I;

// Layer weights of the theta sum, layers 5-13.
constexpr float kWeight[9] = {9.03f, 9.76f, 9.20f, 8.02f, 6.29f, 4.73f, 4.73f, 3.30f, 2.19f};

// Odd in x, zero at the row centre and 1.25 at x = 1, half a row of 2.5, whatever a and b are. So
// x within ±1 stays inside the row.
float offset(float x, float a, float b) {
  return 1.25f * (b * x + std::atan(x / a) / a) / (b + std::atan(1.0f / a) / a);
}

// The error of a pad sum E.
float pad_error(float e) { return std::sqrt(70.0f * e + (0.02f * e) * (0.02f * e) + 16.0f); }

// Lean of three sums in half rows: 100, 400, 200 give 100/500 = 0.2. It lies within ±1 when the
// middle sum is the largest.
float peak(float u, float o, float t) { return (t - u) / (2 * o - u - t); }

// Outliers dropped from the line fit of npts points (radius rr against depth
// z with errors sg, the first fit in out and res): while the fit is poor, the
// point of the largest normalised squared residual gets error 1000 and the
// line is fitted again, at most min(npts - "max bad", 3) times. False when a
// refit fails (reported).
bool drop_outliers(const float* z, const float* rr, float* sg, float* res, int npts, float* out, float& qual,
                   int& rejected) {
  const int maxbad = SWCARD.I(swc::kClpar4);
  const float maxchi = SWCARD.R(swc::kClpar4 + 5), redcut = SWCARD.R(swc::kClpar4 + 6);
  // Starts high so that the first pass is not stopped by it.
  float last = 9999.9f;
  for (int pass = 0; pass < std::min(npts - maxbad, 3) && qual >= redcut && last >= maxchi; ++pass) {
    int worst = -1;
    float big = -1;
    for (int k = 0; k < npts; ++k) {
      const float v = (res[k] / sg[k]) * (res[k] / sg[k]);
      if (v > big) big = v, worst = k;
    }
    last = big;
    if (!(big > maxchi)) break;
    // The point stays in the arrays but loses its weight in the fit. The huge error also keeps it
    // out of the theta sum in SWLFT2.
    sg[worst] = 1000.0f;
    int ierr = 0;
    QWLINF(z, rr, sg, npts, 1, out, res, ierr);
    ++rejected;
    if (ierr != 0) return false;
    qual = out[2];
  }
  return true;
}

// The first line fit of the points; false after the message when it fails.
bool line_fit(const float* z, const float* rr, const float* sg, float* res, int npts, float* out, float& qual,
              const char* routine) {
  int ierr = 0;
  QWLINF(z, rr, sg, npts, 1, out, res, ierr);
  if (ierr != 0) {
    REPORT(routine, 2, Severity::error, "Failure in QWLINF");
    return false;
  }
  // The ratio is formed only for a positive divisor; otherwise the quality is 0.
  qual = out[3] > 0 ? out[2] / out[3] : 0.0f;
  return true;
}

std::string mask_line(const char* routine, const bool* mask) {
  std::string m = std::string(" ") + routine + ": LYMSK: ";
  for (int k = 0; k < 19; ++k) m += mask[k] ? " T" : " F";
  return m;
}

}  // namespace

void SWRPO2(int iend, int itower, int ilayer, int irow, float& r, float& dr, float* e3) {
  // s is the total of the best tower pair so far; -1 means that none has qualified.
  float s = -1, x = 0, sx = 2.5f;
  const int row = irow;
  // An edge row has no neighbour on one side, so it goes straight to the failure return below.
  if (row >= 2 && row <= 31)
    for (int n : {itower - 1, itower + 1}) {
      const auto [u, o, t] = sw::pair_rows(iend, itower, n, ilayer, row);
      // Of the two pairings with a neighbouring tower the one with the larger total is kept.
      if (!(o > 100 && u + o + t > 150 && u + o + t > s)) continue;
      const float u1 = std::max(u, 0.0f), o1 = std::max(o, 0.0f), t1 = std::max(t, 0.0f);
      if (o > u && o > t) {
        const float d = 2 * o1 - u1 - t1;
        if (d <= 0 || (u1 <= 10 && t1 <= 10)) {
          // With almost nothing in either neighbour the lean cannot be measured: the row centre is
          // taken with a wide error.
          x = 0, sx = 2.5f;
        } else {
          x = (t1 - u1) / d;
          // Each sum is moved by its own error in turn and the shifts of the peak are added in
          // quadrature.
          const float du = peak(u1 - pad_error(u1), o1, t1) - x, dout = peak(u1, o1 + pad_error(o1), t1) - x;
          const float dt = peak(u1, o1, t1 - pad_error(t1)) - x;
          sx = std::sqrt(du * du + dout * dout + dt * dt);
        }
        s = u1 + o1 + t1, e3[0] = u1, e3[1] = o1, e3[2] = t1;
      } else if (row == 31 && t > u && t > o && t1 > 10) {
        x = -o1 / t1, sx = 2.5f;
        s = u1 + o1 + t1, e3[0] = u1, e3[1] = o1, e3[2] = t1;
      } else if (row == 2 && u > o && u > t && u1 > 10) {
        x = o1 / u1, sx = 2.5f;
        s = u1 + o1 + t1;
      }
    }
  if (s <= 0) {
    e3[0] = e3[1] = e3[2] = -1;
    // A negative radius is the failure mark; SWLFT2 accepts only r > 0.
    r = -999.0f;
    return;
  }
  // From here the work is in tenths of the units of sws::R, with rows 2.5 wide, until the division
  // by ten at the end.
  const float rb = 10.0f * sws::R(1, 1, iend) + (row - 0.5f) * 2.5f;
  // The two compared layers are two apart: the neighbours of the layer, or 1 and 3 for layer 1 and
  // 17 and 19 for layer 19.
  const int j = ilayer - 1, jm = ilayer == 1 ? 0 : ilayer == 19 ? 16 : j - 1, jp = ilayer == 1 ? 2 : ilayer == 19 ? 18 : j + 1;
  const int region = row <= 7 ? 2 : row <= 10 ? 3 : row <= 20 ? 4 : 5;
  auto shape = [&](int layer, float& a, float& b) {
    const int k = sw::shape_index(layer, region, iend == 2 ? 2 : 1);
    a = sw::kShapeA[k], b = sw::kShapeB[k];
  };
  float a, b, am, bm, ap, bp;
  shape(ilayer, a, b);
  shape(jm + 1, am, bm);
  shape(jp + 1, ap, bp);
  if (std::abs(x) > 1) {
    REPORT("SWRP02", 1, Severity::info,
           fortran::format("BOGUS value of DW", I(3, row), F(9, 3, x), F(9, 3, e3[0]), F(9, 3, e3[1]), F(9, 3, e3[2])));
    // Held to the row edge, where offset gives exactly half a row.
    x = x > 0 ? 1.0f : -1.0f;
  }
  float err = 0;
  if (ilayer <= 10) {
    // Half the change of the offset over x ± sx; e2 adds half its change between the neighbouring
    // layers' shapes.
    const float e1 = (offset(x + sx, a, b) - offset(x - sx, a, b)) / 2;
    const float e2 = (offset(x, am, bm) - offset(x, ap, bp)) / 2;
    err = std::sqrt(e1 * e1 + e2 * e2);
  } else {
    // Deep layers take the error from the total alone: s = 1000 gives about 1.06, and below about
    // 340 the cap of 2.5 holds.
    err = std::min(265.0f / std::pow(s, 0.8f), 2.5f);
  }
  r = (rb + offset(x, a, b)) / 10.0f;
  dr = err / 10.0f;
}

void SWLFT2(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, int& nused) {
  dtheta = -1, qual = -1, slope = -1, intercept = -1;
  const int level = sw_level();
  if (level > 2) {
    print_line(fortran::format(" SWLFT2: IEND,ITOWER =", I(3, iend), I(3, itower)));
    print_line(mask_line("SWLFT2", mask));
  }
  float z[19], rr[19], sg[19], res[19];
  int layer_of[19], npts = 0, nb8 = 0;
  for (int l = 1; l <= 19; ++l) {
    rlay[l - 1] = 0;
    // Rows 1 and 32 are passed over, as SWRPO2 cannot use them.
    if (!mask[l - 1] || irow[l - 1] < 2 || irow[l - 1] > 31) continue;
    float r = 0, dr = 0, e3[3] = {};
    SWRPO2(iend, itower, l, irow[l - 1], r, dr, e3);
    // Written with negations so that a NaN is rejected too.
    if (!(r > 0) || !(dr < 0.5f)) continue;
    // The floor keeps a zero error from becoming an infinite weight.
    z[npts] = std::abs(sws::Z(l, itower, iend)), rr[npts] = r, sg[npts] = std::max(dr, 0.005f);
    // Points are packed without gaps; layer_of leads back from a point to its layer.
    layer_of[npts++] = l;
    rlay[l - 1] = r;
    if (l <= 8) ++nb8;
  }
  if (level > 2) {
    std::string line = " SWLFT2: RDW =";
    for (int k = 0; k < 19; ++k) line += fortran::format(F(6, 2, rlay[k]));
    sw::print::to_stdout(line);
    sw::print::to_stdout(fortran::format(" SWLFT2: NPTS =", I(3, npts), ", NBF8 =", I(3, nb8)));
  }
  auto fail = [&] {
    // On failure qual holds minus the number of points, so the caller can still see how many there
    // were. The radii in rlay are kept.
    nused = 0, qual = static_cast<float>(-npts), slope = intercept = 0, dtheta = -1, theta = 0;
  };
  // Needs four points, at least three of them in layers 1-8.
  if (npts < 4 || nb8 < 3) return fail();
  if (level > 2) {
    sw::print::to_stdout(fortran::format(" SWLFT2: NPTS =", I(3, npts)));
    std::string zl = " Z =", rl = " R =";
    for (int k = 0; k < npts; ++k) zl += fortran::format(F(6, 1, z[k])), rl += fortran::format(F(6, 3, rr[k]));
    sw::print::to_stdout(zl);
    sw::print::to_stdout(rl);
  }
  float out[7];
  if (!line_fit(z, rr, sg, res, npts, out, qual, "SWLFT2")) return fail();
  int rejected = 0;
  if (!drop_outliers(z, rr, sg, res, npts, out, qual, rejected)) return fail();
  double sw = 0, st = 0;
  nused = 0;
  for (int k = 0; k < npts; ++k) {
    const int l = layer_of[k];
    if (l < 5 || l > 13 || !(sg[k] < 0.5f)) continue;
    const float w = kWeight[l - 5];
    // Weighted least squares for a line through the origin: its slope is the sum of w z r over the
    // sum of w z². With r/z = 0.05 in all layers theta is atan(0.05).
    sw += w * z[k] * z[k], st += w * z[k] * rr[k];
    ++nused;
  }
  if (level > 3) sw::print::to_stdout(fortran::format(" SWLFT2: THETAS =", F(12, 1, st), ", WTSUM =", F(12, 1, sw)));
  if (sw > 0) {
    theta = static_cast<float>(std::atan(st / sw));
    dtheta = static_cast<float>(1.0 / std::sqrt(sw));
  } else {
    nused = 0, theta = 0, dtheta = -1;
    REPORT("SWLFT2", 2, Severity::info,
           fortran::format("Not enough points to find theta: ", I(2, npts), ", NBAD:", I(2, rejected)));
  }
  // The fitted line is returned even when no layer from 5 to 13 was left for theta.
  intercept = out[0], slope = out[1];
}

void SWX0(float e1, float e2, float e3, float& x0, float& sig, float& depth) {
  // A depth of 0 tells SWTHBO that there is no profile to correct with.
  x0 = sig = depth = 0;
  if (!(e1 > 0.001f && e2 > 0.001f && e3 > 0.001f)) return;
  // For a Gaussian sampled at steps of 2.5, a = exp(-6.25 / sig²), so a peaked profile needs a
  // below 1.
  const float a = e1 * e3 / (e2 * e2);
  if (a <= 0 || a >= 1) {
    REPORT("SWX0", 1, Severity::error, fortran::format(" Bad value of A4 : ", F(9, 3, a)));
    return;
  }
  // Solves that relation for the width: pads 100, 200, 100 give a = 0.25, sig = 2.12, x0 = 0 and a
  // depth of about 11.0.
  sig = std::sqrt(-6.25f / std::log(a));
  x0 = -std::log(e1 / e3) * sig * sig / 5.0f;
  depth = 10.17f * (sig + 0.004687f * x0 - 0.286f * x0 * x0) - 10.58f;
}

// Needs depth > 0; at zero b vanishes and 1 / b has no value. x and dx are both in half rows.
void SWRP(float x, float depth, float& dx, float& ddx, float& sn) {
  const float b = depth * 0.42111f * std::exp(-0.04266f * depth * depth);
  const float c = 1.0f / (1.0f - std::pow(10.999998f, b));
  const float g = std::abs(x) - c;
  // At x = 0 this gives p = 1.1 and dx = 0; at |x| = 1 it gives p = 0.1 and dx = 1. The correction
  // keeps the row's centre and edges in place and bends only the points between.
  const float p = std::pow(-std::pow(1.1f, b) * c / g, 1.0f / b);
  dx = std::copysign(1.1f - p, x);
  // The derivative of dx with respect to x, by which SWTHBO carries the error of x over.
  ddx = p / (g * b);
  sn = 6.0f * depth * p * std::log(p);
}

void SWTHBO(float e1, float e2, float e3, float x, float sx, float r, float& rout, float& drout) {
  // These starting values are the result when SWX0 finds no depth: the radius unchanged, with an
  // error of 5.
  float x0 = 0, sig = 0, depth = 0, dx = 0, dr = 5.0f;
  SWX0(e1, e2, e3, x0, sig, depth);
  if (depth > 0) {
    depth = std::min(depth, 13.0f);
    float ddx = 0, sn = 0;
    SWRP(x, depth, dx, ddx, sn);
    dr = std::sqrt(sn * sn / (e1 + e2 + e3) + ddx * ddx * sx * sx);
    // Between depths 3 and 11, or for an error of 2 or more, the error is turned from half rows
    // into length; otherwise a fixed 2.5 is used.
    dr = (depth >= 3 && depth <= 11) || dr >= 2 ? 1.25f * dr : 2.5f;
  }
  rout = r + 1.25f * dx;
  drout = dr;
}

void SWRPO3(int iend, int itower, int ilayer, int irow, float& r, float& dr, float* e3) {
  // Rows outside 1-32 and negative pads count as zero, so edge rows can be used here, unlike in
  // SWRPO2.
  auto pad = [&](int k) { return k >= 1 && k <= 32 ? std::max(sww::PCOR(k, ilayer, itower, iend), 0.0f) : 0.0f; };
  const float d = pad(irow - 1), e = pad(irow), f = pad(irow + 1);
  if (e <= 0) {
    // The negative radius makes SWLFT3 leave the layer out.
    r = -1, dr = 99;
    e3[0] = e3[1] = e3[2] = -1;
    return;
  }
  int rr = irow;
  if (irow <= 31 && e < f) rr = irow + 1;
  // If both neighbours exceed the middle pad the two steps cancel; v is then negative and the
  // plain row centre is kept.
  if (d > e && irow > 1) rr = rr - 1;
  e3[0] = d, e3[1] = e, e3[2] = f;
  float rm = 10.0f * sws::R(ilayer, itower, iend) + (rr - 0.5f) * 2.5f, drm = 5.0f;
  // The profile correction applies only when the given row is the local maximum. A shifted row
  // keeps its centre and the error of 5.
  if (rr == irow) {
    const float v = 2 * e - f - d;
    if (v > 0) {
      float x = (f - d) / v;
      // Error propagation through x with a pad error of 10 * sqrt(E). Pads 100, 400, 200 give v =
      // 500, x = 0.2 and sx of about 0.41.
      const float sx = 10.0f * (2.0f / (v * v)) * std::sqrt(f * (e - d) * (e - d) + e * (f - d) * (f - d) + d * (f - e) * (f - e));
      if (std::abs(x) > 1) {
        REPORT("SWRP03", 1, Severity::info,
               fortran::format("BOGUS DW", I(3, ilayer), I(3, rr), F(9, 3, x), F(9, 3, d), F(9, 3, e), F(9, 3, f)));
        x = x > 0 ? 1.0f : -1.0f;
      }
      SWTHBO(d, e, f, x, sx, rm, rm, drm);
      if (d + e + f < 200) drm = std::max(drm, 5.0f);
      // The first three layers return early with an error of at least 2.5, or 0.25 after the
      // division by ten.
      if (ilayer <= 3) {
        r = rm / 10, dr = std::max(drm, 2.5f) / 10;
        return;
      }
    }
  }
  // The deep layers thus get at least 0.75 after the division.
  if (ilayer > 11) drm = std::max(drm, 7.5f);
  r = rm / 10, dr = drm / 10;
}

void SWLFT3(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, float& xdep, int& nused) {
  theta = 0, dtheta = -1, qual = -1, slope = -1, intercept = -1, xdep = 0;
  const int level = sw_level();
  if (level > 2) {
    print_line(fortran::format(" SWLFT3: IEND,ITOWER =", I(3, iend), I(3, itower)));
    print_line(mask_line("SWLFT3", mask));
  }
  float z[19], rr[19], sg[19], res[19];
  int layer_of[19], npts = 0, nb8 = 0;
  for (int l = 1; l <= 19; ++l) {
    rlay[l - 1] = 0;
    if (!mask[l - 1]) continue;
    float r = 0, dr = 0, e3[3] = {};
    SWRPO3(iend, itower, l, irow[l - 1], r, dr, e3);
    if (!(r > 0)) continue;
    z[npts] = std::abs(sws::Z(l, itower, iend)), rr[npts] = r, sg[npts] = dr;
    layer_of[npts++] = l;
    rlay[l - 1] = r;
    if (l <= 8) ++nb8;
  }
  nused = 0;
  if (npts == 0) return;
  auto good = [&](int k) { return layer_of[k] >= 3 && layer_of[k] <= 11 && sg[k] < 0.25f; };
  for (int k = 0; k < npts; ++k) nused += good(k);
  // With two good layers or fewer all points are used; nused still reports the good ones only.
  const bool all = nused <= 2;
  double sw = 0, sa = 0, sx = 0;
  int n = 0;
  for (int k = 0; k < npts; ++k) {
    if (!all && !good(k)) continue;
    // The weights serve dtheta only; theta is the plain mean of the layers' angles.
    sw += z[k] * z[k] / (sg[k] * sg[k]);
    sa += z[k] != 0 ? std::atan(rr[k] / z[k]) : 0.0;
    sx += SWSURV.R(3686 + layer_of[k]);
    ++n;
  }
  if (!(sw > 0)) {
    theta = 0, dtheta = -1, xdep = 0;
    REPORT("SWLFT3", 3, Severity::info, fortran::format("Not enough points to find theta: ", I(2, npts)));
  } else {
    theta = static_cast<float>(sa / n);
    dtheta = static_cast<float>(1.0 / std::sqrt(sw));
    xdep = static_cast<float>(sx / n);
    // The correction divides by theta, so zero is kept out.
    if (n > 2 && theta != 0) {
      const float zr = std::abs(SWSURV.R(7 + 19 * (iend - 1)));
      if (zr > 0) {
        const float f = 2 * fortran::pi<float> * zr / 0.25f;
        // A ripple that completes one turn each time zr * theta grows by 0.25, the row width. Its
        // size falls with the fourth power: at theta = 0.06 it is 1/16 of that at 0.03.
        theta += (0.071f / f) * std::cos((0.0505f / zr + theta) * f) * std::pow(0.03f / theta, 4.0f);
      }
    }
  }
  if (level > 2) print_line(fortran::format(" SWLFT3: Theta =", F(9, 6, theta)));
  // Only the line's results are reset; theta, dtheta and nused stay valid, unlike in SWLFT2.
  auto fail = [&] { qual = static_cast<float>(-npts), slope = intercept = 0; };
  if (!(npts > 3 && nb8 > 2)) return fail();
  float out[7];
  if (!line_fit(z, rr, sg, res, npts, out, qual, "SWLFT3")) return fail();
  int rejected = 0;
  if (!drop_outliers(z, rr, sg, res, npts, out, qual, rejected)) return fail();
  intercept = out[0], slope = out[1];
}

void SWLFIT(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, float& xdep, int& nused) {
  if (iend != 1 && iend != 2) {
    REPORT("SWLFIT", 1, Severity::error, fortran::format(I(12, iend), " is a bad value for IEND"));
    // A bad end or tower returns before the outputs are set, so the caller's values remain.
    return;
  }
  if (itower < 1 || itower > 32) {
    REPORT("SWLFIT", 2, Severity::error, fortran::format(I(12, itower), " is a bad value for ITOWER"));
    return;
  }
  int method = SWCARD.I(swc::kTposm);
  if (method < 1 || method > 3) {
    REPORT("SWLFIT", 3, Severity::error, fortran::format("Bad TPOSM selector:", I(12, method), "; using method 2"));
    method = 2;
  }
  // Set here because not every method fills everything: method 1 leaves nused alone, and only
  // method 3 sets xdep.
  theta = 0, dtheta = -1, slope = intercept = 0, qual = -1, xdep = 0, nused = 0;
  for (int k = 0; k < 19; ++k) rlay[k] = 0;
  if (method == 1) {
    SWLFT1(iend, itower, theta, dtheta, rlay);
    // Method 1 fits no line; a quality of 0 replaces the -1 set above.
    slope = intercept = 0, qual = 0;
  } else if (method == 2) {
    SWLFT2(iend, itower, irow, mask, theta, dtheta, slope, intercept, qual, rlay, nused);
  } else {
    SWLFT3(iend, itower, irow, mask, theta, dtheta, slope, intercept, qual, rlay, xdep, nused);
  }
}
