// The luminometer trigger's clusters from its wedge sums (even and odd
// layers, current and accumulated crossings), and the wagon-tagger words.
#include <algorithm>
#include <cmath>
#include <functional>

#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

// The best three-wedge window of one end and timing.
struct Window {
  // With best starting at 0 only a positive sum can open a window; otherwise total stays 0 and
  // SWCLTR stores nothing.
  float best = 0.0f, total = 0.0f, pos = -1.0f;
};

// Moves the centre k - shift by the imbalance delta of the two flanking wedges relative to c. For
// k = 5, delta = 6, c = 12 and shift 0.25 the polynomial is 1.5 and the result 4.8125. A small c,
// a NaN or a huge value falls back to the centre.
float interpolated(int k, float delta, float c, float shift) {
  if (!(c > 0.1f)) return k - shift;
  const float f = delta / c;
  const float f2 = f * f;
  const float p = k + (delta / 12.0f) / c * (1 + f2 + 5 * f2 * f2 - 4 * f2 * f2 * f2) - shift;
  return std::abs(p) > 1000.0f || !(p == p) ? k - shift : p;
}

// Wedge sums of one end (0 right, 1 left) and timing (0 current, 1 accumulated).
Window best_window(const float* w, int side, int timing) {
  // Wedge k (0 is 16, 17 is 1) of the odd and of the even layers.
  auto at = [](int k) { return ((k - 1) % 16 + 16) % 16; };
  // Same layout as SWTRCR writes: end, then parity, then timing, then wedge.
  auto O = [&](int k) { return w[64 * side + 16 * timing + at(k)]; };
  auto E = [&](int k) { return w[64 * side + 32 + 16 * timing + at(k)]; };
  Window b;
  static const int kOrder[16] = {16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int k : kOrder) {
    // Odd and even wedges are staggered by half a wedge, so a window is centred either on an even
    // wedge, at k - 0.25, or on an odd one, at k - 0.75. total adds the two outer wedges.
    float s = E(k) + O(k) + O(k + 1);
    if (s > b.best) {
      b.best = s;
      b.total = s + E(k - 1) + E(k + 1);
      b.pos = interpolated(k, O(k + 1) - O(k), E(k), 0.25f);
    }
    s = O(k) + E(k - 1) + E(k);
    if (s > b.best) {
      b.best = s;
      b.total = s + O(k - 1) + O(k + 1);
      b.pos = interpolated(k, E(k) - E(k - 1), O(k), 0.75f);
    }
  }
  return b;
}

uint32_t field(int32_t w, int a, int b) { return static_cast<uint32_t>(JBYT(w, a, b - a + 1)); }

}  // namespace

// SWTRIN must come first, since SWTRCR builds its sums from the arrays and the mask decoded there.
void SWCLTR() {
  const bool real = CRO.I(cro::kExperiment) < 1000;
  if (!real && SWDATA.I(177) == 0 && SWDATA.I(229) == 0) return;
  SWTRIN();
  if (sw_level() > 3) SWPTRG(3);
  float w[128];
  SWTRCR(w);
  SWTCBK();
  int stored = 0;
  const float pi = fortran::pi<float>;
  for (int timing = 0; timing < 2; ++timing)
    for (int side = 0; side < 2; ++side) {
      const Window b = best_window(w, side, timing);
      if (!(b.total > 1.0f)) continue;
      // The two ends count wedges in opposite directions: position 12 on the right and 4 on the
      // left are phi = 0. PROXIM then brings phi to within pi of pi, so left position 8 goes from
      // -pi/2 to 3pi/2.
      float phi = side == 0 ? (b.pos - 12) * pi / 8 : (4 - b.pos) * pi / 8;
      phi = PROXIM(phi, pi);
      const float rec[4] = {static_cast<float>(timing + 1), static_cast<float>(side + 1), b.total, phi};
      SWTCFL(rec);
      ++stored;
    }
  SWTCEN();
  if (sw_level() > 1) SWPTC();
  SWSTTI.I(50) += stored;
}

// words needs room for 128 entries, four groups of 32; n is 0 when the bank lengths are too short.
void SWNWTC(int& n, int32_t* words) {
  n = 0;
  if (SWDATA.I(swd::kNSlushR) < 6 || SWDATA.I(swd::kNSlushL) < 1) return;
  const int32_t tagger[2] = {SWDATA.I(440), SWDATA.I(swd::kSlushL)};
  for (int b = 1; b <= 2; ++b)
    for (int s = 1; s <= 2; ++s) {
      const int nlb = b == 1 ? static_cast<int>(field(tagger[s - 1], 13, 16)) + 1 : 8;
      const int g = 2 * (b - 1) + s, first = n;
      for (int i = 0; i < 32; ++i) {
        const int j = 32 * (g - 1) + 1 + i;
        const int tag = SWBUN.I(j), bad = SWBUN.I(512 + j);
        const float epad = SWBUN.R(1024 + j), etrg = SWBUN.R(1152 + j);
        // A channel is kept for a tag in range, for enough energy in either sum, or for being
        // flagged bad, even with no energy at all.
        if (!((tag >= 1 && tag <= nlb) || etrg > 1.0f || epad > 0.5f || bad != 0)) continue;
        // The first 16 entries are the odd channels and the rest the even ones: i = 3 gives 7, i =
        // 18 gives 4.
        const uint32_t channel = i < 16 ? 2 * i + 1 : 2 * (i - 16);
        // Tag in bits 0-2, channel from bit 3, s - 1 in bit 8 and b - 1 in bit 9: tag 3, channel
        // 7, s = 2, b = 1 gives 315. The energies follow from bits 10 and 19, and bit 31 flags a
        // bad channel.
        uint32_t word = static_cast<uint32_t>(std::clamp(tag, 0, 7)) | channel << 3 | static_cast<uint32_t>(s - 1) << 8 |
                        static_cast<uint32_t>(b - 1) << 9;
        word |= sw::quantise(etrg, 0, 100, 9) << 10;
        word |= sw::quantise(epad, 0, 40, 10) << 19;
        if (bad != 0) word |= 1u << 31;
        if (n < 128) words[n++] = static_cast<int32_t>(word);
      }
      // Sorted within its group as signed numbers, so larger epad comes first and bad channels,
      // negative through bit 31, come last.
      std::sort(words + first, words + n, std::greater<int32_t>());
    }
}
