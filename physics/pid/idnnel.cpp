// The electron networks: the variables of a track, the generic networks
// 1-5 over /IDNNC/, the dedicated networks 6-8, the Monte-Carlo tuning of
// network 5 and the wire counts.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/idnn.hpp"
#include "physics/pid/pid.hpp"

using fortran::I;
using id::detail::Blk;
using id::detail::count;

namespace id::nn {

namespace {
// Stands for a variable that cannot be formed: variables 15 and 16 without an ECAL block, 6 and 7
// without a PRES block or with zero errors. In IDNNOU so large a value drives the scaled input to
// almost 0.
constexpr float kMissing = 1.0e10f;

// Block number n of the type when the event holds it.
bool linked(Blk& b, const char* type, int n) { return n >= 1 && n <= count(type) && b.fetch(type, n); }
}  // namespace

// Variable n of the selection lists is x[n - 1]. IDELVR must already hold this track, which its
// word 47 tells; x must have room for 100 floats, since all of them are cleared first.
void IDNNFL(int ictrk, float* x, int& iflag) {
  std::fill(x, x + 100, 0.0f);
  iflag = 1;
  if (ictrk != IDELVR.I(47)) {
    REPORT("IDNNFL", 1, Severity::error, "IDELVR not filled for correct track, IDNNFL FAILS!!!");
    return;
  }
  QGFUNS();
  Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const float p = t.R(QGCRPA.JCP);
  // A zero momentum gives a ratio of 0 rather than an infinity that would spread through the
  // network.
  auto per_p = [&](float e) { return p != 0 ? e / p : 0.0f; };
  x[0] = t.R(QGCRPA.JCDEDX);
  x[1] = p;
  x[11] = t.R(QGCRPA.JCDDED);
  // The division is between integers, so the last four decimal digits are dropped: 123456 gives
  // 12.
  x[12] = float(IDELVR.I(30) / 10000);
  x[16] = p != 0 ? t.R(QGCRPA.JCPZ) / p : 0.0f;
  x[19] = std::fabs(x[16]);
  Blk e, pr, tf, hc;
  const bool has_e = linked(e, "ECAL", t.I(QGCIPA.JCIECA));
  if (has_e) {
    x[2] = per_p(IDELVR.R(11));
    x[3] = IDELVR.R(12) > 0 ? IDELVR.R(11) / IDELVR.R(12) : 0.0f;
    x[8] = float(e.I(QGEIPA.JENBLO));
    x[9] = e.R(QGERPA.JEFRMX);
    x[13] = per_p(e.R(QGERPA.JEE));
    x[14] = IDELVR.R(19);
    x[15] = IDELVR.R(20);
  } else {
    x[14] = x[15] = kMissing;
  }
  if (linked(pr, "PRES", t.I(QGCIPA.JCIPRE))) {
    x[4] = pr.R(QGPRPA.JPMULT);
    const float dth = t.R(QGCRPA.JCTHEC) - pr.R(QGPRPA.JPTHET);
    const float r = std::fmod(t.R(QGCRPA.JCPHEC) - pr.R(QGPRPA.JPPHI), 3.14159f);
    const float st = std::pow(t.R(QGCRPA.JCDTHE), 2) + std::pow(pr.R(QGPRPA.JPDTHE), 2);
    const float sp = std::pow(t.R(QGCRPA.JCDPHE), 2) + std::pow(pr.R(QGPRPA.JPDPHI), 2);
    // The mismatch in units of the combined error: a difference of 0.02 with errors 0.006 and
    // 0.008 gives 0.02 / 0.01 = 2.
    x[5] = st > 0 ? std::sqrt(dth * dth / st) : kMissing;
    x[6] = sp > 0 ? std::sqrt(r * r / sp) : kMissing;
  } else {
    x[5] = x[6] = kMissing;
  }
  if (linked(tf, "TOF", t.I(QGCIPA.JCITOF))) x[7] = tf.R(1);
  if (linked(hc, "HCAL", t.I(QGCIPA.JCIHCA))) x[10] = per_p(hc.R(QGHRPA.JHE));
  const float amp = x[19] < 0.75f ? IDELVR.R(9) : IDELVR.R(22);
  x[17] = amp > 0 ? amp : 0.0f;
  const float wde = t.R(QGCRPA.JCWDE);
  // Without a usable weight d stays at -10, and the track is flagged as well.
  float d = -10.0f;
  if (std::fabs(wde) > 1.0e-10f) {
    // A weight is at most 1 in size: half of it at most the median.
    d = std::copysign(std::fabs(GAUSIN(std::min(std::fabs(wde) / 2, 0.5f))), wde);
  } else {
    iflag = 0;
  }
  x[18] = d;
  if (d < -2 || d > 4) iflag = 0;
  // This looks at the network selected in IDELCT, not at the number passed to IDNNEL, so the flag
  // does not depend on that argument.
  if (IDELCT.I(idel::kInn) <= 5 && t.I(QGCIPA.JCIECA) <= 0) iflag = 0;
}

// Unpacks the tables into /IDNNC/. The loops must run in the order of the tables, layer, node,
// input node, because iw and ik simply count on through both layers: network 1 takes 10 * 15 + 15
// = 165 weights and 16 thresholds.
void IDNNIN() {
  for (int n = 1; n <= 5; ++n) {
    const GenericTable& g = kGeneric[n - 1];
    int iw = 0, ik = 0;
    const int nodes[3] = {kGenericInputs[n - 1], kGenericHidden, 1};
    for (int l = 1; l <= 2; ++l)
      for (int j = 1; j <= nodes[l]; ++j) {
        for (int k = 1; k <= nodes[l - 1]; ++k) IDNNC.R(idnnc::w(n, l, k, j)) = g.w[iw++];
        IDNNC.R(idnnc::th(n, l, j)) = g.k[ik++];
      }
    for (int i = 1; i <= kGenericInputs[n - 1]; ++i) IDNNC.R(idnnc::sig(n, i)) = g.sig[i - 1];
  }
  IDNNC.I(1) = 1;
  REPORT("IDNNIN", 1, Severity::info, "Neural Electron ID package initialized");
}

// Needs inn from 1 to 5 and /IDNNC/ filled by IDNNIN, which IDNNEL sees to. Inputs are first
// squeezed into 0 to 1 by size alone: 0 gives 1, and |x| equal to sqrt(s) gives 0.5.
float IDNNOU(int inn, const float* xin) {
  const int nin = kGenericInputs[inn - 1];
  float u[15], h[15];
  for (int i = 1; i <= nin; ++i) {
    const float s = IDNNC.R(idnnc::sig(inn, i));
    u[i - 1] = 1.0f / (1.0f + std::fabs(xin[i - 1]) / std::sqrt(s));
  }
  auto node = [&](int l, int j, const float* in, int nprev) {
    float s = IDNNC.R(idnnc::th(inn, l, j));
    for (int k = 1; k <= nprev; ++k) s += IDNNC.R(idnnc::w(inn, l, k, j)) * in[k - 1];
    // Keeps the exponential within float range; beyond 50 the sigmoid is flat anyway.
    s = std::clamp(s, -50.0f, 50.0f);
    return 1.0f / (1.0f + std::exp(-s));
  };
  for (int j = 1; j <= kGenericHidden; ++j) h[j - 1] = node(1, j, u, nin);
  return node(2, 1, h, kGenericHidden);
}

// Here the scaled input keeps the sign of the deviation: an input at its centre gives 0.5, and z
// above 30 or below -30 is set to the limit 0 or 1 without calling exp. The counters ic and it run
// on from the hidden layer into the output node, so the table order matters.
float dedicated(const DedicatedTable& t, const float* xin) {
  float u[12], h[20];
  for (int i = 0; i < t.nin; ++i) {
    const float z = (xin[i] - t.mean[i]) / t.var[i];
    u[i] = z > 30 ? 0.0f : z < -30 ? 1.0f : 1.0f / (1.0f + std::exp(z));
  }
  int ic = 0, it = 0;
  for (int j = 0; j < t.nhid; ++j) {
    float s = t.th[it++];
    for (int i = 0; i < t.nin; ++i) s += t.co[ic++] * u[i];
    h[j] = 0.5f * (1.0f + std::tanh(s));
  }
  float s = t.th[it];
  for (int j = 0; j < t.nhid; ++j) s += t.co[ic++] * h[j];
  const float y = 0.5f * (1.0f + std::tanh(s));
  return t.a * y + t.b * y * y;
}

float IDNN6(const float* xin) { return dedicated(kNn6, xin); }
float IDNN7B(const float* xin) { return dedicated(kNn7B, xin); }
float IDNN7E(const float* xin) { return dedicated(kNn7E, xin); }
float IDNN8B(const float* xin) { return dedicated(kNn8B, xin); }
float IDNN8E(const float* xin) { return dedicated(kNn8E, xin); }

float IDNWMZ(float cost) {
  const float c = std::fabs(cost);
  if (std::isnan(c)) return 0.0f;
  if (c <= 0.7313537f) return 159.0f;
  if (c >= 0.999f) return 0.0f;
  const int n = int(146.99f / (c / std::sqrt(1 - cost * cost) - 0.26794f) - 25.5f) + 1;
  return float(std::max(0, n));
}

}  // namespace id::nn

namespace id::detail {

float IDNWMX(int ictrk) {
  Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const float p = t.R(QGCRPA.JCP);
  if (p == 0) return 159.0f;
  return std::max(0.0f, std::trunc(nn::IDNWMZ(t.R(QGCRPA.JCPZ) / p)));
}

float IDNNEL(int ictrk, int inn) {
  NnInputs in;
  return IDNNEL(ictrk, inn, in);
}

// The caller may pass the same NnInputs again to run several networks on one track with a single
// filling. It records no track number, so each track needs a fresh one.
float IDNNEL(int ictrk, int inn, NnInputs& in) {
  using namespace id::nn;
  if (IDELVR.I(47) != ictrk) {
    REPORT("IDNNEL", 1, Severity::error, "Elec vars not filled. Call IDELFL before IDNNEL !");
    return -1.0f;
  }
  if (inn < 1 || inn > 8) {
    REPORT("IDNNEL", 3, Severity::error, fortran::format("Invalid choice for INN =", I(4, inn), " --> output=-1."));
    return -1.0f;
  }
  if (!in.filled) {
    IDNNFL(ictrk, in.x, in.flag);
    in.filled = true;
  } else {
    QGFUNS();  // as the filling begins
  }
  const float* x = in.x;
  const int flag = in.flag;
  if (IDNNC.I(1) != 1) IDNNIN();
  const float c = std::fabs(x[16]);
  float xin[12];
  auto pick = [&](const int* vars, int n) {
    for (int i = 0; i < n; ++i) xin[i] = x[vars[i] - 1];
  };
  if (inn <= 5) {
    pick(kIselnn[inn - 1], kGenericInputs[inn - 1]);
    // Networks 1-3 are evaluated whatever the flag says; from 4 on a flagged track gets 0, which
    // differs from the -1 of a failed call.
    if (inn >= 4 && flag == 0) return 0.0f;
    return IDNNOU(inn, xin);
  }
  if (flag == 0) return 0.0f;
  if (inn == 6) {
    pick(kIinnn7, 6);
    return IDNN6(xin);
  }
  if (inn == 7) {
    // Up to |cos theta| 0.8 the first six variables of the list suffice; beyond it variables 15
    // and 16 join them.
    pick(kIinnn7, c <= 0.8f ? 6 : 8);
    return c <= 0.8f ? IDNN7B(xin) : IDNN7E(xin);
  }
  pick(kIinnn8, 12);
  return c <= 0.8f ? IDNN8B(xin) : IDNN8E(xin);
}

// Shifts the log-odds of the network 5 output down by m, which depends on experiment, momentum,
// angle and track type. Whatever falls outside the tuned range comes back unchanged.
float IDNN5T(float out5, float p, float costh, int itype, int iexp) {
  if (iexp <= 999) {
    REPORT("IDNN5T", 1, Severity::warning, "Data events ---> OUT5 not tuned !");
    return out5;
  }
  // Experiment numbers with remainder 3, 4 or 5 modulo 1000 are tuned: 1003 gives j = 1.
  const int j = iexp % 1000 - 2;
  if (j < 1 || j > 3) {
    REPORT("IDNN5T", 2, Severity::warning, fortran::format("Unknown Exp number =", I(4, iexp), " MC OUT5 not tuned !"));
    return out5;
  }
  const int t = itype % 10;
  if (t < 1) {
    REPORT("IDNN5T", 1, Severity::info, "MC track type unknown ---> OUT5 not tuned");
    return out5;
  }
  const float c = std::fabs(costh), ap = std::fabs(p);
  if (ap < 2) {
    REPORT("IDNN5T", 2, Severity::info, "Note: INN=5 tuning not done for P<2 GeV/c...");
    return out5;
  }
  if (ap > 30) {
    REPORT("IDNN5T", 3, Severity::info, "Note: INN=5 tuning not done for P>30 GeV/c...");
    return out5;
  }
  static constexpr float kAe[3] = {-0.02f, 0.54f, 0.97f}, kBe[3] = {0.053f, 0.023f, -0.05f},
                         kMeanE[3] = {0.14f, 0.59f, 0.73f};
  static constexpr float kAlfaE[3][3] = {{0.15f, 0.18f, 0.08f}, {0.54f, 0.74f, 0.42f}, {0.40f, 0.95f, 0.79f}};
  static constexpr float kAh[3] = {0.13f, 0.91f, 0.81f}, kBh[3] = {-0.003f, -0.088f, -0.094f},
                         kMeanH[3] = {0.111f, 0.464f, 0.338f};
  static constexpr float kAlfaH[3][5] = {
      {0.09f, 0.14f, 0.27f, 0.23f, 0.05f}, {0.44f, 0.57f, 0.69f, 0.66f, 0.33f}, {0.28f, 0.41f, 0.68f, 0.70f, 0.38f}};
  float m;
  if (t == 1) {
    const int b = c < 0.6f ? 0 : c < 0.8f ? 1 : 2;
    // For j = 1, momentum 10 and |cos theta| 0.5, m = (-0.02 + 0.53) * 0.15 / 0.14 = 0.546, which
    // takes an output of 0.5 to 0.367. Above 12 the momentum term stays constant.
    m = (kAe[j - 1] + kBe[j - 1] * std::min(ap, 12.0f)) * kAlfaE[j - 1][b] / kMeanE[j - 1];
  } else {
    const int b = c < 0.6f ? 0 : c < 0.7f ? 1 : c < 0.75f ? 2 : c < 0.8f ? 3 : 4;
    m = (kAh[j - 1] + kBh[j - 1] * std::min(ap, 6.0f)) * kAlfaH[j - 1][b] / kMeanH[j - 1];
  }
  double l;
  // Outputs of 0 and 1 have infinite log-odds, so they are cut at about -18.4 and 18.4. This needs
  // double, as 0.99999999 would round to 1 in float.
  if (out5 <= 0) {
    l = std::log(1.0e-8);
  } else {
    const double q = out5 >= 1 ? 0.99999999 : double(out5);
    l = std::log(q / (1 - q));
  }
  return float(1.0 / (1.0 + std::exp(-(l - m))));
}

}  // namespace id::detail
