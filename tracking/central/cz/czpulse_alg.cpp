// The algorithms on the samples of one scanner-hit group: repair of zero
// and spike samples, pulse finding, DOS and IOS timing and the charges.
#include <cstdlib>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

struct Consts {
  bool loaded = false;
  int nbnabv = 0, nbnblw = 0;
  float ath = 0, dth = 0;
  int ndbin = 0, ndlft = 0, ndos = 0;
  float cdth = 0, w[10] = {};
  float thresh = 0, dint = 0, fract = 0;
  int nint = 0;
  int nqbin = 0, nqlft = 0;
  float pedestal = 0;
};
Consts& consts() {
  static Consts c;
  return c;
}
const Consts& load() {
  Consts& c = consts();
  if (c.loaded) return c;
  c.loaded = true;
  c.nbnabv = static_cast<int>(cz::card(cz::kPeak, 1));
  c.nbnblw = static_cast<int>(cz::card(cz::kPeak, 2));
  c.ath = cz::card(cz::kPeak, 3);
  c.dth = cz::card(cz::kPeak, 4);
  // The clamp keeps the number of timing bins within the ten weights of w.
  c.ndbin = std::clamp(static_cast<int>(cz::card(cz::kTdos, 1)), 0, 10);
  c.ndlft = static_cast<int>(cz::card(cz::kTdos, 2));
  c.ndos = static_cast<int>(cz::card(cz::kTdos, 3));
  c.cdth = cz::card(cz::kTdos, 4);
  for (int m = 0; m < c.ndbin; ++m) c.w[m] = cz::card(cz::kTdos, 5 + m);
  c.thresh = cz::card(cz::kTios, 1);
  c.nint = static_cast<int>(cz::card(cz::kTios, 2));
  c.dint = cz::card(cz::kTios, 3);
  c.fract = cz::card(cz::kTios, 4);
  c.nqbin = static_cast<int>(cz::card(cz::kChrg, 1));
  c.nqlft = static_cast<int>(cz::card(cz::kChrg, 2));
  c.pedestal = cz::card(cz::kPdgl, 1);
  // A card value of 0 means "not given": the pedestal then comes from the constants bank, or stays
  // 0 when that is absent or too short.
  if (c.pedestal == 0) {
    const int lcf = CZLINK.I(cz::kCZCF);
    c.pedestal = lcf > 0 && IQ(lcf - 1) >= 2 ? Q(lcf + 2) : 0.0f;
  }
  return c;
}

}  // namespace

void cz_reset_pulse_algorithms() { consts() = Consts{}; }
XTAVO_JOB_RESET(cz_reset_pulse_algorithms, kProcessor)

void CZUFIX(int n, cz::IntSamples& v, int& iflag) {
  // Repairs are made in place from left to right, so a later sample is compared with neighbours
  // already repaired. Bits 0-1 of iflag mark filled zeros, bits 2-3 spikes and bit 5 an overflow.
  bool overflow = false;
  for (int k = 0; k < 2; ++k) {
    auto& s = v[k];
    for (int j = 1; j <= n; ++j) {
      const int x = s[j];
      if (x == 0) {
        int j2 = j;
        while (j2 < n && s[j2 + 1] == 0) ++j2;
        if (j == 1 && j2 == n) break;  // nothing to take the value from
        // A run of zeros gets the mean of its two neighbours, or the one neighbour at either edge:
        // 20, 0, 0, 30 becomes 20, 25, 25, 30.
        const int fill = j == 1 ? s[j2 + 1] : (j2 == n ? s[j - 1] : (s[j - 1] + s[j2 + 1]) / 2);
        for (int i = j; i <= j2; ++i) s[i] = fill;
        REPORT("CZUDIG", 1, Severity::info, " Zero pulse height corrected");
        iflag |= 1 << k;
        j = j2;
        continue;
      }
      // 63 is the largest six-bit value. It is noted before the spike tests, so the flag is set
      // even if the sample is then replaced.
      if (x == 63) overflow = true;
      if (x <= 9 || j < 3 || j > n - 2) continue;
      const int p = s[j - 1], f = s[j + 1];
      // A high sample between two low neighbours is flattened without a flag in iflag.
      if (p < 7 && f < 7) {
        s[j] = (p + f) / 2;
        REPORT("CZUDIG", 2, Severity::info, " Spike in pre/post sample corrected");
        continue;
      }
      const int d = (f - p) / 2, m = (p + f) / 2;
      if (x - m <= std::abs(d) + 5) continue;
      // A spike must stand out from a steady rise or fall; at a real peak the outer samples drop
      // away on both sides and it is kept. In 10, 12, 40, 18, 20 the mean is 15 and half the step
      // 3; 40 - 15 exceeds 3 + 5 and the flanks rise, so 40 becomes 15.
      const bool monotonic = d < 1 ? (s[j - 2] > p && f > s[j + 2]) : (s[j - 2] < p && f < s[j + 2]);
      if (!monotonic) continue;
      s[j] = m;
      REPORT("CZUDIG", 3, Severity::info, " Spike in scanner hit corrected");
      iflag |= 1 << (k + 2);
    }
  }
  if (overflow) {
    REPORT("CZUDIG", 4, Severity::info, " Over-flow in scanner hit");
    iflag |= 1 << 5;
  }
}

// Finds pulses along both amplitude rows together: either row can start or end one. A pulse still
// open when the samples run out is dropped.
void CZUFND(int n, const cz::Samples& a, const cz::Samples& d, int& npuls, cz::Positions& ita, cz::Positions& itb,
            int& iflag) {
  const Consts& c = load();
  npuls = 0;
  int s = 1;
  while (true) {
    // The start of a pulse.
    bool found = false;
    while (s + c.nbnabv - 1 < n && s <= n - 1) {
      for (int k = 0; k < 2 && !found; ++k) {
        bool ok = true;
        // The amplitude index is one ahead of the difference index because d[j] is the step up to
        // sample j + 1.
        for (int m = 1; m <= c.nbnabv && ok; ++m) ok = d[k][s + m - 1] > c.dth && a[k][s + m] > c.ath;
        found = ok;
      }
      if (found) break;
      ++s;
    }
    if (!found) return;
    // Follow it to its end.
    float dmax[2] = {c.dth, c.dth}, amax[2] = {0, 0};
    int dpos[2] = {0, 0}, apos[2] = {0, 0};
    int j = s;
    bool ended = false;
    for (; j < n - 1; ++j) {
      for (int k = 0; k < 2; ++k) {
        if (d[k][j] > dmax[k]) dmax[k] = d[k][j], dpos[k] = j;
        if (a[k][j] > amax[k]) amax[k] = a[k][j], apos[k] = j;
      }
      for (int k = 0; k < 2 && !ended; ++k) {
        if (dpos[k] == 0) continue;
        bool below = true;
        for (int m = j; m <= std::min(j + c.nbnblw - 1, n - 1) && below; ++m) below = d[k][m] <= c.dth;
        ended = below;
      }
      if (ended) break;
    }
    if (!ended) return;
    if (npuls >= cz::kMaxPulses) {
      REPORT("CZUFND", 1, Severity::info, fortran::format(" Scanner hit with more than", fortran::I(3, cz::kMaxPulses), " digits"));
      iflag |= 1 << 4;
      return;
    }
    for (int k = 0; k < 2; ++k) {
      ita[npuls][k] = dpos[k];
      itb[npuls][k] = dpos[k] != 0 ? apos[k] : 0;
    }
    ++npuls;
    // The search resumes behind the samples that ended the pulse: an end at j = 20 with nbnblw = 2
    // gives 23.
    s = j + c.nbnblw + 1;
  }
}

// The time is the weighted centroid of the rising differences around the steepest step. With unit
// weights, steps of 10 and 30 at bins 5 and 6 give 5.75; with itime = 100 the time is 105.25.
void CZUTDS(int n, int itime, const cz::Samples& a, const cz::Samples& d, std::array<int, 2>& ita, float t[2]) {
  const Consts& c = load();
  (void)a;
  for (int k = 0; k < 2; ++k) {
    t[k] = 0;
    if (ita[k] == 0) continue;
    const int i0 = ita[k] - c.ndlft;
    // The window must end before n, as the last difference is a filler of 0.
    if (i0 < 1 || i0 + c.ndbin - 1 >= n) {
      ita[k] = 0;
      continue;
    }
    double sum = 0, w = 0, x = 0;
    int npos = 0;
    for (int m = 0; m < c.ndbin; ++m) {
      const double dd = d[k][i0 + m];
      if (dd <= 0) continue;
      sum += dd;
      ++npos;
      w += c.w[m] * dd;
      x += (i0 + m) * c.w[m] * dd;
    }
    if (npos < c.ndos || sum <= c.cdth || w == 0) continue;
    t[k] = static_cast<float>(itime + x / w - 0.5);
  }
}

// The time is where the running sum of amplitudes reaches the fraction fract of the sum up to nint
// samples past the peak. A row that fails a cut keeps t = 0, which makes CZUQLR skip it.
void CZUTIS(int n, int itime, const cz::Samples& a, std::array<int, 2>& itb, float t[2]) {
  const Consts& c = load();
  for (int k = 0; k < 2; ++k) {
    t[k] = 0;
    if (itb[k] == 0) continue;
    const int iend = std::min(itb[k] + c.nint, n);
    int js = 0;
    for (int j = 1; j <= iend - 1 && js == 0; ++j)
      if (a[k][j] > c.thresh && a[k][j + 1] > c.thresh) js = j;
    // Without two samples above the threshold there is no start: no time.
    if (js == 0 || iend + 1 - js < c.nint) {
      itb[k] = 0;
      continue;
    }
    double sum = 0;
    for (int j = js; j <= iend; ++j) sum += a[k][j];
    if (sum < c.dint || sum <= 0) {
      itb[k] = 0;
      continue;
    }
    const double target = c.fract * sum;
    double run = 0;
    for (int j = js; j <= iend; ++j) {
      const double before = run;
      run += a[k][j];
      if (run >= target) {
        // The crossing is interpolated within its sample. For 10, 30, 40 from sample 3 with fract
        // = 0.25 the target is 20; sample 4 crosses it at (20 - 10) / 30, so itime = 100 gives
        // 103.33.
        t[k] = static_cast<float>(itime - 1 + j + (a[k][j] != 0 ? (target - before) / a[k][j] : 0.0));
        break;
      }
    }
  }
}

void CZUQLR(int n, const cz::Samples& a, const std::array<int, 2>& itb, const float t[2], float q[2]) {
  const Consts& c = load();
  for (int k = 0; k < 2; ++k) {
    q[k] = 0;
    if (t[k] == 0) continue;
    const int i0 = itb[k] - c.nqlft;
    // A window that does not fit in the samples leaves the charge at 0 but keeps the time.
    if (i0 < 1 || i0 + c.nqbin - 1 > n) continue;
    float sum = 0;
    for (int j = i0; j <= i0 + c.nqbin - 1; ++j) sum += a[k][j];
    // The pedestal is taken off once per summed sample, and the result is not allowed below 0.
    if (CRO.I(cro::kExperiment) > 1) sum = std::max(0.0f, sum - static_cast<float>(c.nqbin) * c.pedestal);
    q[k] = sum;
  }
}
