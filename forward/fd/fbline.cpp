// FB lines: neighbouring tubes above threshold in a plane, and the line's
// position across the plane from the zeta value (a weighted asymmetry of
// the 7 tubes around the peak) through the algorithm that the tube-width
// pattern names.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::chain;
using zebra::bank::live;

int level() { return CRO.I(cro::kDebug); }

// Key, algorithm, windows, numerator weights, denominator weights.
constexpr int32_t kTable[28][17] = {
    {11111, 212, 1, 0, -1, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0},
    {22111, 212, 1, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0},
    {21111, 313, 1, 0, -1, -1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0},
    {32211, 222, 2, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0},
    {33221, 222, 2, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {32210, 222, 2, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0},
    {33220, 222, 2, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {3220, 222, 2, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {1111, 111, 1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {1110, 111, 1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {3322, 332, 3, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {1101111, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {1101110, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {1101100, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {101110, 101, 1, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
    {101100, 101, 1, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
    {2101100, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {2101110, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {2101111, 202, 1, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {2210110, 202, 1, 0, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0},
    {3221011, 202, 1, 0, 0, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1},
    {0, 220, 1, -1, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 22, 1, 0, 0, -1, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0},
    {0, -111, 1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {0, -222, 2, -1, -1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0},
    {0, -131, 3, -1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0},
    {0, 101, 3, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
    {0, 202, 3, -1, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0}};

// The zeta coefficients: groups "212" (4 a row, the first unused), "111",
// "222", "333", "101", "202" (3 a row), rows planes 1-3.
constexpr float kExpt13[57] = {
    -0.5f, 0.353761f, 1.19f, 0.0217517f, -0.5f, 0.346869f, 1.24f, 0.0263797f, -0.5f, 0.346445f, 1.2f, 0.0224822f,
    0.3113f, 1.053f, 0.0162f, 0.2674f, 0.8253f, -0.0792f, 0.3423f, 0.9262f, -0.0468f,
    0.3071f, 1.842f, -0.1193f, 0.2902f, 1.777f, -0.1939f, 0.2682f, 1.79f, -0.1035f,
    0, 0, 0, 0.1604f, 2.927f, 0.0104f, 0, 0, 0,
    1.345f, 0, 0, 1.328f, 0, 0, 1.192f, 0, 0,
    1.3f, 0, 0, 1.359f, 0, 0, 1.198f, 0, 0};
// Same layout as kExpt13, which FBZETA and FBZEPR index by fixed offsets. The last two groups have
// only their first coefficient, so positions there are proportional to zeta.
constexpr float kExpt4[57] = {
    -0.5f, 0.361f, 1.428f, 0.05105f, -0.5f, 0.3587f, 1.359f, 0.04595f, -0.5f, 0.3733f, 1.439f, 0.05296f,
    0.2038f, 0.9201f, 0.016f, 0.2454f, 0.7472f, 0.0121f, 0.2615f, 0.9943f, 0.0144f,
    0.337f, 1.889f, -0.3089f, 0.3227f, 1.828f, -0.2741f, 0.3271f, 1.868f, -0.2948f,
    0, 0, 0, 0.1994f, 2.787f, -0.1296f, 0, 0, 0,
    1.507f, 0, 0, 1.483f, 0, 0, 1.28f, 0, 0,
    1.421f, 0, 0, 1.386f, 0, 0, 1.23f, 0, 0};
// The third coefficient of the first four groups is 0, which switches off the cubic term in
// sigmoid().
constexpr float kMonteCarlo[57] = {
    -0.5f, 0.2527f, 1.0237f, 0, -0.5f, 0.246f, 1.0203f, 0, -0.5f, 0.2319f, 1.0068f, 0,
    0.2259f, 0.9987f, 0, 0.226f, 1.01f, 0, 0.2147f, 0.9928f, 0,
    0.2052f, 1.95f, 0, 0.1802f, 1.865f, 0, 0.1428f, 1.746f, 0,
    0, 0, 0, 0.103f, 2.63f, 0, 0, 0, 0,
    0.980774f, 0.482088f, -0.251285f, 0.811714f, 0.759276f, -0.385599f, 0.639926f, 0.830532f, -0.355234f,
    1.00832f, 0.70269f, -0.4263f, 0.872082f, 0.851012f, -0.475614f, 0.686625f, 0.908238f, -0.423587f};

// The set FBZETA holds and the experiment it was loaded for.
float g_coef[57];
// No experiment number loaded yet; -1 makes the next FBZETA call load a set.
int g_coef_experiment = -1;

void load(const float* from, float* c, const char* text) {
  std::copy(from, from + 57, c);
  RCREP = fortran::fixed(text, 132);
}

// The tube value that counts in the position: the plane value times the
// tube's factor (unless the calibration is switched off); hit when at least
// -r, not hit when the factor is 0.
struct Tube {
  int v;
  bool hit;
};
Tube tube(int pl, int cp, int t, bool undead) {
  const int raw = IQ(pl + t);
  const float f = Q(cp + t);
  // A zero factor marks a dead tube. With undead set the factor is neither tested nor applied.
  if (!undead && f == 0.0f) return {0, false};
  const int v = undead ? raw : static_cast<int>(static_cast<float>(raw) * f);
  // Word 33 is 0 for raw data, so there a tube below the baseline is not hit; for dense data with
  // a reference of 200, values down to -200 still count.
  return {v, v >= -IQ(pl + 33)};
}

// An odd function of zeta running from -a/2 to a/2. With s = 0.25, b = 0 and zeta = 0.5, x is 2
// and the result 0.381 a. A zero s, as in the unfilled rows of group 333, gives 0 instead of a
// division by zero, and the clamp keeps the exponential in range.
float sigmoid(float zeta, float s, float a, float b) {
  float x = s != 0.0f ? zeta / s : 0.0f;
  if (b != 0.0f) x = (1.0f - b * x * x) * x;
  x = std::clamp(x, -27.63f, 27.63f);
  return a * (1.0f / (1.0f + std::exp(-x)) - 0.5f);
}

}  // namespace

namespace fb {
// k counts from 1 and is not checked; it must lie in 1 to 28.
const int32_t* entry(int k) { return kTable[k - 1]; }
}  // namespace fb

namespace fb::detail {
// Forgetting the experiment number is enough: the next FBZETA call then overwrites the whole
// coefficient set.
void reset_line_state() { g_coef_experiment = -1; }
XTAVO_JOB_RESET(reset_line_state, kProcessor)
}  // namespace fb::detail

void FBZED3(float* c) { load(kExpt13, c, "FB Zeta coefficients initialised for DA Expt 1-3 "); }
void FBZED4(float* c) { load(kExpt4, c, "FB Zeta coefficients initialised for DA Expt 4 "); }
void FBZEMC(float* c) { load(kMonteCarlo, c, "FB Zeta coefficients initialised for MC "); }

void FBZEPR(const float* c) {
  struct Group {
    const char* label;
    int first, per_row;
  };
  // Start offsets in the 57 coefficients: three rows of 4 fill 0-11, then each group takes three
  // rows of 3. FBZETA uses the same offsets, so a change of layout must be made in both.
  static constexpr Group kGroups[6] = {{"212", 0, 4}, {"111", 12, 3}, {"222", 21, 3},
                                       {"333", 30, 3}, {"101", 39, 3}, {"202", 48, 3}};
  for (const Group& g : kGroups) {
    print_line(fortran::format(X(4), "Zeta function coefficients Alg ", A(g.label)));
    for (int r = 1; r <= 3; ++r) {
      std::string line = fortran::format(X(10), I(4, r));
      for (int k = 0; k < g.per_row; ++k) line += fortran::field(F(12, 4, c[g.first + g.per_row * (r - 1) + k]));
      print_line(line);
    }
  }
  print_line("");
}

void FBLINE() {
  const int p = FBWORK.I(3);
  const int pl = FBLINK.I(6), cp = FBLINC.I(5);
  const int T = FBCOEF.I(fbc::kLineThresh), H = FBCOEF.I(fbc::kLinePeak), N = FBCOEF.I(fbc::kLineTubes);
  int v[33];
  // Calibrated values, cut to integers; a dead tube becomes 0.
  for (int t = 1; t <= 32; ++t) v[t] = static_cast<int>(static_cast<float>(IQ(pl + t)) * Q(cp + t));
  bool in = false;
  int first = 0, last = 0, peak_tube = 0, peak = 0, sum = 0, falls = 0, mask = 0, prev = 0, lines = 0;
  for (int t = 1; t <= 32; ++t) {
    if (!in) {
      // first is the tube before the line, so last - first is the number of tubes: tubes 5 to 7
      // give first = 4, last = 7 and a length of 3.
      if (v[t] > T) in = true, first = t - 1, last = t, peak_tube = t, peak = v[t], sum = v[t], falls = 0, mask = 0;
      prev = v[t];
      continue;
    }
    // A dead tube inside a line does not end it, though its value is 0. It sets a bit counted from
    // the line's first tube: with first = 4, tube 6 sets bit 1. prev is left alone, so the next
    // tube is compared with the last live one.
    if (Q(cp + t) == 0.0f) {
      mask |= 1 << (t - first - 1);
      continue;
    }
    sum += v[t];
    // Counts tubes in a row that do not rise; equal values count too. The third one ends the line,
    // which separates two neighbouring pulses that never drop below T between them.
    falls = v[t] > prev ? 0 : falls + 1;
    if (v[t] > peak) peak = v[t], peak_tube = t;
    if (v[t] < T || t == 32 || falls > 2) {
      in = false;
      // A closing tube below T is left out of the line; one that closes it by the falls or at the
      // plane's edge belongs to it.
      last = v[t] < T ? t - 1 : t;
      if (last - first >= N && peak > H) {
        // The plane link is read afresh before each lift, and again for the reference link below,
        // because MZLIFT may move banks.
        int32_t sup = FBLINK.I(6);
        int32_t l = 0;
        MZLIFT(ixevent(), l, sup, -2, fbb::desc(fbb::kLine), 0);
        IQ(l - 5) = ++lines;
        IQ(l + 1) = first, IQ(l + 2) = last, IQ(l + 3) = peak_tube, IQ(l + 6) = mask;
        Q(l + 16) = static_cast<float>(peak), Q(l + 17) = static_cast<float>(sum);
        // Its plane bank, read at the peak tube (word 3).
        LQ(l - 2) = FBLINK.I(6);
      } else if (level() > 4) {
        print_line(fortran::format(" FBLINE REJ ", I(6, first), I(6, last), I(6, peak)));
      }
    }
    prev = v[t];
  }
  // Positions are computed once all lines of the plane are stored. FBLPOS takes its line from
  // FBLINK 7, not from an argument.
  for (int l : chain(zebra::bank::down(FBLINK.I(6), 2))) {
    FBLINK.I(7) = l;
    FBLPOS();
  }
  // Written even when it is 0; FBBAT adds this word to its line count.
  IQ(FBLINK.I(5) + p + 3) = lines;
  if (lines == 0 && level() > 3) REPORT("FBLINE", 1, Severity::warning, "No LINE found in plane");
}

void FBLPOS() {
  const int l = FBLINK.I(7), pl = FBLINK.I(6), cp = FBLINC.I(5);
  const int q = FBWORK.I(2), p = FBWORK.I(3);
  const int k = IQ(l + 3);
  FBLINK.I(8) = pl;
  const bool undead = FBCTL.I(fbctl::kUndead) != 0;
  // Index 1 to 7 stands for tubes k - 3 to k + 3, with the peak at 4. A tube outside the plane or
  // not hit keeps width code 0 and value 0.
  int c[8] = {}, a[8] = {};
  int fwd = 0, mir = 0;
  for (int i = 1; i <= 7; ++i) {
    const int t = k - 4 + i;
    if (t >= 1 && t <= 32) {
      const Tube u = tube(pl, cp, t, undead);
      if (u.hit) c[i] = fbg::width_code(q, p, t), a[i] = u.v;
    }
    FBWORK.I(3 + i) = c[i];
    FBWORK.I(10 + i) = a[i];
  }
  // The width codes become decimal digits, read in both directions: 0, 2, 2, 1, 1, 1, 0 gives
  // 221110 forward and 111220 mirrored.
  for (int i = 1; i <= 7; ++i) fwd = 10 * fwd + c[i], mir = 10 * mir + c[8 - i];
  IQ(l + 4) = fwd;
  // The neighbour ratios use the stored plane values without the calibration factors, and stay 0
  // when the peak value is 0 or the neighbour lies outside the plane.
  if (k < 32 && IQ(pl + k) != 0) Q(l + 18) = static_cast<float>(IQ(pl + k + 1)) / static_cast<float>(IQ(pl + k));
  if (k > 1 && IQ(pl + k) != 0) Q(l + 19) = static_cast<float>(IQ(pl + k - 1)) / static_cast<float>(IQ(pl + k));
  // With both neighbours of the peak hit, only the middle five digits count, and table entries
  // 1-11 are searched: 1111111 becomes 11111. Otherwise all seven digits are compared with entries
  // 12-21.
  const bool five = c[3] != 0 && c[5] != 0;
  const int kf = five ? fwd / 10 % 100000 : fwd, km = five ? mir / 10 % 100000 : mir;
  int match = 0, sign = 0;
  for (int e = five ? 1 : 12; e <= (five ? 11 : 21) && !match; ++e) {
    // The forward reading is tried first, so a symmetric pattern gets sign +1.
    if (kTable[e - 1][0] == kf) match = e, sign = 1;
    else if (kTable[e - 1][0] == km) match = e, sign = -1;
  }
  if (!match) {
    if (level() > 3)
      REPORT("FBLPOS", 1, Severity::warning,
             fortran::format(A("Bad tube configuration "), I(8, kf), A("/"), I(8, km)));
    // Bit 0 of the line's status word marks a line without position; bit 1, set further down, one
    // with a position.
    IQ(l) |= 1;
    return;
  }
  const int32_t* e = kTable[match - 1];
  IQ(l + 5) = sign * e[1];
  float zeta[3], pos[3];
  int ok = 0;
  // Magnitude 7 asks for the positions at zeta minus and plus its error as well; the sign gives
  // the reading direction.
  FBZETA(e, a + 1, 7 * sign, zeta, pos, ok);
  if (!ok) {
    IQ(l) |= 1;
    Q(l + 11) = 99.0f, Q(l + 12) = 999.0f;
    return;
  }
  IQ(l) |= 2;
  // Bit p - 1 of the quadrant's status records that plane p has a line with a position.
  IQ(FBLINK.I(5)) |= 1 << (p - 1);
  auto cum = [&](int t) { return static_cast<float>(fbg::cum_width(q, p, std::clamp(t, 1, 32))); };
  float u;
  // The origin is normally the peak tube plus half its width code: cum(k) = 10, code 2 and pos 0.1
  // give u = 11.1. When a neighbour is missing, the origin moves to that neighbour plus 0.5, and
  // the clamp in cum covers a peak at the plane's edge.
  if (c[3] == 0) u = cum(k - 1) + pos[1] + 0.5f;
  else if (c[5] == 0) u = cum(k + 1) + pos[1] + 0.5f;
  else u = static_cast<float>(c[4]) / 2.0f + cum(k) + pos[1];
  const float w = fbg::width(p), o = fbg::offset(p);
  Q(l + 11) = u;
  Q(l + 12) = w * u + o;
  Q(l + 13) = (pos[0] - pos[1]) * w;
  Q(l + 14) = (pos[2] - pos[1]) * w;
  Q(l + 15) = zeta[1];
  if (fwd == 1111111) FBZECA(a + 1);
}

void FBZETA(const int32_t* e, const int* a, int d, float* zeta, float* pos, int& ok) {
  ok = 0;
  const int x = CRO.I(cro::kExperiment);
  // The coefficients are loaded on first use and again when the experiment number changes: below
  // 4, 4 to 999, and from 1000 on the Monte Carlo set.
  if (x != g_coef_experiment) {
    g_coef_experiment = x;
    if (x < 4) FBZED3(g_coef);
    else if (x < 1000) FBZED4(g_coef);
    else FBZEMC(g_coef);
    REPORT("FBZECF", x % 1000, Severity::info);
    if (level() > 3) FBZEPR(g_coef);
  }
  const int m = e[1];
  float n = 0, s = 0, q = 0, r = 0;
  // This pattern uses fixed sums instead of the table weights. Each outer pair is added before its
  // absolute value is taken, so values of opposite sign cancel within a pair.
  if (e[0] == 11111) {
    n = static_cast<float>(a[4] + a[5] - a[1] - a[2]);
    s = static_cast<float>(std::abs(a[1] + a[2]) + std::abs(a[4] + a[5]));
    q = r = static_cast<float>(a[3]);
  } else {
    for (int k = 1; k <= 7; ++k) {
      // A mirrored match reads the tubes backwards, so that the weights meet the pattern they were
      // written for.
      const float v = static_cast<float>(d >= 1 ? a[k - 1] : a[7 - k]);
      n += v * e[2 + k], s += std::fabs(v * e[2 + k]);
      q += v * e[9 + k], r += std::fabs(v * e[9 + k]);
    }
  }
  if (q == 0.0f) {
    REPORT("FBZETA", m, Severity::warning, " Denominator is Zero ");
    std::string malg = fortran::format(A("  MALG "), I(10, e[0]), I(4, e[1]), I(4, e[2]));
    for (int k = 3; k < 10; ++k) malg += fortran::field(I(3, e[k]));
    malg += "  ";
    for (int k = 10; k < 17; ++k) malg += fortran::field(I(3, e[k]));
    print_line(malg);
    std::string iadc = "  IADC ";
    for (int k = 0; k < 7; ++k) iadc += fortran::field(I(8, a[k]));
    print_line(iadc);
    return;
  }
  // The sign undoes the mirroring, so zeta keeps the plane's direction. Entry 22111 with values 0,
  // 0, 100, 400, 200, 50, 0 gives n = 150, q = 400 and z = 0.375; the same values mirrored give
  // -0.375.
  const float z = (d < 0 ? -1.0f : 1.0f) * n / q;
  const float var = (FBCOEF.R(fbc::kZetaErr) / r) * (z * z + s / r);
  // Written as a negated test so that a NaN is refused too, before the square root.
  if (!(var > 0.0f)) return REPORT("FBZETA", m + 1000, Severity::warning, "-ve Sqrt trapped ");
  const float err = std::sqrt(var);
  ok = 1;
  const bool three = std::abs(d) == 7;
  zeta[0] = z - err, zeta[1] = z, zeta[2] = z + err;
  // The coefficient row is the current plane in FBWORK, so FBZETA depends on that word as well as
  // on its arguments.
  const int row = std::clamp(FBWORK.I(3), 1, 3) - 1;
  const int am = std::abs(m);
  for (int k = three ? 0 : 1; k <= (three ? 2 : 1); ++k) {
    const float zk = zeta[k];
    // Algorithms 22, 220 and 313 share the coefficients of group 212, whose rows have four words
    // with the first skipped. Taking the absolute value lets -111 and -222 use the groups of 111
    // and 222.
    if (am == 212 || am == 22 || am == 220 || am == 313) {
      const float* c = g_coef + 4 * row;
      pos[k] = sigmoid(zk, c[1], c[2], c[3]);
    } else if (am == 111 || am == 222 || am == 332) {
      const float* c = g_coef + (am == 111 ? 12 : am == 222 ? 21 : 30) + 3 * row;
      pos[k] = sigmoid(zk, c[0], c[1], c[2]);
    } else if (am == 101 || am == 202) {
      const float* c = g_coef + (am == 101 ? 39 : 48) + 3 * row;
      // An odd polynomial in zeta with terms of power 1, 3 and 5.
      pos[k] = ((c[2] * zk * zk + c[1]) * zk * zk + c[0]) * zk;
    } else if (m == -131) {
      pos[k] = zk;
    } else {
      REPORT("FBZETA", m, Severity::warning, "Algorithm not coded ");
      ok = 0;
      return;
    }
  }
  if (three) {
    // When the error band maps to almost one point, the function is flat there and the position
    // says nothing, so the result is refused.
    if (std::fabs(pos[2] - pos[0]) < 0.001f) {
      ok = 0;
      if (level() > 3) REPORT("FBZETA", m + 2000, Severity::warning, "failed, POS(1)=POS(3) ");
    }
  } else {
    // Without the error points all three entries repeat the centre, so the caller finds no unset
    // values.
    pos[0] = pos[2] = pos[1];
    zeta[0] = zeta[2] = zeta[1];
  }
  if (level() > 3) {
    std::string line = fortran::format(fortran::X(1), "FBZETA ", fortran::L(1, ok != 0), " ZARG, POS");
    for (int k = three ? 0 : 1; k <= (three ? 2 : 1); ++k)
      line += fortran::format(F(12, 4, zeta[k]), F(12, 4, pos[k]), X(4));
    print_line(line);
  }
}

void FBZECA(const int* a) {
  const int n = FBCTL.I(fbctl::kZetaStudy);
  if (n == 0) return;
  int32_t sup = FBLINK.I(7);
  int32_t l = 0;
  MZLIFT(ixevent(), l, sup, -1, fbb::desc(fbb::kZeta), 0);
  FBLINK.I(13) = l;
  if (level() > 3) {
    std::string line = "IADC ";
    for (int k = 0; k < 7; ++k) line += fortran::field(I(6, a[k]));
    REPORT("FBZECA", 1, Severity::info, line);
  }
  // FBCTL has room for 20 codes, in words 3 to 22 after the count.
  for (int j = 1; j <= n && j <= 20; ++j) {
    const int g = FBCTL.I(2 + j);
    const int32_t* e = nullptr;
    // Only the study entries 22-28, with key 0, are searched: codes 101 and 202 also occur earlier
    // in the table, but with a single window.
    for (int k = 22; k <= 28 && !e; ++k)
      if (kTable[k - 1][1] == g) e = kTable[k - 1];
    if (!e) {
      REPORT("FBZECA", g, Severity::warning, " Algorithm not found ");
      continue;
    }
    const int windows = e[2];
    // Picks one of the windows at random; the clamp covers both ends of the random number's range.
    const int k = std::clamp(static_cast<int>(windows * RNDM() + 1), 1, windows);
    int v[7];
    // Shifts the seven values so that tube k comes first and fills the end with zeros.
    for (int i = 0; i < 7; ++i) v[i] = k - 1 + i < 7 ? a[k - 1 + i] : 0;
    float zeta[3] = {}, pos[3] = {};
    int ok = 0;
    FBZETA(e, v, 2, zeta, pos, ok);
    // Moves the position back to the unshifted origin: three windows give -1, 0 and 1 for k = 1, 2
    // and 3, two give -0.5 and 0.5.
    const float off = (2.0f * k - windows - 1.0f) / 2.0f;
    const int b = FBLINK.I(13);
    // Each code owns four words at a place fixed by j, so a code that was not found leaves its
    // slot unfilled; the loop ends when the bank has no room for the next slot.
    if (4 * j > zebra::bank::nd(b)) break;
    IQ(b + 4 * (j - 1) + 1) = g;
    Q(b + 4 * (j - 1) + 2) = zeta[1];
    Q(b + 4 * (j - 1) + 3) = pos[1] + off;
    Q(b + 4 * (j - 1) + 4) = off;
    if (level() > 3)
      REPORT("FBZECA", g, Severity::info,
             fortran::format(A(" Zeta, Pos, Off "), F(10, 4, zeta[1]), F(10, 4, pos[1] + off), F(10, 4, off)));
  }
}
