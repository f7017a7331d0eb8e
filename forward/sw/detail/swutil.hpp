// Small lookups shared by the luminometer's routines.
#pragma once
#include <cstdint>
#include <string>

#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace sw {

// The calibration header SWCT (link 22 of DAC) and its item k, 0 when absent.
inline int swct() {
  const int dac = RCLINK.I(lk::kDAC);
  return zebra::bank::live(dac) ? zebra::bank::down(dac, 22) : 0;
}
inline int item(int k) { return zebra::bank::down(swct(), k); }

// The forward top bank FO and the SW bank below it (kept in /RCLINK/ word 43).
inline int fo() { return zebra::bank::live(RCLINK.I(lk::kFO)) ? RCLINK.I(lk::kFO) : 0; }
inline int sw_bank() {
  RCLINK.I(lk::kSW) = zebra::bank::down(fo(), 3);
  return RCLINK.I(lk::kSW);
}

// The trigger electronics' gain of end e and its overall counts per GeV.
constexpr float kTriggerScale = 2.57f;
inline float trigger_gain(int e) { return e == 1 ? 0.901f : 0.885f; }

// The sums over tower t and its neighbour n (wrapped) of the corrected pads
// of rows r - 1, r and r + 1 in one layer of end e.
struct RowSums {
  float u, o, t;
};
inline RowSums pair_rows(int e, int t, int n, int layer, int r) {
  auto s = [&](int k) { return sww::PCOR(k, layer, t, e) + sww::PCOR(k, layer, sw_wrap(n), e); };
  return {s(r - 1), s(r), s(r + 1)};
}

// The energy factor F, counts per GeV.
inline float factor() { return SWDATA.R(swd::kFactor); }

// A string without its trailing blanks.
inline std::string trim(const std::string& s) {
  const size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// The 16-bit words of an online data bank: a wedge address, a pad address,
// a pad value; half(l, i) is word i (from 1) after the five header words of
// bank l, the high half first.
inline bool is_wedge(int w) { return (w & 0xFE00) == 0x4000; }
inline bool is_pad_address(int w) { return (w & 0xC040) == 0x8000; }
inline bool is_data(int w) { return (w & 0xC000) == 0; }
inline int half(int l, int i) {
  const uint32_t w = static_cast<uint32_t>(IQ(l + 5 + (i + 1) / 2));
  return static_cast<int>(i % 2 == 1 ? w >> 16 : w & 0xFFFFu);
}

// Bits a to b of w (from 1 at the least significant bit).
inline uint32_t bits(uint32_t w, int a, int b) {
  const int n = b - a + 1;
  return (w >> (a - 1)) & (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u);
}

// Packed fields of n bits, consecutive from the least significant bit of
// word w0 of the bank at l on.
inline void unpack(int l, int w0, uint32_t* v, int count, int n) {
  for (int i = 0; i < count; ++i) {
    v[i] = 0;
    for (int b = 0; b < n; ++b) {
      const int bit = i * n + b;
      v[i] |= (static_cast<uint32_t>(IQ(l + w0 + bit / 32)) >> (bit % 32) & 1u) << b;
    }
  }
}

// Fixed-point fields: x over [lo, hi] in n bits, and back.
inline unsigned quantise(double x, double lo, double hi, int n) {
  const double m = static_cast<double>((1ull << n) - 1);
  double q = (x - lo) / (hi - lo) * m;
  if (!(q == q) || q < 0) q = 0;
  if (q > m) q = m;
  return static_cast<unsigned>(q + 0.5);
}
inline float dequantise(unsigned q, double lo, double hi, int n) {
  return static_cast<float>(lo + q * (hi - lo) / static_cast<double>((1ull << n) - 1));
}

// The pad of an obituary entry (end, layer, tower, row); false when outside.
inline bool obituary_pad(uint32_t w, int& e, int& j, int& k, int& r) {
  e = static_cast<int>(w >> 30), j = static_cast<int>(w >> 25 & 31) + 1;
  k = static_cast<int>(w >> 19 & 63), r = static_cast<int>(w >> 13 & 63);
  return e >= 1 && e <= 2 && j <= 19 && k >= 1 && k <= 32 && r >= 1 && r <= 32;
}

void reset_monitor_clocks();
void reset_calibration();

}  // namespace sw
