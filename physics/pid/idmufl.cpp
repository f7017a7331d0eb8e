// The muon-identification variables of one central track: the Idmu90
// matching of all tracks of the event, the best segment of each track, the
// match of the track with its segment (differences, errors, pulls and a
// chi-square weight), close segments, hadron-calorimeter tests and dE/dx.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/muon.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using fortran::F;
using fortran::I;
using id::detail::Blk;
using id::detail::count;

namespace {

// Per-track arrays have this many slots plus one, because track numbers start at 1. Slot 0 is
// never filled by a pass and so always holds the reset values. IDMUOL applies the same limit to
// the muon segments, since mumat is sized by it too.
constexpr int kMaxTrk = 500;
constexpr float kBig = 9999.9f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

struct EventArrays {
  int imuid[kMaxTrk + 1], nhclaa[kMaxTrk + 1], lhclaa[kMaxTrk + 1], nhblha[kMaxTrk + 1], nmblha[kMaxTrk + 1],
      nmelha[kMaxTrk + 1], ixmuo[kMaxTrk + 1], ibest[kMaxTrk + 1], ierarr[kMaxTrk + 1];
  // mumat has four floats per segment, starting at 4 * (segment - 1): best track, its score,
  // runner-up track, its score.
  float chimu[kMaxTrk + 1], mumat[4 * kMaxTrk + 4], solsep[kMaxTrk + 1], secsep[kMaxTrk + 1],
      chiarr[kMaxTrk + 1];
  int ierr = 0, ierrmb = 0;
};
EventArrays& ev() {
  static EventArrays a;
  return a;
}

// State that outlives a single call: which one-time messages have been reported, and whether the
// per-event results in ev() can be reused.
struct FillState {
  bool first = true, dx_reported = false, wt_reported = false, ml_reported = false;
  bool passes_run = false;  // the event passes have run for the cached event
};
FillState& fs() {
  static FillState s;
  return s;
}

// PROXIM shifts an angle by full turns to the value nearest 0, so a phi difference across the wrap
// stays small.
float proxim(float a) { return PROXIM(a, 0.0f); }

// True if the units digit is 2 or the tens digit is at least 2: 102 and 20 pass, while 200 fails
// because 200 % 100 is 0.
bool chamber_part(int kode) { return kode % 10 == 2 || kode % 100 > 19; }

// HCAL layers hit among layers 1..last and the highest of them.
void layers(const Blk& h, int last, int& nhit, int& lhit) {
  // Each word packs four layers, one byte per layer with the lowest byte first. Layer 6 is in the
  // second word (5 / 4 = 1) at a shift of 8 bits (5 % 4 = 1). Any non-zero byte counts as one hit
  // layer.
  const int words[3] = {QGHIPA.JHNL14, QGHIPA.JHNL58, QGHIPA.JHNL90};
  nhit = lhit = 0;
  for (int l = 1; l <= last; ++l) {
    const uint32_t w = uint32_t(h.I(words[(l - 1) / 4]));
    if ((w >> (8 * ((l - 1) % 4)) & 0xFF) != 0) {
      ++nhit;
      lhit = l;
    }
  }
}

// Both ends of the bit range are included.
int bits(uint32_t m, int lo, int hi) {
  int n = 0;
  for (int b = lo; b <= hi; ++b) n += (m >> b) & 1;
  return n;
}

}  // namespace

namespace id::detail {
// Clearing passes_run as well as the arrays makes the next IDMUFL call run the event passes again,
// even if run and event numbers are the same.
void reset_muon_fill() {
  fs() = {};
  ev() = {};
}
XTAVO_JOB_RESET(reset_muon_fill, kProcessor)
}  // namespace id::detail

// Returns a bit mask of detector regions: 1 and 2 from the two muon-chamber tests, 4 and 8 from
// the hadron-calorimeter direction, 32 for the support structure. A track that can't be fetched
// gives 0.
int IDMUAC(int ictrk) {
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return 0;
  int acc = 0;
  const float cm = std::cos(t.R(QGCRPA.JCTHMU)), pmu = t.R(QGCRPA.JCPHMU);
  const float ch = std::cos(t.R(QGCRPA.JCTHHC)), phc = t.R(QGCRPA.JCPHHC);
  const float phideg = pmu * 180.0f / 3.141593f;
  if (LLGMB(cm, phideg)) acc |= 1;
  if (LLGME(cm, phideg)) acc |= 2;
  // Hadron barrel away from the sector edges and the central crack.
  const float m = std::fmod(phc, 0.2618f);
  if (ch < 0.69f && m > 0.03f && m < 0.23f && (ch < 0.05f || ch > 0.15f)) acc |= 4;
  if (ch >= 0.85f && ch <= 0.91f) acc |= 8;
  auto within = [](float x, const float (&w)[4][2]) {
    for (const auto& r : w)
      if (x > r[0] && x < r[1]) return true;
    return false;
  };
  // The support structure: seen from the muon chambers when the track has
  // no hadron-calorimeter direction.
  bool support;
  if (t.I(QGCIPA.JCIHCA) == -1) {
    static constexpr float kWin[4][2] = {{1.2f, 1.4f}, {1.7f, 1.9f}, {4.35f, 4.55f}, {4.85f, 5.05f}};
    support = std::fabs(cm) < 0.6f && within(pmu, kWin);
  } else {
    static constexpr float kWin[4][2] = {{1.28f, 1.35f}, {1.79f, 1.86f}, {4.42f, 4.49f}, {4.93f, 5.0f}};
    support = ch < 0.6f && within(phc, kWin);
  }
  // Support wins over the barrel bit, so 4 and 32 are never set together. IDHOLE later tests the
  // 32.
  if (support) {
    acc |= 32;
    acc &= ~4;
  }
  return acc;
}

// Moves the track in a straight line from its point at the muon radius to the segment. It returns
// the new position, the direction, and the variances of position and angle with their covariance.
void IDMUCA(const Blk& t, const Blk& m, float* tpos, float* tdir, float* var) {
  const float rmu = t.R(QGCRPA.JCRMUO), th = t.R(QGCRPA.JCTHMU), ph = t.R(QGCRPA.JCPHMU);
  const float start[3] = {rmu * std::sin(th) * std::cos(ph), rmu * std::sin(th) * std::sin(ph), rmu * std::cos(th)};
  const float thd = t.R(QGCRPA.JCTHDM), phd = t.R(QGCRPA.JCPHDM);
  tdir[0] = std::sin(thd) * std::cos(phd);
  tdir[1] = std::sin(thd) * std::sin(phd);
  tdir[2] = std::cos(thd);
  const float seg[3] = {m.R(QGMRPA.JMX), m.R(QGMRPA.JMY), m.R(QGMRPA.JMZ)};
  float j;
  // These segments are compared in x and y only. Dividing by the squared transverse part of the
  // direction turns the projected gap into a full path length: at 30 degrees to the beam, a
  // transverse gap of 10 gives 10 * 0.5 / 0.25 = 20.
  if (m.I(QGMIPA.JMKODE) % 10 == 2) {
    const float dxy2 = tdir[0] * tdir[0] + tdir[1] * tdir[1];
    j = dxy2 > 0 ? ((seg[0] - start[0]) * tdir[0] + (seg[1] - start[1]) * tdir[1]) / dxy2 : 0.0f;
  } else {
    j = (seg[0] - start[0]) * tdir[0] + (seg[1] - start[1]) * tdir[1] + (seg[2] - start[2]) * tdir[2];
  }
  for (int c = 0; c < 3; ++c) tpos[c] = start[c] + j * tdir[c];
  const float vp = t.R(QGCRPA.JCVPMU), vt = t.R(QGCRPA.JCVTMU), tp = t.R(QGCRPA.JCTPMU);
  const float r2 = tpos[0] * tpos[0] + tpos[1] * tpos[1] + tpos[2] * tpos[2];
  // Straight-line propagation: the angle variance grows with the path squared and the covariance
  // enters with twice the path, whose sign matters. The floors keep the position error at 0.001 of
  // the distance from the origin or more, and the angle error at 3 mrad or more, so pulls can't
  // blow up.
  var[0] = std::max(1e-6f * r2, vp * j * j + vt + 2 * j * tp);
  var[1] = std::max(vp, 9e-6f);
  var[2] = j * vp + tp;
}

// Accepts every track. IDMUMB skips a track when iok comes back as zero.
void IDMUGT(int /*ictrk*/, int& iok) { iok = 1; }

// Reads the acceptance mask from word 1 of IDMUVR, not from the track, so IDMUFL must have stored
// IDMUAC for this same track first. True needs the support bit and a valid segment whose hundreds
// digit is not 2.
bool IDHOLE(int ictrk) {
  if ((IDMUVR.I(1) & 32) == 0) return false;
  Blk t, m;
  if (!t.fetch(qg::kCTRK, ictrk)) return false;
  const int imu = t.I(QGCIPA.JCIMUO);
  if (imu < 1 || imu > count(qg::kMUON) || !m.fetch(qg::kMUON, imu)) return false;
  return m.I(QGMIPA.JMKODE) / 100 % 10 != 2;
}

// ------------------------------------------------------------ matching
void IDMUMA(int ictrk, int imuon, Match& mt, int& ierr) {
  // Set to failure first, so every early return leaves ierr at 1. The contents of mt may be used
  // only when ierr is 0.
  ierr = 1;
  if (ictrk < 1 || ictrk > count(qg::kCTRK)) {
    REPORT("IDMUMA", 1, Severity::error, fortran::format("Invalid CTRK index:", I(8, ictrk)));
    return;
  }
  if (imuon < 1 || imuon > count(qg::kMUON)) {
    REPORT("IDMUMA", 2, Severity::error, fortran::format("Invalid MUON index:", I(8, imuon)));
    return;
  }
  Blk t, m;
  t.fetch(qg::kCTRK, ictrk);
  m.fetch(qg::kMUON, imuon);
  // A segment without a chamber part fails without a message, because it is an ordinary case and
  // not a data error.
  if (!chamber_part(m.I(QGMIPA.JMKODE))) return;
  if (t.R(QGCRPA.JCRMUO) <= 0) {
    REPORT("IDMUMA", 4, Severity::warning,
           fortran::format("CTRK", I(8, ictrk), " does not extrapolate through HCAL iron"));
    return;
  }
  ierr = 0;
  float var[3];
  IDMUCA(t, m, mt.tpos, mt.tdir, var);
  const float* tp = mt.tpos;
  const float tabs = std::sqrt(tp[0] * tp[0] + tp[1] * tp[1] + tp[2] * tp[2]);
  const float rho_t = std::hypot(tp[0], tp[1]);
  // Rounding can push the ratio just beyond 1, where acos would give NaN, hence the clamps here
  // and below.
  const float phit = std::atan2(tp[1], tp[0]), tht = std::acos(std::clamp(tp[2] / tabs, -1.0f, 1.0f));
  const float phitd = std::atan2(mt.tdir[1], mt.tdir[0]), thtd = std::acos(std::clamp(mt.tdir[2], -1.0f, 1.0f));
  const float x = m.R(QGMRPA.JMX), y = m.R(QGMRPA.JMY), z = m.R(QGMRPA.JMZ);
  const float phi = m.R(QGMRPA.JMPHI), mthe = m.R(QGMRPA.JMMTHE);
  mt.seg[0] = x;
  mt.seg[1] = y;
  mt.seg[2] = z;
  mt.sdir[0] = std::cos(phi) * std::sin(mthe);
  mt.sdir[1] = std::sin(phi) * std::sin(mthe);
  mt.sdir[2] = std::cos(mthe);
  const float sabs = std::sqrt(x * x + y * y + z * z), rho_s = std::hypot(x, y);
  const float phis = std::atan2(y, x), ths = std::acos(std::clamp(sabs > 0 ? z / sabs : 1.0f, -1.0f, 1.0f));
  // Differences are segment minus track, in the order position phi, position theta, direction phi,
  // direction theta. err holds four groups in this same order: extrapolation, track fit, momentum
  // and segment.
  mt.diff[0] = proxim(phis - phit);
  mt.diff[1] = ths - tht;
  mt.diff[2] = proxim(phi - phitd);
  mt.diff[3] = mthe - thtd;
  float* e = mt.err;
  // A length error becomes an angle by dividing by the lever arm, which is the transverse radius
  // for phi and the full distance for theta. An error of 2 at radius 400 and distance 500 gives
  // 0.005 and 0.004.
  e[0] = std::sqrt(var[0]) / rho_t;
  e[1] = std::sqrt(var[0]) / tabs;
  e[2] = e[3] = std::sqrt(var[1]);
  const float p = t.R(QGCRPA.JCP), pz = t.R(QGCRPA.JCPZ), dp = t.R(QGCRPA.JCDP), phi0 = t.R(QGCRPA.JCPHI0);
  const float s22 = std::sqrt(std::max(0.0f, t.R(QGCRPA.JCEM22)));
  // 1 - pz²/p² is sin² of the polar angle, the factor that turns an error on its cotangent into an
  // error on the angle itself.
  const float s44 = (1 - (p != 0 ? pz * pz / (p * p) : 0)) * std::sqrt(std::max(0.0f, t.R(QGCRPA.JCEM44)));
  e[4] = e[6] = s22;
  e[5] = e[7] = s44;
  const float frac = p != 0 ? dp / p : 0.0f, th0 = std::acos(std::clamp(p != 0 ? pz / p : 1.0f, -1.0f, 1.0f));
  // The change of angle between the origin and the chambers is taken to scale with momentum error:
  // a bend of 0.2 rad with dp/p = 0.05 contributes 0.01 rad.
  e[8] = std::fabs(proxim(phit - phi0) * frac);
  e[9] = std::fabs((tht - th0) * frac);
  e[10] = std::fabs(proxim(phitd - phi0) * frac);
  e[11] = std::fabs((thtd - th0) * frac);
  const float dx = m.R(QGMRPA.JMDX), dy = m.R(QGMRPA.JMDY), dz = m.R(QGMRPA.JMDZ), coxy = m.R(QGMRPA.JMCOXY);
  const float rs2 = rho_s * rho_s;
  // Error propagation through atan2(y, x), including the x-y covariance. A segment on the beam
  // axis has no defined phi, so it gets 0.
  e[12] = rs2 > 0 ? std::sqrt(std::max(0.0f, (x * dy) * (x * dy) + (dx * y) * (dx * y) - 2 * x * y * coxy)) / rs2 : 0.0f;
  const float sin2 = std::sin(ths) * std::sin(ths);
  if (z == 0 || rs2 == 0) {
    e[13] = 0;
  } else {
    // ee is the relative error of the transverse radius. Added in quadrature to dz / z, it gives
    // the relative error of z / rho, which sin2 then converts to an error in theta. This is why z
    // = 0 is handled apart.
    const float ee = std::sqrt(std::max(0.0f, (dx * x) * (dx * x) + (dy * y) * (dy * y) + 2 * x * y * coxy)) / rs2;
    e[13] = std::fabs(std::sqrt(ee * ee + (dz / z) * (dz / z)) * (z / rho_s) * sin2);
  }
  // The segment's angular errors are stored as variances, so they need a square root here, unlike
  // JMDX, JMDY and JMDZ.
  e[14] = std::sqrt(std::max(0.0f, m.R(QGMRPA.JMDPHI)));
  e[15] = std::sqrt(std::max(0.0f, m.R(QGMRPA.JMDCOT))) * sin2;
  for (int k = 0; k < 4; ++k) {
    // Entries k, k + 4, k + 8 and k + 12 belong to the same quantity. Errors 0.003 and 0.004 with
    // two zeros give 0.005, so a difference of 0.01 is a pull of 2. A zero error gives kBig
    // instead of a division by zero.
    mt.sig[k] = std::sqrt(e[k] * e[k] + e[k + 4] * e[k + 4] + e[k + 8] * e[k + 8] + e[k + 12] * e[k + 12]);
    mt.pull[k] = mt.sig[k] > 0 ? mt.diff[k] / mt.sig[k] : kBig;
  }
}

// Gives a weight between 0 and 1 for how well track and segment agree. Hadron-barrel candidates
// are compared in phi only, chamber segments in position and direction. ierr indexes kText; code 7
// is a warning after which the calculation still goes on.
void IDMUWT(int ictrk, int imuon, int izflag, float& weight, int& ierr) {
  weight = 0;
  ierr = 0;
  auto& f = fs();
  if (!f.wt_reported) {
    f.wt_reported = true;
    REPORT("IDMUWT", 20, Severity::info, fortran::format(" Flag for use of MB Z information, IZFLAG = ", I(2, izflag)));
  }
  static const char* const kText[14] = {"",
                                        "No charged track block found",
                                        "Track does not extrapolate to muon chambers",
                                        "No muon block found",
                                        "Bad CEXTRAP data",
                                        "HE and HP muons not handled yet",
                                        "Attempt to match segments > SCUT apart",
                                        "Small extrap. distance - unreliable result",
                                        "Division by zero - match failed",
                                        "Division by zero - match failed",
                                        "Matrix inversion failed",
                                        "L is too big",
                                        "Division by zero - match failed",
                                        "HB small value of VPHI"};
  auto fail = [&](int code) {
    ierr = code;
    weight = 0;
    REPORT("IDMUWT", code, code == 5 ? Severity::info : Severity::warning, kText[code]);
  };
  Blk t, m;
  if (ictrk < 1 || ictrk > count(qg::kCTRK) || !t.fetch(qg::kCTRK, ictrk)) return fail(1);
  if (t.I(QGCIPA.JCIMUO) < 1) return fail(2);
  if (imuon < 1 || imuon > count(qg::kMUON) || !m.fetch(qg::kMUON, imuon)) return fail(3);
  const float ps[3] = {m.R(QGMRPA.JMX), m.R(QGMRPA.JMY), m.R(QGMRPA.JMZ)};
  const float phi = m.R(QGMRPA.JMPHI), mthe = m.R(QGMRPA.JMMTHE);
  float s[3] = {std::cos(phi) * std::sin(mthe), std::sin(phi) * std::sin(mthe), std::cos(mthe)};
  const float sx[3] = {m.R(QGMRPA.JMDX), m.R(QGMRPA.JMDY), m.R(QGMRPA.JMDZ)};
  const float coxy = m.R(QGMRPA.JMCOXY);
  const float thd = t.R(QGCRPA.JCTHDM), phd = t.R(QGCRPA.JCPHDM);
  float d[3] = {std::sin(thd) * std::cos(phd), std::sin(thd) * std::sin(phd), std::cos(thd)};
  const float rmu = t.R(QGCRPA.JCRMUO), thm = t.R(QGCRPA.JCTHMU), phm = t.R(QGCRPA.JCPHMU);
  const float pt[3] = {rmu * std::sin(thm) * std::cos(phm), rmu * std::sin(thm) * std::sin(phm), rmu * std::cos(thm)};
  const float dabs = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (dabs < 1e-30f) return fail(4);
  const int kode = m.I(QGMIPA.JMKODE);
  const float vtmu = t.R(QGCRPA.JCVTMU), vpmu = t.R(QGCRPA.JCVPMU), tpmu = t.R(QGCRPA.JCTPMU);
  const float em22 = t.R(QGCRPA.JCEM22), em44 = t.R(QGCRPA.JCEM44);
  // Number of coordinates used in the match. A units digit of 2 is tested first and adds z only
  // when izflag is 1; 0 selects the phi-only branch below.
  int n;
  if (kode % 10 == 2) n = izflag == 1 ? 3 : 2;
  else if (kode / 10 % 10 == 2) n = 3;
  else if (kode / 100 % 10 == 2) n = 0;  // hadron-barrel candidate
  else return fail(5);
  if (n == 0) {
    const float P = t.R(QGCRPA.JCP), thhc = t.R(QGCRPA.JCTHHC), phhc = t.R(QGCRPA.JCPHHC);
    // From here on p is in MeV, as the energy-loss and scattering constants need.
    double p = std::max(0.0, 1000.0 * P);
    // Length of one of 150 steps through the iron, longer for slanted tracks. For P = 5 at 90
    // degrees it is 100 / 150 = 0.67. The negated test below also catches NaN and the infinity
    // from a zero sine.
    const double len = ((P - 5) * 3 * 0.125 + 100) / (150 * std::sin(thhc));
    if (!(len <= 100)) return fail(11);
    double ms = 0;
    for (int k = 0; k < 150 && len > 0; ++k) {
      const double e = std::sqrt(p * p + 11164.036) - 11.8 * len;
      // Below the muon mass the particle has stopped. p is left unchanged, so all later steps end
      // here too and add no more scattering.
      if (e < 105.66) continue;
      p = std::sqrt(e * e - 11164.036);
      const double beta = 1 / std::sqrt(1 + (105.66 / p) * (105.66 / p));
      // The usual multiple-scattering formula with 1.76 as the radiation length. The squared
      // angles of the steps are summed.
      const double th0 = 13.6 / (beta * p) * std::sqrt(len / 1.76) * (1 + 0.038 * std::log(len / 1.76));
      ms += th0 * th0;
    }
    const float x = ps[0], y = ps[1], r2 = x * x + y * y;
    float vphi;
    if (P <= 15) {
      vphi = vpmu / 10;
    } else {
      const float a = r2 > 0 ? -y / r2 : 0, b = r2 > 0 ? x / r2 : 0;
      // a and b are the derivatives of phi with respect to x and y. Because ms is subtracted, the
      // variance can turn out negative; the test against 1e-8 below rejects that, and NaN too.
      vphi = float(500 * em22 + vpmu - ms + 2 * a * b * coxy + sx[0] * sx[0] * a * a + sx[1] * sx[1] * b * b);
    }
    float dphi = std::atan2(y, x);
    if (dphi < 0) dphi += kTwoPi;
    dphi -= phhc;
    // Folds the difference across the wrap: 6.2 becomes 0.083. The sign may flip, which doesn't
    // matter as only the square is used.
    if (dphi > 3.1416f) dphi = 6.2832f - dphi;
    else if (dphi < -3.1416f) dphi = -6.2832f - dphi;
    if (!(vphi >= 1e-8f)) return fail(13);
    const float chi2 = dphi * dphi / vphi;
    // A chi-square of 4 gives exp(-2) = 0.135. From 100 upwards the weight stays at 0.
    if (chi2 < 100) weight = std::exp(-chi2 / 2);
    return;
  }
  const int mode = kode / 10 % 10 == 2 ? 2 : 1;
  // The variance of the cotangent times sin⁴ is the variance of the angle.
  float vth = std::pow(std::sin(mthe), 4.0f) * m.R(QGMRPA.JMDCOT), vph = m.R(QGMRPA.JMDPHI);
  for (float& c : d) c /= dabs;
  // With x and y only, the segment direction is scaled to unit transverse length, so tt measures
  // distance in that plane.
  if (n == 2) {
    const float sxy = std::hypot(s[0], s[1]);
    if (sxy > 0)
      for (float& c : s) c /= sxy;
  }
  // Finds how far to go along the segment line to reach the plane through the track point at right
  // angles to the track. A zero denominator becomes 1e30 and so fails the 900 limit, as does NaN.
  float num = 0, den = 0;
  for (int c = 0; c < n; ++c) {
    num += (pt[c] - ps[c]) * d[c];
    den += d[c] * s[c];
  }
  float tt = den != 0 ? num / den : 1e30f;
  if (!(std::fabs(tt) <= 900)) return fail(6);
  // The slope residuals are divided by tt, so it may not be zero. The result is still computed,
  // but ierr stays 7 and IDMUFL then stores no weight.
  if (std::fabs(tt) < 1e-30f) {
    REPORT("IDMUWT", 7, Severity::warning, kText[7]);
    ierr = 7;
    tt = 1e-6f;
  }
  float q[3] = {0, 0, 0};
  for (int c = 0; c < n; ++c) q[c] = ps[c] + tt * s[c];
  auto cross = [](const float* a, const float* b, float* o) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto normalise = [](float* a) {
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (l > 0)
      for (int c = 0; c < 3; ++c) a[c] /= l;
    return l;
  };
  // Unit vectors at right angles to the track along which the residuals are measured. In mode 1, v
  // lies in the x-y plane; in mode 2, u lies in the x-z plane. A track direction that leaves the
  // chosen plane undefined fails.
  float u[3], v[3];
  if (mode == 1) {
    const float rho = std::hypot(d[0], d[1]);
    if (rho < 1e-30f) return fail(8);
    v[0] = d[1] / rho;
    v[1] = -d[0] / rho;
    v[2] = 0;
    cross(d, v, u);
    normalise(u);
    if (izflag == 1) {
      vth += 50 * em44;
      vph += 50 * em22;
    }
  } else {
    const float l = std::sqrt(d[2] * d[2] + d[0] * d[0]);
    if (l < 1e-30f) return fail(9);
    u[0] = -d[2] / l;
    u[1] = 0;
    u[2] = d[0] / l;
    cross(d, u, v);
    if (normalise(v) < 1e-30f) return fail(12);
    const float dxy2 = d[0] * d[0] + d[1] * d[1];
    const float f2 = dxy2 > 0 ? v[2] * v[2] / dxy2 : 0;
    const float vth2 = vph * (1 - f2) + vth * f2, vph2 = vph * f2 + vth * (1 - f2);
    vth = vth2;
    vph = vph2;
  }
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  float qp[3], qs[3];
  for (int c = 0; c < 3; ++c) {
    qp[c] = q[c] - pt[c];
    qs[c] = c < n ? tt * s[c] : -ps[c];  // Q - Ps without the cancellation
  }
  // Two position residuals in the plane, then two slopes per unit path, which are 0 when segment
  // and track are parallel.
  const float r[4] = {dot(qp, u), dot(qp, v), dot(qs, u) / tt, dot(qs, v) / tt};
  float c[16] = {};
  // One-based, column-wise access, matching the Fortran layout RSINV works on.
  auto C = [&](int i, int j) -> float& { return c[(j - 1) * 4 + (i - 1)]; };
  auto spread = [&](const float* w) {
    return w[0] * w[0] * sx[0] * sx[0] + w[1] * w[1] * sx[1] * sx[1] + w[2] * w[2] * sx[2] * sx[2] +
           2 * w[0] * w[1] * coxy;
  };
  // The segment's angle error acts over the lever arm tt, so it enters position as tt² and couples
  // position with slope as tt. Only the pairs 1-3 and 2-4 are linked, so u and v stay independent.
  C(1, 1) = vth * tt * tt + spread(u) + vtmu;
  C(2, 2) = vph * tt * tt + spread(v) + vtmu;
  C(3, 3) = vth + vpmu + std::pow(t.R(QGCRPA.JCDTHM), 2.0f);
  C(4, 4) = vph + vpmu + std::pow(t.R(QGCRPA.JCDPHM), 2.0f);
  C(1, 3) = C(3, 1) = vth * tt + tpmu;
  C(2, 4) = C(4, 2) = vph * tt + tpmu;
  int ifail = 0;
  // Inverts the symmetric matrix in place; from here c holds the inverse covariance.
  RSINV(4, c, 4, ifail);
  if (ifail != 0) return fail(10);
  float y[4];
  for (int i = 1; i <= 4; ++i) {
    y[i - 1] = 0;
    for (int j = 1; j <= 4; ++j) y[i - 1] += C(i, j) * r[j - 1];
  }
  float chi2;
  // Without usable z only the v residuals count, which is possible because u and v don't mix in
  // the matrix. The weight is the chi-square tail probability for 2 or 4 degrees of freedom: at
  // chi2 = 4 that is 0.135 or 0.406.
  const bool two = ps[2] == 0 || n != 3;
  chi2 = two ? r[1] * y[1] + r[3] * y[3] : r[0] * y[0] + r[1] * y[1] + r[2] * y[2] + r[3] * y[3];
  if (chi2 < 100) weight = two ? std::exp(-chi2 / 2) : (1 + chi2 / 2) * std::exp(-chi2 / 2);
}

// Counts the other segments whose phi lies within dphic of the track's own segment. The own
// segment is left out, so an isolated one gives 0.
void IDMUML(int ictrk, float dphic, int& nmul) {
  auto& f = fs();
  if (!f.ml_reported) {
    f.ml_reported = true;
    REPORT("IDMUML", 1, Severity::info, fortran::format(" Flag for multiple segments in phi (rad), DPHIC = ", F(7, 3, dphic)));
  }
  nmul = 0;
  Blk t, m;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const int imu = t.I(QGCIPA.JCIMUO), n = count(qg::kMUON);
  if (imu < 1) return;
  if (imu > n || !m.fetch(qg::kMUON, imu)) {
    REPORT("IDMUML", 2, Severity::warning, "Invalid CTRK->MUON pointer");
    return;
  }
  const float ref = std::atan2(m.R(QGMRPA.JMY), m.R(QGMRPA.JMX));
  for (int j = 1; j <= n; ++j) {
    Blk o;
    if (j == imu || !o.fetch(qg::kMUON, j)) continue;
    float d = std::fabs(std::atan2(o.R(QGMRPA.JMY), o.R(QGMRPA.JMX)) - ref);
    // Takes the short way round: 3.1 and -3.1 differ by 6.2, which becomes 0.083.
    if (d > std::numbers::pi_v<float>) d = kTwoPi - d;
    if (d < dphic) ++nmul;
  }
}

// ierr is 1 for a direction outside the four regions, 2 for an unknown mode and 3 for a bad
// pointer. A track with no segment, or a segment with no calorimeter link, just fails with ierr 0.
void IDMUHC(int ictrk, int mode, int& ipass, int& ierr) {
  ipass = ierr = 0;
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float c = std::fabs(std::cos(t.R(QGCRPA.JCTHHC))), phi = t.R(QGCRPA.JCPHHC);
  int region;
  if (c < 0.65f) region = 0;
  else if (c < 0.69f) region = 1;
  else if (c < 0.852f) region = 2;
  else if (c < 0.926f && std::fabs(std::cos(phi)) > 0.26f) region = 3;
  else {
    ierr = 1;
    return;
  }
  if (mode != 1 && mode != 2) {
    ierr = 2;
    return;
  }
  // Cuts for one region: upper limit on JMCHHB, least number of hit layers, least highest layer,
  // and largest phi difference. A zero layer cut is always met and 1000 switches the phi cut off.
  // Mode 2 drops the layer cuts of the first two regions.
  struct Req {
    float chhb;
    int nl, last;
    float dphi;
  };
  static constexpr Req kMode1[4] = {{5, 5, 8, 0.01f}, {5, 4, 7, 0.01f}, {0, 0, 0, 0.01f}, {0, 0, 0, 1000}};
  static constexpr Req kMode2[4] = {{5, 0, 0, 0.01f}, {5, 0, 0, 0.01f}, {0, 0, 0, 0.01f}, {0, 0, 0, 1000}};
  const Req& rq = (mode == 1 ? kMode1 : kMode2)[region];
  const int imu = t.I(QGCIPA.JCIMUO);
  if (imu <= 0) return;
  Blk m, h;
  if (imu > count(qg::kMUON) || !m.fetch(qg::kMUON, imu)) {
    ierr = 3;
    return;
  }
  const int ihc = m.I(QGMIPA.JMIHCA);
  if (ihc <= 0) return;
  if (ihc > count(qg::kHCAL) || !h.fetch(qg::kHCAL, ihc)) {
    ierr = 3;
    return;
  }
  int nl = 0, last = 0;
  layers(h, 9, nl, last);
  ipass = m.R(QGMRPA.JMCHHB) < rq.chhb && nl >= rq.nl && last >= rq.last &&
                  std::fabs(phi - h.R(QGHRPA.JHPHI)) <= rq.dphi
              ? 1
              : 0;
}

// ------------------------------------------------------ event passes
void IDMUOL() {
  auto& a = ev();
  a.ierr = 0;
  for (int k = 0; k <= kMaxTrk; ++k) {
    a.imuid[k] = a.nhclaa[k] = a.lhclaa[k] = a.nhblha[k] = a.nmblha[k] = a.nmelha[k] = 0;
    a.chimu[k] = 0;
  }
  // -1 marks an empty place, so even a score of 0 can take it. All resets come before the early
  // returns so that no values of the previous event remain.
  std::fill(std::begin(a.mumat), std::end(a.mumat), -1.0f);
  const int nct = count(qg::kCTRK), nmu = count(qg::kMUON), nhc = count(qg::kHCAL);
  if (nct == 0 || nmu == 0) return;
  if (kMaxTrk < nct) {
    a.ierr = 1;
    REPORT("IDMUOL", 1, Severity::warning, "Too many CTRK blocks");
    return;
  }
  if (kMaxTrk < nmu) {
    a.ierr = 1;
    REPORT("IDMUOL", 2, Severity::warning, "Too many MUON blocks");
    return;
  }
  for (int tk = 1; tk <= nct; ++tk) {
    Blk t, m, h;
    t.fetch(qg::kCTRK, tk);
    const int imu = t.I(QGCIPA.JCIMUO);
    if (imu > nmu) {
      REPORT("IDMUOL", 3, Severity::error,
             fortran::format(" Data error: CTRK", I(6, tk), " points to MUON", I(6, imu), ". Only", I(6, nmu),
                             " MUON blocks in event"));
      a.ierr = 1;
      return;
    }
    if (imu <= 0) continue;
    m.fetch(qg::kMUON, imu);
    const uint32_t mmsk = uint32_t(t.I(QGCIPA.JCMMSK));
    a.nhblha[tk] = bits(mmsk, 0, 9);
    a.nmblha[tk] = bits(mmsk, 18, 22);
    a.nmelha[tk] = bits(mmsk, 23, 30);
    const int ihc = m.I(QGMIPA.JMIHCA);
    if (ihc > nhc) {
      REPORT("IDMUOL", 4, Severity::error,
             fortran::format(" Data error: MUON", I(6, imu), " points to HCAL", I(6, ihc), ". Only", I(6, nhc),
                             " HCAL blocks in event"));
      a.ierr = 1;
      return;
    }
    const float thhc = t.R(QGCRPA.JCTHHC), phhc = t.R(QGCRPA.JCPHHC);
    float chi2h = 0, sh = 0;
    int nh = 0;
    bool clean = false;
    const float chhb = m.R(QGMRPA.JMCHHB);
    if (ihc >= 1) {
      h.fetch(qg::kHCAL, ihc);
      const float dphi = proxim(phhc - h.R(QGHRPA.JHPHI)), dth = thhc - h.R(QGHRPA.JHTHET);
      const float vphi = std::pow(h.R(QGHRPA.JHDPHI), 2.0f) + std::pow(t.R(QGCRPA.JCDPHH), 2.0f);
      const float vth = std::pow(h.R(QGHRPA.JHDTHE), 2.0f) + std::pow(t.R(QGCRPA.JCDTHH), 2.0f);
      chi2h = (vphi > 0 ? dphi * dphi / vphi : 0) + (vth > 0 ? dth * dth / vth : 0);
      nh = 2;
      // Product of the two errors, used below to normalise the probability.
      sh = std::sqrt(vphi * vth);
      int nl = 0, last = 0;
      layers(h, 10, nl, last);
      a.nhclaa[tk] = nl;
      a.lhclaa[tk] = last;
      const int nstr = h.I(QGHIPA.JHNSTR);
      // nl < 5 is tested first, so the division by nl never sees zero. Ten strips in five layers
      // is a ratio of 2.0 and still passes.
      if (nl < 5 || last < 6 || float(nstr) / float(nl) > 2.0f || chhb > 20 || chi2h >= 20) {
        clean = false;
      } else {
        a.imuid[tk] += 1;
        clean = true;
        if (nl >= 6 && chhb < 10 && chi2h < 15 && (std::fabs(std::cos(thhc)) > 0.46f || last == 9) &&
            (a.nmblha[tk] >= 2 || a.nmelha[tk] >= 4 || last >= 8))
          a.imuid[tk] += 10;
      }
    }
    const int kode = m.I(QGMIPA.JMKODE);
    const float x = m.R(QGMRPA.JMX), y = m.R(QGMRPA.JMY), z = m.R(QGMRPA.JMZ);
    const float dthm = t.R(QGCRPA.JCDTHM), dphm = t.R(QGCRPA.JCDPHM);
    float chi2m = 0, sm = 0;
    int nm = 0;
    if (kode % 100 != 0) {
      const float dphi = proxim(std::atan2(y, x) - t.R(QGCRPA.JCPHMU));
      float vth, chi2th, vphi;
      if (kode / 10 % 10 == 2 && kode % 10 != 2) {
        const float r2 = x * x + y * y;
        vth = dthm * dthm + 0.001024f;
        chi2th = std::pow(std::atan2(std::sqrt(r2), z) - t.R(QGCRPA.JCTHMU), 2.0f) / vth;
        const float dx = m.R(QGMRPA.JMDX), dy = m.R(QGMRPA.JMDY);
        vphi = dphm * dphm + (r2 > 0 ? (y / r2) * (y / r2) * (dx * dx + 0.09f) + (x / r2) * (x / r2) * (dy * dy + 0.09f) : 0);
        nm = 2;
      } else {
        // Only phi is tested here. vth = 1 makes sm the phi error alone, and nm = 1 counts a
        // single term.
        vth = 1;
        chi2th = 0;
        vphi = dphm * dphm + 6.25e-6f;
        nm = 1;
      }
      chi2m = dphi * dphi / vphi + chi2th;
      sm = std::sqrt(vphi * vth);
      if (chi2m < 20) a.imuid[tk] += 2;
    }
    const float dd = proxim(m.R(QGMRPA.JMPHI) - t.R(QGCRPA.JCPHDM));
    // Fewer than four JMNMBH hits allow 0.026 rad for the segment direction, otherwise 0.012. The
    // cut at 16 is four standard deviations.
    const float vd = std::pow(1.732f * dphm, 2.0f) + (m.I(QGMIPA.JMNMBH) < 4 ? 0.000676f : 0.000144f);
    if (dd * dd / vd < 16 && (chi2m < 4 || (kode / 10 % 10 == 2 && kode % 10 != 2 && chi2m < 10))) {
      const float mm = std::fmod(phhc, 0.2618f), c = std::fabs(std::cos(thhc));
      // True away from the sector edges and the centre. There more than three nhblha bits are
      // required; elsewhere the flag needs none.
      const bool crack = mm >= 0.03f && mm <= 0.23f && c <= 0.69f && (c <= 0.05f || c >= 0.15f);
      if (!crack || a.nhblha[tk] > 3) a.imuid[tk] += 20;
    }
    if (clean && chi2m < 20) a.imuid[tk] += 300;
    a.chimu[tk] = nh + nm < 1 ? -1.0f : (chi2h + chi2m) / float(nh + nm);
    float prob;
    // Dividing by the errors favours the more precise of two equally probable matches. The zero
    // test also keeps PROB from being called without degrees of freedom.
    if (clean || kode % 100 == 0) prob = sh == 0 ? 0.0f : PROB(chi2h, nh) / sh;
    else prob = sm == 0 ? 0.0f : PROB(chi2m, nm) / sm;
    float* mm = &a.mumat[4 * (imu - 1)];
    // Keeps the two best tracks of each segment, moving the old best down. On equal scores the
    // lower track number stays first.
    if (prob > mm[1]) {
      mm[2] = mm[0];
      mm[3] = mm[1];
      mm[0] = float(tk);
      mm[1] = prob;
    } else if (prob > mm[3]) {
      mm[2] = float(tk);
      mm[3] = prob;
    }
  }
  for (int j = 1; j <= nmu; ++j) {
    const int k = int(a.mumat[4 * (j - 1)]);
    if (k > 0) a.imuid[k] += 1000;
  }
}

// Matches in two steps. Each track first picks the segment with the smallest position pull, then
// each segment picks, among the tracks that chose it, the one closest in angle. ibest marks that
// winner and secsep gives the separation of the next track.
void IDMUMB() {
  auto& a = ev();
  a.ierrmb = 0;
  for (int k = 0; k <= kMaxTrk; ++k) {
    a.ixmuo[k] = a.ibest[k] = a.ierarr[k] = 0;
    a.solsep[k] = a.secsep[k] = a.chiarr[k] = kBig;
  }
  const int nct = count(qg::kCTRK), nmu = count(qg::kMUON);
  if (kMaxTrk < nct) {
    a.ierrmb = 1;
    REPORT("IDMUMB", 1, Severity::warning, "Too many CTRKs - analysis of event stopped");
    return;
  }
  // The segments that can be matched: a chamber part and a z fit.
  std::vector<int> usable;
  std::vector<float> segphi(nmu + 1, 0.0f);
  for (int j = 1; j <= nmu; ++j) {
    Blk m;
    if (!m.fetch(qg::kMUON, j)) continue;
    if (m.I(QGMIPA.JMFITZ) != 0 || !chamber_part(m.I(QGMIPA.JMKODE))) continue;
    usable.push_back(j);
    segphi[j] = std::atan2(m.R(QGMRPA.JMY), m.R(QGMRPA.JMX));
  }
  for (int i = 1; i <= nct; ++i) {
    int ok = 0;
    IDMUGT(i, ok);
    Blk t;
    // Tracks that don't reach the chambers are dropped here, before IDMUMA would report a warning
    // for every segment.
    if (!ok || !t.fetch(qg::kCTRK, i) || !(t.R(QGCRPA.JCRMUO) > 0)) continue;
    float best = kBig;
    for (int j : usable) {
      // A cheap phi window spares the full match for distant segments.
      if (!(std::fabs(proxim(segphi[j] - t.R(QGCRPA.JCPHMU))) < 0.5f)) continue;
      Match mt;
      int ierr = 0;
      IDMUMA(i, j, mt, ierr);
      if (ierr != 0) continue;
      const float f = std::sqrt(mt.pull[0] * mt.pull[0] + mt.pull[1] * mt.pull[1]);
      if (f < best) {
        best = f;
        a.ixmuo[i] = j;
        a.chiarr[i] = f;
        const float* s = mt.seg;
        const float* p = mt.tpos;
        const float ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const float lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float cs = ls > 0 && lp > 0 ? (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / (ls * lp) : 1.0f;
        // Opening angle seen from the origin between the segment and the extrapolated track.
        a.solsep[i] = std::acos(std::clamp(cs, -1.0f, 1.0f));
        a.ierarr[i] = ierr;
      }
    }
  }
  for (int j : usable) {
    int best = 0, second = 0;
    for (int i = 1; i <= nct; ++i) {
      if (a.ixmuo[i] != j) continue;
      // With separations 0.02, 0.01 and 0.03 for tracks 1 to 3, track 2 becomes best and track 1
      // second, so secsep[2] is 0.02. A lone track keeps kBig.
      if (best == 0 || a.solsep[i] < a.solsep[best]) {
        second = best;
        best = i;
      } else if (second == 0 || a.solsep[i] < a.solsep[second]) {
        second = i;
      }
    }
    if (best == 0) continue;
    a.ibest[best] = 1;
    if (second != 0) a.secsep[best] = a.solsep[second];
  }
}

// ------------------------------------------------------------ the fill
void IDMUFL(int ictrk) {
  auto& f = fs();
  auto& a = ev();
  if (f.first) {
    f.first = false;
    for (int w = 54; w <= 56; ++w) IDMUVR.I(w) = 0;
  }
  const int run = CRO.I(cro::header(hword::kRun)), event = CRO.I(cro::header(hword::kEvt));
  // Words 54 to 56 remember run, event and track of the last fill. passes_run is needed as well,
  // since after a reset the zeroed words could equal a real header.
  const bool same_event = f.passes_run && run == IDMUVR.I(54) && event == IDMUVR.I(55);
  if (same_event && ictrk == IDMUVR.I(56)) return;
  IDMUVR.I(56) = ictrk;
  if (!same_event) {
    f.passes_run = true;
    IDMUVR.I(54) = run;
    IDMUVR.I(55) = event;
    QGFUNS();
    IDMUOL();
    IDMUMB();
  }
  // A track number outside the arrays reads slot 0 and so gets the default values.
  const int k = ictrk >= 1 && ictrk <= kMaxTrk ? ictrk : 0;
  IDMUVR.I(2) = a.imuid[k];
  IDMUVR.R(3) = a.chimu[k];
  IDMUVR.I(4) = a.ierr;
  IDMUVR.I(5) = a.nhclaa[k];
  IDMUVR.I(6) = a.lhclaa[k];
  IDMUVR.I(7) = a.nhblha[k];
  IDMUVR.I(8) = a.nmblha[k];
  IDMUVR.I(9) = a.nmelha[k];

  // Covers 14 consecutive words: two combined pulls, four differences, four errors and four pulls.
  // Errors get -1, a value no real error can have.
  auto defaults = [](int first) {
    IDMUVR.R(first) = IDMUVR.R(first + 1) = kBig;
    for (int w = first + 2; w <= first + 5; ++w) IDMUVR.R(w) = kBig;
    for (int w = first + 6; w <= first + 9; ++w) IDMUVR.R(w) = -1.0f;
    for (int w = first + 10; w <= first + 13; ++w) IDMUVR.R(w) = kBig;
  };
  Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const int nmu = count(qg::kMUON);
  const int imu = t.I(QGCIPA.JCIMUO);
  const bool seg = imu >= 1 && imu <= nmu;
  if (seg) {
    Blk m;
    m.fetch(qg::kMUON, imu);
    Match mt;
    int ierr = 0;
    IDMUMA(ictrk, imu, mt, ierr);
    IDMUVR.I(25) = m.I(QGMIPA.JMFITZ);
    IDMUVR.I(24) = ierr;
    if (ierr == 0) {
      // Word 10 combines the two position pulls, word 11 the position and direction pulls in phi.
      IDMUVR.R(10) = std::sqrt(mt.pull[0] * mt.pull[0] + mt.pull[1] * mt.pull[1]);
      IDMUVR.R(11) = std::sqrt(mt.pull[0] * mt.pull[0] + mt.pull[2] * mt.pull[2]);
      for (int j = 0; j < 4; ++j) {
        IDMUVR.R(12 + j) = mt.diff[j];
        IDMUVR.R(16 + j) = mt.sig[j];
        IDMUVR.R(20 + j) = mt.pull[j];
      }
    } else {
      defaults(10);
    }
  } else {
    IDMUVR.I(24) = IDMUVR.I(25) = -1;
    defaults(10);
  }
  // Must be stored before the IDHOLE call further down, which reads this word.
  IDMUVR.I(1) = IDMUAC(ictrk);

  const int v = IDRVER();
  const int e = IDEXP(), d = IDTAVO(v);
  if (!f.dx_reported) {
    f.dx_reported = true;
    REPORT("IDMUFL", 1, Severity::warning,
           fortran::format(" ", fortran::A("Check if versions correct:  TAVO"), I(3, d), fortran::A(" QGDX"),
                           I(3, DXPAR.I(dxp::kCurVersion))));
  }
  // The dE/dx quality factor: the track's own above version 1233, before
  // it the set-up's value of the track.
  const float q = v > 1233 ? t.R(QGCRPA.JCQEFF, -999.0f) : ictrk <= 200 ? DXPAR.R(223 + ictrk) : -999.0f;
  const float w = id::detail::IDDXFL("MU", e, d, v, DXPAR.I(dxp::kCurVersion), 999, ictrk, t.R(QGCRPA.JCDEDX),
                                     t.R(QGCRPA.JCDDED), q, t.R(QGCRPA.JCP), t.R(QGCRPA.JCWDMU))
                      .wout;
  // A negative result is stored as its absolute value, so -3 becomes 3; anything from 0 up is
  // stored as 1.
  IDMUVR.R(26) = w >= 0 ? 1.0f : std::fabs(w);
  IDMUVR.I(27) = t.I(QGCIPA.JCNHDE);
  const bool runt = t.has_r(QGCRPA.JCRUNT);
  IDMUVR.R(28) = runt ? t.R(QGCRPA.JCRUNT) : kBig;
  IDMUVR.I(29) = runt ? 1 : 0;

  if (seg) {
    float wt = 0;
    int ierr = 0;
    IDMUWT(ictrk, imu, IDMUCT.I(idmu::kMwtF), wt, ierr);
    IDMUVR.I(31) = ierr;
    // -9999.9 marks a failed calculation and can't be confused with a true weight of 0.
    IDMUVR.R(30) = ierr == 0 ? wt : -kBig;
  } else {
    IDMUVR.I(31) = -1;
    IDMUVR.R(30) = -kBig;
  }
  int nmul = 0;
  IDMUML(ictrk, IDMUCT.R(idmu::kMulF), nmul);
  IDMUVR.I(32) = nmul;
  IDMUVR.I(33) = IDHOLE(ictrk) ? 1 : 0;

  IDMUVR.R(34) = a.chiarr[k];
  IDMUVR.I(35) = a.ibest[k];
  IDMUVR.R(36) = a.solsep[k];
  IDMUVR.R(37) = a.secsep[k];
  IDMUVR.I(39) = a.ixmuo[k];
  const int ix = a.ixmuo[k];
  // Starts as failed, so words 41 to 52 become kBig when the event passes found no segment. This
  // segment may differ from the one the track points to.
  int ierr = 1;
  Match mt;
  if (ix >= 1 && ix <= nmu) IDMUMA(ictrk, ix, mt, ierr);
  for (int j = 0; j < 4; ++j) {
    IDMUVR.R(41 + j) = ierr == 0 ? mt.diff[j] : kBig;
    IDMUVR.R(45 + j) = ierr == 0 ? mt.sig[j] : kBig;
    IDMUVR.R(49 + j) = ierr == 0 ? mt.pull[j] : kBig;
  }
  const float sep = IDMUVR.R(36), sec = IDMUVR.R(37);
  // Ratio of the best to the second separation; small means a clear choice, and a lone track gives
  // almost 0. Fixed values replace the division when one is zero: 1.2 if only the second is, 0 if
  // only the first is, 1.1 if both are.
  IDMUVR.R(38) = sep != 0 && sec != 0 ? sep / sec : sep != 0 ? 1.2f : sec != 0 ? 0.0f : 1.1f;
  IDMUVR.I(40) = 2 * a.ierarr[k] + a.ierrmb;

  int p1 = 0, p2 = 0, e1 = 0, e2 = 0;
  IDMUHC(ictrk, 1, p1, e1);
  IDMUHC(ictrk, 2, p2, e2);
  // Two decimal digits: 11 if both modes pass, 10 for mode 1 alone, 1 for mode 2 alone.
  IDMUVR.I(53) = 10 * p1 + p2;
}
