// The HP block (code 11, scheme 4): pads and strip clusters of both end
// caps, then for real data the HPRA status words, the usual ones as one bit.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

constexpr int kCode = 11, kScheme = 4;
constexpr int kMaxPads = 511, kMaxStrips = 8191;
constexpr int kFirstExtraRun = 2584;
constexpr uint32_t kSixthUsual = 0xFF000000u;

int slink(int l, int j) { return l > 0 && dd::ns(l) >= j ? LQ(l - j) : 0; }
int32_t bits(uint32_t w, int first, int n) { return static_cast<int32_t>((w >> (first - 1)) & ((1u << n) - 1u)); }

// The pads of end cap cap (1 or 2) from bank l.
void pads(int l, int cap) {
  const int at = PTROUT(), bit = BITOUT();
  DDADD(0, 9);
  int written = 0;
  for (int i = 1; l > 0 && i <= dd::nd(l); ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(l + i));
    const uint32_t iad = w >> 16;
    const int32_t jcap = bits(iad, 16, 1) == 1 ? 1 : 2, seg = bits(iad, 9, 4), tower = bits(iad, 1, 6);
    if (jcap != cap) {
      REPORT("DDHPPK", 2, Severity::error,
             fortran::format("Inconsistent endcap index: ICAP,JCAP,IADDR=", I(8, cap), I(8, jcap), Z(9, iad)));
      continue;
    }
    if (seg < 1 || seg > 8) {
      REPORT("DDHPPK", 3, Severity::error, fortran::format("Bad segment number:", I(10, seg), " IAD=", Z(8, iad), "(shd be 1-8)"));
      continue;
    }
    if (tower < 1 || tower > 21) {
      REPORT("DDHPPK", 4, Severity::error, fortran::format("Bad tower number:", I(10, tower), " IAD=", Z(8, iad), "(shd be 1-21)"));
      continue;
    }
    // The 9-bit count holds no more pads.
    if (written == kMaxPads) continue;
    DDADD(21 * (seg - 1) + tower, 8);
    DDADD(bits(w, 1, 16), 16);
    ++written;
  }
  DDWRIT(at, bit, written, 9);
}

// The strip clusters of end cap cap from bank l.
void strips(int l, int cap) {
  const int at = PTROUT(), bit = BITOUT();
  DDADD(0, 13);
  int written = 0, valid = 0;
  for (int i = 1; l > 0 && i <= dd::nd(l); ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(l + i));
    const uint32_t iad = w >> 16;
    const int32_t jcap = bits(iad, 14, 1) == 1 ? 1 : 2, layer = bits(iad, 10, 4) + 1, seg = bits(iad, 7, 3) + 1,
                  strip = bits(iad, 1, 6) + 1, n = bits(w, 1, 6);
    if (jcap != cap) {
      REPORT("DDHPPK", 5, Severity::error,
             fortran::format("Inconsistent endcap index: ICAP,JCAP,IADDR=", I(8, cap), I(8, jcap), Z(9, iad)));
      continue;
    }
    if (seg < 1 || seg > 8) {
      REPORT("DDHPPK", 6, Severity::error, fortran::format("Bad segment number:", I(10, seg), " IAD=", Z(8, iad), "(shd be 1-8)"));
      continue;
    }
    if (layer < 1 || layer > 10) {
      REPORT("DDHPPK", 7, Severity::error, fortran::format("Bad layer number:", I(10, layer), " IAD=", Z(8, iad), "(shd be 1-10)"));
      continue;
    }
    if (strip < 1 || strip > 64) {
      REPORT("DDHPPK", 8, Severity::error, fortran::format("Bad strip number:", I(10, strip), " IAD=", Z(8, iad), "(shd be 1-64)"));
      continue;
    }
    if (n < 1 || n > 32) {
      REPORT("DDHPPK", 9, Severity::error, fortran::format("Too many strip/clus:", I(10, n), " IAD=", Z(8, iad), "(shd be 1-32)"));
      continue;
    }
    if (++valid > kMaxStrips) {
      REPORT("DDHPPK", 10, Severity::error, fortran::format("Too many total strips:", I(10, valid), " (shd be 1-8191)"));
      continue;
    }
    DDADD(512 * (layer - 1) + 64 * (seg - 1) + strip, 13);
    DDADD(n, 6);
    ++written;
  }
  DDWRIT(at, bit, written, 13);
}

int32_t counter(int32_t v) { return v <= 0 ? 0 : v > 1022 ? 1023 : v; }

void status(int l) {
  if (dd::nd(l) < 64) {
    REPORT("DDHPPK", 11, Severity::error, "HPRA bank wrong size, no status bits will be stored");
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  if (dd::run() >= kFirstExtraRun) {
    DDADD(1, 1);
    for (int i : {13, 14, 19, 20}) DDADD(IQ(l + i), 18);
  } else {
    DDADD(0, 1);
  }
  for (int i = 25; i <= 34; ++i) DDADD(IQ(l + i) != 0 ? 1 : 0, 1);
  for (int i = 25; i <= 34; ++i)
    if (IQ(l + i) != 0) DDADD(IQ(l + i), 32);
  DDADD(counter(IQ(l + 35)), 10);
  DDADD(counter(IQ(l + 36)), 10);
  auto sixth = [](int i) { return (i - 40) % 6 == 0; };
  auto usual = [&](int i) {
    return static_cast<uint32_t>(IQ(l + i)) == (sixth(i) ? kSixthUsual : 0xFFFFFFFFu);
  };
  for (int i = 41; i <= 64; ++i) DDADD(usual(i) ? 1 : 0, 1);
  for (int i = 41; i <= 64; ++i) {
    if (usual(i)) continue;
    if (sixth(i))
      DDADD(static_cast<int32_t>(static_cast<uint32_t>(IQ(l + i)) >> 24), 8);
    else
      DDADD(IQ(l + i), 32);
  }
}

}  // namespace

void DDHPPK() {
  dd::debug(1, " ENTERING DDHPPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 11);
  if (l <= 0) {
    REPORT("DDHPPK", 1, Severity::warning, "No HPRA bank");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  pads(slink(l, 3), 1);
  pads(slink(l, 1), 2);
  strips(slink(l, 4), 1);
  strips(slink(l, 2), 2);
  if (!dd::simulated()) status(l);
  dd::close_block(kCode, start, "HP");
}
