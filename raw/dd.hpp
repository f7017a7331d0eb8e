// The dense-data package's own blocks and stream routines: the buffer with
// its two cursors, the bit fields, the block search, the switches, the
// monitoring sums, and the packers and unpackers the drivers call.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /DDBUFC/: read cursor, write cursor, their bit positions, then the stream.
inline fortran::Common<50004> DDBUFC;
XTAVO_JOB_BLOCK(DDBUFC);
namespace dd {
constexpr int kPtrIn = 1, kPtrOut = 2, kBitIn = 3, kBitOut = 4;
constexpr int kBufWords = 50000;
constexpr int kCodes = 21;
// The two-letter names of the subdetector codes 1..21.
inline constexpr const char* kNames[kCodes + 1] = {"??", "CV", "CJ", "CZ", "TB", "PB", "EB", "PE", "EE",
                                                   "HT", "HS", "HP", "MB", "ME", "FD", "TR", "TT",
                                                   "SC", "FI", "SI", "SW", "TE"};
}  // namespace dd
inline int32_t& PTRIN() { return DDBUFC.I(dd::kPtrIn); }
inline int32_t& PTROUT() { return DDBUFC.I(dd::kPtrOut); }
inline int32_t& BITIN() { return DDBUFC.I(dd::kBitIn); }
inline int32_t& BITOUT() { return DDBUFC.I(dd::kBitOut); }
// Word k (1..50000) of the stream.
inline int32_t& DDBUFF(int k) { return DDBUFC.I(4 + k); }

// /DDCONS/: the card lists and the pack and unpack switches.
inline fortran::Common<126> DDCONS;
XTAVO_JOB_BLOCK(DDCONS);
namespace dd {
constexpr int kPkDet = 1, kUpDet = 22, kPackSw = 42, kUnpackSw = 63, kSPkDet = 85, kSUpDet = 106;
// /DDPARM/ words (card DDOVRRID)
constexpr int kOverride = 1;
// /DDPRTC/ words (card DDLOGLEV)
constexpr int kLogLevel = 1;
// /DDDBG/ words (card DDDEBUG)
constexpr int kDebug = 1;
// /DDDHIS/ words (card DDHISTO)
constexpr int kHisto = 1;
}
inline bool dd_pack_on(int k) { return DDCONS.I(dd::kPackSw + k) != 0; }
inline bool dd_unpack_on(int k) { return DDCONS.I(dd::kUnpackSw + k) != 0; }

// /CJONDD/: a temporary link area; word 3 the jet chamber's CJO4 bank.
inline fortran::Common<3> CJONDD;
XTAVO_JOB_BLOCK(CJONDD);
// /DDPARM/: unpackers may drop and rebuild an existing raw bank.
inline fortran::Common<1> DDPARM;
XTAVO_JOB_BLOCK(DDPARM);
// /DDPRTC/: the debug print level.
inline fortran::Common<1> DDPRTC;
XTAVO_JOB_BLOCK(DDPRTC);
// /DDMCN/: monitoring level, events packed and unpacked, size sums and counts.
inline fortran::Common<1011> DDMCN;
XTAVO_JOB_BLOCK(DDMCN);
namespace dd {
constexpr int kRawPacked = 3, kRawUnpacked = 129, kDdPacked = 255, kDdUnpacked = 381, kCountOffset = 504;
constexpr int kClasses = 6;
constexpr int kMonitor = 1;  // /DDMCN/ word 1, card DDMONI
}  // namespace dd
// /DDCPU/: packing time of code k at word k, unpacking time at 21+k (ms).
inline fortran::Common<42> DDCPU;
XTAVO_JOB_BLOCK(DDCPU);
// /DDDBG/ and /DDDHIS/: the DDDEBUG and DDHISTO values.
inline fortran::Common<1> DDDBG;
XTAVO_JOB_BLOCK(DDDBG);
inline fortran::Common<1> DDDHIS;
XTAVO_JOB_BLOCK(DDDHIS);

// Bit fields of the stream (bit 1 the lowest bit of a word).
void DDREAD(int iword, int ibit, int32_t& ival, int nbits);
void DDWRIT(int iword, int ibit, int32_t ival, int nbits);
void DDTAKE(int32_t& ival, int nbits);
void DDADD(int32_t ival, int nbits);
void DDRNXT();
void DDWNXT();
// The read cursor on the block of a subdetector; ierr 1 when there is none.
void DDFIND(int icode, int& ierr);
// The length of a subdetector's block in the event's DD banks.
void DDDSIZ(int idet, int& nwords, int& ierr);
// The size in words of a subdetector's raw data under DA.
void DDRSIZ(int idet, int& nwords, int& ierr);

// The drivers' parts.
void DDPACK(const int32_t* idet, int ndet);
void DDEXTR(const int32_t* idet, int ndet);
void DDLOG();
void DDLOGN(int iappend);
void DDKILL(int idet, int iwstart, int iprint);
void DDFINP(int iclass);

// Packers and unpackers.
void DDCVPK(); void DDCJPK(); void DDCZPK(); void DDTBPK(); void DDPBPK(); void DDEBPK(); void DDPEPK();
void DDEEPK(); void DDHTPK(); void DDHSPK(); void DDHPPK(); void DDMBPK(); void DDMEPK(); void DDFDPK();
void DDTRPK(); void DDTTPK(); void DDSCPK(); void DDFIPK(); void DDSIPK(); void DDSWPK(); void DDTEPK();
void DDCVUP(); void DDCJUP(); void DDCZUP(); void DDTBUP(); void DDPBUP(); void DDEBUP(); void DDPEUP();
void DDEEUP(); void DDHTUP(); void DDHSUP(); void DDHPUP(); void DDMBUP(); void DDMEUP(); void DDFDUP();
void DDTRUP(); void DDTTUP(); void DDSCUP(); void DDFIUP(); void DDSIUP(); void DDSWUP(); void DDTEUP();
void DDCJEX(); void DDCZEX(); void DDEEEX();
// The simulated Z-chamber group bank IGRP under CZTD with its nine sub-banks,
// booked with IADD words each or grown by IADD; their addresses in links[0..8].
void DDCZTG(int32_t lcztd, int igrp, int iadd, int32_t* links);
// The jet-chamber wire index banks CJDC and CJDW of every sector with digits.
void DDCJWL();
// The CJO4 bank of the event's online 4-bit banks, or 0.
void DDOPFP(int32_t& l);
// Sets the write cursor to a word and bit.
void DDWINI(int iword, int ibit);
// The online pattern recognition of the jet chamber as the CJO4 bank (its
// address in /CJONDD/ word 3): iret 0 ready, 1 nothing to store, 2 no track
// parameters (no CJF4), 4 too many tracks, 8 no digits or too many segments.
void DDCJP4(int& iret);
// The segments of one track's hit words (at most maxseg): signed sector and
// first accepted hit of each, wire and hit number of each accepted hit.
void DDOPBR(int nwords, const int32_t* hitwd, int maxseg, int& nseg, int& nout, int32_t* segsec, int32_t* segfirst,
            int32_t* wire, int32_t* hitno);
// The bank of the online pattern recognition's tracks, or 0.
void DDCJF4(int32_t& l);
// The hit code of detector idet (1 CV, 2 CJ, 3 CZ) from three numbers, and
// back: the three numbers of a code, all 0 when it names another detector.
void DDCTEC(int idet, int in1, int in2, int in3, int32_t& icode);
void DDCTDC(int idet, int32_t ihitwd, int32_t& i1, int32_t& i2, int32_t& i3);
// The vertex chamber's run conditions: written as CVRH, CVRR and CVRP under
// CVRA, and read back from them (all 0 for simulated events).
void DDCVUT(float t1, float t2, int32_t p, float r1, float r2, int32_t x, int32_t y, int32_t a5, int32_t a7,
            int32_t a4, int32_t a6, int32_t a3, int32_t ap);
void DDCVPT(float& t1, float& t2, int32_t& p, float& r1, float& r2, int32_t& x, int32_t& y, int32_t& a5,
            int32_t& a7, int32_t& a4, int32_t& a6, int32_t& a3, int32_t& ap);
// The baseline correction of a presampler wire cluster of n wires: b the
// first (signed) samples, a the second; ierr 1 for an illegal address.
void DDPBCR(int n, int addr, int32_t* b, int32_t* a, int& ierr);
// After the end caps are rebuilt: empties those flagged 1 (real data) and
// sets the monitored temperatures when both are non-zero (units of 0.01).
void DDEESU(const int32_t* iflag, const int32_t* itemp);

namespace dd {
// A debug line on the print unit when the print level is at least level.
void debug(int level, const std::string& text);
// The event classes an event belongs to (bit c-1 for class c).
unsigned event_classes();
// Adds a size to the sums of quantity q0 for code k in the given classes.
void add_size(int q0, int k, unsigned classes, int nwords);
// The event's experiment and run numbers: REV words 2 and 3, else /CRO/.
int experiment();
int run();
// The store's index and the event division.
// The DA bank, booked under REV when missing ("BOOKING  DA BANK").
int book_da();
// Words of a bank: data words, links, structural links.
int nd(int l);
int nl(int l);
int ns(int l);
// Link j of bank l when the bank has that many links, else 0.
int link(int l, int j);
// Opens a block at the write cursor (code, scheme, next word) and returns its
// first word; closes it with its length and the overflow check.
int open_block(int code, int scheme);
void close_block(int code, int start, const char* what);
// An existing raw bank before unpacking: true when the unpacker goes on (the
// bank dropped) and false when it keeps the bank, with the two messages.
bool replace_existing(int32_t& l, const char* routine, int code_keep, int code_drop, const std::string& name,
                      const std::string& what, const char* opt = " ");
// Structural link j of DA, nullptr when DA (booked when missing) has fewer.
int32_t* da_link(int j);
// The unpacker's header check after DDFIND: reads code and scheme, checks
// them and returns the block's NWORDS (0 on a bad header, with message 2).
int read_header(const char* routine, int code, int maxscheme, int& scheme, const char* name, int message = 2);
// Bits left in the block of nwords words starting at word start, from the
// read cursor on (negative once the cursor is past the block).
int64_t bits_left(int start, int nwords);
// The next nbits of the stream as a value.
int32_t take(int nbits);
// A value D of the compact 12-bit code (sign, bit position, mantissa).
int32_t compact_take();
// True for a simulated event (experiment number 1000 or more).
bool simulated();
// Forget the per-event memory of the drivers (tests).
void reset_drivers();
}  // namespace dd
