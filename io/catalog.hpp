// The file catalogue, its cards, the direct-access (DAD), NanoDST and event
// lists, the expansion of multi-file names and the raw-data access check.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QVNHDE/: the NanoDST record of the current event; words 58-61 the
// position of the event (words, file number, physical record, offset).
inline fortran::Common<64> QVNHDE;
XTAVO_JOB_BLOCK(QVNHDE);
namespace nh {
constexpr int kWords = 58, kFile = 59, kRecord = 60, kOffset = 61;
}

// /DADPTR/: where the next event-server event lies: physical record (0 once
// its first record went out), word offset, words still to deliver, source.
inline fortran::Common<4> DADPTR;
XTAVO_JOB_BLOCK(DADPTR);

// /FMPAR/: FATMEN initialised flag, log level.
inline fortran::Common<2> FMPAR;
XTAVO_JOB_BLOCK(FMPAR);

// The catalogue card (*CATALOG) and its automatic initialisation.
void RSCATA();
void RFCINI(int& unit, const std::string& name);
// All catalogue names whose line holds PATTERN (upper-cased in place).
void RFCLIS(std::string& pattern, std::string* list, int max, int& n);
// The IORD-th entry whose name begins with PATTERN, optionally on NODE.
void RSEDBS(const std::string& pattern, const std::string& node, int iord, std::string& name, int& irc,
            int& ifn);
// The path of the file with file number IFN.
void RGTDBS(int ifn, std::string& name, int& irc);

// FATMEN: absent; every entry reports the fatal message.
void RFMINI();
void FMINIT(int32_t* store, int lun, int32_t& lunp, const std::string& top, int& irc);
void FMLOGL(int level);
void FMEXST(const std::string& name, int& irc);
void FMSELK(const std::string& name, int32_t* key, int& irc);
void FMLFIL(const std::string& name, std::string* list, int max, int& n, int& irc);
void FMSORT(std::string* list, int n, int& irc);
void FMOPEN(const std::string& name, int lun, int32_t& lbank, const std::string& opt, int& irc);
void FMCLOS(const std::string& name, int lun, int32_t& lbank, const std::string& opt, int& irc);
void FMGETK(const std::string& name, int32_t& lbank, int32_t* key, int& irc);
void FMQTMS(const std::string& name, int& irc);
void FMGETC(int32_t& lbank, std::string& text, int& irc);
void FMLIST(const std::string& name, int& irc);

// Card readers (also declared for the dispatcher in io_internal.hpp).
void RIOCAT();
void RIOFAT();
void RIODAD();
void RIONAN();
void RIOEVL();
void RIOMAS();
void RCATDA();
void RCATNA();
void RCATEV();
void RMULFI(int kind);

// List readers.
void RNXTEV(int lun, int& skip, int& run, int& event, int& fileno, int& ierr);
void RNXTNA(int lun, int run, int event, int& ierr);
void RDADOU(int32_t lfile);
void RNEVTL(int lun, int& ierr);
void QVFPOS(const int32_t* pos, int isrc);
void QVFGET(int32_t* ibuf, int& irc);

// The event-server client (stand-ins in qvcgep.cpp).
int32_t QVSWAB(int32_t& word);
void QVCGEP(int32_t& irun, int32_t& ievt, int32_t& ikind, int32_t& ierr, int32_t pos[5]);
void QVCGED(int32_t& nread, int32_t& nget, int32_t* buf, int32_t& istat);

// Raw-data DST access check.
void QVCHDD(const std::string& name, int& iok);
void QVCHUP(int& iok);
void QVGUN(std::string& name, int& len);

namespace io {
// The default catalogue file and the list of users allowed to read raw DSTs.
std::string database_directory();
// Left-justified, each run of blanks one blank.
std::string squeeze_blanks(const std::string& s);
// An occurrence selection "[n-m]" (the *CATFILE form): false when invalid.
bool parse_selection(const std::string& inside, int& first, int& last);
// Job state of the routines above, for tests of a fresh job.
void reset_catalog_state();
}  // namespace io
