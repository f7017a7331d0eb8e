// The HS block (code 10, scheme 3): the strip hits, barrel entries (links
// 1-24 of HSRB) before end-cap entries (links 25-32), then for real data the
// readout words of the near and far halves.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

constexpr int kCode = 10, kScheme = 3;
constexpr int kLinks = 32, kBarrelLinks = 24;
constexpr int kMaxCount = 65535;
constexpr uint32_t kConfiguration = 18;

int slink(int l, int j) { return l > 0 && dd::ns(l) >= j ? LQ(l - j) : 0; }
int32_t bits(uint32_t w, int first, int n) { return static_cast<int32_t>((w >> (first - 1)) & ((1u << n) - 1u)); }

// The entry of a strip-hit word under link j, 0 when a check refuses it;
// barrel tells which of the two kinds it is.
int32_t entry(uint32_t w, int j, bool& barrel) {
  const int32_t dev = bits(w, 30, 2), end = bits(w, 28, 2), layer = bits(w, 17, 5), strip = bits(w, 1, 8);
  if (end < 1 || end > 2) {
    REPORT("DDHSPK", 4, Severity::error, fortran::format("Invalid end number:", I(10, end), "(shd be 1-2) HSEA=", Z(8, w)));
    return 0;
  }
  if (dev == 1) {
    barrel = true;
    const int32_t wedge = bits(w, 22, 6);
    // Barrel hits belong under the barrel links, where the reader looks first.
    if (wedge != j || j > kBarrelLinks) {
      REPORT("DDHSPK", 5, Severity::error, fortran::format("Inconsistent HS wedge number: HSRD,HSEA=", I(10, j), I(10, wedge)));
      return 0;
    }
    if (layer < 1 || layer > 9) {
      REPORT("DDHSPK", 6, Severity::error, fortran::format("Invalid HS layer number:", I(10, layer), "(shd be 1-9)"));
      return 0;
    }
    if (strip < 1 || strip > 100) {
      REPORT("DDHSPK", 7, Severity::error, fortran::format("Invalid HS strip number:", I(10, strip), "(shd be 1-100)"));
      return 0;
    }
    return 21600 * (end - 1) + 900 * (wedge - 1) + 100 * (layer - 1) + strip;
  }
  if (dev == 2) {
    barrel = false;
    const int32_t quad = bits(w, 25, 3), slice = bits(w, 22, 3);
    if (j <= kBarrelLinks || end != 1 + (j - 25) / 4) {
      REPORT("DDHSPK", 8, Severity::error, fortran::format("Wrong HS end:", I(3, end), " found in HSRD bank", I(3, j)));
      return 0;
    }
    if (quad != (j - 1) % 4 + 1) {
      REPORT("DDHSPK", 9, Severity::error, fortran::format("Wrong HS quad:", I(3, quad), " found in HSRD bank", I(3, j)));
      return 0;
    }
    if (slice < 1 || slice > 6) {
      REPORT("DDHSPK", 10, Severity::error, fortran::format("Invalid HS slice number:", I(10, slice), "(shd be 1-6)"));
      return 0;
    }
    // Eight layers fit between two slices of the entry.
    if (layer < 1 || layer > 8) {
      REPORT("DDHSPK", 6, Severity::error, fortran::format("Invalid HS layer number:", I(10, layer), "(shd be 1-8)"));
      return 0;
    }
    if (strip < 1 || strip > 48) {
      REPORT("DDHSPK", 11, Severity::error, fortran::format("Invalid HS strip number:", I(10, strip), "(shd be 1-48)"));
      return 0;
    }
    return 9216 * (end - 1) + 2304 * (quad - 1) + 384 * (slice - 1) + 48 * (layer - 1) + strip;
  }
  REPORT("DDHSPK", 12, Severity::error, fortran::format("Invalid HS device number:", I(10, dev), "(shd be 1-2)"));
  return 0;
}

int32_t rev_word(int i) {
  const int l = RCLINK.I(lk::kREV);
  return l > 0 && dd::nd(l) >= i ? IQ(l + i) : 0;
}

void readout(int lhsra) {
  const int nd = dd::nd(lhsra);
  if (nd < 40) REPORT("DDHSPK", 14, Severity::error, "HSRA bank too small");
  auto word = [&](int i) { return i <= nd ? IQ(lhsra + i) : 0; };
  if (word(1) != word(21))
    REPORT("DDHSPK", 15, Severity::warning, fortran::format("Conflicting near/far version numbers:", I(10, word(1)), I(10, word(21))));
  if (word(2) != word(22) || word(3) != word(23))
    REPORT("DDHSPK", 16, Severity::warning,
           fortran::format("Conflicting near/far run/event numbers:", I(10, word(2)), I(10, word(3)), I(10, word(22)),
                           I(10, word(23))));
  for (int i = 15; i <= 18; ++i)
    if (word(i) != word(i + 20))
      REPORT("DDHSPK", 17, Severity::warning,
             fortran::format("Conflicting near/far trigger words:", Z(9, static_cast<uint32_t>(word(i))),
                             Z(9, static_cast<uint32_t>(word(i + 20)))));
  if (word(2) != rev_word(3) || word(3) != rev_word(4))
    REPORT("DDHSPK", 18, Severity::warning,
           fortran::format("Global run/event=", I(10, rev_word(3)), I(10, rev_word(4)), " HS run/event=", I(10, word(2)),
                           I(10, word(3))));
  for (int h = 0; h < 2; ++h) {
    const int b = 20 * h;
    const uint32_t w5 = static_cast<uint32_t>(word(b + 5)), w6 = static_cast<uint32_t>(word(b + 6));
    for (uint32_t w : {w5, w6})
      if (w >> 24 != kConfiguration)
        REPORT("DDHSPK", 19, Severity::warning, fortran::format("Bad readout controller configuration:", Z(9, w >> 24)));
    DDADD(word(b + 1), 3);
    DDADD(static_cast<int32_t>(static_cast<uint32_t>(word(b + 4)) >> 23), 9);
    DDADD(bits(w5, 1, 18), 18);
    DDADD(bits(w6, 1, 18), 18);
    DDADD(static_cast<int32_t>(w5 >> 24), 8);
    DDADD(static_cast<int32_t>(w6 >> 24), 8);
  }
}

}  // namespace

void DDHSPK() {
  dd::debug(1, " ENTERING DDHSPK");
  const int lhsra = dd::link(RCLINK.I(lk::kDA), 10);
  if (lhsra <= 0) {
    REPORT("DDHSPK", 1, Severity::warning, "No HSRA bank present");
    return;
  }
  const int lhsrb = slink(lhsra, 2);
  if (lhsrb <= 0) {
    REPORT("DDHSPK", 2, Severity::warning, "No HSRB bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  DDWNXT();
  int64_t counts[2] = {0, 0};  // barrel, end cap
  for (int j = 1; j <= kLinks; ++j) {
    const int ld = slink(slink(lhsrb, j), 1);
    if (ld <= 0) continue;
    for (int i = 1; i <= dd::nd(ld); ++i) {
      const uint32_t w = static_cast<uint32_t>(IQ(ld + i));
      if (w == 0xFFFFFFFFu) continue;
      bool barrel = false;
      const int32_t e = entry(w, j, barrel);
      if (e == 0) continue;
      int64_t& n = counts[barrel ? 0 : 1];
      // Entries past what the count can say would put the reader out of step.
      if (++n <= kMaxCount) DDADD(e, barrel ? 16 : 15);
    }
  }
  if (counts[0] > kMaxCount || counts[1] > kMaxCount)
    REPORT("DDHSPK", 13, Severity::error,
           fortran::format("Too many HS hits: Nbar,Nec=", I(10, counts[0]), I(10, counts[1]), ", truncating"));
  for (int64_t& n : counts)
    if (n > kMaxCount) n = kMaxCount;
  DDWRIT(start + 1, 1, static_cast<int32_t>(counts[0]), 16);
  DDWRIT(start + 1, 17, static_cast<int32_t>(counts[1]), 16);
  if (!dd::simulated()) readout(lhsra);
  dd::close_block(kCode, start, "HS");
}
