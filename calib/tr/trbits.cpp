// Trigger words, bit tests, map inversion and the signal usage of a definition.
#include <bit>
#include <cstring>

#include "calib/tr/detail/def.hpp"
#include "calib/tr/tr.hpp"

using tr::detail::Def;
using tr::detail::halves;

namespace {
int bit_of(const int32_t* iwords, int ibit) {
  const uint32_t w = static_cast<uint32_t>(iwords[(ibit - 1) / 32]);
  return static_cast<int>((w >> ((ibit - 1) % 32)) & 1u);
}
}  // namespace

int TRBTST(const int32_t* iwords, int ibit) {
  if (ibit < 1 || ibit > tr::kTriggerBits) return -1;
  return bit_of(iwords, ibit);
}

int TRPTST(const int32_t* iwords, int ibit) {
  if (ibit < 1 || ibit > tr::kPretriggerBits) return -1;
  return bit_of(iwords, ibit);
}

void TRIVSG(const int32_t* imap, int32_t* inv, int n, int nmax) {
  for (int s = 0; s < nmax; ++s) inv[s] = 0;
  for (int i = 1; i <= n; ++i) {
    const int32_t s = imap[i - 1];
    if (s > 0 && s <= nmax) inv[s - 1] = i;
  }
}

void TRIPUS(std::span<const int32_t> idef, int32_t iused[4], int32_t ialone[4]) {
  for (int k = 0; k < 4; ++k) iused[k] = ialone[k] = 0;
  const Def d{idef};
  tr::detail::walk_records(d, [&](int64_t p, int32_t len, int32_t code) {
    if (code == 1 && len >= 10) {
      for (int k = 0; k < 4; ++k) {
        iused[k] |= d.at(p + 6 + k);
        ialone[k] |= d.at(p + 6 + k);
      }
    } else if (code == 2) {
      const int64_t n = d.at(p + 2);
      for (int64_t b = 0; b < n && 3 + 8 * (b + 1) <= len; ++b) {
        const int64_t m = p + 3 + 8 * b;
        int bits = 0;
        for (int k = 0; k < 4; ++k) {
          iused[k] |= d.at(m + k);
          uint32_t v = static_cast<uint32_t>(d.at(m + k));
          if (k == 3) v &= 0x1FFFFFFu;  // positions 0-24 of word 4
          bits += std::popcount(v);
        }
        if (bits == 1)
          for (int k = 0; k < 4; ++k) ialone[k] |= d.at(m + k);
      }
    }
    return true;
  });
}

void TRPIUS(std::span<const int32_t> idef, int32_t iused[2], int32_t ialone[2]) {
  for (int k = 0; k < 2; ++k) iused[k] = ialone[k] = 0;
  const Def d{idef};
  tr::detail::walk_records(d, [&](int64_t p, int32_t len, int32_t code) {
    if (code == 1 && len >= 10) {
      const int32_t m1 = halves(d.at(p + 6), d.at(p + 7)), m2 = halves(d.at(p + 8), d.at(p + 9));
      iused[0] |= m1;
      iused[1] |= m2;
      ialone[0] |= m1;
      ialone[1] |= m2;
    } else if (code == 2) {
      const int64_t n = d.at(p + 2);
      for (int64_t b = 0; b < n && 3 + 8 * (b + 1) <= len; ++b) {
        const int64_t m = p + 3 + 8 * b;
        const int32_t m1 = halves(d.at(m), d.at(m + 1)), m2 = halves(d.at(m + 2), d.at(m + 3));
        iused[0] |= m1;
        iused[1] |= m2;
        int bits = 0;
        for (int k = 0; k < 4; ++k) bits += std::popcount(static_cast<uint32_t>(d.at(m + k)) & 0xFFFFu);
        if (bits == 1) {
          ialone[0] |= m1;
          ialone[1] |= m2;
        }
      }
    }
    return true;
  });
}

bool fill_trigger_maps(std::span<const int32_t> idef) {
  const Def d{idef};
  const int64_t p = d.at(10), nb = d.at(11);
  if (nb < tr::kTriggerBits) return false;
  const int64_t need = nb > tr::kTriggerBits ? tr::kTriggerBits + 32 : tr::kTriggerBits;
  if (!d.inside(p, need)) return false;
  for (int n = 1; n <= tr::kTriggerBits; ++n) TRMAPS.I(n) = d.at(p + n - 1);
  TRIVSG(TRMAPS.at(1), TRMAPS.at(121), tr::kTriggerBits, tr::kSignals);
  if (nb > tr::kTriggerBits)
    for (int k = 0; k < 32; ++k) TRMAPS.I(621 + k) = d.at(p + tr::kTriggerBits + k);
  return true;
}

bool fill_pretrigger_maps(std::span<const int32_t> idef) {
  const Def d{idef};
  const int64_t p = d.at(10), nb = d.at(11);
  if (nb < 0 || nb > tr::kPretriggerBits || !d.inside(p, nb)) return false;
  for (int n = 1; n <= nb; ++n) TRPMPS.I(n) = d.at(p + n - 1);
  TRIVSG(TRPMPS.at(1), TRPMPS.at(69), static_cast<int>(nb), tr::kSignals);
  return true;
}
