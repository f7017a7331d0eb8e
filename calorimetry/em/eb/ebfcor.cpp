// The barrel response functions: cubics in ln E tabulated at 90 polar
// samples for two particle kinds (1: electrons and photons, 2: photons),
// interpolated in 1/sin(theta) between samples, with a factor for the
// position inside a block. The rows the detector measured are kept; the
// others are fitted to the simulation's calibration sample (tools/ebcalib).
#include <algorithm>
#include <array>
#include <cmath>

#include "calorimetry/em/eb/detail/ebfcor_tables.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr float kPi = 3.1415927f, kHalfPi = 1.5707964f;
constexpr int kSamples = 90;

struct Window {
  float low, centre, high;
};

// The polar windows of the samples (rad): three isolated ones (145 deg
// region, 114 deg, 90 deg), then 87 by decreasing theta.
const std::array<Window, kSamples>& samples() {
  static const std::array<Window, kSamples> w = [] {
    std::array<Window, kSamples> t{};
    t[0] = {2.3039f, 2.3086f, 2.3133f};
    t[1] = {1.9902f, 1.9974f, 2.0046f};
    t[2] = {1.5621f, 1.5708f, 1.5795f};
    static constexpr float narrow[65] = {
        2.53f,  2.527f, 2.524f, 2.52f,  2.517f, 2.513f, 2.51f,  2.506f, 2.503f, 2.5f,   2.496f, 2.493f, 2.49f,
        2.487f, 2.483f, 2.48f,  2.477f, 2.473f, 2.47f,  2.467f, 2.464f, 2.461f, 2.458f, 2.454f, 2.451f, 2.448f,
        2.445f, 2.442f, 2.439f, 2.436f, 2.433f, 2.43f,  2.426f, 2.423f, 2.42f,  2.417f, 2.414f, 2.411f, 2.408f,
        2.405f, 2.402f, 2.399f, 2.396f, 2.394f, 2.391f, 2.388f, 2.385f, 2.382f, 2.379f, 2.376f, 2.373f, 2.37f,
        2.367f, 2.365f, 2.362f, 2.359f, 2.356f, 2.353f, 2.35f,  2.348f, 2.345f, 2.342f, 2.339f, 2.336f, 2.334f};
    for (int k = 0; k < 65; ++k) t[3 + k] = {narrow[k] - 0.001f, narrow[k], narrow[k] + 0.001f};
    static constexpr Window wide[22] = {
        {2.303f, 2.318f, 2.332f}, {2.273f, 2.289f, 2.303f}, {2.243f, 2.259f, 2.274f}, {2.212f, 2.228f, 2.243f},
        {2.179f, 2.195f, 2.211f}, {2.147f, 2.163f, 2.179f}, {2.113f, 2.13f, 2.147f},  {2.079f, 2.096f, 2.113f},
        {2.045f, 2.062f, 2.08f},  {2.01f, 2.027f, 2.045f},  {1.974f, 1.992f, 2.01f},  {1.938f, 1.956f, 1.974f},
        {1.901f, 1.92f, 1.938f},  {1.864f, 1.883f, 1.901f}, {1.827f, 1.845f, 1.864f}, {1.789f, 1.808f, 1.827f},
        {1.749f, 1.768f, 1.787f}, {1.711f, 1.73f, 1.749f},  {1.672f, 1.691f, 1.71f},  {1.633f, 1.652f, 1.671f},
        {1.594f, 1.613f, 1.632f}, {1.548f, 1.571f, 1.593f}};
    for (int k = 0; k < 22; ++k) t[68 + k] = wide[k];
    return t;
  }();
  return w;
}

// Coefficients c1-c4 of one sample.
using Row = std::array<float, 4>;
struct Measured {
  int type, sample;
  Row c;
};
using Table = std::array<std::array<Row, kSamples>, 2>;

// The tables: the rows fitted to the simulation's calibration sample, with
// the measured rows of kind 1 in their places.
const std::array<Table, 4>& tables() {
  static const std::array<Table, 4> t = [] {
    std::array<Table, 4> v{};
    for (int type = 0; type < 4; ++type)
      for (int kind = 0; kind < 2; ++kind)
        for (int s = 0; s < kSamples; ++s)
          for (int k = 0; k < 4; ++k) v[type][kind][s][k] = eb::detail::kFitted[type][kind][s][k];
    static constexpr Measured rows[] = {
        {1, 3, {0.6683f, 0.1928f, -0.04386f, 0.003801f}},
        {1, 4, {0.1111f, 0.03653f, 0.03212f, -0.0008791f}},
        {1, 69, {0.5293f, 0.235f, -0.04372f, 0.003156f}},
        {1, 90, {0.6966f, 0.1843f, -0.04182f, 0.003678f}},
        {2, 3, {0, 0, 0, 0}},
        {2, 4, {-0.06216f, -0.002787f, 0.007944f, -0.0008464f}},
        {2, 90, {0.0029228f, -0.00227f, 0.0010296f, -0.00012274f}},
        {3, 4, {0.2033f, -0.2271f, 0.5229f, -0.1136f}},
        {3, 90, {0.1701f, -0.09972f, 0.02853f, -0.003265f}},
        {4, 4, {0.05294f, 0.003461f, -0.0005697f, -0.000645f}},
        {4, 90, {0.008288f, -0.004783f, 0.001626f, -0.0001963f}}};
    for (const Measured& m : rows) v[m.type - 1][0][m.sample - 1] = m.c;
    return v;
  }();
  return t;
}

float cubic(const float* c, float l) { return c[0] + l * (c[1] + l * (c[2] + l * c[3])); }

struct Cache {
  float theta = -1000.0f;
  int ip1 = 0, ip2 = 0, loc = 0;
};
Cache& cache() {
  static Cache c;
  return c;
}

// Position inside the block, at the folded theta t of sample ip: the
// response falls towards the block's edges (none beyond 2.346 rad).
float block_factor(float t, int ip) {
  if (t > 2.346f) return 1.0f;
  const Window& w = samples()[ip - 1];
  const float edge = t >= w.centre ? w.high : w.low;
  float m = 1.0f, m0 = 1.0f;
  EBCOMO((t - w.centre) / (edge - w.centre), 0, m);
  if (ip == kSamples) EBCOMO(0.46875f, 0, m0), m /= m0;
  return m;
}

}  // namespace

void eb::reset_sample_cache() { cache() = Cache{}; }
XTAVO_JOB_RESET(eb::reset_sample_cache, kProcessor)

void EBCOMO(float x, int, float& f) {
  const float v = std::clamp(x, 0.0f, 1.0f);
  f = 1.0f - 0.03456f * v * v * v;
}

void EBCOPO(float th, int& ip1, int& ip2, int& loc, int& ifail) {
  Cache& c = cache();
  if (std::fabs(th - c.theta) < 1e-5f) {
    ip1 = c.ip1, ip2 = c.ip2, loc = c.loc, ifail = 0;
    return;
  }
  ip1 = ip2 = loc = ifail = 0;
  if (!(th >= 0.0f && th <= kPi)) {
    REPORT("EBCOPO", 1, Severity::error,
           fortran::format("Bad input TH=", F(10, 4, th), ", return without correction."));
    ifail = 1010;
    return;
  }
  const float t = th < kHalfPi ? kPi - th : th;
  const auto& s = samples();
  for (int k = 1; k <= 3; ++k)
    if (s[k - 1].low <= t && t <= s[k - 1].high) {
      loc = ip1 = k;
      c = {th, ip1, ip2, loc};
      return;
    }
  int k = 4;
  while (t < s[k - 1].low) {
    if (k == kSamples) {
      REPORT("EBCOPO", 2, Severity::error, fortran::format("Fail in finding the sample number at TH=", F(10, 4, th)));
      ifail = 2010;
      return;
    }
    ++k;
  }
  ip1 = k;
  ip2 = t >= s[k - 1].centre ? std::max(k - 1, 4) : std::min(k + 1, kSamples);
  c = {th, ip1, ip2, loc};
}

void EBCODA(int ip, int ictyp, int ipart, float* thw, float* coef, int& ncoef, int& ifail) {
  ifail = 0;
  if (ip < 1 || ip > kSamples) {
    REPORT("EBCODA", 1, Severity::error, fortran::format("Bad input IP=", I(5, ip), ", return without correction."));
    ifail = 1010;
  } else if (ictyp < 1 || ictyp > 4) {
    REPORT("EBCODA", 2, Severity::error,
           fortran::format("Bad input ICTYP=", I(5, ictyp), ", return without correction."));
    ifail = 1020;
  } else if (ipart < 1 || ipart > 2) {
    REPORT("EBCODA", 3, Severity::error,
           fortran::format("Bad input IPART=", I(5, ipart), ", return without correction."));
    ifail = 1030;
  }
  if (ifail != 0) return;
  const Window& w = samples()[ip - 1];
  thw[0] = w.low, thw[1] = w.centre, thw[2] = w.high;
  const Row& r = tables()[ictyp - 1][ipart - 1][ip - 1];
  for (int c = 0; c < 4; ++c) coef[c] = r[c];
  ncoef = 4;
}

float EBFCOR(float e, float th, int ictyp, int ipart) {
  const float fallback = ictyp == 1 ? 1.0f : 0.0f;
  if (ictyp > 4) {
    REPORT("EBFCOR", 1, Severity::error, fortran::format("Bad ICTYP=", I(5, ictyp), ". No correction."));
    return fallback;
  }
  const float ec = std::clamp(e, 0.5f, 50.0f), l = std::log(ec);
  float t = th < kHalfPi ? kPi - th : th;
  t = std::clamp(t, 0.0f, kPi);
  int ip1 = 0, ip2 = 0, loc = 0, ifail = 0, nc = 0;
  EBCOPO(t, ip1, ip2, loc, ifail);
  if (ifail != 0) {
    REPORT("EBFCOR", 2, Severity::error,
           fortran::format("Fail in EBCOPO with IFAIL=", I(5, ifail), ". No correction."));
    return fallback;
  }
  float w1[3], c1[4], w2[3], c2[4];
  EBCODA(ip1, ictyp, ipart, w1, c1, nc, ifail);
  if (ifail != 0) {
    REPORT("EBFCOR", 3, Severity::error,
           fortran::format("Fail in EBCODA with IFAIL=", I(5, ifail), ". No correction."));
    return fallback;
  }
  float value = cubic(c1, l);
  if (loc == 0) {
    EBCODA(ip2, ictyp, ipart, w2, c2, nc, ifail);
    if (ifail != 0) {
      REPORT("EBFCOR", 4, Severity::error, fortran::format("Fail in EBCODA. IFAIL=", I(5, ifail), ". No correction."));
      return fallback;
    }
    if (ip1 != ip2) {
      const float f2 = cubic(c2, l), u = 1.0f / std::sin(t);
      const float a = std::fabs(u - 1.0f / std::sin(w2[1])), b = std::fabs(u - 1.0f / std::sin(w1[1]));
      value = a + b > 0.0f ? (value * a + f2 * b) / (a + b) : value;
    }
  }
  if (ictyp == 2 && th < kHalfPi) value = -value;
  if (ictyp == 1 && loc == 0) value *= block_factor(t, ip1);
  return value;
}

void eb::fitted_row(int type, int kind, int sample, float c[4]) {
  for (int k = 0; k < 4; ++k) c[k] = eb::detail::kFitted[type - 1][kind - 1][sample - 1][k];
}

float eb::block_position_factor(float th) {
  float t = th < kHalfPi ? kPi - th : th;
  t = std::clamp(t, 0.0f, kPi);
  int ip1 = 0, ip2 = 0, loc = 0, ifail = 0;
  EBCOPO(t, ip1, ip2, loc, ifail);
  return ifail == 0 && loc == 0 ? block_factor(t, ip1) : 1.0f;
}
