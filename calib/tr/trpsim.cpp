// Pre-trigger logic simulation: the phi board from the recorded sector
// patterns, the PPAM results, and the check against the recorded words.
#include <cstdlib>

#include "calib/tr/detail/def.hpp"
#include "calib/tr/detail/sim.hpp"
#include "calib/tr/tr.hpp"
#include "framework/framework.hpp"

using tr::detail::Def;
using tr::detail::halves;

namespace {

int bit_of(int s) { return s > 0 ? TRPMPS.I(68 + s) : 0; }

void put(int32_t* isim, int signal, bool on) { tr::detail::put_bit(isim, bit_of(signal), on, 64); }

// Sectors 1..12 of the group at bit offset 0 or 16.
bool sector(int32_t w, int offset, int i) { return (static_cast<uint32_t>(w) >> (offset + i - 1)) & 1u; }

// k: A two, B two, A opposite, B opposite, A hit, B hit, same sector, opposite (signal numbers, 0 none).
void TRPHI1(int32_t w, int32_t* isim, const int (&k)[8]) {
  for (int g = 0; g < 2; ++g) {
    const int off = 16 * g;
    bool hit = false, two = false, opposite = false;
    for (int i = 1; i <= 12; ++i) {
      if (!sector(w, off, i)) continue;
      hit = true;
      for (int j = i + 1; j <= 12; ++j) {
        if (!sector(w, off, j)) continue;
        const int d = j - i;
        if (d == 6) opposite = two = true;
        else if (d >= 2 && d <= 10) two = true;
      }
    }
    put(isim, k[4 + g], hit);
    put(isim, k[0 + g], two);
    put(isim, k[2 + g], opposite);
  }
  bool same = false, opposite = false;
  for (int a = 1; a <= 12; ++a)
    for (int b = 1; b <= 12; ++b)
      if (sector(w, 0, a) && sector(w, 16, b)) {
        same = same || a == b;
        opposite = opposite || std::abs(a - b) == 6;
      }
  put(isim, k[6], same);
  put(isim, k[7], opposite);
}

// Coincidences of word wa's groups with the sectors of wb (mode 1: bits
// 0-11, 2: bits 16-27, 0: either); k: A opposite, A same, B opposite, B same.
void TRPHI2(int32_t wa, int32_t wb, int mode, int32_t* isim, const int (&k)[4]) {
  bool f[4] = {};
  for (int b = 1; b <= 12; ++b) {
    const bool in = mode == 1 ? sector(wb, 0, b) : mode == 2 ? sector(wb, 16, b) : (sector(wb, 0, b) || sector(wb, 16, b));
    if (!in) continue;
    for (int a = 1; a <= 12; ++a) {
      if (sector(wa, 0, a)) {
        f[1] = f[1] || a == b;
        f[0] = f[0] || std::abs(a - b) == 6;
      }
      if (sector(wa, 16, a)) {
        f[3] = f[3] || a == b;
        f[2] = f[2] || std::abs(a - b) == 6;
      }
    }
  }
  for (int i = 0; i < 4; ++i) put(isim, k[i], f[i]);
}

template <int N>
void count_bits(uint32_t diff, int nbits, int first_counter, fortran::Common<N>& c) {
  for (int i = 0; i < nbits; ++i)
    if (diff >> i & 1u) ++c.I(first_counter + i);
}

}  // namespace

void TRPSPM(const int32_t iwords[2], std::span<const int32_t> idef, int32_t& ippam) {
  uint32_t pam = 0;
  const Def d{idef};
  int r = 0;
  bool last_fired = false;
  const uint32_t w[2] = {static_cast<uint32_t>(iwords[0]), static_cast<uint32_t>(iwords[1])};
  tr::detail::walk_records(d, [&](int64_t p, int32_t len, int32_t code) {
    const int bit = r++;
    bool on = false;
    if (code == 1 && len >= 10) {
      const uint32_t v1 = static_cast<uint32_t>(halves(d.at(p + 2), d.at(p + 3)));
      const uint32_t v2 = static_cast<uint32_t>(halves(d.at(p + 4), d.at(p + 5)));
      const uint32_t m1 = static_cast<uint32_t>(halves(d.at(p + 6), d.at(p + 7)));
      const uint32_t m2 = static_cast<uint32_t>(halves(d.at(p + 8), d.at(p + 9)));
      on = (((w[0] ^ v1) & m1) | ((w[1] ^ v2) & m2)) != 0;
    } else if (code == 2) {
      const int64_t n = d.at(p + 2);
      if (n >= 1) {
        bool fired = false;
        for (int64_t b = 0; b < n && 3 + 8 * (b + 1) <= len && !fired; ++b) {
          const int64_t q = p + 3 + 8 * b;
          const uint32_t m1 = static_cast<uint32_t>(halves(d.at(q), d.at(q + 1)));
          const uint32_t m2 = static_cast<uint32_t>(halves(d.at(q + 2), d.at(q + 3)));
          const uint32_t r1 = static_cast<uint32_t>(halves(d.at(q + 4), d.at(q + 5)));
          const uint32_t r2 = static_cast<uint32_t>(halves(d.at(q + 6), d.at(q + 7)));
          fired = (w[0] & m1) == r1 && (w[1] & m2) == r2;
        }
        last_fired = fired;
        on = fired;
      } else {
        on = last_fired;
      }
    }
    if (on && bit < 32) pam |= 1u << bit;
    return true;
  });
  ippam = static_cast<int32_t>(pam);
}

void TRPCPL(const int32_t iphi[5], const int32_t irec[2], std::span<const int32_t> idef, int32_t isim[2],
            int32_t& isppam) {
  isim[0] = irec[0];
  isim[1] = irec[1];
  static constexpr int kWords[5][8] = {{1, 2, 3, 4, 9, 10, 11, 12},
                                       {5, 6, 7, 8, 13, 14, 15, 16},
                                       {0, 0, 0, 0, 25, 26, 0, 28},
                                       {0, 0, 0, 0, 69, 29, 71, 0},
                                       {0, 0, 0, 0, 70, 30, 72, 0}};
  for (int w = 0; w < 5; ++w) TRPHI1(iphi[w], isim, kWords[w]);
  static constexpr int kCoinc[5][4] = {{17, 18, 19, 20}, {21, 22, 23, 24}, {33, 34, 35, 36}, {73, 74, 75, 76}, {77, 78, 79, 80}};
  TRPHI2(iphi[0], iphi[1], 1, isim, kCoinc[0]);
  TRPHI2(iphi[0], iphi[1], 2, isim, kCoinc[1]);
  TRPHI2(iphi[0], iphi[2], 0, isim, kCoinc[2]);
  TRPHI2(iphi[0], iphi[3], 0, isim, kCoinc[3]);
  TRPHI2(iphi[0], iphi[4], 0, isim, kCoinc[4]);
  TRPSPM(isim, idef, isppam);
}

void TRPCHK(const int32_t iphi[5], const int32_t irec[2], const int32_t ippam[1], std::span<const int32_t> idef) {
  int32_t isim[2], isppam = 0;
  TRPCPL(iphi, irec, idef, isim, isppam);
  const uint32_t recorded = static_cast<uint32_t>(ippam[0]) & 0xFFu;
  if (isim[0] == irec[0] && isim[1] == irec[1]) {
    const uint32_t diff = recorded ^ (static_cast<uint32_t>(isppam) & 0xFFu);
    if (diff == 0) return;
    count_bits(diff, 8, 639, TRSPSU);
    ++TRSPSU.I(672);
    REPORT("TRPCHK", 3, Severity::warning, "PPAM error detected");
    return;
  }
  for (int n = 1; n <= 64; ++n)
    if (TRPTST(isim, n) != TRPTST(irec, n)) ++TRSPSU.I(570 + n);
  ++TRSPSU.I(671);
  REPORT("TRPCHK", 1, Severity::warning, "Phi board error detected");
  int32_t p = 0;
  TRPSPM(irec, idef, p);
  const uint32_t diff = recorded ^ (static_cast<uint32_t>(p) & 0xFFu);
  if (diff != 0) {
    count_bits(diff, 8, 639, TRSPSU);
    ++TRSPSU.I(672);
    REPORT("TRPCHK", 2, Severity::warning, "Phi + PPAM error detected");
  }
}
