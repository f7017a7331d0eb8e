// Helpers shared by the EE routines: the debug level, bank booking from the
// descriptors, the banks of the calibration structure by end cap, and the
// messages that name an end cap.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "calorimetry/em/ee/ee.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace ee::detail {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

// The event's debug level (/CRO/ word 12).
inline int debug_level() { return CRO.I(cro::kDebug); }

// A live bank or 0.
inline int alive(int l) { return live(l) ? l : 0; }

// Books a bank at link jb of the bank in *sup; returns its address. The
// I/O characteristic is 2 (integers), 3 (reals) or a MZIOCH word.
int book(int div, int32_t& sup, int jb, std::string_view id, int nl, int ns, int nd, int ioch);
// The descriptors of the EE banks (I/O 0: "4I -F"), the words of /EEBNKD/.
struct Descriptor {
  const char* name;
  int nl, ns, nd, io;
};
const Descriptor& descriptor(eebank::Bank b);
// Books bank b by its descriptor (nd given when the descriptor's is 0).
int book(int div, int32_t& sup, int jb, eebank::Bank b, int ndata = 0);
// The I/O characteristic "4I -F": four integers, then reals (its first
// word, and all its words for MZBOOK; book() takes any other word than 2
// or 3 for it).
int32_t ioch_4i_f();
const int32_t* ioch_4i_f_words();

// EECT (DAC link 8), kept in /EECLNK/ word 1; 0 when absent.
int eect();
// The bank at EECT link j, 0 when absent.
int eect_link(int j);
// A per-end-cap record of end cap e (EECT link eect::link(first, e)).
inline int record(int first, int e) { return e == 1 || e == 2 ? eect_link(eect::link(first, e)) : 0; }

// The EE top bank (EC link 5, /RCLINK/ word 33), 0 when absent.
int ee_top();
// The raw-data top bank DA and its EERA chain (link 8).
int first_eera();

// The master banks of end cap e: EEBI (block codes by index) and EEIB
// (index by position 39(a-1) + b).
inline int eebi(int e) { return down(record(eect::kMaster, e), 1); }
inline int eeib(int e) { return down(record(eect::kMaster, e), 4); }

// The current raw bank of the calibration routines (/EELINK/ word 3).
inline int32_t& current_eera() { return EELINK.I(eel::kEERA); }

// A block code held in a real word, rounded to the nearest integer.
inline int code_of(float w) { return zebra::bank::int_part(w >= 0 ? w + 0.5f : w - 0.5f); }

// Words 3-5 and 7-12 of a cluster header: the EE version, the date and
// time of the clustering, the six clustering constants from `constants`
// (EECU words 1-6 or an earlier header's words 7-12).
void stamp_header(int head, const float* constants);

// A message "text" followed by the end cap as I2.
std::string endcap_text(std::string_view text, int e);

// Integer part of x (the fraction dropped), limited to the integer range
// and 0 for a word that is no number.
inline int32_t int_of(double x) { return zebra::bank::int_part(static_cast<float>(x)); }

// The dumps' choice of event (card EEDUMP words 1-3): events read from the
// first to the last, every k-th.
bool dump_event();

// An azimuth folded into [-pi, pi]; NaN for an infinite or NaN argument.
float wrap_azimuth(float a);

}  // namespace ee::detail
