// The ME block (code 13, scheme 3): the MERA plane records of hit strips,
// then the trigger words in 6-bit groups and the status words.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 13, kScheme = 3;
constexpr int kTrig = 34, kStatus = 4, kMinExtra = 5;
constexpr int kMaxStrips = 1023, kMaxPlanes = 127;
constexpr int kLastQuietRun = 1974;
constexpr int kLowStrip = 9;

int32_t field(uint32_t w, int first, int n) { return static_cast<int32_t>((w >> (first - 1)) & ((1u << n) - 1u)); }
// The strip number with its sign bit.
int32_t signed_strip(uint32_t w) { return (w >> 12) & 1u ? -field(w, 1, 12) : field(w, 1, 12); }

// The strips of the plane record whose count is at word pos; the number
// stored.
int plane_record(int l, int pos, bool low_strips_out) {
  const int32_t n = IQ(l + pos);
  int stored = 0, count_word = 0, count_bit = 0;
  int32_t plane = 0, quad = 0;
  for (int i = 1; i <= n; ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(l + pos + i));
    if (low_strips_out && signed_strip(w) <= kLowStrip) continue;
    const int32_t p = field(w, 24, 4), q = field(w, 28, 3);
    if (stored == 0) {
      count_word = PTROUT();
      count_bit = BITOUT();
      DDADD(0, 10);
      DDADD(p, 4);
      DDADD(q, 3);
      plane = p;
      quad = q;
    } else if (p != plane || q != quad) {
      REPORT("DDMEPK", 5, Severity::error,
             fortran::format("Inconsistent plane/quad indices: p,p1,q,q1=", I(6, plane), I(6, p), I(6, quad), I(6, q)));
      continue;
    } else if (stored == kMaxStrips) {
      REPORT("DDMEPK", 4, Severity::error, fortran::format("Too many hit strips/plane:", I(6, n)));
      continue;
    }
    DDADD(field(w, 1, 23), 23);
    DDADD(field(w, 31, 1), 1);
    ++stored;
  }
  if (stored > 0) DDWRIT(count_word, count_bit, stored, 10);
  return stored;
}

}  // namespace

void DDMEPK() {
  dd::debug(1, " ENTERING DDMEPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 13);
  if (l <= 0) {
    REPORT("DDMEPK", 1, Severity::warning, "No MERA bank");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  DDADD(0, 7);
  const int nd = dd::nd(l);
  const int32_t ntrig = nd >= 1 ? IQ(l + 1) : 0;
  const bool has_extra = ntrig >= 0 && ntrig + 2 <= nd;
  const int32_t nextra = has_extra ? IQ(l + ntrig + 2) : 0;
  const int64_t ioffst = static_cast<int64_t>(ntrig) + 3 + nextra;
  if (!has_extra || nextra < 0 || ioffst > nd) {
    REPORT("DDMEPK", 2, Severity::error,
           fortran::format("MERA bank too small: ntrig,nextra,ioffst,nd=", I(6, ntrig), I(6, nextra), I(6, ioffst),
                           I(6, nd)));
    DDKILL(kCode, start, 0);
    return;
  }
  const bool real = !dd::simulated();
  const bool early = real && dd::run() <= kLastQuietRun;
  const int32_t nplane = IQ(l + static_cast<int>(ioffst));
  int pos = static_cast<int>(ioffst) + 1, planes = 0;
  for (int p = 0; p < nplane; ++p) {
    const int32_t n = pos <= nd ? IQ(l + pos) : -1;
    if (n < 0 || static_cast<int64_t>(pos) + n > nd) {
      REPORT("DDMEPK", 3, Severity::error, fortran::format("MERA bank too small: offset,nd=", I(6, pos), I(6, nd)));
      DDKILL(kCode, start, 0);
      return;
    }
    // The 7-bit plane count holds no more records.
    if (planes < kMaxPlanes && plane_record(l, pos, early) > 0) ++planes;
    pos += n + 1;
  }
  DDWRIT(start + 1, 1, planes, 7);
  int32_t na = ntrig;
  if (ntrig != kTrig) {
    REPORT("DDMEPK", 6, Severity::error, fortran::format("MERA bank has", I(6, ntrig), " trigger words, expected 34"));
    na = ntrig < 0 ? 0 : ntrig > kTrig ? kTrig : ntrig;
  }
  DDADD(na, 6);
  for (int i = 1; i <= na; ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(l + 1 + i));
    for (int g = 0; g < 4; ++g) {
      const int32_t v = field(w, 1 + 6 * g, 6);
      DDADD(v != 0 ? 1 : 0, 1);
      if (v != 0) DDADD(v, 6);
    }
  }
  const bool loud = real && dd::run() > kLastQuietRun;
  int32_t nstat = 0;
  if (nextra < kMinExtra) {
    if (loud) REPORT("DDMEPK", 7, Severity::error, fortran::format("MERA bank has", I(6, nextra), " extra words, expected >= 5"));
  } else {
    nstat = IQ(l + ntrig + 3);
    if (nstat != kStatus && loud)
      REPORT("DDMEPK", 8, Severity::error, fortran::format("MERA bank has", I(6, nstat), " status words, expected 4"));
    // Only the extra words behind the count, and no more than 3 bits hold.
    if (nstat < 0) nstat = 0;
    if (nstat > nextra - 1) nstat = nextra - 1;
    if (nstat > 7) nstat = 7;
  }
  DDADD(nstat, 3);
  for (int i = 1; i <= nstat; ++i) DDADD(IQ(l + ntrig + 3 + i), 32);
  dd::close_block(kCode, start, "ME");
}
