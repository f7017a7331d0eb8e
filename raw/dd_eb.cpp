// The barrel electromagnetic calorimeter block (code 6): the EBRA header and
// hit pairs, the trigger amplitudes of EBAM in the compact 12-bit code, and
// the FADC triplets of EBAF.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 6, kScheme = 7;

int ebra() { return LQ(RCLINK.I(lk::kDA) - 6); }

int32_t book(int j, const char* name, int nd) {
  int32_t l = 0, sup = ebra();
  MZBOOK(ixevent(), l, sup, -j, name, 0, 0, nd, 2, 0);
  return l;
}

// An NB-bit two's-complement value.
int32_t signed_bits(int32_t v, int nb) { return (v >> (nb - 1)) & 1 ? v - (1 << nb) : v; }

void amplitudes(int scheme, int l) {
  for (int b = 0; b < 12; ++b) {
    const int w0 = l + IQ(l + 1) + 1 + 36 * b;  // before data word 1 of the section
    if (scheme <= 6) {
      for (int i = 1; i <= 32; ++i) IQ(w0 + i) = dd::compact_take() + 2048;
      for (int i = 33; i <= 36; ++i) IQ(w0 + i) = take(16);
      continue;
    }
    const int nb = take(3);
    const int n = b < 5 ? 32 : 28;
    for (int i = 1; i <= n; ++i) {
      int32_t d = 0;
      if (nb == 7)
        d = dd::compact_take();
      else if (nb >= 1)
        d = signed_bits(take(nb), nb);
      IQ(w0 + i) = d + 2048;
    }
    if (b < 5) continue;
    for (int i = 29; i <= 32; ++i) IQ(w0 + i) = 2048;
    const int mask = take(4);
    for (int m = 1; m <= 4; ++m)
      if ((mask >> (m - 1)) & 1) IQ(w0 + 32 + m) = take(m % 2 ? 16 : 12);
  }
}

void fadc(int scheme, int l) {
  const int w0 = l + IQ(l + 1) + 1;
  for (int t = 0; t < 100; ++t) {
    const int w = w0 + 3 * t;
    if (scheme <= 5) {
      for (int i = 1; i <= 3; ++i) IQ(w + i) = take(32);
      continue;
    }
    const uint32_t f = static_cast<uint32_t>(take(8));
    const uint32_t x = (f >> 7) & 1 ? static_cast<uint32_t>(take(8)) : 255u;
    const uint32_t y = (f >> 6) & 1 ? static_cast<uint32_t>(take(16)) : 0u;
    int nb = static_cast<int>((f >> 3) & 7);
    if (nb == 0) nb = 8;
    uint32_t s[2] = {0, 0};
    for (int i = 0; i < 8; ++i) s[i / 4] |= static_cast<uint32_t>(take(nb)) << (8 * (i % 4));
    IQ(w + 1) = static_cast<int32_t>(s[0]);
    IQ(w + 2) = static_cast<int32_t>(s[1]);
    IQ(w + 3) = static_cast<int32_t>(y | x << 16 | (f & 7u) << 24);
  }
}

}  // namespace

namespace dd {

int32_t compact_take() {
  const int s = take(1);
  int k = take(4);
  // Codes 0 and 13-15 name no bit position: read as the sign alone.
  if (k < 1 || k > 12) k = 12;
  const int32_t base = k == 12 ? (s ? -1 : 0) : (s ? -(2048 >> (k - 1)) : (1024 >> (k - 1)));
  return base + (k < 11 ? take(11 - k) : 0);
}

}  // namespace dd

void DDEBUP() {
  dd::debug(1, " ENTERING DDEBUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDEBUP", 1, Severity::warning, "Unable to find start of packed EB data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDEBUP", kCode, kScheme, scheme, "EB");
  if (nwords < 0 || (nwords <= 1 && scheme != 2)) return;
  DDRNXT();
  const bool simulated = dd::simulated();
  const int nhit = take(14);
  const int nrawhd = scheme >= 2 ? take(7) : 30;
  // The hits and header words must come from the block (a scheme-2 block is
  // read whatever its length says, up to the end of the buffer).
  const int64_t need = 38 * static_cast<int64_t>(nhit) + 32 * static_cast<int64_t>(nrawhd > 1 && scheme >= 2 ? nrawhd - 1 : 0);
  if (need > (scheme == 2 ? dd::bits_left(start, dd::kBufWords - start + 1) : dd::bits_left(start, nwords))) {
    REPORT("DDEBUP", 10, Severity::error, fortran::format("Corrupt EB dense data: hits=", I(6, nhit), " past the block"));
    return;
  }
  int32_t* slot = dd::da_link(6);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDEBUP", 5, 4, "EBRA", "EB")) return;
  dd::debug(1, " BOOKING  EBRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -6, "EBRA", 3, 3, nrawhd + 1 + 2 * nhit, 2, 0);
  if (nrawhd >= 1) IQ(l + 1) = nrawhd;
  if (scheme >= 2)
    for (int i = 2; i <= nrawhd; ++i) IQ(l + i) = take(32);
  IQ(l + nrawhd + 1) = 2 * nhit;
  for (int i = 1; i <= nhit; ++i) {
    IQ(l + nrawhd + 2 * i) = take(14);
    const uint32_t a1 = static_cast<uint32_t>(take(12)), a2 = static_cast<uint32_t>(take(12));
    IQ(l + nrawhd + 2 * i + 1) = static_cast<int32_t>(a1 | a2 << 16);
  }
  if (scheme >= 2 && !(scheme == 2 && simulated)) {
    const int namh = take(7);
    if (namh == 0) {
      if (!simulated)
        REPORT("DDEBUP", scheme < 5 ? 6 : 8, scheme < 5 ? Severity::warning : Severity::info,
               "No EBAM trigger information available in packed data");
    } else {
      const int lam = book(2, "EBAM", namh + 433);
      IQ(lam + 1) = namh;
      for (int i = 2; i <= namh; ++i) IQ(lam + i) = take(32);
      IQ(lam + namh + 1) = 432;
      amplitudes(scheme, lam);
    }
  }
  if (scheme >= 4) {
    const int nafh = take(7);
    if (nafh == 0) {
      if (!simulated)
        REPORT("DDEBUP", scheme < 5 ? 7 : 9, scheme < 5 ? Severity::warning : Severity::info, "No EBAF FADC information available in packed data");
    } else {
      const int laf = book(3, "EBAF", nafh + 301);
      IQ(laf + 1) = nafh;
      for (int i = 2; i <= nafh; ++i) IQ(laf + i) = take(32);
      IQ(laf + nafh + 1) = 300;
      fadc(scheme, laf);
    }
  }
}
