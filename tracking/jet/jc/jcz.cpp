// z along the wire: charge division hit by hit (the empirical method), the
// cross-talk-corrected z of every digit (the hit-based method), the
// time-difference z and the errors of both.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

// JCZCOM leaves a digit with one of these bits at its raw z, and zerr gives it a larger or zero
// error.
constexpr int kNoCrossTalk = 104451;  // bits 1, 2, 12, 13, 16, 17
constexpr int kBit20 = 524288, kBit21 = 1048576;

using jc::nint;
// rw and iw check the index against the bank's length word, so a missing bank or a short one reads
// as zero. The fallbacks below (gain 1, built-in offset) rest on that zero.
float rw(int l, int k) { return l > 0 && k >= 1 && k <= IQ(l - 1) ? Q(l + k) : 0.0f; }
int iw(int l, int k) { return l > 0 && k >= 1 && k <= IQ(l - 1) ? IQ(l + k) : 0; }

// Half-length and effective charge-division half-length of wire w (mm).
double half_length(int w) { return 1635.0 + (w - 1) * 2.67949; }
// Longer than half_length by the same 610.68 mm for every wire, so a hit at the wire's end still
// leaves charge on the far side. This length scales the charge asymmetry to z.
double leff(int w) { return 2243.0 + w * 2.67949; }

// Coupling to a neighbour by its distance in wires, here and in the next two tables; entry 0 is a
// filler, as a wire is never its own neighbour.
constexpr double kKappa[3] = {0.0, 0.066815, 0.02227};
constexpr double kCnew[6] = {0.0, 0.0679, 0.0228, 0.0109, 0.00603, 0.00366};
constexpr double kPar[6] = {0.0, 0.001072, 0.0005361, 0.0002562, 0.0001688, 0.0001021};
constexpr float kDefaultOffset[24] = {2.467f, -28.04f, -2.341f, -29.25f, 1.459f, -0.594f, 3.796f, 4.838f,
                                      4.469f, -0.307f, 4.624f,  1.075f,  -0.23f,  3.112f, -22.23f, -4.389f,
                                      -0.8f,  -7.18f, -7.247f, -8.162f, -1.604f, -6.988f, -1.772f, -3.069f};

int sector_bank(int s) { return s >= 1 && s <= 24 ? jc::link(jc::cjdg(), s) : 0; }
int item(int s, int j) { return jc::link(sector_bank(s), j); }

// The sector's digit z bank and the bank that follows it (CJZ2).
int cjz2(int s) {
  // CJZ2 hangs on the next link of the digit z bank, not on a link of the sector. Another bank can
  // stand there, hence the test of the name.
  const int lz = item(s, 5);
  const int next = lz > 0 ? LQ(lz) : 0;
  return jc::named(next, "CJZ2") ? next : 0;
}

// The charge integration length in samples of a flag word.
int pulse_length(int flags) {
  // Bits 7-11 hold the length, 0 to 31; 10 << 6 gives 10 samples, and 0 stands for the default of
  // 20.
  const int n = (flags >> 6) & 31;
  return n == 0 ? 20 : n;
}

}  // namespace

namespace jc {

// The addresses hold until ZEBRA moves banks, which a booking can cause; fetch them again after
// one.
ZBanks z_banks(int isec) {
  const int ls = sector_bank(isec);
  return {jc::link(ls, 6), jc::link(ls, 3), jc::link(ls, 7), jc::link(ls, 13)};
}

// A zero sigzt means no usable measurement: JCCZTP then gives the time difference no weight. With
// both banks present, isec must be 1 to 24, as it indexes the built-in offsets.
void z_time(const ZBanks& b, int ihit, int isec, float& zt, float& sigzt) {
  zt = 0.0f;
  sigzt = 0.0f;
  const int lf = b.flags, lx = b.tdiff;
  if (lf <= 0 || lx <= 0) return;
  // The sector's offset and speed factor, read on every call: a new run's
  // calibration for the same sector is taken at once.
  const int drift = CALKCJ.I(1) > 0 ? CALKCJ.I(219 + isec) : 0;
  // A zero offset counts as no calibration, and the speed factor of the same bank is then ignored
  // too, so the two are never mixed.
  const bool calibrated = drift > 0 && rw(drift, 21) != 0.0f;
  const float offset = calibrated ? rw(drift, 21) : kDefaultOffset[isec - 1];
  const float speed = calibrated ? rw(drift, 22) : 37.73585f;
  const int h = std::abs(ihit);
  // With a stored difference of 200 and the built-in values of sector 1, zt = -(2 * 0.5 *
  // 37.73585) - 2.467 = -40.2.
  zt = -(static_cast<float>(iw(lx, h)) / 100.0f * 0.5f * speed) - offset;
  const int f = iw(lf, h);
  sigzt = (f & kBit21) ? 150.0f : 30.0f;
  // Comes last so that bits 16 and 17 override the error chosen by bit 21.
  if (f & (32768 | 65536)) sigzt = 0.0f;
}

}  // namespace jc

void JCZTIM(int ihit, int isec, float& zt, float& sigzt) { jc::z_time(jc::z_banks(isec), ihit, isec, zt, sigzt); }

namespace {

// The charge of the hit and whether its wire is off.
[[gnu::always_inline]] inline void hit_charge(const jc::ZBanks& b, int isec, int ihit, float& q, bool& off) {
  const int h = std::abs(ihit);
  q = static_cast<float>(iw(b.charge, h));
  const int w = iw(b.wire, h);
  // One word per wire, 160 to a sector: wire 1 of sector 1 is word 530. A hit without a valid wire
  // number does not count as off.
  off = w >= 1 && w <= 160 && isec >= 1 && isec <= 24 && CJCONS.R(369 + w + 160 * isec) > 0.0f;
}

void fzer(const jc::ZBanks& b, int isec, int ihit, int iflag, float z, float& sigz) {
  float q = 0.0f;
  bool off = false;
  hit_charge(b, isec, ihit, q, off);
  sigz = 0.0f;
  if (off) return;
  double var = q < 20.0f ? 0.0 : std::pow(1100.0 / q + 2.8, 2) * std::pow(0.00597 * std::fabs(z) + 0.873, 2);
  // The first match wins: bits 1, 2, 12 and 13 cancel the error, bits 16-20 double it, and bit 21
  // sets it to 150 whatever the charge.
  if (iflag & 6147) var = 0.0;
  else if (iflag & 1015808) var *= 4.0;
  else if (iflag & kBit21) var = 22500.0;
  sigz = std::fabs(z) > 204.0f ? 0.0f : static_cast<float>(std::sqrt(var));
}

// Error of the hit-based z: no dependence on |z| below the cut at 204, and a higher charge
// threshold than in fzer. q = 1000 gives 3.9.
void zerr(const jc::ZBanks& b, int isec, int ihit, int iflag, float z, float& sigz) {
  float q = 0.0f;
  bool off = false;
  hit_charge(b, isec, ihit, q, off);
  sigz = 0.0f;
  if (off) return;
  double var = q < 100.0f ? 0.0 : std::pow(1100.0 / q + 2.8, 2);
  if (iflag & kNoCrossTalk) {
    if ((iflag & (2048 | 4096 | 32768 | 65536)) == 0 && q < 400.0f) var *= 4.0;
    else var = 0.0;
  } else if (iflag & 1441792) {
    // Bits 18, 19 and 21 are tested before bit 20, so a digit that has bit 20 as well gets the
    // doubled error and not zero.
    var *= 4.0;
  } else if (iflag & kBit20) {
    var = 0.0;
  }
  sigz = std::fabs(z) > 204.0f ? 0.0f : static_cast<float>(std::sqrt(var));
}

}  // namespace

void JCFZER(int isec, int ihit, int iflag, float z, float& sigz) { fzer(jc::z_banks(isec), isec, ihit, iflag, z, sigz); }

void JCZERR(int isec, int ihit, int iflag, float z, float& sigz) { zerr(jc::z_banks(isec), isec, ihit, iflag, z, sigz); }

// The error must match the method that made the z: modes below 2 use the empirical form, the
// others the hit-based one.
void jc::z_charge_error(const ZBanks& b, int isec, int ihit, int iflag, float z, float& sigz) {
  if (JCSTR.I(jcstr::kZMode) < 2) fzer(b, isec, ihit, iflag, z, sigz);
  else zerr(b, isec, ihit, iflag, z, sigz);
}

void JCZQER(int isec, int ihit, int iflag, float z, float& sigz) {
  jc::z_charge_error(jc::z_banks(isec), isec, ihit, iflag, z, sigz);
}

// Residual z correction, linear in the constants: term x[k] goes with word k of the constants
// bank, k = 2 to 36. Words 1 and 37 are used by JCZCOM itself. q_raw must not be zero; JCZCOM
// calls this with at least 100.
float JCZCOR(const float* c, float t_raw, int w, float q_raw, float s1, float s2, float zd, float l) {
  double x[37] = {};
  // f is 1 at the centre of the wire and falls to 0 at |zd| = l. tp is negative for t_raw below
  // 250000, and only there do the quadratic and cubic time terms act, so they join at zero without
  // a step.
  const double t = t_raw / 100000.0, tp = t - 2.5, q = q_raw / 1000.0, f = 1.0 - (zd / l) * (zd / l);
  const double h = w / 100.0 - 1.59;
  x[2] = (zd * s1 - l * s2) / q_raw;
  x[3] = (zd * s2 - l * s1) / q_raw;
  x[4] = l;
  x[5] = zd;
  x[6] = l * f;
  x[7] = zd * f;
  x[8] = l * f * t;
  x[9] = tp < 0 ? tp * tp * l * f : 0.0;
  x[10] = tp < 0 ? tp * tp * tp * l * f : 0.0;
  x[11] = zd * f * t;
  x[12] = tp < 0 ? tp * tp * zd * f : 0.0;
  x[13] = tp < 0 ? tp * tp * tp * zd * f : 0.0;
  // Terms 14-23 repeat terms 4-13 times the wire number; 31-36 below repeat 25-30 times the time.
  // Changing the order of the earlier terms changes the meaning of these and of the constants.
  for (int k = 14; k <= 23; ++k) x[k] = w / 100.0 * x[k - 10];
  x[24] = q * zd * f;
  x[25] = l / q;
  x[26] = h * h * l / q;
  x[27] = h * h * h * l / q;
  x[28] = zd / q;
  x[29] = h * h * zd / q;
  x[30] = h * h * h * zd / q;
  for (int k = 31; k <= 36; ++k) x[k] = t * x[k - 6];
  double sum = 0.0;
  for (int k = 2; k <= 36; ++k) sum += c[k - 1] * x[k];
  return static_cast<float>(sum);
}

// Fills a CJZ2 bank per sector with z in mm, after taking the signals induced by neighbouring
// wires off both charges. ierr is 8 without digits, 7 without constants, 6 for zero constants and
// 9 for a short wire index; JCCFSZ falls back to the empirical method on 6 and 7.
void JCZCOM(int& ierr) {
  ierr = 0;
  if (jc::cjdg() <= 0) {
    REPORT("JCZCOM", 1, Severity::warning, "no digits found ");
    ierr = 8;
    return;
  }
  const int oc = CALKCJ.I(366), sr = CALKCJ.I(2);
  const int table = jc::link(oc, 5), zc = jc::link(sr, 2);
  // The table is read as 10 rows of 113 samples: row 0 for the direct term and the normalisation,
  // rows 1 to 9 by wire distance.
  if (table <= 0 || zc <= 0 || jc::nd(table) < 113 * 10 || jc::nd(zc) < 37) {
    REPORT("JCZCOM", 2, Severity::warning, "No cross-talk z_calibration constants found ");
    ierr = 7;
    return;
  }
  if (Q(zc + 1) == 0.0f) {
    REPORT("JCZCOM", 4, Severity::warning, "Cross-talk z corr. constants are zero.");
    ierr = 6;
    return;
  }
  const int v = JCDSTR.I(jcdstr::kNonLin);
  // Settings the constants were made for, packed in one number: kZGlobal = 2 and v = -1 give
  // -102307. A mismatch is reported, but the correction goes on.
  int expected = 1000 * JCZCTL.I(jczctl::kZGlobal) + 307 + 100000 * std::abs(v);
  if (v < 0) expected = -expected;
  const int code = static_cast<int>(Q(zc + 37));
  if (code != expected)
    REPORT("JCZCOM", 3, Severity::error, fortran::format("z processing inconsistent with data base:", I(7, code), I(7, expected)));
  for (int s = 1; s <= 24; ++s) {
    // A sector done before in this event keeps its bank.
    if (sector_bank(s) <= 0 || item(s, 5) <= 0 || cjz2(s) > 0) continue;
    const int n = std::max(0, jc::word(sector_bank(s), 1));
    // A sector without its wire index gets no corrected z: no bank that
    // would read as z = 0.
    if (item(s, 1) <= 0 || item(s, 2) <= 0) continue;
    if (jc::nd(item(s, 2)) < 160) {
      REPORT("JCZCOM", 5, Severity::error, "Bad length of CJDC bank");
      ierr = 9;
      return;
    }
    {
      int32_t l = 0;
      int32_t sup = item(s, 5);
      // Bias 0 puts the new bank behind the digit z bank in its chain, where cjz2 looks for it.
      // Its words start at zero.
      MZBOOK(ixevent(), l, sup, 0, "CJZ2", 0, 0, n, 2, 0);
      IQ(l - 5) = s;
    }
    // Looked up only after the booking, which may have moved the banks.
    const int lw = item(s, 1), lc = item(s, 2);
    const int lz2 = cjz2(s);
    const int lt = item(s, 4), lzd = item(s, 5), lq = item(s, 6), lf = item(s, 7);
    const int l3 = item(s, 11), l4 = item(s, 12);
    const int gq = CALKCJ.I(123 + s);
    auto R = [&](int d, int k) { return static_cast<double>(rw(table, 113 * d + k)); };
    // Digit d (from 1) of the sector.
    auto dig = [&](int l, int d) { return iw(l, d); };
    for (int w = 1; w <= 159; ++w) {
      const int count = iw(lc, w);
      if (count <= 0) continue;
      double g = rw(gq, w);
      if (g <= 0.0) g = 1.0;
      // Sum and difference of the two charges over the earlier digits on this wire, for the first
      // two terms of JCZCOR. They are zero for the first digit.
      double s1 = 0.0, s2 = 0.0;
      for (int j = 1; j <= count; ++j) {
        // The index word is the number of digits before this wire: 40 with a count of 3 means
        // digits 41 to 43.
        const int d = iw(lw, w) + j;
        if (d < 1 || d > n) break;
        const int z0 = dig(lzd, d), q = dig(lq, d), q4 = dig(l4, d), q3 = dig(l3, d);
        int32_t* fl = lf > 0 && d <= jc::nd(lf) ? &IQ(lf + d) : nullptr;
        const int f = fl ? *fl : 0;
        // Such a digit keeps its raw z and gets bit 20. The bit also counts when the digit later
        // acts as a neighbour, since flags are read from the bank each time.
        if ((f & kNoCrossTalk) || std::abs(z0) > leff(w) || q < 100) {
          IQ(lz2 + d) = z0;
          if (fl) *fl |= kBit20;
        } else {
          // Integration window in samples: a time of 52400 with length 20 gives 52 to 72.
          const int b = dig(lt, d) / 1000, e = b + pulse_length(f);
          double da = 0.0, db = 0.0;
          for (int m = std::max(1, w - 20); m <= std::min(159, w + 20); ++m) {
            if (m == w || iw(lc, m) <= 0) continue;
            // Beyond nine wires the last row of the table serves for every distance.
            const int dd = std::abs(m - w), row = std::min(dd, 9);
            double gm = rw(gq, m);
            if (gm <= 0.0) gm = 1.0;  // a neighbour without gain counts as 1 too
            for (int jm = 1; jm <= iw(lc, m); ++jm) {
              const int dm = iw(lw, m) + jm;
              if (dm < 1 || dm > n) break;
              const int bm = dig(lt, dm) / 1000;
              // The neighbour's 113-sample response must overlap the window. This also keeps klo
              // and khi below within columns 1 to 113.
              if (!(bm < e && b < bm + 113)) continue;
              double qm = dig(lq, dm), q4m = dig(l4, dm), q3m = dig(l3, dm), zm = dig(lzd, dm);
              const int fm = dig(lf, dm), lm = pulse_length(fm);
              const double am = half_length(m), lem = leff(m);
              // A z beyond the wire's end is pulled back to it and the charge shared out anew. On
              // wire 1 u = 1635 / 2245.68 = 0.728, so a charge of 1000 with gain 1 splits into 136
              // and 864.
              if (std::fabs(zm) > am) {
                zm = nint(zm * am / std::fabs(zm));
                const double u = zm / lem;
                q3m = nint((1 - u) * qm / 2);
                q4m = nint((1 + u) * qm / (2 * gm));
              }
              // With bit 13 or 17 the q3 side is rebuilt from q4 as if the hit sat at the positive
              // end: 864 gives 136 on wire 1. Bits 12 and 16 do the mirror image.
              if (fm & (4096 | 65536)) {
                q3m = nint((lem - am) * q4m * gm / (lem + am));
                qm = nint(q3m + q4m * gm);
              }
              if (fm & (2048 | 32768)) {
                q4m = nint((lem - am) * (q3m / gm) / (lem + am));
                qm = nint(q4m * gm + q3m);
              }
              int klo = 1, khi = 113;
              double clo = 0.0, chi = R(row, 113);
              // Columns are subtracted to get the part inside the window. With b = 52, e = 72 and
              // bm = 50 that is column 22 minus column 2; a neighbour starting inside the window
              // has nothing to subtract.
              if (bm < b) klo = b - bm, clo = R(row, klo);
              if (e < bm + 113) khi = e - bm, chi = R(row, khi);
              const double norm = R(0, std::min(lm + 1, 113));
              if (norm == 0.0) continue;
              const double x = (chi - clo) * qm / norm;
              double xa, xb;
              // The induced signal has opposite signs at the two ends and scales with z, so it
              // vanishes at the centre. The flagged cases are those of a hit at the wire's end.
              if (fm & (4096 | 65536)) xa = -x, xb = x;
              else if (fm & (2048 | 32768)) xa = x, xb = -x;
              else xa = -x * zm / am, xb = x * zm / am;
              double ya = 0.0, yb = 0.0;
              if (dd <= 5) {
                const double dr = R(0, std::max(khi, 1)) - R(0, std::max(klo, 1));
                const double kap = dd <= 2 ? kKappa[dd] : 0.0, cn = kCnew[dd], pr = kPar[dd];
                ya = q4m * dr / norm;
                yb = q3m * dr / norm;
                const double extra = pr * (zm / 1000) * (zm / 1000);
                // The term quadratic in z (in metres) is applied to one side, chosen by the sign
                // of z. A neighbour with bit 20 goes without it.
                if (fm & kBit20) {
                  ya = (kap - cn) * ya * gm;
                  yb = (kap - cn) * yb;
                } else if (zm < 1) {
                  ya = (kap - (extra + cn)) * ya * gm;
                  yb = (kap - cn) * yb;
                } else {
                  ya = (kap - cn) * ya * gm;
                  yb = (kap - (extra + cn)) * yb;
                }
              }
              da = da - xa - ya;
              db = db - xb - yb;
            }
          }
          // da is in gain-corrected units, so it is divided by g to match the raw q4. The charges
          // are cut at zero, as the subtraction can overshoot.
          const double q4c = std::max(0.0, q4 + da / g), q3c = std::max(0.0, q3 + db);
          // Both corrected charges zero: the digit keeps its own z.
          double znew = z0;
          if (q4c != 0.0 || q3c != 0.0) znew = nint(leff(w) * (g * q4c - q3c) / (g * q4c + q3c));
          const float cor = JCZCOR(&Q(zc + 1), static_cast<float>(dig(lt, d)), w,
                                   static_cast<float>(q), static_cast<float>(s1), static_cast<float>(s2),
                                   static_cast<float>(z0), static_cast<float>(leff(w)));
          // Word 1 scales the cross-talk shift with reversed sign. With z0 = 400, znew = 450, word
          // 1 = -0.5 and cor = 3 the result is 400 + 25 - 3 = 422.
          IQ(lz2 + d) = z0 + nint(-(znew - z0) * Q(zc + 1) - cor);
        }
        // Added after the digit is done, so it does not correct itself; digits that kept their raw
        // z count too.
        s1 += q4 + q3;
        s2 += q4 - q3;
      }
    }
  }
  ierr = 0;
}

// The empirical correction, overwriting z in place. The sign of a list entry selects the parameter
// set, its absolute value is the hit. A hit lacking either charge keeps its z.
void JCCZTP(int nh, const int32_t* list, int isec, const float* phi, float* z) {
  if (CRO.I(cro::kExperiment) >= 1000) return;
  const int l3 = item(isec, 11), l4 = item(isec, 12), lq = item(isec, 6);
  if (l3 <= 0 || l4 <= 0) {
    REPORT("JCCZTP", 1, Severity::info, "Error during z-correction: no H/S charge banks present");
    return;
  }
  if (lq <= 0) return;
  const int two = jc::link(CJLBKS.I(47), isec);
  if (two <= 0) return;
  const int n = jc::word(two, 1);
  const int ln = item(isec, 3), lf = item(isec, 7);
  const int gq = CALKCJ.I(123 + isec), ga = CALKCJ.I(147 + isec), de = CALKCJ.I(267 + isec),
            drift = CALKCJ.I(219 + isec);
  for (int i = 0; i < nh; ++i) {
    const int h = std::abs(list[i]);
    const bool neg = list[i] < 0;
    const float z0 = z[i], theta = phi[i];
    const int q3 = iw(l3, h), q4 = iw(l4, h);
    if (q3 <= 0 || q4 <= 0) continue;
    const int qt = iw(lq, h), w = iw(ln, h);
    // The charge dependence is frozen above 750; 28.6465 is the value of the line at 750, so c has
    // no step there.
    const double a = std::min(qt, 750);
    const double c = qt <= 750 ? 0.006182 * a + 24.01 : 28.6465;
    double rho = static_cast<double>(q3) / q4;
    if (rho > 1) rho = 1 / rho;
    double p1, p2, p3;
    if (z0 >= 0 && neg) p1 = 0.09548 - 0.0001029 * a, p2 = -0.003268 + 7.791E-6 * a, p3 = 0.04791 + 2.163E-5 * a;
    else if (z0 >= 0) p1 = 0.09643 - 0.0001079 * a, p2 = -0.006238 + 3.45E-6 * a, p3 = 0.04818 + 1.42E-5 * a;
    else if (neg) p1 = 0.08941 - 9.927E-5 * a, p2 = -0.00279 + 1.052E-5 * a, p3 = 0.04804 + 2.973E-5 * a;
    else p1 = 0.09389 - 0.0001005 * a, p2 = -0.006574 + 1.886E-5 * a, p3 = 0.04895 + 5.371E-6 * a;
    const double u = std::pow((p2 - theta) / p3, 2);
    const double g = std::exp(u > 20 ? -10.0 : -u / 2), ee = std::exp(-c * rho);
    // Equal charges give rho = 1 and r = 1, whatever the angle. As rho is the smaller charge over
    // the larger, the side is lost and comes back through the sign of z0 in the next line.
    double r = 1 / rho + (1 - ee / p3) * (p1 * g / (rho * rho * rho) - p1 * g - 0.02 * rho + 0.02);
    if (z0 > 0 && r != 0) r = 1 / r;
    double zi = z0;
    if (JCZCTL.I(jczctl::kZEmpCorr) != 0) {
      const double bw = rw(ga, w) * rw(gq, w);
      if (bw + r != 0)
        zi = (1 - rw(de, w)) * (1 - 0.007 * (n - 1)) * (0.2679 * w + 224.3) * (bw - r) / (bw + r);
    }
    if (JCZCTL.I(jczctl::kZEmpRot) != 0) {
      // Word 23 decides for the pair: if it is zero, word 24 is ignored and a built-in line in the
      // wire number is used.
      if (rw(drift, 23) != 0.0f) zi += rw(drift, 23) - (w + 24.5) * rw(drift, 24);
      else if (CRO.I(cro::kExperiment) == 1 || CRO.I(cro::kExperiment) == 2) zi += 1.815 - 0.0159 * (w + 24.5);
      else zi += -3.738 + 0.0206 * (w + 24.5);
    }
    z[i] = static_cast<float>(zi);
    int32_t* fl = lf > 0 && h <= jc::nd(lf) ? &IQ(lf + h) : nullptr;
    // The cut on |z| sees the corrected value. The bit stays in the event's flag bank and enters
    // the error taken below.
    if (JCZCTL.I(jczctl::kZDrop) != 0 && fl &&
        (theta < -0.16f || theta > 0.24f || std::fabs(z[i]) > 160.0f || qt < 200 || qt > 2000))
      *fl |= kBit20;
    if (JCZCTL.I(jczctl::kZTdif) != 0) {
      const int flags = fl ? *fl : 0;
      float zt = 0, sigzt = 0, sigz = 0;
      JCZTIM(h, isec, zt, sigzt);
      JCZQER(isec, h, flags, z0, sigz);
      // Mean weighted by 1 / sigma squared, where a zero error means zero weight. Errors of 4 and
      // 30 move z by 16 / 916, about 1.7 per cent, towards zt. If both are zero, z stays as it is.
      const float wq = sigz != 0 ? 1 / (sigz * sigz) : 0.0f, wt = sigzt != 0 ? 1 / (sigzt * sigzt) : 0.0f;
      if (wq != 0 || wt != 0) z[i] = (wq * z[i] + wt * zt) / (wq + wt);
    }
  }
}

// Chooses the method by mode: 1 is empirical, 2 uses hit-based banks already present, and 3 makes
// them when missing. Other modes and experiment numbers from 1000 leave z untouched.
void JCCFSZ(int nh, const int32_t* list, int isec, const float* phi, float* z, int& ierr) {
  const int mode = JCSTR.I(jcstr::kZMode);
  if (mode == 1) return JCCZTP(nh, list, isec, phi, z);
  ierr = 0;
  if (isec < 1 || isec > 24) {
    ierr = 16;
    return;
  }
  if (mode == 0 || (mode != 2 && mode != 3) || CRO.I(cro::kExperiment) >= 1000) return;
  if (item(isec, 5) <= 0) {
    REPORT("JCCFSZ", 1, Severity::warning, "No z raw data present");
    ierr = 8;
    return;
  }
  if (cjz2(isec) <= 0 && mode == 3) {
    REPORT("JCCFSZ", 2, Severity::info, "Try to compute hit based z corrections");
    int ic = 0;
    // Works on all sectors at once, so later calls in the same event find their banks ready.
    JCZCOM(ic);
    if (ic == 6 || ic == 7) {
      REPORT("JCCFSZ", 4, Severity::warning, " Defaulting back to old empirical z-corrections");
      JCCZTP(nh, list, isec, phi, z);
      ierr = ic;
      return;
    }
  }
  // Looked up again, as JCZCOM may just have booked the bank.
  const int lz2 = cjz2(isec);
  if (lz2 <= 0) {
    REPORT("JCCFSZ", 3, Severity::info, "No hit based z corrections applied");
    ierr = 4;
    return;
  }
  for (int i = 0; i < nh; ++i) {
    const int h = std::abs(list[i]);
    // CJZ2 is in mm and the caller's z in cm: 1234 becomes 123.4. A hit outside the bank keeps its
    // z.
    if (h >= 1 && h <= jc::nd(lz2)) z[i] = static_cast<float>(IQ(lz2 + h)) / 10.0f;
  }
}
