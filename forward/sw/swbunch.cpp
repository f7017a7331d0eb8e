// Bunch trains: the bunchlet strobes the trigger saw per wedge half, decoded
// from the slush words (thermometer or run-length format), given to every
// cluster from the wedges under its maximum tower, with the wedge and the
// trigger energies; and the share of a cluster's tower energy far from its
// row of maximum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"

namespace {

// Indexed by end number, so slot 0 is a filler. The offsets count from 1 because slush_word steps
// back one word: end 1 has its header at slush word 6, end 2 at word 1.
constexpr int kHeader[3] = {0, 6, 1};  // the bunchlet header's slush word per end

// /SWBUN/ entry (wedge, parity, end, bunchlet), wedge fastest.
int at(int w, int p, int e, int n) { return w + 16 * (p - 1) + 32 * (e - 1) + 64 * (n - 1); }
// Strobe numbers fill SWBUN words 1 to 512, since at(16, 2, 2, 8) is 512. The gap flags repeat the
// same layout from word 513, so both are reached with the same four indices.
int32_t& value(int w, int p, int e, int n) { return SWBUN.I(at(w, p, e, n)); }
int32_t& gap(int w, int p, int e, int n) { return SWBUN.I(512 + at(w, p, e, n)); }

int slush_word(int e) { return (e == 1 ? swd::kSlushR : swd::kSlushL) - 1; }
int32_t& slush(int e, int k) { return SWDATA.I(slush_word(e) + k); }

// Wedge half c (0-31): wedge c/2 + 1, parity 2 for even c.
int half_wedge(int c) { return c / 2 + 1; }
// Counting runs even half first: c = 0 is wedge 1 parity 2, c = 1 is wedge 1 parity 1, and c = 31
// is wedge 16 parity 1. Both decoders depend on this order.
int half_parity(int c) { return c % 2 == 0 ? 2 : 1; }

// Each of eight words carries four wedge halves, a byte apiece, and each byte is cut into fields
// of nb + 1 bits, one per bunchlet. With nb = 3 a byte holds two four-bit fields, the first
// bunchlet in the low bits.
void thermometer(int e, int nb, int nbl, uint32_t& header) {
  const int width = nb + 1;
  for (int n = 1; n <= nbl; ++n)
    for (int k = 1; k <= 8; ++k) {
      // The data begin two words after the header, one later than in the run-length format: words
      // 8 to 15 for end 1, and 3 to 10 for end 2.
      const int word = kHeader[e] + 1 + k;
      const uint32_t w = static_cast<uint32_t>(slush(e, word));
      if (n == 1 && sw_level() >= 3)
        sw::print::to_stdout(fortran::format(" iptr1 =", fortran::I(3, k), ", offset =", fortran::I(3, word), ", word =",
                                  fortran::Z(8, w)));
      for (int b = 0; b < 4; ++b) {
        const int c = 4 * (k - 1) + b;
        const uint32_t field = (w >> (8 * b) & 0xFFu) >> ((n - 1) * width) & ((1u << width) - 1u);
        int v = 0, g = 0;
        // A zero field means no strobe and keeps v at 0. The test also protects __builtin_clz,
        // which is undefined for zero.
        if (field != 0) {
          const int q = 31 - __builtin_clz(field);
          // The highest set bit gives the strobe, so more bits mean an earlier one. With width 4,
          // field 0111 has q = 2 and gives 2, 1111 gives 1, and 0001 gives 4.
          v = width - q;
          // A proper thermometer has every bit below the highest one set. Field 0101 still gives
          // strobe 2 at width 4, but differs from 0111 and is flagged as a gap.
          g = field != (1u << (q + 1)) - 1u ? 1 : 0;
        }
        value(half_wedge(c), half_parity(c), e, n) = v;
        gap(half_wedge(c), half_parity(c), e, n) = g;
        // One gap anywhere in the end drops bit 31, which SWUNWT had set beforehand. A bit still
        // set afterwards means that no gap was found.
        if (g) header &= ~(1u << 31);
        if (n == 1 && sw_level() >= 4)
          sw::print::to_stdout(fortran::format("    iptr2 =", fortran::I(3, b), ", wedge/eo/end =", fortran::I(3, half_wedge(c)),
                                    fortran::I(3, half_parity(c)), fortran::I(3, e), ", bunchlet =", fortran::I(3, v)));
      }
    }
}

void run_length(int e, int nbl) {
  // The byte stream from the word after the header, as many words as the
  // end's slush words hold.
  const int first = kHeader[e] + 1, last = std::min(SWDATA.I(swd::kNSlushR + e - 1), 100);
  // The stream position lives outside the bunchlet loop, so the next bunchlet goes on at the very
  // next byte, even in the middle of a word.
  int word = first, byte = 0;
  auto next = [&](int& b) {
    if (word > last) return false;
    b = static_cast<int>(static_cast<uint32_t>(slush(e, word)) >> (8 * byte) & 0xFFu);
    if (++byte == 4) byte = 0, ++word;
    return true;
  };
  for (int n = 1; n <= nbl; ++n) {
    int filled = 0, b = 0;
    while (filled < 32 && next(b)) {
      // Low five bits are the run length, with 0 standing for 32, and the top three are the strobe
      // less one, with 7 standing for none. Byte 0x43 gives three halves of strobe 3, and 0xE0
      // gives 32 empty halves.
      const int count = (b & 31) == 0 ? 32 : b & 31;
      const int v = (b >> 5) + 1 == 8 ? 0 : (b >> 5) + 1;
      for (int i = 0; i < count; ++i, ++filled)
        if (filled < 32) value(half_wedge(filled), half_parity(filled), e, n) = v;
    }
    // A stream that ends early leaves filled below 32. A run that is too long pushes it above 32,
    // though the extra halves are not stored. Both end up here.
    if (filled != 32) REPORT("SWUNWT", 1, Severity::warning, "Uh-oh: didn't get exactly 32 wedges");
  }
}

}  // namespace

void SWUNWT() {
  for (int k = 1; k <= 640; ++k) SWBUN.I(k) = 0;
  for (int e = 1; e <= 2; ++e) {
    if (SWDATA.I(swd::kNSlushR + e - 1) < kHeader[e]) continue;
    uint32_t header = static_cast<uint32_t>(slush(e, kHeader[e]));
    const int nb = static_cast<int>(header & 15u), nbl = 8 / (nb + 1);
    SWBUN.I(1281) = nbl;
    header |= 1u << 31;
    // Bit 20 clear selects the thermometer format. With bit 20 set, bit 21 decides between an end
    // with no strobes at all and the run-length stream.
    if (!(header >> 20 & 1u)) {
      thermometer(e, nb, nbl, header);
    } else if (header >> 21 & 1u) {
      for (int n = 1; n <= 8; ++n)
        for (int p = 1; p <= 2; ++p)
          for (int w = 1; w <= 16; ++w) value(w, p, e, n) = 0;
    } else {
      run_length(e, std::max(nbl, 0));
    }
    // The header goes back into the slush data itself, so bit 31 carries the result of the gap
    // check to later readers.
    slush(e, kHeader[e]) = static_cast<int32_t>(header);
  }
}

void SWTRWT(float* out) {
  float r[128];
  RANMAR(r, 128);
  int n = 0;
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 2; ++p)
      for (int w = 1; w <= 16; ++w) {
        const float g = sw::trigger_gain(e) * sw::kTriggerScale;
        const int i = w + 16 * (p - 1) + 32 * (e - 1);
        // Adding a uniform random number less 0.5 spreads each integer count over its own bin
        // before the division by the gain. Every entry takes two numbers, so the 64 wedge halves
        // use up all 128.
        out[w - 1 + 32 * (p - 1) + 64 * (e - 1)] = (SWTRRW.I(256 + i) + r[n++] - 0.5f) / g;
        out[w - 1 + 16 + 32 * (p - 1) + 64 * (e - 1)] = (SWTRRW.I(64 + i) - SWTRRW.I(192 + i) + r[n++] - 0.5f) / g;
      }
}

void SWBUNC() {
  if (SWFLAG.I(swf::kTagger) == 0) return;
  int n = 0;
  SWGNGC(n);
  float rec[140];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, rec);
    const int kind = static_cast<int>(std::lround(rec[24]));
    if (kind == 0 || kind == 2) continue;
    const int e = static_cast<int>(std::lround(rec[0])), t = static_cast<int>(std::lround(rec[19]));
    if ((e != 1 && e != 2) || t < 1 || t > 32) continue;
    // Odd halves cover towers 2w - 1 and 2w, even halves 2w - 2 and 2w - 1. Tower 2 therefore lies
    // in odd wedge 1 and even wedge 2, and tower 32 in odd wedge 16 and, wrapped round, even wedge
    // 1.
    const int odd_w = (t - 1) / 2 + 1, even_w = t / 2 + 1 > 16 ? 1 : t / 2 + 1;
    const int odd = value(odd_w, 1, e, 1), even = value(even_w, 2, e, 1);
    rec[120] = static_cast<float>(odd), rec[121] = static_cast<float>(even);
    // The earlier of the two strobes wins, but 0 means no strobe and must not win the minimum: 0
    // and 3 give 3, 2 and 3 give 2.
    rec[119] = static_cast<float>(odd == 0 ? even : even == 0 ? odd : std::min(odd, even));
    SWGCUP(i, rec);
  }
  const float f = sw::factor();
  auto tl = [&](int j, int t, int e) { return f != 0 ? sww::TLSUM(j, sw_wrap(t), e) / f : 0.0f; };
  for (int e = 1; e <= 2; ++e)
    for (int w = 1; w <= 16; ++w) {
      float odd = 0, even = 0;
      for (int t : {2 * w - 1, 2 * w}) {
        odd += tl(9, t, e) + tl(13, t, e);
        // For wedges 9 to 16 of end 2 the mean of sums 4 and 6 stands in for sum 5.
        odd += e == 2 && w >= 9 ? 0.5f * (tl(4, t, e) + tl(6, t, e)) : tl(5, t, e);
      }
      // The towers match the even half used for clusters above. For w = 1 the first is tower 0,
      // which sw_wrap has to bring back into range.
      for (int t : {2 * w - 2, 2 * w - 1}) even += tl(4, t, e) + tl(8, t, e) + tl(12, t, e);
      SWBUN.R(1024 + 32 * (e - 1) + w) = odd;
      SWBUN.R(1040 + 32 * (e - 1) + w) = even;
    }
  for (int k = 1089; k <= 1152; ++k) SWBUN.R(k) = 0.0f;
  float out[128];
  SWTRWT(out);
  // Per end: first kind even, odd parity; then the second kind likewise.
  for (int e = 1; e <= 2; ++e)
    for (int w = 1; w <= 16; ++w) {
      const int base = 64 * (e - 1) + w - 1;
      SWBUN.R(1152 + 32 * (e - 1) + w) = out[base + 32];
      SWBUN.R(1168 + 32 * (e - 1) + w) = out[base];
      SWBUN.R(1216 + 32 * (e - 1) + w) = out[base + 48];
      SWBUN.R(1232 + 32 * (e - 1) + w) = out[base + 16];
    }
}

void SWBUXT() {
  int n = 0;
  SWGNGC(n);
  float rec[140];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, rec);
    if (std::lround(rec[24]) == 2) continue;
    const int e = static_cast<int>(std::lround(rec[0])), t = static_cast<int>(std::lround(rec[19]));
    int count = 0;
    double fraction = 0;
    if ((e == 1 || e == 2) && t >= 1 && t <= 32)
      for (int j = 1; j <= 19; ++j)
        for (int h = 0; h < 2; ++h) {
          // The starting value lies far below zero so that a row of maximum is still found when
          // all sixteen energies are negative.
          float s = 0, best = -1e30f;
          int m = 0;
          for (int r = 16 * h + 1; r <= 16 * h + 16; ++r) {
            const float p = sww::PCOR(r, j, t, e);
            s += p;
            if (p > best) best = p, m = r;
          }
          // Written as a negation so that a NaN sum is skipped as well. The cut also keeps the
          // later division by s away from zero.
          if (!(s > 500.0f)) continue;
          for (int r = 16 * h + 1; r <= 16 * h + 16; ++r)
            if (std::abs(r - m) > 6) ++count, fraction += sww::PCOR(r, j, t, e) / s;
        }
    // A maximum at row 3 leaves rows 10 to 16, seven entries, which is enough. One at row 8 leaves
    // only rows 1, 15 and 16. With five or fewer entries the mean is stored as 0 and rec[123]
    // becomes -1.
    rec[122] = count > 5 ? static_cast<float>(fraction / count) : 0.0f;
    rec[123] = count > 5 ? 1.0f : -1.0f;
    SWGCUP(i, rec);
  }
}
