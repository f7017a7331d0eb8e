// Small helpers shared by the silicon routines: the debug switch, bank
// booking, the walk down the calibration structure and chain searches.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/blocks.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace si::detail {

// SIDEBUG value k non-zero.
inline bool debug(int k = 1) { return SIFFRD.I(sif::value(sif::kDebug, k)) != 0; }

// An experiment number reduced modulo 1000 (sign of the dividend).
inline int mod1000(int e) { return e % 1000; }

// The simulation, run and record experiment numbers.
int sim_experiment();
inline int run_experiment() { return CRO.I(cro::kExperiment); }
inline int record_experiment() { return CRO.I(cro::header(2)); }

// The silicon calibration structure SICT at link 20 of DAC (kept in
// /SILINK/), 0 when absent; the link count of DAC is checked.
int sict();
// SIGE at link 1 of SICT (kept in /SILINK/), 0 when absent.
int sige();

// Books a bank at link jb of the bank in *sup (a word of a link area, so
// that it follows the bank when the store moves); returns its address.
int book(int div, int32_t& sup, int jb, std::string_view id, int nl, int ns, int nd, int ioch);

// The first bank of the chain headed by `head` whose data word 1 is `number`.
int find(int head, int number);
// The same for the chain at link 1 of `up`.
inline int find_below(int up, int number) { return find(zebra::bank::down(up, 1), number); }

// First-call state (tests): the link area declared again at the next
// SILINA, the alignment request and the bad-channel choice forgotten.
void forget_link_area();
void forget_alignment_request();
void forget_bad_channel_choice();

// A D10.2 field: the exponent form with the letter D.
std::string dfield(double x);

}  // namespace si::detail
