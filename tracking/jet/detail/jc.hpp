// Helpers shared by the jet-chamber routines: bank access in the event
// store and the event's kind.
#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

#include "framework/blocks.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"

namespace jc {

// The nearest integer, halves away from zero.
inline int nint(double x) { return static_cast<int>(std::lround(x)); }

inline int ixstor() { return GCBANK.I(gcbank::IXSTOR); }
inline int ixevent() { return QVBANK.I(1); }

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
inline int cjra() { return link(da(), 2); }
inline int cjdg() { return link(cjra(), 3); }

}  // namespace jc

namespace jc {
// /CALKCJ/ registered as a link area of the store, once a job.
void register_calkcj();
// Tests: the first-call state of the set-up and the event entry.
void reset_setr();
void reset_bat();
// The sector constants forget the sectors done.
void reset_simc();
// The calibration retrieval forgets the old-layout mark.
void reset_calr();
// The time-difference z forgets its cached sector.
void reset_ztim();
// The chamber status from the event's own records, before the run
// conditions refine it (istat, iword start at 0).
void chamber_status(int& istat, int& iword);
}  // namespace jc
