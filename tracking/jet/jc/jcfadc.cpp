// FADC analysis of the jet chamber: the records of each sector decoded and
// linearised wire by wire, pulses found and timed at both wire ends and
// paired into hits, the end charges integrated, a first z, and the hit
// lists that become the event's digits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

constexpr int kMaxRec = 50, kMaxHit = 100;
constexpr int kSaturation = 18410;

// /JCFDIC/: the area's own word, then the FADC holder, the record bank in
// hand, CJLS and the sector's CJLH (reference links).
fortran::Common<8> JCFDIC;
constexpr int kFa = 3, kRp = 4, kLs = 5, kLh = 6, kLh1 = 7;

// The cumulative pulse shape, taken once.
std::vector<int> shape;
bool shape_taken = false;
bool bad_finder_reported = false;

uint32_t u(int32_t w) { return static_cast<uint32_t>(w); }

// The real word w of the bank in /CALKCJ/ word base + s (0 when absent).
float cal(int base, int s, int w) {
  const int l = CALKCJ.I(base + s);
  return l > 0 && w >= 1 && w <= jc::nd(l) ? Q(l + w) : 0.0f;
}

void take_shape() {
  if (shape_taken) return;
  const int l = CALKCJ.I(369);
  if (l <= 0) return;
  shape_taken = true;
  const int n = std::min(jc::nd(l), 100);
  for (int i = 1; i <= n; ++i) shape.push_back(jc::nint(100.0 * Q(l + i)));
}
int64_t K(int i) { return i >= 1 && i <= static_cast<int>(shape.size()) ? shape[i - 1] : 0; }
int64_t dK(int i) { return i >= 2 && i <= static_cast<int>(shape.size()) ? K(i) - K(i - 1) : 0; }

// ------------------------------------------------------------ sample repair

// Gap filling and spike removal at index i (S 1-based through s[i-1]);
// returns 1 (overflow) or 4 (repair) marks, 0 when nothing changed.
int repair(int32_t* s, int i, int hi) {
  auto S = [s](int k) -> int32_t& { return s[k - 1]; };
  int mark = 0;
  if (i + 1 > 1024 || i < 3) return 0;
  if (S(i + 1) == 0) {
    int j = i + 2;
    while (j < hi && j <= 1024 && S(j) == 0) ++j;
    if (j > 1024) j = 1024;
    if (S(j) <= 10000 && (S(j) <= 6000 || j - i < 3)) {
      if (i + 2 <= 1024) S(i + 1) = (S(i) + S(i + 2)) / 2;
      mark |= 4;
    } else {
      for (int k = i + 1; k <= j - 1; ++k) S(k) = kSaturation;
      mark |= 1;
    }
  }
  if (i + 2 > 1024) return mark;
  const int d1 = S(i) - S(i - 1), d = S(i + 1) - S(i), d2 = S(i + 2) - S(i + 1);
  if (std::abs(d1) > 300 && std::abs(d) > 300 && (d1 > 0) != (d > 0)) {
    if (std::abs(d2) > 300 && (d2 > 0) != (d > 0)) {
      const int a = S(i - 1), b = S(i + 2);
      S(i) = (2 * a + b) / 3;
      S(i + 1) = (a + 2 * b) / 3;
      mark |= 4;
    } else if (!(d1 >= 0 && S(i - 1) > S(i - 2) && d2 < 0)) {
      S(i) = (S(i + 1) + S(i - 1)) / 2;
      mark |= 4;
    }
  }
  return mark;
}

// One pulse of a list: start, flags, record, time, steepest, end.
struct Pulse {
  int start = 0, flags = 0, rec = 0, time = 0, steep = 0, end = 0;
};

void store(const std::vector<Pulse>& v, int32_t (*out)[100]) {
  for (size_t p = 0; p < v.size() && p < 100; ++p) {
    out[0][p] = v[p].start, out[1][p] = v[p].flags, out[2][p] = v[p].rec;
    out[3][p] = v[p].time, out[4][p] = v[p].steep, out[5][p] = v[p].end;
  }
}

}  // namespace

namespace jc {
void reset_fadc() {
  shape.clear();
  shape_taken = false;
  bad_finder_reported = false;
}
XTAVO_JOB_RESET(reset_fadc, kProcessor)
}  // namespace jc

// ------------------------------------------------------------------ decoding

void SUBCOP(const int32_t* t1, int32_t* l1, int32_t* l2, int p1, int p2) {
  l1[0] = l2[0] = 0;
  for (int c = 1; c <= 63; ++c) {
    l1[c] = t1[c] - p1;
    l2[c] = t1[c] - p2;
  }
}

void JCPLIN(const int32_t* raw, int nw, int nrec, int32_t* samp, int32_t (*rinf)[50], const int32_t* t1,
            const int32_t* t2, int32_t* ped) {
  std::fill(samp, samp + 2048, 0);
  for (int k = 0; k < 6; ++k) std::fill(rinf[k], rinf[k] + 50, 0);
  if (nrec <= 0 || nw <= 0) return;
  const uint32_t head0 = u(raw[0]);
  const bool has_ped = (head0 >> 31) & 1u, has_flags = (head0 >> 30) & 1u;
  const int mode = JCSTR.I(jcstr::kPedMode);
  int32_t l1[64], l2[64];
  auto length_of = [](uint32_t h) { return static_cast<int>((h >> 20) & 0x3FFu); };
  if (!has_ped || mode == 0) {
    SUBCOP(t1, l1, l2, ped[0], ped[1]);
    if (mode > 0) ped[0] = ped[1] = ped[2] = ped[3] = 0;
  } else {
    const int words = 1 + (length_of(head0) + 1) / 2;
    int32_t m[4] = {0, 0, 0, 0};
    if (length_of(head0) > 0 && words <= nw) {
      const uint32_t pw = u(raw[words - 1]);
      for (int b = 0; b < 4; ++b) m[b] = t2[(pw >> (24 - 8 * b)) & 0xFFu];
    }
    if (mode == 1) {
      SUBCOP(t1, l1, l2, ped[0], ped[1]);
      for (int b = 0; b < 4; ++b) ped[b] = m[b];
    } else {
      int32_t p[2] = {ped[0], ped[1]};
      for (int e = 0; e < 2; ++e)
        if (m[e] != 0 && m[e] != p[e]) p[e] = m[e];
      SUBCOP(t1, l1, l2, p[0], p[1]);
      for (int e = 0; e < 2; ++e) ped[e] = p[e] == m[e] ? m[e] : 0;
      ped[2] = m[2], ped[3] = m[3];
    }
  }
  int pos = 0;
  for (int k = 0; k < nrec && k < kMaxRec && pos < nw; ++k) {
    const uint32_t h = u(raw[pos]);
    const int start = static_cast<int>((h >> 8) & 0x3FFu);
    const int len = length_of(h);
    const int words = 1 + (len + 1) / 2;
    int ls = has_ped ? std::max(len - 2, 0) : len;
    ls = std::min(ls, 1024 - start);
    const int avail = std::min(words, nw - pos);
    int f1 = 0, f2 = 0;
    for (int i = 0; i < ls; ++i) {
      const int wi = 1 + i / 2;
      if (wi >= avail) break;
      const uint32_t w = u(raw[pos + wi]);
      const int shift1 = (i % 2 == 0) ? 24 : 8, shift2 = shift1 - 8;
      const uint32_t b1 = (w >> shift1) & 0xFFu, b2 = (w >> shift2) & 0xFFu;
      const int t = start + i;
      samp[t] = l1[b1 & 63u];
      samp[1024 + t] = l2[b2 & 63u];
      if (b1 & 64u) f1 |= 2;
      if (b1 & 128u) f1 |= 4;
      if (b2 & 64u) f2 |= 2;
      if (b2 & 128u) f2 |= 4;
    }
    rinf[0][k] = rinf[3][k] = start;
    rinf[1][k] = rinf[4][k] = ls;
    rinf[2][k] = has_flags ? 1 | f1 : 0;
    rinf[5][k] = has_flags ? 1 | f2 : 0;
    pos += words;
  }
}

// ---------------------------------------------------------- pulse finding

void JCDOS(int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& npulse, int& ierr) {
  auto S = [s](int k) -> int32_t { return k >= 1 && k <= 1024 ? s[k - 1] : 0; };
  npulse = 0;
  ierr = 0;
  std::vector<Pulse> list;
  const int w23 = JCDSTR.I(jcdstr::kIdstr + 2), w31 = JCDSTR.I(jcdstr::kIdstr + 10), w41 = JCDSTR.I(jcdstr::kScaled),
            w42 = JCDSTR.I(jcdstr::kScaled + 1);
  static const int kWeights[7] = {7, 19, 12, 11, 9, 0, 0};
  int prev_hi = -1;
  for (int r = 0; r < std::min(nrec, kMaxRec); ++r) {
    const int start = rinf[0][r], len = rinf[1][r], rflags = rinf[2][r];
    const int lo = start + 3, hi = start + len - 2;
    if (len <= 5 || lo <= prev_hi || hi >= 1023) continue;
    prev_hi = hi;
    const size_t first_of_record = list.size();
    int first_baseline = 0;
    bool open = false;
    Pulse p;
    int last_end = -100;
    int last_end_value = 0;
    for (int i = lo; i <= hi; ++i) {
      if ((rflags & 1) == 0) {
        const int m = repair(s, i, hi);
        if (m) {
          if (open) p.flags |= m;
          else if (!list.empty() && list.back().end > i - w31 && list.size() > first_of_record) list.back().flags |= m;
        }
      }
      const int d = S(i) - S(i - 1);
      if (!open) {
        if (i > last_end + 2 && (d > 600 || (d >= w41 && S(i + 1) >= S(i)))) {
          open = true;
          p = Pulse{};
          p.start = p.steep = i;
          p.rec = r + 1;
        }
        continue;
      }
      if (d >= 0 && d > S(p.steep) - S(p.steep - 1)) p.steep = i;
      if (d < 0 && S(i + 1) <= S(i)) {
        open = false;
        p.end = i - 1;
        int base = 0, slope = 0;
        const bool first_pulse = list.size() == first_of_record;
        if (first_pulse) {
          base = S(p.start - 1);
          first_baseline = base;
        } else {
          const int dx = p.start - 1 - last_end;
          slope = dx != 0 ? (S(p.start - 1) - last_end_value) / dx : 0;
          base = last_end_value + slope * (p.end - last_end);
          if (base < first_baseline) base = 0;
        }
        bool accept = S(p.end) - base >= w42;
        if (!accept) {
          int64_t sum = 0;
          for (int k = p.start; k <= p.end + 1; ++k) sum += S(k);
          const int64_t area = sum - (int64_t{base} + S(p.start - 1)) * (p.end - p.start + 2) / 2;
          accept = area == 0 || area >= w42;
        }
        if (!accept) continue;
        // Time: the weighted centre of the leading-edge differences.
        const int m = p.steep;
        const int tlo = std::max(p.start, m - w23), thi = std::min(m + 1, p.end), n = thi - tlo;
        int64_t W = 0, WX = 0;
        for (int j = tlo; j <= thi; ++j) {
          const int k = j - (m - w23);
          const int wt = k >= 0 && k < 7 ? kWeights[k] : 0;
          const int64_t wj = int64_t{S(j) - S(j - 1) - slope} * wt;
          W += wj;
          WX += wj * (j - tlo);
        }
        last_end = p.end;
        last_end_value = S(p.end);
        if (n < 0 || W < 1 || WX < 0 || W * n < WX) continue;
        p.time = static_cast<int>(1000 * WX / W + 1000 * int64_t{tlo});
        p.flags += 16 * (n + 1);
        if (rflags & 2) p.flags |= 1;
        if (rflags & 4) p.flags |= 4;
        if (list.size() >= kMaxHit) {
          ierr = 1;
          return;
        }
        list.push_back(p);
      }
    }
  }
  npulse = static_cast<int>(list.size());
  store(list, out);
}

void JCINT(int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& npulse, int& ierr) {
  auto S = [s](int k) -> int32_t { return k >= 1 && k <= 1024 ? s[k - 1] : 0; };
  npulse = 0;
  ierr = 0;
  const int w22 = JCDSTR.I(jcdstr::kIdstr + 1), w28 = JCDSTR.I(jcdstr::kIdstr + 7), w29 = JCDSTR.I(jcdstr::kIdstr + 8),
            w31 = JCDSTR.I(jcdstr::kIdstr + 10), w41 = JCDSTR.I(jcdstr::kScaled), w42 = JCDSTR.I(jcdstr::kScaled + 1),
            w43 = JCDSTR.I(jcdstr::kScaled + 2), w45 = JCDSTR.I(jcdstr::kScaled + 4);
  std::vector<Pulse> list;
  std::vector<std::pair<int, int>> ranges;  // the record range of each pulse
  for (int r = 0; r < std::min(nrec, kMaxRec); ++r) {
    const int start = rinf[0][r], len = rinf[1][r], rflags = rinf[2][r];
    const int lo = start + 2, hi = std::min(start + len - 1, 1023);
    bool open = false;
    Pulse p;
    int rises = 0, dprev = 0;
    auto reopen = [&](int i) {
      if (!list.empty() && list.back().end >= i - w31 && list.back().rec == r + 1) {
        p = list.back();
        list.pop_back();
        ranges.pop_back();
        open = true;
        rises = 2;  // it had its rises: it closes as a pulse of several
        p.end = std::max(p.end, i);
        return true;
      }
      return false;
    };
    for (int i = lo; i <= hi; ++i) {
      const int d = S(i) - S(i - 1);
      if (!open) {
        if (d >= w41) {
          const bool gap = list.empty() || list.back().rec != r + 1 || list.back().end < i - w22;
          if (gap && dprev > -w45) {
            open = true;
            p = Pulse{};
            p.start = p.steep = p.end = i;
            p.rec = r + 1;
            rises = 1;
          } else {
            reopen(i);
          }
        }
        dprev = d;
        continue;
      }
      if (d >= 1) {
        ++rises;
        p.end = i;
        if (d > S(p.steep) - S(p.steep - 1)) p.steep = i;
        dprev = d;
        continue;
      }
      // A fall or a flat step closes the pulse.
      open = false;
      bool test = rises == 1 ? dprev + d > w45 : S(i + 1) - S(i) < w45;
      if (test) {
        int64_t sum = 0;
        for (int k = p.start; k <= i; ++k) sum += S(k);
        test = sum >= w42;
        if (test) {
          if (rflags & 2) p.flags |= 1;
          if (rflags & 4) p.flags |= 4;
          if (list.size() >= kMaxHit) {
            ierr = 1;
            return;
          }
          list.push_back(p);
          ranges.emplace_back(start + 1, start + len);
        }
      } else {
        const int end = p.end;
        if (reopen(i)) p.end = std::max(p.end, end);  // the previous pulse goes on over this one
      }
      dprev = d;
      if (!open) rises = 0;
    }
  }
  // Times: where the running integral crosses the fraction.
  std::vector<Pulse> kept;
  for (size_t k = 0; k < list.size(); ++k) {
    Pulse p = list[k];
    const int e = p.end, r1 = ranges[k].first, r2 = ranges[k].second;
    int lo = std::max(r1, e - w28), hi = std::min(r2, e + w29);
    if (k > 0 && list[k - 1].end > lo) lo = list[k - 1].end + 3;
    if (k + 1 < list.size() && list[k + 1].end < hi) hi = list[k + 1].end - 3;
    if (e + 2 > r2 || hi < lo) continue;
    p.flags += 16 * std::min(15, hi - lo + 1);
    int64_t total = 0;
    for (int i = lo; i <= hi; ++i) total += std::max(0, S(i));
    const int64_t f = w43 * total / 1000;
    int64_t c = 0;
    bool found = false;
    for (int i = lo; i <= hi; ++i) {
      const int64_t c0 = c;
      c += std::max(0, S(i));
      if (c >= f) {
        const int64_t t0 = i + 1;
        p.time = static_cast<int>(c == c0 ? 1000 * t0 - 500 : 1000 * t0 + 1000 * (f - c) / (c - c0));
        found = true;
        break;
      }
    }
    if (found) kept.push_back(p);
  }
  npulse = static_cast<int>(kept.size());
  store(kept, out);
}

void JCRTIM(int32_t* samp, int nrec, int32_t (*rinf)[50], int& nhit, int32_t (*istart)[100],
            int32_t (*times)[100], int32_t* flags, int32_t* irec, const int32_t* toff, int& ierr) {
  nhit = 0;
  ierr = 0;
  const int method = JCDSTR.I(jcdstr::kIdstr);
  if (method != 0 && method != 1) {
    // Only the two finders exist: the wire gives no hits.
    if (!bad_finder_reported) {
      bad_finder_reported = true;
      REPORT("JCRTIM", 1, Severity::error, fortran::format("pulse finder", I(6, method), " unknown - no FADC hits"));
    }
    ierr = 1;
    return;
  }
  int32_t p1[6][100] = {}, p2[6][100] = {};
  int n1 = 0, n2 = 0;
  int32_t rinf2[6][50];
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 50; ++r) rinf2[k][r] = rinf[k + 3][r];
  auto run = method == 0 ? JCDOS : JCINT;
  run(samp, p1, nrec, rinf, n1, ierr);
  if (ierr == 0) run(samp + 1024, p2, nrec, rinf2, n2, ierr);
  if (ierr != 0) return;
  const int o1 = toff[0], o2 = toff[1], w44 = JCDSTR.I(jcdstr::kScaled + 3);
  const int32_t mbit = method == 1 ? (1 << 22) : 0;
  auto end_flags = [](int pf, int end) {
    int32_t f = 0;
    if (pf & 1) f |= end == 2 ? 1 : 2;
    if (pf & 4) f |= end == 2 ? 4 : 8;
    const int n = std::min(15, (pf >> 4) & 0xFFF);
    f = jc::put_bits(f, end == 2 ? 24 : 28, 4, n);
    return f;
  };
  auto add = [&](int a, int b) {  // a: end-1 pulse or -1, b: end-2 pulse or -1
    if (nhit >= kMaxHit) return;
    const int h = nhit++;
    int32_t f = mbit;
    if (a >= 0 && b >= 0) {
      const int t1 = p1[3][a], t2 = p2[3][b];
      istart[0][h] = p1[0][a], istart[1][h] = p2[0][b];
      times[0][h] = static_cast<int32_t>((int64_t{t1} + t2 - o1 - o2) / 2);
      times[1][h] = t1, times[2][h] = t2, times[3][h] = (o1 - o2) + t2 - t1;
      f |= end_flags(p1[1][a], 1) | end_flags(p2[1][b], 2);
      irec[h] = n2 <= n1 ? p1[2][a] : p2[2][b];
    } else if (a >= 0) {
      const int t1 = p1[3][a];
      istart[0][h] = istart[1][h] = p1[0][a];
      times[0][h] = t1 - o1, times[1][h] = t1, times[2][h] = 0, times[3][h] = -(t1 - o1);
      f |= end_flags(p1[1][a], 1) | (1 << 15);
      irec[h] = p1[2][a];
    } else {
      const int t2 = p2[3][b];
      istart[0][h] = istart[1][h] = p2[0][b];
      times[0][h] = t2 - o2, times[1][h] = 0, times[2][h] = t2, times[3][h] = t2 - o2;
      f |= end_flags(p2[1][b], 2) | (1 << 16);
      irec[h] = p2[2][b];
    }
    flags[h] = f;
  };
  // The end with fewer pulses drives the walk.
  const bool one_drives = n2 <= n1;
  const int na = one_drives ? n1 : n2, nb = one_drives ? n2 : n1;
  int b = 0;
  for (int a = 0; a < na && nhit < kMaxHit; ++a) {
    bool paired = false;
    while (b < nb && nhit < kMaxHit) {
      const int ta = one_drives ? p1[3][a] : p2[3][a], tb = one_drives ? p2[3][b] : p1[3][b];
      const int64_t delta = one_drives ? int64_t{ta} - tb - (o1 - o2) : int64_t{tb} - ta - (o1 - o2);
      // delta is t1 - t2 - (O1 - O2) whichever end drives.
      const bool b_earlier = one_drives ? delta > w44 : delta < -w44;
      if (b_earlier) {
        one_drives ? add(-1, b) : add(b, -1);
        ++b;
        continue;
      }
      if (std::llabs(delta) <= w44) {
        one_drives ? add(a, b) : add(b, a);
        ++b;
        paired = true;
      }
      break;
    }
    if (!paired) one_drives ? add(a, -1) : add(-1, a);
  }
  for (; b < nb && nhit < kMaxHit; ++b) one_drives ? add(-1, b) : add(b, -1);
  // Separation classes from the gaps between the mean times.
  if (nhit >= 2) {
    const int w61 = JCDSTR.I(jcdstr::kDoubleT1), w62 = JCDSTR.I(jcdstr::kDoubleT2), w63 = JCDSTR.I(jcdstr::kDoubleT3);
    auto cls = [&](int64_t g) { return g >= w61 ? 0 : g >= w62 ? 1 : g >= w63 ? 2 : 3; };
    std::vector<int> c(nhit);
    for (int h = 0; h < nhit; ++h) {
      const int before = h > 0 ? cls(int64_t{times[0][h]} - times[0][h - 1]) : 0;
      const int after = h + 1 < nhit ? cls(int64_t{times[0][h + 1]} - times[0][h]) : 0;
      c[h] = std::max(before, after);
    }
    for (int h = 0; h < nhit; ++h) flags[h] = jc::put_bits(flags[h], 18, 2, c[h]);
  }
}

// ------------------------------------------------------------------ charges

void JCRCHG(const int32_t* samp, int nrec, int32_t (*rinf)[50], int32_t (*istart)[100], int nhit,
            const int32_t (*times)[100], int32_t* flags, const int32_t* irec, int32_t (*q)[100],
            int32_t (*amp)[100], int gain) {
  (void)nrec;
  (void)times;
  take_shape();
  const int l0 = JCDSTR.I(jcdstr::kRefSamples), w26 = JCDSTR.I(jcdstr::kIdstr + 5), w27 = JCDSTR.I(jcdstr::kTailLimit);
  const int nk = static_cast<int>(shape.size());
  // The starts as the timing found them, for the next-hit limit.
  int32_t found[2][100];
  for (int h = 0; h < nhit && h < 100; ++h) found[0][h] = istart[0][h], found[1][h] = istart[1][h];
  auto S = [samp](int end, int k) -> int64_t { return k >= 1 && k <= 1024 ? samp[(end - 1) * 1024 + k - 1] : 0; };
  for (int h = 0; h < nhit && h < 100; ++h) {
    const int r = irec[h] - 1;
    const int i1 = r >= 0 && r < 50 ? rinf[0][r] + 1 : 1, len = r >= 0 && r < 50 ? rinf[1][r] : 0;
    for (int e = 0; e < 2; ++e)
      if (istart[e][h] != 0) istart[e][h] = std::max(i1, istart[e][h] - w26);
    const int s = std::max(istart[0][h], istart[1][h]);
    istart[3][h] = s;
    int L = l0;
    const int n = i1 + len - 1 - s;
    if (n < l0) {
      L = n;
      flags[h] |= 16;
      flags[h] = jc::put_bits(flags[h], 7, 5, std::max(L, 0));
    }
    if (h + 1 < nhit) {
      const int next = std::min(found[0][h + 1], found[1][h + 1]) - s - w26;
      if (next < L) {
        L = std::max(next, 0);
        flags[h] |= 32;
        flags[h] = jc::put_bits(flags[h], 7, 5, L);
      }
    }
    istart[2][h] = L;
    const int lc = std::max(L, 1);
    int64_t charge[2] = {0, 0}, raw[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
      const int se = istart[e][h];
      int pe = se;
      for (int k = se; k < se + lc; ++k)
        if (S(e + 1, k) > S(e + 1, pe)) pe = k;
      int64_t c = 0, a = 0;
      if (K(l0) != 0 && nk >= std::max(l0, w27)) {
        for (int j = h - 1; j >= 0; --j) {
          const int g = se - istart[e][j];
          if (g < 1 || g > w27 - 1) break;
          const int top = std::min(g + L, nk);
          if (top > 0) c += (K(top) - K(g)) * q[e][j] / K(l0);
          const int uu = pe - istart[e][j];
          if (uu > 1) a += q[e][j] * dK(uu) / K(l0);
        }
      }
      if (e == 1 && a > 0 && gain > 0) a = a * 1000 / gain;
      amp[e][h] = static_cast<int32_t>(S(e + 1, pe) - a);
      if (L < 1) continue;
      int64_t sum = 0;
      for (int k = se; k < se + L; ++k) sum += S(e + 1, k);
      raw[e] = sum;
      const int64_t kl = K(L);
      const int64_t body = e == 0 ? sum - c : sum * gain / 1000 - c;
      charge[e] = kl != 0 ? body * K(l0) / kl : 0;
    }
    for (int e = 0; e < 2; ++e) {
      if (charge[e] < 50) {
        charge[e] = raw[e] = 0;
        flags[h] |= e == 0 ? 4096 : 2048;
      }
      q[e][h] = static_cast<int32_t>(charge[e]);
      q[e + 2][h] = static_cast<int32_t>(raw[e]);
    }
  }
}

void JCZED(const int32_t (*q)[100], const int32_t* flags, int32_t* z, int zscale, int nhit) {
  for (int h = 0; h < nhit && h < 100; ++h) {
    const int64_t q1 = q[0][h], q2 = q[1][h];
    if (jc::bit(flags[h], 13) || q1 <= 0) {
      z[h] = 2500;
    } else if (jc::bit(flags[h], 12) || q2 <= 0) {
      z[h] = -2500;
    } else {
      const int64_t d = q2 - q1, t = q2 + q1;
      if (std::llabs(d) <= 499999) {
        z[h] = static_cast<int32_t>(d >= 0 ? (d * zscale + t / 2) / t : (d * zscale - t / 2) / t);
      } else {
        z[h] = d >= 0 ? 2500 : -2500;
        REPORT("JCZED", 1, Severity::warning,
               fortran::format("bad charge values for digit", I(3, h + 1), " Qsum=", fortran::E(10, 2, double(t)),
                               " Qdel=", fortran::E(10, 2, double(d))));
      }
    }
  }
}

// ---------------------------------------------------------------- sectors

void JCLDFS(int isec, int lfa, int lrp, int lls, int& llh, int ixdiv, int& ierr) {
  (void)lrp;
  (void)lls;
  ierr = 0;
  JCFDIC.I(kFa) = lfa;
  JCFDIC.I(kRp) = jc::link(lfa, isec);
  const int w30 = JCDSTR.I(jcdstr::kKeepEnds) != 0 ? 1 : 0;
  const int pedw = JCSTR.I(jcstr::kPedMode) == 1 || JCSTR.I(jcstr::kPedMode) == 2 ? 1 : 0;
  int64_t nwords = jc::word(lfa, 3 * isec);
  int descr = static_cast<int>(std::clamp<int64_t>(nwords / 5, 0, 100000)) + 9 + 4 * w30 + pedw;
  {
    int32_t lh = 0;
    MZBOOK(ixdiv, lh, JCFDIC.I(kLs), -isec, "CJLH", 0, 0, descr, 2, 0);
    JCFDIC.I(kLh) = JCFDIC.I(kLh1) = lh;
  }
  int used = 1, hits_bank = 0, hits_sector = 0;
  auto close_bank = [&]() {
    const int lh = JCFDIC.I(kLh);
    IQ(lh + 1) = hits_bank;
    if (jc::nd(lh) > used) {
      int32_t l = lh;
      MZPUSH(ixstor(), l, 0, used - jc::nd(lh), "I");
    }
  };
  const int nrec_total = jc::word(lfa, 3 * isec - 1);
  if (nrec_total > 0 && JCFDIC.I(kRp) > 0) {
    LCBBAT(isec);
    int pos = 1;
    auto wire_at = [](int l, int p) { return static_cast<int>(u(IQ(l + p)) & 0xFFu); };
    auto words_of = [](int l, int p) {
      const int len = static_cast<int>((u(IQ(l + p)) >> 20) & 0x3FFu);
      return 1 + (len + 1) / 2;
    };
    int in_hand = jc::nd(JCFDIC.I(kRp)) >= 1 ? wire_at(JCFDIC.I(kRp), 1) : 0;
    if (in_hand < 1 || in_hand > 160) ierr = -999999;
    int wire_pos = 1, wire_recs = 0;
    int k = 1;
    while (ierr == 0) {
      const int rp = JCFDIC.I(kRp);
      const bool record = k <= nrec_total;
      const bool in_bank = record && pos <= jc::nd(rp);
      int next = in_hand + 1;
      if (in_bank) {
        next = wire_at(rp, pos);
        if (next < 1 || next > 160) {
          ierr = in_hand != 0 ? in_hand : -999999;
          break;
        }
      }
      if (next != in_hand && wire_recs > 0 && (in_hand < 160 || isec == 1)) {
        // Analyse the wire in hand.
        const int w = in_hand;
        const bool bad = JCDSTR.I(jcdstr::kKeepEnds) == 0 && CALKCJ.I(243 + isec) > 0 &&
                         IQ(CALKCJ.I(243 + isec) + std::min(w, jc::nd(CALKCJ.I(243 + isec)))) % 1000 != 0;
        int32_t ped[4] = {jc::nint(100.0 * cal(27, isec, w)), jc::nint(100.0 * cal(51, isec, w)), 0, 0};
        const int32_t p1 = ped[0], p2 = ped[1];
        static int32_t samp[2048];
        int32_t rinf[6][50];
        JCPLIN(&IQ(rp + wire_pos), jc::nd(rp) - wire_pos + 1, wire_recs, samp, rinf, JCLINT.at(1), JCLINT.at(65), ped);
        int32_t toff[2] = {0, 0};
        if (w < 160) toff[0] = jc::nint(100.0 * cal(75, isec, w)), toff[1] = jc::nint(100.0 * cal(99, isec, w));
        LCSPEC(toff, w);
        int n = 0, terr = 0;
        int32_t istart[4][100] = {}, times[4][100] = {}, flags[100] = {}, irec[100] = {};
        if (w == 160) JCCLOC(samp, wire_recs, rinf, n, istart, times, flags, irec, toff, terr);
        else JCRTIM(samp, wire_recs, rinf, n, istart, times, flags, irec, toff, terr);
        int32_t q[4][100] = {}, amp[2][100] = {}, z[100] = {};
        if (n > 0 && terr == 0) {
          JCRCHG(samp, wire_recs, rinf, istart, n, times, flags, irec, q, amp, jc::nint(1000.0 * cal(123, isec, w)));
          JCZED(q, flags, z, jc::nint(10.0 * cal(195, isec, w)), n);
        }
        if (n > 0 && terr == 0) {
          const int need = used + n * (6 + 4 * w30 + pedw) + 2;
          if (need > jc::nd(JCFDIC.I(kLh))) {
            close_bank();
            descr = std::max(descr, need);
            int32_t lh = 0;
            MZBOOK(ixdiv, lh, JCFDIC.I(kLh), 0, "CJLH", 0, 0, descr, 2, 0);
            JCFDIC.I(kLh) = lh;
            used = 1;
            hits_bank = 0;
          }
          const int lh = JCFDIC.I(kLh);
          const int t0 = w < 160 ? jc::nint(100.0 * cal(219, isec, 1)) : 0;
          int p = used + 1;
          IQ(lh + p++) = w;
          IQ(lh + p++) = n;
          for (int h = 0; h < n; ++h) IQ(lh + p + h) = times[0][h] + t0;
          p += n;
          for (int h = 0; h < n; ++h) IQ(lh + p + h) = z[h];
          p += n;
          for (int h = 0; h < n; ++h) IQ(lh + p + h) = (q[0][h] + q[1][h]) / 100;
          p += n;
          for (int h = 0; h < n; ++h) IQ(lh + p + h) = bad ? jc::set_bit(flags[h], 20) : flags[h];
          p += n;
          for (int h = 0; h < n; ++h) IQ(lh + p + h) = times[3][h];
          p += n;
          if (pedw) {
            auto field = [](int m, int pc) { return std::clamp(jc::nint((m + 640.0 - pc) / 10.0), 0, 127); };
            int32_t pw = 0;
            if (JCSTR.I(jcstr::kPedMode) != 2 || ped[0] != 0) pw = jc::put_bits(pw, 1, 7, field(ped[0], p1));
            if (JCSTR.I(jcstr::kPedMode) != 2 || ped[1] != 0) pw = jc::put_bits(pw, 9, 7, field(ped[1], p2));
            for (int h = 0; h < n; ++h) IQ(lh + p + h) = pw;
            p += n;
          }
          if (w30) {
            for (int h = 0; h < n; ++h) IQ(lh + p + h) = times[1][h];
            p += n;
            for (int h = 0; h < n; ++h) IQ(lh + p + h) = times[2][h];
            p += n;
            for (int h = 0; h < n; ++h) IQ(lh + p + h) = q[2][h] / 100;
            p += n;
            for (int h = 0; h < n; ++h) IQ(lh + p + h) = q[3][h] / 100;
            p += n;
          }
          used = p - 1;
          hits_bank += n;
          hits_sector += n;
        }
      }
      if (next != in_hand) {
        in_hand = next;
        wire_pos = pos;
        wire_recs = 0;
      }
      if (!record) break;
      if (in_bank) {
        const int size = words_of(rp, pos);
        if (pos + size - 1 > jc::nd(rp)) {
          ierr = -999998;  // a record cut by the end of its bank
          break;
        }
        ++wire_recs;
        pos += size;
        ++k;
        continue;
      }
      // The bank is exhausted: the chain goes on in the next bank.
      JCFDIC.I(kRp) = LQ(rp);
      if (JCFDIC.I(kRp) <= 0 || jc::nd(JCFDIC.I(kRp)) < 1) {
        ierr = -999998;
        break;
      }
      pos = wire_pos = 1;
      wire_recs = 0;
      in_hand = wire_at(JCFDIC.I(kRp), 1);
    }
  }
  close_bank();
  llh = JCFDIC.I(kLh1);
  const int ls = JCFDIC.I(kLs);
  if (ls > 0 && jc::nd(ls) >= isec) IQ(ls + isec) = hits_sector;
}

void JCFDIG(int& ierr) {
  ierr = 0;
  MZLINT(ixstor(), "/JCFDIC/", JCFDIC.I(1), JCFDIC.I(kFa), JCFDIC.I(8));
  int32_t ra = jc::cjra();
  if (ra <= 0) {
    JCFDIC.I(1) = 0;
    return;
  }
  if (jc::ns(ra) < 9) MZPUSH(ixstor(), ra, 9 - jc::nl(ra), 0, "I");
  // The linearisation table is built at the first change of experiment
  // for real data only: simulated records need it as well.
  if (JCLINT.I(64) == 0) JCCNL();
  {
    int32_t l = 0;
    ra = jc::cjra();
    if (jc::link(ra, 3) > 0) jc::drop(jc::link(ra, 3));
    ra = jc::cjra();
    MZBOOK(ixevent(), l, ra, -3, "CJDG", 24, 24, 4, 2, 0);
    ra = jc::cjra();
    if (jc::link(ra, 9) > 0) jc::drop(jc::link(ra, 9));
    ra = jc::cjra();
    MZBOOK(ixevent(), l, ra, -9, "CJLD", 1, 1, 24, 2, 0);
    int32_t ld = l;
    MZBOOK(ixevent(), l, ld, -1, "CJLS", 24, 24, 24, 2, 0);
  }
  for (int s = 1; s <= 24; ++s) {
    JCFDIC.I(kFa) = jc::link(jc::cjra(), 1);
    JCFDIC.I(kLs) = jc::link(jc::link(jc::cjra(), 9), 1);
    if (jc::link(JCFDIC.I(kFa), s) <= 0) continue;
    int e = 0, lh = 0;
    JCLDFS(s, JCFDIC.I(kFa), jc::link(JCFDIC.I(kFa), s), JCFDIC.I(kLs), lh, ixevent(), e);
    if (e != 0) {
      const std::string text = fortran::format(" JCFDIG error in this sector : ", I(3, s), "  -  Error code : ", I(7, e));
      fortran::uwrite_line(6, text);
      REPORT("JCFDIG", 3, Severity::warning, text);
    }
    if (e < 0) {
      ierr = 2;
      REPORT("JCFDIG", 1, Severity::info, fortran::format(" Error in CJRP for sector: ", I(3, s)));
      REPORT("JCFDIG", 2, Severity::info, fortran::format(" after wire number: ", I(7, e)));
      continue;
    }
    if (fortran::is_true(DRPADC.I(jccard::kNoFadc))) jc::drop(jc::link(jc::link(jc::cjra(), 1), s), true);
    const int ld = jc::link(jc::cjra(), 9);
    IQ(ld + s) = jc::set_bit(IQ(ld + s), 1);
    JCDGF(s);
  }
  const int dg = jc::cjdg();
  if (dg > 0) {
    int date = 0, time = 0;
    QVDATI(date, time);
    IQ(dg + 1) = date, IQ(dg + 2) = time;
    std::string top = RCHTOP[2].substr(0, 4);
    while (!top.empty() && top.back() == ' ') top.pop_back();
    if (!top.empty()) {
      QOCDIR("//" + top + "/CJOF/CJ01", " ");
      const int rev = RCLINK.I(lk::kREV);
      QOFNDB(jc::word(rev, 2) * 1000000 + jc::word(rev, 3), CRO.I(cro::kEvent), 0, " ");
      IQ(jc::cjdg() + 3) = QOKEYC.I(2);
    }
    int32_t st = JCDSTR.I(jcdstr::kRefSamples) & 31;
    st = jc::put_bits(st, 6, 7, JCDSTR.I(jcdstr::kTailLimit) & 127);
    st = jc::set_bit(st, 13);
    if (JCDSTR.I(jcdstr::kTailLimit) > 1) st = jc::set_bit(st, 15);
    if (JCDSTR.I(jcdstr::kNonLin) == 1) st = jc::set_bit(st, 17);
    if (JCSTR.I(jcstr::kPedMode) != 0) st = jc::put_bits(st, 18, 2, JCSTR.I(jcstr::kPedMode));
    IQ(jc::cjdg() + 4) = st;
  }
  if (ierr != 0 && fortran::is_true(DRPADC.I(jccard::kNoFadc))) jc::drop(jc::link(jc::cjra(), 1));
  JCFDIC.I(1) = 0;
}
