// The FB sub-block of the FD dense data: per quadrant the planes' baselines
// and the counts of the tubes around hits, written in 10-bit fields and
// read back from the 10-bit and the 16-bit formats into /FDDATU/; the
// plane reader of the event processing, and the monitoring entries.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace fb::detail {
int raw_of(int s);
void unpack_group(int raw, int g, int* counts);
void report_timeout(int raw, int s, const char* routine);
void reset_bat_state();
void reset_line_state();
}  // namespace fb::detail

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::live;
using zebra::bank::nd;

bool g_present = true;

int& reference(int s, int q, int p) { return FDDATU.I(533 + 12 * (s - 1) + 3 * (q - 1) + (p - 1)); }
int& count_of(int s, int q, int p, int t) { return FDDATU.I(557 + 384 * (s - 1) + 96 * (q - 1) + 32 * (p - 1) + (t - 1)); }
uint32_t field(uint32_t w, int at, int width) { return (w >> at) & ((1u << width) - 1); }

// A cluster of tubes first..last of plane p.
struct Cluster {
  int p, first, last;
};

// The clusters of a quadrant's planes: every tube more than 100 counts above
// the plane's baseline opens the window of two tubes either side; windows
// less than three tubes apart join.
std::vector<Cluster> clusters(const int (&counts)[12][32], int q, float (&base)[3]) {
  std::vector<Cluster> out;
  for (int p = 1; p <= 3; ++p) {
    int sub[32];
    base[p - 1] = 0.0f;
    FBPED(counts[3 * (q - 1) + p - 1], sub, base[p - 1]);
    bool open = false;
    for (int t = 1; t <= 32; ++t) {
      if (sub[t - 1] <= 100) continue;
      if (open && t - out.back().last <= 2) {
        out.back().last = std::min(32, t + 2);
      } else {
        out.push_back({p, std::max(1, t - 2), std::min(32, t + 2)});
        open = true;
      }
    }
  }
  return out;
}

// The side of the dense data words: its base (0 right) and length, bounded
// by the words.
bool unpack_fail(const char* text) {
  REPORT("FDDUPK", 5, Severity::error, text);
  return false;
}

}  // namespace

namespace fb {
void reset_state() {
  g_present = true;
  detail::reset_bat_state();
  detail::reset_line_state();
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace fb

namespace fd::detail {
void reset_fb_state() { fb::reset_state(); }
XTAVO_JOB_RESET(reset_fb_state, kProcessor)
}  // namespace fd::detail

void FBPACK(int s, int& j, int free, int& status) {
  status = 0;
  // The header and the count word need two words.
  if (free < 2) return REPORT("FBPACK", 1, Severity::error, "FD shrunk DST raw data format corrupted");
  if (!live(FDLINK.I(fdl::at(fdl::kFbRaw, s)))) {
    FDDSTA |= 0x80;
    if (g_present) REPORT("FBPACK", 2, Severity::warning, "No FB raw data; can't pack FB DD");
    g_present = false;
    return;
  }
  int counts[12][32];
  FBDATA(s, counts);
  status = 1;
  if (!g_present) REPORT("FBPACK", 2, Severity::info, "FB raw data present; can pack FB DD");
  g_present = true;
  const int fdd = FDLINK.I(fdl::kFdd);
  auto word = [&](int k) -> int32_t& { return IQ(fdd + j + k); };
  int nw[4] = {};
  int k = 3;
  auto truncate = [&](int q) {
    FDDSTA |= 0x400;
    REPORT("FBPACK", 2, Severity::error,
           fortran::format(A("FB truncated in FD DD; quad,side:"), I(2, q), I(2, s)));
  };
  for (int q = 1; q <= 4; ++q) {
    float base[3];
    const std::vector<Cluster> cl = clusters(counts, q, base);
    if (k > free - 34) {
      truncate(q);
      break;
    }
    // The quadrant's words are k0 .. k - 1; a quadrant that would pass the
    // room given is cut whole.
    const int k0 = k;
    bool room = true;
    auto next_word = [&]() {
      if (k + 1 > free) return room = false;
      ++k;
      word(k) = 0;
      return true;
    };
    uint32_t ref = 0;
    for (int p = 1; p <= 3; ++p) {
      const int r = static_cast<int>(std::lround(base[p - 1]));
      ref |= static_cast<uint32_t>(std::clamp(r / 4, 0, 1023)) << (10 * (p - 1));
    }
    word(k) = static_cast<int32_t>(ref);
    int n = 1, b = 0;
    bool stream = false;
    auto put = [&](uint32_t v, int width, int last_start) {
      if (!stream) {
        if (!next_word()) return false;
        stream = true;
      } else if (b > last_start) {
        if (!next_word()) return false;
        ++n, b = 0;
      }
      word(k) = static_cast<int32_t>(static_cast<uint32_t>(word(k)) | (v & ((1u << width) - 1)) << b);
      b += width;
      return true;
    };
    for (const Cluster& c : cl) {
      const int m = std::min(c.last - c.first + 1, 31);
      if (!put(static_cast<uint32_t>(32 * (c.p - 1) + c.first) | static_cast<uint32_t>(m) << 7, 12, 20)) break;
      for (int t = c.first; t < c.first + m && room; ++t)
        put(static_cast<uint32_t>(counts[3 * (q - 1) + c.p - 1][t - 1] / 4), 10, 22);
      if (!room) break;
    }
    if (!room) {
      k = k0;
      truncate(q);
      break;
    }
    // The word in which the stream ends.
    if (stream) ++n;
    k += 1;
    nw[q - 1] = n;
  }
  word(2) = nw[0] + 256 * nw[1] + 65536 * nw[2] + 16777216 * nw[3];
  word(1) = k - 1;
  j += k - 1;
}

void FBDATA(int s, int counts[12][32]) {
  for (int g = 0; g < 12; ++g) std::fill(counts[g], counts[g] + 32, 0);
  if (const int raw = fb::detail::raw_of(s)) {
    fb::detail::report_timeout(raw, s, "FBDATA");
    for (int g = 1; g <= 12; ++g) fb::detail::unpack_group(raw, g, counts[g - 1]);
    return;
  }
  if (!live(FDLINK.I(fdl::kFdd))) return REPORT("FBDATA", 2, Severity::error, "No FB data, but FBDATA called!!!");
  for (int q = 1; q <= 4; ++q)
    for (int p = 1; p <= 3; ++p) {
      int v[32], f[32];
      FBDGET(-p, q, s, v, f);
      if (f[0] == 0) return REPORT("FBDATA", 1, Severity::error, "Hey, tube peds not stored in DST+!!!");
      int* c = counts[3 * (q - 1) + p - 1];
      std::fill(c, c + 32, v[0]);
      FBDGET(p, q, s, v, f);
      for (int t = 0; t < 32; ++t)
        if (f[t]) c[t] = v[t];
    }
}

void FBUN10(const int32_t* d, int n, int s, int& j, int& status) {
  status = 0;
  auto at = [&](int k) { return k >= 1 && k <= n ? static_cast<uint32_t>(d[k - 1]) : 0u; };
  int i = j + 2;
  if (i > n) return (void)unpack_fail("QUIT FDDUPK ROUTINE, FB block beyond the data");
  const uint32_t nws = at(i);
  for (int q = 1; q <= 4; ++q) {
    const int nq = static_cast<int>(field(nws, 8 * (q - 1), 8));
    // A quadrant without words keeps its references at -1.
    if (nq == 0) continue;
    if (i + nq > n) return (void)unpack_fail("QUIT FDDUPK ROUTINE, FB block beyond the data");
    for (int p = 1; p <= 3; ++p) reference(s, q, p) = 4 * static_cast<int>(field(at(i + 1), 10 * (p - 1), 10));
    int w = 2, b = 0;
    while (w <= nq) {
      if (b > 20) {
        ++w, b = 0;
        continue;
      }
      const uint32_t head = field(at(i + w), b, 12);
      // The unfilled rest of the last word.
      if (head == 0 && w == nq) break;
      const int c = static_cast<int>(head & 0x7F), m = static_cast<int>(head >> 7);
      b += 12;
      if (m == 0) return (void)unpack_fail("QUIT FDDUPK ROUTINE, NTUB=0");
      const int p = (c - 1) / 32 + 1, first = (c - 1) % 32 + 1;
      // Codes beyond the three planes and clusters past tube 32 cannot be
      // placed: the sub-block is refused.
      if (c < 1 || c > 96 || first + m - 1 > 32)
        return (void)unpack_fail("QUIT FDDUPK ROUTINE, FB cluster outside the planes");
      for (int t = first; t < first + m; ++t) {
        if (b > 22) ++w, b = 0;
        if (w > nq) return (void)unpack_fail("QUIT FDDUPK ROUTINE, FB cluster beyond its block");
        count_of(s, q, p, t) = 4 * static_cast<int>(field(at(i + w), b, 10));
        b += 10;
      }
    }
    i += nq;
  }
  status = 1;
  j = i;
}

void FBUN16(const int32_t* d, int n, int s, int& j, int& status) {
  status = 0;
  auto at = [&](int k) { return k >= 1 && k <= n ? static_cast<uint32_t>(d[k - 1]) : 0u; };
  int i = j + 2;
  if (i > n) return;
  const uint32_t nws = at(i);
  for (int q = 1; q <= 4; ++q) {
    const int nq = static_cast<int>(field(nws, 8 * (q - 1), 8));
    if (nq == 0) continue;
    if (i + nq > n) return;
    reference(s, q, 1) = static_cast<int>(at(i + 1) >> 16);
    reference(s, q, 2) = static_cast<int>(at(i + 1) & 0xFFFF);
    if (nq >= 2) reference(s, q, 3) = static_cast<int>(at(i + 2) >> 16);
    // Halves from the low half of word 2: h even the high half.
    int w = 2;
    bool high = false;
    auto half = [&]() {
      const uint32_t x = high ? at(i + w) >> 16 : at(i + w) & 0xFFFF;
      if (high) high = false;
      else ++w, high = true;
      return static_cast<int>(x);
    };
    while (w < nq) {
      const int h = half();
      const int c = h & 0xFF, m = h >> 8;
      if (c == 0 || (c - 1) % 32 + m > 32 || c > 96) return;
      const int p = (c - 1) / 32 + 1, first = (c - 1) % 32 + 1;
      for (int t = first; t < first + m; ++t) {
        if (w > nq) return;
        count_of(s, q, p, t) = half();
      }
    }
    i += nq;
  }
  status = 1;
  j = i;
}

void FBDGET(int p, int q, int s, int* values, int* flags) {
  std::fill(values, values + 32, -1);
  std::fill(flags, flags + 32, 0);
  if (FDDATU.I(1) != CRO.I(cro::kRun) || FDDATU.I(2) != CRO.I(cro::kEvent)) {
    const int l = FDLINK.I(fdl::kFdd);
    if (!live(l)) return REPORT("FBDGET", 1, Severity::error, " LFDD link does not exist");
    int ok = 0;
    FDDUPK(CRO.I(cro::kRun), CRO.I(cro::kEvent), &IQ(l + 1), nd(l), ok);
    if (!ok) return REPORT("FBDGET", 2, Severity::warning, " Could not UNPACK FD data");
  }
  if (p == 0 || p < -3 || p > 3 || q < 1 || q > 4 || s < 1 || s > 2)
    return REPORT("FBDGET", 1, Severity::error, "Bad parameters; plane 1-3, quad 1-4, side 1-2 only");
  if (p < 0) {
    flags[0] = 1;
    values[0] = reference(s, q, -p);
    return;
  }
  for (int t = 1; t <= 32; ++t) {
    values[t - 1] = count_of(s, q, p, t);
    flags[t - 1] = values[t - 1] != -1;
  }
}
