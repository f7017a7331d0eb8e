// Noise hits and digit repairs: the noise-pattern lookup of the noisy
// running periods, the removal of noise digits, the merging of the two
// halves of hits split by a wrong end-time offset, z from the end
// amplitudes and the removal of digits marked for deletion.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

// The noisy runs and the first event of their noise patch.
constexpr int kNoisyRuns[32][2] = {
    {7197, 43044}, {7200, 3242}, {7218, 4925}, {7222, 968},   {7224, 1154}, {7228, 1454}, {7239, 5584},
    {7243, 1494},  {7245, 950},  {7247, 574},  {7255, 203},   {7261, 1886}, {7263, 10443}, {7264, 802},
    {7274, 9230},  {7300, 286},  {7520, 13978}, {7590, 481},  {7622, 1116}, {7626, 362},  {7648, 49619},
    {7658, 818},   {7660, 303},  {7666, 1100}, {7668, 716},   {7672, 5896}, {7685, 439},  {7716, 49577},
    {7729, 760},   {7737, 8596}, {7763, 1071}, {7766, 708}};

// The DAC offset of a patched channel (sector x 1000 + wire), 0 when none.
int patch_offset(int key) {
  // Key 5113 splits into sector 5, wire 113 and gives -15, while 5112 gives -2 and 6040 gives -3.
  // The split needs wire numbers below 1000.
  const int s = key / 1000, w = key % 1000;
  if (s == 5 && ((w >= 33 && w <= 48) || w == 112)) return -2;
  if (s == 5 && w >= 113 && w <= 128) return -15;
  if ((s == 5 && w >= 145 && w <= 152) || (s == 6 && w >= 33 && w <= 48)) return -3;
  return 0;
}

// Memory between calls of JCNPAT. The three flags remember which messages are already out, and the
// rest caches the last run and channel so that the tables are searched only on a change. The -1
// values mean nothing looked up yet, or, for patch_event, a run that is not listed.
struct PatState {
  bool period = false, listed = false, patched = false;
  int run = -1, patch_event = -1, key = -1, offset = 0;
} pat;

bool hrmv_first = true;
bool dscd_first = true;

// Every per-digit item bank of a sector that holds at least n words.
std::vector<int> item_links(int s, int n) {
  // Starts at 3 because banks 1 and 2 hold one word per wire, not per digit, and must not be
  // shifted along with digits. A bank that is absent or too short is left out.
  std::vector<int> v;
  for (int j = 3; j <= 14; ++j)
    if (jc::item_n(s, j, n)) v.push_back(j);
  return v;
}

// The wire index CJDW rebuilt from the wire numbers of the first n digits.
void rebuild_index(int s, int n) {
  const int lw = jc::item_n(s, 1, 160), ln = jc::item_n(s, 3, n);
  if (!lw || !ln) return;
  // Cleared first, so that a wire that lost all its digits does not keep an old index.
  for (int w = 1; w <= 160; ++w) IQ(lw + w) = 0;
  int previous = -1;
  for (int j = 1; j <= n; ++j) {
    const int w = IQ(ln + j);
    // The index counts the digits before the wire's first one. For wires 4, 4, 9 it is 0 for wire
    // 4 and 2 for wire 9. Digits must be grouped by wire, since a second group of the same wire
    // would overwrite the first. A wire without digits also has 0, so only its count tells the two
    // apart.
    if (w != previous && w >= 1 && w <= 160) IQ(lw + w) = j - 1;
    previous = w;
  }
}

}  // namespace

namespace jc {
// Puts back the start-of-job state. Without it a second job in the same process would inherit
// cached runs and suppressed messages.
void reset_noise() {
  pat = PatState{};
  hrmv_first = true;
  dscd_first = true;
}
XTAVO_JOB_RESET(reset_noise, kProcessor)
}  // namespace jc

// Returns bits in ipat: 1 for a noisy period, 2 for a listed run, 4 for an event at or after that
// run's patch event, 8 for a channel with an offset. In run 7222, event 967 gives 3 and event 968
// gives 7, plus 8 on a patched channel. ped is non-zero only with bit 8.
void JCNPAT(int isec, int iwire, int& ipat, float& ped) {
  ipat = 0;
  ped = 0.0f;
  const int experiment = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  if (experiment != 8 || !((run >= 7000 && run <= 7304) || (run >= 7493 && run <= 7767))) {
    // Leaving the period forgets everything, so the messages appear again when a later run enters
    // it.
    pat = PatState{};
    return;
  }
  ipat |= 1;
  if (!pat.period) REPORT("JCNPAT", 1, Severity::info, "Noisy running period. Noise hits will be removed.");
  pat.period = true;
  if (run != pat.run) {
    pat.run = run;
    pat.patch_event = -1;
    for (const auto& r : kNoisyRuns)
      if (r[0] == run) pat.patch_event = r[1];
  }
  if (pat.patch_event >= 0) {
    ipat |= 2;
    if (!pat.listed) REPORT("JCNPAT", 2, Severity::info, "Noisy run detected. Noise hits will be removed.");
    pat.listed = true;
    if (event >= pat.patch_event) {
      ipat |= 4;
      if (!pat.patched) REPORT("JCNPAT", 3, Severity::info, "Noise patch applied. Good hits will be flagged.");
      pat.patched = true;
    } else {
      // Dropping the flag lets the patch message come again once a later event reaches the
      // threshold.
      pat.patched = false;
    }
  } else {
    pat.listed = pat.patched = false;
  }
  const int key = 1000 * isec + iwire;
  if (key != pat.key) {
    pat.key = key;
    pat.offset = patch_offset(key);
  }
  if (pat.offset != 0 && JCDSTR.I(jcdstr::kRefSamples) > 0) {
    ipat |= 8;
    // The division is in floating point to keep half counts. With 4 reference samples, offset -15
    // gives 25 + 30 = 55 and offset -3 gives 25 + 6 = 31.
    ped = 25.0f - JCDSTR.I(jcdstr::kRefSamples) * (pat.offset / 2.0f);
  }
}

// With irem = 0 the noise is only counted and the banks stay unchanged; otherwise the digits are
// removed as well. nsec receives the noise digits and ntsec the digits before removal, each with
// 24 entries.
void JCHRMV(int irem, int& nnoise, int& ntotal, int* nsec, int* ntsec, int& ierr) {
  nnoise = ntotal = ierr = 0;
  for (int s = 0; s < 24; ++s) nsec[s] = ntsec[s] = 0;
  int iflag = 0;
  JCLBLD(iflag);
  if (iflag == 1 || iflag == 2 || iflag == 4) {
    ierr = 1;
    return;
  }
  const float threshold = JCDSTR.R(jcdstr::kNoiseCut);
  if (hrmv_first && threshold > 0.0f) {
    hrmv_first = false;
    REPORT("JCHRMV", 1, Severity::info,
           fortran::format("All CJ noise hits will be removed. Threshold = ", I(4, jc::nint(threshold)),
                           " FADC counts."));
  }
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s);
    if (n <= 0) continue;
    const int ln = jc::item_n(s, 3, n), lq = jc::item_n(s, 6, n), lc = jc::item_n(s, 2, 160);
    if (!ln || !lq) continue;
    const int l3 = jc::item_n(s, 11, n), l4 = jc::item_n(s, 12, n);
    const std::vector<int> items = item_links(s, n);
    // Also serves as the shift distance: a kept digit moves down by the number removed before it.
    int& removed = nsec[s - 1];
    for (int j = 1; j <= n; ++j) {
      const int w = IQ(ln + j);
      // A digit with an impossible wire number is kept without a noise test, but it still has to
      // move down with the others.
      if (w < 1 || w > 160) {
        if (irem != 0 && removed > 0)
          for (int k : items) IQ(jc::item(s, k) + j - removed) = IQ(jc::item(s, k) + j);
        continue;
      }
      // The banks hold hundredths; a missing bank counts as amplitude 0.
      const float a1 = l3 ? IQ(l3 + j) / 100.0f : 0.0f, a2 = l4 ? IQ(l4 + j) / 100.0f : 0.0f;
      const bool below = threshold > 0.0f && IQ(lq + j) < threshold;
      int ipat = 0;
      float ped = 0.0f;
      JCNPAT(s, w, ipat, ped);
      // Noise is either a charge below the cut, or a patched channel before the patch event whose
      // pedestal exceeds both amplitudes. With ped = 55, amplitudes 40 and 50 are noise, while 40
      // and 60 are kept.
      const bool noise = below || ((ipat & 1) && (ipat & 8) && !(ipat & 4) && ped > a1 && ped > a2);
      if (noise) {
        ++removed;
        // Keeps the wire's digit count in step with the removal, since rebuild_index restores only
        // the index.
        if (irem != 0 && lc) --IQ(lc + w);
        continue;
      }
      // Copying in place works because j ascends: after three removals digit 10 goes to slot 7,
      // which has already been read.
      if (irem != 0 && removed > 0)
        for (int k : items) IQ(jc::item(s, k) + j - removed) = IQ(jc::item(s, k) + j);
    }
    ntsec[s - 1] = n;
    if (irem != 0 && removed > 0) {
      IQ(jc::sector_bank(s) + 1) = n - removed;
      rebuild_index(s, n - removed);
      for (int k : items) {
        int32_t l = jc::item(s, k);
        // A negative increment cuts the bank's tail, so this must follow the compaction, and also
        // the index rebuild, which still uses the wire numbers.
        MZPUSH(ixstor(), l, 0, -removed, "I");
      }
    }
    nnoise += removed;
    ntotal += n;
    if (removed > 0)
      REPORT("JCHRMV", 2, Severity::info,
             fortran::format("CJ noise hits in sector ", I(2, s), ": ", I(4, removed), "/", I(4, n), " = ",
                             fortran::F(5, 1, 100.0 * removed / n), "%"));
  }
  if (nnoise > 0)
    REPORT("JCHRMV", 3, Severity::info,
           fortran::format("Total number of CJ noise hits: ", I(4, nnoise), "/", I(4, ntotal), " = ",
                           fortran::F(5, 1, 100.0 * nnoise / ntotal), "%"));
}

// Joins digits that were split in two because the two ends had a wrong time offset. Times are
// averaged and charges added, so the repair must run once only on the same data; bit 20 of the
// status word guards this.
void JCDSCD() {
  if (jc::cjra() <= 0 || jc::cjdg() <= 0) return;
  CALOCJ.I(1) = jc::link(CALKCJ.I(1), 8);
  if (CALOCJ.I(1) <= 0) return;
  const int dtmax = jc::nint(JCDSTR.I(jcdstr::kScaled + 3) - 975.6098);
  const bool done = jc::bit(jc::status_word(), 20);
  if (dscd_first) {
    dscd_first = false;
    REPORT("JCDSCD", 1, Severity::info, fortran::format("Repair for digits with wrong T0 called, DTMAX :", I(8, dtmax)));
    if (done) {
      REPORT("JCDSCD", 2, Severity::info, "Repair already done in Period 9, nothing done.");
      return;
    }
    REPORT("JCDSCD", 3, Severity::info, "First time repair done in Period 9.");
  } else if (done) {
    return;
  }
  {
    int32_t dg = jc::cjdg();
    // The bank must have a fourth word before the bit is set. Its link is fetched again
    // afterwards, because growing a ZEBRA bank can move it.
    jc::at_least_words(dg, 4);
    IQ(jc::cjdg() + 4) = jc::set_bit(IQ(jc::cjdg() + 4), 20);
  }
  const int window = JCDSTR.I(jcdstr::kScaled + 3);
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s);
    if (n <= 0) continue;
    const int lw = jc::item_n(s, 1, 160), lc = jc::item_n(s, 2, 160), ln = jc::item_n(s, 3, n),
              lt = jc::item_n(s, 4, n), lz = jc::item_n(s, 5, n), lq = jc::item_n(s, 6, n), lf = jc::item_n(s, 7, n);
    if (!lw || !lc || !ln || !lt || !lz || !lq || !lf) continue;
    for (int w = 1; w <= 160; ++w) {
      // Calibration value in hundredths, or 0 if the bank is missing or has no word for this wire.
      auto t100 = [w](int l) { return l > 0 && w <= jc::nd(l) ? jc::nint(100.0 * Q(l + w)) : 0; };
      // Change of the difference between the ends from one constant set to the other. If the ends
      // are 12.00 and 10.00 in CALKCJ but 11.00 and 10.50 in CALOCJ, delta is 200 - 50 = 150.
      const int delta = (t100(CALKCJ.I(75 + s)) - t100(CALKCJ.I(99 + s))) -
                        (t100(CALOCJ.I(75 + s)) - t100(CALOCJ.I(99 + s)));
      const int ll = CALKCJ.I(195 + s);
      const int len = ll > 0 && w <= jc::nd(ll) ? jc::nint(10.0 * Q(ll + w)) : 0;
      const int first = IQ(lw + w), count = IQ(lc + w);
      if (std::abs(delta) <= dtmax || count <= 0) continue;
      std::vector<int> g1, g2;
      // The index counts the preceding digits, so the wire's own begin one further on.
      for (int j = first + 1; j <= first + count && j <= n; ++j) {
        if (j < 1) continue;
        const int32_t f = IQ(lf + j);
        const int ends = jc::bits(f, 16, 2);
        // A negative wire number is the deletion mark that JCCLBK acts on; its size still tells
        // which wire count to lower.
        if (ends == 0 && jc::bits(f, 18, 2) == 3) IQ(ln + j) = -w;
        if (ends == 1 && g1.size() < 100) g1.push_back(j);
        if (ends == 2 && g2.size() < 100) g2.push_back(j);
      }
      std::vector<bool> used(g2.size(), false);
      for (int a : g1) {
        int best = -1;
        int64_t dbest = 0;
        for (size_t k = 0; k < g2.size(); ++k) {
          if (used[k]) continue;
          // Picks the unused partner nearest in time, strictly inside the window; on a tie the
          // earlier one stays. For a time of 1000, candidates at 1030 and 1010 give 1010. The
          // 64-bit difference cannot overflow.
          const int64_t d = std::llabs(int64_t{IQ(lt + a)} - IQ(lt + g2[k]));
          if (d < window && (best < 0 || d < dbest)) best = static_cast<int>(k), dbest = d;
        }
        if (best < 0) continue;
        used[best] = true;
        const int b = g2[best];
        IQ(ln + b) = -w;
        const int32_t fa = IQ(lf + a), fb = IQ(lf + b);
        int na = jc::bits(fa, 7, 5), nb = jc::bits(fb, 7, 5);
        // The five-bit field stores 20 as 0, so it is decoded before the minimum is taken and
        // encoded again after. Fields 0 and 6 give 6; 0 and 0 stay 0.
        if (na == 0) na = 20;
        if (nb == 0) nb = 20;
        int nm = std::min(na, nb);
        if (nm == 20) nm = 0;
        int32_t f = fa | fb;
        // The merged digit has both ends, so the single-end bits inherited from the two halves go.
        // With bit 12 or 13 left set, JCFZED would force z to an end value.
        for (int bit : {12, 13, 16, 17}) f = jc::clear_bit(f, bit);
        f = jc::put_bits(f, 7, 5, nm);
        const double qa = IQ(lq + a), qb = IQ(lq + b);
        // Recovers one end's amplitude from charge and z, the inverse of the formula in JCFZED.
        // With len = 1000, z = -200 and charge 100, end 1 had 1.2 * 50 = 60. It must be read
        // before z and charge are overwritten below.
        const double a1 = jc::bit(fa, 12) || len == 0 ? qa : (1.0 - IQ(lz + a) / double(len)) * qa / 2.0;
        const double a2 = jc::bit(fb, 13) || len == 0 ? qb : (IQ(lz + b) / double(len) + 1.0) * qb / 2.0;
        IQ(lt + a) = static_cast<int32_t>((int64_t{IQ(lt + a)} + IQ(lt + b)) / 2);
        IQ(lf + a) = f;
        const float qq[1][2] = {{static_cast<float>(a1), static_cast<float>(a2)}};
        int32_t z = 0;
        JCFZED(qq, &f, &z, len, 1);
        IQ(lz + a) = z;
        IQ(lq + a) = IQ(lq + a) + IQ(lq + b);
      }
    }
    // Marked digits are removed only after all wires are done, because the loop relies on the
    // sector's index and counts staying as they were.
    JCCLBK(s);
  }
}

// z from charge division: zlen * (a2 - a1) / (a1 + a2). Amplitudes 30 and 50 with zlen = 1000 give
// 250, and equal ones give 0.
void JCFZED(const float (*qq)[2], const int32_t* flags, int32_t* z, int zlen, int n) {
  for (int i = 0; i < n; ++i) {
    const float a1 = qq[i][0], a2 = qq[i][1];
    // With one end unusable z is set to 2500 or -2500, towards the end that still has a signal.
    // End 1 is tested first, so if both are bad the result is 2500.
    if (jc::bit(flags[i], 13) || a1 <= 0.0f) {
      z[i] = 2500;
    } else if (jc::bit(flags[i], 12) || a2 <= 0.0f) {
      z[i] = -2500;
    } else {
      const float s = a1 + a2, d = a2 - a1;
      if (s <= 0.0f || std::fabs(d) >= 5000.0f) {
        z[i] = d < 0.0f ? -2500 : 2500;
        REPORT("JCFZED", 1, Severity::warning,
               fortran::format(" bad charge values for digit", I(3, i + 1), " Qsum=", fortran::E(10, 2, s), " Qdel=",
                               fortran::E(10, 2, d)));
      } else {
        z[i] = jc::nint(static_cast<double>(zlen) * d / s);
      }
    }
  }
}

// Removes digits with a negative wire number and closes the gaps. Wires 4, -4, 9 become 4, 9: the
// count of wire 4 drops by one and the index of wire 9 becomes 1.
void JCCLBK(int isec) {
  int n = jc::digits(isec);
  if (n <= 0) return;
  const int lw = jc::item_n(isec, 1, 160), lc = jc::item_n(isec, 2, 160), ln = jc::item_n(isec, 3, n);
  if (!lw || !lc || !ln) return;
  // Every per-digit bank moves, so that the items stay with their digits.
  const std::vector<int> items = item_links(isec, n);
  int previous = -1;
  int j = 1;
  while (j <= n) {
    const int w = IQ(ln + j);
    if (w < 0) {
      // w is negative, so lc - w addresses the count of wire -w.
      if (-w >= 1 && -w <= 160) --IQ(lc - w);
      for (int k : items) {
        const int l = jc::item(isec, k);
        for (int m = j; m < n; ++m) IQ(l + m) = IQ(l + m + 1);
      }
      --n;
      // j is not advanced, since the next digit has just moved into this slot and may be marked
      // too.
      continue;
    }
    // Only wires that still have digits are written. One that lost all of them keeps its old
    // index, so the count has to be tested first, as JCDSCD does.
    if (w != previous && w >= 1 && w <= 160) IQ(lw + w) = j - 1;
    previous = w;
    ++j;
  }
  // Only the digit count changes; the item banks keep their length, unlike in JCHRMV, so words
  // beyond n are leftovers.
  IQ(jc::sector_bank(isec) + 1) = n;
}
