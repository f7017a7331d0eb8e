// The dense-data stream: bit fields with their two cursors, the block search
// in the buffer and the block lengths in the event's DD banks.
#include <cstdint>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

uint32_t low_mask(int n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

// The word and bit reached from (word, bit) after n bits.
void advance(int32_t& word, int32_t& bit, int n) {
  bit += n;
  while (bit > 32) {
    ++word;
    bit -= 32;
  }
}

// A field at (iword, ibit) of nbits bits lies inside words 1..50000.
bool inside(int iword, int ibit, int nbits) {
  if (iword < 1 || ibit < 1 || ibit > 32) return false;
  return iword + (ibit + nbits - 2) / 32 <= dd::kBufWords;
}

}  // namespace

void DDREAD(int iword, int ibit, int32_t& ival, int nbits) {
  if (nbits < 1 || nbits > 32) {
    REPORT("DDREAD", 1, Severity::error, fortran::format("Invalid # of bits to be read:", I(6, nbits), " (range is 1-32)"));
    return;
  }
  if (!inside(iword, ibit, nbits)) {
    REPORT("DDREAD", 2, Severity::error, "Overflow in DD input buffer");
    return;
  }
  const int n1 = nbits < 33 - ibit ? nbits : 33 - ibit;
  uint32_t v = (static_cast<uint32_t>(DDBUFF(iword)) >> (ibit - 1)) & low_mask(n1);
  if (nbits > n1) v |= (static_cast<uint32_t>(DDBUFF(iword + 1)) & low_mask(nbits - n1)) << n1;
  ival = static_cast<int32_t>(v);
}

void DDWRIT(int iword, int ibit, int32_t ival, int nbits) {
  if (nbits < 1 || nbits > 32) {
    REPORT("DDWRIT", 1, Severity::error, fortran::format("Invalid # of bits to be written:", I(6, nbits), " (range is 1-32)"));
    return;
  }
  if (!inside(iword, ibit, nbits)) {
    REPORT("DDWRIT", 2, Severity::error, "Overflow in DD output buffer");
    return;
  }
  const uint32_t v = static_cast<uint32_t>(ival) & low_mask(nbits);
  const int n1 = nbits < 33 - ibit ? nbits : 33 - ibit;
  const uint32_t m1 = low_mask(n1) << (ibit - 1);
  uint32_t w = static_cast<uint32_t>(DDBUFF(iword));
  DDBUFF(iword) = static_cast<int32_t>((w & ~m1) | ((v << (ibit - 1)) & m1));
  if (nbits > n1) {
    const uint32_t m2 = low_mask(nbits - n1);
    w = static_cast<uint32_t>(DDBUFF(iword + 1));
    DDBUFF(iword + 1) = static_cast<int32_t>((w & ~m2) | ((v >> n1) & m2));
  }
}

void DDTAKE(int32_t& ival, int nbits) {
  if (nbits < 1 || nbits > 32) {
    REPORT("DDTAKE", 1, Severity::error, fortran::format("Invalid # of bits to be taken:", I(6, nbits), " (range is 1-32)"));
    return;
  }
  DDREAD(PTRIN(), BITIN(), ival, nbits);
  advance(PTRIN(), BITIN(), nbits);
}

void DDADD(int32_t ival, int nbits) {
  DDWRIT(PTROUT(), BITOUT(), ival, nbits);
  if (nbits > 0) advance(PTROUT(), BITOUT(), nbits);
}

void DDRNXT() {
  ++PTRIN();
  BITIN() = 1;
}

void DDWNXT() {
  ++PTROUT();
  BITOUT() = 1;
}

void DDFIND(int icode, int& ierr) {
  dd::debug(1, " ENTERING DDFIND WITH ICODE=" + fortran::field(I(12, icode)));
  ierr = 0;
  PTRIN() = 1;
  BITIN() = 1;
  int32_t ntotal = 0;
  DDTAKE(ntotal, 32);
  dd::debug(2, fortran::format(" DDBUFF(     1)=", Z(8, static_cast<uint32_t>(DDBUFF(1))), " --> NTOTAL=",
                               I(10, ntotal)));
  // A count beyond the buffer is a damaged stream, not a longer one.
  if (ntotal < 2 || ntotal > dd::kBufWords) {
    ierr = 1;
    return;
  }
  const bool simulated = dd::experiment() >= 1000;
  while (true) {
    const int at = PTRIN();
    int32_t idet = 0, nwords = 0;
    DDTAKE(idet, 6);
    DDREAD(at, 17, nwords, 16);
    dd::debug(2, fortran::format(" DDBUFF(", I(6, at), ")=", Z(8, static_cast<uint32_t>(DDBUFF(at))),
                                 " --> IDET=", I(10, idet)));
    if (nwords == 5 && simulated && idet <= 13 && at + 4 <= dd::kBufWords && DDBUFF(at + 1) == 0 &&
        DDBUFF(at + 2) == 0 && DDBUFF(at + 3) == 0 && DDBUFF(at + 4) == 0) {
      BITIN() = 1;
      if (at + 5 > ntotal) {
        ierr = 1;
        return;
      }
      PTRIN() = at + 5;
      dd::debug(1, " SKIPPING BAD MC DATA");
      continue;
    }
    if (idet == icode) {
      PTRIN() = at;
      BITIN() = 1;
      return;
    }
    dd::debug(2, fortran::format(" DDBUFF(", I(6, at), ")=", Z(8, static_cast<uint32_t>(DDBUFF(at))),
                                 " --> NWORDS=", I(10, nwords)));
    if (nwords < 0 || nwords > ntotal - at) {
      ierr = 1;
      BITIN() = 1;
      return;
    }
    PTRIN() = at + (nwords == 0 ? 1 : nwords);
    BITIN() = 1;
  }
}

void DDDSIZ(int idet, int& nwords, int& ierr) {
  ierr = 0;
  const int lrev = RCLINK.I(lk::kREV);
  int l = lrev > 0 && dd::nl(lrev) >= 9 ? LQ(lrev - 9) : 0;
  if (l <= 0) {
    ierr = 1;
    return;
  }
  int version = static_cast<int>(static_cast<uint32_t>(IQ(l + 1)) >> 26);
  if (version < 1 || version > 3) version = 1;
  static constexpr int kBlocks[4][3] = {{0, 0, 0}, {15, 4, 0}, {15, 4, 1}, {16, 4, 1}};
  const int nbanks = version == 1 ? 2 : 3;
  for (int i = 0; i < nbanks && l > 0; ++i, l = LQ(l)) {
    // A bank of its count word alone (nothing of its group was packed)
    // holds no block; one without even that is damaged.
    const int c = IQ(l + 1) & 0x3FFFFFF;
    if (c < 1) {
      ierr = 2;
      return;
    }
    // The walk stays inside the bank's own words whatever its count claims.
    const int end = c < dd::nd(l) ? c : dd::nd(l);
    int pos = 2;
    for (int b = 0; b < kBlocks[version][i] && pos <= end; ++b) {
      const uint32_t h = static_cast<uint32_t>(IQ(l + pos));
      const int len = static_cast<int>(h >> 16);
      if (static_cast<int>(h & 63u) == idet) {
        nwords = len;
        return;
      }
      pos += len == 0 ? 1 : len;
    }
    if (pos > end + 1) ierr = 3;
  }
  if (ierr == 0) ierr = 4;
}
