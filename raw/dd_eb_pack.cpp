// The EB block (code 6, scheme 7): the EBRA header and ADC hits, the EBAM
// trigger-amplitude groups in their shortest sample code and the EBAF FADC
// triples with their samples in the width they need.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 6, kScheme = 7;
constexpr int kMaxHeader = 100;
constexpr int kAmWords = 432, kAfWords = 300;
constexpr int kLastRunWithoutAf = 2583;

uint32_t bits(uint32_t w, int first, int n) { return (w >> (first - 1)) & ((1u << n) - 1u); }

// The highest bit among 11..1 of a 12-bit two's-complement value that
// differs from its sign (0 when none).
int spread(uint32_t v) {
  const uint32_t sign = (v >> 11) & 1u;
  for (int p = 11; p >= 1; --p)
    if (((v >> (p - 1)) & 1u) != sign) return p;
  return 0;
}

// One EBAM group of n samples from word d.
void am_group(int d, int n, bool extra) {
  uint32_t v[36];
  int nb = 0;
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<uint32_t>(IQ(d + i) - 2048) & 0xFFFu;
    const int b = 1 + spread(v[i]);
    if (b > nb) nb = b;
  }
  if (nb <= 5) {
    DDADD(nb, 3);
    for (int i = 0; i < n; ++i) DDADD(static_cast<int32_t>(v[i]), nb);
  } else {
    DDADD(7, 3);
    for (int i = 0; i < n; ++i) {
      const int p = spread(v[i]);
      const int m = p == 0 ? 12 : 12 - p;
      DDADD(static_cast<int32_t>(v[i] >> 11), 1);
      DDADD(m, 4);
      if (m < 11) DDADD(static_cast<int32_t>(v[i]), 11 - m);
    }
  }
  if (!extra) return;
  // Words 33-36: 16, 12, 16 and 12 bits behind a mask of the nonzero ones.
  int32_t w[4], mask = 0;
  for (int k = 0; k < 4; ++k) {
    w[k] = static_cast<int32_t>(bits(static_cast<uint32_t>(IQ(d + 32 + k)), 1, k % 2 == 0 ? 16 : 12));
    if (w[k] != 0) mask |= 1 << k;
  }
  DDADD(mask, 4);
  for (int k = 0; k < 4; ++k)
    if (w[k] != 0) DDADD(w[k], k % 2 == 0 ? 16 : 12);
}

void af_triple(int d) {
  const uint32_t w3 = static_cast<uint32_t>(IQ(d + 3));
  const int32_t x = static_cast<int32_t>(bits(w3, 1, 16)), y = static_cast<int32_t>(bits(w3, 17, 8));
  int32_t s[8];
  int n = 1;
  for (int i = 0; i < 8; ++i) {
    s[i] = static_cast<int32_t>(bits(static_cast<uint32_t>(IQ(d + 1 + i / 4)), 1 + 8 * (i % 4), 8));
    for (int b = 8; b > n; --b)
      if ((s[i] >> (b - 1)) & 1) n = b;
  }
  DDADD(static_cast<int32_t>(bits(w3, 25, 3) | static_cast<uint32_t>(n % 8) << 3 | (x != 0 ? 1u : 0u) << 6 |
                             (y != 255 ? 1u : 0u) << 7),
        8);
  if (y != 255) DDADD(y, 8);
  if (x != 0) DDADD(x, 16);
  for (int32_t v : s) DDADD(v, n);
}

// The header count of a sub-bank, 0 with its message when it is not packed.
int sub_bank(int lebra, int j, int words, bool real, const char* name, const char* what, int c_links, int c_empty,
             int c_head, int c_count, int c_drop) {
  const std::string absent = std::string(name) + " bank not present, no " + what + " info to store";
  if (dd::ns(lebra) < j) {
    if (real) REPORT("DDEBPK", c_links, Severity::warning, absent);
    return 0;
  }
  const int l = LQ(lebra - j);
  if (l <= 0) {
    if (real) REPORT("DDEBPK", c_empty, Severity::info, absent);
    return 0;
  }
  const int nd = dd::nd(l);
  const int32_t nh = nd >= 1 ? IQ(l + 1) : 0;
  if (nh < 1) {
    REPORT("DDEBPK", c_head, Severity::error, fortran::format("Unexpected ", name, " header count:", I(10, nh)));
    return 0;
  }
  const int32_t count = nh + 1 <= nd ? IQ(l + nh + 1) : -1;
  if (count != words || nh + 1 + words > nd) {
    REPORT("DDEBPK", c_count, Severity::error,
           fortran::format("Unexpected ", name, " word count:", I(10, count), ", shd be ", I(3, words)));
    return 0;
  }
  if (nd >= 4 && IQ(l + 4) != 0) {
    REPORT("DDEBPK", c_drop, Severity::info, std::string("Found ") + name + " drop is on. Drop it");
    return 0;
  }
  return nh < kMaxHeader ? nh : kMaxHeader;
}

void header(int l, int nh) {
  DDADD(nh, 7);
  for (int i = 2; i <= nh; ++i) DDADD(IQ(l + i), 32);
}

}  // namespace

void DDEBPK() {
  dd::debug(1, " ENTERING DDEBPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 6);
  if (l <= 0) {
    REPORT("DDEBPK", 1, Severity::warning, "No EBRA bank");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(l);
  const int32_t nrawhd = nd >= 1 ? IQ(l + 1) : 0;
  const int32_t nhit = nrawhd >= 1 && nrawhd + 1 <= nd ? IQ(l + nrawhd + 1) / 2 : 0;
  if (nrawhd < 1 || static_cast<int64_t>(nrawhd) + 1 + 2 * static_cast<int64_t>(nhit) != nd) {
    REPORT("DDEBPK", 2, Severity::error,
           fortran::format("Inconsistency in EB raw data: ND,NRAWHD,NEBHIT=", I(6, nd), I(6, nrawhd), I(6, nhit)));
    DDKILL(kCode, start, 0);
    return;
  }
  DDADD(nhit, 14);
  header(l, nrawhd < kMaxHeader ? nrawhd : kMaxHeader);
  for (int h = 0; h < nhit; ++h) {
    const int w = l + nrawhd + 2 + 2 * h;
    const uint32_t adc = static_cast<uint32_t>(IQ(w + 1));
    DDADD(IQ(w), 14);
    DDADD(static_cast<int32_t>(bits(adc, 1, 12)), 12);
    DDADD(static_cast<int32_t>(bits(adc, 17, 12)), 12);
  }
  const bool real = !dd::simulated();
  const int nah = sub_bank(l, 2, kAmWords, real, "EBAM", "trigger", 3, 13, 5, 6, 11);
  if (nah == 0) {
    DDADD(0, 7);
  } else {
    const int lam = LQ(l - 2);
    header(lam, nah);
    const int d = lam + IQ(lam + 1) + 2;
    for (int g = 0; g < 12; ++g) am_group(d + 36 * g, g < 5 ? 32 : 28, g >= 5);
  }
  const int naf = real && dd::run() <= kLastRunWithoutAf
                      ? 0
                      : sub_bank(l, 3, kAfWords, real, "EBAF", "FADC", 7, 14, 9, 10, 12);
  if (naf == 0) {
    DDADD(0, 7);
  } else {
    const int laf = LQ(l - 3);
    header(laf, naf);
    const int d = laf + IQ(laf + 1) + 1;
    for (int t = 0; t < 100; ++t) af_triple(d + 3 * t);
  }
  dd::close_block(kCode, start, "EB");
}
