// The trigger package TR: trigger and pre-trigger words, signal maps and
// names, the definitions in force, condition statistics, logic simulation,
// dead-time analysis and raw-trigger histograms.
//
// Any code tests a trigger signal by its fixed number:
//   TRBTST(words, TRMAPS.I(120 + s)) == 1     (trigger signal s on)
//   TRPTST(words, TRPMPS.I(68 + s)) == 1      (pre-trigger signal s on)
// A signal the definition in force lacks has bit 0 in the map, and the test
// answers -1.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

namespace tr {
constexpr int kTriggerBits = 120;     // four trigger words, word 4 low 24 bits
constexpr int kPretriggerBits = 68;   // three pre-trigger words
constexpr int kSignals = 500;         // signal numbers 1..500, both numberings
constexpr int kMaxDefinition = 1500;  // longest definition block read from a file
constexpr int kMaxConditions = 499;   // per condition table
constexpr int32_t kTriggerCheck = static_cast<int32_t>(0xDEADC0DEu);
constexpr int32_t kPretriggerCheck = static_cast<int32_t>(0xE0DFDEADu);
// The job's remembered state (installed defaults, kept definition files,
// first-call work) forgotten, as in a fresh job; for tests and tools.
void reset_job_state();
// The words of the trigger definition bank TRDF of the calibration header
// (empty when there is none).
std::span<const int32_t> loaded_definition();
}  // namespace tr

// /TRMAPS/: 1-120 signal on trigger bit n; 121-620 bit of signal s (120+s);
// 621-652 the words after a map of more than 120 bits.
inline fortran::Common<652> TRMAPS;
XTAVO_JOB_BLOCK(TRMAPS);
// /TRPMPS/: 1-68 signal on pre-trigger bit n; 69-568 bit of signal s (68+s).
inline fortran::Common<568> TRPMPS;
XTAVO_JOB_BLOCK(TRPMPS);

// Signal names (8 characters, blank padded) with the group titles and codes.
struct TrcincBlock {
  std::array<std::string, 501> name;   // name[s], s = 0..500
  std::array<std::string, 5> title;    // 20 characters
  std::array<std::string, 5> code;     // 2 characters
};
struct TrpincBlock {
  std::array<std::string, 501> name;
  std::array<std::string, 10> title;
  std::array<std::string, 10> code;
};
inline TrcincBlock TRCINC;   // trigger signals
XTAVO_JOB_VALUE(TRCINC);
inline TrpincBlock TRPINC;   // pre-trigger signals
XTAVO_JOB_VALUE(TRPINC);

// /TRTDFC/: 1-700 the installed built-in trigger definition, 1501-1750 the
// installed built-in pre-trigger definition.
inline fortran::Common<3000> TRTDFC;
XTAVO_JOB_BLOCK(TRTDFC);
// /TRDEFC/: the condition tables (trigger 1-4001, pre-trigger 4002-6002).
inline fortran::Common<6002> TRDEFC;
XTAVO_JOB_BLOCK(TRDEFC);
// /TRFLGC/: 1 trigger definition loaded, 2 trigger table built, 3 trigger
// definition from a constants record, 4 pre-trigger definition loaded,
// 5 pre-trigger table built.
inline fortran::Common<5> TRFLGC;
XTAVO_JOB_BLOCK(TRFLGC);
// /TRFFRD/: TRHIST, TRDEF, TRSUMM, TRSIMU, TRDTA, TRPDEF, TRPHIST, TRPSUMM, TRPSIMU.
inline fortran::Common<9> TRFFRD;
XTAVO_JOB_BLOCK(TRFFRD);
// /TRSUMC/: trigger statistics; /TRSPSU/: pre-trigger statistics.
inline fortran::Common<776> TRSUMC;
XTAVO_JOB_BLOCK(TRSUMC);
inline fortran::Common<672> TRSPSU;
XTAVO_JOB_BLOCK(TRSPSU);

// Bit tests: the value (0 or 1) of bit ibit of the words, -1 outside
// 1..120 (trigger) or 1..68 (pre-trigger).
int TRBTST(const int32_t* iwords, int ibit);
int TRPTST(const int32_t* iwords, int ibit);

// inv(1..nmax) cleared, then inv(imap(i)) = i for i = 1..n and
// 0 < imap(i) <= nmax: the higher bit wins.
void TRIVSG(const int32_t* imap, int32_t* inv, int n, int nmax);
// The highest trigger signal 1..500 named chname (8 characters, blanks
// significant): ierr 0; not found: ierr 1, isig unchanged.
void TRFDSG(const std::string& chname, int& isig, int& ierr);
// The signal-name tables.
void TRINCH();
void TRPICH();
// The name of a trigger or pre-trigger signal, 8 characters ("" outside 0..500).
const std::string& trigger_signal_name(int s);
const std::string& pretrigger_signal_name(int s);

// Definition blocks: word k of a block is idef[k - 1]; positions and
// lengths read from the block are checked against its size before use.
// Signal bits a trigger definition uses (iused) and those that trigger on
// their own (ialone): four words each.
void TRIPUS(std::span<const int32_t> idef, int32_t iused[4], int32_t ialone[4]);
// The pre-trigger twin: two words each (pre-trigger bits 1-64).
void TRPIUS(std::span<const int32_t> idef, int32_t iused[2], int32_t ialone[2]);

// Maps from a definition block: the trigger map of a block with 120 bits or
// more, the pre-trigger map of up to 68 bits. A map that does not lie inside
// the block leaves the maps as they are; returns whether they were filled.
bool fill_trigger_maps(std::span<const int32_t> idef);
bool fill_pretrigger_maps(std::span<const int32_t> idef);

// Definition files (statuses: 0 read, 1 read error or end of file, 2 longer
// than maxlen words, 3 wrong check word); idef holds maxlen words. On
// success the maps are filled.
int TRDFRD(int32_t* idef, int lun, int maxlen);
int TRPFRD(int32_t* idef, int lun, int maxlen);
// The built-in definitions of the run period of the current event.
void TRDEFD();
void TRPDEF();
// The earlier built-in pre-trigger definition into /TRTDFC/ and the maps.
void TRPDNZ();

// Condition tables and statistics.
void TRGTEL(std::span<const int32_t> idef);
void TRPGTE(std::span<const int32_t> idef);
void TRGANA(const int32_t iwords[4], int& ntrig, int32_t isig[120], int32_t icond[500], int32_t ibitc[120],
            int32_t icondc[500]);
void TRPANA(const int32_t iwords[2], int& ntrig, int32_t isig[64], int32_t icond[500], int32_t ibitc[64],
            int32_t icondc[500]);
void TRGSUM(int lun, int nev, const int32_t ibitc[120], const int32_t icondc[500]);
void TRPSUM(int lun, int nev, const int32_t ibitc[64], const int32_t icondc[500]);

// Trigger logic simulation: itpm the 22 matrix input words, irec the
// recorded trigger words, ipam the recorded PAM word.
void TRCHK(const int32_t itpm[22], const int32_t irec[4], const int32_t ipam[1], std::span<const int32_t> idef);
void TRSCTL(const int32_t itpm[22], const int32_t irec[4], std::span<const int32_t> idef, int32_t work[22],
            int32_t isim[4], int32_t& ispam);
void TRSPAM(const int32_t iwords[4], std::span<const int32_t> idef, int32_t& ipam);
// Pre-trigger logic simulation: iphi the five sector words.
void TRPCHK(const int32_t iphi[5], const int32_t irec[2], const int32_t ippam[1], std::span<const int32_t> idef);
void TRPCPL(const int32_t iphi[5], const int32_t irec[2], std::span<const int32_t> idef, int32_t isim[2],
            int32_t& isppam);
void TRPSPM(const int32_t iwords[2], std::span<const int32_t> idef, int32_t& ippam);

// Dead-time analysis: iblk the dead-time block (word 1 the count W).
void TRDTHB();
void TRDTIA(std::span<const int32_t> iblk);
void TRDTSU(int lun, int iprint);
// Raw-trigger histograms.
void TRHBOK();
void TRHFIL();

// Processor entries.
void TRINIT();
void TRSETR();
void TRCALR();
void TRBAT();
void TRFIN();
