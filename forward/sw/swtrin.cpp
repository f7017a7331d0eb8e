// The luminometer's own trigger words decoded once per event: the HTS counts
// of every wedge (current, accidental, average and signal), the trigger
// energies per wedge pair, wedge and end, the byte fields, the pretrigger
// history with its mask and bunch gaps, and the trigger signal bits; and the
// per-wedge trigger energies with a random dither for the trigger clusters.
#include <cstdint>

#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"

namespace {

// Filled by set_trigger_sums and handed out by SWTRCR in place of the computed sums while
// g_overridden is set.
float g_override[128];
bool g_overridden = false;

// Entry 0 is padding so that the end number 1 or 2 indexes directly.
constexpr float kGain2[3] = {0, 1.008f, 0.994f};
constexpr float kOffset[3] = {0, -0.32f, 0.0f};

// Trigger word k (1-52) of end e.
uint32_t trig(int k, int e) { return static_cast<uint32_t>(SWDATA.I(swd::kTrig - 1 + 52 * (e - 1) + k)); }
// Byte 0 is the least significant.
int byte(uint32_t w, int b) { return static_cast<int>(w >> (8 * b) & 0xFFu); }

// /SWTRRW/ arrays indexed (wedge, parity, end), wedge fastest.
int wpe(int w, int p, int e) { return w + 16 * (p - 1) + 32 * (e - 1); }
// wpe runs from 1 to 64, so these accessors cover words 1-64, 65-128, 129-192 and 257-320; words
// 193-256 hold the average as read, before end_words corrects it.
int32_t& current(int w, int p, int e) { return SWTRRW.I(wpe(w, p, e)); }
int32_t& accidental(int w, int p, int e) { return SWTRRW.I(64 + wpe(w, p, e)); }
int32_t& average(int w, int p, int e) { return SWTRRW.I(128 + wpe(w, p, e)); }
int32_t& signal(int w, int p, int e) { return SWTRRW.I(256 + wpe(w, p, e)); }

// Reads what history stored, so history must run before end_words and SWTRCR.
bool mask_bit(int b) { return (SWTREX.I(75) >> b & 1) != 0; }

// A byte of the pretrigger-energy fields converted to GeV.
float pretrigger_gev(int x, int e) { return ((x - 28.6f) / 0.9f / sw::kTriggerScale) / kGain2[e] + kOffset[e]; }

// Walks bits 1-31 of the history word. A set bit marks the mask at the number of clear bits passed
// so far and records the clear bits since the previous set one, less one. With bits 3 and 5 set
// the mask is 1 + 4 + 8 = 13 and the gaps are 1, 0, then -1 as the end mark.
void history() {
  const uint32_t x = trig(40, 1);
  SWTREX.I(74) = static_cast<int32_t>(x);
  int mask = 1, clear = 0, gap = 0, entries = 0;
  bool any = false;
  for (int i = 1; i <= 31; ++i) {
    if ((x >> i & 1u) == 0) {
      ++clear, ++gap;
      continue;
    }
    any = true;
    if (clear < 31) mask |= 1 << clear;
    if (entries < 4) SWTREX.I(76 + entries++) = gap - 1;
    gap = 0;
  }
  if (entries < 4) SWTREX.I(76 + entries) = -1;
  // Without a set bit the first gap comes from word 48 instead.
  if (!any) SWTREX.I(76) = static_cast<int32_t>(trig(48, 1)), SWTREX.I(77) = -1;
  for (int k = 0; k < 7; ++k) SWTREX.I(80 + k) = static_cast<int32_t>(trig(41 + k, 1));
  for (int k = 0; k < 5; ++k) SWTREX.I(87 + k) = static_cast<int32_t>(trig(48 + k, 1));
  // If word 42 less one equals the first gap, the history is discarded: only bit 0 of the mask
  // stays, so no energy correction applies.
  if (static_cast<int32_t>(trig(42, 1)) - 1 == SWTREX.I(76)) SWTREX.I(76) = -1, SWTREX.I(74) = 1, mask = 1;
  const int exp = CRO.I(cro::kExperiment);
  // For these runs the mask is reset but the gaps stay as found.
  if (exp >= 7 && exp <= 999 && CRO.I(cro::kRun) > 6000) mask = 1;
  SWTREX.I(75) = mask;
}

void end_words(int e) {
  const int s = e - 1;
  SWTRRW.I(321 + s) = static_cast<int32_t>(trig(2, e) & 0xFFFFu);
  SWTRRW.I(323 + s) = static_cast<int32_t>(trig(3, e) & 0xFFFFu);
  SWTRRW.I(325 + s) = static_cast<int32_t>(trig(4, e) & 0xFFFFu);
  SWTRRW.I(327 + s) = byte(trig(2, e), 2);
  SWTRRW.I(329 + s) = byte(trig(3, e), 2);
  SWTRRW.I(331 + s) = byte(trig(4, e), 2);
  for (int p = 1; p <= 2; ++p) {
    for (int w = 1; w <= 16; ++w) {
      // Four wedges share a word, lowest byte first: wedge 6 is byte 1 of the second word.
      const int word = (w - 1) / 4, b = (w - 1) % 4;
      current(w, p, e) = byte(trig(5 + 12 * (p - 1) + word, e), b);
      accidental(w, p, e) = byte(trig(9 + 12 * (p - 1) + word, e), b);
      average(w, p, e) = SWTRRW.I(192 + wpe(w, p, e)) = byte(trig(13 + 12 * (p - 1) + word, e), b);
      // An average more than 2 counts under the accidental is replaced by it: 10 against 14
      // becomes 14, while 12 stays. The later difference average - accidental thus never falls
      // below -2.
      if (average(w, p, e) - accidental(w, p, e) < -2) average(w, p, e) = accidental(w, p, e);
    }
    // Positive when the current count drops below the average; it needs the corrected average,
    // hence the separate loop.
    for (int w = 1; w <= 16; ++w) signal(w, p, e) = average(w, p, e) - current(w, p, e);
  }
  const uint32_t w29 = trig(29, e), w30 = trig(30, e);
  SWTRRW.I(333 + s) = byte(w29, 0), SWTRRW.I(335 + s) = byte(w29, 2);
  SWTRRW.I(337 + s) = byte(w29, 1), SWTRRW.I(339 + s) = byte(w29, 3);
  SWTRRW.I(341 + s) = byte(w30, 0), SWTRRW.I(343 + s) = byte(w30, 1);
  SWTRRW.I(345 + s) = byte(w30, 2), SWTRRW.I(347 + s) = byte(w30, 3);
  SWTRRW.I(349 + s) = static_cast<int32_t>(trig(31, e) & 0xFu);

  // The end totals are built up with += below and must start from zero for each event.
  for (int k : {199, 201, 203, 205}) SWTRCL.R(k + s) = 0.0f;
  const float g = sw::trigger_gain(e) * sw::kTriggerScale;
  for (int w = 1; w <= 16; ++w) {
    const int n = w % 16 + 1;
    for (int p = 1; p <= 2; ++p) {
      // Each value sums a wedge and the next one round the ring, 16 being followed by 1.
      float e1 = (signal(w, p, e) + signal(n, p, e)) / g;
      float e2 = (average(w, p, e) - accidental(w, p, e) + average(n, p, e) - accidental(n, p, e)) / g;
      // These shifts are for two wedges and are twice the per-wedge ones in SWTRCR for the same
      // bits, so the two sets must be changed together.
      if (mask_bit(8)) e1 -= 0.7f, e2 -= 0.7f;
      if (mask_bit(9)) e1 -= 0.15f, e2 += 0.55f;
      if (mask_bit(10)) e2 += 0.15f;
      SWTRCL.R(wpe(w, p, e)) = e1;
      SWTRCL.R(64 + wpe(w, p, e)) = e2;
    }
    const float s1 = SWTRCL.R(wpe(w, 1, e)) + SWTRCL.R(wpe(w, 2, e));
    const float s2 = SWTRCL.R(64 + wpe(w, 1, e)) + SWTRCL.R(64 + wpe(w, 2, e));
    SWTRCL.R(128 + w + 16 * s) = s1;
    SWTRCL.R(160 + w + 16 * s) = s2;
    SWTRCL.R(199 + s) += s1;
    SWTRCL.R(201 + s) += s2;
  }
  // Every wedge entered two overlapping pairs, so the sum is halved.
  SWTRCL.R(199 + s) *= 0.5f;
  SWTRCL.R(201 + s) *= 0.5f;
  const float pedestal = 27.0f / sw::trigger_gain(e);
  SWTRCL.R(193 + s) = (SWTRRW.I(327 + s) - pedestal) / sw::kTriggerScale;
  SWTRCL.R(195 + s) = (SWTRRW.I(329 + s) - pedestal) / sw::kTriggerScale;
  SWTRCL.R(197 + s) = (SWTRRW.I(331 + s) - pedestal) / sw::kTriggerScale;
  const int order29[4] = {0, 2, 1, 3};
  // Byte order 0, 2, 1, 3 matches the raw copies stored from word 333 on, with the two ends side
  // by side.
  for (int k = 0; k < 4; ++k) SWTRCL.R(207 + 2 * k + s) = pretrigger_gev(byte(w29, order29[k]), e);
  auto w30gev = [&](int b) { return (byte(w30, b) - 31.777779f / kGain2[e]) / sw::kTriggerScale + kOffset[e]; };
  // Here the two values of one end are adjacent, unlike the block before, where the ends
  // alternate.
  SWTRCL.R(215 + 2 * s) = w30gev(0), SWTRCL.R(216 + 2 * s) = w30gev(1);
  SWTRCL.R(219 + 2 * s) = w30gev(2), SWTRCL.R(220 + 2 * s) = w30gev(3);
  for (int k = 0; k < 32; ++k) {
    // Words 32-39 are read from the highest byte down: k = 5 is byte 2 of word 33.
    const int x = byte(trig(32 + k / 4, e), 3 - k % 4);
    SWTREX.I(10 + 32 * s + k) = x;
    SWTREX.R(92 + 32 * s + k) = pretrigger_gev(x, e);
  }
}

}  // namespace

void SWTRIN() {
  // Flag 81 makes repeated calls in an event do nothing; it has to be cleared before the next
  // event or the old values stay.
  if (SWFLAG.I(81) != 0) return;
  for (int b = 0; b < 12; ++b) SWTRSG.I(b + 1) = static_cast<int32_t>(trig(1, 2) >> b & 1u);
  history();
  for (int e = 1; e <= 2; ++e) end_words(e);
  SWFLAG.I(81) = 1;
}

// Needs the arrays of SWTRIN unless an override is set. The override returns before RANMAR is
// called, so it does not advance the random sequence.
void SWTRCR(float* out) {
  if (g_overridden) {
    for (int k = 0; k < 128; ++k) out[k] = g_override[k];
    return;
  }
  float r[128];
  RANMAR(r, 128);
  int n = 0;
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 2; ++p)
      for (int w = 1; w <= 16; ++w) {
        const float g = sw::trigger_gain(e) * sw::kTriggerScale;
        // The counts are integers; a random shift of up to half a count either way spreads them.
        // Each wedge uses two numbers, 128 in all, and their order fixes which wedge gets which.
        float a = (signal(w, p, e) + r[n++] - 0.5f) / g;
        float b = (average(w, p, e) - accidental(w, p, e) + r[n++] - 0.5f) / g;
        if (mask_bit(1)) a += 0.35f;
        if (mask_bit(2)) a += 0.075f;
        if (mask_bit(8)) a -= 0.35f, b -= 0.35f;
        if (mask_bit(9)) a -= 0.075f, b += 0.275f;
        if (mask_bit(10)) b += 0.075f;
        out[w - 1 + 32 * (p - 1) + 64 * (e - 1)] = a;
        out[w - 1 + 16 + 32 * (p - 1) + 64 * (e - 1)] = b;
      }
}

namespace sw {
// Copies the 128 values, so the caller need not keep its array; a null pointer clears them and
// returns SWTRCR to the computed sums.
void set_trigger_sums(const float* w) {
  g_overridden = w != nullptr;
  for (int k = 0; k < 128; ++k) g_override[k] = w ? w[k] : 0.0f;
}
}  // namespace sw
