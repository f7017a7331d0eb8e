// The luminometer's correction functions of the run periods: the energy
// response by radial bin, preshower value, run and beam energy; the radius
// and azimuth pad-structure corrections; the radius and azimuth re-centred
// on the run's SW beam spot.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "calib/su/su.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/selection/lumisw.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;

enum class End { Left, Right };
enum class Period { Early, Late };  // the routines of runs to 5999 and from 6000

// The first-call flags of RSWPL5 and RSWPR5.
bool g_first_l5 = true, g_first_r5 = true;

// The linearity of the period and the final factor of the run and beam
// energy, from A2; g is the late runs' factor (1 elsewhere).
float finish(End end, Period period, float a2, int run, float eb, float& g) {
  // Turns the response-corrected energy a2 into the final one: first a linearity curve chosen by
  // period and run, then a division by the run's factor.
  const bool left = end == End::Left;
  const float f = a2 / 45.5f;
  float a3;
  g = 1.0f;
  if (period == Period::Early) {
    a3 = left ? a2 + 0.91f * (1.0f / (1.0f + 0.58411f * f * f - 0.63735f * f) - 1.0f)
              : a2 + 0.91f * (1.0f / (1.0f + 0.90305f * f * f - 0.95201f * f) - 1.0f);
  } else if (run <= 6999) {
    // The bracket vanishes at f = 1, so an a2 of 45.5 stays as it is. Halfway, at 22.75 on the
    // left, the result is about 22.96.
    const float k = left ? 0.1774f : 0.2341f;
    a3 = a2 + 0.2f * a2 * (1.0f / (1.0f - k * f + k * f * f) - 1.0f);
  } else {
    const float a = left ? 0.000964623f : 0.0009721f, c = left ? 1.01715f : 1.01474f;
    // g falls as the energy rises. On the left an a2 of 100 gives g of about 0.898, and the ratio
    // 1450/1304.5 brings the result back to about 99.8.
    g = 1.0f / (a * a2 + c);
    a3 = a2 * g * 1450.0f / 1304.5f;
  }
  // Stays 1 for runs from 7000, whose whole correction is in g and the ratio above.
  float factor = 1.0f;
  if (period == Period::Early) {
    if (run <= 4999) factor = eb < 45.0f ? (left ? 1.0027f : 1.0049f)
                              : eb <= 46.0f ? (left ? 1.0027f : 1.0044f)
                                            : (left ? 1.0028f : 1.0051f);
    else if (run <= 5194) factor = left ? 1.0005f : 0.99996f;
    else if (run <= 5599) factor = left ? 1.0004f : 0.99988f;
    else if (run <= 5999) factor = left ? 1.0133f : 0.9985f;
  } else if (run <= 6999) {
    factor = eb < 45.0f ? (left ? 0.99671f : 0.99808f) : eb <= 46.0f ? (left ? 0.99692f : 0.99803f)
                                                       : (left ? 0.99649f : 0.99777f);
  }
  return a3 / factor;
}

// Index into kEnergyTables: 0 and 1 are the left end early and late, 2 and 3 the right end.
// plain_response and after_response decode the same numbering, so the three must change together.
int routine_of(End end, Period period) { return (end == End::Left ? 0 : 2) + (period == Period::Early ? 0 : 1); }

// The radial bin of R and whether its response is the plain one.
int energy_bin(End end, float r, bool& plain) {
  // Bins are 0.125 cm wide from 6.5 cm: r = 7.0 gives x = 4 and bin 4. The limits are applied
  // before the conversion to int, so a huge or NaN value never reaches it.
  const double x = 8.0 * (double(r) - 6.5);
  int b = !(x == x) ? 0 : x >= 60.0 ? 60 : x <= -1.0 ? -1 : int(x);
  // Radii of 6.375 cm or less, and NaN, use bin 0 with the plain response. Between 6.375 and 6.5
  // the conversion truncates towards zero, which also gives bin 0 but leaves the choice to
  // plain_response.
  if (!(x == x) || b + 1 <= 0) {
    plain = true;
    return 0;
  }
  // Radii from 14.0 cm upwards share the last bin, 59.
  if (b + 1 > 60) b = 59;
  plain = lumisw::plain_response(end == End::Left ? 0 : 2, b);
  return b;
}

float energy(const char* name, End end, Period period, float e, float p, float r, float eb,
             const fortran::Common<1387>& rec) {
  bool plain = false;
  const int b = energy_bin(end, r, plain);
  const float* v = lumisw::kEnergyTables[routine_of(end, period)][b];
  // The plain response is a constant of the bin and ignores the preshower value p; otherwise the
  // divisor depends on p. Either way v[1] then divides the result before finish.
  const float a1 = plain ? e / v[0] : e / lumisw::response(v, p);
  const int run = rec.I(qvswva::kRun);
  float g = 1.0f;
  const float out = finish(end, period, a1 / v[1], run, eb, g);
  if (period == Period::Late && run >= 7000) {
    // Each end has its own flag, so the first late-run call on either side is reported once until
    // reset_corrections.
    bool& first = end == End::Left ? g_first_l5 : g_first_r5;
    if (first) {
      first = false;
      REPORT(name, 1, Severity::info, fortran::format("Corrected energy, factor", F(12, 6, out), F(12, 6, g)));
    }
  }
  // Written as a negation so that NaN is reported too. The value is still returned unchanged, and
  // an input energy of 0 ends here as well.
  if (!(out > 0.0f)) {
    const int code = period == Period::Early ? 1 : 2;
    const char* what = end == End::Left ? (period == Period::Early ? "BAD VALUE OF El?" : "BAD VALUE OF EL?")
                                        : "BAD VALUE OF ER?";
    REPORT(name, code, Severity::warning, fortran::format(what, F(12, 6, e), F(12, 6, p), F(12, 6, r)));
  }
  return out;
}

// The pad-row sine series of radius table k (0-10 left, 11-21 right).
float radius(int k, float r) {
  // Rows are 0.25 cm wide and cover 6.2 to 14.2 cm; outside them, or for NaN, the radius comes
  // back unchanged.
  const double t = 4.0 * (double(r) - 6.2);
  if (!(t >= 0.0) || t >= 32.0) return r;
  const int n = int(t) + 1;
  // The phase runs from 0 to pi across a row, so the sines vanish at the row's ends and the
  // correction has no jump between rows. In the middle of a row, as at r = 7.075 (t = 3.5, n = 4),
  // it comes to c[0] - c[2] + c[4] - c[6].
  const float phase = float(3.14159265358979 * (t - (n - 1)));
  const float* c = k >= 0 && k < 22 ? lumisw::kRadiusTables[k][n - 1] : nullptr;
  float out = r;
  if (c)
    for (int i = 1; i <= 7; ++i) out += c[i - 1] * std::sin(float(i) * phase);
  return out;
}

// RSWBUC's run of the previous call and first-call flag.
int g_buc_run = 0;
bool g_buc_first = true;

}  // namespace

// The limits keep the divisor used by energy() between 0.4 and 1.5, so this step can raise an
// energy by at most 2.5 times or lower it to two thirds. NaN passes both comparisons.
float lumisw::response(const float* v, float p) {
  float h = v[2] * std::exp(v[3] * p - std::pow(v[4] * p, v[5])) + v[6];
  if (h > 1.5f) h = 1.5f;
  if (h < 0.4f) h = 0.4f;
  return h;
}

bool lumisw::plain_response(int routine, int b) { return routine < 2 ? b <= 9 : !(b >= 20 && b <= 39); }

// Gives access to the last stage of energy() alone, for a value already divided by the response
// and v[1]; the late-run factor g is dropped.
float lumisw::after_response(int routine, float a2, int run, float eb) {
  float g = 1.0f;
  return finish(routine < 2 ? End::Left : End::Right, routine % 2 == 0 ? Period::Early : Period::Late, a2, run, eb, g);
}

void lumisw::reset_corrections() {
  g_first_l5 = g_first_r5 = true;
  g_buc_run = 0;
  g_buc_first = true;
}
XTAVO_JOB_RESET(lumisw::reset_corrections, kProcessor)

namespace {
// Records a call only while tracing() is true. Entries pile up in calls() until the holder of that
// reference clears them.
void trace(const char* name, std::initializer_list<float> args) {
  if (lumisw::tracing()) lumisw::calls().push_back({name, std::vector<float>(args)});
}
}  // namespace

std::vector<lumisw::Call>& lumisw::calls() {
  static std::vector<Call> c;
  return c;
}
bool& lumisw::tracing() {
  static bool on = false;
  return on;
}

// The period is fixed by the routine and not checked against the run. RSWPSR and RSWPSL make that
// choice, switching at run 6000.
float RSWPR4(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  trace("RSWPR4", {e, s, r, eb});
  return energy("RSWPR4", End::Right, Period::Early, e, s, r, eb, rec);
}
float RSWPR5(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  trace("RSWPR5", {e, s, r, eb});
  return energy("RSWPR5", End::Right, Period::Late, e, s, r, eb, rec);
}
float RSWPL4(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  trace("RSWPL4", {e, s, r, eb});
  return energy("RSWPL4", End::Left, Period::Early, e, s, r, eb, rec);
}
float RSWPL5(float e, float s, float r, float eb, const fortran::Common<1387>& rec) {
  trace("RSWPL5", {e, s, r, eb});
  return energy("RSWPL5", End::Left, Period::Late, e, s, r, eb, rec);
}

// The position in each name list is the n given to RSWURN or RSWULN, so index 10 is the name
// ending in A.
constexpr const char* kRightNames[11] = {"RSWUR0", "RSWUR1", "RSWUR2", "RSWUR3", "RSWUR4", "RSWUR5",
                                        "RSWUR6", "RSWUR7", "RSWUR8", "RSWUR9", "RSWURA"};
constexpr const char* kLeftNames[11] = {"RSWUL0", "RSWUL1", "RSWUL2", "RSWUL3", "RSWUL4", "RSWUL5",
                                       "RSWUL6", "RSWUL7", "RSWUL8", "RSWUL9", "RSWULA"};

// Tables 11 to 21 are the right side's, hence the offset. An n outside 0 to 10 returns s unchanged
// and leaves no trace entry.
float RSWURN(int n, float s) {
  if (n >= 0 && n <= 10) trace(kRightNames[n], {s});
  return n >= 0 && n <= 10 ? radius(11 + n, s) : s;
}
float RSWULN(int n, float s) {
  if (n >= 0 && n <= 10) trace(kLeftNames[n], {s});
  return n >= 0 && n <= 10 ? radius(n, s) : s;
}

// Moves an azimuth within half a step of the nearest multiple of w = pi/16. That multiple and the
// points half a step away stay fixed, while the points between them are redistributed.
float RPHCOR(float phi, float r, int side) {
  trace("RPHCOR", {phi, r, float(side)});
  const float w = 0.19634955f, half = 0.09817477f;
  const double kd = double(phi) / w + 0.5;
  // Also turns away NaN, and keeps the conversion to int in range.
  if (!(kd >= 0.0 && kd < 1e6)) return phi;
  const int k = int(kd);
  const float phi0 = float(k) * w;
  const float d = phi - phi0;
  if (std::fabs(d) > 0.0981698f || d == 0.0f) return phi;
  const float u = d / half;
  // Maps -1..1 onto itself while drawing values towards zero: u = 0.5 becomes about 0.091, and u =
  // 1 stays 1.
  const float e = 0.1f * u / (1.0f - 0.9f * std::fabs(u));
  struct P {
    float p1, p2, p3, p4;
  };
  static constexpr P kRight[6] = {{0.1683f, 0.006997f, 20.32f, 10260}, {0.1754f, 0.006331f, 18.01f, 10960},
                                  {0.169f, 0.006428f, 15.57f, 12580},  {0.1426f, 0.007183f, 12.08f, 15820},
                                  {0.128f, 0.007761f, 10.02f, 18880},  {0.1703f, 0.007111f, 23.42f, 9055}};
  static constexpr P kLeft[6] = {{0.1803f, 0.006534f, 21.78f, 9447}, {0.1932f, 0.005979f, 19.91f, 10110},
                                 {0.1917f, 0.005857f, 17.08f, 11600}, {0.1479f, 0.007684f, 13.24f, 15760},
                                 {0.1333f, 0.00766f, 10.92f, 17640},  {0.1733f, 0.007028f, 23.76f, 8951}};
  int band = 5;
  const float edges[] = {8.2f, 9.2f, 10.2f, 11.2f, 12.2f, 13.2f, 14.2f};
  // The last two intervals share band 4, so it covers 12.2 to 14.2 cm. A radius inside none of the
  // intervals keeps band 5; r = 10.7 gets band 2.
  for (int j = 0; j < 6; ++j)
    if (r > edges[j] && r < edges[j + 1]) band = j < 5 ? j : 4;
  const P& c = (side == 2 ? kLeft : kRight)[band];
  // fn is the integral from 0 to x of p2 / (1 + (x/p1)^2) + 1 / (p3 + p4 x^2). Dividing by fn(1)
  // normalises it, so the result stays within half a step of phi0.
  const float g = c.p1 * c.p2, s = std::sqrt(c.p4 / c.p3), kk = 1.0f / std::sqrt(c.p3 * c.p4);
  auto fn = [&](float x) { return g * std::atan(x / c.p1) + kk * std::atan(s * x); };
  const float out = phi0 + half * fn(e) / fn(1.0f);
  if (out < 0.0f || out > 6.2831855f) return phi;
  return out;
}

// Each output array needs room for seven values. Entries of clusters with no positive radius are
// not written, so the caller must set them beforehand, as RSWMRG does with zeros.
void RSWBUC(const fortran::Common<1387>& rec, float* rr, float* phir, float* rl, float* phil) {
  trace("RSWBUC", {});
  const int run = rec.I(qvswva::kRun);
  // The offset stays zero when no source applies, as for runs 2 to 4000, or when a bank is
  // missing.
  float x = 0, y = 0, z = 0;
  if (CRO.I(cro::kExperiment) > 1000) {
    using namespace zebra::bank;
    const int dac = RCLINK.I(lk::kDAC);
    const int gnct = live(dac) && ns(dac) >= 19 ? LQ(dac - 19) : 0;
    if (!live(gnct)) {
      REPORT("RSWBUC", 4, Severity::warning, "No GNCT bank found.");
    } else {
      const int beam = down(gnct, 2);
      if (!live(beam)) {
        REPORT("RSWBUC", 5, Severity::warning, "No BEAM bank found.");
      } else {
        x = rword(beam, 1), y = rword(beam, 2), z = rword(beam, 3);
      }
    }
  } else if (run >= 4001) {
    if (run <= 5999) BSCOM.I(4) = 0;
    // Runs to 5999 always ask for bunch 0. Later runs use the bunch number only when both sides
    // agree on it, and otherwise also 0.
    const int ib = run <= 5999 ? BSCOM.I(4)
                   : rec.I(qvswva::kBunchL) == rec.I(qvswva::kBunchR) ? rec.I(qvswva::kBunchL)
                                                                       : 0;
    float bspm[3] = {}, ebspm[3] = {}, excm[4] = {}, eexcm[4] = {};
    int iflag = 0;
    SUSWBM(run, ib, bspm, ebspm, excm, eexcm, iflag);
    x = bspm[0], y = bspm[1], z = bspm[2];
    if (x > 1.0f || y > 1.0f || z > 10.0f) {
      x = y = z = 0.0f;
      REPORT("RSWBUC", 3, Severity::warning, "BEAM SPOT OFFSET TOO BIG: RESET TO 0");
    }
  } else if (run == 1) {
    x = BSCOM.R(1), y = BSCOM.R(2), z = BSCOM.R(3);
  }
  // The beam spot is reported when the run changes, not for every event.
  if (g_buc_first || run != g_buc_run) {
    g_buc_first = false;
    g_buc_run = run;
    REPORT("RSWBUC", 1, Severity::info, fortran::format(fortran::X(1), "SW BEAM SPOT POSITION FOR RUN", I(8, run)));
    REPORT("RSWBUC", 2, Severity::info,
           fortran::format(fortran::X(1), "X,Y,Z (cm) ", F(12, 8, x), F(12, 8, y), F(12, 8, z)));
  }
  for (int s = 1; s <= 2; ++s) {
    const int n = std::min(rec.I(s == 1 ? qvswva::kNRight : qvswva::kNLeft), 7);
    float* rad = s == 1 ? rr : rl;
    float* az = s == 1 ? phir : phil;
    // A shift in z changes the two sides in opposite directions: z = 1 cm scales right radii by
    // about 1.0041 and left radii by about 0.9959.
    const float turn = s == 1 ? -0.003288f : 0.003288f, scale = s == 1 ? 1.0f + z / 246.0225f : 1.0f - z / 246.0225f;
    for (int i = 1; i <= n; ++i) {
      const float r = rec.R(qvswva::at(qvswva::kRadius, s, i)), phi = rec.R(qvswva::at(qvswva::kPhi, s, i));
      if (!(r > 0.0f)) continue;
      // The beam spot is subtracted in the unrotated frame; the side's small turn is added to the
      // azimuth afterwards.
      const float px = r * std::cos(phi) - x, py = r * std::sin(phi) - y;
      rad[i - 1] = std::sqrt(px * px + py * py) * scale;
      float a = std::atan2(py, px) + turn;
      if (a < 0.0f) a += 6.28318f;
      az[i - 1] = a;
    }
  }
}
