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

namespace {

using fortran::F;
using fortran::I;

// An energy table: per radial bin b = 0..59 the plain divisor, the final
// divisor and the response parameters E1..E4, CN. The bins listed are
// ZELM's measured rows; the bins between them are interpolated linearly
// and those beyond the outer rows take the outer row.
struct Row {
  int b;
  float v[7];  // SCALE, SCALEF, E1, E2, E3, E4, CN
};
struct EnergyTable {
  float v[60][7];
  template <size_t N>
  explicit EnergyTable(const Row (&rows)[N]) {
    for (int b = 0; b < 60; ++b) {
      const Row* lo = &rows[0];
      const Row* hi = &rows[N - 1];
      for (const Row& r : rows) {
        if (r.b <= b) lo = &r;
        if (r.b >= b && hi->b >= r.b) hi = &r;
      }
      if (hi->b < b) hi = lo;
      if (lo->b > b) lo = hi;
      const float t = hi->b == lo->b ? 0.0f : float(b - lo->b) / float(hi->b - lo->b);
      for (int k = 0; k < 7; ++k) v[b][k] = lo->v[k] + t * (hi->v[k] - lo->v[k]);
    }
  }
};

const EnergyTable& table_l4() {
  static const Row rows[] = {{0, {0.8824251f, 1.0082579f, 0.01313f, 47.91646f, 28.70602f, 2.0062f, 0.8322526f}},
                             {10, {1.0424533f, 1.0011013f, 0.24888f, 14.87037f, 14.3808f, 1.06458f, 0.7854508f}},
                             {59, {0.724124f, 1.0115386f, 0.20501f, 34.99041f, 31.64066f, 1.09426f, 0.5023441f}}};
  static const EnergyTable t(rows);
  return t;
}
const EnergyTable& table_l5() {
  static const Row rows[] = {{0, {0.898726f, 0.9998242f, 0.19793f, 2.67749f, 5.86534f, 1.63303f, 0.6968467f}}};
  static const EnergyTable t(rows);
  return t;
}
const EnergyTable& table_r4() {
  static const Row rows[] = {{0, {0.8585068f, 1.0222611f, 0.0f, -81.18807f, 99.89043f, 1.00565f, 0.8434472f}},
                             {20, {1.0389721f, 1.0011412f, 0.05873f, -0.903f, 0.71225f, 1.22299f, 0.9846495f}},
                             {39, {1.0390607f, 1.0012292f, 0.0f, -94.50005f, 46.92833f, 1.35512f, 1.0380871f}}};
  static const EnergyTable t(rows);
  return t;
}
const EnergyTable& table_r5() {
  static const Row rows[] = {{20, {1.0344062f, 1.0011071f, 0.27612f, 5.95975f, 6.3488f, 1.27227f, 0.7559609f}},
                             {59, {0.7274178f, 0.9926467f, 0.06582f, 13.21868f, 10.06088f, 1.96384f, 0.6279426f}}};
  static const EnergyTable t(rows);
  return t;
}

enum class End { Left, Right };
enum class Period { Early, Late };  // the routines of runs to 5999 and from 6000

// The first-call flags of RSWPL5 and RSWPR5.
bool g_first_l5 = true, g_first_r5 = true;

float energy(const char* name, End end, Period period, float e, float p, float r, float eb,
             const fortran::Common<1387>& rec) {
  const EnergyTable& t = end == End::Left ? (period == Period::Early ? table_l4() : table_l5())
                                          : (period == Period::Early ? table_r4() : table_r5());
  // Radial bin; R at most 6.375 cm takes bin 0 with the plain response.
  const double x = 8.0 * (double(r) - 6.5);
  int b = !(x == x) ? 0 : x >= 60.0 ? 60 : x <= -1.0 ? -1 : int(x);
  bool plain;
  if (!(x == x) || b + 1 <= 0) {
    b = 0;
    plain = true;
  } else {
    if (b + 1 > 60) b = 59;
    plain = end == End::Left ? b <= 9 : !(b >= 20 && b <= 39);
  }
  const float* v = t.v[b];
  float a1;
  if (plain) {
    a1 = e / v[0];
  } else {
    float h = v[2] * std::exp(v[3] * p - std::pow(v[4] * p, v[5])) + v[6];
    if (h > 1.5f) h = 1.5f;
    if (h < 0.4f) h = 0.4f;
    a1 = e / h;
  }
  const float a2 = a1 / v[1];
  const float f = a2 / 45.5f;
  const int run = rec.I(qvswva::kRun);
  float a3;
  if (period == Period::Early) {
    a3 = end == End::Left ? a2 + 0.91f * (1.0f / (1.0f + 0.58411f * f * f - 0.63735f * f) - 1.0f)
                          : a2 + 0.91f * (1.0f / (1.0f + 0.90305f * f * f - 0.95201f * f) - 1.0f);
  } else if (run <= 6999) {
    const float k = end == End::Left ? 0.1774f : 0.2341f;
    a3 = a2 + 0.2f * a2 * (1.0f / (1.0f - k * f + k * f * f) - 1.0f);
  } else {
    const float a = end == End::Left ? 0.000964623f : 0.0009721f, c = end == End::Left ? 1.01715f : 1.01474f;
    const float g = 1.0f / (a * a2 + c);
    a3 = a2 * g * 1450.0f / 1304.5f;
    bool& first = end == End::Left ? g_first_l5 : g_first_r5;
    if (first) {
      first = false;
      REPORT(name, 1, Severity::info, fortran::format("Corrected energy, factor", F(12, 6, a3), F(12, 6, g)));
    }
  }
  // The final factor of the run period and beam energy.
  float factor = 1.0f;
  if (period == Period::Early) {
    const bool left = end == End::Left;
    if (run <= 4999) factor = eb < 45.0f ? (left ? 1.0027f : 1.0049f)
                              : eb <= 46.0f ? (left ? 1.0027f : 1.0044f)
                                            : (left ? 1.0028f : 1.0051f);
    else if (run <= 5194) factor = left ? 1.0005f : 0.99996f;
    else if (run <= 5599) factor = left ? 1.0004f : 0.99988f;
    else if (run <= 5999) factor = left ? 1.0133f : 0.9985f;
  } else if (run <= 6999) {
    const bool left = end == End::Left;
    factor = eb < 45.0f ? (left ? 0.99671f : 0.99808f) : eb <= 46.0f ? (left ? 0.99692f : 0.99803f)
                                                       : (left ? 0.99649f : 0.99777f);
  }
  const float out = a3 / factor;
  if (!(out > 0.0f)) {
    const int code = period == Period::Early ? 1 : 2;
    const char* what = end == End::Left ? (period == Period::Early ? "BAD VALUE OF El?" : "BAD VALUE OF EL?")
                                        : "BAD VALUE OF ER?";
    REPORT(name, code, Severity::warning, fortran::format(what, F(12, 6, e), F(12, 6, p), F(12, 6, r)));
  }
  return out;
}

// The radius coefficients C(i, n), harmonic i = 1..7, bin n = 1..32 of
// 0.25 cm from 6.2 cm. Bins 1, 2, 31 and 32 are zero; the rows listed are
// ZELM's measured ones and the bins between them interpolated. The right
// end's periods share its rows, the left end's theirs.
struct RadiusRow {
  int n;
  float c[7];
};
constexpr RadiusRow kLeftRows[] = {
    {3, {-0.00421f, 0.0009829f, 1.13e-05f, -8.228e-05f, 0.0003344f, -5.981e-05f, 4.364e-06f}},
    {16, {0.001213f, 0.001865f, 0.0009418f, 0.0004758f, 4.349e-05f, 0.0001245f, 2.836e-05f}},
    {30, {0.001764f, 0.0006362f, -0.000287f, -0.000291f, -9.398e-05f, 5.226e-05f, -2.792e-05f}}};
constexpr RadiusRow kRightRows[] = {
    {3, {-0.004678f, 0.001004f, -2.078e-05f, -0.000144f, 0.0002477f, -4.501e-05f, 3.889e-05f}},
    {16, {-0.0009983f, 0.001478f, 0.0005337f, 0.000314f, -0.000202f, 1.077e-05f, -0.0001002f}},
    {30, {0.001764f, 0.0006362f, -0.000287f, -0.000291f, -9.398e-05f, 5.226e-05f, -2.792e-05f}}};

float coefficient(const RadiusRow (&rows)[3], int i, int n) {
  if (n < 3 || n > 30) return 0.0f;
  const RadiusRow& lo = n <= 16 ? rows[0] : rows[1];
  const RadiusRow& hi = n <= 16 ? rows[1] : rows[2];
  const float t = float(n - lo.n) / float(hi.n - lo.n);
  return lo.c[i - 1] + t * (hi.c[i - 1] - lo.c[i - 1]);
}

float radius(const RadiusRow (&rows)[3], float r) {
  const double t = 4.0 * (double(r) - 6.2);
  if (!(t >= 0.0) || t >= 32.0) return r;
  const int n = int(t) + 1;
  const float phase = float(3.14159265358979 * (t - (n - 1)));
  float out = r;
  for (int i = 1; i <= 7; ++i) out += coefficient(rows, i, n) * std::sin(float(i) * phase);
  return out;
}

// RSWBUC's run of the previous call and first-call flag.
int g_buc_run = 0;
bool g_buc_first = true;

}  // namespace

void lumisw::reset_corrections() {
  g_first_l5 = g_first_r5 = true;
  g_buc_run = 0;
  g_buc_first = true;
}

namespace {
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

constexpr const char* kRightNames[11] = {"RSWUR0", "RSWUR1", "RSWUR2", "RSWUR3", "RSWUR4", "RSWUR5",
                                        "RSWUR6", "RSWUR7", "RSWUR8", "RSWUR9", "RSWURA"};
constexpr const char* kLeftNames[11] = {"RSWUL0", "RSWUL1", "RSWUL2", "RSWUL3", "RSWUL4", "RSWUL5",
                                       "RSWUL6", "RSWUL7", "RSWUL8", "RSWUL9", "RSWULA"};

float RSWURN(int n, float s) {
  if (n >= 0 && n <= 10) trace(kRightNames[n], {s});
  return radius(kRightRows, s);
}
float RSWULN(int n, float s) {
  if (n >= 0 && n <= 10) trace(kLeftNames[n], {s});
  return radius(kLeftRows, s);
}

float RPHCOR(float phi, float r, int side) {
  trace("RPHCOR", {phi, r, float(side)});
  const float w = 0.19634955f, half = 0.09817477f;
  const double kd = double(phi) / w + 0.5;
  if (!(kd >= 0.0 && kd < 1e6)) return phi;
  const int k = int(kd);
  const float phi0 = float(k) * w;
  const float d = phi - phi0;
  if (std::fabs(d) > 0.0981698f || d == 0.0f) return phi;
  const float u = d / half;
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
  for (int j = 0; j < 6; ++j)
    if (r > edges[j] && r < edges[j + 1]) band = j < 5 ? j : 4;
  const P& c = (side == 2 ? kLeft : kRight)[band];
  const float g = c.p1 * c.p2, s = std::sqrt(c.p4 / c.p3), kk = 1.0f / std::sqrt(c.p3 * c.p4);
  auto fn = [&](float x) { return g * std::atan(x / c.p1) + kk * std::atan(s * x); };
  const float out = phi0 + half * fn(e) / fn(1.0f);
  if (out < 0.0f || out > 6.2831855f) return phi;
  return out;
}

void RSWBUC(const fortran::Common<1387>& rec, float* rr, float* phir, float* rl, float* phil) {
  trace("RSWBUC", {});
  const int run = rec.I(qvswva::kRun);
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
    const float turn = s == 1 ? -0.003288f : 0.003288f, scale = s == 1 ? 1.0f + z / 246.0225f : 1.0f - z / 246.0225f;
    for (int i = 1; i <= n; ++i) {
      const float r = rec.R(qvswva::at(qvswva::kRadius, s, i)), phi = rec.R(qvswva::at(qvswva::kPhi, s, i));
      if (!(r > 0.0f)) continue;
      const float px = r * std::cos(phi) - x, py = r * std::sin(phi) - y;
      rad[i - 1] = std::sqrt(px * px + py * py) * scale;
      float a = std::atan2(py, px) + turn;
      if (a < 0.0f) a += 6.28318f;
      az[i - 1] = a;
    }
  }
}
