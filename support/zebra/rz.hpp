// RZ: direct-access files of keyed objects in a directory tree.
//
// Records of LREC words; record 1 holds the locks, the top directory starts
// in record 2; every directory lists its keys, each key its cycles, each
// cycle where its object lies. In exchange mode (X) every word is stored
// big-endian. Status comes back in IQUEST.
#pragma once
#include <climits>
#ifdef NZERO  // POSIX <limits.h> names a constant like the MZLIFT argument
#undef NZERO
#endif
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zebra/zebra.hpp"

// Opens a direct-access file for RZ. Options: ' ' read, N new, U update,
// X exchange, P keep the name's case, W put "LUNn" into CHDIR. LRECL in
// words (0 for an existing file: found from its top directory). ISTAT 0 ok,
// 1 bad LRECL, 2 file missing or not openable, 3 record length not found.
void RZOPEN(int& LUN, std::string& CHDIR, std::string_view CHNAME, std::string_view CHOPT,
            int& LRECL, int& ISTAT);
// Creates a file on a unit opened with RZOPEN: NWKEY key words of the
// types in CHFORM (B, I, H, A), tags CHTAG, NREC records. Options X
// exchange, F pre-format the NREC records. IQUEST(1) 0 ok, else 1 with
// IQUEST(11) the offending value.
void RZMAKE(int LUN, std::string_view CHDIR, int NWKEY, std::string_view CHFORM,
            const std::vector<std::string>& CHTAG, int NREC, std::string_view CHOPT);
// Attaches an existing file under the top name CHDIR. Options ' ' read,
// U update, S shared, 1 single-user update, D reset the locks. IQUEST(1):
// 0 ok, 1 failure, 2 + code when the file lock could not be taken (4: a
// lock is already there); (7) keys, (8) NWKEY, (13) format version.
void RZFILE(int LUN, std::string_view CHDIR, std::string_view CHOPT);
void RZLOGL(int LUN, int LOGLEV);
// Current directory: ' ' set, R read the path back into CHPATH, P print,
// Q quiet, U/K refresh. IQUEST(1) 0 ok, 2 unknown directory, 4 no file;
// (7) keys, (8) NWKEY, (9) subdirectories, (10) quota, (11) the
// directory's handle (for the zebra::rz views), (14)-(17) dates and times,
// (18) records used, (19) Mwords, (20) words, (21) directory records.
void RZCDIR(std::string& CHPATH, std::string_view CHOPT);
void RZCDIR(std::string_view CHPATH, std::string_view CHOPT);
// A subdirectory of the current directory. IQUEST(1) 1 bad NWKEY or no
// room (quota), 2 empty name, 3 bad characters or read-only, 4 exists.
void RZMDIR(std::string_view CHDIR, int NWKEY, std::string_view CHFORM,
            const std::vector<std::string>& CHTAG);
void RZKEYD(int& NWKEY, std::string& CHFORM, std::vector<std::string>& CHTAG);
// Lists a directory on the ZEBRA print unit; T the tree below, A hidden keys.
void RZLDIR(std::string_view CHPATH, std::string_view CHOPT);
void RZRDIR(int MAXDIR, std::vector<std::string>& CHDIR, int& NDIR);
// Keys of the current directory in creation order, key k at
// KEYS((k-1)*MAXDIM+1..); IQUEST(1) 1 if more than MAXKEY, (11) keys.
void RZKEYS(int MAXDIM, int MAXKEY, int32_t* KEYS, int& NKEYS);
// Writes the d/s at LSUP of IXDIV as a new cycle of KEY. Options as FZOUT
// (' ', L, S, D, N) plus A hidden, R replace the highest cycle. IQUEST(1)
// 0 ok, 1 quota, 2 no free records, 3 read-only, 6 R but no such key;
// (3) first record, (4) offset, (6) cycle, (7) keys, (8) NWKEY, (9)
// records left in the quota, (11) object words.
void RZOUT(int IXDIV, int LSUP, const int32_t* KEY, int& ICYCLE, std::string_view CHOPT);
// Reads a cycle of KEY (above the highest: the highest; 0: the lowest;
// otherwise exactly that one). Options D data (default), C cycle
// information only, S KEY(1) is the key serial number. A vector is read
// into a new bank 'RZIN'. IQUEST(1) 0 ok, 1 absent or bad data, -2 space.
void RZIN(int IXDIV, int32_t& LSUP, int JBIAS, const int32_t* KEY, int ICYCLE,
          std::string_view CHOPT);
// Vectors: options ' ' REAL, I integer, B bit string, H Hollerith, A hidden.
void RZVOUT(const int32_t* VECT, int NOUT, const int32_t* KEY, int& ICYCLE, std::string_view CHOPT);
void RZVOUT(const float* VECT, int NOUT, const int32_t* KEY, int& ICYCLE, std::string_view CHOPT);
// N returns the stored length (only NDIM words copied; IQUEST(11) the
// length when longer); option O: N on entry is the first word wanted.
// IQUEST(1) 0 ok, 1 absent, 2 not a vector; (13) vector type.
void RZVIN(int32_t* VECT, int NDIM, int& N, const int32_t* KEY, int ICYCLE, std::string_view CHOPT);
void RZVIN(float* VECT, int NDIM, int& N, const int32_t* KEY, int ICYCLE, std::string_view CHOPT);
// Deletes cycles: ' ' that one (0 lowest, above highest the highest, -n
// highest-n), C all of the key, S those below ICYCLE, K every key.
// IQUEST(1) 0, 1 not found, 3 no file, 4 read-only; (11) cycles, (12)
// words, (13) records freed.
void RZDELK(const int32_t* KEY, int ICYCLE, std::string_view CHOPT);
// Keeps the NKEEP highest cycles of every key of the current directory.
void RZPURG(int NKEEP);
void RZQUOT(int NQUOTA);
// Locks and unlocks the current directory under an owner name of up to 8
// characters. RZLOCK IQUEST(1) 2 when it or a parent is locked already;
// RZFREE 1 when no such lock; IQUEST(10) locks left.
void RZLOCK(std::string_view CHLOCK);
void RZFREE(std::string_view CHLOCK);
void RZSAVE();
// Saves and forgets the file of top directory CHDIR; RZCLOS also closes
// the unit (option A: every file).
void RZEND(std::string_view CHDIR);
void RZCLOS(std::string_view CHDIR, std::string_view CHOPT);

namespace zebra::rz {

// Character packing of names, tags and H/A keys.
int32_t pack4(std::string_view four);
std::string unpack4(int32_t w);
// Dates and times count minutes from the start of 1986 in a calendar of 12
// months of 31 days: ((((year - 1986) * 12 + month) * 31 + day) * 1440 +
// hours * 60 + minutes. A date word keeps that count modulo 2^24 in bits
// 9-32, as the library does, and the number of whole 2^24 minutes (the
// epoch: 0 up to 25 March 2017 20:15, 1 up to June 2048, ...) in bits 1-8,
// which the library leaves zero: its files read as they always did, and
// dates run on to the year 9999. Cycle blocks keep their flags in bits 1-5
// of the date word, so they hold the epoch in bits 6-8 (dates up to 2236).
// (docs/calibration-dates.md)
int64_t date_minutes(int yyyymmdd, int hhmm);
void date_of_minutes(int64_t minutes, int& yyyymmdd, int& hhmm);
int32_t date_word(int64_t minutes);
int64_t word_minutes(int32_t word);
// The current local time as a minute count (kernlib's clock, which tests
// may freeze).
int64_t minutes_now();
// A date word of a date of the 1986-2085 window (YYMMDD) and back.
int32_t pack_date(int yymmdd, int hhmm);
void unpack_date(int32_t word, int& yymmdd, int& hhmm);

// Views of a directory by the handle RZCDIR leaves in IQUEST(11).
int nkeys(int hdir);
bool key(int hdir, int k, std::vector<int32_t>& words);  // H/A as Hollerith words
int cycle_words(int hdir, int k);                         // newest cycle's words, -1 if none
int cycles(int hdir, int k, std::vector<int>& numbers);
std::vector<std::string> subdirectories(int hdir);
bool dates(int hdir, int32_t& created, int32_t& modified);

// Prints the whole tree of a file (tools).
void list_tree(std::string_view top, bool hidden);
// Forget every file (tests).
void reset();

}  // namespace zebra::rz
