// Theta method 2 (linearized formula A): in each layer the shower's radius
// from the two-tower pad sums around its row of maximum through the
// shower-shape offset function, then a weighted straight line of radius
// against depth with outliers dropped, and theta from layers 5-13.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"

namespace {

using fortran::F;
using fortran::I;

// The shape parameters of the offset function by layer; the region of rows
// 1-7 of end 1 as measured. The other regions and end 2 take the same values
// until they are measured on their own.
constexpr float kA[19] = {1.204f,  0.1108f, 0.1004f, 0.1282f, 0.1488f, 0.1733f, 0.2001f, 0.2216f, 0.2534f, 0.2863f,
                          0.3294f, 0.3392f, 0.4182f, 0.4126f, 0.4567f, 0.4296f, 0.3600f, 0.3021f, 0.2199f};
// Paired with kA by index layer - 1; offset divides by a, so an entry of kA must not be zero,
// while b may have either sign.
constexpr float kB[19] = {-0.54f,  -0.0947f, -0.2778f, -0.2527f, -0.1294f, 0.0097f,  0.1015f,
                          0.3126f, 0.3682f,  0.3892f,  0.4689f,  0.8013f,  0.3660f,  0.6849f,
                          0.2372f, -0.0022f, 0.0673f,  -0.2647f, 0.0493f};
// Layer weights of the theta sum, layers 5-13.
constexpr float kWeight[9] = {9.03f, 9.76f, 9.20f, 8.02f, 6.29f, 4.73f, 4.73f, 3.30f, 2.19f};

// Odd in x and normalised by its value at x = 1, so x = 0 gives 0 and x = 1 or -1 gives 1.25 or
// -1.25, half of the 2.5 row pitch used in SWRPO2.
float offset(float x, float a, float b) {
  return 1.25f * (b * x + std::atan(x / a) / a) / (b + std::atan(1.0f / a) / a);
}

// The error of a pad sum E.
float pad_error(float e) { return std::sqrt(70.0f * e + (0.02f * e) * (0.02f * e) + 16.0f); }

// Position of the maximum within its row from the three row sums. With u = 20, o = 100, t = 60 it
// is 40 / 120 = 0.33, towards the higher row. The caller must make sure that 2o exceeds u + t.
float peak(float u, float o, float t) { return (t - u) / (2 * o - u - t); }

void mail(const std::string& line) {
  RCLINE.assign(132, ' ');
  RCLINE.replace(0, std::min<size_t>(line.size(), 132), line.substr(0, 132));
  RMAIL(0, 0);
}
void to_stdout(const std::string& line) { fortran::uwrite_line(6, line); }

}  // namespace

// Tries the tower with each of its two neighbours, keeps the accepted pair with the larger sum,
// and turns its position x into a radius. When neither pair is accepted r is -999 and dr stays as
// the caller set it, so r must be tested first.
void SWRPO2(int iend, int itower, int ilayer, int irow, float& r, float& dr, float* e3) {
  float s = -1, x = 0, sx = 2.5f;
  const int row = irow;
  // The sums reach one row to either side, so rows 1 and 32 cannot be measured.
  if (row >= 2 && row <= 31)
    for (int n : {itower - 1, itower + 1}) {
      auto sum = [&](int k) { return sww::PCOR(k, ilayer, itower, iend) + sww::PCOR(k, ilayer, sw_wrap(n), iend); };
      const float u = sum(row - 1), o = sum(row), t = sum(row + 1);
      // The raw sum is compared with the stored one, in which negative rows count as zero. After
      // -10, 150, 30 the stored s is 180, so a second neighbour with a raw sum of 175 does not
      // replace it.
      if (!(o > 100 && u + o + t > 150 && u + o + t > s)) continue;
      const float u1 = std::max(u, 0.0f), o1 = std::max(o, 0.0f), t1 = std::max(t, 0.0f);
      if (o > u && o > t) {
        const float d = 2 * o1 - u1 - t1;
        // With next to nothing in both side rows the sums carry no position, so the row centre is
        // taken with a wide error.
        if (d <= 0 || (u1 <= 10 && t1 <= 10)) {
          x = 0, sx = 2.5f;
        } else {
          x = (t1 - u1) / d;
          // Each sum is moved by its own error in turn and the shifts of x add in quadrature.
          // Lowering u or t or raising o only enlarges the denominator of peak, so it stays
          // positive. For 20, 100, 60 the error of o is 83.8 and x goes from 0.33 to 0.14.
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
  // s still has its starting value of -1 if no pair passed; an accepted pair leaves more than 150.
  if (s <= 0) {
    e3[0] = e3[1] = e3[2] = -1;
    r = -999.0f;
    return;
  }
  // Centre of the row in tenths of the unit of r, so row 2 lies 3.75 beyond the inner radius.
  const float rb = 10.0f * sws::R(1, 1, iend) + (row - 0.5f) * 2.5f;
  // Layers 1 and 19 pair themselves with the layer two away, so the difference taken below spans
  // two layers everywhere.
  const int j = ilayer - 1, jm = ilayer == 1 ? 0 : ilayer == 19 ? 16 : j - 1, jp = ilayer == 1 ? 2 : ilayer == 19 ? 18 : j + 1;
  const float a = kA[j], b = kB[j];
  if (std::abs(x) > 1) {
    REPORT("SWRP02", 1, Severity::info,
           fortran::format("BOGUS value of DW", I(3, row), F(9, 3, x), F(9, 3, e3[0]), F(9, 3, e3[1]), F(9, 3, e3[2])));
    x = x > 0 ? 1.0f : -1.0f;
  }
  float err = 0;
  if (ilayer <= 10) {
    // Half the change of the offset over x - sx to x + sx, joined below with half the change
    // between the neighbouring layers' shapes.
    const float e1 = (offset(x + sx, a, b) - offset(x - sx, a, b)) / 2;
    const float e2 = (offset(x, kA[jm], kB[jm]) - offset(x, kA[jp], kB[jp])) / 2;
    err = std::sqrt(e1 * e1 + e2 * e2);
  } else {
    // Behind layer 10 the error depends on the sum alone: s = 1000 gives about 1.05, and below
    // about 340 the cap of 2.5 holds. dr is then at most 0.25 and passes the cut in SWLFT2.
    err = std::min(265.0f / std::pow(s, 0.8f), 2.5f);
  }
  r = (rb + offset(x, a, b)) / 10.0f;
  dr = err / 10.0f;
}

// Measures a radius per layer with SWRPO2, fits the line with QWLINF and takes theta from a
// separate sum over the surviving points. irow, mask and rlay hold 19 entries, layer 1 first; rlay
// stays 0 for a layer without a usable radius.
void SWLFT2(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, int& nused) {
  dtheta = -1, qual = -1, slope = -1, intercept = -1;
  const int level = sw_level();
  if (level > 2) {
    mail(fortran::format(" SWLFT2: IEND,ITOWER =", I(3, iend), I(3, itower)));
    std::string m = " SWLFT2: LYMSK: ";
    for (int k = 0; k < 19; ++k) m += mask[k] ? " T" : " F";
    mail(m);
  }
  float z[19], rr[19], sg[19], res[19];
  int layer_of[19], npts = 0, nb8 = 0;
  for (int l = 1; l <= 19; ++l) {
    rlay[l - 1] = 0;
    if (!mask[l - 1] || irow[l - 1] < 2 || irow[l - 1] > 31) continue;
    float r = 0, dr = 0, e3[3] = {};
    SWRPO2(iend, itower, l, irow[l - 1], r, dr, e3);
    // Written as negated tests so that a NaN is dropped along with the -999 of a failed layer.
    if (!(r > 0) || !(dr < 0.5f)) continue;
    // The floor on the error keeps a single point from dominating the fit and the later division
    // by sg finite.
    z[npts] = std::abs(sws::Z(l, itower, iend)), rr[npts] = r, sg[npts] = std::max(dr, 0.005f);
    layer_of[npts++] = l;
    rlay[l - 1] = r;
    if (l <= 8) ++nb8;
  }
  if (level > 2) {
    std::string line = " SWLFT2: RDW =";
    for (int k = 0; k < 19; ++k) line += fortran::format(F(6, 2, rlay[k]));
    to_stdout(line);
    to_stdout(fortran::format(" SWLFT2: NPTS =", I(3, npts), ", NBF8 =", I(3, nb8)));
  }
  auto fail = [&] {
    // A failure is told by nused = 0 and dtheta = -1, with the number of points kept as a negative
    // qual: three points give -3.
    nused = 0, qual = static_cast<float>(-npts), slope = intercept = 0, dtheta = -1, theta = 0;
  };
  if (npts < 4 || nb8 < 3) return fail();
  if (level > 2) {
    to_stdout(fortran::format(" SWLFT2: NPTS =", I(3, npts)));
    std::string zl = " Z =", rl = " R =";
    for (int k = 0; k < npts; ++k) zl += fortran::format(F(6, 1, z[k])), rl += fortran::format(F(6, 3, rr[k]));
    to_stdout(zl);
    to_stdout(rl);
  }
  float out[7];
  int ierr = 0;
  QWLINF(z, rr, sg, npts, 1, out, res, ierr);
  if (ierr != 0) {
    REPORT("SWLFT2", 2, Severity::error, "Failure in QWLINF");
    return fail();
  }
  qual = out[3] > 0 ? out[2] / out[3] : 0.0f;
  const int maxbad = SWCARD.I(swc::kClpar4);
  const float maxchi = SWCARD.R(swc::kClpar4 + 5), redcut = SWCARD.R(swc::kClpar4 + 6);
  int rejected = 0;
  float last = 9999.9f;
  // One point at most is dropped per pass, so never more than three in all; the first pass starts
  // from the residuals of the full fit.
  for (int pass = 0; pass < std::min(npts - maxbad, 3) && qual >= redcut && last >= maxchi; ++pass) {
    int worst = -1;
    float big = -1;
    for (int k = 0; k < npts; ++k) {
      const float v = (res[k] / sg[k]) * (res[k] / sg[k]);
      if (v > big) big = v, worst = k;
    }
    last = big;
    if (!(big > maxchi)) break;
    // The point is weighted out, not removed, so z, res and layer_of keep the same index. Its
    // squared pull becomes tiny and it is not chosen again.
    sg[worst] = 1000.0f;
    QWLINF(z, rr, sg, npts, 1, out, res, ierr);
    ++rejected;
    if (ierr != 0) {
      REPORT("SWLFT2", 2, Severity::error, "Failure in QWLINF");
      return fail();
    }
    qual = out[2];
  }
  double sw = 0, st = 0;
  nused = 0;
  for (int k = 0; k < npts; ++k) {
    const int l = layer_of[k];
    // Accepted points came in with an error below 0.5, so this test leaves out just the ones set
    // to 1000.
    if (l < 5 || l > 13 || !(sg[k] < 0.5f)) continue;
    const float w = kWeight[l - 5];
    // Sums for the least-squares slope of a line through the origin, so the fitted intercept plays
    // no part in theta. A single layer with z = 100 and r = 10 gives atan(0.1) = 0.0997.
    sw += w * z[k] * z[k], st += w * z[k] * rr[k];
    ++nused;
  }
  if (level > 3) to_stdout(fortran::format(" SWLFT2: THETAS =", F(12, 1, st), ", WTSUM =", F(12, 1, sw)));
  // The fit can succeed on points outside layers 5-13 alone; then theta is unset but slope,
  // intercept and qual still come from the fit.
  if (sw > 0) {
    theta = static_cast<float>(std::atan(st / sw));
    dtheta = static_cast<float>(1.0 / std::sqrt(sw));
  } else {
    nused = 0, theta = 0, dtheta = -1;
    REPORT("SWLFT2", 2, Severity::info,
           fortran::format("Not enough points to find theta: ", I(2, npts), ", NBAD:", I(2, rejected)));
  }
  intercept = out[0], slope = out[1];
}
