// Drift times of a track piece's hits turned into sector-frame points: the
// drift velocity and Lorentz angle of the side, the time corrections, the
// corrected wire position and the track-angle correction.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

constexpr float kC = 29.979246f;  // cm per ns

// Real word k of bank l, 0 when the bank is missing or shorter.
float rw(int l, int k) { return l > 0 && k >= 1 && k <= IQ(l - 1) ? Q(l + k) : 0.0f; }

// Zero counts as positive, so a slope of exactly 0 falls into the forward class. The four-hit
// version compares with >= to agree with this.
float sign_of(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

// The per-wire corrections of two sectors: velocity a0..a2 (shared), angle
// b0..b5 per sector. Only the rows known here are filled; a zero row means
// no correction.
struct VdalRow {
  int wire;
  float a[3], b4[6], b5[6];
};
// Rows are found by exact wire number, so a wire without a row keeps its velocity and angle. The
// zeros closing the last b5 leave a quadratic there.
constexpr VdalRow kVdal[] = {
    {97,
     {1.000214f, -2.291016E-7f, 5.877512E-11f},
     {0.990294f, 6.418909E-6f, -7.330503E-9f, 4.770615E-12f, -1.556065E-15f, 1.913396E-19f},
     {0.9974375f, 3.034155E-6f, -7.363521E-9f, 4.765144E-12f, -1.429204E-15f, 1.626742E-19f}},
    {128,
     {1.002096f, 3.443641E-7f, -1.417652E-10f},
     {1.072549f, 1.864855E-4f, -1.613088E-7f, 7.981626E-11f, -1.83934E-14f, 1.606659E-18f},
     {1.068374f, 1.009926E-4f, -1.312435E-7f, 6.030305E-11f, -1.303631E-14f, 1.055011E-18f}},
    {159,
     {0.9933884f, 9.230632E-6f, -2.398941E-9f},
     {0.9697542f, 7.964952E-5f, -1.666324E-7f, 8.670182E-11f, -2.229805E-14f, 2.160729E-18f},
     {1.106171f, 1.579189E-5f, 1.296146E-7f, 0.0f, 0.0f, 0.0f}},
};

}  // namespace

// Sums a Legendre series in x = -z/rho: term n is (n+1) (rho/350)^n P_n(x) kCoef[n]. JCCFTI takes
// the value at the origin as the reference by which turn_hits divides the value at a hit. For r =
// 0, z = 100 the first term is 2 * 0.2857 * (-1) * (-1.4317E-4), about 8.2E-5.
float JCBZ(float r, float z) {
  static constexpr float kCoef[11] = {0.43514f,   -1.4317E-4f, 1.9155E-3f, -1.7949E-4f, 3.3283E-5f, 2.8947E-5f,
                                      -4.6434E-3f, -5.8133E-5f, -6.0841E-3f, 2.2310E-4f, -8.2582E-3f};
  // Only z is limited; beyond 250 on either side the value at the edge is used, while r enters as
  // given.
  z = std::clamp(z, -250.0f, 250.0f);
  const float rho = std::sqrt(r * r + z * z);
  // At the origin x would be 0/0. The value returned is the constant the sum below starts from, so
  // the two literals must stay equal.
  if (rho == 0.0f) return 0.43514f;
  const float x = -z / rho;
  float p[11];
  p[0] = 1.0f;
  p[1] = x;
  // Each polynomial is built from the two before it, which is why p[0] and p[1] are set first and
  // the order must ascend.
  for (int n = 2; n <= 10; ++n)
    p[n] = (static_cast<float>(2 * n - 1) * x * p[n - 1] - static_cast<float>(n - 1) * p[n - 2]) / static_cast<float>(n);
  float sum = 0.43514f, u = 1.0f;
  for (int n = 1; n <= 10; ++n) {
    u *= rho / 350.0f;
    sum += static_cast<float>(n + 1) * u * p[n] * kCoef[n];
  }
  return sum;
}

// Changes v and alpha in place, or leaves both untouched when no correction applies. turn_hits
// calls it for real data once the drift time has its offsets, and before the sine and cosine of
// alpha are taken.
void JCVDAL(int isec, int iwire, int ientry, float t, float& alpha, float& v) {
  const int exp = CRO.I(cro::kExperiment);
  if (exp < 11 || exp > 999 || (isec != 4 && isec != 5)) return;
  const VdalRow* row = nullptr;
  for (const VdalRow& r : kVdal)
    if (r.wire == iwire) row = &r;
  if (row == nullptr) return;
  const float* b = isec == 4 ? row->b4 : row->b5;
  if (row->a[0] == 0.0f || b[0] == 0.0f) return;
  // Sector 4 is corrected only for positive entries and sector 5 only for negative ones, so one
  // side of each sector keeps its values.
  if ((isec == 4 && ientry < 0) || (isec == 5 && ientry > 0)) return;
  // The factor is a quadratic in the drift time. For wire 97 and t = 1000 it is 1.000214 -
  // 0.000229 + 0.000059, about 1.000044.
  v *= row->a[0] + row->a[1] * t + row->a[2] * t * t;
  float poly = 0.0f, tn = 1.0f;
  for (int k = 0; k < 6; ++k, tn *= t) poly += b[k] * tn;
  // The polynomial scales the tangent of the angle, not the angle itself, so the result goes back
  // through atan.
  alpha = std::atan(std::tan(alpha) * poly);
}

namespace {

// The constants of one call of JCCFTI, handed to its loop over the hits by
// value: held where they fit in registers (a lambda's captured references
// made each of them a load at every hit).
struct Setup {
  // The sector number is the caller's own value; the four after navail are bank addresses, where 0
  // or less means no bank and makes rw return 0.
  int isec, navail, drift, defl, dcorr, gc;
  // ca0 and sa0 hold the cosine and sine of alpha0 only for simulated digits without calibration.
  // In the other cases turn_hits works them out anew for each hit.
  float bz0, v0, alpha0, wire0, pitch, stagger0, deflection0, sag0, sag_x, sag_y, ca0, sa0;
  // Elements 0 to 3 are the drift-distance limits of the four angle classes. Element 4 replaces
  // them in the comparison alone when last_limit is set.
  float limits[5];
  bool class_by_direction, last_limit;
};

#if defined(__SSE2__)
// Four hits of simulated digits without calibration turned at once, each
// lane the steps of turn_hits<false, false> on its floats; false (nothing
// written) when a hit or wire number is illegal, for the one-hit steps to
// report it.
[[gnu::always_inline]] inline bool turn_four_simulated(const Setup& setup, const int32_t* itime,
                                                       const int32_t* iwire, const int32_t* list, const float* z,
                                                       const float* slope, float* x, float* y, float* zout) {
  alignas(16) int32_t wires[4], times[4];
  alignas(16) float lens[4];
  // The list points at hits in any order, so their values are gathered one by one. All four are
  // checked here, before the first store to the outputs, which is what lets the caller redo the
  // group hit by hit.
  for (int j = 0; j < 4; ++j) {
    const int h = std::abs(list[j]);
    if (h < 1 || h > setup.navail) return false;
    const int w = iwire[h - 1];
    if (w < 1 || w > 159) return false;
    wires[j] = w;
    times[j] = itime[h - 1];
    lens[j] = CJDPAR.R(505 + w);
  }
  // The constant sign has just the sign bit set; and-not with it gives the absolute value in the
  // steps below.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
  const __m128 ca = _mm_set1_ps(setup.ca0), sa = _mm_set1_ps(setup.sa0), v = _mm_set1_ps(setup.v0);
  // The side p (+1 for a positive entry) and the stagger sign q (+1 on an odd wire).
  const __m128i wi = _mm_load_si128(reinterpret_cast<const __m128i*>(wires)), ione = _mm_set1_epi32(1);
  const __m128 plus = _mm_castsi128_ps(
      _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(list)), _mm_setzero_si128()));
  const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(wi, ione), ione));
  const __m128 p = _mm_or_ps(_mm_and_ps(plus, one), _mm_andnot_ps(plus, _mm_set1_ps(-1.0f)));
  const __m128 q = _mm_or_ps(_mm_and_ps(odd, one), _mm_andnot_ps(odd, _mm_set1_ps(-1.0f)));
  const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(times))),
                              _mm_set1_ps(100.0f));
  const __m128 zi = _mm_loadu_ps(z), sl = _mm_loadu_ps(slope), len = _mm_load_ps(lens);
  const __m128 fw = _mm_cvtepi32_ps(wi);
  __m128 wx = _mm_add_ps(_mm_set1_ps(setup.wire0), _mm_mul_ps(fw, _mm_set1_ps(setup.pitch)));
  // A zero length makes the division infinite or NaN, and the mask then turns that lane into 0, as
  // the one-hit step does with its condition.
  const __m128 zl = _mm_and_ps(_mm_cmpneq_ps(len, zero), _mm_div_ps(zi, len));
  const __m128 f0 = _mm_sub_ps(one, _mm_mul_ps(zl, zl)), floor = _mm_set1_ps(-0.2f);
  const __m128 low = _mm_cmplt_ps(f0, floor);  // std::max(f0, -0.2f)
  const __m128 f = _mm_or_ps(_mm_and_ps(low, floor), _mm_andnot_ps(low, f0));
  const __m128 de = _mm_mul_ps(_mm_andnot_ps(sign, _mm_mul_ps(_mm_set1_ps(setup.deflection0), f)), q);
  const __m128 st = _mm_mul_ps(_mm_set1_ps(std::fabs(setup.stagger0)), q);
  const __m128 g0f = _mm_mul_ps(_mm_set1_ps(setup.sag0), f);
  wx = _mm_sub_ps(wx, _mm_mul_ps(g0f, _mm_set1_ps(setup.sag_x)));
  // Adding zero repeats the one-hit step, where wy starts at 0 and is added to; it also turns a
  // negative zero into a positive one.
  const __m128 wy = _mm_add_ps(zero, _mm_sub_ps(_mm_add_ps(st, de), _mm_mul_ps(g0f, _mm_set1_ps(setup.sag_y))));
  const __m128 xd = _mm_add_ps(_mm_mul_ps(wx, ca), _mm_mul_ps(wy, sa));
  const __m128 yd = _mm_sub_ps(_mm_mul_ps(wy, ca), _mm_mul_ps(wx, sa));
  const __m128 ratio = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(sl, ca), sa), _mm_add_ps(_mm_mul_ps(sl, sa), ca));
  const __m128 g1 = _mm_sqrt_ps(_mm_add_ps(one, _mm_mul_ps(ratio, ratio))), cap = _mm_set1_ps(100.0f);
  const __m128 over = _mm_cmplt_ps(cap, g1);  // std::min(g1, 100.0f)
  const __m128 g = _mm_or_ps(_mm_and_ps(over, cap), _mm_andnot_ps(over, g1));
  const __m128 forward =
      setup.class_by_direction
          ? _mm_cmpge_ps(_mm_div_ps(_mm_add_ps(sa, _mm_mul_ps(sl, ca)), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(sl, sl), one))),
                         zero)
          : _mm_cmpge_ps(sl, zero);
  const __m128 same = _mm_cmpgt_ps(_mm_mul_ps(q, p), zero);
  // The class (dir > 0 ? 0 : 1) ^ (q p > 0 ? 0 : 3): 0, 1 on the same side, 3, 2 on the other.
  auto pick = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
  const float* lim = setup.limits;
  const __m128 dl = pick(same, pick(forward, _mm_set1_ps(lim[0]), _mm_set1_ps(lim[1])),
                         pick(forward, _mm_set1_ps(lim[3]), _mm_set1_ps(lim[2])));
  // The common limit only decides which formula applies; the amount added beyond it still comes
  // from the class's own dl.
  const __m128 limit = setup.last_limit ? _mm_set1_ps(lim[4]) : dl;
  const __m128 beyond = setup.v0 != 0.0f ? _mm_div_ps(_mm_mul_ps(_mm_sub_ps(g, one), dl), v) : zero;
  const __m128 tf = pick(_mm_cmplt_ps(_mm_mul_ps(v, t), limit), _mm_mul_ps(g, t), _mm_add_ps(t, beyond));
  const __m128 yd_d = _mm_add_ps(yd, _mm_mul_ps(p, _mm_andnot_ps(sign, _mm_mul_ps(v, tf))));
  _mm_storeu_ps(x, _mm_sub_ps(_mm_mul_ps(xd, ca), _mm_mul_ps(yd_d, sa)));
  _mm_storeu_ps(y, _mm_add_ps(_mm_mul_ps(yd_d, ca), _mm_mul_ps(xd, sa)));
  _mm_storeu_ps(zout, zi);
  return true;
}
#endif

// The hits turned with the calibration's and real data's steps known at
// compile time; tof gets the running time of flight when all were turned.
template <bool calibrated, bool real>
bool turn_hits(const Setup setup, const int32_t* itime, const int32_t* iwire, const int32_t* istat, int nh,
               const int32_t* list, const float* z, const float* slope, float& tof, float* x, float* y, float* zout) {
  const int isec = setup.isec, navail = setup.navail, drift = setup.drift, defl = setup.defl, dcorr = setup.dcorr,
            gc = setup.gc;
  const float bz0 = setup.bz0, v0 = setup.v0, alpha0 = setup.alpha0, wire0 = setup.wire0, pitch = setup.pitch,
              stagger0 = setup.stagger0, deflection0 = setup.deflection0, sag0 = setup.sag0, sag_x = setup.sag_x,
              sag_y = setup.sag_y, ca0 = setup.ca0, sa0 = setup.sa0;
  const float limits[5] = {setup.limits[0], setup.limits[1], setup.limits[2], setup.limits[3], setup.limits[4]};
  const bool class_by_direction = setup.class_by_direction, last_limit = setup.last_limit;
  // The time of flight is summed in a local copy and handed back only at the end, so a failing hit
  // leaves the caller's value as it was.
  float running_tof = tof;
  float prev[3] = {0.0f, 0.0f, 0.0f};
  int i = 0;
#if defined(__SSE2__)
  // Simulated digits without calibration: their hits do not depend on one
  // another, four are turned at a time (a group with an illegal number
  // goes to the one-hit steps, which report it).
  if constexpr (!calibrated && !real) {
    // With ten hits, two groups cover 0 to 7 and the loop below turns 8 and 9. After a break i
    // still points at the start of the refused group, so the good hits in it are turned before the
    // bad one is reported.
    for (; i + 3 < nh; i += 4) {
      if (!turn_four_simulated(setup, itime, iwire, list + i, z + i, slope + i, x + i, y + i, zout + i)) break;
      // Keeps the common block as the one-hit steps leave it, holding the velocity of the last hit
      // turned.
      CJACTP.R(3) = v0;
    }
  }
#endif
  // A failure ends the loop at once; points of earlier hits have by then been written to x, y and
  // zout.
  for (; i < nh; ++i) {
    const int e = list[i];
    // The size of an entry is the hit number counted from 1, its sign the side of the wire. Entry
    // -7 is hit 7, read at index 6, with p = -1.
    const int h = std::abs(e);
    if (h < 1 || h > navail) {
      REPORT("JCCFTI", 2, Severity::warning,
             fortran::format("Illegal hit number found in sec. ", fortran::I(2, isec), " hit ", fortran::I(9, e)));
      return false;
    }
    const float p = e > 0 ? 1.0f : -1.0f;
    const int w = iwire[h - 1];
    // Digits count hundredths of a nanosecond: 12345 becomes 123.45.
    const float t0 = static_cast<float>(itime[h - 1]) / 100.0f;
    const float zi = z[i];
    const float sl = slope[i];
    if (w < 1 || w > 159) {
      REPORT("JCCFTI", 1, Severity::warning,
             fortran::format("Illegal wire number found in sec. ", fortran::I(2, isec), " wire ", fortran::I(9, w)));
      return false;
    }
    const float fw = static_cast<float>(w);
    // Drift velocity and Lorentz angle.
    float v, alpha;
    if (calibrated) {
      v = rw(drift, p > 0 ? 42 : 43);
      alpha = rw(drift, p > 0 ? 44 : 45);
      // Wire 1 gives r = 0.255 and wire 159 gives 1.835; the cubics below are in this scaled
      // radius, and 100 r serves as the radius for the field.
      const float r = (fw + 24.5f) / 100.0f;
      const int vf = p > 0 ? 46 : 50, af = p > 0 ? 54 : 58;
      // A zero leading coefficient means no cubic is stored, and v stays as read instead of being
      // multiplied by zero. The angle is treated likewise.
      if (rw(drift, vf) != 0.0f)
        v *= rw(drift, vf) + rw(drift, vf + 1) * r + rw(drift, vf + 2) * r * r + rw(drift, vf + 3) * r * r * r;
      if (rw(drift, af) != 0.0f)
        alpha *= rw(drift, af) + rw(drift, af + 1) * r + rw(drift, af + 2) * r * r + rw(drift, af + 3) * r * r * r;
      const float d0 = t0 * v;
      // The field is taken halfway along the drift path, d0/2 from the wire, with a and b the
      // components along and across the radius. The tangent of alpha then scales with the field
      // relative to the centre.
      const float a = 100.0f * r - p * (d0 / 2.0f) * std::sin(alpha), b = (d0 / 2.0f) * std::cos(alpha);
      alpha = std::atan(std::tan(alpha) * JCBZ(std::sqrt(a * a + b * b), zi) / bz0);
    } else {
      v = v0;
      alpha = alpha0;
    }
    // Drift time.
    float t = t0;
    if (real) {
      // The second word counts only when it differs from the first; two equal words give no sector
      // offset.
      const float t0s = rw(drift, 2) != rw(drift, 1) ? rw(drift, 2) : 0.0f;
      // The bracket is negative for each legal wire: -10920.25 at wire 80 and 6241 - 10920.25 =
      // -4679.25 at wires 1 and 159.
      const float t0w = rw(drift, 4) * fw + rw(drift, 9) * ((fw - 80.0f) * (fw - 80.0f) - 10920.25f);
      float tp = 0.0f;
      // The first status bit wins when both are set. With neither set no z-dependent time is taken
      // off.
      if (istat[h - 1] & 32768) tp = zi * rw(drift, 99);
      else if (istat[h - 1] & 65536) tp = -zi * rw(drift, 99);
      t = t0 + t0s + t0w - tp;
    }
    // Stored before JCVDAL, so the common block holds the velocity without that correction.
    CJACTP.R(3) = v;
    if (real) JCVDAL(isec, w, e, t, alpha, v);
    // The wire's position.
    float wx = wire0 + fw * pitch, wy = 0.0f;
    const float len = CJDPAR.R(505 + w);
    const float zl = len != 0.0f ? zi / len : 0.0f;
    // This term uses wx before the sag is taken off, so it has to stay ahead of the sag step.
    if (real && calibrated) wy = -rw(gc, 17) * wx * zl;
    // A parabola along the wire: 1 in the middle, 0.75 at half its length scale, 0 at zl = 1. The
    // floor of -0.2 stops it from growing without bound for a z far outside.
    const float f = std::max(1.0f - zl * zl, -0.2f);
    const float q = (w % 2 == 1) ? 1.0f : -1.0f;
    float de, st, g0;
    if (calibrated) {
      // The calibrated deflection carries its own sign from the bank; the uncalibrated one below
      // takes its sign from the wire's parity.
      de = rw(defl, w) * f;
      st = std::fabs(rw(drift, 7)) * q;
      g0 = rw(drift, 6);
    } else {
      de = std::fabs(deflection0 * f) * q;
      st = std::fabs(stagger0) * q;
      g0 = sag0;
    }
    wx -= g0 * f * sag_x;
    wy += st + de - g0 * f * sag_y;
    float ca = ca0, sa = sa0;
    if (calibrated || real) ca = std::cos(alpha), sa = std::sin(alpha);
    // Turning by alpha lets the drift run along y alone, so the drift distance is simply added to
    // yd. The last steps of the loop turn the point back.
    const float xd = wx * ca + wy * sa, yd = wy * ca - wx * sa;
    if (real) {
      // Time of flight to this point.
      const float pt[3] = {xd, yd + p * std::fabs(v * t), zi};
      // The path is summed as straight pieces between successive points, so the order of the list
      // matters. The first hit adds nothing and keeps the starting time of flight.
      if (i > 0) {
        const float dx = pt[0] - prev[0], dy = pt[1] - prev[1], dz = pt[2] - prev[2];
        running_tof += std::sqrt(dx * dx + dy * dy + dz * dz) / kC;
      }
      std::copy(pt, pt + 3, prev);
      t -= std::fabs(running_tof);
      // The drift-distance and track-angle polynomial.
      if (dcorr > 0 && IQ(dcorr - 1) >= 161 && IQ(dcorr + w) != 0 && v != 0.0f) {
        // Twelve coefficients for the negative side come first, then twelve for the positive. With
        // offset 200, the negative side reads words 201 to 212 and the positive side 213 to 224.
        const int off = IQ(dcorr + w) + (p < 0 ? 0 : 12);
        const float d = v * t, th = std::atan(p * sl) - (alpha - 0.3473205f);
        float k[12];
        for (int j = 0; j < 12; ++j) k[j] = rw(dcorr, off + 1 + j);
        const float d2 = d * d, d3 = d2 * d, t2 = th * th, t3 = t2 * th;
        const float poly = k[0] * d + k[1] * d2 + k[2] * d3 + k[3] * d * th + k[4] * d * t2 + k[5] * d * t3 +
                           k[6] * d2 * th + k[7] * d2 * t2 + k[8] * d2 * t3 + k[9] * d3 * th + k[10] * d3 * t2 +
                           k[11] * d3 * t3;
        // The polynomial is a distance, and dividing by v makes it a time; v is known to be
        // nonzero here.
        t -= poly / v;
      }
    }
    // Track-angle factor.
    const float ratio = (sl * ca - sa) / (sl * sa + ca);
    const float g = std::min(std::sqrt(1.0f + ratio * ratio), 100.0f);
    if (real) {
      // Stagger time offset; without a stagger the deflection term has no scale.
      const float lean = st != 0.0f ? 1.0f + de / st : 1.0f;
      t += lean * ((0.83f + rw(drift, 13)) * (sl / std::sqrt(sl * sl + 1.0f)) * g - (0.33f + rw(drift, 12))) * q * p;
    }
    // Class of the angle correction, (3 - (dir + 2) q p) / 2 of the signs dir
    // and q p: 0 and 3 for dir = +1, 1 and 2 for dir = -1.
    const float dir = class_by_direction ? sign_of((sa + sl * ca) / std::sqrt(sl * sl + 1.0f)) : sign_of(sl);
    // For example, dir = -1 with q p = -1 gives 1 ^ 3 = 2, and dir = +1 with q p = -1 gives 0 ^ 3
    // = 3.
    const int k = (dir > 0.0f ? 0 : 1) ^ (q * p > 0.0f ? 0 : 3);
    float tf;
    if (calibrated) {
      const float dl = rw(drift, 93 + k);
      if (v * t < dl) {
        float n = 0.0f;
        // Short times get an added cubic; below word 74 the cubic is held at its value there, so
        // it cannot run away for small or negative times.
        if (real && t < rw(drift, 75)) {
          const float u = std::max(t, rw(drift, 74));
          n = -(rw(drift, 76) + rw(drift, 77) * u + rw(drift, 78) * u * u + rw(drift, 79) * u * u * u);
        }
        tf = g * t + n;
      } else {
        tf = t + (v != 0.0f ? (g - 1.0f) * dl / v : 0.0f);
      }
    } else {
      const float dl = limits[k];
      const float limit = last_limit ? limits[4] : dl;
      // Up to the limit the time is stretched by g; beyond it the gain stays fixed. With v =
      // 0.005, dl = limit = 1 and g = 1.1, t = 100 gives 110 and t = 300 gives 300 + 0.1 / 0.005 =
      // 320. Where limit equals dl the two formulas meet.
      tf = v * t < limit ? g * t : t + (v != 0.0f ? (g - 1.0f) * dl / v : 0.0f);
    }
    // The absolute value keeps the point on the side given by p even when the corrections have
    // made the time negative.
    const float d = p * std::fabs(v * tf);
    x[i] = xd * ca - (yd + d) * sa;
    y[i] = (yd + d) * ca + xd * sa;
    zout[i] = zi;
  }
  tof = running_tof;
  return true;
}

}  // namespace

// Picks one of four compiled forms of turn_hits and runs it over the list. On failure ierr is 1
// and tof is not written; with hits available but an empty list, tof becomes tof0 and ierr 0.
void JCCFTI(int isec, int navail, const int32_t* itime, const int32_t* iwire, const int32_t* istat, int nh,
            const int32_t* list, const float* z, const float* slope, float tof0, float& tof, float* x, float* y,
            float* zout, int& ierr) {
  ierr = 1;
  CJACTP.I(1) = isec;
  const bool is_real = CRO.I(cro::kExperiment) < 1000;
  const int version = is_real ? 0 : jc::simulation_version();
  // Clamped so that the look-ups of bank addresses stay within the 24 sectors; the unclamped
  // number still goes into the setup and the messages.
  const int s = isec < 1 ? 1 : isec > 24 ? 24 : isec;
  const int drift = CALKCJ.I(219 + s), defl = CALKCJ.I(317 + s), dcorr = CALKCJ.I(341 + s),
            gc = CALKCJ.I(395 + s);
  // All four banks are required together, and simulation version 125 is handled as uncalibrated
  // even when they exist.
  const bool is_calibrated =
      CALKCJ.I(1) > 0 && drift > 0 && defl > 0 && dcorr > 0 && gc > 0 && !(!is_real && version == 125);
  if (navail <= 0) return;
  const float bz0 = JCBZ(0.0f, 0.0f);
  // The chamber's constants, the same for every hit; simulated digits
  // without calibration keep the chamber's drift velocity and Lorentz angle.
  const float v0 = CJDPAR.R(177) * 1.0e-9f, alpha0 = CJDPAR.R(56), wire0 = CJDPAR.R(59), pitch = CJDPAR.R(60),
              stagger0 = CJDPAR.R(174), deflection0 = CJDPAR.R(175), sag0 = CJDPAR.R(176),
              sag_x = CJDPAR.R(77 + 2 * s), sag_y = CJDPAR.R(125 + 2 * s);
  const float limits[5] = {CJKONS.R(219), CJKONS.R(220), CJKONS.R(221), CJKONS.R(222), CJKONS.R(223)};
  float ca0 = 1.0f, sa0 = 0.0f;
  if (!is_calibrated && !is_real) ca0 = std::cos(alpha0), sa0 = std::sin(alpha0);
  // The simulation versions whose angle class and limit differ.
  const bool class_by_direction = version == 124, last_limit = !is_real && (version == 124 || version == 125);
  const Setup setup{isec, navail, drift, defl, dcorr, gc, bz0, v0, alpha0, wire0, pitch, stagger0, deflection0, sag0,
                    sag_x, sag_y, ca0, sa0, {limits[0], limits[1], limits[2], limits[3], limits[4]},
                    class_by_direction, last_limit};
  float running_tof = tof0;
  auto turn = [&]<bool calibrated, bool real>() {
    return turn_hits<calibrated, real>(setup, itime, iwire, istat, nh, list, z, slope, running_tof, x, y, zout);
  };
  const bool turned = is_calibrated ? (is_real ? turn.template operator()<true, true>()
                                               : turn.template operator()<true, false>())
                                    : (is_real ? turn.template operator()<false, true>()
                                               : turn.template operator()<false, false>());
  if (!turned) return;
  tof = running_tof;
  ierr = 0;
}

// Adds the sector and wire time offsets to the stored digits of real data in place, so a second
// call on the same event would add them again. ierr is -1 for simulation, 1 without the banks, 3
// without calibration and 0 when done.
void JCFNTT(int& ierr) {
  if (CRO.I(cro::kExperiment) >= 1000) {
    ierr = -1;
    return;
  }
  ierr = 1;
  const int dg = jc::cjdg();
  if (jc::cjra() <= 0 || dg <= 0) return;
  // The calibration is asked for once if it is not there, then tested again.
  if (CALKCJ.I(1) <= 0) JCCSLM();
  if (CALKCJ.I(1) <= 0) {
    ierr = 3;
    return;
  }
  ierr = 0;
  for (int s = 1; s <= 24 && s <= jc::nl(dg); ++s) {
    const int l = jc::link(dg, s);
    const int lt = jc::link(l, 4), lw = jc::link(l, 1), ln = jc::link(l, 3);
    if (!jc::named(l, "CJDS") || lt <= 0 || lw <= 0 || ln <= 0) continue;
    const int drift = CALKCJ.I(219 + s);
    const float t0s = rw(drift, 2) != rw(drift, 1) ? rw(drift, 2) : 0.0f;
    const int n = std::min({jc::word(l, 1), jc::nd(lt), jc::nd(ln)});
    for (int i = 1; i <= n; ++i) {
      const int w = IQ(ln + i);
      // The first wire number above 159 ends the sector; that digit and those after it keep their
      // times.
      if (w > 159) break;
      const float fw = static_cast<float>(w);
      const float t = static_cast<float>(IQ(lt + i)) / 100.0f + t0s + rw(drift, 4) * fw +
                      rw(drift, 9) * ((fw - 80.0f) * (fw - 80.0f) - 10920.25f);
      // Back to hundredths, cut towards zero: 123.456 is stored as 12345.
      IQ(lt + i) = static_cast<int32_t>(t * 100.0f);
    }
  }
}
