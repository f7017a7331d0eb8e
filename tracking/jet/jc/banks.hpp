// The jet chamber's banks as its processor and both pattern recognitions
// read them: links and words of the event store, the event's kind, the
// digit tree with its sector banks and the bits of their words.
#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

#include "framework/blocks.hpp"
#include "framework/event_banks.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "zebra/zebra.hpp"

namespace jc {

using fortran::nint;

// Structural link j of bank l (0 when l is 0 or has fewer links).
inline int link(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 3) ? LQ(l - j) : 0; }
inline int nl(int l) { return IQ(l - 3); }
inline int ns(int l) { return IQ(l - 2); }
inline int nd(int l) { return IQ(l - 1); }
inline bool named(int l, std::string_view name) { return l > 0 && IQ(l - 4) == fortran::hollerith(name); }
// Data word i of bank l, 0 beyond its end.
inline int32_t word(int l, int i) { return l > 0 && i >= 1 && i <= IQ(l - 1) ? IQ(l + i) : 0; }

// The event top bank's experiment number (0 without an event).
inline int experiment() {
  const int rev = RCLINK.I(lk::kREV);
  return rev > 0 ? word(rev, 2) : 0;
}
inline bool monte_carlo() { return experiment() > 999; }
// The simulation version: data word 7 of the simulation bank (link 2 of EX).
inline int simulation_version() {
  const int rev = RCLINK.I(lk::kREV);
  const int ex = link(rev, 1);
  const int mc = link(ex, 2);
  return word(mc, 7);
}
inline bool has_simulation_bank() {
  const int ex = link(RCLINK.I(lk::kREV), 1);
  return link(ex, 2) > 0 && nd(link(ex, 2)) >= 7;
}

// The bank of the digit tree: DA, CJRA (link 2 of DA), CJDG (link 3 of CJRA).
inline int da() { return link(RCLINK.I(lk::kREV), 3); }
inline int cjra() { return link(da(), cjdg::kRawInDA); }
inline int cjdg() { return link(cjra(), cjdg::kInRaw); }
// Whether the event carries the chamber's raw data (a DST event does not).
inline bool raw_data() { return cjra() > 0; }


// The sector digit bank of sector s under CJDG and its item bank at link j
// (1 CJDW, 2 CJDC, 3 CJDN, 4 CJDT, 5 CJDZ, 6 CJDQ, 7 CJDF, 8 CJDP,
// 9-12 CJD1-CJD4, 13 CJDX, 14 the online-pedestal items).
inline int sector_bank(int s) { return s >= 1 && s <= 24 ? link(cjdg(), s) : 0; }
inline int item(int s, int j) { return link(sector_bank(s), j); }
// An item bank of the sector that holds at least n words (0 otherwise).
inline int item_n(int s, int j, int n) {
  const int l = item(s, j);
  return l > 0 && nd(l) >= n ? l : 0;
}
// The number of digits of sector s (0 without its bank).
inline int digits(int s) { return word(sector_bank(s), 1); }

inline bool bit(int32_t w, int n) { return (static_cast<uint32_t>(w) >> (n - 1)) & 1u; }
inline int32_t set_bit(int32_t w, int n) { return static_cast<int32_t>(static_cast<uint32_t>(w) | (1u << (n - 1))); }
inline int32_t clear_bit(int32_t w, int n) {
  return static_cast<int32_t>(static_cast<uint32_t>(w) & ~(1u << (n - 1)));
}
// Bits first..first+n-1 of w as a number, and w with them replaced by v.
inline int bits(int32_t w, int first, int n) {
  return static_cast<int>((static_cast<uint32_t>(w) >> (first - 1)) & ((1u << n) - 1u));
}
inline int32_t put_bits(int32_t w, int first, int n, int v) {
  const uint32_t mask = ((1u << n) - 1u) << (first - 1);
  return static_cast<int32_t>((static_cast<uint32_t>(w) & ~mask) |
                              ((static_cast<uint32_t>(v) << (first - 1)) & mask));
}

// The digit status word (data word 4 of CJDG), 0 when absent.
inline int32_t status_word() { return word(cjdg(), 4); }

}  // namespace jc
