// FZ: sequential exchange-format files of data structures.
//
// A file is declared with FZFILE on a logical unit (or on a CF byte stream,
// option L, the handle in IQUEST(1) before the call, or on a user
// physical-record routine, FZHOOK), then written with FZOUT/FZRUN/FZENDO or
// read with FZIN/FZENDI. Status comes back in IQUEST.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include <climits>
#ifdef NZERO  // POSIX <limits.h> names a constant like the MZLIFT argument
#undef NZERO
#endif
#include "zebra/fzphys.hpp"
#include "zebra/zebra.hpp"

// Options: I input (default), O output, IO both; X exchange file format
// (the only one written here, also taken when X is absent); L CF stream;
// C channel (user routine); D direct access (FZINXT); T tape; M memory;
// S each d/s starts a new block; Q quiet; P permissive; R rewind;
// 0-3 file marks. IQUEST(1): 0 ok, 1 unit already declared, 2 bad unit,
// 3 format not available (A, alfa), 4 no valid stream handle for L.
void FZFILE(int LUN, int LREC, std::string_view CHOPT);
// The physical-record routine of a unit declared with option C.
void FZHOOK(int LUN, zebra::fz::Hook ROUTINE, int IFLAG);
void FZLOGL(int LUN, int LOGL);
// Size limit of an output file in millions of words; IQUEST(1) = 1 from the
// FZOUT that reaches it.
void FZLIMI(int LUN, float LIMIT);

// Writes the d/s at LENTRY of division IXDIV. IEVENT 1 start of event, 0
// continuation. Options: ' ' d/s, L linear structure, S single bank, M
// marked banks, D whole division, Z pilot only, N link-less, P permissive.
// IOCH: I/O characteristic of the user header IUHEAD(1..NUH) (an immediate
// type 1..7, 0 meaning floating, or the words MZIOCH gives).
void FZOUT(int LUN, int IXDIV, int LENTRY, int IEVENT, std::string_view CHOPT,
           const int32_t* IOCH, int NUH, const int32_t* IUHEAD);
void FZOUT(int LUN, int IXDIV, int LENTRY, int IEVENT, std::string_view CHOPT, int IOCH,
           int NUH, const int32_t* IUHEAD);
// NRUN > 0 start of run NRUN, 0 next run number, < 0 end of run.
void FZRUN(int LUN, int NRUN, int NUH, const int32_t* IUHEAD);
// Output end: T terminate, N new file follows, C next file of the stream;
// X close the unit or stream; Q quiet. LUN 0: every output file. Without
// X the unit stays where the file ends: the next file written on it (after
// N, or declared again after T) follows there, counting its records from
// its own first block.
void FZENDO(int LUN, std::string_view CHOPT);

// Reads the next d/s into division IXDIV and connects it: JBIAS < 1 under
// link -JBIAS of bank LSUP (0: after LSUP), 1 at the link variable LSUP,
// 2 stand-alone with LSUP returning the entry. NUH: room for the user
// header on entry, words delivered on return. Options: S header only (the
// d/s stays pending), A accept the pending d/s, E next start of event,
// R next start of run, 2 next end of run, 3 next Zebra end-of-file,
// F deliver direct-access-table records.
// IQUEST(1): 0 d/s, 1 start of run, 2 end of run, 3 Zebra end-of-file,
// 4 end of data (also a system end-of-file with file marks 1 or 3), 5 read
// beyond the end of data; -1 bad call, -2 no space, -3 bad data, -4 bad construction,
// -5 read error, -6/-7.. errors in a row. IQUEST(2) logical and (3)
// physical records read, (5,6) d/s address, (11) 1 start of event (run
// records: run number), (12) pilot bits, (13) entry, (14) words of bank
// material, (20) NWIO and (21..) the header characteristic; after an error
// (11) status, (12) error number, (13) last record type.
void FZIN(int LUN, int IXDIV, int32_t& LSUP, int JBIAS, std::string_view CHOPT, int& NUH,
          int32_t* IUHEAD);
// Positions a unit declared with D (or C) at the logical record starting
// at word MDSA2 of physical record MDSA1 (0: the first starting there),
// counted from the first block of the file the reader started on.
void FZINXT(int LUN, int MDSA1, int MDSA2);
// Input end: T terminate, N a new file follows (read from where this one
// ends), I read the file again, X close, Q quiet; LUN 0: every input file.
void FZENDI(int LUN, std::string_view CHOPT);

namespace zebra::fz {
// Conversion of words between memory and file values by characteristic.
void to_file(const IoDesc& d, const int32_t* mem, int n, int32_t* out);
void from_file(const IoDesc& d, int32_t* words, int n);
// The characteristic of a user header from its first word(s); nwio gets
// the number of words it occupies (0 if invalid).
IoDesc header_ioch(const int32_t* ioch, int& nwio);
// Relocation table and bank material of the d/s at lentry (FZOUT options
// ' ', L, S, M, D, DI): file values when exchange, else memory words.
// Returns 0 or the trouble number (11 bad entry, 12 chaining clobbered).
int build_ds(int ixdiv, int lentry, std::string_view opt, bool exchange,
             std::vector<int32_t>& table, std::vector<int32_t>& material);
// Checks bank material (converted in place from file values when
// exchange), lifts it into division ixdiv, relocates its links by the
// table (link-less when the table is empty) and connects the entry per
// jbias. Returns 0, an FzError, or -2 when the division has no room.
int load_ds(int ixdiv, int32_t& lsup, int jbias, const std::vector<int32_t>& table,
            std::vector<int32_t>& material, int lentry, bool exchange, int& entry);
// The bytes of a file declared with option M (memory), nullptr otherwise.
std::vector<uint8_t>* memory(int lun);
// The text of a reader error number.
const char* error_text(int jerr);
// True while LUN is declared to FZ.
bool declared(int lun);
// Where the next logical record of input LUN is looked for, as FZINXT
// takes it; false when LUN is no input or is inside a record.
bool next_place(int lun, int& mdsa1, int& mdsa2);
// The logical records written so far on output LUN; -1 before its first
// record or when LUN is no output.
long records_written(int lun);
// Forget every FZ file (tests).
void reset();
}  // namespace zebra::fz
